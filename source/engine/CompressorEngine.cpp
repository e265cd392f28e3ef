#include "engine/CompressorEngine.h"

#include "engine/AutoRelease.h"
#include "engine/Ballistics.h"
#include "engine/BlockConstants.h"
#include "engine/BlockVectors.h"
#include "engine/Decibels.h"
#include "engine/DetectorFilter.h"
#include "engine/FastMath.h"
#include "engine/FastMathSimd.h"
#include "engine/ForceInline.h"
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
    meanSquareScan.reset();
    hpfLow = 0.0f;
    hpfBand = 0.0f;
    envelopeDb = 0.0f;
    envelopeHistory = {};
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
    kelvo::EnvelopeHistory envelopeHistory;
};

// v * 0 is NaN exactly when v is not finite, so one comparison covers several values.
KELVO_FORCE_INLINE bool allFinite (float a, float b) noexcept
{
    return (a * 0.0f + b * 0.0f) == 0.0f;
}

KELVO_FORCE_INLINE bool allFinite (float a, float b, float c) noexcept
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

// The recursions below keep their values in the low lane of SSE registers and use the scalar
// instructions directly: going through float locals makes the compiler clear the upper lanes
// with round trips through integer registers, which lengthen the path from sample to sample.
namespace lane
{
KELVO_FORCE_INLINE __m128 select (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
}

KELVO_FORCE_INLINE bool finite (__m128 a, __m128 b) noexcept
{
    const __m128 zero = _mm_setzero_ps();
    return _mm_comieq_ss (_mm_add_ss (_mm_mul_ss (a, zero), _mm_mul_ss (b, zero)), zero) != 0;
}

// How far the envelope moves toward the target: attack when the target is above, else release.
KELVO_FORCE_INLINE __m128 envelopeChange (__m128 envelope, __m128 target, __m128 attackStep, __m128 releaseStep) noexcept
{
    // E < T rather than T > E: the same test, but the compiler builds _mm_cmpgt_ss from a swapped
    // compare and a move that keeps the upper lanes, one instruction more on every sample.
    const __m128 step = select (_mm_cmplt_ss (envelope, target), attackStep, releaseStep);
    return _mm_mul_ss (_mm_sub_ss (target, envelope), step);
}
} // namespace lane

// Envelope and automatic gain's average, one sample per step(), which returns the new envelope
// in the low lane; average() is the average after it. The envelope needs no clamp at 0: with
// E >= 0, T >= 0 and a step in [0, 1], E + (T - E) * step never rounds below 0 (NaN stays NaN).
// The envelope before the last step and that step's change are kept too (see EnvelopeHistory).
class EnvelopeState
{
public:
    EnvelopeState (const kelvo::BlockConstants& b, float envelopeDb, float averageDb, kelvo::EnvelopeHistory history) noexcept
        : envelope (_mm_set_ss (envelopeDb)), average (_mm_set_ss (averageDb)),
          before (_mm_set_ss (history.beforeDb)), change (_mm_set_ss (history.changeDb)),
          averageCoef (_mm_set_ss (b.autoGainCoef)), averageFeed (_mm_set_ss (b.autoGainFeed))
    {
    }

    float envelopeDb() const noexcept { return _mm_cvtss_f32 (envelope); }
    float averageDb() const noexcept { return _mm_cvtss_f32 (average); }
    kelvo::EnvelopeHistory history() const noexcept { return { _mm_cvtss_f32 (before), _mm_cvtss_f32 (change) }; }
    __m128 averageLane() const noexcept { return average; }
    KELVO_FORCE_INLINE void startGroup() noexcept {}

protected:
    KELVO_FORCE_INLINE __m128 advance (__m128 newChange) noexcept
    {
        before = envelope;
        change = newChange;
        envelope = _mm_add_ss (envelope, newChange);
        average = _mm_add_ss (_mm_mul_ss (averageCoef, average), _mm_mul_ss (averageFeed, envelope));
        return envelope;
    }

    __m128 envelope, average, before, change;

private:
    __m128 averageCoef, averageFeed;
};

// Automatic release off: the release step is fixed for the block.
class FixedRelease : public EnvelopeState
{
public:
    FixedRelease (const kelvo::BlockConstants& b, float envelopeDb, float averageDb, kelvo::EnvelopeHistory history) noexcept
        : EnvelopeState (b, envelopeDb, averageDb, history), attackStep (_mm_set_ss (b.attackStep)), releaseStep (_mm_set_ss (b.releaseStep))
    {
    }

    KELVO_FORCE_INLINE __m128 step (__m128 target) noexcept
    {
        return advance (lane::envelopeChange (envelope, target, attackStep, releaseStep));
    }

private:
    __m128 attackStep, releaseStep;
};

// Automatic release with the step computed as AutoRelease.h describes. Per sample the recursion
// goes through one line in the envelope (and its floor, unless the chunk cannot reach it) and one
// division, which also does the rounding to the step's grid: with d the denominator,
//
//     (1 + d/2) / d = 0.5 + 1/d,
//
// whose result lies in [0.5, 1) where floats are 2^-24 apart, so the division rounds the step as
// onStepGrid would. 1 + d/2 comes from its own line, half the slope of d's: halving is exact and
// adding 1 commutes with the rounding, so the two stay in step without waiting on each other.
// The small extra terms of each line's denominator are refreshed once per group of samples, one
// group late, off the recursion's path.
//
// The lines and the distance to the target are worked out from the envelope before the last step
// and that step's change, not from the envelope itself,
//
//     line (E) = (base - slope * E_before) - slope * change,   T - E = (T - E_before) - change,
//
// so that the recursion's path runs from change to change through one multiply and one subtraction
// fewer; the first terms are ready a step early. The two differ from the direct forms by a rounding
// at most, and depend on nothing but the samples, whatever the blocks.
template <bool Floored>
class PipelinedAutoRelease : public EnvelopeState
{
public:
    // The four lanes hold the far line's denominator, the near line's, then the 1 + d/2 of each.
    PipelinedAutoRelease (const kelvo::BlockConstants& b, float envelopeDb, float averageDb, kelvo::EnvelopeHistory history) noexcept
        : EnvelopeState (b, envelopeDb, averageDb, history), attackStep (_mm_set_ss (b.attackStep))
    {
        const float* perDb = b.releasePerDb;
        const float* floorDen = b.releaseFloorDenominator;
        slopes = _mm_setr_ps (perDb[0], perDb[1], 0.5f * perDb[0], 0.5f * perDb[1]);
        floors = _mm_setr_ps (floorDen[0], floorDen[1], 1.0f + 0.5f * floorDen[0], 1.0f + 0.5f * floorDen[1]);
        starts = _mm_setr_ps (b.releaseStart[0], b.releaseStart[1], b.releaseStart[0], b.releaseStart[1]);
        lineSlopes = _mm_setr_ps (perDb[0], perDb[1], perDb[0], perDb[1]);
        lineFloors = _mm_setr_ps (b.releaseFloor[0], b.releaseFloor[1], b.releaseFloor[0], b.releaseFloor[1]);
        startGroup();
        startGroup();
    }

    // The next group's line starts, from the envelope now; this group's come from the last call.
    KELVO_FORCE_INLINE void startGroup() noexcept
    {
        bases = nextBases;
        const __m128 e = _mm_shuffle_ps (envelope, envelope, 0);
        const __m128 samples = _mm_max_ps (_mm_sub_ps (starts, _mm_mul_ps (lineSlopes, e)), lineFloors);
        const __m128 extra = _mm_add_ps (_mm_set1_ps (0.5f), _mm_div_ps (_mm_set1_ps (1.0f / 12.0f), samples)); // releaseDenominatorExtra
        const __m128 base = _mm_add_ps (starts, extra);
        nextBases = _mm_movelh_ps (base, _mm_add_ps (_mm_mul_ps (_mm_set1_ps (0.5f), base), _mm_set1_ps (1.0f)));
    }

    KELVO_FORCE_INLINE __m128 step (__m128 target) noexcept
    {
        const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
        const __m128 linesBefore = _mm_sub_ps (bases, _mm_mul_ps (slopes, _mm_shuffle_ps (before, before, 0)));
        __m128 lines = _mm_sub_ps (linesBefore, _mm_mul_ps (slopes, _mm_shuffle_ps (change, change, 0)));
        if constexpr (Floored)
            lines = _mm_max_ps (lines, floors);
        const __m128 distance = _mm_sub_ss (_mm_sub_ss (target, before), change);
        const __m128 isNear = _mm_cmplt_ss (_mm_and_ps (distance, magnitude), _mm_set_ss (0.1f));
        const __m128 chosen = lane::select (_mm_shuffle_ps (isNear, isNear, 0), _mm_shuffle_ps (lines, lines, _MM_SHUFFLE (3, 3, 1, 1)), lines);
        const __m128 halfPlusStep = _mm_div_ss (_mm_movehl_ps (chosen, chosen), chosen);
        const __m128 releaseStep = _mm_sub_ss (halfPlusStep, _mm_set_ss (0.5f));
        return advance (lane::envelopeChange (envelope, target, attackStep, releaseStep));
    }

private:
    __m128 attackStep;
    __m128 slopes, floors, starts, lineSlopes, lineFloors;
    __m128 bases = _mm_setzero_ps(), nextBases = _mm_setzero_ps();
};

// Whether an envelope starting at envelopeDb can reach the floor of either release line within
// a chunk whose loudest detector value is `loudest`: the envelope stays between its start and
// the targets, and the target grows with the level.
template <bool Fet>
inline bool releaseFloorReachable (float envelopeDb, float loudest, const kelvo::BlockConstants& b) noexcept
{
    using namespace kelvo::fast;
    const float level = loudest > 0.0f ? (Fet ? 2.0f * powerToDb (loudest) : powerToDb (loudest)) : kelvo::silenceDb;
    const float highest = std::max (envelopeDb, kelvo::gainReductionTarget (level, b));
    if (! (highest < 1.0e6f))
        return true;
    const float margin = highest * 1.001f + 0.01f;
    for (int line = 0; line < 2; ++line)
        if (! (b.releaseStart[line] - b.releasePerDb[line] * margin > b.releaseFloor[line] * 1.001f))
            return true;
    return false;
}

// Automatic release with release times too short for the pipelined form: the step per sample as
// autoReleaseStep works it out.
class ShortAutoRelease : public EnvelopeState
{
public:
    ShortAutoRelease (const kelvo::BlockConstants& b, float envelopeDb, float averageDb, kelvo::EnvelopeHistory history) noexcept
        : EnvelopeState (b, envelopeDb, averageDb, history), constants (&b)
    {
    }

    KELVO_FORCE_INLINE __m128 step (__m128 target) noexcept
    {
        const float releaseStep = autoReleaseStep (_mm_cvtss_f32 (envelope), _mm_cvtss_f32 (target), *constants);
        return advance (lane::envelopeChange (envelope, target, _mm_set_ss (constants->attackStep), _mm_set_ss (releaseStep)));
    }

private:
    const kelvo::BlockConstants* constants;
};

// Gains and output, four frames or one, reading both inputs of a frame before writing either
// output. A frame with no gain reduction skips the power.
template <bool AutoGain>
struct OutputStage
{
    const kelvo::BlockConstants& b;
    const kelvo::BlockVectors& v;
    const kelvo::ChunkScratch& scratch;
    const float* a0;
    const float* a1;
    float* o0;
    float* o1;

    KELVO_FORCE_INLINE static __m128 finite4 (__m128 v) noexcept
    {
        const __m128 zero = _mm_setzero_ps();
        return _mm_and_ps (_mm_cmpeq_ps (_mm_mul_ps (v, zero), zero), v);
    }

    KELVO_FORCE_INLINE void four (int i) const noexcept
    {
        four (i, _mm_load_ps (scratch.envelope + i), _mm_load_ps (scratch.average + i));
    }

    struct Gains
    {
        __m128 gain, makeup;
    };

    // All wet with automatic gain, the compressor's gain and the makeup are one power,
    // 10^((makeup - E) / 20): one instead of two, the most costly part of the output. It differs
    // from the product of the two by a rounding.
    bool oneGain() const noexcept { return AutoGain && b.wet == 1.0f && b.dry == 0.0f; }

    KELVO_FORCE_INLINE Gains gainsOf (__m128 env, __m128 average) const noexcept
    {
        using namespace kelvo::fast;
        const __m128 zero = _mm_setzero_ps();
        Gains g;
        if (oneGain())
        {
            const __m128 db = _mm_sub_ps (_mm_min_ps (splat (24.0f), _mm_max_ps (zero, average)), env);
            g.gain = _mm_movemask_ps (_mm_cmpneq_ps (db, zero)) == 0 ? splat (1.0f) : dbToGain4 (db);
            g.makeup = splat (1.0f);
            return g;
        }
        g.gain = _mm_movemask_ps (_mm_cmpneq_ps (env, zero)) == 0 ? splat (1.0f) : dbToGain4 (_mm_sub_ps (zero, env));
        g.makeup = v.makeupGain;
        if constexpr (AutoGain)
        {
            g.makeup = _mm_movemask_ps (_mm_cmpneq_ps (average, zero)) == 0
                         ? splat (1.0f)
                         : dbToGain4 (_mm_min_ps (splat (24.0f), _mm_max_ps (zero, average)));
        }
        return g;
    }

    // The detector pass left the scaled, finite inputs of whole groups in the scratch.
    KELVO_FORCE_INLINE void write (int i, Gains g) const noexcept
    {
        const __m128 x0 = _mm_load_ps (scratch.input0 + i);
        const __m128 x1 = _mm_load_ps (scratch.input1 + i);
        if (b.wet == 1.0f && b.dry == 0.0f && ! AutoGain && b.makeupGain == 1.0f)
        {
            // All wet at unity makeup: (x * g * 1 + 0 * x) * 1 is x * g (up to the sign of a zero),
            // finite, since x is and the gain lies in [0, 1].
            _mm_storeu_ps (o0 + i, _mm_mul_ps (x0, g.gain));
            _mm_storeu_ps (o1 + i, _mm_mul_ps (x1, g.gain));
            return;
        }
        if (oneGain())
        {
            _mm_storeu_ps (o0 + i, finite4 (_mm_mul_ps (x0, g.gain)));
            _mm_storeu_ps (o1 + i, finite4 (_mm_mul_ps (x1, g.gain)));
            return;
        }
        const __m128 y0 = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_mul_ps (x0, g.gain), v.wet), _mm_mul_ps (v.dry, x0)), g.makeup);
        const __m128 y1 = _mm_mul_ps (_mm_add_ps (_mm_mul_ps (_mm_mul_ps (x1, g.gain), v.wet), _mm_mul_ps (v.dry, x1)), g.makeup);
        _mm_storeu_ps (o0 + i, finite4 (y0));
        _mm_storeu_ps (o1 + i, finite4 (y1));
    }

    KELVO_FORCE_INLINE void four (int i, __m128 env, __m128 average) const noexcept
    {
        write (i, gainsOf (env, average));
    }

    KELVO_FORCE_INLINE void one (int i) const noexcept
    {
        using namespace kelvo::fast;
        const float x0 = finiteOrZero (b.inputGain * a0[i]);
        const float x1 = finiteOrZero (b.inputGain * a1[i]);
        const float env = scratch.envelope[i];
        if (oneGain())
        {
            const float db = minOf (maxOf (scratch.average[i], 0.0f), 24.0f) - env;
            const float gain = db == 0.0f ? 1.0f : dbToGain (db);
            o0[i] = finiteOrZero (x0 * gain);
            o1[i] = finiteOrZero (x1 * gain);
            return;
        }
        const float gain = env == 0.0f ? 1.0f : dbToGain (0.0f - env);
        float makeup = b.makeupGain;
        if constexpr (AutoGain)
            makeup = dbToGain (minOf (maxOf (scratch.average[i], 0.0f), 24.0f));
        o0[i] = finiteOrZero ((x0 * gain * b.wet + b.dry * x0) * makeup);
        o1[i] = finiteOrZero ((x1 * gain * b.wet + b.dry * x1) * makeup);
    }
};

// Level and static curve for four detector values; values surely under the knee skip the logarithm.
template <bool Fet>
KELVO_FORCE_INLINE __m128 targetsOfFour (const kelvo::ChunkScratch& scratch, int i, const kelvo::BlockVectors& v) noexcept
{
    using namespace kelvo::fast;
    const __m128 level = _mm_load_ps (scratch.detector + i);
    if (_mm_movemask_ps (_mm_cmple_ps (level, Fet ? v.quietPeak : v.quietPower)) == 0xf)
        return _mm_setzero_ps();
    // Levels in the normal range, as programme material keeps them, skip the checks for silence,
    // denormals and overflow.
    if (allNormal4 (level))
    {
        const __m128 db = normalPowerToDb4 (level);
        return gainReductionTarget4 (Fet ? _mm_mul_ps (splat (2.0f), db) : db, v);
    }
    const __m128 db = Fet ? peakToDb4 (level) : meanSquareToDb4 (level);
    return gainReductionTarget4 (db, v);
}

KELVO_FORCE_INLINE __m128 gather4 (__m128 a, __m128 b, __m128 c, __m128 d) noexcept
{
    return _mm_movelh_ps (_mm_unpacklo_ps (a, b), _mm_unpacklo_ps (c, d));
}

// Level, curve, envelope and output of a chunk in one loop, four samples at a time: the vector
// work has no part in the envelope's recursion, so the processor does it while the recursion
// waits on its own latency. The levels and curve run two groups ahead of the envelope, since
// their own latency is several times that of the envelope's four steps; the envelope's values
// stay in registers on their way to the output (a store of one lane read back four wide would
// stall). Returns the count of samples done: fewer when the envelope turned non-finite (then
// `restart` is set).
template <bool Fet, typename Envelope, typename Output>
KELVO_FORCE_INLINE int levelEnvelopeAndOutput (Envelope& recursion, kelvo::ChunkScratch& scratch, int count, const kelvo::BlockVectors& v,
                            const Output& output, bool& restart) noexcept
{
    // A local copy, so that the recursion's state lives in registers rather than behind a reference.
    Envelope envelope = recursion;
    constexpr int ahead = 8; // samples
    const __m128 zero = _mm_setzero_ps();
    const int whole = count & ~3;
    for (int i = 0; i < std::min (whole, ahead); i += 4)
        _mm_store_ps (scratch.target + i, targetsOfFour<Fet> (scratch, i, v));

    // The levels ahead, the gains and the output of the group before are spread between the
    // envelope's steps so that they sit within reach of the processor's reordering while the
    // recursion runs.
    __m128 lastEnvelopes = zero, lastAverages = zero;
    int i = 0;
    for (; i < whole; i += 4)
    {
        const __m128 targets = _mm_load_ps (scratch.target + i);
        envelope.startGroup();
        const __m128 e0 = envelope.step (targets);
        const __m128 a0 = envelope.averageLane();
        if (i + ahead < whole)
            _mm_store_ps (scratch.target + i + ahead, targetsOfFour<Fet> (scratch, i + ahead, v));
        const __m128 e1 = envelope.step (_mm_shuffle_ps (targets, targets, 1));
        const __m128 a1 = envelope.averageLane();
        typename Output::Gains gains {};
        if (i > 0)
            gains = output.gainsOf (lastEnvelopes, lastAverages);
        const __m128 e2 = envelope.step (_mm_shuffle_ps (targets, targets, 2));
        const __m128 a2 = envelope.averageLane();
        if (i > 0)
            output.write (i - 4, gains);
        const __m128 e3 = envelope.step (_mm_shuffle_ps (targets, targets, 3));
        const __m128 a3 = envelope.averageLane();
        const __m128 envelopes = gather4 (e0, e1, e2, e3);
        const __m128 averages = gather4 (a0, a1, a2, a3);
        const __m128 finite = _mm_cmpeq_ps (_mm_add_ps (_mm_mul_ps (envelopes, zero), _mm_mul_ps (averages, zero)), zero);
        const int finiteLanes = _mm_movemask_ps (finite);
        if (finiteLanes != 0xf)
        {
            // Only a non-finite target (or settings) can get here; the detector pass caught the rest.
            // Once non-finite the state stays so: the first such lane ends the chunk.
            _mm_store_ps (scratch.envelope + i, envelopes);
            _mm_store_ps (scratch.average + i, averages);
            int k = 0;
            while (finiteLanes & (1 << k))
                ++k;
            restart = true;
            count = i + k + 1;
            for (int j = i; j < count; ++j)
                output.one (j);
            recursion = envelope;
            return count;
        }
        lastEnvelopes = envelopes;
        lastAverages = averages;
    }
    if (whole > 0)
        output.four (whole - 4, lastEnvelopes, lastAverages);
    if (i < count)
    {
        // The detector is padded with zeros to a whole group.
        _mm_store_ps (scratch.target + i, targetsOfFour<Fet> (scratch, i, v));
        for (int j = i; j < count; ++j)
        {
            const __m128 e = envelope.step (_mm_load_ss (scratch.target + j));
            _mm_store_ss (scratch.envelope + j, e);
            _mm_store_ss (scratch.average + j, envelope.averageLane());
            if (! lane::finite (e, envelope.averageLane()))
            {
                restart = true;
                count = j + 1;
                break;
            }
        }
        for (int j = i; j < count; ++j)
            output.one (j);
    }
    recursion = envelope;
    return count;
}

// One specialisation per character family and switch, so the loops carry no per-sample tests of
// the settings. Mono runs as stereo with both channels the same buffer: the mean of two equal
// samples is the sample itself, and their peak is its magnitude.
//
// A block goes through in chunks, each in two passes: the detector recursion (serial, after a
// vector pass over the inputs), then level, curve, envelope and output together. A chunk that
// stays under the knee with no gain reduction left skips the envelope.
template <bool Fet, bool Filter, bool AutoRelease, bool AutoGain>
KELVO_FORCE_INLINE void runBlockBody (const float* in0, const float* in1, float* out0, float* out1, int numSamples,
                                      const kelvo::BlockConstants& b, float hpfG, float hpfK, RunningState& state,
                                      kelvo::MeanSquareScan& meanSquareScan, kelvo::ChunkScratch& scratch) noexcept
{
    using namespace kelvo::fast;
    float meanSquare = state.meanSquare, low = state.hpfLow, band = state.hpfBand;
    float envelope = state.envelopeDb, average = state.autoGainDb;
    kelvo::EnvelopeHistory history = state.envelopeHistory;
    const auto v = kelvo::makeBlockVectors (b);
    const __m128 inputGain = v.inputGain;
    const __m128 zero = _mm_setzero_ps();
    const auto finite4 = OutputStage<AutoGain>::finite4;

    for (int start = 0; start < numSamples;)
    {
        int count = std::min (numSamples - start, kelvo::ChunkScratch::size);
        const float* const a0 = in0 + start;
        const float* const a1 = in1 + start;
        bool restart = false;

        // 1. Detector. A non-finite sample (or one that overflows through the input gain) is taken
        //    as silence. An unstable filter or an overflowing square ends the chunk at that sample,
        //    which is output as usual; then everything starts again from rest, as a reset does.
        const int whole = count & ~3;
        if constexpr (Fet)
        {
            for (int i = 0; i < whole; i += 4)
            {
                const __m128 x0 = finite4 (_mm_mul_ps (inputGain, _mm_loadu_ps (a0 + i)));
                const __m128 x1 = finite4 (_mm_mul_ps (inputGain, _mm_loadu_ps (a1 + i)));
                _mm_store_ps (scratch.input0 + i, x0);
                _mm_store_ps (scratch.input1 + i, x1);
                const __m128 magnitude = _mm_castsi128_ps (_mm_set1_epi32 (0x7fffffff));
                _mm_store_ps (scratch.detector + i, _mm_max_ps (_mm_and_ps (x1, magnitude), _mm_and_ps (x0, magnitude)));
            }
            for (int i = whole; i < count; ++i)
                scratch.detector[i] = maxOf (std::fabs (finiteOrZero (b.inputGain * a0[i])), std::fabs (finiteOrZero (b.inputGain * a1[i])));
        }
        else
        {
            // The mean of the channels four at a time, then the average: with the filter, filter
            // and average sample by sample, as they depend on each other; without, a scan.
            const __m128 half = kelvo::fast::splat (0.5f);
            for (int i = 0; i < whole; i += 4)
            {
                const __m128 x0 = finite4 (_mm_mul_ps (inputGain, _mm_loadu_ps (a0 + i)));
                const __m128 x1 = finite4 (_mm_mul_ps (inputGain, _mm_loadu_ps (a1 + i)));
                _mm_store_ps (scratch.input0 + i, x0);
                _mm_store_ps (scratch.input1 + i, x1);
                _mm_store_ps (scratch.detector + i, _mm_mul_ps (_mm_add_ps (x0, x1), half));
            }
            for (int i = whole; i < count; ++i)
                scratch.detector[i] = (finiteOrZero (b.inputGain * a0[i]) + finiteOrZero (b.inputGain * a1[i])) * 0.5f;

            if constexpr (Filter)
            {
                for (int i = 0; i < count; ++i)
                {
                    const float m = kelvo::detectorFilterStep (scratch.detector[i], low, band, hpfG, hpfK);
                    meanSquare = b.rmsCoef * meanSquare + b.rmsFeed * m * m;
                    scratch.detector[i] = meanSquare;
                    if (! allFinite (meanSquare, low, band))
                    {
                        count = i + 1;
                        restart = true;
                    }
                }
            }
            else
            {
                // Without the filter the weighted squares go four at a time (the same operations as
                // (1 - c) * m * m), then the average as a scan. Only the mean square can turn
                // non-finite, and once it has it stays so: one check after the scan finds the first
                // such sample, where the chunk ends as above.
                const __m128 feed = _mm_set1_ps (b.rmsFeed);
                for (int i = 0; i < whole; i += 4)
                {
                    const __m128 m = _mm_load_ps (scratch.detector + i);
                    _mm_store_ps (scratch.detector + i, _mm_mul_ps (_mm_mul_ps (feed, m), m));
                }
                for (int i = whole; i < count; ++i)
                    scratch.detector[i] = b.rmsFeed * scratch.detector[i] * scratch.detector[i];

                meanSquare = meanSquareScan.run (scratch.detector, count, b.rmsCoef, meanSquare);
                if (! allFinite (meanSquare, 0.0f))
                {
                    int first = 0;
                    while (allFinite (scratch.detector[first], 0.0f))
                        ++first;
                    count = first + 1;
                    restart = true;
                }
            }
        }
        const int padded = (count + 3) & ~3;
        for (int i = count; i < padded; ++i)
            scratch.detector[i] = 0.0f;

        float* const o0 = out0 + start;
        float* const o1 = out1 + start;
        const OutputStage<AutoGain> output { b, v, scratch, a0, a1, o0, o1 };

        // 2. No gain reduction applied and none asked for: the envelope stays at 0 through the chunk
        //    whatever the step, and the level needs no logarithm.
        __m128 loudest = zero;
        for (int i = 0; i < padded; i += 4)
            loudest = _mm_max_ps (loudest, _mm_load_ps (scratch.detector + i));
        const __m128 loudestPair = _mm_max_ps (loudest, _mm_movehl_ps (loudest, loudest));
        const __m128 loudestOne = _mm_max_ss (loudestPair, _mm_shuffle_ps (loudestPair, loudestPair, 1));
        const bool atRest = envelope == 0.0f && b.stepsFinite
                         && _mm_movemask_ps (_mm_cmple_ps (loudest, Fet ? v.quietPeak : v.quietPower)) == 0xf;
        if (atRest)
        {
            for (int i = 0; i < padded; i += 4)
                _mm_store_ps (scratch.envelope + i, zero);
            history = { envelope, 0.0f }; // each step was (0 - 0) * step
            if (average == 0.0f)
            {
                for (int i = 0; i < padded; i += 4)
                    _mm_store_ps (scratch.average + i, zero);
            }
            else
            {
                for (int i = 0; i < count; ++i)
                {
                    average = b.autoGainCoef * average + b.autoGainFeed * 0.0f;
                    scratch.average[i] = average;
                }
            }
            const int groups = count & ~3;
            for (int i = 0; i < groups; i += 4)
                output.four (i);
            for (int i = groups; i < count; ++i)
                output.one (i);
        }
        else
        {
            // 3. Level, curve, envelope and output.
            const auto run = [&] (auto&& recursion) __attribute__ ((always_inline)) {
                count = levelEnvelopeAndOutput<Fet> (recursion, scratch, count, v, output, restart);
                envelope = recursion.envelopeDb();
                average = recursion.averageDb();
                history = recursion.history();
            };
            if constexpr (! AutoRelease)
                run (FixedRelease (b, envelope, average, history));
            else if (b.pipelinedAutoRelease && releaseFloorReachable<Fet> (envelope, _mm_cvtss_f32 (loudestOne), b))
                run (PipelinedAutoRelease<true> (b, envelope, average, history));
            else if (b.pipelinedAutoRelease)
                run (PipelinedAutoRelease<false> (b, envelope, average, history));
            else
                run (ShortAutoRelease (b, envelope, average, history));
        }

        if (restart)
        {
            meanSquare = low = band = envelope = average = 0.0f;
            history = {};
            meanSquareScan.reset();
        }
        start += count;
    }
    // The other detectors go sample by sample: the scan starts a new group when it next runs.
    if constexpr (Fet || Filter)
        meanSquareScan.reset();

    state = { meanSquare, low, band, envelope, average, history };
}

// Each block runner is built twice from the same source: for the SSE2 baseline every x86-64 has,
// and with the AVX encoding of the same instructions, whose three-operand forms spare the register
// copies and spills that the two-operand SSE forms need (about a quarter of the instructions here).
// The arithmetic is the same operation for operation, with no fused multiply-add, so both give
// the same bits. Everything the loops call is forced inline, so each build has its own copy and
// the baseline never runs code built for AVX.
#define KELVO_BLOCK_ARGS const float* in0, const float* in1, float* out0, float* out1, int numSamples, \
                         const kelvo::BlockConstants& b, float hpfG, float hpfK, RunningState& state, \
                         kelvo::MeanSquareScan& meanSquareScan, kelvo::ChunkScratch& scratch
#define KELVO_BLOCK_CALL in0, in1, out0, out1, numSamples, b, hpfG, hpfK, state, meanSquareScan, scratch

template <bool Fet, bool Filter, bool AutoRelease, bool AutoGain>
void runBlockBaseline (KELVO_BLOCK_ARGS) noexcept
{
    runBlockBody<Fet, Filter, AutoRelease, AutoGain> (KELVO_BLOCK_CALL);
}

template <bool Fet, bool Filter, bool AutoRelease, bool AutoGain>
__attribute__ ((target ("avx"))) void runBlockAvx (KELVO_BLOCK_ARGS) noexcept
{
    runBlockBody<Fet, Filter, AutoRelease, AutoGain> (KELVO_BLOCK_CALL);
}

using BlockRunner = void (*) (KELVO_BLOCK_ARGS) noexcept;

#undef KELVO_BLOCK_ARGS
#undef KELVO_BLOCK_CALL

template <bool Avx, bool Fet, bool Filter, bool AutoRelease>
BlockRunner pickAutoGain (bool autoGain)
{
    if constexpr (Avx)
        return autoGain ? runBlockAvx<Fet, Filter, AutoRelease, true> : runBlockAvx<Fet, Filter, AutoRelease, false>;
    else
        return autoGain ? runBlockBaseline<Fet, Filter, AutoRelease, true> : runBlockBaseline<Fet, Filter, AutoRelease, false>;
}

template <bool Avx, bool Fet, bool Filter>
BlockRunner pickAutoRelease (bool autoRelease, bool autoGain)
{
    return autoRelease ? pickAutoGain<Avx, Fet, Filter, true> (autoGain) : pickAutoGain<Avx, Fet, Filter, false> (autoGain);
}

template <bool Avx>
BlockRunner pickRunnerFor (bool fet, bool filter, bool autoRelease, bool autoGain)
{
    if (fet)
        return pickAutoRelease<Avx, true, false> (autoRelease, autoGain);
    return filter ? pickAutoRelease<Avx, false, true> (autoRelease, autoGain)
                  : pickAutoRelease<Avx, false, false> (autoRelease, autoGain);
}

BlockRunner pickRunner (bool avx, bool fet, bool filter, bool autoRelease, bool autoGain)
{
    return avx ? pickRunnerFor<true> (fet, filter, autoRelease, autoGain)
               : pickRunnerFor<false> (fet, filter, autoRelease, autoGain);
}

// Read once when the library loads, not on the audio thread. __builtin_cpu_supports also checks
// that the operating system saves the AVX registers.
const bool cpuHasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}();
} // namespace

bool CompressorEngine::avxAvailable() noexcept
{
    return cpuHasAvx;
}

void CompressorEngine::useAvx (bool allowed) noexcept
{
    avx = allowed && cpuHasAvx;
}

void CompressorEngine::process (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept
{
    if (numChannels <= 0 || numSamples <= 0)
        return;

    const bool stereo = numChannels >= 2;
    const float* in0 = input[0];
    const float* in1 = stereo ? input[1] : input[0];
    float* out0 = output[0];
    float* out1 = stereo ? output[1] : output[0];

    const auto& constants = blockConstants.get (settings, sampleRate);
    const auto run = pickRunner (avx, constants.fet, hpfEnabled, settings.autoRelease, settings.autoGain);

    RunningState state { meanSquare, hpfLow, hpfBand, envelopeDb, autoGainDb, envelopeHistory };
    run (in0, in1, out0, out1, numSamples, constants, hpfG, hpfK, state, meanSquareScan, scratch);
    meanSquare = state.meanSquare;
    hpfLow = state.hpfLow;
    hpfBand = state.hpfBand;
    envelopeDb = state.envelopeDb;
    autoGainDb = state.autoGainDb;
    envelopeHistory = state.envelopeHistory;
}
