#pragma once

#include "render/output/Encoder.h"

namespace kelvo::render
{
// 32-bit float AIFF (AIFF-C with the `fl32` compression type, as sox, ffmpeg and libsndfile write
// it), which JUCE's AIFF writer does not write: the render's floats as they are, big-endian.
std::unique_ptr<juce::AudioFormatWriter> createAiffFloatWriter (juce::OutputStream*, double sampleRate, int numChannels);
} // namespace kelvo::render
