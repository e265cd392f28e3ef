#pragma once

#include "engine/CompressorSettings.h"

#include <algorithm>

namespace kelvo
{
// Static curve of the gain computer: gain reduction in dB (positive = reduce) for a detector
// level, with a soft knee of full width kneeDb centred on the threshold.
struct GainCurve
{
    float thresholdDb = 0.0f;
    float kneeDb = 0.0f; // never negative
    float slope = 0.0f;  // 1 - 1 / ratio, ratio at least 1

    // The lower knee edge counts as outside the knee, so a zero-width knee never uses the knee's
    // value (whose division by zero is computed and dropped, which lets the loop run in vectors).
    float gainReductionDb (float levelDb) const noexcept
    {
        const float over = levelDb - thresholdDb;
        const float intoKnee = over + kneeDb / 2.0f;
        const float inKnee = slope * intoKnee * intoKnee / (2.0f * kneeDb);
        const float aboveKnee = slope * over;
        const float reduction = 2.0f * over <= -kneeDb ? 0.0f : (2.0f * over >= kneeDb ? aboveKnee : inKnee);
        return std::max (reduction, 0.0f);
    }
};

inline GainCurve makeGainCurve (float thresholdDb, float ratio, float kneeDb) noexcept
{
    return { thresholdDb, std::max (kneeDb, 0.0f), 1.0f - 1.0f / std::max (ratio, 1.0f) };
}

// FET's knee is at most 3 dB wide.
inline GainCurve gainCurveFor (const CompressorSettings& s) noexcept
{
    const float knee = s.mode == CompressorMode::FET ? std::min (s.kneeDb, 3.0f) : s.kneeDb;
    return makeGainCurve (s.thresholdDb, s.ratio, knee);
}
} // namespace kelvo
