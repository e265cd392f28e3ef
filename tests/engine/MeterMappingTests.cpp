#include "engine/MeterMapping.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
struct MeterCase
{
    float in, expected;
};

class GainReductionMeterTest : public ::testing::TestWithParam<MeterCase>
{
};
class OutputMeterTest : public ::testing::TestWithParam<MeterCase>
{
};

TEST_P (GainReductionMeterTest, MapsDecibelsOfReductionToTheBar)
{
    EXPECT_NEAR (kelvo::gainReductionMeterValue (GetParam().in), GetParam().expected, 1e-4f);
}

TEST_P (OutputMeterTest, MapsThePeakToTheBar)
{
    EXPECT_NEAR (kelvo::outputMeterValue (GetParam().in), GetParam().expected, 1e-4f);
}

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

INSTANTIATE_TEST_SUITE_P (Values, GainReductionMeterTest,
                          ::testing::Values (MeterCase { 0.0f, 0.0f }, MeterCase { 6.0f, 0.25f },
                                             MeterCase { 24.0f, 1.0f }, MeterCase { 40.0f, 1.0f },
                                             MeterCase { -3.0f, 0.0f }, MeterCase { nan, 0.0f },
                                             MeterCase { inf, 1.0f }));

INSTANTIATE_TEST_SUITE_P (Values, OutputMeterTest,
                          ::testing::Values (MeterCase { 0.5f, 0.8997f }, MeterCase { 1.0f, 1.0f },
                                             MeterCase { 4.0f, 1.0f }, MeterCase { 0.001f, 0.0f },
                                             MeterCase { 0.0001f, 0.0f }, MeterCase { 0.0f, 0.0f },
                                             MeterCase { 0.1f, 2.0f / 3.0f }, MeterCase { nan, 0.0f },
                                             MeterCase { inf, 1.0f }));
} // namespace
