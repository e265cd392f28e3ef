#pragma once

#include "render/RenderRequest.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <string>
#include <vector>

namespace kelvo::render
{
// What an encoder is told when a file starts.
struct EncoderSetup
{
    double sampleRate = 0.0;
    int numChannels = 0;
    int bits = 0;                 // the sample format chosen, for formats that have one (32: float)
    const RenderRequest& request; // the encoders' own settings: --quality, --mp3-bitrate, ...
    std::string title;            // the tag, for formats that carry one
    bool integer32 = false;       // with bits 32: integer samples rather than float
};

// Every encoder is a juce::AudioFormatWriter on OUTPUT's stream: the render hands it float
// chunks and deletes it to finish the file. It takes ownership of the stream only when it returns
// a writer; null means it refuses the setup (a channel count or rate it cannot take).
using OpenEncoder = std::unique_ptr<juce::AudioFormatWriter> (*) (juce::OutputStream*, const EncoderSetup&);

// What an encoder will write differently from its setup (another rate, a lower bitrate), as
// notes for the file's line; told before the file starts.
using EncoderChanges = std::vector<std::string> (*) (const EncoderSetup&);
} // namespace kelvo::render
