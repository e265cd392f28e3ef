#include "engine/SincPeakInterpolator.h"

#include "engine/Larger.h"
#include "engine/WiderVectors.h"

#include <cmath>
#include <cstddef>

namespace
{
using kelvo::SincPeakInterpolator;
using kelvo::TruePeakInterpolator;

// Every phase of both filters at once, tap by tap; the largest magnitude of the interval, its two
// ends included. Each sum runs in tap order as it would alone: only the phases share vectors.
KELVO_WIDER_VECTORS float largestReading (const float* recent, const SincPeakInterpolator::Weights& weights,
                                          const SincPeakInterpolator::StandardWeights& standardWeights) noexcept
{
    constexpr int phases = SincPeakInterpolator::phases;
    float sums[phases] = {};
    for (int j = 0; j < SincPeakInterpolator::tapsPerPhase; ++j)
        for (int p = 0; p < phases; ++p)
            sums[p] += weights[static_cast<size_t> (j)][static_cast<size_t> (p)] * recent[j];

    constexpr int standardPhases = TruePeakInterpolator::phases;
    const float* standardRecent = recent + SincPeakInterpolator::standardOffset;
    float standardSums[standardPhases] = {};
    for (int j = 0; j < TruePeakInterpolator::tapsPerPhase; ++j)
        for (int p = 0; p < standardPhases; ++p)
            standardSums[p] += standardWeights[static_cast<size_t> (j)][static_cast<size_t> (p)] * standardRecent[j];

    // The magnitudes are not negative, and a NaN never wins: the largest is the same in any order.
    float largest = 0.0f;
    for (int p = 0; p < phases; ++p)
        largest = kelvo::larger (largest, std::fabs (sums[p]));
    for (int p = 0; p < standardPhases; ++p)
        largest = kelvo::larger (largest, std::fabs (standardSums[p]));
    largest = kelvo::larger (largest, std::fabs (recent[SincPeakInterpolator::delay]));
    return kelvo::larger (largest, std::fabs (recent[SincPeakInterpolator::delay - 1]));
}
} // namespace

float kelvo::SincPeakInterpolator::read (const float* recent) const noexcept
{
    return largestReading (recent, weights, standardWeights);
}
