#pragma once

#include "engine/AutoRelease.h"
#include "engine/Ballistics.h"
#include "engine/CompressorSettings.h"
#include "engine/Decibels.h"
#include "engine/Select.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kelvo
{
// Everything the per-sample loop needs that stays fixed for a block, worked out once per block
// with the same float operations the per-sample transcription of the algorithm uses, so that
// hoisting them changes no rounding.
struct BlockConstants
{
    bool fet = false;
    bool opto = false;

    float inputGain = 1.0f;
    float rmsCoef = 0.0f, rmsFeed = 1.0f; // feed = 1 - coef
    float autoGainCoef = 0.0f, autoGainFeed = 1.0f;

    // Gain computer.
    float thresholdDb = 0.0f;
    float kneeDb = 0.0f; // width actually used, never negative
    float halfKneeDb = 0.0f;
    float twiceKneeDb = 0.0f;
    float slope = 0.0f;
    // Detector values at or below these are surely under the knee (so no gain reduction) however
    // the logarithm rounds; negative when no such shortcut is safe.
    float quietPower = -1.0f; // RMS: mean square
    float quietPeak = -1.0f; // FET: absolute peak

    // Ballistics: 1 - coefficient, exactly as the per-sample formula rounds it.
    float attackStep = 1.0f;
    float releaseStep = 1.0f; // used while automatic release is off
    float releaseSeconds = 0.0f; // as set, before the programme-dependent factor
    float releaseFloorSeconds = minimumReleaseSeconds;
    float sampleRate = 44100.0f;

    // Automatic release in samples: den = max (slopeStart - slopePerDb * envelope, floor), one set for
    // the envelope away from its target and one (2.2 times) for it near; valid when fastAutoRelease.
    bool fastAutoRelease = false;
    float releaseStart[2] = {}, releasePerDb[2] = {}, releaseFloor[2] = {};
    // With the lines at least pipelinedReleaseMinimumSamples long everywhere, the step is worked
    // out as in AutoRelease.h; releaseFloorDenominator is the floor's whole denominator.
    bool pipelinedAutoRelease = false;
    float releaseFloorDenominator[2] = {};

    // Both steps are finite, so an envelope at 0 with a target of 0 stays at 0 whatever step applies.
    bool stepsFinite = true;

    float makeupGain = 1.0f; // while automatic gain is off
    float wet = 1.0f, dry = 0.0f;
};

// The power (mean square, or squared peak) at which the level in dB sits at `db`, a little lower
// so that an approximate logarithm cannot read it as above; -1 when the shortcut must not be used.
inline float surelyQuietBelow (double db, double powerPerDb)
{
    // Silence reads -140 dB, which must stay below the knee for the shortcut to hold.
    if (! (db > silenceDb + 0.01) || ! std::isfinite (db))
        return -1.0f;
    const double power = std::pow (10.0, db * powerPerDb) * (1.0 - 1.0e-5);
    return power >= (double) std::numeric_limits<float>::max() ? std::numeric_limits<float>::max() : (float) power;
}

inline BlockConstants makeBlockConstants (const CompressorSettings& s, float sampleRate) noexcept
{
    BlockConstants b;
    b.fet = s.mode == CompressorMode::FET;
    b.opto = s.mode == CompressorMode::Opto;
    b.sampleRate = sampleRate;

    b.inputGain = gainFromDb (s.inputDb);
    b.rmsCoef = std::exp (-1.0f / (0.002f * sampleRate));
    b.rmsFeed = 1.0f - b.rmsCoef;
    b.autoGainCoef = std::exp (-1.0f / (1.4f * sampleRate));
    b.autoGainFeed = 1.0f - b.autoGainCoef;

    b.thresholdDb = s.thresholdDb;
    b.kneeDb = std::max (b.fet ? std::min (s.kneeDb, 3.0f) : s.kneeDb, 0.0f);
    b.halfKneeDb = b.kneeDb / 2.0f;
    b.twiceKneeDb = 2.0f * b.kneeDb;
    b.slope = 1.0f - 1.0f / std::max (s.ratio, 1.0f);
    const double kneeStartDb = (double) b.thresholdDb - (double) b.kneeDb / 2.0;
    b.quietPower = surelyQuietBelow (kneeStartDb, 0.1);
    b.quietPeak = surelyQuietBelow (kneeStartDb, 0.05);

    const float attackSeconds = std::max (modeAttackSeconds (s.mode, s.attackMs), minimumAttackSeconds);
    b.attackStep = 1.0f - onePoleCoefficient (attackSeconds, sampleRate);
    b.releaseSeconds = s.releaseMs * 0.001f;
    b.releaseStep = 1.0f - onePoleCoefficient (std::max (b.releaseSeconds, minimumReleaseSeconds), sampleRate);
    b.releaseFloorSeconds = b.opto ? optoMinimumAutoReleaseSeconds : minimumReleaseSeconds;

    // The release time in samples is linear in the envelope up to 20 dB, then constant: 2 to 0.5
    // times the set time (times 2.2 near the target), never under the floor.
    const float releaseSamples = b.releaseSeconds * sampleRate;
    b.fastAutoRelease = releaseSamples > 0.0f && std::isfinite (releaseSamples);
    for (int near = 0; near < 2; ++near)
    {
        const float scaled = releaseSamples * (near ? 2.2f : 1.0f);
        b.releaseStart[near] = 2.0f * scaled;
        b.releasePerDb[near] = 0.075f * scaled;
        b.releaseFloor[near] = std::max (0.5f * scaled, b.releaseFloorSeconds * sampleRate);
        b.releaseFloorDenominator[near] = b.releaseFloor[near] + releaseDenominatorExtra (b.releaseFloor[near]);
    }
    b.pipelinedAutoRelease = b.fastAutoRelease && std::isfinite (b.releaseStart[1])
                          && std::min (b.releaseFloor[0], b.releaseFloor[1]) >= pipelinedReleaseMinimumSamples;
    b.stepsFinite = std::isfinite (b.attackStep) && std::isfinite (b.releaseStep) && std::isfinite (b.releaseSeconds);

    b.makeupGain = gainFromDb (s.makeupDb);
    b.wet = limit (s.mix, 0.0f, 1.0f);
    b.dry = 1.0f - b.wet;
    return b;
}

// The block constants of the last settings seen: a host hands the same settings over block after
// block, and working the constants out takes several libm calls. Settings are compared bit for
// bit, so anything that could round differently is worked out again.
class BlockConstantsCache
{
public:
    const BlockConstants& get (const CompressorSettings& s, float sampleRate) noexcept
    {
        if (! (valid && same (s, settings) && sameBits (sampleRate, rate)))
        {
            constants = makeBlockConstants (s, sampleRate);
            settings = s;
            rate = sampleRate;
            valid = true;
        }
        return constants;
    }

private:
    static bool sameBits (float a, float b) noexcept { return std::memcmp (&a, &b, sizeof a) == 0; }

    static bool same (const CompressorSettings& a, const CompressorSettings& b) noexcept
    {
        return a.mode == b.mode && sameBits (a.inputDb, b.inputDb) && sameBits (a.thresholdDb, b.thresholdDb)
            && sameBits (a.ratio, b.ratio) && sameBits (a.attackMs, b.attackMs) && sameBits (a.releaseMs, b.releaseMs)
            && sameBits (a.kneeDb, b.kneeDb) && sameBits (a.makeupDb, b.makeupDb) && sameBits (a.mix, b.mix)
            && sameBits (a.hpfHz, b.hpfHz) && a.autoRelease == b.autoRelease && a.autoGain == b.autoGain;
    }

    BlockConstants constants;
    CompressorSettings settings;
    float rate = 0.0f;
    bool valid = false;
};

// The static curve on hoisted terms, with the same operations as staticGainReductionDb.
inline float gainReductionTarget (float levelDb, const BlockConstants& b) noexcept
{
    const float over = levelDb - b.thresholdDb;
    const float intoKnee = over + b.halfKneeDb;
    const float inKnee = b.slope * intoKnee * intoKnee / b.twiceKneeDb;
    const float twiceOver = 2.0f * over;
    const float aboveStart = fast::selectGreaterOrEqual (twiceOver, b.kneeDb, b.slope * over, inKnee);
    const float curve = fast::selectLessOrEqual (twiceOver, -b.kneeDb, 0.0f, aboveStart);
    return fast::maxOf (curve, 0.0f);
}

// 1 - release coefficient with automatic release on, by the per-sample formula itself; the
// engine's fast path falls back to this where its shortcut does not apply.
inline float autoReleaseStepExact (float envelopeDb, float targetDb, const BlockConstants& b) noexcept
{
    const float seconds = std::max (b.releaseSeconds * autoReleaseFactor (envelopeDb, targetDb), b.releaseFloorSeconds);
    return 1.0f - onePoleCoefficient (std::max (seconds, minimumReleaseSeconds), b.sampleRate);
}
} // namespace kelvo
