#pragma once

#include "engine/BlockConstants.h"
#include "engine/BlockVectors.h"
#include "engine/Decibels.h"
#include "engine/FastMath.h"
#include "engine/ForceInline.h"

#include <emmintrin.h>
#include <limits>

// Four-lane SSE2 forms of FastMath.h and of the gain computer, operation for operation the same
// as the scalar ones, so a sample gets the same value whichever path it takes.
namespace kelvo::fast
{
// Four copies of c. The compiler keeps such constants in memory and reads them as operands.
KELVO_FORCE_INLINE __m128 splat (float c) noexcept
{
    return _mm_set1_ps (c);
}

KELVO_FORCE_INLINE __m128 select4 (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
}

// powerToDb4 from v = power, or power lifted by 2^24 where it was a denormal, and the octaves to
// take off again (0 or -24 per lane).
KELVO_FORCE_INLINE __m128 liftedPowerToDb4 (__m128 v, __m128 extraOctaves, bool anyExtra) noexcept
{
    const __m128i bits = _mm_castps_si128 (v);
    const __m128i k = _mm_srai_epi32 (_mm_sub_epi32 (bits, _mm_set1_epi32 (0x3f3504f3)), 23);
    const __m128 m = _mm_castsi128_ps (_mm_sub_epi32 (bits, _mm_slli_epi32 (k, 23)));

    const __m128 one = splat (1.0f);
    const __m128 s = _mm_div_ps (_mm_sub_ps (m, one), _mm_add_ps (m, one));
    const __m128 s2 = _mm_mul_ps (s, s);
    __m128 series = _mm_mul_ps (s2, splat (1.0f / 9.0f));
    series = _mm_mul_ps (s2, _mm_add_ps (splat (1.0f / 7.0f), series));
    series = _mm_mul_ps (s2, _mm_add_ps (splat (1.0f / 5.0f), series));
    series = _mm_mul_ps (s2, _mm_add_ps (splat (1.0f / 3.0f), series));
    const __m128 lnM = _mm_mul_ps (_mm_mul_ps (splat (2.0f), s), _mm_add_ps (one, series));

    // Adding +0 octaves changes nothing, so lanes without a lift need no add.
    const __m128 octaves = anyExtra ? _mm_add_ps (_mm_cvtepi32_ps (k), extraOctaves) : _mm_cvtepi32_ps (k);
    return _mm_add_ps (_mm_mul_ps (octaves, splat (3.0102996826171875f)),
                       _mm_add_ps (_mm_mul_ps (octaves, splat (2.7402262e-07f)),
                                   _mm_mul_ps (lnM, splat (4.3429448190325183f))));
}

KELVO_FORCE_INLINE __m128 powerToDb4 (__m128 power) noexcept
{
    const __m128 tiny = _mm_cmplt_ps (power, splat (std::numeric_limits<float>::min()));
    const __m128 v = select4 (tiny, _mm_mul_ps (power, splat (16777216.0f)), power);
    return liftedPowerToDb4 (v, _mm_and_ps (tiny, splat (-24.0f)), true);
}

// powerToDb4 for four normal, finite powers: the same values without the denormal handling.
KELVO_FORCE_INLINE __m128 normalPowerToDb4 (__m128 power) noexcept
{
    return liftedPowerToDb4 (power, _mm_setzero_ps(), false);
}

// True when all four values are normal and finite, so that normalPowerToDb4 applies and no lane
// is silence or overflow.
KELVO_FORCE_INLINE bool allNormal4 (__m128 v) noexcept
{
    const __m128 inRange = _mm_and_ps (_mm_cmpge_ps (v, splat (std::numeric_limits<float>::min())),
                                       _mm_cmplt_ps (v, splat (std::numeric_limits<float>::infinity())));
    return _mm_movemask_ps (inRange) == 0xf;
}

KELVO_FORCE_INLINE __m128 dbToGain4 (__m128 db) noexcept
{
    const __m128 y = _mm_mul_ps (db, splat (0.05f));
    const __m128 t = _mm_mul_ps (y, splat (3.32192809488736235f));
    const __m128 tc = _mm_min_ps (splat (128.0f), _mm_max_ps (splat (-126.0f), t));
    const __m128 shift = splat (12582912.0f);
    const __m128 shifted = _mm_add_ps (tc, shift);
    const __m128 kf = _mm_sub_ps (shifted, shift);
    const __m128i k = _mm_sub_epi32 (_mm_castps_si128 (shifted), _mm_castps_si128 (shift));

    const __m128 r = _mm_sub_ps (_mm_sub_ps (y, _mm_mul_ps (kf, splat (0.30102539f))),
                                 _mm_mul_ps (kf, splat (4.6050390e-06f)));

    const __m128 r2 = _mm_mul_ps (r, r);
    const __m128 r4 = _mm_mul_ps (r2, r2);
    const auto pair = [r] (float a, float b) { return _mm_add_ps (splat (a), _mm_mul_ps (splat (b), r)); };
    const __m128 low = _mm_add_ps (pair (2.302585093f, 2.650949055f), _mm_mul_ps (pair (2.034678592f, 1.171255149f), r2));
    const __m128 high = _mm_add_ps (pair (0.539382929f, 0.206995849f), _mm_mul_ps (pair (0.068089365f, 0.019597694f), r2));
    const __m128 p = _mm_add_ps (splat (1.0f), _mm_mul_ps (r, _mm_add_ps (low, _mm_mul_ps (high, r4))));

    const __m128 scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (k, _mm_set1_epi32 (127)), 23));
    const __m128 result = _mm_mul_ps (p, scale);
    return _mm_andnot_ps (_mm_cmpgt_ps (splat (-126.0f), t), result);
}

KELVO_FORCE_INLINE __m128 gainReductionTarget4 (__m128 levelDb, const BlockVectors& v) noexcept
{
    const __m128 over = _mm_sub_ps (levelDb, v.thresholdDb);
    const __m128 intoKnee = _mm_add_ps (over, v.halfKneeDb);
    const __m128 inKnee = _mm_div_ps (_mm_mul_ps (_mm_mul_ps (v.slope, intoKnee), intoKnee), v.twiceKneeDb);
    const __m128 twiceOver = _mm_mul_ps (splat (2.0f), over);
    const __m128 aboveStart = select4 (_mm_cmpge_ps (twiceOver, v.kneeDb), _mm_mul_ps (v.slope, over), inKnee);
    const __m128 curve = select4 (_mm_cmple_ps (twiceOver, v.negativeKneeDb), _mm_setzero_ps(), aboveStart);
    return _mm_max_ps (_mm_setzero_ps(), curve);
}

KELVO_FORCE_INLINE __m128 gainReductionTarget4 (__m128 levelDb, const BlockConstants& b) noexcept
{
    return gainReductionTarget4 (levelDb, makeBlockVectors (b));
}

// Level in dB of four mean squares (RMS) or four peaks (FET), silence and overflow as the
// scalar loop reads them.
KELVO_FORCE_INLINE __m128 meanSquareToDb4 (__m128 meanSquare) noexcept
{
    const __m128 infinity = splat (std::numeric_limits<float>::infinity());
    const __m128 db = select4 (_mm_cmpgt_ps (meanSquare, _mm_setzero_ps()), powerToDb4 (meanSquare), splat (silenceDb));
    return select4 (_mm_cmpge_ps (meanSquare, infinity), infinity, db);
}

KELVO_FORCE_INLINE __m128 peakToDb4 (__m128 peak) noexcept
{
    const __m128 db = _mm_mul_ps (splat (2.0f), powerToDb4 (peak));
    return select4 (_mm_cmpgt_ps (peak, _mm_setzero_ps()), db, splat (silenceDb));
}
} // namespace kelvo::fast
