#include "engine/AutoGain.h"
#include "engine/MeanSquare.h"
#include "engine/OutputStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{
// The average of a constant run through the engine's form, in one call.
float meanSquareAfter (float x, int samples, float rate)
{
    const kelvo::MeanSquareCoefficients k (kelvo::meanSquareCoefficient (rate));
    std::vector<float> signal ((size_t) samples, x);
    kelvo::MeanSquare ms;
    ms.run (signal.data(), samples, k);
    return signal.back();
}

// A step of 1 into the average reaches 1 - 1/e after one time constant, 2 ms.
TEST (MeanSquare, ReachesAllButAnEthAfterTwoMilliseconds)
{
    for (const float rate : { 44100.0f, 48000.0f, 192000.0f })
    {
        const int samples = (int) std::lround (0.002 * rate);
        EXPECT_NEAR (meanSquareAfter (1.0f, samples, rate), 1.0f - 1.0f / std::exp (1.0f), 1e-3f) << rate;
    }
}

// A steady sine of amplitude a averages to a^2 / 2 (its RMS is a / sqrt 2).
TEST (MeanSquare, OfASineIsHalfItsPeakSquared)
{
    const float rate = 48000.0f;
    const kelvo::MeanSquareCoefficients k (kelvo::meanSquareCoefficient (rate));
    std::vector<float> signal (4800);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = 0.8f * (float) std::sin (2.0 * 3.14159265358979 * 1000.0 * (double) i / rate);
    kelvo::MeanSquare ms;
    ms.run (signal.data(), (int) signal.size(), k);
    EXPECT_NEAR (signal.back(), 0.32f, 0.02f);
}

// Noise whose level jumps by 60 dB now and then, with an overflowing square in the middle.
std::vector<float> meanSquareInput()
{
    std::vector<float> x (1000);
    std::uint32_t seed = 12345u;
    for (size_t i = 0; i < x.size(); ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const float level = (i / 97) % 2 == 0 ? 1.0f : 0.001f;
        x[i] = level * ((float) (seed >> 8) / 8388608.0f - 1.0f);
    }
    x[501] = 3e20f; // its weighted square overflows
    return x;
}

// The grouped form follows the plain recursion ms = c ms + (1 - c) x^2 (restarted from 0 where
// it overflows, that sample reading 0) to a few units in the last place, at every level.
TEST (MeanSquare, FollowsTheRecursionItUnrolls)
{
    const float rate = 44100.0f, c = kelvo::meanSquareCoefficient (rate);
    const auto x = meanSquareInput();
    std::vector<float> grouped = x;
    kelvo::MeanSquare ms;
    ms.run (grouped.data(), (int) grouped.size(), kelvo::MeanSquareCoefficients (c));

    double plain = 0.0;
    for (size_t i = 0; i < x.size(); ++i)
    {
        plain = c * plain + (1.0 - c) * (double) x[i] * (double) x[i];
        if (! std::isfinite ((float) plain))
            plain = 0.0;
        EXPECT_NEAR (grouped[i], plain, 4e-6 * plain) << i;
    }
    EXPECT_EQ (grouped[501], 0.0f);
}

// Where the blocks start changes no bit: cut into blocks of every length from 1 to 9, and at
// every first cut from 0 to 8, the output is the same as in one call.
TEST (MeanSquare, GivesTheSameBitsWhateverTheBlocks)
{
    const kelvo::MeanSquareCoefficients k (kelvo::meanSquareCoefficient (48000.0f));
    const auto x = meanSquareInput();
    std::vector<float> whole = x;
    kelvo::MeanSquare one;
    one.run (whole.data(), (int) whole.size(), k);

    for (int first = 0; first < 9; ++first)
        for (int length = 1; length <= 9; ++length)
        {
            std::vector<float> cut = x;
            kelvo::MeanSquare ms;
            ms.run (cut.data(), first, k);
            for (int start = first; start < (int) cut.size(); start += length)
                ms.run (cut.data() + start, std::min (length, (int) cut.size() - start), k);
            for (size_t i = 0; i < x.size(); ++i)
                ASSERT_EQ (cut[i], whole[i]) << "first cut " << first << ", blocks of " << length << ", sample " << i;
        }
}

TEST (AutoGain, AveragesOverOnePointFourSecondsAndHoldsTheMakeupInside0To24Db)
{
    const float rate = 1000.0f, c = kelvo::autoGainCoefficient (rate);
    float average = 0.0f;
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

class OutputStageTest : public ::testing::TestWithParam<OutputCase>
{
};

TEST_P (OutputStageTest, MixesThenAppliesTheMakeup)
{
    const auto& c = GetParam();
    EXPECT_FLOAT_EQ (kelvo::outputSample (c.x, c.gain, kelvo::wetProportion (c.mix), c.makeupGain), c.expected) << c.what;
}

constexpr float largest = std::numeric_limits<float>::max();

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

// All wet, the engine applies the compressor's gain and the automatic makeup as one power of their
// difference in dB. Against the reference's product of two libm powers, over every makeup the
// average can give and gain reduction up to 60 dB: within 1e-6 of it (the rounding of the
// difference in dB is most of that), the tolerance the engine is held to against the reference.
TEST (AutoGain, MakeupAndGainAsOnePowerWithin1e6OfTheirProduct)
{
    double worst = 0.0;
    for (float averageDb = -1.0f; averageDb <= 30.0f; averageDb += 0.173f)
        for (float envelopeDb = 0.0f; envelopeDb <= 60.0f; envelopeDb += 0.0931f)
        {
            const float combined = kelvo::fastGainFromDb (kelvo::autoGainMakeupDb (averageDb) - envelopeDb);
            const double makeup = std::pow (10.0, (double) (std::min (std::max (averageDb, 0.0f), 24.0f) * 0.05f));
            const double gain = std::pow (10.0, (double) (-envelopeDb * 0.05f));
            worst = std::max (worst, std::fabs (combined / (makeup * gain) - 1.0));
        }
    EXPECT_LT (worst, 1.0e-6);
}
} // namespace
