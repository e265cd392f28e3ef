#include "engine/GainCurve.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <vector>

namespace
{
struct CurveCase
{
    const char* what;
    CompressorMode mode;
    float levelDb, thresholdDb, ratio, kneeDb, expectedDb;
};

class GainCurveTest : public ::testing::TestWithParam<CurveCase>
{
};

TEST_P (GainCurveTest, GivesTheExpectedGainReduction)
{
    const auto& c = GetParam();
    CompressorSettings s;
    s.mode = c.mode;
    s.thresholdDb = c.thresholdDb;
    s.ratio = c.ratio;
    s.kneeDb = c.kneeDb;
    EXPECT_NEAR (kelvo::gainCurveFor (s).gainReductionDb (c.levelDb), c.expectedDb, 1e-5f) << c.what;
}

constexpr auto vca = CompressorMode::VCA;
constexpr auto fet = CompressorMode::FET;

INSTANTIATE_TEST_SUITE_P (
    StaticCurve, GainCurveTest,
    ::testing::Values (
        CurveCase { "lower knee edge counts as outside", vca, -21.0f, -18.0f, 4.0f, 6.0f, 0.0f },
        CurveCase { "at the threshold, inside the knee", vca, -18.0f, -18.0f, 4.0f, 6.0f, 0.5625f },
        CurveCase { "upper knee edge", vca, -15.0f, -18.0f, 4.0f, 6.0f, 2.25f },
        CurveCase { "well above the knee", vca, -6.0f, -18.0f, 4.0f, 6.0f, 9.0f },
        CurveCase { "well below the knee", vca, -40.0f, -18.0f, 4.0f, 6.0f, 0.0f },
        CurveCase { "FET holds the knee at 3 dB", fet, -18.0f, -18.0f, 4.0f, 6.0f, 0.28125f },
        CurveCase { "FET keeps a narrower knee", fet, -18.0f, -18.0f, 4.0f, 2.0f, 0.1875f },
        CurveCase { "ratio 30 is not a limiter", vca, -10.0f, -20.0f, 30.0f, 0.0f, 29.0f / 30.0f * 10.0f },
        CurveCase { "hard knee at the threshold", vca, -20.0f, -20.0f, 4.0f, 0.0f, 0.0f },
        CurveCase { "hard knee just above", vca, -19.0f, -20.0f, 2.0f, 0.0f, 0.5f },
        CurveCase { "negative knee acts as hard", vca, -19.0f, -20.0f, 2.0f, -5.0f, 0.5f },
        CurveCase { "ratio below 1 acts as 1", vca, 0.0f, -20.0f, 0.5f, 0.0f, 0.0f },
        CurveCase { "silence", vca, -140.0f, -60.0f, 30.0f, 24.0f, 0.0f }));

// The curve as the algorithm states it, in double: no reduction below the knee, the slope above
// it, the quadratic joining them inside.
double exactReductionDb (double levelDb, double thresholdDb, double ratio, double kneeDb)
{
    const double over = levelDb - thresholdDb;
    const double slope = 1.0 - 1.0 / ratio;
    if (2.0 * over <= -kneeDb)
        return 0.0;
    if (2.0 * over >= kneeDb)
        return slope * over;
    return slope * (over + kneeDb / 2.0) * (over + kneeDb / 2.0) / (2.0 * kneeDb);
}

// The curve over an array as the engine runs it, in a loop of its own that the compiler may
// vectorise and then evaluate the knee's value for every sample (this file is built with the
// engine's -fno-trapping-math). Not inlined, so no part of it moves out from between the flag
// calls around it.
[[gnu::noinline]] void reductionsOf (const kelvo::GainCurve& curve, const float* levels, float* reductions, size_t count)
{
    for (size_t i = 0; i < count; ++i)
        reductions[i] = curve.gainReductionDb (levels[i]);
}

// Every knee width the knob offers, from the hard knee at 0 dB up, over levels from silence to
// far past full scale (peaks read up to about 770 dB) and across every knee's edges: the curve
// raises no division by zero, invalid operation or overflow, and stays within a few roundings of
// the exact curve.
TEST (GainCurve, NoFloatingPointExceptionAndExactWithinRoundingForEveryKnee)
{
    std::vector<float> levels;
    for (float level = -140.0f; level <= 800.0f; level += 0.125f)
        levels.push_back (level);

    const float thresholds[] = { -60.0f, -18.0f, 0.0f };
    const float ratios[] = { 1.0f, 4.0f, 30.0f };
    // 1e-40 is a denormal width, 1e-30 one whose factor would pass the largest float.
    const float knees[] = { 0.0f, 1.0e-40f, 1.0e-30f, 0.001f, 0.5f, 6.0f, 24.0f };
    for (const float thresholdDb : thresholds)
        for (const float ratio : ratios)
            for (const float kneeDb : knees)
            {
                const auto curve = kelvo::makeGainCurve (thresholdDb, ratio, kneeDb);
                std::vector<float> reductions (levels.size());

                std::feclearexcept (FE_ALL_EXCEPT);
                reductionsOf (curve, levels.data(), reductions.data(), levels.size());
                const int raised = std::fetestexcept (FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
                ASSERT_EQ (raised, 0) << "threshold " << thresholdDb << " ratio " << ratio << " knee " << kneeDb;

                for (size_t i = 0; i < levels.size(); ++i)
                {
                    const double exact = exactReductionDb (levels[i], thresholdDb, ratio, kneeDb);
                    ASSERT_NEAR (reductions[i], exact, 4e-7 * std::max (1.0, exact))
                        << "level " << levels[i] << " threshold " << thresholdDb << " ratio " << ratio << " knee " << kneeDb;
                }
            }
}
} // namespace
