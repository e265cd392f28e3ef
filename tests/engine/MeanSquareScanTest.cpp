#include "TestSignals.h"
#include "engine/MeanSquareScan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
float averageCoef (float sampleRate)
{
    return std::exp (-1.0f / (0.002f * sampleRate));
}

const float coefAt48k = averageCoef (48000.0f);

std::vector<float> weightedSquares (int n, float coef, std::uint32_t seed)
{
    TestNoise noise (seed);
    std::vector<float> w ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        // Bursts and near-silence, so the average both rises and decays over many decades.
        const float level = (i / 300) % 3 == 0 ? 1.0e-4f : 2.0f;
        const float x = level * noise();
        w[(size_t) i] = (1.0f - coef) * x * x;
    }
    return w;
}

// Runs the scan over w in pieces of the given sizes, cycling through them.
std::vector<float> scanInPieces (std::vector<float> w, float coef, const std::vector<int>& pieces)
{
    kelvo::MeanSquareScan scan;
    float meanSquare = 0.0f;
    size_t piece = 0;
    for (int start = 0; start < (int) w.size(); ++piece)
    {
        const int count = std::min (pieces[piece % pieces.size()], (int) w.size() - start);
        meanSquare = scan.run (w.data() + start, count, coef, meanSquare);
        EXPECT_EQ (meanSquare, w[(size_t) (start + count - 1)]);
        start += count;
    }
    return w;
}

TEST (MeanSquareScan, HowTheSamplesArriveInPiecesChangesNoBit)
{
    const auto w = weightedSquares (5000, coefAt48k, 7u);
    const auto whole = scanInPieces (w, coefAt48k, { 5000 });
    const std::vector<std::vector<int>> cuts { { 1 }, { 2 }, { 3 }, { 4 }, { 5 }, { 1, 2, 3 }, { 7, 1, 1 }, { 511, 2 }, { 3, 512, 6 } };
    for (const auto& pieces : cuts)
    {
        const auto out = scanInPieces (w, coefAt48k, pieces);
        ASSERT_EQ (out, whole) << "first piece " << pieces.front() << " of " << pieces.size();
    }
}

// The scan rounds differently from the recursion; both carry their rounding errors through the
// average's memory (about 0.1 ms of samples to 2 ms), so they part by far less than 1e-4 dB.
TEST (MeanSquareScan, FollowsTheSampleBySampleRecursion)
{
    for (const float rate : { 44100.0f, 48000.0f, 96000.0f, 192000.0f })
    {
        const float coef = averageCoef (rate);
        auto w = weightedSquares (20000, coef, 11u);
        std::vector<float> expected (w.size());
        float ms = 0.25f;
        for (size_t i = 0; i < w.size(); ++i)
            expected[i] = ms = coef * ms + w[i];

        kelvo::MeanSquareScan scan;
        scan.run (w.data(), (int) w.size(), coef, 0.25f);
        double worst = 0.0;
        for (size_t i = 0; i < w.size(); ++i)
            worst = std::max (worst, std::fabs ((double) w[i] / expected[i] - 1.0));
        EXPECT_LT (worst, 2.0e-5) << "at " << rate << " Hz"; // 2e-5 in power is 8.7e-5 dB
    }
}

TEST (MeanSquareScan, ResetStartsAFreshGroupFromTheGivenValue)
{
    std::vector<float> w { 0.5f, 0.25f, 0.0f };
    kelvo::MeanSquareScan scan;
    scan.run (w.data(), 3, 0.5f, 0.0f); // leaves a group open
    scan.reset();

    std::vector<float> after { 0.0f, 0.0f };
    EXPECT_EQ (scan.run (after.data(), 2, 0.5f, 8.0f), 2.0f);
    EXPECT_EQ (after[0], 4.0f);
}

TEST (MeanSquareScan, NonFiniteSquaresStayNonFiniteFromWhereTheyEnter)
{
    std::vector<float> w (10, 0.01f);
    w[5] = INFINITY;
    kelvo::MeanSquareScan scan;
    scan.run (w.data(), 10, coefAt48k, 0.0f);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (std::isfinite (w[(size_t) i]), i < 5) << i;
}
} // namespace
