/*
 * Checks how a cut-off and sample rate become the detector filter's coefficients, then runs those
 * coefficients on the two extremes of the spectrum. The table test covers tuning and switching
 * off; the second test steps the filter sample by sample, with its state held in the caller's low
 * and band.
 */
#include "engine/DetectorFilter.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
struct CoefficientCase
{
    float cutoffHz, sampleRate;
    bool enabled;
    // The cut-off left after the limit is applied; it is ignored when enabled is false.
    float expectedCutoff;
};

class DetectorFilterCoefficientTest : public ::testing::TestWithParam<CoefficientCase> {};

TEST_P (DetectorFilterCoefficientTest, TunesOrSwitchesOffTheFilter)
{
    const auto& c = GetParam();
    const auto coefficients = kelvo::detectorFilterCoefficients (c.cutoffHz, c.sampleRate);
    EXPECT_EQ (coefficients.enabled, c.enabled);
    EXPECT_FLOAT_EQ (coefficients.k, 1.41421354f);
    // For 80 Hz at 44100 Hz this is 2 sin(0.0057), about 0.0114; a filter that is off must report
    // exactly 0.
    const float expectedG = c.enabled ? 2.0f * std::sin (3.1415927f * c.expectedCutoff / c.sampleRate) : 0.0f;
    EXPECT_FLOAT_EQ (coefficients.g, expectedG);
}

INSTANTIATE_TEST_SUITE_P (
    Cutoffs, DetectorFilterCoefficientTest,
    ::testing::Values (CoefficientCase { 0.0f, 48000.0f, false, 0.0f },
                       CoefficientCase { 0.5f, 48000.0f, false, 0.0f },
                       CoefficientCase { 0.6f, 48000.0f, true, 0.6f },
                       CoefficientCase { 80.0f, 44100.0f, true, 80.0f },
                       CoefficientCase { 300.0f, 8000.0f, true, 300.0f },
                       CoefficientCase { 300.0f, 500.0f, true, 200.0f },   // held at 0.4 x rate
                       CoefficientCase { -10.0f, 48000.0f, false, 0.0f }));

TEST (DetectorFilter, RemovesDirectCurrentAndPassesHighFrequencies)
{
    const auto c = kelvo::detectorFilterCoefficients (100.0f, 48000.0f);
    float low = 0.0f, band = 0.0f, out = 0.0f;
    for (int i = 0; i < 48000; ++i)
        out = kelvo::detectorFilterStep (1.0f, low, band, c.g, c.k);
    EXPECT_NEAR (out, 0.0f, 1e-4f);

    // The step carries its memory in these two variables, so without the reset the constant
    // input's leftover state would leak into the Nyquist run.
    low = band = 0.0f;
    float peak = 0.0f;
    for (int i = 0; i < 4800; ++i)
    {
        const float x = (i % 2 == 0) ? 1.0f : -1.0f; // Nyquist
        peak = std::max (peak, std::fabs (kelvo::detectorFilterStep (x, low, band, c.g, c.k)));
    }
    EXPECT_NEAR (peak, 1.0f, 0.05f);
}
} // namespace
