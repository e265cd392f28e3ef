/*
 * Checks the one-sample-at-a-time forms of the detector average, the automatic makeup and the
 * output mix against values worked out by hand. The two averages keep no state of their own: the
 * test passes the last result back in with each sample, starting from 0, and a coefficient worked
 * out once from the rate. The output cases come from a table, one test per row.
 */
#include "engine/AutoGain.h"
#include "engine/MeanSquare.h"
#include "engine/OutputStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// A step of 1 into the average reaches 1 - 1/e after one time constant, 2 ms.
TEST (MeanSquare, ReachesAllButAnEthAfterTwoMilliseconds)
{
    for (const float rate : { 44100.0f, 48000.0f, 192000.0f })
    {
        const float c = kelvo::meanSquareCoefficient (rate);
        float ms = 0.0f;
        // At 44100 Hz this is 88.2 rounded to 88, which leaves the average about 0.0008 short,
        // close to the 1e-3 allowed.
        const int samples = (int) std::lround (0.002 * rate);
        for (int i = 0; i < samples; ++i)
            ms = kelvo::meanSquareStep (ms, 1.0f, c);
        EXPECT_NEAR (ms, 1.0f - 1.0f / std::exp (1.0f), 1e-3f) << rate;
    }
}

// A steady sine of amplitude a averages to a^2 / 2 (its RMS is a / sqrt 2).
TEST (MeanSquare, OfASineIsHalfItsPeakSquared)
{
    const float rate = 48000.0f, c = kelvo::meanSquareCoefficient (rate);
    float ms = 0.0f;
    // 4800 samples are 0.1 s, fifty time constants, so the start from 0 no longer shows.
    for (int i = 0; i < 4800; ++i)
        ms = kelvo::meanSquareStep (ms, 0.8f * (float) std::sin (2.0 * 3.14159265358979 * 1000.0 * i / rate), c);
    // 0.8 squared over 2 is 0.32; the tolerance leaves room for the ripple at twice the sine's
    // frequency, about 0.013.
    EXPECT_NEAR (ms, 0.32f, 0.02f);
}

TEST (AutoGain, AveragesOverOnePointFourSecondsAndHoldsTheMakeupInside0To24Db)
{
    const float rate = 1000.0f, c = kelvo::autoGainCoefficient (rate);
    float average = 0.0f;
    // 1400 samples at 1000 Hz are 1.4 s, one time constant, so the average nears 6.32.
    for (int i = 0; i < 1400; ++i)
        average = kelvo::autoGainStep (average, 10.0f, c);
    EXPECT_NEAR (average, 10.0f * (1.0f - 1.0f / std::exp (1.0f)), 0.01f);

    EXPECT_EQ (kelvo::autoGainMakeupDb (-2.0f), 0.0f);
    EXPECT_EQ (kelvo::autoGainMakeupDb (6.5f), 6.5f);
    EXPECT_EQ (kelvo::autoGainMakeupDb (30.0f), 24.0f);
}

struct OutputCase
{
    const char* what;
    float x, gain, mix, makeupGain, expected;
};

class OutputStageTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P (OutputStageTest, MixesThenAppliesTheMakeup)
{
    const auto& c = GetParam();
    EXPECT_FLOAT_EQ (kelvo::outputSample (c.x, c.gain, kelvo::wetProportion (c.mix), c.makeupGain), c.expected) << c.what;
}

// Finite by itself, so in the last case only the makeup of 4 takes the product past the float
// range.
constexpr float largest = std::numeric_limits<float>::max();

// Half and half: the wet part is 0.8 * 0.5 = 0.4, its mean with the dry 0.8 is 0.6, and a makeup
// of 2 gives 1.2.
INSTANTIATE_TEST_SUITE_P (
    Cases, OutputStageTest,
    ::testing::Values (OutputCase { "all wet", 0.8f, 0.5f, 1.0f, 1.0f, 0.4f },
                       OutputCase { "all dry ignores the gain", 0.8f, 0.5f, 0.0f, 1.0f, 0.8f },
                       OutputCase { "half and half", 0.8f, 0.5f, 0.5f, 1.0f, 0.6f },
                       OutputCase { "makeup applies to the dry part too", 0.8f, 0.5f, 0.0f, 2.0f, 1.6f },
                       OutputCase { "makeup on the mix", 0.8f, 0.5f, 0.5f, 2.0f, 1.2f },
                       OutputCase { "mix above 1 acts as 1", 0.8f, 0.5f, 3.0f, 1.0f, 0.4f },
                       OutputCase { "mix below 0 acts as 0", 0.8f, 0.5f, -1.0f, 1.0f, 0.8f },
                       OutputCase { "an overflowing output is silence", largest, 1.0f, 1.0f, 4.0f, 0.0f }));
} // namespace
