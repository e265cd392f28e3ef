// Integer output is rounded to the nearest step, with or without dither: a render that changes
// nothing gives back the input's own integers, judged by sox's decoding of both files.
#include <gtest/gtest.h>

#include "render/Render.h"
#include "render/support/RenderTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
// The file's samples as sox decodes them, as 32-bit integers (left-justified, exact for any
// integer file up to 32 bits).
std::vector<std::int32_t> soxSamples (const juce::File& file, const TemporaryFolder& folder)
{
    // Both calls in a test write the same decoded.raw, so the samples are copied into a vector
    // before the next call replaces the file.
    const auto raw = folder.file ("decoded.raw");
    const auto sox = runProgram ({ "sox", file.getFullPathName(), "-t", "s32", raw.getFullPathName() });
    EXPECT_EQ (sox.exitCode, 0) << sox.notRun << sox.out;
    juce::MemoryBlock bytes;
    raw.loadFileAsData (bytes);
    std::vector<std::int32_t> samples (bytes.getSize() / 4);
    std::memcpy (samples.data(), bytes.getData(), samples.size() * 4);
    return samples;
}

// The field bits serves twice: it is the depth sox writes the input with and the depth the render
// has to report for its output.
struct UnityCase
{
    const char* name;
    const char* input; // the extension decides the format sox writes
    int bits;
    std::vector<std::string> options;
};

// GoogleTest finds this overload by argument type and prints the case's name in failures instead
// of the raw bytes of the struct.
void PrintTo (const UnityCase& c, std::ostream* os) { *os << c.name; }

class UnityRender : public ::testing::TestWithParam<UnityCase>
{
};

// The input is built in two parts by sox, joined, rendered at ratio 1 and decoded again. Input and
// output pass through the same decoder, so their integers can be compared directly.
TEST_P (UnityRender, GivesBackTheInputsOwnIntegers)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    const auto bits = std::to_string (c.bits);
    // Noise over most of the range, then a full-scale square wave: the highest step occurs.
    for (const auto& [name, synth] : std::vector<std::pair<const char*, juce::StringArray>> {
             { "noise", { "synth", "1", "whitenoise", "vol", "0.95" } }, { "square", { "synth", "0.01", "square" } } })
    {
        // -R makes sox's random generator start from the same state, so the noise is the same on
        // each run. -n means no input file: the samples come from the synth effect added below.
        juce::StringArray command { "sox", "-R", "-r", "48000", "-n", "-c", "2", "-b", bits.c_str(),
                                    folder.path ((std::string (name) + c.input).c_str()) };
        command.addArray (synth);
        const auto sox = runProgram (command);
        ASSERT_EQ (sox.exitCode, 0) << sox.notRun << sox.out;
    }
    const auto input = folder.path ((std::string ("in") + c.input).c_str());
    // Given several inputs, sox joins them end to end, here 48000 frames of noise and then 480
    // frames of square wave.
    ASSERT_EQ (runProgram ({ "sox", folder.path ((std::string ("noise") + c.input).c_str()),
                             folder.path ((std::string ("square") + c.input).c_str()), input })
                   .exitCode,
               0);

    auto args = c.options;
    args.insert (args.end(), { "--ratio", "1", input, folder.path ((std::string ("out") + c.input).c_str()) });
    CollectingReporter reporter;
    const auto result = render (parse (args), reporter);
    ASSERT_TRUE (result.ok) << result.error;
    // None of the cases passes --bits, so the output depth has to follow from the input.
    EXPECT_EQ (result.summary.outputBits, c.bits);
    EXPECT_EQ (result.summary.clippedSamples, 0);

    const auto in = soxSamples (juce::File (input), folder);
    const auto out = soxSamples (folder.file ((std::string ("out") + c.input).c_str()), folder);
    ASSERT_EQ (out.size(), in.size());
    ASSERT_EQ (in.size(), size_t { 2 * (48000 + 480) });
    // This is the largest positive value at the given depth once it is left-justified in 32 bits.
    // For 24 bits the shift is 8, the low 8 bits are cleared and 0x7fffff00 remains; for 16 bits
    // it is 0x7fff0000.
    const auto highest = std::int32_t (0x7fffffff) & ~((std::int32_t (1) << (32 - c.bits)) - 1);
    // This checks the input itself: without a sample on the highest step, the comparison below
    // would say nothing about clipping at the top.
    EXPECT_EQ (*std::max_element (in.begin(), in.end()), highest);
    // The lowest sample may be -highest or one step further down, since the negative side has one
    // more step than the positive.
    EXPECT_LE (*std::min_element (in.begin(), in.end()), -highest);
    size_t differing = 0;
    for (size_t i = 0; i < in.size(); ++i)
        differing += in[i] != out[i];
    // The loop only counts, so a bad render gives one failure instead of thousands. The reported
    // position is an index into interleaved samples: 101 would be channel 1 of frame 50.
    EXPECT_EQ (differing, 0u) << "of " << in.size() << " samples; the first at " << std::distance (in.begin(), std::mismatch (in.begin(), in.end(), out.begin()).first);
}

// The 16-bit and 8-bit cases turn dither off because its added noise would change samples that are
// already exact. The 24-bit cases pass no dither option and must still come back unchanged.
INSTANTIATE_TEST_SUITE_P (IntegerFormats, UnityRender,
                          ::testing::Values (UnityCase { "Wav24", ".wav", 24, {} }, UnityCase { "Flac24", ".flac", 24, {} },
                                             UnityCase { "Aiff24", ".aiff", 24, {} },
                                             UnityCase { "Wav16WithoutDither", ".wav", 16, { "--dither", "none" } },
                                             UnityCase { "Flac16WithoutDither", ".flac", 16, { "--dither", "none" } },
                                             UnityCase { "Wav8WithoutDither", ".wav", 8, { "--dither", "none" } }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// The input is rendered twice: to float, to show that the settings leave the samples alone, and
// then to 16 bits, where any remaining difference has to come from the rounding.
TEST (IntegerRounding, WithoutDitherEachSampleGoesToTheNearestStep)
{
    TemporaryFolder folder;
    // In 16-bit steps: a few that tell rounding from truncation and the clipping edges, then a
    // ramp whose fractions cover every part of a step.
    std::vector<double> steps { 1000.78, -1000.22, 0.49, -0.51, 32767.4, 32767.6, -32768.4, -32768.6 };
    // On channel 0, 32767.6 and -32768.6 round to 32768 and -32769, which do not fit; 32767.4 and
    // -32768.4 round to values that do. On the negated channel 1 the two that do not fit are
    // 32768.4 and 32768.6.
    const int clippedPerChannel = 2;
    // The ramp rises by 25/48 of a step per frame, so its fractions run through 48 evenly spaced
    // positions, and it stays well away from the clipping edges.
    for (int i = 0; i < 96000; ++i)
        steps.push_back (-25000.0 + i * (50000.0 / 96000.0) + 0.123);

    const int frames = static_cast<int> (steps.size());
    juce::AudioBuffer<float> samples (2, frames);
    for (int i = 0; i < frames; ++i)
    {
        // Dividing by 32768 makes one unit in steps equal to one 16-bit step. Channel 1 holds the
        // negated values, so rounding is checked on both sides of zero.
        samples.setSample (0, i, static_cast<float> (steps[static_cast<size_t> (i)] / 32768.0));
        samples.setSample (1, i, static_cast<float> (-steps[static_cast<size_t> (i)] / 32768.0));
    }
    writeAudio (folder.file ("in.wav"), samples, 48000.0, 32);

    CollectingReporter reporter;
    ASSERT_TRUE (render (parse ({ "--ratio", "1", "--bits", "32", folder.path ("in.wav"), folder.path ("float.wav") }), reporter).ok);
    // Some edge values lie just over full scale, such as 32768.6 / 32768, so this also shows that
    // nothing is clipped ahead of the 16-bit conversion.
    ASSERT_TRUE (sameAudio (samples, readAudio (folder.file ("float.wav")).samples)) << "unity settings change no float sample";
    const auto result = render (parse ({ "--ratio", "1", "--bits", "16", "--dither", "none", folder.path ("in.wav"), folder.path ("out.wav") }),
                                reporter);
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_FALSE (result.summary.dithered);
    EXPECT_EQ (result.summary.clippedSamples, 2 * clippedPerChannel);

    const auto out = soxSamples (folder.file ("out.wav"), folder);
    ASSERT_EQ (out.size(), size_t { 2 } * steps.size());
    // sox puts a 16-bit sample in the upper half of 32 bits, so dividing by 65536 gets the step
    // number back exactly, for negative values too.
    const auto written = [&out] (int frame, int channel) { return out[static_cast<size_t> (2 * frame + channel)] / 65536; };
    const int expected[] { 1001, -1000, 0, -1, 32767, 32767, -32768, -32768 };
    const int expectedMirror[] { -1001, 1000, 0, 1, -32767, -32768, 32767, 32767 };
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (written (i, 0), expected[i]) << steps[static_cast<size_t> (i)] << " steps";
        EXPECT_EQ (written (i, 1), expectedMirror[i]) << -steps[static_cast<size_t> (i)] << " steps";
    }

    // Over the ramp the error is uniform over one step: no offset, 1/sqrt(12) step RMS
    // (truncation would give -0.5 and 0.58).
    double sum = 0.0, squares = 0.0, largest = 0.0;
    long long count = 0;
    // The first eight frames are left out because clipping makes their error larger than half a
    // step: 32768.6 written as 32767 is off by 1.6.
    for (int i = 8; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
        {
            // The error is taken against the stored float, not the double in steps, so the loss
            // from storing the input as float is not blamed on the render.
            const double error = written (i, c) - static_cast<double> (samples.getSample (c, i)) * 32768.0;
            sum += error;
            squares += error * error;
            largest = std::max (largest, std::abs (error));
            ++count;
        }
    EXPECT_NEAR (sum / static_cast<double> (count), 0.0, 0.005);
    EXPECT_NEAR (std::sqrt (squares / static_cast<double> (count)), 1.0 / std::sqrt (12.0), 0.005);
    // No tolerance is needed: scaling a float by 32768 in double is exact, so rounding to the
    // nearest step can never give more than 0.5.
    EXPECT_LE (largest, 0.5);
}
} // namespace
