#pragma once

#include "engine/BlockConstants.h"

#include <emmintrin.h>

namespace kelvo
{
// The block's constants that the four-lane passes use, each already in all four lanes. Built once
// per block so that the loops read them as memory operands instead of broadcasting a float per
// use; the compiler cannot hoist those broadcasts itself, since the loops store through float
// pointers that might alias the constants.
struct BlockVectors
{
    __m128 inputGain, wet, dry, makeupGain;
    __m128 thresholdDb, kneeDb, negativeKneeDb, halfKneeDb, twiceKneeDb, slope;
    __m128 quietPower, quietPeak;
};

inline BlockVectors makeBlockVectors (const BlockConstants& b) noexcept
{
    BlockVectors v;
    v.inputGain = _mm_set1_ps (b.inputGain);
    v.wet = _mm_set1_ps (b.wet);
    v.dry = _mm_set1_ps (b.dry);
    v.makeupGain = _mm_set1_ps (b.makeupGain);
    v.thresholdDb = _mm_set1_ps (b.thresholdDb);
    v.kneeDb = _mm_set1_ps (b.kneeDb);
    v.negativeKneeDb = _mm_sub_ps (_mm_setzero_ps(), v.kneeDb);
    v.halfKneeDb = _mm_set1_ps (b.halfKneeDb);
    v.twiceKneeDb = _mm_set1_ps (b.twiceKneeDb);
    v.slope = _mm_set1_ps (b.slope);
    v.quietPower = _mm_set1_ps (b.quietPower);
    v.quietPeak = _mm_set1_ps (b.quietPeak);
    return v;
}
} // namespace kelvo
