#pragma once

#include "engine/Decibels.h"

#include <algorithm>

namespace kelvo
{
// 0..1 for 0..24 dB of gain reduction.
inline float gainReductionMeterValue (float gainReductionDb) noexcept
{
    const float value = limit (std::max (gainReductionDb, 0.0f) / 24.0f, 0.0f, 1.0f);
    return isFinite (value) ? value : 0.0f;
}

// 0..1 for an output peak of -60..0 dBFS, linear in decibels.
inline float outputMeterValue (float peak) noexcept
{
    const float db = peak > 0.0f ? 20.0f * std::log10 (peak) : -60.0f;
    const float value = limit ((db + 60.0f) / 60.0f, 0.0f, 1.0f);
    return isFinite (value) ? value : 0.0f;
}
} // namespace kelvo
