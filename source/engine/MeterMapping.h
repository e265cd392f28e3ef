#pragma once

#include "engine/Decibels.h"

#include <algorithm>

namespace kelvo
{
// The meters' scales, for every display of the two meter values: the gain-reduction meter is full
// at this much reduction, the output meter empty at this peak level and full at 0 dBFS.
inline constexpr float gainReductionMeterRangeDb = 24.0f;
inline constexpr float outputMeterFloorDb = -60.0f;

// 0..1 for 0..gainReductionMeterRangeDb of gain reduction.
inline float gainReductionMeterValue (float gainReductionDb) noexcept
{
    const float value = limit (std::max (gainReductionDb, 0.0f) / gainReductionMeterRangeDb, 0.0f, 1.0f);
    return isFinite (value) ? value : 0.0f;
}

// 0..1 for an output peak of outputMeterFloorDb..0 dBFS, linear in decibels.
inline float outputMeterValueOfDb (float peakDb) noexcept
{
    const float value = limit ((peakDb - outputMeterFloorDb) / -outputMeterFloorDb, 0.0f, 1.0f);
    return isFinite (value) ? value : 0.0f;
}

inline float outputMeterValue (float peak) noexcept
{
    return outputMeterValueOfDb (peak > 0.0f ? 20.0f * std::log10 (peak) : outputMeterFloorDb);
}
} // namespace kelvo
