#pragma once

#include "render/output/Encoder.h"

namespace kelvo::render
{
// AIFF, FLAC and Ogg Vorbis through JUCE's own writers (32-bit float AIFF through Kelvo's).
std::unique_ptr<juce::AudioFormatWriter> openAiffEncoder (juce::OutputStream*, const EncoderSetup&);
std::unique_ptr<juce::AudioFormatWriter> openFlacEncoder (juce::OutputStream*, const EncoderSetup&);
std::unique_ptr<juce::AudioFormatWriter> openVorbisEncoder (juce::OutputStream*, const EncoderSetup&);
} // namespace kelvo::render
