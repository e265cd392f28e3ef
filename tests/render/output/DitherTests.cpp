// Integer output: TPDF dither under 24 bits by default, --dither none rounding alone, clipping counted.
#include <gtest/gtest.h>

#include "render/Render.h"
#include "render/output/Dither.h"
#include "render/support/RenderTestSupport.h"

#include <algorithm>
#include <cmath>
#include <sstream>

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int frames = 96000;

class DitherTest : public ::testing::Test
{
protected:
    DitherTest()
    {
        writeAudio (folder.file ("in.wav"), makeTestSignal (2, frames, sampleRate), sampleRate, 32);
    }

    RenderSummary renderTo (const char* outputName, std::vector<std::string> args)
    {
        args.push_back (folder.path ("in.wav"));
        args.push_back (folder.path (outputName));
        const auto result = render (parse (args), reporter);
        EXPECT_TRUE (result.ok) << result.error;
        return result.summary;
    }

    TemporaryFolder folder;
    CollectingReporter reporter;
};

struct ErrorStatistics
{
    double mean = 0.0, variance = 0.0, largest = 0.0;
};

// The 16-bit file against the float render, in steps of the 16-bit word.
ErrorStatistics errorInSteps (const juce::AudioBuffer<float>& quantised, const juce::AudioBuffer<float>& exact)
{
    double sum = 0.0, squares = 0.0, largest = 0.0;
    long long count = 0;
    for (int c = 0; c < exact.getNumChannels(); ++c)
        for (int i = 0; i < exact.getNumSamples(); ++i)
        {
            const double e = (static_cast<double> (quantised.getSample (c, i)) - exact.getSample (c, i)) * 32768.0;
            sum += e;
            squares += e * e;
            largest = std::max (largest, std::abs (e));
            ++count;
        }
    const double mean = sum / static_cast<double> (count);
    return { mean, squares / static_cast<double> (count) - mean * mean, largest };
}

// The float render rounded to the nearest step of a word of `bits`, clipped to the word's range:
// what integer output without dither holds.
juce::AudioBuffer<float> roundedToSteps (const juce::AudioBuffer<float>& exact, int bits)
{
    const double scale = std::ldexp (1.0, bits - 1);
    auto rounded = exact;
    for (int c = 0; c < exact.getNumChannels(); ++c)
        for (int i = 0; i < exact.getNumSamples(); ++i)
        {
            const double step = std::floor (static_cast<double> (exact.getSample (c, i)) * scale + 0.5);
            rounded.setSample (c, i, static_cast<float> (std::clamp (step, -scale, scale - 1.0) / scale));
        }
    return rounded;
}

TEST_F (DitherTest, SixteenBitOutputCarriesTriangularDitherOfOneStep)
{
    renderTo ("float.wav", { "--bits", "32" });
    const auto summary = renderTo ("dithered.wav", { "--bits", "16" });
    const auto exact = readAudio (folder.file ("float.wav")).samples;
    const auto dithered = readAudio (folder.file ("dithered.wav"));
    ASSERT_EQ (dithered.bits, 16);
    ASSERT_EQ (dithered.samples.getNumSamples(), frames);
    EXPECT_TRUE (summary.dithered);
    EXPECT_EQ (summary.clippedSamples, 0);

    // Rounding after TPDF dither: the error is unbiased, its variance is the dither's 1/6 step^2
    // plus the rounding's 1/12, and it never reaches 1.5 steps.
    const auto stats = errorInSteps (dithered.samples, exact);
    EXPECT_NEAR (stats.mean, 0.0, 0.01);
    EXPECT_NEAR (stats.variance, 0.25, 0.01);
    EXPECT_LT (stats.largest, 1.5);
    EXPECT_GT (stats.largest, 1.0) << "triangular dither spans two steps";
}

TEST_F (DitherTest, DitherNoneIsRoundingToTheNearestStep)
{
    renderTo ("float.wav", { "--bits", "32" });
    const auto summary = renderTo ("plain.wav", { "--bits", "16", "--dither", "none" });
    EXPECT_FALSE (summary.dithered);

    const auto exact = readAudio (folder.file ("float.wav")).samples;
    EXPECT_TRUE (sameAudio (roundedToSteps (exact, 16), readAudio (folder.file ("plain.wav")).samples));
    EXPECT_LT (errorInSteps (readAudio (folder.file ("plain.wav")).samples, exact).variance, 0.1);
}

TEST_F (DitherTest, TheSameRenderGivesTheSameBytes)
{
    renderTo ("a.flac", { "--bits", "16" });
    renderTo ("b.flac", { "--bits", "16" });
    renderTo ("c.flac", { "--bits", "16", "--block", "64" });
    renderTo ("none.flac", { "--bits", "16", "--dither", "none" });
    EXPECT_EQ (fileBytes (folder.file ("a.flac")), fileBytes (folder.file ("b.flac")));
    // The noise is drawn sample by sample, not per chunk or block.
    EXPECT_TRUE (sameAudio (readAudio (folder.file ("a.flac")).samples, readAudio (folder.file ("c.flac")).samples));
    EXPECT_NE (fileBytes (folder.file ("a.flac")), fileBytes (folder.file ("none.flac")));
}

TEST_F (DitherTest, TwentyFourBitsAndFloatAreNotDitheredUnlessAsked)
{
    renderTo ("float.wav", { "--bits", "32" });
    const auto exact = readAudio (folder.file ("float.wav")).samples;
    const auto expected24 = roundedToSteps (exact, 24);

    EXPECT_FALSE (renderTo ("plain24.wav", { "--bits", "24" }).dithered);
    EXPECT_TRUE (sameAudio (expected24, readAudio (folder.file ("plain24.wav")).samples));
    EXPECT_TRUE (renderTo ("dithered24.wav", { "--bits", "24", "--dither", "tpdf" }).dithered);
    EXPECT_FALSE (sameAudio (expected24, readAudio (folder.file ("dithered24.wav")).samples));

    const auto floatSummary = renderTo ("float2.wav", { "--bits", "32", "--dither", "tpdf" });
    EXPECT_FALSE (floatSummary.dithered);
    EXPECT_EQ (floatSummary.clippedSamples, -1);
    EXPECT_TRUE (sameAudio (exact, readAudio (folder.file ("float2.wav")).samples));
}

TEST_F (DitherTest, ClippedSamplesAreCountedAndReported)
{
    // Mix 0 and 12 dB of makeup: the loud passages go well over full scale.
    const std::vector<std::string> loud { "--mix", "0", "--makeup", "12" };
    auto args = loud;
    args.insert (args.end(), { "--bits", "32" });
    renderTo ("float.wav", args);
    const auto exact = readAudio (folder.file ("float.wav")).samples;
    long long over = 0, wellOver = 0, nearlyOver = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const float v = exact.getSample (c, i);
            // Rounded to the nearest 16-bit step, these fall outside -32768..32767.
            over += v >= 32767.5f / 32768.0f || v < -32768.5f / 32768.0f;
            wellOver += std::abs (v) > 1.0f + 2.0f / 32768.0f;
            nearlyOver += std::abs (v) >= 1.0f - 2.0f / 32768.0f;
        }
    ASSERT_GT (wellOver, 100);

    args = loud;
    args.insert (args.end(), { "--bits", "16", "--dither", "none" });
    const auto plain = renderTo ("plain.wav", args);
    EXPECT_EQ (plain.clippedSamples, over);
    Options named;
    named.output = "plain.wav";
    EXPECT_NE (summaryLine (named, plain).find (", " + std::to_string (over) + " samples clipped"), std::string::npos);

    args = loud;
    args.insert (args.end(), { "--bits", "16" });
    const auto dithered = renderTo ("dithered.wav", args);
    EXPECT_GE (dithered.clippedSamples, wellOver);
    EXPECT_LE (dithered.clippedSamples, nearlyOver);

    // Nothing clipped, nothing said.
    EXPECT_EQ (summaryLine (named, renderTo ("quiet.wav", { "--bits", "16" })).find ("clipped"), std::string::npos);
}

TEST (DitherChannels, AreIndependentOfEachOther)
{
    // The same programme on all four channels: whatever the 16-bit files' errors share comes from
    // the dither, not from the signal.
    TemporaryFolder folder;
    const auto mono = makeTestSignal (1, frames, sampleRate);
    juce::AudioBuffer<float> same (4, frames);
    for (int c = 0; c < 4; ++c)
        same.copyFrom (c, 0, mono, 0, 0, frames);
    writeAudio (folder.file ("in.wav"), same, sampleRate, 32);
    CollectingReporter reporter;
    for (const auto& [name, bits] : { std::make_pair ("float.wav", "32"), std::make_pair ("dithered.wav", "16") })
        ASSERT_TRUE (render (parse ({ "--bits", bits, folder.path ("in.wav"), folder.path (name) }), reporter).ok);

    // numpy: each channel's error in 16-bit steps, the largest correlation between two channels,
    // and the smallest and largest variance (TPDF of one step and the rounding: 1/6 + 1/12).
    const char* const script = R"(
import subprocess, sys, numpy as np
def samples(path):
    raw = subprocess.run(['sox', path, '-t', 'f64', '-'], capture_output=True, check=True).stdout
    return np.frombuffer(raw, '<f8').reshape(-1, 4)
error = (samples(sys.argv[2]) - samples(sys.argv[1])) * 32768
r = np.corrcoef(error.T)
print(np.abs(r[~np.eye(4, dtype=bool)]).max(), error.var(axis=0).min(), error.var(axis=0).max())
)";
    const auto numpy = runProgram ({ "/usr/bin/python3", "-c", script, folder.path ("float.wav"), folder.path ("dithered.wav") });
    ASSERT_EQ (numpy.exitCode, 0) << numpy.notRun << numpy.out;
    std::istringstream figures (numpy.out);
    double largestCorrelation = 1.0, smallestVariance = 0.0, largestVariance = 0.0;
    figures >> largestCorrelation >> smallestVariance >> largestVariance;
    ASSERT_FALSE (figures.fail()) << numpy.out;
    EXPECT_LT (largestCorrelation, 0.02) << "of " << frames << " frames; 0.01 is chance";
    EXPECT_NEAR (smallestVariance, 0.25, 0.01);
    EXPECT_NEAR (largestVariance, 0.25, 0.01);
}

TEST (IntegerOutputTest, EachStepIsWrittenAsTheIntegerChosen)
{
    // Values in the middle of every step survive JUCE's truncating conversion unchanged, from
    // the lowest step to the highest, for every word length it writes.
    for (int bits : { 8, 16, 24 })
    {
        const double scale = std::ldexp (1.0, bits - 1);
        juce::AudioBuffer<float> samples (1, 5);
        const float values[] { -1.0f, -0.5f, 0.0f, 0.5f, static_cast<float> ((scale - 1.0) / scale) };
        for (int i = 0; i < 5; ++i)
            samples.setSample (0, i, values[i]);
        IntegerOutput output (1, bits, false);
        output.process (samples, 5);
        EXPECT_EQ (output.clippedSamples(), 0);

        TemporaryFolder folder;
        writeAudio (folder.file ("steps.wav"), samples, 48000.0, bits);
        const auto back = readAudio (folder.file ("steps.wav")).samples;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (back.getSample (0, i), values[i]) << bits << " bits, value " << values[i];
    }
}
} // namespace
