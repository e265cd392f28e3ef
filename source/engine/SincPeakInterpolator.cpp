#include "engine/SincPeakInterpolator.h"

#include "engine/Larger.h"
#include "engine/WiderVectors.h"

#include <cmath>
#include <cstddef>

namespace
{
using kelvo::SincPeakInterpolator;
using kelvo::TruePeakInterpolator;
using Weights = SincPeakInterpolator::Weights;
using StandardWeights = SincPeakInterpolator::StandardWeights;

// Readings of consecutive samples are taken together. Each phase's sum is a chain of dependent
// additions, tap after tap; the windows of neighbouring samples are the same history one step
// apart, so one vector holds a phase's sums for all of them, and the phases' chains run side by side.
constexpr int group = 8;

// The largest magnitude of the interval of each of the windows whose newest samples are
// newest[0..windows) (newest[g - j] is the sample j steps back from window g's newest), its two
// ends included, into largest[g]. Every sum runs in tap order as it would alone: only the windows
// share vectors, so each reading is the same bit for bit as one taken by itself. The windows'
// loops are kept loops (not unrolled), so that the compiler makes each the vector, one phase for
// all windows, rather than unrolling them and vectorising the taps' loop in order, lane by lane,
// which is exact too but several times slower. Always inlined, so that it is built for the
// vectors of the build of readNeeded that calls it.
template <int windows>
[[gnu::always_inline]] inline void largestReadings (const float* newest, const Weights& weights, const StandardWeights& standardWeights, float* largest) noexcept
{
    constexpr int phases = SincPeakInterpolator::phases;
    float sums[phases][windows] = {};
    for (int j = 0; j < SincPeakInterpolator::tapsPerPhase; ++j)
    {
        const float* x = newest - j;
        for (int p = 0; p < phases; ++p)
        {
            const float w = weights[static_cast<size_t> (j)][static_cast<size_t> (p)];
#pragma GCC unroll 1
            for (int g = 0; g < windows; ++g)
                sums[p][g] += w * x[g];
        }
    }

    constexpr int standardPhases = TruePeakInterpolator::phases;
    float standardSums[standardPhases][windows] = {};
    for (int j = 0; j < TruePeakInterpolator::tapsPerPhase; ++j)
    {
        const float* x = newest - (SincPeakInterpolator::standardOffset + j);
        for (int p = 0; p < standardPhases; ++p)
        {
            const float w = standardWeights[static_cast<size_t> (j)][static_cast<size_t> (p)];
#pragma GCC unroll 1
            for (int g = 0; g < windows; ++g)
                standardSums[p][g] += w * x[g];
        }
    }

    // The magnitudes are not negative, and a NaN never wins: the largest is the same in any order.
    float l[windows] = {};
    for (int p = 0; p < phases; ++p)
        for (int g = 0; g < windows; ++g)
            l[g] = kelvo::larger (l[g], std::fabs (sums[p][g]));
    for (int p = 0; p < standardPhases; ++p)
        for (int g = 0; g < windows; ++g)
            l[g] = kelvo::larger (l[g], std::fabs (standardSums[p][g]));
    const float* older = newest - SincPeakInterpolator::delay;
    const float* newer = newest - (SincPeakInterpolator::delay - 1);
    for (int g = 0; g < windows; ++g)
        largest[g] = kelvo::larger (kelvo::larger (l[g], std::fabs (older[g])), std::fabs (newer[g]));
}

KELVO_WIDER_VECTORS void readNeeded (const float* newest, const bool* needed, int count, float* readings, const Weights& weights,
                                     const StandardWeights& standardWeights) noexcept
{
    int i = 0;
    while (i < count)
    {
        if (! needed[i])
        {
            ++i;
            continue;
        }
        if (count < group)
        {
            largestReadings<1> (newest + i, weights, standardWeights, readings + i);
            ++i;
            continue;
        }
        // A whole group from the first needed sample, or the last group of the run; only the
        // needed readings are kept.
        const int start = i + group <= count ? i : count - group;
        float largest[group];
        largestReadings<group> (newest + start, weights, standardWeights, largest);
        for (int g = i - start; g < group; ++g)
            if (needed[start + g])
                readings[start + g] = largest[g];
        i = start + group;
    }
}
} // namespace

void kelvo::SincPeakInterpolator::read (int first, const bool* needed, int count, float* readings) const noexcept
{
    readNeeded (history.data() + first, needed, count, readings, weights, standardWeights);
}
