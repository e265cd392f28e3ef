#include "engine/CompressorEngine.h"

#include "engine/Ballistics.h"
#include "engine/BlockConstants.h"
#include "engine/Decibels.h"
#include "engine/DetectorFilter.h"
#include "engine/FastMath.h"
#include "engine/FastMathSimd.h"
#include "engine/GainCurve.h"

#include <algorithm>
#include <cmath>
#include <limits>

void CompressorEngine::prepare (double newSampleRate) noexcept
{
    sampleRate = static_cast<float> (newSampleRate > 0.0 ? newSampleRate : 44100.0);
    reset();
    updateDetectorFilter();
}

void CompressorEngine::reset() noexcept
{
    meanSquare = 0.0f;
    hpfLow = 0.0f;
    hpfBand = 0.0f;
    envelopeDb = 0.0f;
    autoGainDb = 0.0f;
}

void CompressorEngine::setSettings (const CompressorSettings& newSettings) noexcept
{
    settings = newSettings;
    updateDetectorFilter();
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
// The engine's running state, held in locals through a block so it lives in registers.
struct RunningState
{
    float meanSquare, hpfLow, hpfBand, envelopeDb, autoGainDb;
};

// v * 0 is NaN exactly when v is not finite, so one comparison covers several values.
inline bool allFinite (float a, float b) noexcept
{
    return (a * 0.0f + b * 0.0f) == 0.0f;
}

inline bool allFinite (float a, float b, float c) noexcept
{
    return (a * 0.0f + b * 0.0f + c * 0.0f) == 0.0f;
}

// 1 - release coefficient with automatic release on. The release time in samples is a clamped
// line in the envelope, one for the target away from the envelope and one for it near; both are
// worked out while the distance test is still running, since this sits in the envelope's own
// recursion. When the time is long enough for exp to be a short series, the series replaces it,
// rounded through 1 + x just as 1 - exp (x) is, so the step keeps the same quantisation.
inline float autoReleaseStep (float envelopeDb, float targetDb, const kelvo::BlockConstants& b) noexcept
{
    using namespace kelvo::fast;
    const float far = maxOf (b.releaseStart[0] - b.releasePerDb[0] * envelopeDb, b.releaseFloor[0]);
    const float near = maxOf (b.releaseStart[1] - b.releasePerDb[1] * envelopeDb, b.releaseFloor[1]);
    const float samples = selectGreater (0.1f, std::fabs (targetDb - envelopeDb), near, far);
    const float exponent = -1.0f / samples;
    if (b.fastAutoRelease && exponent >= expm1SmallLimit)
        return 1.0f - (1.0f + expm1Small (exponent));
    return kelvo::autoReleaseStepExact (envelopeDb, targetDb, b);
}

// One specialisation per character family and switch, so the loops carry no per-sample tests of
// the settings. Mono runs as stereo with both channels the same buffer: the mean of two equal
// samples is the sample itself, and their peak is its magnitude.
//
// A block goes through in chunks, each in four passes: the detector recursion (serial), the
// level and static curve (four at a time), the envelope and average recursions (serial), then
// gains and output (four at a time). The serial passes stay short; the costly functions run
// where nothing waits on them.
template <bool Fet, bool Filter, bool AutoRelease, bool AutoGain>
void runBlock (const float* in0, const float* in1, float* out0, float* out1, int numSamples,
               const kelvo::BlockConstants& b, float hpfG, float hpfK, RunningState& state,
               kelvo::ChunkScratch& scratch) noexcept
{
    using namespace kelvo::fast;
    float meanSquare = state.meanSquare, low = state.hpfLow, band = state.hpfBand;
    float envelope = state.envelopeDb, average = state.autoGainDb;

    for (int start = 0; start < numSamples;)
    {
        int count = std::min (numSamples - start, kelvo::ChunkScratch::size);
        const float* const a0 = in0 + start;
        const float* const a1 = in1 + start;
        bool restart = false;

        // 1. Detector. An unstable filter or an overflowing square ends the chunk at that sample,
        //    which is output as usual; then everything starts again from rest, as a reset does.
        for (int i = 0; i < count; ++i)
        {
            // A non-finite sample (or one that overflows through the input gain) is taken as silence.
            const float x0 = finiteOrZero (b.inputGain * a0[i]);
            const float x1 = finiteOrZero (b.inputGain * a1[i]);
            if constexpr (Fet)
            {
                scratch.detector[i] = maxOf (std::fabs (x0), std::fabs (x1));
            }
            else
            {
                float m = (x0 + x1) * 0.5f;
                if constexpr (Filter)
                    m = kelvo::detectorFilterStep (m, low, band, hpfG, hpfK);
                meanSquare = b.rmsCoef * meanSquare + b.rmsFeed * m * m;
                scratch.detector[i] = meanSquare;
                if (! allFinite (meanSquare, low, band))
                {
                    count = i + 1;
                    restart = true;
                }
            }
        }
        const int padded = (count + 3) & ~3;
        for (int i = count; i < padded; ++i)
            scratch.detector[i] = 0.0f;

        // 2. Level and static curve; levels surely under the knee skip the logarithm, four at a time.
        {
            const __m128 quiet = _mm_set1_ps (Fet ? b.quietPeak : b.quietPower);
            for (int i = 0; i < padded; i += 4)
            {
                const __m128 level = _mm_load_ps (scratch.detector + i);
                if (_mm_movemask_ps (_mm_cmple_ps (level, quiet)) == 0xf)
                {
                    _mm_store_ps (scratch.target + i, _mm_setzero_ps());
                    continue;
                }
                const __m128 db = Fet ? peakToDb4 (level) : meanSquareToDb4 (level);
                _mm_store_ps (scratch.target + i, gainReductionTarget4 (db, b));
            }
        }

        // 3. Envelope and automatic gain's average. The envelope needs no clamp at 0: with E >= 0,
        //    T >= 0 and a step in [0, 1], E + (T - E) * step never rounds below 0 (NaN stays NaN).
        for (int i = 0; i < count; ++i)
        {
            const float target = scratch.target[i];
            float releaseStep = b.releaseStep;
            if constexpr (AutoRelease)
                releaseStep = autoReleaseStep (envelope, target, b);
            const float step = selectGreater (target, envelope, b.attackStep, releaseStep);
            envelope = envelope + (target - envelope) * step;
            average = b.autoGainCoef * average + b.autoGainFeed * envelope;
            scratch.envelope[i] = envelope;
            scratch.average[i] = average;
            // Only a non-finite target (or settings) can get here; the detector pass caught the rest.
            if (! allFinite (envelope, average))
            {
                count = i + 1;
                restart = true;
                break;
            }
        }

        // 4. Gains and output, reading both inputs of a frame before writing either output.
        const __m128 inputGain = _mm_set1_ps (b.inputGain);
        const __m128 wet = _mm_set1_ps (b.wet), dry = _mm_set1_ps (b.dry);
        const __m128 fixedMakeup = _mm_set1_ps (b.makeupGain);
        const __m128 zero = _mm_setzero_ps();
        const auto finite4 = [zero] (__m128 v) { return _mm_and_ps (_mm_cmpeq_ps (_mm_mul_ps (v, zero), zero), v); };
        float* const o0 = out0 + start;
        float* const o1 = out1 + start;
        const int whole = count & ~3;
        for (int i = 0; i < whole; i += 4)
        {
            const __m128 x0 = finite4 (_mm_mul_ps (inputGain, _mm_loadu_ps (a0 + i)));
            const __m128 x1 = finite4 (_mm_mul_ps (inputGain, _mm_loadu_ps (a1 + i)));
            const __m128 env = _mm_load_ps (scratch.envelope + i);
            const __m128 gain = _mm_movemask_ps (_mm_cmpneq_ps (env, zero)) == 0
                                  ? _mm_set1_ps (1.0f)
                                  : dbToGain4 (_mm_sub_ps (zero, env));
            __m128 makeup = fixedMakeup;
            if constexpr (AutoGain)
                makeup = dbToGain4 (_mm_min_ps (_mm_set1_ps (24.0f), _mm_max_ps (zero, _mm_load_ps (scratch.average + i))));
            const __m128 y0 = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_mul_ps (x0, gain), wet), _mm_mul_ps (dry, x0)), makeup);
            const __m128 y1 = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_mul_ps (x1, gain), wet), _mm_mul_ps (dry, x1)), makeup);
            _mm_storeu_ps (o0 + i, finite4 (y0));
            _mm_storeu_ps (o1 + i, finite4 (y1));
        }
        for (int i = whole; i < count; ++i)
        {
            const float x0 = finiteOrZero (b.inputGain * a0[i]);
            const float x1 = finiteOrZero (b.inputGain * a1[i]);
            const float env = scratch.envelope[i];
            const float gain = env == 0.0f ? 1.0f : dbToGain (0.0f - env);
            float makeup = b.makeupGain;
            if constexpr (AutoGain)
                makeup = dbToGain (minOf (maxOf (scratch.average[i], 0.0f), 24.0f));
            o0[i] = finiteOrZero ((x0 * gain * b.wet + b.dry * x0) * makeup);
            o1[i] = finiteOrZero ((x1 * gain * b.wet + b.dry * x1) * makeup);
        }

        if (restart)
            meanSquare = low = band = envelope = average = 0.0f;
        start += count;
    }

    state = { meanSquare, low, band, envelope, average };
}

using BlockRunner = void (*) (const float*, const float*, float*, float*, int, const kelvo::BlockConstants&,
                              float, float, RunningState&, kelvo::ChunkScratch&) noexcept;

template <bool Fet, bool Filter, bool AutoRelease>
BlockRunner pickAutoGain (bool autoGain)
{
    return autoGain ? runBlock<Fet, Filter, AutoRelease, true> : runBlock<Fet, Filter, AutoRelease, false>;
}

template <bool Fet, bool Filter>
BlockRunner pickAutoRelease (bool autoRelease, bool autoGain)
{
    return autoRelease ? pickAutoGain<Fet, Filter, true> (autoGain) : pickAutoGain<Fet, Filter, false> (autoGain);
}

BlockRunner pickRunner (bool fet, bool filter, bool autoRelease, bool autoGain)
{
    if (fet)
        return pickAutoRelease<true, false> (autoRelease, autoGain);
    return filter ? pickAutoRelease<false, true> (autoRelease, autoGain)
                  : pickAutoRelease<false, false> (autoRelease, autoGain);
}
} // namespace

void CompressorEngine::process (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept
{
    if (numChannels <= 0 || numSamples <= 0)
        return;

    const bool stereo = numChannels >= 2;
    const float* in0 = input[0];
    const float* in1 = stereo ? input[1] : input[0];
    float* out0 = output[0];
    float* out1 = stereo ? output[1] : output[0];

    const auto constants = kelvo::makeBlockConstants (settings, sampleRate);
    const auto run = pickRunner (constants.fet, hpfEnabled, settings.autoRelease, settings.autoGain);

    RunningState state { meanSquare, hpfLow, hpfBand, envelopeDb, autoGainDb };
    run (in0, in1, out0, out1, numSamples, constants, hpfG, hpfK, state, scratch);
    meanSquare = state.meanSquare;
    hpfLow = state.hpfLow;
    hpfBand = state.hpfBand;
    envelopeDb = state.envelopeDb;
    autoGainDb = state.autoGainDb;
}
