#include "engine/CompressorEngine.h"
#include "OracleComparison.h"
#include "ReferenceCompressor.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>
#include <tuple>
#include <vector>

namespace
{
constexpr double rate = 48000.0;

CompressorSettings settingsFor (CompressorMode mode, bool autoRelease, bool autoGain)
{
    CompressorSettings s;
    s.mode = mode;
    s.autoRelease = autoRelease;
    s.autoGain = autoGain;
    return s;
}

// Runs a stereo signal through the engine in blocks, returning both output channels.
StereoSignal runEngine (CompressorEngine& engine, const StereoSignal& in, int blockSize)
{
    StereoSignal out = in;
    for (int start = 0; start < in.size(); start += blockSize)
    {
        const int n = std::min (blockSize, in.size() - start);
        float* channels[2] = { out.left.data() + start, out.right.data() + start };
        engine.process (channels, channels, 2, n);
    }
    return out;
}

std::vector<float> runMono (CompressorEngine& engine, std::vector<float> samples)
{
    float* channel[1] = { samples.data() };
    engine.process (channel, channel, 1, (int) samples.size());
    return samples;
}

std::vector<float> sine (double frequency, float amplitude, int samples)
{
    std::vector<float> out ((size_t) samples);
    for (int i = 0; i < samples; ++i)
        out[(size_t) i] = amplitude * (float) std::sin (2.0 * 3.14159265358979 * frequency * i / rate);
    return out;
}

using OracleCase = std::tuple<CompressorMode, bool, bool, float, double>;

class EngineMatchesReference : public ::testing::TestWithParam<OracleCase>
{
};

// Settings a host's automation might move between blocks.
CompressorSettings automatedSettings (CompressorMode mode, bool autoRelease, bool autoGain, float hpfHz, int block)
{
    auto s = settingsFor (mode, autoRelease, autoGain);
    s.hpfHz = hpfHz;
    s.thresholdDb = -30.0f + (float) (block % 7) * 3.0f;
    s.ratio = 1.5f + (float) (block % 5) * 6.0f;
    s.attackMs = 0.05f + (float) (block % 3) * 8.0f;
    s.releaseMs = 5.0f + (float) (block % 4) * 90.0f;
    s.kneeDb = (float) (block % 4) * 4.0f;
    s.makeupDb = (float) (block % 3) * 2.0f;
    s.mix = (block % 6 == 5) ? 0.4f : 1.0f;
    s.inputDb = (block % 8 == 3) ? 6.0f : 0.0f;
    return s;
}

// The engine computes its logarithms and powers with its own approximations, so it is held to
// the plain transcription within a tolerance rather than bit for bit: output within 1e-6 of the
// signal's peak, gain reduction within 0.0005 dB after every block. Blocks of odd sizes and
// settings that change between them, in stereo and in mono.
TEST_P (EngineMatchesReference, WithinTolerance)
{
    const auto [mode, autoRelease, autoGain, hpfHz, sampleRate] = GetParam();
    const auto signal = makeProgramme (sampleRate, 1.5);
    for (int channels : { 2, 1 })
    {
        const auto d = compareWithReference (signal, sampleRate, channels, [&, mode = mode, autoRelease = autoRelease, autoGain = autoGain, hpfHz = hpfHz] (int block) {
            return automatedSettings (mode, autoRelease, autoGain, hpfHz, block);
        });
        EXPECT_LE (d.worstReductionDb, 0.0005f) << channels << " channel(s)";
        EXPECT_LE (d.worstOutput, d.tolerance) << channels << " channel(s), worst at sample " << d.worstOutputAt;
    }
}

INSTANTIATE_TEST_SUITE_P (AllModesSwitchesAndRates, EngineMatchesReference,
                          ::testing::Combine (::testing::Values (CompressorMode::VCA, CompressorMode::Opto, CompressorMode::FET),
                                              ::testing::Bool(), ::testing::Bool(),
                                              ::testing::Values (0.0f, 120.0f),
                                              ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0)));

class EngineTracksReferencePerSample : public ::testing::TestWithParam<std::tuple<CompressorMode, bool, bool, float>>
{
};

// One-sample blocks expose the gain reduction of every sample, through attack, release and the
// knee, and the output sample that goes with it.
TEST_P (EngineTracksReferencePerSample, GainReductionOfEverySample)
{
    const auto [mode, autoRelease, autoGain, hpfHz] = GetParam();
    const auto signal = makeProgramme (rate, 0.4);
    CompressorEngine engine;
    engine.prepare (rate);
    ReferenceCompressor reference;
    reference.prepare (rate);
    auto s = settingsFor (mode, autoRelease, autoGain);
    s.hpfHz = hpfHz;
    s.thresholdDb = -24.0f;
    s.releaseMs = 40.0f;
    engine.setSettings (s);
    reference.settings = s;

    const float tolerance = 1.0e-6f * peakOf (signal) * 16.0f; // up to 24 dB of automatic makeup
    for (int i = 0; i < signal.size(); ++i)
    {
        float e[2] = { signal.left[(size_t) i], signal.right[(size_t) i] };
        float r[2] = { e[0], e[1] };
        float* ep[2] = { &e[0], &e[1] };
        float* rp[2] = { &r[0], &r[1] };
        engine.process (ep, ep, 2, 1);
        reference.process (rp, rp, 2, 1);
        ASSERT_NEAR (engine.getGainReductionDb(), reference.envelopeDb, 0.0005f) << "sample " << i;
        ASSERT_NEAR (e[0], r[0], tolerance) << "sample " << i;
        ASSERT_NEAR (e[1], r[1], tolerance) << "sample " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (AllModesAndSwitches, EngineTracksReferencePerSample,
                          ::testing::Combine (::testing::Values (CompressorMode::VCA, CompressorMode::Opto, CompressorMode::FET),
                                              ::testing::Bool(), ::testing::Bool(), ::testing::Values (0.0f, 120.0f)));

class EngineModes : public ::testing::TestWithParam<CompressorMode>
{
};

// Equal and opposite channels have a mean of zero: the RMS characters see nothing, FET sees peaks.
TEST_P (EngineModes, EqualAndOppositeChannels)
{
    const auto mode = GetParam();
    CompressorEngine engine;
    engine.prepare (rate);
    engine.setSettings (settingsFor (mode, false, false));

    StereoSignal s;
    s.left = sine (1000.0, 0.9f, 4800);
    s.right = s.left;
    for (auto& v : s.right)
        v = -v;
    runEngine (engine, s, 512);

    if (mode == CompressorMode::FET)
        EXPECT_GT (engine.getGainReductionDb(), 5.0f);
    else
        EXPECT_EQ (engine.getGainReductionDb(), 0.0f);
}

// Mix 0 is the dry signal through input gain and makeup, uncompressed.
TEST_P (EngineModes, MixZeroIsInputTimesInputGainTimesMakeup)
{
    CompressorEngine engine;
    engine.prepare (rate);
    auto s = settingsFor (GetParam(), true, false);
    s.mix = 0.0f;
    s.inputDb = 6.0f;
    s.makeupDb = -3.0f;
    s.thresholdDb = -60.0f;
    engine.setSettings (s);

    const auto in = sine (300.0, 0.8f, 4800);
    const auto out = runMono (engine, in);
    const float inputGain = std::pow (10.0f, 6.0f * 0.05f);
    const float makeupGain = std::pow (10.0f, -3.0f * 0.05f);
    for (size_t i = 0; i < in.size(); ++i)
        ASSERT_EQ (out[i], inputGain * in[i] * makeupGain) << i;
    EXPECT_GT (engine.getGainReductionDb(), 10.0f); // the detector still runs
}

// With automatic gain on, the makeup setting is ignored.
TEST_P (EngineModes, AutoGainIgnoresMakeup)
{
    const auto in = sine (200.0, 0.9f, 48000);
    std::vector<float> outputs[2];
    const float makeups[2] = { -6.0f, 24.0f };
    for (int k = 0; k < 2; ++k)
    {
        CompressorEngine engine;
        engine.prepare (rate);
        auto s = settingsFor (GetParam(), false, true);
        s.makeupDb = makeups[k];
        engine.setSettings (s);
        outputs[k] = runMono (engine, in);
    }
    EXPECT_EQ (outputs[0], outputs[1]);
}

INSTANTIATE_TEST_SUITE_P (Modes, EngineModes,
                          ::testing::Values (CompressorMode::VCA, CompressorMode::Opto, CompressorMode::FET));

TEST (CompressorEngine, FetIgnoresTheDetectorFilter)
{
    const auto signal = makeProgramme (rate, 1.0);
    StereoSignal outputs[2];
    const float cutoffs[2] = { 0.0f, 300.0f };
    for (int k = 0; k < 2; ++k)
    {
        CompressorEngine engine;
        engine.prepare (rate);
        auto s = settingsFor (CompressorMode::FET, false, false);
        s.hpfHz = cutoffs[k];
        engine.setSettings (s);
        outputs[k] = runEngine (engine, signal, 256);
    }
    EXPECT_EQ (outputs[0].left, outputs[1].left);
    EXPECT_EQ (outputs[0].right, outputs[1].right);
}

// Automatic gain averages the reduction all the time, so switching it on applies the average at once.
TEST (CompressorEngine, AutoGainAppliesTheRunningAverageWhenSwitchedOn)
{
    CompressorEngine engine;
    engine.prepare (rate);
    auto s = settingsFor (CompressorMode::VCA, false, false);
    s.thresholdDb = -40.0f;
    s.ratio = 10.0f;
    engine.setSettings (s);
    runMono (engine, sine (100.0, 0.9f, (int) rate * 3)); // about 30 dB of reduction

    const float reductionDb = engine.getGainReductionDb();
    ASSERT_GT (reductionDb, 24.0f);

    s.autoGain = true;
    engine.setSettings (s);
    std::vector<float> one { 0.5f };
    const auto out = runMono (engine, one);
    // The average sits above 24 dB, so the makeup is held at 24 dB.
    const float expected = 0.5f * std::pow (10.0f, -engine.getGainReductionDb() * 0.05f) * std::pow (10.0f, 24.0f * 0.05f);
    EXPECT_NEAR (out[0], expected, 1e-6f);
}

// Measures the release time constant from two successive envelope values after the input stops.
float measuredReleaseSeconds (CompressorMode mode, bool autoRelease, float releaseMs)
{
    CompressorEngine engine;
    engine.prepare (rate);
    auto s = settingsFor (mode, autoRelease, false);
    s.thresholdDb = -40.0f;
    s.ratio = 20.0f;
    s.releaseMs = releaseMs;
    s.attackMs = 1.0f;
    engine.setSettings (s);
    runMono (engine, sine (100.0, 0.9f, 9600));

    runMono (engine, std::vector<float> (1500, 0.0f)); // the RMS detector falls far below the knee
    const float before = engine.getGainReductionDb();
    runMono (engine, std::vector<float> (10, 0.0f));
    const float after = engine.getGainReductionDb();
    return -10.0f / (std::log (after / before) * (float) rate);
}

TEST (CompressorEngine, OptoNeverReleasesFasterThan60msWithAutoRelease)
{
    EXPECT_NEAR (measuredReleaseSeconds (CompressorMode::Opto, true, 5.0f), 0.06f, 0.002f);
    EXPECT_NEAR (measuredReleaseSeconds (CompressorMode::Opto, false, 5.0f), 0.005f, 0.0005f);
    EXPECT_NEAR (measuredReleaseSeconds (CompressorMode::VCA, false, 200.0f), 0.2f, 0.005f);
}

TEST (CompressorEngine, PrepareWithoutARateUses44100)
{
    CompressorEngine engine;
    engine.prepare (0.0);
    EXPECT_EQ (engine.getSampleRate(), 44100.0f);
    engine.prepare (-5.0);
    EXPECT_EQ (engine.getSampleRate(), 44100.0f);
    engine.prepare (96000.0);
    EXPECT_EQ (engine.getSampleRate(), 96000.0f);
}

// A new rate must reach everything worked out from it, with the settings unchanged.
TEST (CompressorEngine, ANewSampleRateTakesEffectWithUnchangedSettings)
{
    auto s = settingsFor (CompressorMode::Opto, true, true);
    s.hpfHz = 90.0f;
    CompressorEngine reused, fresh;
    reused.prepare (48000.0);
    reused.setSettings (s);
    runMono (reused, sine (120.0, 0.9f, 4800));

    reused.prepare (96000.0);
    fresh.prepare (96000.0);
    reused.setSettings (s);
    fresh.setSettings (s);
    const auto in = sine (120.0, 0.9f, 9600);
    EXPECT_EQ (runMono (reused, in), runMono (fresh, in));
    EXPECT_EQ (reused.getGainReductionDb(), fresh.getGainReductionDb());
}

TEST (CompressorEngine, EmptyCallsTouchNothing)
{
    CompressorEngine engine;
    engine.prepare (rate);
    std::vector<float> samples { 1.0f, 1.0f };
    float* channel[1] = { samples.data() };
    engine.process (channel, channel, 0, 2);
    engine.process (channel, channel, 1, 0);
    engine.process (channel, channel, -1, -1);
    EXPECT_EQ (samples, (std::vector<float> { 1.0f, 1.0f }));
    EXPECT_EQ (engine.getGainReductionDb(), 0.0f);
}

TEST (CompressorEngine, OnlyTheFirstTwoChannelsAreProcessed)
{
    CompressorEngine engine;
    engine.prepare (rate);
    auto a = sine (100.0, 0.9f, 4800), b = a, c = a;
    const auto untouched = c;
    float* channels[3] = { a.data(), b.data(), c.data() };
    engine.process (channels, channels, 3, 4800);
    EXPECT_NE (a, untouched);
    EXPECT_EQ (c, untouched);
}

TEST (CompressorEngine, SeparateInputAndOutputBuffers)
{
    CompressorEngine inPlace, separate;
    inPlace.prepare (rate);
    separate.prepare (rate);
    const auto in = sine (100.0, 0.9f, 4800);
    auto a = in;
    std::vector<float> b (in.size());
    const float* sources[1] = { in.data() };
    float* inPlaceChannels[1] = { a.data() };
    float* destinations[1] = { b.data() };
    inPlace.process (inPlaceChannels, inPlaceChannels, 1, 4800);
    separate.process (sources, destinations, 1, 4800);
    EXPECT_EQ (a, b);
}

// ---- Non-finite input and state ----

struct PoisonCase
{
    const char* what;
    float sample;
};

class NonFiniteInput : public ::testing::TestWithParam<std::tuple<PoisonCase, CompressorMode>>
{
};

// A non-finite sample is output as silence; one whose square overflows the detector resets it.
// Either way the output stays finite and the compressor keeps working afterwards.
TEST_P (NonFiniteInput, IsOutputAsSilenceAndCompressionGoesOn)
{
    const auto [poison, mode] = GetParam();
    const auto clean = sine (150.0, 0.9f, 24000);
    auto dirty = clean;
    dirty[1000] = poison.sample;

    CompressorEngine engine;
    engine.prepare (rate);
    auto s = settingsFor (mode, true, true);
    s.hpfHz = 80.0f;
    engine.setSettings (s);
    const auto out = runMono (engine, dirty);

    if (! std::isfinite (poison.sample))
        EXPECT_EQ (out[1000], 0.0f) << poison.what;
    for (float v : out)
        ASSERT_TRUE (std::isfinite (v)) << poison.what;
    EXPECT_GT (engine.getGainReductionDb(), 3.0f) << poison.what;
    EXPECT_TRUE (std::isfinite (engine.getGainReductionDb()));
}

INSTANTIATE_TEST_SUITE_P (
    Poison, NonFiniteInput,
    ::testing::Combine (::testing::Values (PoisonCase { "NaN", std::numeric_limits<float>::quiet_NaN() },
                                           PoisonCase { "+inf", std::numeric_limits<float>::infinity() },
                                           PoisonCase { "-inf", -std::numeric_limits<float>::infinity() },
                                           PoisonCase { "square overflows", 1e30f },
                                           PoisonCase { "largest float", std::numeric_limits<float>::max() }),
                        ::testing::Values (CompressorMode::VCA, CompressorMode::Opto, CompressorMode::FET)));

// A NaN sample behaves exactly as a zero sample would: finite signals are untouched by the guard.
TEST (CompressorEngine, NaNSampleIsTreatedExactlyAsSilence)
{
    const auto clean = sine (150.0, 0.9f, 9600);
    auto zeroed = clean, poisoned = clean;
    zeroed[500] = 0.0f;
    poisoned[500] = std::numeric_limits<float>::quiet_NaN();

    CompressorEngine a, b;
    a.prepare (rate);
    b.prepare (rate);
    EXPECT_EQ (runMono (a, zeroed), runMono (b, poisoned));
}

// The peak the engine reports for the meter is the largest magnitude it wrote in the last call,
// over the channels it processed (at most two): the loudest sample in the second channel, past the
// first chunk, a louder one in a third channel that the engine leaves alone, and an infinite input
// sample that comes out as silence.
struct PeakCase
{
    const char* what;
    int channels, samples;
};

void PrintTo (const PeakCase& c, std::ostream* os)
{
    *os << c.what;
}

class OutputPeak : public ::testing::TestWithParam<PeakCase>
{
};

TEST_P (OutputPeak, IsTheLargestMagnitudeWritten)
{
    const auto& c = GetParam();
    std::vector<std::vector<float>> in ((size_t) c.channels, sine (150.0, 0.4f, c.samples));
    in[0][(size_t) c.samples / 3] = std::numeric_limits<float>::infinity();
    if (c.channels > 1)
        in[1][(size_t) c.samples - 7] = -0.95f;
    if (c.channels > 2)
        in[2][10] = 1.0f;

    std::vector<std::vector<float>> out = in;
    std::vector<const float*> sources;
    std::vector<float*> destinations;
    for (int ch = 0; ch < c.channels; ++ch)
    {
        sources.push_back (in[(size_t) ch].data());
        destinations.push_back (out[(size_t) ch].data());
    }
    CompressorEngine engine;
    engine.prepare (rate);
    engine.process (sources.data(), destinations.data(), c.channels, c.samples);

    float expected = 0.0f;
    for (int ch = 0; ch < std::min (c.channels, 2); ++ch)
        for (float v : out[(size_t) ch])
            expected = std::max (expected, std::fabs (v));
    EXPECT_GT (expected, 0.1f) << c.what;
    EXPECT_EQ (engine.getOutputPeak(), expected) << c.what;

    // A silent call reads 0.
    std::fill (out[0].begin(), out[0].end(), 0.0f);
    float* silent[1] = { out[0].data() };
    engine.reset();
    engine.process (silent, silent, 1, c.samples);
    EXPECT_EQ (engine.getOutputPeak(), 0.0f) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Channels, OutputPeak,
                          ::testing::Values (PeakCase { "mono", 1, 300 }, PeakCase { "stereo, one chunk", 2, 200 },
                                             PeakCase { "stereo, several chunks", 2, 1000 },
                                             PeakCase { "three channels", 3, 700 }));

// Settings far outside any control's range can make the envelope itself non-finite; it then starts
// again from 0 at that very sample. With the attack not a number every attack step is NaN, so the
// envelope never leaves 0 and the signal passes exactly as it came; with a release that is NaN or
// overflows, every release starts again from 0. Either way nothing non-finite comes out or stays,
// and the engine compresses as usual once the settings are sound again.
struct PoisonedSettings
{
    const char* what;
    float attackMs, releaseMs;
    bool autoRelease;
    bool passesUnchanged;
};

void PrintTo (const PoisonedSettings& c, std::ostream* os)
{
    *os << c.what;
}

class NonFiniteEnvelope : public ::testing::TestWithParam<PoisonedSettings>
{
};

TEST_P (NonFiniteEnvelope, StartsAgainFromZeroAtThatSample)
{
    const auto& c = GetParam();
    const auto loud = sine (150.0, 0.9f, 9600);

    CompressorEngine engine;
    engine.prepare (rate);
    auto s = settingsFor (CompressorMode::VCA, c.autoRelease, false);
    s.attackMs = c.attackMs;
    s.releaseMs = c.releaseMs;
    engine.setSettings (s);
    const auto out = runMono (engine, loud);

    if (c.passesUnchanged)
        EXPECT_EQ (out, loud) << c.what;
    for (size_t i = 0; i < out.size(); ++i)
    {
        ASSERT_TRUE (std::isfinite (out[i])) << c.what << " at " << i;
        ASSERT_LE (std::fabs (out[i]), std::fabs (loud[i])) << c.what << " at " << i;
    }
    EXPECT_TRUE (std::isfinite (engine.getGainReductionDb())) << c.what;

    engine.setSettings (settingsFor (CompressorMode::VCA, c.autoRelease, false));
    runMono (engine, loud);
    EXPECT_GT (engine.getGainReductionDb(), 3.0f) << c.what;
}

constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P (
    Settings, NonFiniteEnvelope,
    ::testing::Values (PoisonedSettings { "attack NaN", notANumber, 120.0f, false, true },
                       PoisonedSettings { "attack NaN, automatic release", notANumber, 120.0f, true, true },
                       PoisonedSettings { "release NaN, automatic release", 10.0f, notANumber, true, false },
                       PoisonedSettings { "release 1e38 ms, automatic release", 10.0f, 1.0e38f, true, false }));

// Far too high a cut-off for the rate makes the detector filter unstable; the state must recover.
TEST (CompressorEngine, UnstableDetectorFilterIsResetNotLeftNonFinite)
{
    CompressorEngine engine;
    engine.prepare (100.0);
    auto s = settingsFor (CompressorMode::VCA, false, false);
    s.hpfHz = 300.0f;
    engine.setSettings (s);

    std::vector<float> noise (20000);
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = (i % 3 == 0) ? 0.7f : -0.35f;
    const auto out = runMono (engine, noise);
    for (float v : out)
        ASSERT_TRUE (std::isfinite (v));
    EXPECT_TRUE (std::isfinite (engine.getGainReductionDb()));
}
} // namespace

namespace
{
// A chunk whose detector stays under the knee's lower edge is passed through without working out
// its levels. A steady level 0.05 dB under the edge must leave every sample untouched, and one
// 0.05 dB over it must be compressed, in every character, hard knee and soft.
TEST (CompressorEngine, RestsExactlyUnderTheKneeAndCompressesJustOverIt)
{
    for (const auto mode : { CompressorMode::VCA, CompressorMode::Opto, CompressorMode::FET })
        for (const float kneeDb : { 0.0f, 6.0f })
            for (const float offsetDb : { -0.05f, 0.05f })
            {
                auto settings = settingsFor (mode, false, false);
                settings.kneeDb = kneeDb;
                CompressorEngine engine;
                engine.prepare (rate);
                engine.setSettings (settings);

                const float edgeDb = settings.thresholdDb - std::min (kneeDb, mode == CompressorMode::FET ? 3.0f : kneeDb) / 2.0f;
                const float level = (float) std::pow (10.0, (edgeDb + offsetDb) / 20.0);
                const std::vector<float> in (9600, level);
                const auto out = runMono (engine, in);
                if (offsetDb < 0.0f)
                {
                    EXPECT_EQ (out, in) << "mode " << (int) mode << " knee " << kneeDb;
                    EXPECT_EQ (engine.getGainReductionDb(), 0.0f);
                }
                else
                    EXPECT_GT (engine.getGainReductionDb(), 0.0f) << "mode " << (int) mode << " knee " << kneeDb;
            }
}
} // namespace
