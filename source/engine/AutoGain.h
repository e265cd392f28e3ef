#pragma once

#include "engine/Decibels.h"

#include <cmath>

namespace kelvo
{
// Automatic gain: a 1.4 s average of the gain reduction, running whether or not the switch is on,
// applied as makeup held inside [0, 24] dB.
inline constexpr float autoGainSeconds = 1.4f;
inline constexpr float autoGainMaximumDb = 24.0f;

inline float autoGainCoefficient (float sampleRate) noexcept
{
    return std::exp (-1.0f / (autoGainSeconds * sampleRate));
}

inline float autoGainStep (float averageDb, float envelopeDb, float coefficient) noexcept
{
    return coefficient * averageDb + (1.0f - coefficient) * envelopeDb;
}

inline float autoGainMakeupDb (float averageDb) noexcept
{
    return limit (averageDb, 0.0f, autoGainMaximumDb);
}
} // namespace kelvo
