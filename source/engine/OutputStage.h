#pragma once

#include "engine/Decibels.h"

namespace kelvo
{
// The compressed (wet) and the plain (dry) sample mixed, then the makeup applied to the sum.
// An output that does not come out finite (an input near the largest float times a makeup gain)
// is written as silence.
inline float outputSample (float x, float gain, float wet, float makeupGain) noexcept
{
    return finiteOrZero ((x * gain * wet + (1.0f - wet) * x) * makeupGain);
}

inline float wetProportion (float mix) noexcept
{
    return limit (mix, 0.0f, 1.0f);
}
} // namespace kelvo
