/*
 * Pins the scales of two meter bars, which run from 0 to 1: one for decibels of gain reduction,
 * one for a linear output peak. Two tables check the way onto the bar, out-of-range and non-finite
 * input included; a third reads bar values back as decibels and maps them forward again, so the
 * two directions cannot drift apart.
 */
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

// A NaN result would fail EXPECT_NEAR, so the rows using this also prove that it does not pass
// through to the bar.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// The bar is the reduction over 24 dB, held to 0..1: 6 / 24 = 0.25, while 40 dB stays at 1 and a
// negative reduction at 0.
INSTANTIATE_TEST_SUITE_P (Values, GainReductionMeterTest,
                          ::testing::Values (MeterCase { 0.0f, 0.0f }, MeterCase { 6.0f, 0.25f },
                                             MeterCase { 24.0f, 1.0f }, MeterCase { 40.0f, 1.0f },
                                             MeterCase { -3.0f, 0.0f }, MeterCase { nan, 0.0f },
                                             MeterCase { inf, 1.0f }));

// The peak is linear and the bar spans -60 to 0 dB: 0.1 is -20 dB, so (-20 + 60) / 60 = 2/3. A
// peak of 0.001 sits exactly on the floor, and zero, whose logarithm has no finite value, must
// read 0 as well.
INSTANTIATE_TEST_SUITE_P (Values, OutputMeterTest,
                          ::testing::Values (MeterCase { 0.5f, 0.8997f }, MeterCase { 1.0f, 1.0f },
                                             MeterCase { 4.0f, 1.0f }, MeterCase { 0.001f, 0.0f },
                                             MeterCase { 0.0001f, 0.0f }, MeterCase { 0.0f, 0.0f },
                                             MeterCase { 0.1f, 2.0f / 3.0f }, MeterCase { nan, 0.0f },
                                             MeterCase { inf, 1.0f }));

// What a meter value reads in decibels, and back again: the reports in decibels and the bars
// must agree on one scale.
struct ReadingCase
{
    float meter, gainReductionDb, outputDb;
};

class MeterReadingTest : public ::testing::TestWithParam<ReadingCase>
{
};

TEST_P (MeterReadingTest, ReadsTheMeterValueInDecibelsAndBack)
{
    const auto c = GetParam();
    EXPECT_FLOAT_EQ (kelvo::gainReductionDbOfMeterValue (c.meter), c.gainReductionDb);
    EXPECT_FLOAT_EQ (kelvo::outputDbOfMeterValue (c.meter), c.outputDb);
    EXPECT_NEAR (kelvo::gainReductionMeterValue (kelvo::gainReductionDbOfMeterValue (c.meter)), c.meter, 1e-6f);
    EXPECT_NEAR (kelvo::outputMeterValueOfDb (kelvo::outputDbOfMeterValue (c.meter)), c.meter, 1e-6f);

    // In double the reading is the exact product, not a float one widened.
    const double meter = static_cast<double> (c.meter);
    // Equality is exact here because 2/3 as a float times 24 needs more bits than a float holds,
    // so a detour through float would show.
    EXPECT_EQ (kelvo::gainReductionDbOfMeterValue (meter), meter * 24.0);
    EXPECT_EQ (kelvo::outputDbOfMeterValue (meter), -60.0 + meter * 60.0);
}

// Meter values stay within 0..1, since the clamped forward mapping could not return anything
// outside it.
INSTANTIATE_TEST_SUITE_P (Values, MeterReadingTest,
                          ::testing::Values (ReadingCase { 0.0f, 0.0f, -60.0f }, ReadingCase { 0.25f, 6.0f, -45.0f },
                                             ReadingCase { 0.5f, 12.0f, -30.0f }, ReadingCase { 2.0f / 3.0f, 16.0f, -20.0f },
                                             ReadingCase { 0.123457f, 2.962968f, -52.59258f }, ReadingCase { 1.0f, 24.0f, 0.0f }));

// Checked at compile time, so the reading functions must stay constexpr: a full bar reads the
// whole range, an empty one the floor.
static_assert (kelvo::gainReductionDbOfMeterValue (1.0f) == kelvo::gainReductionMeterRangeDb);
static_assert (kelvo::outputDbOfMeterValue (0.0) == static_cast<double> (kelvo::outputMeterFloorDb));
} // namespace
