#pragma once

#include <algorithm>

namespace kelvo
{
// Static curve of the gain computer: gain reduction in dB (positive = reduce) for a detector
// level, with a soft knee of full width `kneeDb` centred on the threshold. The lower knee edge
// counts as outside the knee, so a zero-width knee never reaches the division.
inline float staticGainReductionDb (float levelDb, float thresholdDb, float ratio, float kneeDb) noexcept
{
    const float over = levelDb - thresholdDb;
    const float width = std::max (kneeDb, 0.0f);
    const float slope = 1.0f - 1.0f / std::max (ratio, 1.0f);

    if (2.0f * over <= -width)
        return 0.0f;

    if (2.0f * over >= width)
        return slope * over;

    const float intoKnee = over + width / 2.0f;
    return slope * intoKnee * intoKnee / (2.0f * width);
}
} // namespace kelvo
