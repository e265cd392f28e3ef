#pragma once

#include "render/input/InputAudio.h"

namespace kelvo::render
{
// WAV and AIFF through JUCE's readers, after a walk over the header's chunks that refuses what
// those readers would trust too far. Only the frames the file really holds are read.
std::unique_ptr<InputAudio> openPcmInput (const juce::File&, std::string& error);
} // namespace kelvo::render
