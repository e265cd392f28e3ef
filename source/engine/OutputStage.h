#pragma once

#include "engine/Decibels.h"

#include <cstdint>

namespace kelvo
{
// The compressed (wet) and the plain (dry) sample mixed, then the makeup applied to the sum.
// An output that does not come out finite (an input near the largest float times a makeup gain)
// is written as silence.
inline float outputSample (float x, float gain, float wet, float makeupGain) noexcept
{
    return finiteOrZero ((x * gain * wet + (1.0f - wet) * x) * makeupGain);
}

// The magnitude of a sample as the bits of its absolute value. Non-negative floats order as
// their bits do, so the largest magnitude of a block is a maximum of integers, which the compiler
// makes vector code of (a maximum of floats it does not, without fast-math; nor of unsigned
// integers here).
inline std::int32_t magnitudeBits (float x) noexcept
{
    return static_cast<std::int32_t> (detail::bitsOf (x) & 0x7fffffffu);
}

inline float magnitudeFromBits (std::int32_t bits) noexcept
{
    return detail::fromBits (static_cast<std::uint32_t> (bits));
}

inline float wetProportion (float mix) noexcept
{
    return limit (mix, 0.0f, 1.0f);
}
} // namespace kelvo
