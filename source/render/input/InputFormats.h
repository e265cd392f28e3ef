#pragma once

#include "render/input/InputAudio.h"

#include <array>

namespace kelvo::render
{
// One input format: what sniffing recognises in the file's first bytes, and its decoder. A new
// format is one row in inputFormats() and one file with its decoder.
struct InputFormatRow
{
    const char* name;
    bool (*recognises) (const juce::File&);
    std::unique_ptr<InputAudio> (*open) (const juce::File&, std::string& error);
};

// In the order sniffing tries them, whatever the file's name: the first that recognises the
// file opens it (the last recognises any file, and refuses what is not WAV or AIFF).
const std::array<InputFormatRow, 11>& inputFormats();
} // namespace kelvo::render
