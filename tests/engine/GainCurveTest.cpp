/*
 * Checks the static gain curve at single points. Each table row carries a level, the curve's
 * settings and the reduction expected there; the one test body turns the settings into a curve,
 * reads it at that level and compares. A new case needs only a new row.
 */
#include "engine/GainCurve.h"

#include <gtest/gtest.h>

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
    // Going through gainCurveFor brings the mode in, which the FET rows depend on.
    EXPECT_NEAR (kelvo::gainCurveFor (s).gainReductionDb (c.levelDb), c.expectedDb, 1e-5f) << c.what;
}

constexpr auto vca = CompressorMode::VCA;
constexpr auto fet = CompressorMode::FET;

// With ratio 4 the slope is 1 - 1/4 = 0.75. At the threshold a 6 dB knee gives 0.75 * 3 * 3 / 12 =
// 0.5625 dB; FET's 3 dB knee gives 0.75 * 1.5 * 1.5 / 6 = 0.28125.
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
} // namespace
