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

// The way back, for every report of a reading in decibels (the LV2 meter ports, --meters, the
// render summary): what a meter value of 0..1 shows. In the caller's precision, float or double,
// so a double column is the exact product rather than a rounded float one.
template <typename Number>
constexpr Number gainReductionDbOfMeterValue (Number value) noexcept
{
    return value * static_cast<Number> (gainReductionMeterRangeDb);
}

template <typename Number>
constexpr Number outputDbOfMeterValue (Number value) noexcept
{
    return static_cast<Number> (outputMeterFloorDb) + value * -static_cast<Number> (outputMeterFloorDb);
}
} // namespace kelvo
