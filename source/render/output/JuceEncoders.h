#pragma once

#include "render/output/Encoder.h"

namespace kelvo::render
{
// AIFF, FLAC and Ogg Vorbis through JUCE's own writers.
std::unique_ptr<juce::AudioFormatWriter> openAiffEncoder (juce::OutputStream*, const EncoderSetup&);
std::unique_ptr<juce::AudioFormatWriter> openFlacEncoder (juce::OutputStream*, const EncoderSetup&);
std::unique_ptr<juce::AudioFormatWriter> openVorbisEncoder (juce::OutputStream*, const EncoderSetup&);
} // namespace kelvo::render
