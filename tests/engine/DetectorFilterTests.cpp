/*
 * Measures the detector filter's response with steady sines and compares it with the Butterworth
 * formula, then checks constant input, the on/off threshold and the upper limit on the cut-off.
 * The sine measurement gets its coefficients once, then feeds samples through the step function
 * with low and band as the running state. Each run starts that state from zero.
 */
#include "engine/DetectorFilter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace
{
// Peak output, in dB, of a steady sine through the filter.
float measuredGainDb (float frequency, float cutoff, float rate)
{
    const auto c = kelvo::detectorFilterCoefficients (cutoff, rate);
    float low = 0.0f, band = 0.0f, peak = 0.0f;
    // One second lets the start-up transient die away and the next half second is measured: at 48
    // kHz, 48000 samples and then 24000.
    const int settle = (int) rate, measure = (int) rate / 2;
    for (int i = 0; i < settle + measure; ++i)
    {
        // The phase is computed in double from the index, not accumulated, so rounding error does
        // not build up over the run.
        const float x = (float) std::sin (2.0 * 3.14159265358979 * frequency * i / rate);
        const float y = kelvo::detectorFilterStep (x, low, band, c.g, c.k);
        if (i >= settle)
            peak = std::max (peak, std::fabs (y));
    }
    // The input sine has amplitude 1, so the output peak is itself the gain; as an amplitude it
    // takes 20 log10, not 10.
    return 20.0f * std::log10 (peak);
}

struct ResponseCase
{
    float cutoff, rate, frequency;
};

class DetectorFilterResponse : public ::testing::TestWithParam<ResponseCase>
{
};

// A second-order Butterworth high-pass: |H|^2 = r^4 / (1 + r^4) with r = f / fc, so -3 dB at the
// cut-off, 12 dB per octave below it and flat above.
TEST_P (DetectorFilterResponse, MatchesASecondOrderButterworthHighPass)
{
    const auto c = GetParam();
    // At 50 Hz through 100 Hz, r is 0.5 and r4 is 0.0625, so the expected level is 10 log10(0.0625
    // / 1.0625), about -12.3 dB.
    const double r4 = std::pow (c.frequency / c.cutoff, 4.0);
    const double expectedDb = 10.0 * std::log10 (r4 / (1.0 + r4));
    EXPECT_NEAR (measuredGainDb (c.frequency, c.cutoff, c.rate), expectedDb, 0.15)
        << c.frequency << " Hz through " << c.cutoff << " Hz at " << c.rate;
}

INSTANTIATE_TEST_SUITE_P (Points, DetectorFilterResponse,
                          ::testing::Values (ResponseCase { 100.0f, 48000.0f, 100.0f }, // -3 dB
                                             ResponseCase { 100.0f, 48000.0f, 50.0f },  // -12.3 dB
                                             ResponseCase { 100.0f, 48000.0f, 25.0f },  // -24.1 dB
                                             ResponseCase { 100.0f, 48000.0f, 1000.0f },
                                             ResponseCase { 1000.0f, 44100.0f, 1000.0f },
                                             ResponseCase { 1000.0f, 44100.0f, 500.0f },
                                             ResponseCase { 300.0f, 192000.0f, 300.0f }));

TEST (DetectorFilter, RemovesDirectCurrent)
{
    const auto c = kelvo::detectorFilterCoefficients (100.0f, 48000.0f);
    float low = 0.0f, band = 0.0f, out = 1.0f;
    for (int i = 0; i < 48000; ++i)
        out = kelvo::detectorFilterStep (1.0f, low, band, c.g, c.k);
    EXPECT_NEAR (out, 0.0f, 1e-4f);
}

struct SwitchCase
{
    float cutoff, rate;
    bool enabled;
};

class DetectorFilterSwitch : public ::testing::TestWithParam<SwitchCase>
{
};

// Up to 0.5 Hz the filter is off and passes nothing through its tuning.
TEST_P (DetectorFilterSwitch, OnAboveHalfAHertz)
{
    const auto c = GetParam();
    const auto coefficients = kelvo::detectorFilterCoefficients (c.cutoff, c.rate);
    EXPECT_EQ (coefficients.enabled, c.enabled);
    // Tests both directions: g must be exactly zero when the filter is off and non-zero when it is
    // on.
    EXPECT_EQ (coefficients.g == 0.0f, ! c.enabled);
    EXPECT_EQ (coefficients.k, std::sqrt (2.0f));
}

INSTANTIATE_TEST_SUITE_P (Cutoffs, DetectorFilterSwitch,
                          ::testing::Values (SwitchCase { 0.0f, 48000.0f, false }, SwitchCase { 0.5f, 48000.0f, false },
                                             SwitchCase { 0.6f, 48000.0f, true }, SwitchCase { -10.0f, 48000.0f, false },
                                             SwitchCase { 80.0f, 44100.0f, true }));

// Above 0.4 times the rate the cut-off is held there.
TEST (DetectorFilter, CutoffIsHeldAtFourTenthsOfTheRate)
{
    // The limit here is 0.4 x 500 = 200 Hz, so asking for 300 Hz must give exactly the g of 200
    // Hz.
    const auto held = kelvo::detectorFilterCoefficients (300.0f, 500.0f);
    const auto atLimit = kelvo::detectorFilterCoefficients (200.0f, 500.0f);
    const auto below = kelvo::detectorFilterCoefficients (190.0f, 500.0f);
    EXPECT_EQ (held.g, atLimit.g);
    // 190 Hz lies under the limit and must keep its own smaller g, which shows that the hold does
    // not start too early.
    EXPECT_LT (below.g, atLimit.g);
}
} // namespace
