#include "engine/GainCurve.h"

#include <gtest/gtest.h>

namespace
{
struct CurveCase
{
    const char* what;
    float levelDb, thresholdDb, ratio, kneeDb, expectedDb;
};

class GainCurveTest : public ::testing::TestWithParam<CurveCase> {};

TEST_P (GainCurveTest, GivesTheExpectedGainReduction)
{
    const auto& c = GetParam();
    EXPECT_NEAR (kelvo::staticGainReductionDb (c.levelDb, c.thresholdDb, c.ratio, c.kneeDb), c.expectedDb, 1e-4f) << c.what;
}

INSTANTIATE_TEST_SUITE_P (
    StaticCurve, GainCurveTest,
    ::testing::Values (
        CurveCase { "lower knee edge counts as outside", -21.0f, -18.0f, 4.0f, 6.0f, 0.0f },
        CurveCase { "at the threshold, inside the knee", -18.0f, -18.0f, 4.0f, 6.0f, 0.5625f },
        CurveCase { "upper knee edge", -15.0f, -18.0f, 4.0f, 6.0f, 2.25f },
        CurveCase { "well above the knee", -6.0f, -18.0f, 4.0f, 6.0f, 9.0f },
        CurveCase { "well below the knee", -40.0f, -18.0f, 4.0f, 6.0f, 0.0f },
        CurveCase { "a 3 dB knee at the threshold", -18.0f, -18.0f, 4.0f, 3.0f, 0.28125f },
        CurveCase { "ratio 30 is not a limiter", -10.0f, -20.0f, 30.0f, 0.0f, 29.0f / 30.0f * 10.0f },
        CurveCase { "hard knee at the threshold", -20.0f, -20.0f, 4.0f, 0.0f, 0.0f },
        CurveCase { "hard knee just above", -19.0f, -20.0f, 2.0f, 0.0f, 0.5f },
        CurveCase { "negative knee acts as hard", -19.0f, -20.0f, 2.0f, -5.0f, 0.5f },
        CurveCase { "ratio below 1 acts as 1", 0.0f, -20.0f, 0.5f, 0.0f, 0.0f },
        CurveCase { "silence", -140.0f, -60.0f, 30.0f, 24.0f, 0.0f }));
} // namespace
