#pragma once

#include "engine/TruePeakLimiter.h"
#include "render/analysis/LimiterFigures.h"
#include "render/analysis/Loudness.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>

namespace kelvo::render
{
// The true-peak limiter as the last gain before OUTPUT's encoder: it takes the chunks the render
// writes and gives back as many, aligned with the input (the look-ahead's delay dropped at the
// start, flushed at the end), and measures the loudness of what it lets through. Running it
// again on the same audio with another gain is a reset() away.
class DeliveryLimiter
{
public:
    DeliveryLimiter (int numChannels, double sampleRate, double ceilingDb);

    void reset();

    // Limits frames of the chunk in place; returns the offset of the first frame to write (the
    // delay's silence is not), so chunk[offset, frames) is the output.
    int process (juce::AudioBuffer<float>& chunk, int frames) noexcept;

    // The last latency() frames, after the input has ended, into tail; returns how many.
    int flush (juce::AudioBuffer<float>& tail);

    LimiterFigures figures (long long totalFrames) const noexcept;
    LoudnessFigures loudness() const { return meter->figures(); }
    int latency() const noexcept { return limiter.latency(); }

private:
    TruePeakLimiter limiter;
    TruePeakLimiter::Settings settings;
    std::unique_ptr<LoudnessMeter> meter;
    int toSkip = 0;
};
} // namespace kelvo::render
