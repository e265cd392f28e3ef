#include "engine/AutoRelease.h"
#include "ReferenceCompressor.h"
#include "engine/CompressorEngine.h"
#include "engine/CompressorMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
struct FactorCase
{
    float envelopeDb, targetDb, expected;
};

class AutoReleaseFactorTest : public ::testing::TestWithParam<FactorCase>
{
};

TEST_P (AutoReleaseFactorTest, ScalesTheReleaseWithGainReduction)
{
    const auto& c = GetParam();
    EXPECT_NEAR (kelvo::autoReleaseFactor (c.envelopeDb, c.targetDb), c.expected, 1e-5f)
        << "envelope " << c.envelopeDb << " target " << c.targetDb;
}

INSTANTIATE_TEST_SUITE_P (
    Factors, AutoReleaseFactorTest,
    ::testing::Values (FactorCase { 0.0f, 5.0f, 2.0f },
                       FactorCase { 10.0f, 0.0f, 1.25f },
                       FactorCase { 20.0f, 0.0f, 0.5f },
                       FactorCase { 35.0f, 0.0f, 0.5f },
                       FactorCase { 0.0f, 0.0f, 2.0f * 2.2f }, // target within 0.1 dB
                       FactorCase { 10.0f, 10.05f, 1.25f * 2.2f },
                       FactorCase { 20.0f, 19.95f, 0.5f * 2.2f },
                       FactorCase { 10.0f, 10.2f, 1.25f }));

struct TimeCase
{
    CompressorMode mode;
    float releaseMs;
    float sampleRate;
};

class AutoReleaseTimeTest : public ::testing::TestWithParam<TimeCase>
{
};

// The per-block lines give the release time the factor gives, floors included, for envelopes
// from 0 to 40 dB and targets away from and near them.
TEST_P (AutoReleaseTimeTest, LinesFollowTheFactor)
{
    const auto c = GetParam();
    const auto time = kelvo::makeAutoReleaseTime (c.releaseMs, c.mode == CompressorMode::Opto, c.sampleRate);
    for (float e = 0.0f; e <= 40.0f; e += 0.37f)
    {
        for (const float distance : { -3.0f, -0.05f, 0.0f, 0.05f, 3.0f })
        {
            const float t = std::max (e + distance, 0.0f);
            float seconds = c.releaseMs * 0.001f * kelvo::autoReleaseFactor (e, t);
            if (c.mode == CompressorMode::Opto)
                seconds = std::max (seconds, 0.06f);
            const float expected = std::max (seconds, 0.0001f) * c.sampleRate;
            EXPECT_NEAR (time.samples (e, t), expected, expected * 1e-6f) << "envelope " << e << " target " << t;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Settings, AutoReleaseTimeTest,
                          ::testing::Values (TimeCase { CompressorMode::VCA, 120.0f, 48000.0f },
                                             TimeCase { CompressorMode::VCA, 0.01f, 44100.0f },  // the 0.1 ms floor
                                             TimeCase { CompressorMode::Opto, 20.0f, 96000.0f }, // the 60 ms floor
                                             TimeCase { CompressorMode::Opto, 500.0f, 44100.0f },
                                             TimeCase { CompressorMode::FET, 2000.0f, 192000.0f }));

// Time constants from a few samples to far beyond the longest release at 192 kHz, a few hundred
// thousand of them.
std::vector<float> timeConstants()
{
    std::vector<float> out;
    for (float d = 4.0f; d < 2.0e7f; d *= 1.00003f)
        out.push_back (d);
    return out;
}

// The step must land on the float 1 - exp rounds to; anything else would shift the release time
// by up to a tenth of a percent on every sample. Near-ties may round the other way, by one step
// of the grid.
TEST (AutoReleaseStep, RoundsLikeOnePoleStep)
{
    int mismatches = 0, count = 0;
    for (float d : timeConstants())
    {
        const float step = kelvo::releaseStepForSamples (d);
        const float expected = 1.0f - std::exp (-1.0f / d);
        ++count;
        if (step != expected)
        {
            ++mismatches;
            ASSERT_LE (std::fabs (step - expected), 0x1p-24f) << "d = " << d;
        }
    }
    ASSERT_GT (count, 100000);
    EXPECT_LE (mismatches, count / 1000) << "of " << count;
}

struct LongReleaseCase
{
    CompressorMode mode;
    float releaseMs;
    double sampleRate;
};

class AutoReleaseAgainstReference : public ::testing::TestWithParam<LongReleaseCase>
{
};

// A loud burst, then near-silence for several release times: the whole release runs on the
// engine's own step, through the programme-dependent factor, the near-target slowdown and the
// Opto floor. Release times from either side of the shortest the Pade form takes to the longest
// setting at the highest rate, where the longest times are beyond the Pade form's range.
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
    ::testing::Values (LongReleaseCase { CompressorMode::VCA, 42.0f, 48000.0 }, // shortest time 1008 samples
                       LongReleaseCase { CompressorMode::VCA, 41.0f, 48000.0 }, // below: exp itself
                       LongReleaseCase { CompressorMode::VCA, 120.0f, 44100.0 },
                       LongReleaseCase { CompressorMode::Opto, 20.0f, 96000.0 }, // the 60 ms floor
                       LongReleaseCase { CompressorMode::FET, 700.0f, 192000.0 },
                       LongReleaseCase { CompressorMode::VCA, 2000.0f, 192000.0 },
                       LongReleaseCase { CompressorMode::VCA, 2000.0f, 768000.0 })); // longest 6.8 million samples
} // namespace
