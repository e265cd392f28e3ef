/*
 * Drives whole renders as the command line would and compares what lands on disk. Most tests write
 * a synthetic signal into a temporary folder, pass arguments through parse() and render(), then
 * read the output back and compare it with the source, with another render or with values worked
 * out by hand. The parameter and state tests also set up a processor directly with applySettings()
 * and use it as the reference. The fixture's folder and reporter last for one test, so files and
 * collected notes carry over from one render to the next within it.
 */
#include <gtest/gtest.h>

#include "processor/KelvoAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "render/Parameters.h"
#include "render/Render.h"
#include "render/files/PendingFile.h"
#include "render/support/RenderTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int frames = 48000; // a second: several loud and quiet passages

// Gives each test its own folder and reporter, with helpers that write an input and render it.
// GoogleTest builds a new fixture per test, so no test sees another's files or notes.
class RenderTest : public ::testing::Test
{
protected:
    // Writes the test signal as 32-bit float, which keeps the samples exact for the comparisons
    // that follow, and returns the path to use as an argument. A second call with the same name
    // replaces the file, so an earlier path then leads to the new content.
    std::string input (int channels = 2, const char* name = "in.wav")
    {
        writeAudio (folder.file (name), makeTestSignal (channels, frames, sampleRate), sampleRate, 32);
        return folder.path (name);
    }

    // Renders through the library; the test fails on any error.
    juce::AudioBuffer<float> renderTo (const char* outputName, std::vector<std::string> args)
    {
        // OUTPUT is the last positional argument, so callers end their list with INPUT and leave
        // the output out.
        args.push_back (folder.path (outputName));
        const auto result = render (parse (args), reporter);
        // EXPECT rather than ASSERT, because GoogleTest's fatal checks cannot be used in a
        // function that returns a value. After a failure the read below still runs.
        EXPECT_TRUE (result.ok) << result.error;
        return readAudio (folder.file (outputName)).samples;
    }

    TemporaryFolder folder;
    // Notes and warnings pile up over every render of a test; clear them before counting per
    // render.
    CollectingReporter reporter;
};

// Amplitude ratio for a level in decibels, db / 20 as the power of ten: 6 dB gives about 1.995, 0
// dB gives 1.
float decibelsToGain (float db)
{
    return std::pow (10.0f, db * 0.05f);
}

// With the wet signal mixed out, what is left must be a plain gain. Input gain of 6 dB and makeup
// of 3.5 dB add up to 9.5 dB, so each sample should be about 2.985 times the original, for mono
// and stereo alike.
TEST_F (RenderTest, MixZeroIsInputTimesInputGainTimesMakeup)
{
    for (int channels : { 1, 2 })
    {
        const auto in = input (channels);
        // Settings that would compress hard, to show the wet path really is out of the sum.
        const auto out = renderTo ("mix0.wav", { "--mix", "0", "--input", "6", "--makeup", "3.5", "--threshold", "-50",
                                                 "--ratio", "20", in });
        // Read back from the file rather than kept from the generator, so both sides of the
        // comparison have been through the same reader.
        const auto original = readAudio (folder.file ("in.wav")).samples;
        ASSERT_EQ (out.getNumChannels(), channels);
        ASSERT_EQ (out.getNumSamples(), frames);

        const float inputGain = decibelsToGain (6.0f), makeupGain = decibelsToGain (3.5f);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
            {
                const float expected = original.getSample (c, i) * inputGain * makeupGain;
                // The relative part allows for float rounding when gains are multiplied in another
                // order; the small absolute part keeps the bound above zero for silent samples.
                ASSERT_NEAR (out.getSample (c, i), expected, 1.0e-6f * std::abs (expected) + 1.0e-9f) << "channel " << c << " frame " << i;
            }
    }
}

// Spelling out every default must give the same audio as giving no options, which ties the values
// written here to the parameter table. If a default changes, this list has to change with it.
TEST_F (RenderTest, ExplicitDefaultsEqualNoOptionsAndOptionsDoReachTheProcessor)
{
    const auto in = input();
    const auto plain = renderTo ("plain.wav", { in });
    const auto explicitDefaults = renderTo ("defaults.wav", { "--mode", "vca", "--input", "0", "--threshold", "-18", "--ratio", "4",
                                                              "--attack", "10", "--release", "120", "--knee", "6", "--makeup", "0",
                                                              "--mix", "100", "--hpf", "0", "--auto-release", "off",
                                                              "--auto-gain", "off", in });
    EXPECT_TRUE (sameAudio (plain, explicitDefaults));
    EXPECT_TRUE (reporter.warnings.empty());

    // Otherwise the comparison above would also pass if options were ignored.
    const auto original = readAudio (folder.file ("in.wav")).samples;
    EXPECT_FALSE (sameAudio (original, plain)) << "the default settings should compress this material";
    EXPECT_FALSE (sameAudio (plain, renderTo ("other.wav", { "--threshold", "-30", in })));
}

// Each option lands on its parameter, with the parameter's own snapping and clamping, and only
// values outside the range warn (naming the value used).
struct ParameterCase
{
    std::vector<std::string> args;
    const char* id;
    // The value after snapping and clamping, in the parameter's own unit; choices and switches are
    // given as their index, so opto is 1 and on is 1.
    float expected;
    const char* warningMentions; // null: no warning
};

// GoogleTest finds this by argument type and prints the arguments for a failing case instead of
// raw bytes.
void PrintTo (const ParameterCase& c, std::ostream* os)
{
    for (const auto& a : c.args)
        *os << a << ' ';
}

class RenderParameterTable : public ::testing::TestWithParam<ParameterCase>
{
};

// Sets one processor from parsed arguments, without rendering, and checks the value through both
// the parameter object and the raw atomic. For --ratio 50 the value must be 30, with a single
// warning containing "using 30".
TEST_P (RenderParameterTable, SetsTheProcessorParameterAsAHostWould)
{
    const auto& c = GetParam();
    auto args = c.args;
    // parse() is given both file names to complete the command line; only its parameters are used,
    // so neither file is opened for audio here.
    args.insert (args.end(), { "in.wav", "out.wav" });

    auto processor = createProcessor();
    ASSERT_NE (processor, nullptr);
    const auto warnings = applySettings (*processor, parse (args).parameters);

    auto* parameter = findParameter (*processor, c.id);
    ASSERT_NE (parameter, nullptr);
    EXPECT_NEAR (currentValue (*parameter), c.expected, 1.0e-4f);
    // What the audio thread reads is what was set.
    EXPECT_NEAR (processor->apvts.getRawParameterValue (c.id)->load(), c.expected, 1.0e-4f);

    // The streamed message is evaluated only when the check fails, so front() is not reached with
    // an empty list.
    if (c.warningMentions == nullptr)
        EXPECT_TRUE (warnings.empty()) << warnings.front();
    else
    {
        ASSERT_EQ (warnings.size(), 1u);
        EXPECT_NE (warnings[0].find (c.warningMentions), std::string::npos) << warnings[0];
    }
}

// Snapping is silent and clamping is not: a release of 7.3 becomes 7.5 and an hpf of 12.4 becomes
// 12 with no warning, while an attack of 0.001 is raised to 0.01 and warns. The last row repeats
// an option, and the later value wins.
INSTANTIATE_TEST_SUITE_P (
    Table,
    RenderParameterTable,
    ::testing::Values (ParameterCase { { "--mode", "opto" }, kelvo::ids::mode, 1, nullptr },
                       ParameterCase { { "--mode", "fet" }, kelvo::ids::mode, 2, nullptr },
                       ParameterCase { { "--input", "-7.25" }, kelvo::ids::input, -7.25f, nullptr },
                       ParameterCase { { "--input", "40" }, kelvo::ids::input, 18, "using 18" },
                       ParameterCase { { "--threshold", "-100" }, kelvo::ids::threshold, -60, "using -60" },
                       ParameterCase { { "--threshold", "3" }, kelvo::ids::threshold, 0, "using 0" },
                       ParameterCase { { "--ratio", "50" }, kelvo::ids::ratio, 30, "using 30" },
                       ParameterCase { { "--ratio", "0.5" }, kelvo::ids::ratio, 1, "using 1" },
                       ParameterCase { { "--attack", "0.0123" }, kelvo::ids::attack, 0.012f, nullptr },
                       ParameterCase { { "--attack", "0.001" }, kelvo::ids::attack, 0.01f, "using 0.01" },
                       ParameterCase { { "--release", "7.3" }, kelvo::ids::release, 7.5f, nullptr },
                       ParameterCase { { "--release", "5000" }, kelvo::ids::release, 2000, "using 2000" },
                       ParameterCase { { "--knee", "-1" }, kelvo::ids::knee, 0, "using 0" },
                       ParameterCase { { "--makeup", "24" }, kelvo::ids::makeup, 24, nullptr },
                       ParameterCase { { "--mix", "150" }, kelvo::ids::mix, 100, "using 100" },
                       ParameterCase { { "--hpf", "12.4" }, kelvo::ids::hpf, 12, nullptr },
                       ParameterCase { { "--hpf", "1000" }, kelvo::ids::hpf, 300, "using 300" },
                       ParameterCase { { "--auto-release", "on" }, kelvo::ids::autoRel, 1, nullptr },
                       ParameterCase { { "--auto-gain", "on" }, kelvo::ids::autoGain, 1, nullptr },
                       ParameterCase { { "--ratio", "2", "--ratio", "3" }, kelvo::ids::ratio, 3, nullptr }));

// Renders the same input with very different block sizes and expects the same audio as with 512.
// Each mode comes with options that carry state across blocks, such as the filter or auto release,
// where a dependence on block edges would show.
TEST_F (RenderTest, BlockSizeDoesNotChangeTheAudio)
{
    const auto in = input();

    const std::vector<std::vector<std::string>> settings {
        { "--mode", "vca" },
        { "--mode", "opto", "--auto-release", "on", "--hpf", "120", "--release", "30" },
        { "--mode", "fet", "--auto-gain", "on", "--attack", "0.05", "--mix", "70" },
    };

    for (const auto& s : settings)
    {
        // Each call overwrites block.wav, which is fine because renderTo() has already loaded the
        // earlier result into memory.
        auto withBlock = [&] (const char* block) {
            auto args = s;
            args.insert (args.end(), { "--block", block, in });
            return renderTo ("block.wav", args);
        };

        const auto reference = withBlock ("512");
        // One frame at a time, a size that does not divide 48000, a large one, and one longer than
        // the file, which puts the whole input in a single block.
        for (const char* block : { "1", "37", "4096", "65536" })
            EXPECT_TRUE (sameAudio (reference, withBlock (block))) << s[1] << " with --block " << block;
    }
}

juce::MemoryBlock stateOf (KelvoAudioProcessor& processor)
{
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    return state;
}

// Reads every id in kelvo::ids::all into a map, so two processors can be compared whole and one
// entry can be changed for an expected result. Each id must exist in the processor, since the
// lookup is dereferenced directly.
std::map<std::string, float> parameterValues (KelvoAudioProcessor& processor)
{
    std::map<std::string, float> values;
    for (const char* id : kelvo::ids::all)
        values[id] = currentValue (*findParameter (processor, id));
    return values;
}

// Loads the file into a new processor, so a value the state failed to carry would show up as that
// parameter's default.
std::map<std::string, float> loadedValues (const juce::File& stateFile)
{
    auto processor = createProcessor();
    const auto bytes = fileBytes (stateFile);
    processor->setStateInformation (bytes.getData(), static_cast<int> (bytes.getSize()));
    return parameterValues (*processor);
}

// Saves a state, renders from it, and compares both the state written again and the audio with the
// same settings given as options. A last render adds --ratio 2 on top of the state, and only that
// value may differ.
TEST_F (RenderTest, StateRoundTripsAndTheCommandLineOverridesIt)
{
    const auto in = input();

    // A state as the app saves it: the processor's own blob, written to a file.
    auto source = createProcessor();
    // The two names at the end just complete the command line; nothing is read or written under
    // them.
    applySettings (*source, parse ({ "--mode", "fet", "--threshold", "-33", "--ratio", "7", "--auto-gain", "on", "--hpf", "90",
                                     "a", "b.wav" })
                                .parameters);
    const auto saved = stateOf (*source);
    ASSERT_TRUE (folder.file ("app.state").replaceWithData (saved.getData(), saved.getSize()));

    const auto fromState = renderTo ("state.wav", { "--state", folder.path ("app.state"), "--save-state",
                                                    folder.path ("round.state"), in });
    // Compared as parameter values, not bytes, so the two blobs may differ in layout.
    EXPECT_EQ (loadedValues (folder.file ("round.state")), parameterValues (*source));

    // The state drives the audio, not just the saved copy.
    const auto fromOptions = renderTo ("options.wav", { "--mode", "fet", "--threshold", "-33", "--ratio", "7", "--auto-gain", "on",
                                                        "--hpf", "90", in });
    EXPECT_TRUE (sameAudio (fromOptions, fromState));

    renderTo ("override.wav", { "--state", folder.path ("app.state"), "--ratio", "2", "--save-state",
                                folder.path ("override.state"), in });
    // Starts from the state's values, where the ratio is 7, and replaces that one; the rest must
    // survive the override.
    auto expected = parameterValues (*source);
    expected[kelvo::ids::ratio] = 2.0f;
    EXPECT_EQ (loadedValues (folder.file ("override.state")), expected);
}

// Checks the bytes that mark the blob, then loads it and checks the values. The ratio is asked for
// as 50 to show that the state holds what the processor used, not what was typed.
TEST_F (RenderTest, SavedStateIsAKelvoBlobThatLoadsInTheProcessor)
{
    const auto in = input();
    renderTo ("out.wav", { "--mode", "opto", "--ratio", "50", "--release", "333", "--auto-release", "on", "--mix", "40",
                           "--save-state", folder.path ("saved.state"), in });

    const auto bytes = fileBytes (folder.file ("saved.state"));
    // JUCE's binary form of XML is a four-byte marker, a four-byte length, the text and a closing
    // zero byte, so anything above nine bytes has some text in it.
    ASSERT_GT (bytes.getSize(), 9u);
    EXPECT_EQ (std::memcmp (bytes.getData(), "VC2!", 4), 0);
    EXPECT_EQ (static_cast<const char*> (bytes.getData())[bytes.getSize() - 1], 0);

    const auto values = loadedValues (folder.file ("saved.state"));
    EXPECT_EQ (values.at (kelvo::ids::mode), 1.0f);
    EXPECT_EQ (values.at (kelvo::ids::ratio), 30.0f); // the clamped value, as used
    EXPECT_EQ (values.at (kelvo::ids::release), 333.0f);
    EXPECT_EQ (values.at (kelvo::ids::autoRel), 1.0f);
    EXPECT_EQ (values.at (kelvo::ids::mix), 40.0f);
    EXPECT_EQ (values.at (kelvo::ids::threshold), -18.0f); // untouched default
}

// Renders four channels at once and the first two alone. Channels 0 and 1 must equal the stereo
// render, and channels 2 and 3 must equal the input, sample for sample.
TEST_F (RenderTest, ChannelsBeyondTwoPassThroughAndTheFirstTwoAreCompressedAsStereo)
{
    const auto four = input (4, "four.wav");
    const auto original = readAudio (folder.file ("four.wav")).samples;

    juce::AudioBuffer<float> firstTwo (2, frames);
    // Copied from the decoded four-channel file, so both renders start from identical samples and
    // exact equality is a fair demand.
    for (int c = 0; c < 2; ++c)
        firstTwo.copyFrom (c, 0, original, c, 0, frames);
    writeAudio (folder.file ("two.wav"), firstTwo, sampleRate, 32);

    const auto rendered = renderTo ("four-out.wav", { "--ratio", "10", four });
    ASSERT_EQ (rendered.getNumChannels(), 4);
    // Counted before the stereo render below, so the single note belongs to the four-channel one.
    ASSERT_EQ (reporter.notes.size(), 1u);
    EXPECT_NE (reporter.notes[0].find ("4 channels"), std::string::npos) << reporter.notes[0];

    const auto stereo = renderTo ("two-out.wav", { "--ratio", "10", folder.path ("two.wav") });

    for (int c = 0; c < 4; ++c)
        for (int i = 0; i < frames; ++i)
        {
            const float expected = c < 2 ? stereo.getSample (c, i) : original.getSample (c, i);
            ASSERT_EQ (rendered.getSample (c, i), expected) << "channel " << c << " frame " << i;
        }
}

TEST_F (RenderTest, MonoIsCompressedByItsOwnLevel)
{
    // A mono file and a stereo file with that signal on both sides have the same detector level,
    // so each stereo channel must equal the mono render; a mono file mistreated as half of a
    // stereo pair (a silent partner) would not.
    const auto signal = makeTestSignal (1, frames, sampleRate);
    juce::AudioBuffer<float> doubled (2, frames);
    doubled.copyFrom (0, 0, signal, 0, 0, frames);
    doubled.copyFrom (1, 0, signal, 0, 0, frames);
    writeAudio (folder.file ("mono.wav"), signal, sampleRate, 32);
    writeAudio (folder.file ("dual.wav"), doubled, sampleRate, 32);

    for (const char* mode : { "vca", "fet" })
    {
        const auto mono = renderTo ("mono-out.wav", { "--mode", mode, "--threshold", "-30", folder.path ("mono.wav") });
        const auto dual = renderTo ("dual-out.wav", { "--mode", mode, "--threshold", "-30", folder.path ("dual.wav") });
        ASSERT_EQ (mono.getNumChannels(), 1);
        // Compared with the second side of the stereo render, the one a mono file does not have.
        for (int i = 0; i < frames; ++i)
            ASSERT_EQ (mono.getSample (0, i), dual.getSample (1, i)) << mode << " frame " << i;
    }
}

// Splits on every comma and knows nothing of quoting, so it suits cells that hold no commas. An
// empty cell at the end of a line is dropped, and a blank line gives an empty row.
std::vector<std::vector<std::string>> readCsv (const juce::File& file)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream in (file.loadFileAsString().toStdString());
    for (std::string line; std::getline (in, line);)
    {
        std::vector<std::string> cells;
        std::istringstream cellsIn (line);
        for (std::string cell; std::getline (cellsIn, cell, ',');)
            cells.push_back (cell);
        rows.push_back (cells);
    }
    return rows;
}

TEST_F (RenderTest, MetersCsvHasOneRowPerBlockWithTheProcessorsMeterValues)
{
    // A steady 0.5 (-6.02 dBFS) in FET mode (peak detector, knee held at 3 dB) settles at
    // 0.75 x 11.98 dB = 8.985 dB of gain reduction; the output peak is then 0.5 x 10^(-8.985/20).
    constexpr int length = 10000, block = 300;
    juce::AudioBuffer<float> steady (2, length);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (steady.getWritePointer (c), 0.5f, length);
    writeAudio (folder.file ("steady.wav"), steady, sampleRate, 32);

    renderTo ("out.wav", { "--mode", "fet", "--block", std::to_string (block), "--meters", folder.path ("m.csv"),
                           folder.path ("steady.wav") });

    const auto rows = readCsv (folder.file ("m.csv"));
    // Rounds up: (10000 + 299) / 300 is 34, that is 33 full blocks and a last one of 100 frames.
    const int expectedBlocks = (length + block - 1) / block; // the last block is short
    // One more row than blocks, for the heading.
    ASSERT_EQ (rows.size(), static_cast<size_t> (expectedBlocks + 1));
    // The original three columns come first, so readers of the older file keep working.
    EXPECT_EQ (rows[0], (std::vector<std::string> { "block", "gainReduction", "output", "seconds", "gain_reduction_db", "output_db" }));

    for (int b = 0; b < expectedBlocks; ++b)
    {
        const auto& row = rows[static_cast<size_t> (b + 1)];
        ASSERT_EQ (row.size(), 6u);
        EXPECT_EQ (row[0], std::to_string (b));
        // The end of the block, when the meters were read; the last block is short.
        EXPECT_NEAR (std::strtod (row[3].c_str(), nullptr), std::min ((b + 1) * block, length) / sampleRate, 1.0e-7);
        // gainReduction is the reduction as a share of 24 dB, so multiplying by 24 must give the
        // decibel column: 0.3744 is about 8.985 dB.
        EXPECT_NEAR (std::strtod (row[4].c_str(), nullptr), std::strtod (row[1].c_str(), nullptr) * 24.0, 1.0e-5);
        for (size_t v = 1; v < 3; ++v)
        {
            const double value = std::strtod (row[v].c_str(), nullptr);
            EXPECT_GE (value, 0.0);
            EXPECT_LE (value, 1.0);
            // Nine significant digits: printing the value that way gives back the same text.
            char again[32];
            // Goes through float first, because nine digits identify a float exactly but not a
            // double.
            std::snprintf (again, sizeof (again), "%.9g", static_cast<double> (static_cast<float> (value)));
            EXPECT_EQ (row[v], again);
        }
    }

    // The last block, by which time the gain reduction has settled on the steady level.
    const auto& last = rows.back();
    // The level is 18 dB threshold plus -6.02 dB, so 11.98 dB over; at the default ratio of 4,
    // three quarters of that is taken off. Both the threshold and the ratio here are the
    // processor's defaults.
    const double gainReductionDb = 0.75 * (20.0 * std::log10 (0.5) + 18.0);
    const double outputPeakDb = 20.0 * std::log10 (0.5) - gainReductionDb;
    EXPECT_NEAR (std::strtod (last[1].c_str(), nullptr), gainReductionDb / 24.0, 1.0e-4);
    // The output meter maps -60..0 dB to 0..1: a peak of about -15.005 dB reads as about 0.7499.
    EXPECT_NEAR (std::strtod (last[2].c_str(), nullptr), (outputPeakDb + 60.0) / 60.0, 1.0e-4);
    EXPECT_NEAR (std::strtod (last[4].c_str(), nullptr), gainReductionDb, 2.0e-3);
    EXPECT_NEAR (std::strtod (last[5].c_str(), nullptr), outputPeakDb, 2.0e-3);

    // With mix 0 nothing is reduced in the output: a 0.5 peak reads about 0.8997.
    renderTo ("dry.wav", { "--mix", "0", "--meters", folder.path ("dry.csv"), folder.path ("steady.wav") });
    EXPECT_NEAR (std::strtod (readCsv (folder.file ("dry.csv")).back()[2].c_str(), nullptr), 0.899657, 1.0e-5);
    EXPECT_NEAR (std::strtod (readCsv (folder.file ("dry.csv")).back()[5].c_str(), nullptr), 20.0 * std::log10 (0.5), 1.0e-5);
}

// output_db is the block's own peak, beyond the meter's -60..0 dB: quiet passages still plot,
// and silence reads as minus infinity rather than a made-up floor.
TEST_F (RenderTest, MetersOutputDecibelsFollowThePeakBeyondTheMetersRange)
{
    juce::AudioBuffer<float> quiet (1, 2048);
    quiet.clear();
    juce::FloatVectorOperations::fill (quiet.getWritePointer (0), 0.0001f, 1024); // -80 dBFS, then silence
    writeAudio (folder.file ("quiet.wav"), quiet, sampleRate, 32);

    renderTo ("out.wav", { "--mix", "0", "--block", "1024", "--meters", folder.path ("q.csv"), folder.path ("quiet.wav") });
    const auto rows = readCsv (folder.file ("q.csv"));
    // The heading and two blocks of 1024 frames, the first at -80 dBFS and the second silent.
    ASSERT_EQ (rows.size(), 3u);
    // The meter stops at its lower end, -60 dB, so -80 dB reads as exactly 0 while output_db
    // beside it keeps the real level.
    EXPECT_EQ (rows[1][2], "0");
    EXPECT_NEAR (std::strtod (rows[1][5].c_str(), nullptr), -80.0, 1.0e-4);
    EXPECT_EQ (rows[2][5], "-inf");
}

// Renders a 16-bit and a float input to several formats and checks what the output file says of
// itself. Without --bits the input's format is kept where possible; FLAC takes the float input as
// 24-bit, and --bits 32 makes a 16-bit input float.
TEST_F (RenderTest, OutputKeepsRateChannelsAndSampleFormatUnlessAsked)
{
    juce::AudioBuffer<float> signal = makeTestSignal (2, 4410, 44100.0);
    writeAudio (folder.file ("in16.wav"), signal, 44100.0, 16);
    writeAudio (folder.file ("inf.wav"), signal, 44100.0, 32);

    struct Case
    {
        const char* input;
        // Options placed before INPUT; empty where the output should simply follow the input.
        std::vector<std::string> extra;
        const char* output;
        int bits;
        bool isFloat;
    };
    const std::vector<Case> cases {
        { "in16.wav", {}, "a.wav", 16, false },
        { "inf.wav", {}, "b.wav", 32, true },
        { "in16.wav", {}, "c.flac", 16, false },
        { "inf.wav", {}, "d.flac", 24, false },
        { "inf.wav", {}, "e.aiff", 32, true }, // AIFF-C fl32
        { "in16.wav", { "--bits", "24" }, "f.aif", 24, false },
        { "in16.wav", { "--bits", "32" }, "g.wav", 32, true },
    };

    for (const auto& c : cases)
    {
        // The reporter is shared by all the cases, so notes from an earlier one would be counted
        // again.
        reporter.notes.clear();
        auto args = c.extra;
        args.push_back (folder.path (c.input));
        renderTo (c.output, args);
        const auto out = readAudio (folder.file (c.output));
        EXPECT_EQ (out.sampleRate, 44100.0) << c.output;
        EXPECT_EQ (out.samples.getNumChannels(), 2) << c.output;
        EXPECT_EQ (out.samples.getNumSamples(), 4410) << c.output;
        EXPECT_EQ (out.bits, c.bits) << c.output;
        EXPECT_EQ (out.isFloat, c.isFloat) << c.output;
        // A float input that the format cannot keep is said so.
        EXPECT_EQ (reporter.notes.size(), std::string (c.input) == "inf.wav" && c.bits != 32 ? 1u : 0u) << c.output;
    }
}

// A file with channels but no frames is still a successful render: the output exists with no
// samples, and the meters file has its heading and no rows.
TEST_F (RenderTest, EmptyInputGivesAnEmptyOutput)
{
    writeAudio (folder.file ("empty.wav"), juce::AudioBuffer<float> (2, 0), sampleRate, 24);
    const auto out = renderTo ("empty-out.wav", { "--meters", folder.path ("empty.csv"), folder.path ("empty.wav") });
    EXPECT_EQ (out.getNumSamples(), 0);
    EXPECT_EQ (readCsv (folder.file ("empty.csv")).size(), 1u);
}

TEST_F (RenderTest, CancelledRenderLeavesNothing)
{
    const auto in = input();
    // Set before the render starts, so the outcome does not depend on timing.
    std::atomic<bool> cancel { true };
    auto options = parse ({ "--meters", folder.path ("m.csv"), in, folder.path ("out.wav") });
    const auto result = render (options, reporter, &cancel);
    EXPECT_FALSE (result.ok);
    EXPECT_TRUE (result.interrupted);
    // Neither OUTPUT, the meters file nor a temporary one may remain beside the input.
    EXPECT_EQ (folder.listing(), (std::vector<std::string> { "in.wav" }));
}

// A folder appearing under OUTPUT's name while the render runs makes OUTPUT's rename fail at the
// very end, after every other file was ready to take its name.
class OutputBlockingReporter : public Reporter
{
public:
    explicit OutputBlockingReporter (juce::File outputToBlock) : output (std::move (outputToBlock)) {}
    // Creating a file inside OUTPUT's path makes JUCE create the missing parent folder, which then
    // holds the name. Later calls find the file there and change nothing.
    void progress (long long, long long, double, double) override { output.getChildFile ("x").create(); }

private:
    // Must be the same path the render is given as OUTPUT, or nothing is blocked.
    juce::File output;
};

// The single form's --report appears together with OUTPUT or not at all.
TEST_F (RenderTest, ReportIsCommittedTogetherWithOutput)
{
    // The first round lets the render finish; the second makes OUTPUT's rename fail and expects
    // the report to be held back with it.
    const auto in = input();
    for (const bool outputBlocked : { false, true })
    {
        SCOPED_TRACE (outputBlocked ? "OUTPUT cannot take its name" : "OUTPUT can take its name");
        // Clears what the earlier round left, so a report found in the second round could only
        // come from that round. deleteRecursively() removes a file as well as a folder.
        folder.file ("out.wav").deleteRecursively();
        folder.file ("report.csv").deleteFile();
        {
            // Opened here and handed to render() by pointer, so it stays owned by this scope. The
            // scope ends before the checks below, and a report that was not committed has to be
            // gone by then.
            PendingFile report (folder.file ("report.csv"));
            std::string error;
            ASSERT_TRUE (report.open (error)) << error;
            OutputBlockingReporter blocking (folder.file ("out.wav"));
            const auto options = parse ({ "--report", folder.path ("report.csv"), in, folder.path ("out.wav") });
            // The two calls differ only in the reporter: the blocking one spoils OUTPUT's name
            // during progress, the ordinary one just collects.
            const auto result = outputBlocked ? render (options, blocking, nullptr, &report) : render (options, reporter, nullptr, &report);
            EXPECT_EQ (result.ok, ! outputBlocked) << result.error;
        }
        if (outputBlocked)
        {
            EXPECT_FALSE (folder.file ("report.csv").exists());
            EXPECT_EQ (folder.listing(), (std::vector<std::string> { "in.wav", "out.wav" })); // out.wav: the folder
        }
        else
        {
            const auto rows = readCsv (folder.file ("report.csv"));
            // The heading and one row for the single input, which starts with the input and output
            // paths as they were given.
            ASSERT_EQ (rows.size(), 2u);
            EXPECT_EQ (rows[1][0], in);
            EXPECT_EQ (rows[1][1], folder.path ("out.wav"));
            EXPECT_TRUE (folder.file ("out.wav").existsAsFile());
        }
    }
}
} // namespace
