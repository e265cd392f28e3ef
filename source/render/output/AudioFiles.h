#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include "render/RenderRequest.h"

#include <memory>
#include <optional>
#include <string>

namespace kelvo::render
{
enum class OutputFormat
{
    wav,
    aiff,
    flac,
    ogg,
    mp3,
    opus
};

// From the file name's extension, case-insensitively; empty for anything else.
std::optional<OutputFormat> outputFormatForPath (const std::string& path);
const char* formatName (OutputFormat);
bool formatStoresBits (OutputFormat, int bits);
std::unique_ptr<juce::AudioFormat> createAudioFormat (OutputFormat);

struct OutputBits
{
    int bits = 0;
    std::string note; // set when the input's format could not be kept
};

// Empty when --bits and --quality suit the output format; otherwise the usage error.
std::string outputOptionsProblem (OutputFormat, const RenderRequest&);

// --format's value as a format and the extension it writes.
std::optional<OutputFormat> outputFormatNamed (const std::string& name);
const char* formatExtension (OutputFormat);

// --bits when given, else the input's depth where the output format has it: float stays float.
OutputBits chooseOutputBits (OutputFormat, std::optional<int> requested, int inputBits, bool inputIsFloat);
} // namespace kelvo::render
