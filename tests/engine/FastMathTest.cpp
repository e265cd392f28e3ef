#include "engine/FastMath.h"
#include "engine/FastMathSimd.h"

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

float lane (__m128 v, int i)
{
    alignas (16) float f[4];
    _mm_store_ps (f, v);
    return f[i];
}

TEST (FastMath, PowerToDbAgainstLibmOverEveryPositiveFloat)
{
    double worst = 0.0;
    for (float v : positiveFloats())
    {
        const double exact = 10.0 * std::log10 ((double) v);
        // The result is a float: allow one unit in its last place (a near-tie may round either way)
        // on top of the approximation.
        const double error = std::fabs (kelvo::fast::powerToDb (v) - exact) - std::fabs (exact) * 0x1p-23;
        worst = std::max (worst, error);
    }
    EXPECT_LT (worst, 1.0e-6) << "dB";
}

TEST (FastMath, DbToGainAgainstLibmOverTheWholeRange)
{
    double worst = 0.0;
    // The engine asks for gains of 0 dB and less, and automatic makeup of at most 24 dB; above
    // about 765 dB the function reads +inf.
    for (float db = -757.0f; db <= 760.0f; db += 0.0137f)
    {
        const double exact = std::pow (10.0, (double) (db * 0.05f)); // the float product libm would get
        if (exact < (double) std::numeric_limits<float>::min() || exact > (double) std::numeric_limits<float>::max())
            continue;
        worst = std::max (worst, std::fabs (kelvo::fast::dbToGain (db) / exact - 1.0));
    }
    EXPECT_LT (worst, 4.0e-7);
}

TEST (FastMath, DbToGainEdges)
{
    EXPECT_EQ (kelvo::fast::dbToGain (0.0f), 1.0f);
    EXPECT_EQ (kelvo::fast::dbToGain (-0.0f), 1.0f);
    EXPECT_EQ (kelvo::fast::dbToGain (-800.0f), 0.0f);
    EXPECT_EQ (kelvo::fast::dbToGain (-std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ (kelvo::fast::dbToGain (800.0f), std::numeric_limits<float>::infinity());
    EXPECT_TRUE (std::isnan (kelvo::fast::dbToGain (std::numeric_limits<float>::quiet_NaN())));
    EXPECT_NEAR (kelvo::fast::dbToGain (-6.0f), 0.501187f, 1e-6f);
    EXPECT_NEAR (kelvo::fast::dbToGain (24.0f), 15.848932f, 1e-5f);
}

// The release step's series must round, through 1 + x, to the float std::exp rounds to: the
// oracle's step 1 - exp (x) is quantised to that float, and a systematic difference would change
// the release time.
TEST (FastMath, Expm1SmallRoundsLikeExpOverItsRange)
{
    int mismatches = 0, count = 0;
    double worst = 0.0;
    for (float a = kelvo::fast::expm1SmallLimit; a < 0.0f; a = std::nextafter (a, 0.0f) * (1.0f - 3.0e-5f), ++count)
    {
        const float viaSeries = 1.0f + kelvo::fast::expm1Small (a);
        if (viaSeries != std::exp (a))
            ++mismatches;
        worst = std::max (worst, std::fabs (kelvo::fast::expm1Small (a) / std::expm1 ((double) a) - 1.0));
    }
    ASSERT_GT (count, 100000);
    EXPECT_LT (worst, 3.0e-7);
    EXPECT_LE (mismatches, count / 1000) << "of " << count;
}

// The four-lane forms run the same operations: every sample gets the same value on either path.
TEST (FastMath, FourLaneFormsEqualTheScalarOnes)
{
    const auto values = positiveFloats();
    for (size_t i = 0; i + 4 <= values.size(); i += 4)
    {
        const __m128 v = _mm_loadu_ps (values.data() + i);
        const __m128 levels = kelvo::fast::powerToDb4 (v);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ (lane (levels, k), kelvo::fast::powerToDb (values[i + (size_t) k])) << values[i + (size_t) k];
    }
    for (float db = -800.0f; db <= 800.0f; db += 4 * 0.0731f)
    {
        const __m128 v = _mm_setr_ps (db, db + 0.0731f, db + 0.1462f, db + 0.2193f);
        const __m128 gains = kelvo::fast::dbToGain4 (v);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ (lane (gains, k), kelvo::fast::dbToGain (lane (v, k))) << lane (v, k);
    }
}
// The engine skips the denormal handling for groups of normal levels; those must get the same
// values, and any group with silence, a denormal, an overflow or NaN must take the full path.
TEST (FastMath, NormalLevelsTakeTheShortPathToTheSameValues)
{
    const auto values = positiveFloats();
    int normalGroups = 0;
    for (size_t i = 0; i + 4 <= values.size(); i += 4)
    {
        const __m128 v = _mm_loadu_ps (values.data() + i);
        const bool normal = values[i] >= std::numeric_limits<float>::min();
        ASSERT_EQ (kelvo::fast::allNormal4 (v), normal) << values[i];
        if (! normal)
            continue;
        ++normalGroups;
        const __m128 full = kelvo::fast::powerToDb4 (v), shortPath = kelvo::fast::normalPowerToDb4 (v);
        for (int k = 0; k < 4; ++k)
            ASSERT_EQ (lane (shortPath, k), lane (full, k)) << values[i + (size_t) k];
    }
    EXPECT_GT (normalGroups, 1000);

    const float odd[] = { 0.0f, 1.0e-40f, std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
    for (float v : odd)
        EXPECT_FALSE (kelvo::fast::allNormal4 (_mm_setr_ps (0.5f, 1.0f, v, 2.0f))) << v;
}
} // namespace
