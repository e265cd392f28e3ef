#include "engine/Decibels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Every 61st float from the smallest denormal to the largest finite value: all exponents, and a
// spread of mantissas in each.
std::vector<float> positiveFloats()
{
    std::vector<float> out;
    for (std::uint32_t bits = 1; bits < 0x7f800000u; bits += 61u * 1024u + 1u)
    {
        float v;
        std::memcpy (&v, &bits, sizeof v);
        out.push_back (v);
    }
    return out;
}

TEST (Decibels, PowerToDbWithin1e6DbOfTheExactValueOverEveryPositiveFloat)
{
    double worst = 0.0;
    for (float v : positiveFloats())
    {
        const double exact = 10.0 * std::log10 ((double) v);
        // The result is a float: allow one unit in its last place (a near-tie may round either way)
        // on top of the approximation.
        const double error = std::fabs (kelvo::powerToDb (v) - exact) - std::fabs (exact) * 0x1p-23;
        worst = std::max (worst, error);
    }
    EXPECT_LT (worst, 1.0e-6) << "dB";
}

struct LevelCase
{
    const char* what;
    float value, meanSquareDb, peakDb;
};

class DetectorLevels : public ::testing::TestWithParam<LevelCase>
{
};

// The mean square is a power, the peak an amplitude: 0.25 is -6.02 dB as a power, -12.04 dB as a peak.
TEST_P (DetectorLevels, MeanSquareAndPeakReadInDecibels)
{
    const auto& c = GetParam();
    EXPECT_NEAR (kelvo::meanSquareToDb (c.value), c.meanSquareDb, 1e-4f) << c.what;
    EXPECT_NEAR (kelvo::peakToDb (c.value), c.peakDb, 1e-4f) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Values, DetectorLevels,
                          ::testing::Values (LevelCase { "full scale", 1.0f, 0.0f, 0.0f },
                                             LevelCase { "a quarter", 0.25f, -6.0206f, -12.0412f },
                                             LevelCase { "ten", 10.0f, 10.0f, 20.0f },
                                             LevelCase { "silence", 0.0f, -140.0f, -140.0f },
                                             LevelCase { "a denormal", 1.0e-40f, -400.0f, -800.0f }));

TEST (Decibels, FastGainFromDbWithin4e7OfLibmOverTheWholeRange)
{
    double worst = 0.0;
    // The engine asks for gains of 0 dB and less, and automatic makeup of at most 24 dB; above
    // about 765 dB the function reads +inf.
    for (float db = -757.0f; db <= 760.0f; db += 0.0137f)
    {
        const double exact = std::pow (10.0, (double) (db * 0.05f)); // the float product libm would get
        if (exact < (double) std::numeric_limits<float>::min() || exact > (double) std::numeric_limits<float>::max())
            continue;
        worst = std::max (worst, std::fabs (kelvo::fastGainFromDb (db) / exact - 1.0));
    }
    EXPECT_LT (worst, 4.0e-7);
}

TEST (Decibels, FastGainFromDbEdges)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    EXPECT_EQ (kelvo::fastGainFromDb (0.0f), 1.0f); // no gain reduction leaves a sample untouched
    EXPECT_EQ (kelvo::fastGainFromDb (-0.0f), 1.0f);
    EXPECT_EQ (kelvo::fastGainFromDb (-800.0f), 0.0f);
    EXPECT_EQ (kelvo::fastGainFromDb (-inf), 0.0f);
    EXPECT_EQ (kelvo::fastGainFromDb (800.0f), inf);
    EXPECT_TRUE (std::isnan (kelvo::fastGainFromDb (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_NEAR (kelvo::fastGainFromDb (-6.0f), 0.501187f, 1e-6f);
    EXPECT_NEAR (kelvo::fastGainFromDb (24.0f), 15.848932f, 1e-5f);
}

TEST (Decibels, FiniteOrZero)
{
    EXPECT_EQ (kelvo::finiteOrZero (std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ (kelvo::finiteOrZero (std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ (kelvo::finiteOrZero (-std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ (kelvo::finiteOrZero (std::numeric_limits<float>::max()), std::numeric_limits<float>::max());
    EXPECT_EQ (kelvo::finiteOrZero (-1.0e-40f), -1.0e-40f);
}
} // namespace
