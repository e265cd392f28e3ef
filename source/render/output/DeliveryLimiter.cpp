/*
 * Runs chunks through a look-ahead limiter, hides its delay from the caller and meters the
 * loudness of what remains. toSkip counts the delay frames still to be dropped, and it carries
 * over from one process() call to the next. Call process() for each chunk in order, then flush()
 * once, and read the figures after that; reset() prepares for another pass with the same settings.
 */
#include "render/output/DeliveryLimiter.h"

#include <cmath>

namespace kelvo::render
{
DeliveryLimiter::DeliveryLimiter (int numChannels, double sampleRate, double ceilingDb) : meter (std::make_unique<LoudnessMeter> (numChannels, sampleRate))
{
    settings.sampleRate = sampleRate;
    settings.channels = numChannels;
    settings.ceilingDb = ceilingDb;
    limiter.prepare (settings);
    toSkip = limiter.latency();
}

void DeliveryLimiter::reset()
{
    limiter.reset();
    meter = std::make_unique<LoudnessMeter> (settings.channels, settings.sampleRate);
    toSkip = limiter.latency();
}

int DeliveryLimiter::process (juce::AudioBuffer<float>& chunk, int frames) noexcept
{
    limiter.process (chunk.getArrayOfWritePointers(), frames);
    // With a latency of 100 and chunks of 64, the first call skips all 64, the second skips 36 and
    // yields 28, and later ones skip none.
    const int offset = std::min (frames, toSkip);
    toSkip -= offset;
    if (frames > offset)
    {
        const float* channels[64];
        const int numChannels = std::min (chunk.getNumChannels(), 64);
        for (int c = 0; c < numChannels; ++c)
            channels[c] = chunk.getReadPointer (c, offset);
        meter->add (channels, frames - offset);
    }
    return offset;
}

int DeliveryLimiter::flush (juce::AudioBuffer<float>& tail)
{
    // A file shorter than the delay has given out none of its frames yet: only those come out.
    const int frames = limiter.latency();
    // setSize is told not to clear, so the silence that pushes out the delayed frames has to be
    // written explicitly.
    tail.setSize (settings.channels, frames, false, false, true);
    tail.clear();
    const int offset = process (tail, frames);
    if (offset > 0)
    {
        // The skipped part of the delay stood for frames the file never had.
        const int kept = frames - offset;
        for (int c = 0; c < settings.channels; ++c)
            juce::FloatVectorOperations::copy (tail.getWritePointer (c), tail.getReadPointer (c, offset), kept);
        return kept;
    }
    return frames;
}

LimiterFigures DeliveryLimiter::figures (long long totalFrames) const noexcept
{
    LimiterFigures f;
    f.ceilingDb = settings.ceilingDb;
    f.limitedFrames = limiter.limitedFrames;
    // A smallest gain of 0.5 reads as about 6.02 dB of reduction; an untouched signal gives plain
    // 0.
    f.largestReductionDb = limiter.smallestGain < 1.0 ? -20.0 * std::log10 (limiter.smallestGain) : 0.0;
    f.limitedShare = totalFrames > 0 ? static_cast<double> (limiter.limitedFrames) / static_cast<double> (totalFrames) : 0.0;
    return f;
}
} // namespace kelvo::render
