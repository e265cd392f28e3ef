#pragma once

#include "engine/ForceInline.h"

#include <algorithm>
#include <emmintrin.h>

namespace kelvo
{
// The RMS detector's average without the filter is a first-order recursion on the weighted
// squares w (w = (1 - c) x^2):
//
//     ms[n] = c ms[n-1] + w[n],
//
// which unrolls over a group of four samples into a scan:
//
//     ms[n+k] = c^(k+1) ms[n-1] + sum over j <= k of c^(k-j) w[n+j],
//
// so that the path from group to group is one multiply and one add instead of four of each.
// Every term is positive, so each step agrees with the recursion's to a few units in the last
// place (carried through the average's memory, the two part by about 1e-5 of the power at most,
// far below 1e-4 dB), but they do not round the same. So that the output does not depend on where the host's blocks
// begin, groups are counted from the last reset rather than from the block: a group cut off by
// the end of a block is finished in the next from the squares it kept. Lane k of a group reads
// only lanes 0..k, so a part of a group gives the same values as the whole group would.
struct MeanSquareScan
{
    alignas (16) float kept[4] {}; // weighted squares of the open group so far, then zeros
    float groupStart = 0.0f; // mean square before the open group
    int filled = 0; // samples of the open group done already

    // Forgets the open group: the next sample starts a new group from the mean square it is given.
    void reset() noexcept { *this = MeanSquareScan {}; }

    // Replaces the weighted squares w[0..count) with the mean square after each sample, going on
    // from `meanSquare`, the value after the previous sample. Returns the last.
    KELVO_FORCE_INLINE float run (float* w, int count, float coef, float meanSquare) noexcept
    {
        if (count <= 0)
            return meanSquare;
        const Powers p = powersOf (coef);
        if (filled == 0)
            groupStart = meanSquare;

        int i = 0;
        if (filled > 0)
        {
            // The rest of the group the last block left open.
            i = std::min (4 - filled, count);
            std::copy (w, w + i, kept + filled);
            alignas (16) float sums[4];
            _mm_store_ps (sums, group (_mm_load_ps (kept), _mm_set1_ps (groupStart), p));
            std::copy (sums + filled, sums + filled + i, w);
            filled += i;
            if (filled < 4)
                return w[i - 1];
            groupStart = sums[3];
            filled = 0;
            std::fill (kept, kept + 4, 0.0f);
        }

        __m128 start = _mm_set1_ps (groupStart);
        for (; i + 4 <= count; i += 4)
        {
            const __m128 sums = group (_mm_loadu_ps (w + i), start, p);
            _mm_storeu_ps (w + i, sums);
            start = _mm_shuffle_ps (sums, sums, _MM_SHUFFLE (3, 3, 3, 3));
        }
        groupStart = _mm_cvtss_f32 (start);

        if (i < count)
        {
            filled = count - i;
            std::copy (w + i, w + count, kept);
            alignas (16) float sums[4];
            _mm_store_ps (sums, group (_mm_load_ps (kept), start, p));
            std::copy (sums, sums + filled, w + i);
        }
        return w[count - 1];
    }

private:
    struct Powers
    {
        __m128 coef, coefSquared, startWeights;
    };

    KELVO_FORCE_INLINE static Powers powersOf (float c) noexcept
    {
        const float c2 = c * c;
        return { _mm_set1_ps (c), _mm_set1_ps (c2), _mm_setr_ps (c, c2, c2 * c, c2 * c2) };
    }

    // Mean squares of one group from its four weighted squares and the mean square before it.
    KELVO_FORCE_INLINE static __m128 group (__m128 w, __m128 start, const Powers& p) noexcept
    {
        const auto up1 = [] (__m128 v) { return _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (v), 4)); };
        const auto up2 = [] (__m128 v) { return _mm_castsi128_ps (_mm_slli_si128 (_mm_castps_si128 (v), 8)); };
        __m128 sum = _mm_add_ps (w, _mm_mul_ps (p.coef, up1 (w)));
        sum = _mm_add_ps (sum, _mm_mul_ps (p.coefSquared, up2 (sum)));
        return _mm_add_ps (sum, _mm_mul_ps (p.startWeights, start));
    }
};
} // namespace kelvo
