#include "ReferenceCompressor.h"
#include "engine/AutoRelease.h"
#include "engine/CompressorEngine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// The oracle's release step for a time constant of d samples: 1 - exp (-1 / d) in float.
float oracleStep (float d)
{
    return 1.0f - std::exp (-1.0f / d);
}

// Time constants from the shortest the engine computes this way to far beyond the longest
// release at 192 kHz, a few hundred thousand of them.
std::vector<float> timeConstants()
{
    std::vector<float> out;
    for (float d = kelvo::pipelinedReleaseMinimumSamples; d < 2.0e7f; d *= 1.00003f)
        out.push_back (d);
    return out;
}

// The step must land on the float the oracle's exp rounds to; anything else would shift the
// release time by up to a tenth of a percent on every sample.
TEST (AutoReleaseStep, ContinuedFormRoundsLikeExp)
{
    int mismatches = 0, count = 0;
    for (float d : timeConstants())
    {
        const float step = kelvo::onStepGrid (1.0f / (d + kelvo::releaseDenominatorExtra (d)));
        const float expected = oracleStep (d);
        ++count;
        if (step != expected)
        {
            ++mismatches;
            ASSERT_LE (std::fabs (step - expected), 0x1p-24f) << "d = " << d; // a near-tie, one step of the grid
        }
    }
    ASSERT_GT (count, 100000);
    EXPECT_LE (mismatches, count / 1000) << "of " << count;
}

// The engine divides 1 + d/2 by d, which rounds 0.5 + 1/d onto the same grid in one go.
TEST (AutoReleaseStep, OneDivisionRoundsOntoTheStepGrid)
{
    int mismatches = 0, count = 0;
    for (float d : timeConstants())
    {
        const float q = d + kelvo::releaseDenominatorExtra (d);
        const float viaDivision = (1.0f + 0.5f * q) / q - 0.5f;
        ++count;
        if (viaDivision != kelvo::onStepGrid (1.0f / q))
        {
            ++mismatches;
            ASSERT_LE (std::fabs (viaDivision - kelvo::onStepGrid (1.0f / q)), 0x1p-24f) << "d = " << d;
        }
    }
    EXPECT_LE (mismatches, count / 1000) << "of " << count;
}

struct LongReleaseCase
{
    CompressorMode mode;
    float releaseMs;
    double sampleRate;
};

class AutoReleaseAgainstReference : public ::testing::TestWithParam<LongReleaseCase> {};

// A loud burst, then near-silence for several release times: the whole release runs on the
// engine's own step, through the programme-dependent factor, the near-target slowdown and the
// Opto floor. Release times from just above the shortest the pipelined step takes to the longest
// setting at the highest rate.
TEST_P (AutoReleaseAgainstReference, GainReductionFollowsThroughTheRelease)
{
    const auto c = GetParam();
    CompressorSettings s;
    s.mode = c.mode;
    s.autoRelease = true;
    s.thresholdDb = -40.0f;
    s.ratio = 8.0f;
    s.attackMs = 1.0f;
    s.releaseMs = c.releaseMs;

    CompressorEngine engine;
    engine.prepare (c.sampleRate);
    engine.setSettings (s);
    ReferenceCompressor reference;
    reference.prepare (c.sampleRate);
    reference.settings = s;

    const int burst = (int) (0.3 * c.sampleRate);
    const int total = burst + (int) std::min (4.0 * c.releaseMs * 0.001 * c.sampleRate * 2.0, 6.0 * c.sampleRate);
    std::vector<float> signal ((size_t) total);
    for (int i = 0; i < total; ++i)
        signal[(size_t) i] = (i < burst ? 0.8f : 0.002f) * (float) std::sin (0.05 * i);

    float worst = 0.0f;
    float maxReduction = 0.0f;
    for (int start = 0; start < total; start += 512)
    {
        const int n = std::min (512, total - start);
        std::vector<float> e (signal.begin() + start, signal.begin() + start + n), r = e;
        float* ep[1] = { e.data() };
        float* rp[1] = { r.data() };
        engine.process (ep, ep, 1, n);
        reference.process (rp, rp, 1, n);
        worst = std::max (worst, std::fabs (engine.getGainReductionDb() - reference.envelopeDb));
        maxReduction = std::max (maxReduction, reference.envelopeDb);
    }
    ASSERT_GT (maxReduction, 10.0f); // the release starts from a deep reduction
    EXPECT_LE (worst, 0.0005f);
}

INSTANTIATE_TEST_SUITE_P (
    ReleaseTimes, AutoReleaseAgainstReference,
    ::testing::Values (LongReleaseCase { CompressorMode::VCA, 8.5f, 48000.0 }, // shortest line 204 samples
                       LongReleaseCase { CompressorMode::VCA, 8.0f, 48000.0 }, // below: the per-sample path
                       LongReleaseCase { CompressorMode::VCA, 120.0f, 44100.0 },
                       LongReleaseCase { CompressorMode::Opto, 20.0f, 96000.0 }, // the 60 ms floor
                       LongReleaseCase { CompressorMode::FET, 700.0f, 192000.0 },
                       LongReleaseCase { CompressorMode::VCA, 2000.0f, 192000.0 }));
} // namespace
