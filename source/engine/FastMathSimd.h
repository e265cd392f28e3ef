#pragma once

#include "engine/BlockConstants.h"
#include "engine/Decibels.h"
#include "engine/FastMath.h"

#include <emmintrin.h>
#include <limits>

// Four-lane SSE2 forms of FastMath.h and of the gain computer, operation for operation the same
// as the scalar ones, so a sample gets the same value whichever path it takes.
namespace kelvo::fast
{
inline __m128 select4 (__m128 mask, __m128 ifTrue, __m128 ifFalse) noexcept
{
    return _mm_or_ps (_mm_and_ps (mask, ifTrue), _mm_andnot_ps (mask, ifFalse));
}

inline __m128 powerToDb4 (__m128 power) noexcept
{
    const __m128 tiny = _mm_cmplt_ps (power, _mm_set1_ps (std::numeric_limits<float>::min()));
    const __m128 v = select4 (tiny, _mm_mul_ps (power, _mm_set1_ps (16777216.0f)), power);

    const __m128i bits = _mm_castps_si128 (v);
    const __m128i k = _mm_srai_epi32 (_mm_sub_epi32 (bits, _mm_set1_epi32 (0x3f3504f3)), 23);
    const __m128 m = _mm_castsi128_ps (_mm_sub_epi32 (bits, _mm_slli_epi32 (k, 23)));

    const __m128 one = _mm_set1_ps (1.0f);
    const __m128 s = _mm_div_ps (_mm_sub_ps (m, one), _mm_add_ps (m, one));
    const __m128 s2 = _mm_mul_ps (s, s);
    __m128 series = _mm_mul_ps (s2, _mm_set1_ps (1.0f / 9.0f));
    series = _mm_mul_ps (s2, _mm_add_ps (_mm_set1_ps (1.0f / 7.0f), series));
    series = _mm_mul_ps (s2, _mm_add_ps (_mm_set1_ps (1.0f / 5.0f), series));
    series = _mm_mul_ps (s2, _mm_add_ps (_mm_set1_ps (1.0f / 3.0f), series));
    const __m128 lnM = _mm_mul_ps (_mm_mul_ps (_mm_set1_ps (2.0f), s), _mm_add_ps (one, series));

    const __m128 octaves = _mm_add_ps (_mm_cvtepi32_ps (k), _mm_and_ps (tiny, _mm_set1_ps (-24.0f)));
    return _mm_add_ps (_mm_mul_ps (octaves, _mm_set1_ps (3.0102996826171875f)),
                       _mm_add_ps (_mm_mul_ps (octaves, _mm_set1_ps (2.7402262e-07f)),
                                   _mm_mul_ps (lnM, _mm_set1_ps (4.3429448190325183f))));
}

inline __m128 dbToGain4 (__m128 db) noexcept
{
    const __m128 y = _mm_mul_ps (db, _mm_set1_ps (0.05f));
    const __m128 t = _mm_mul_ps (y, _mm_set1_ps (3.32192809488736235f));
    const __m128 tc = _mm_min_ps (_mm_set1_ps (128.0f), _mm_max_ps (_mm_set1_ps (-126.0f), t));
    const __m128 shift = _mm_set1_ps (12582912.0f);
    const __m128 shifted = _mm_add_ps (tc, shift);
    const __m128 kf = _mm_sub_ps (shifted, shift);
    const __m128i k = _mm_sub_epi32 (_mm_castps_si128 (shifted), _mm_castps_si128 (shift));

    const __m128 r = _mm_sub_ps (_mm_sub_ps (y, _mm_mul_ps (kf, _mm_set1_ps (0.30102539f))),
                                 _mm_mul_ps (kf, _mm_set1_ps (4.6050390e-06f)));

    __m128 p = _mm_mul_ps (r, _mm_set1_ps (0.019597694f));
    p = _mm_mul_ps (r, _mm_add_ps (_mm_set1_ps (0.068089365f), p));
    p = _mm_mul_ps (r, _mm_add_ps (_mm_set1_ps (0.206995849f), p));
    p = _mm_mul_ps (r, _mm_add_ps (_mm_set1_ps (0.539382929f), p));
    p = _mm_mul_ps (r, _mm_add_ps (_mm_set1_ps (1.171255149f), p));
    p = _mm_mul_ps (r, _mm_add_ps (_mm_set1_ps (2.034678592f), p));
    p = _mm_mul_ps (r, _mm_add_ps (_mm_set1_ps (2.650949055f), p));
    p = _mm_mul_ps (r, _mm_add_ps (_mm_set1_ps (2.302585093f), p));
    p = _mm_add_ps (_mm_set1_ps (1.0f), p);

    const __m128 scale = _mm_castsi128_ps (_mm_slli_epi32 (_mm_add_epi32 (k, _mm_set1_epi32 (127)), 23));
    const __m128 result = _mm_mul_ps (p, scale);
    return _mm_andnot_ps (_mm_cmpgt_ps (_mm_set1_ps (-126.0f), t), result);
}

inline __m128 gainReductionTarget4 (__m128 levelDb, const BlockConstants& b) noexcept
{
    const __m128 slope = _mm_set1_ps (b.slope);
    const __m128 knee = _mm_set1_ps (b.kneeDb);
    const __m128 over = _mm_sub_ps (levelDb, _mm_set1_ps (b.thresholdDb));
    const __m128 intoKnee = _mm_add_ps (over, _mm_set1_ps (b.halfKneeDb));
    const __m128 inKnee = _mm_div_ps (_mm_mul_ps (_mm_mul_ps (slope, intoKnee), intoKnee), _mm_set1_ps (b.twiceKneeDb));
    const __m128 twiceOver = _mm_mul_ps (_mm_set1_ps (2.0f), over);
    const __m128 aboveStart = select4 (_mm_cmpge_ps (twiceOver, knee), _mm_mul_ps (slope, over), inKnee);
    const __m128 curve = select4 (_mm_cmple_ps (twiceOver, _mm_sub_ps (_mm_setzero_ps(), knee)), _mm_setzero_ps(), aboveStart);
    return _mm_max_ps (_mm_setzero_ps(), curve);
}

// Level in dB of four mean squares (RMS) or four peaks (FET), silence and overflow as the
// scalar loop reads them.
inline __m128 meanSquareToDb4 (__m128 meanSquare) noexcept
{
    const __m128 infinity = _mm_set1_ps (std::numeric_limits<float>::infinity());
    const __m128 db = select4 (_mm_cmpgt_ps (meanSquare, _mm_setzero_ps()), powerToDb4 (meanSquare), _mm_set1_ps (silenceDb));
    return select4 (_mm_cmpge_ps (meanSquare, infinity), infinity, db);
}

inline __m128 peakToDb4 (__m128 peak) noexcept
{
    const __m128 db = _mm_mul_ps (_mm_set1_ps (2.0f), powerToDb4 (peak));
    return select4 (_mm_cmpgt_ps (peak, _mm_setzero_ps()), db, _mm_set1_ps (silenceDb));
}
} // namespace kelvo::fast
