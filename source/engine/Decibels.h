#pragma once

#include <cmath>

namespace kelvo
{
// Level reported for silence, where the logarithm has no value.
inline constexpr float silenceDb = -140.0f;

inline float gainFromDb (float db) noexcept
{
    return std::pow (10.0f, db * 0.05f);
}

// Decibels of a non-negative level; silence reads silenceDb.
inline float levelToDb (float level) noexcept
{
    return level > 0.0f ? 20.0f * std::log10 (level) : silenceDb;
}

inline float limit (float value, float low, float high) noexcept
{
    return value < low ? low : (value > high ? high : value);
}

inline bool isFinite (float value) noexcept
{
    return std::isfinite (value);
}
} // namespace kelvo
