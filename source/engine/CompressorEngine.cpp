#include "engine/CompressorEngine.h"

#include "engine/DetectorFilter.h"
#include "engine/WiderVectors.h"

#include <algorithm>

void CompressorEngine::prepare (double newSampleRate) noexcept
{
    sampleRate = static_cast<float> (newSampleRate > 0.0 ? newSampleRate : 44100.0);
    reset();
    updateDetectorFilter();
    blockValues = kelvo::blockValuesFor (settings, sampleRate);
}

void CompressorEngine::reset() noexcept
{
    meanSquare.restart();
    hpfLow = 0.0f;
    hpfBand = 0.0f;
    envelopeDb = 0.0f;
    autoGainDb = 0.0f;
}

void CompressorEngine::setSettings (const CompressorSettings& newSettings) noexcept
{
    // The processor hands the settings over every block; what follows from them costs a sin and
    // a handful of exp and pow, worth it only when something changed.
    if (newSettings == settings)
        return;
    settings = newSettings;
    updateDetectorFilter();
    blockValues = kelvo::blockValuesFor (settings, sampleRate);
}

void CompressorEngine::updateDetectorFilter() noexcept
{
    const auto c = kelvo::detectorFilterCoefficients (settings.hpfHz, sampleRate);
    hpfG = c.g;
    hpfK = c.k;
    hpfEnabled = c.enabled;
}

namespace
{
// A block runs in chunks through these arrays: each stage is one loop over the chunk, so the
// stages whose samples do not depend on each other run as vector loops.
constexpr int chunkSize = 256;

struct Chunk
{
    float input[2][chunkSize]; // times the input gain
    float detector[chunkSize]; // mean square (VCA, Opto) or peak (FET)
    float target[chunkSize];   // gain reduction the static curve asks for
    float envelope[chunkSize];
    float average[chunkSize]; // automatic gain's average
    float gain[chunkSize];
    float makeupGain[chunkSize];
};

// A sample that is not finite, or overflows through the input gain, is taken as silence.
KELVO_WIDER_VECTORS void scaleInput (const float* in, float* x, int count, float inputGain) noexcept
{
    for (int i = 0; i < count; ++i)
        x[i] = kelvo::finiteOrZero (inputGain * in[i]);
}

KELVO_WIDER_VECTORS void peakOfChannels (const float* x0, const float* x1, float* peak, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        peak[i] = std::max (std::fabs (x0[i]), std::fabs (x1[i]));
}

KELVO_WIDER_VECTORS void meanOfChannels (const float* x0, const float* x1, float* mean, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        mean[i] = (x0[i] + x1[i]) / 2.0f;
}

// Detector filter and mean square, in place over the chunk. A detector whose state stops being
// finite (a square that overflows, a filter tuned too high for the rate) starts again from rest,
// and that sample reads as silence.
// The state is held in locals through the loop (the arrays could otherwise alias it), and goes
// back to the engine at the end.
KELVO_WIDER_VECTORS void meanSquareOf (float* signal, int count, kelvo::MeanSquare& meanSquareState, float& lowState, float& bandState,
                                       const kelvo::DetectorFilterCoefficients& filter, const kelvo::MeanSquareCoefficients& coefficients) noexcept
{
    kelvo::MeanSquare meanSquare = meanSquareState;
    if (filter.enabled)
    {
        // The filter is a recursion of its own, so the average goes sample by sample beside it.
        float low = lowState, band = bandState;
        for (int i = 0; i < count; ++i)
        {
            const float m = kelvo::detectorFilterStep (signal[i], low, band, filter.g, filter.k);
            float ms = meanSquare.next (m, coefficients);
            if (! (kelvo::isFinite (ms) && kelvo::isFinite (low) && kelvo::isFinite (band)))
            {
                meanSquare.restart();
                low = band = 0.0f;
                ms = 0.0f;
            }
            signal[i] = ms;
        }
        lowState = low;
        bandState = band;
    }
    else // the integrators stay as they are (frozen, as with FET)
        meanSquare.run (signal, count, coefficients);
    meanSquareState = meanSquare;
}

KELVO_WIDER_VECTORS void targetsOf (const float* detector, float* target, int count, bool peak, const kelvo::GainCurve& curve) noexcept
{
    if (peak)
        for (int i = 0; i < count; ++i)
            target[i] = curve.gainReductionDb (kelvo::peakToDb (detector[i]));
    else
        for (int i = 0; i < count; ++i)
            target[i] = curve.gainReductionDb (kelvo::meanSquareToDb (detector[i]));
}

// Envelope and automatic gain's average, sample by sample; envelopeStep takes the envelope and
// the target to the next envelope. With `guarded`, both start again from 0 at a sample where the
// average is not finite, which it is not whenever the envelope is not (the average takes a part
// of every envelope in).
template <bool guarded, typename EnvelopeStep>
void followTargetsOnce (const float* target, float* envelope, float* average, int count, float& envelopeState, float& averageState,
                        float averageCoefficient, EnvelopeStep envelopeStep) noexcept
{
    float envelopeDb = envelopeState, averageDb = averageState;
    for (int i = 0; i < count; ++i)
    {
        envelopeDb = envelopeStep (envelopeDb, target[i]);
        averageDb = kelvo::autoGainStep (averageDb, envelopeDb, averageCoefficient);
        if (guarded && ! kelvo::isFinite (averageDb))
            envelopeDb = averageDb = 0.0f;
        envelope[i] = envelopeDb;
        average[i] = averageDb;
    }
    envelopeState = envelopeDb;
    averageState = averageDb;
}

// Only settings far outside every control's range (not finite, or a release of 10^34 ms) can make
// the envelope or the average non-finite. A value that is not finite stays so in the average to
// the end of the chunk, so the chunk goes through unguarded, which keeps the check off the
// envelope's path, and again with the guard only when its last average says it must.
template <typename EnvelopeStep>
void followTargets (const float* target, float* envelope, float* average, int count, float& envelopeState, float& averageState,
                    float averageCoefficient, EnvelopeStep envelopeStep) noexcept
{
    const float envelopeBefore = envelopeState, averageBefore = averageState;
    followTargetsOnce<false> (target, envelope, average, count, envelopeState, averageState, averageCoefficient, envelopeStep);
    if (kelvo::isFinite (averageState))
        return;
    envelopeState = envelopeBefore;
    averageState = averageBefore;
    followTargetsOnce<true> (target, envelope, average, count, envelopeState, averageState, averageCoefficient, envelopeStep);
}

// Whether every detector value of the chunk lies below the resting bound.
KELVO_WIDER_VECTORS bool allBelow (const float* detector, int count, float bound) noexcept
{
    int above = 0;
    for (int i = 0; i < count; ++i)
        above += detector[i] < bound ? 0 : 1;
    return above == 0;
}

// With the envelope and the average at 0 and no gain reduction asked for anywhere in the chunk,
// every step leaves both at 0 (0 + (0 - 0) * step), and every gain is 1.
KELVO_WIDER_VECTORS bool atRest (const float* target, int count, float envelopeDb, float averageDb) noexcept
{
    int reducing = 0;
    for (int i = 0; i < count; ++i)
        reducing += target[i] > 0.0f ? 1 : 0;
    return envelopeDb == 0.0f && averageDb == 0.0f && reducing == 0;
}

KELVO_WIDER_VECTORS void gainsOf (const float* envelope, float* gain, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        gain[i] = kelvo::fastGainFromDb (-envelope[i]);
}

KELVO_WIDER_VECTORS void automaticMakeupOf (const float* average, float* makeupGain, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        makeupGain[i] = kelvo::fastGainFromDb (kelvo::autoGainMakeupDb (average[i]));
}

// All wet, the automatic makeup rides on the compressor's gain: one power of (makeup - envelope)
// in place of two, within a rounding or two of their product.
KELVO_WIDER_VECTORS void gainsWithAutomaticMakeupOf (const float* envelope, const float* average, float* gain, int count) noexcept
{
    for (int i = 0; i < count; ++i)
        gain[i] = kelvo::fastGainFromDb (kelvo::autoGainMakeupDb (average[i]) - envelope[i]);
}

// The gains of the chunk's samples from begin on.
void gainsOf (Chunk& chunk, int begin, int count, bool autoGain, bool allWet) noexcept
{
    if (autoGain && allWet)
    {
        gainsWithAutomaticMakeupOf (chunk.envelope + begin, chunk.average + begin, chunk.gain + begin, count);
        return;
    }
    gainsOf (chunk.envelope + begin, chunk.gain + begin, count);
    if (autoGain)
        automaticMakeupOf (chunk.average + begin, chunk.makeupGain + begin, count);
}

// The envelope goes through the chunk a stretch at a time, and the gains of each stretch are
// worked out as soon as it is done. Those are vector loops that do not wait on the envelope of
// the next stretch, so the processor works on them while that envelope, one dependent step a
// sample, goes on; over the whole chunk at once they would only start when the envelope is done.
// Nothing else changes: the same steps, the same gains, in the same order per sample. 32 samples
// measured faster than 16 (too little to overlap for the calls) and 64 (no longer all within what
// the processor looks ahead).
constexpr int envelopeStretch = 32;

template <typename EnvelopeStep>
void followTargetsAndGains (Chunk& chunk, int count, float& envelopeState, float& averageState, const kelvo::BlockValues& b,
                            EnvelopeStep envelopeStep) noexcept
{
    for (int begin = 0; begin < count; begin += envelopeStretch)
    {
        const int n = std::min (envelopeStretch, count - begin);
        followTargets (chunk.target + begin, chunk.envelope + begin, chunk.average + begin, n, envelopeState, averageState,
                       b.autoGainCoefficient, envelopeStep);
        gainsOf (chunk, begin, n, b.autoGain, b.wet == 1.0f);
    }
}

// Both return the largest magnitude written, as bits, or the one they are given if larger: the
// meter's peak comes with the output instead of another pass over it.
KELVO_WIDER_VECTORS std::int32_t writeOutput (const float* x, const float* gain, const float* makeupGain, float* out, int count,
                                              float wet, std::int32_t peak) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float y = kelvo::outputSample (x[i], gain[i], wet, makeupGain[i]);
        out[i] = y;
        peak = std::max (peak, kelvo::magnitudeBits (y));
    }
    return peak;
}

KELVO_WIDER_VECTORS std::int32_t writeOutput (const float* x, const float* gain, float makeupGain, float* out, int count, float wet,
                                              std::int32_t peak) noexcept
{
    for (int i = 0; i < count; ++i)
    {
        const float y = kelvo::outputSample (x[i], gain[i], wet, makeupGain);
        out[i] = y;
        peak = std::max (peak, kelvo::magnitudeBits (y));
    }
    return peak;
}
} // namespace

void CompressorEngine::process (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept
{
    if (numChannels <= 0 || numSamples <= 0)
        return;

    const int channels = std::min (numChannels, 2);
    const kelvo::BlockValues& b = blockValues;
    const kelvo::DetectorFilterCoefficients filter { hpfG, hpfK, hpfEnabled };
    Chunk chunk;
    std::int32_t peak = 0;

    for (int start = 0; start < numSamples; start += chunkSize)
    {
        const int count = std::min (chunkSize, numSamples - start);

        for (int c = 0; c < channels; ++c)
            scaleInput (input[c] + start, chunk.input[c], count, b.inputGain);
        // One channel is its own mean and its own peak.
        const float* x1 = chunk.input[channels - 1];

        if (b.fet)
        {
            peakOfChannels (chunk.input[0], x1, chunk.detector, count);
        }
        else
        {
            meanOfChannels (chunk.input[0], x1, chunk.detector, count);
            meanSquareOf (chunk.detector, count, meanSquare, hpfLow, hpfBand, filter, b.rms);
        }
        // A chunk at rest whose detector stays under the knee needs no level at all: every target
        // is 0, as the check after the curve would find.
        const bool quiet = envelopeDb == 0.0f && autoGainDb == 0.0f && allBelow (chunk.detector, count, b.restingDetector);
        if (! quiet)
            targetsOf (chunk.detector, chunk.target, count, b.fet, b.curve);

        if (quiet || atRest (chunk.target, count, envelopeDb, autoGainDb))
        {
            // Nothing moves: the envelope, the average and so every gain stay where they are.
            std::fill_n (chunk.gain, count, 1.0f);
            std::fill_n (chunk.makeupGain, count, 1.0f);
        }
        else if (b.autoRelease && kelvo::padeReleaseCovers (b.autoReleaseTime))
        {
            // Every release time of the block is in the Pade form's range: no exp, nothing
            // called, from sample to sample. The release step costs a division: worked out only
            // when releasing.
            const auto step = [&b] (float e, float t) {
                return kelvo::envelopeStep (e, t, t > e ? b.attackStep : kelvo::padeReleaseStep (b.autoReleaseTime.samples (e, t)));
            };
            followTargetsAndGains (chunk, count, envelopeDb, autoGainDb, b, step);
        }
        else if (b.autoRelease)
        {
            // With no distance to cover, any step leaves the envelope where it is.
            const auto step = [&b] (float e, float t) {
                const float release = t == e ? 0.0f : kelvo::releaseStepForSamples (b.autoReleaseTime.samples (e, t));
                return kelvo::envelopeStep (e, t, t > e ? b.attackStep : release);
            };
            followTargetsAndGains (chunk, count, envelopeDb, autoGainDb, b, step);
        }
        else if (b.attackStep >= b.releaseStep)
        {
            const auto step = [&b] (float e, float t) { return kelvo::envelopeStepByOrder<true> (e, t, b.attackStep, b.releaseStep); };
            followTargetsAndGains (chunk, count, envelopeDb, autoGainDb, b, step);
        }
        else
        {
            const auto step = [&b] (float e, float t) { return kelvo::envelopeStepByOrder<false> (e, t, b.attackStep, b.releaseStep); };
            followTargetsAndGains (chunk, count, envelopeDb, autoGainDb, b, step);
        }
        // The automatic makeup per sample only when it is not in the gain already.
        const bool makeupPerSample = b.autoGain && b.wet != 1.0f;
        const float makeupGain = b.autoGain ? 1.0f : b.makeupGain;
        for (int c = 0; c < channels; ++c)
        {
            if (makeupPerSample)
                peak = writeOutput (chunk.input[c], chunk.gain, chunk.makeupGain, output[c] + start, count, b.wet, peak);
            else
                peak = writeOutput (chunk.input[c], chunk.gain, makeupGain, output[c] + start, count, b.wet, peak);
        }
    }
    outputPeak = kelvo::magnitudeFromBits (peak);
}
