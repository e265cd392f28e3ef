#pragma once

#include "engine/CompressorSettings.h"

#include <algorithm>

namespace kelvo
{
// Static curve of the gain computer: gain reduction in dB (positive = reduce) for a detector
// level, with a soft knee of full width kneeDb centred on the threshold. Build it with
// makeGainCurve, which works out the knee's factor.
struct GainCurve
{
    float thresholdDb = 0.0f;
    float kneeDb = 0.0f; // never negative
    float slope = 0.0f;  // 1 - 1 / ratio, ratio at least 1
    // slope / (2 kneeDb), the knee's quadratic term; 0 for a hard knee, whose knee value is never
    // used (the lower knee edge counts as outside the knee). The division is done once here and
    // only by a width above 0, so no sample divides, least of all 0 by 0: the knee's value is
    // worked out for every sample and dropped outside the knee, which lets the loop run in
    // vectors, and a host that traps floating-point exceptions would stop there.
    float kneeFactor = 0.0f;

    float gainReductionDb (float levelDb) const noexcept
    {
        const float over = levelDb - thresholdDb;
        const float intoKnee = over + kneeDb / 2.0f;
        const float inKnee = kneeFactor * intoKnee * intoKnee;
        const float aboveKnee = slope * over;
        const float reduction = 2.0f * over <= -kneeDb ? 0.0f : (2.0f * over >= kneeDb ? aboveKnee : inKnee);
        return std::max (reduction, 0.0f);
    }
};

// A millionth of a dB: a knee narrower than that moves no reduction by more than a ten-millionth
// of a dB, and its factor could overflow.
inline constexpr float minimumSoftKneeDb = 1.0e-6f;

inline GainCurve makeGainCurve (float thresholdDb, float ratio, float kneeDb) noexcept
{
    GainCurve curve;
    curve.thresholdDb = thresholdDb;
    // A NaN width acts as a hard knee, and so does one too narrow to matter, whose factor could
    // overflow (a host's automation can land a hair above 0).
    curve.kneeDb = kneeDb > minimumSoftKneeDb ? kneeDb : 0.0f;
    curve.slope = 1.0f - 1.0f / std::max (ratio, 1.0f);
    curve.kneeFactor = curve.kneeDb > 0.0f ? curve.slope / (2.0f * curve.kneeDb) : 0.0f;
    return curve;
}

// FET's knee is at most 3 dB wide.
inline GainCurve gainCurveFor (const CompressorSettings& s) noexcept
{
    const float knee = s.mode == CompressorMode::FET ? std::min (s.kneeDb, 3.0f) : s.kneeDb;
    return makeGainCurve (s.thresholdDb, s.ratio, knee);
}
} // namespace kelvo
