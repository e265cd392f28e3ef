#pragma once

#include <emmintrin.h>

// Branch-free choices for the per-sample loop. On noisy material a comparison such as
// "target above envelope" flips unpredictably, and a mispredicted branch costs more than the
// whole sample; the compiler turns the ternary operator into branches, so these use SSE2 masks.
namespace kelvo::fast
{
// a > b ? x : y
inline float selectGreater (float a, float b, float x, float y) noexcept
{
    const __m128 mask = _mm_cmpgt_ss (_mm_set_ss (a), _mm_set_ss (b));
    return _mm_cvtss_f32 (_mm_or_ps (_mm_and_ps (mask, _mm_set_ss (x)), _mm_andnot_ps (mask, _mm_set_ss (y))));
}

// a <= b ? x : y (false for NaN, like the operator)
inline float selectLessOrEqual (float a, float b, float x, float y) noexcept
{
    const __m128 mask = _mm_cmple_ss (_mm_set_ss (a), _mm_set_ss (b));
    return _mm_cvtss_f32 (_mm_or_ps (_mm_and_ps (mask, _mm_set_ss (x)), _mm_andnot_ps (mask, _mm_set_ss (y))));
}

// a >= b ? x : y
inline float selectGreaterOrEqual (float a, float b, float x, float y) noexcept
{
    return selectLessOrEqual (b, a, x, y);
}

// std::max (a, b): (a < b) ? b : a, NaN in a kept.
inline float maxOf (float a, float b) noexcept
{
    return _mm_cvtss_f32 (_mm_max_ss (_mm_set_ss (b), _mm_set_ss (a)));
}

// std::min (a, b): (b < a) ? b : a, NaN in a kept.
inline float minOf (float a, float b) noexcept
{
    return _mm_cvtss_f32 (_mm_min_ss (_mm_set_ss (b), _mm_set_ss (a)));
}

// v when finite, else 0: v * 0 is 0 for finite v and NaN otherwise.
inline float finiteOrZero (float v) noexcept
{
    const __m128 x = _mm_set_ss (v);
    const __m128 mask = _mm_cmpeq_ss (_mm_mul_ss (x, _mm_setzero_ps()), _mm_setzero_ps());
    return _mm_cvtss_f32 (_mm_and_ps (mask, x));
}
} // namespace kelvo::fast
