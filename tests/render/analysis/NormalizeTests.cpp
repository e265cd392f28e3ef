// --normalize: one constant gain after the render brings the output to a loudness target, unless
// the true-peak ceiling stops it first.
#include <gtest/gtest.h>

#include "render/Render.h"
#include "render/analysis/Loudness.h"
#include "render/analysis/LoudnessReport.h"
#include "render/analysis/Normalize.h"
#include "render/support/RenderTestSupport.h"

#include <cmath>
#include <sstream>

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
// Builds sine signals, renders them with a loudness target and checks the outcome against the
// finished file instead of relying on the render's own claims. A typical test writes the result of
// tones() into a temporary folder, runs render() or the whole tool on it, then reads the output
// back through measureFile() and, for some tests, ffmpeg. The figures must agree with the target
// or the ceiling, and with the summary, the printed line and the CSV report. The gain decision and
// the command-line values are also tested directly, without audio. Several tests list the folder
// afterwards, because the first pass must not leave a scratch file behind.
constexpr double pi = 3.14159265358979323846;

// Stretches of 1 kHz sine at a level in dBFS, as the EBU conformance signals are built; a
// burst is faded in and out so that its true peak is its sample peak.
struct Tone
{
    double levelDb, seconds;
};

// Works in two passes: the first adds up the frames to size the buffer, the second fills it part
// after part. Time restarts at zero in each part, so each begins and ends at silence.
juce::AudioBuffer<float> tones (const std::vector<Tone>& parts, int channels, double rate)
{
    int total = 0;
    // Each part is rounded on its own, by the same expression as in the fill loop. If the two
    // differed, setSample could run past the end or leave undefined samples there.
    for (const auto& p : parts)
        total += static_cast<int> (std::lround (p.seconds * rate));
    juce::AudioBuffer<float> audio (channels, total);
    int start = 0;
    for (const auto& p : parts)
    {
        const int frames = static_cast<int> (std::lround (p.seconds * rate));
        const double amplitude = std::pow (10.0, p.levelDb / 20.0);
        // At most a quarter of the part goes to each fade, so a short burst still reaches full
        // level: 20 ms gets 5 ms at either end and keeps 10 ms, ten cycles of the tone, in
        // between.
        const double fade = std::min (0.05, p.seconds / 4.0);
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / rate;
            // Distance to the nearer end, which lets one formula serve both fades: gain is 0 at
            // the edge, 0.5 halfway through the fade and 1 from there inwards.
            const double edge = std::min (t, p.seconds - t);
            const double gain = edge < fade ? 0.5 - 0.5 * std::cos (pi * edge / fade) : 1.0;
            // The channel number is added to the phase in radians, so channels differ sample by
            // sample yet have the same level.
            for (int c = 0; c < channels; ++c)
                audio.setSample (c, start + i, static_cast<float> (gain * amplitude * std::sin (2.0 * pi * 1000.0 * t + c)));
        }
        start += frames;
    }
    return audio;
}

// Takes channel count and rate from the file itself, so a wrongly written format shows up in the
// figures. The check on add() is non-fatal because GoogleTest's ASSERT macros cannot be used in a
// function that returns a value.
LoudnessFigures measureFile (const juce::File& file)
{
    const auto audio = readAudio (file);
    LoudnessMeter meter (audio.samples.getNumChannels(), audio.sampleRate);
    EXPECT_TRUE (meter.add (audio.samples.getArrayOfReadPointers(), audio.samples.getNumSamples()));
    return meter.figures();
}

// ffmpeg's own EBU R 128 filter, a second opinion beside libebur128: its summary's integrated
// loudness (LUFS) and true peak (dBFS, to 0.1).
std::pair<double, double> measureWithFfmpeg (const juce::File& file)
{
    juce::ChildProcess ffmpeg;
    // The null output makes ffmpeg decode and filter the file without writing anything. Its log
    // goes to stderr, which ChildProcess captures along with stdout by default.
    EXPECT_TRUE (ffmpeg.start (juce::StringArray { "ffmpeg", "-nostats", "-hide_banner", "-i", file.getFullPathName(), "-af",
                                                   "ebur128=peak=true", "-f", "null", "-" }))
        << "ffmpeg is needed for the second measurement";
    const auto text = ffmpeg.readAllProcessOutput();
    // The filter also logs running values with the same labels while it works, so the search
    // starts after the last "Summary:".
    const auto summary = text.fromLastOccurrenceOf ("Summary:", false, false);
    // Takes the text after the label up to the next space: "I:   -23.0 LUFS" gives -23.0. The
    // match is case-sensitive, so "Peak:" passes over the heading "True peak:".
    const auto number = [&summary] (const char* label) {
        return summary.fromFirstOccurrenceOf (label, false, false).trimStart().upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
    };
    // A missing label would otherwise read as a plausible 0.0; this fails with ffmpeg's whole
    // output instead.
    EXPECT_TRUE (summary.contains ("I:") && summary.contains ("Peak:")) << text;
    return { number ("I:"), number ("Peak:") };
}

struct NormalizeCase
{
    // Also becomes part of the GoogleTest name, so it may hold only letters, digits and
    // underscores and must be unique in the table.
    const char* name;
    std::vector<Tone> signal;
    int channels;
    double rate;
    // The target is in LUFS and the ceiling in dBTP.
    double target, ceiling;
    const char* output; // its format and word length
    Normalization::Outcome expected;
};

// GoogleTest finds this by argument-dependent lookup and prints the name; without it a failure
// would show the struct's raw bytes.
void PrintTo (const NormalizeCase& c, std::ostream* os) { *os << c.name; }

class NormalizeTable : public ::testing::TestWithParam<NormalizeCase>
{
};

// Mix 0 leaves the compressor out of the sum, so the loudness before the gain is the signal's.
TEST_P (NormalizeTable, LandsOnTheTargetOrOnTheCeiling)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    writeAudio (folder.file ("in.wav"), tones (c.signal, c.channels, c.rate), c.rate, 32);

    CollectingReporter reporter;
    // std::to_string writes six decimals, so -16.0 reaches the parser as "-16.000000".
    const auto result = render (parse ({ "--mix", "0", "--normalize", std::to_string (c.target), "--true-peak-max",
                                         std::to_string (c.ceiling), folder.path ("in.wav"), folder.path (c.output) }),
                                reporter);
    ASSERT_TRUE (result.ok) << result.error;
    // Fatal, because the next line dereferences the optional.
    ASSERT_TRUE (result.summary.normalization);
    const auto& n = *result.summary.normalization;
    EXPECT_EQ (n.outcome, c.expected);

    // Measured again on the file itself, as a listener's tools would.
    const auto figures = measureFile (folder.file (c.output));
    // Whichever limit decided the gain must be met closely; the other is only bounded. A render
    // stopped at the ceiling must also miss the target by more than 0.1, or stopping was not
    // needed.
    if (c.expected == Normalization::Outcome::reachedTarget)
    {
        EXPECT_NEAR (figures.integratedLufs, c.target, 0.1);
        EXPECT_LE (figures.truePeakDbtp, c.ceiling + 0.1);
    }
    else
    {
        EXPECT_NEAR (figures.truePeakDbtp, c.ceiling, 0.1);
        EXPECT_LT (figures.integratedLufs, c.target - 0.1);
    }
    // ffmpeg's filter agrees within 0.1 as well (it prints one decimal).
    const auto [ffmpegLufs, ffmpegPeak] = measureWithFfmpeg (folder.file (c.output));
    if (c.expected == Normalization::Outcome::reachedTarget)
        EXPECT_NEAR (ffmpegLufs, c.target, 0.1);
    else
        EXPECT_NEAR (ffmpegPeak, c.ceiling, 0.1);

    // What the line and the summary claim is what the file holds.
    EXPECT_NEAR (result.summary.loudnessAfter->integratedLufs, figures.integratedLufs, 0.05);
    // Only the output name is set, so the choice between the two phrases has to come from the
    // summary.
    Options named;
    named.output = c.output;
    const auto line = summaryLine (named, result.summary);
    EXPECT_NE (line.find (c.expected == Normalization::Outcome::reachedTarget ? "normalised to" : "true-peak ceiling"), std::string::npos)
        << line;
    EXPECT_EQ (folder.listing(), (std::vector<std::string> { "in.wav", c.output })) << "the first pass is left behind";
}

using Outcome = Normalization::Outcome;
// In PodcastStereo48k the outer tones lie 13 dB under the middle one and fall to the relative
// gate, so the signal reads about -23 LUFS and needs 7 dB, which leaves its peak near -16. In
// BurstStopsAtCeiling48k the burst peaks at -6, so a ceiling of -1 leaves room for 5 dB while the
// target would need well over 10. In LowCeilingMono22k the burst already sits at the ceiling, so
// the gain ends near 0 dB.
INSTANTIATE_TEST_SUITE_P (
    TargetsCeilingsRatesAndChannels, NormalizeTable,
    ::testing::Values (
        NormalizeCase { "PodcastStereo48k", { { -36, 1 }, { -23, 4 }, { -36, 1 } }, 2, 48000.0, -16.0, -1.0, "out.wav", Outcome::reachedTarget },
        NormalizeCase { "BroadcastMono44k", { { -30, 5 } }, 1, 44100.0, -23.0, -1.0, "out.flac", Outcome::reachedTarget },
        NormalizeCase { "DownwardsStereo96k", { { -10, 3 } }, 2, 96000.0, -23.0, -2.0, "out.aiff", Outcome::reachedTarget },
        NormalizeCase { "StreamingThreeChannels", { { -28, 3 } }, 3, 48000.0, -14.0, -1.0, "out.wav", Outcome::reachedTarget },
        // A 20 ms burst 24 dB over a quiet tone hardly moves the loudness, but the gain that
        // reaches the target would put the burst far over the ceiling.
        NormalizeCase { "BurstStopsAtCeiling48k", { { -30, 3 }, { -6, 0.02 }, { -30, 3 } }, 2, 48000.0, -14.0, -1.0, "out.wav", Outcome::stoppedAtCeiling },
        NormalizeCase { "LowCeilingMono22k", { { -30, 3 }, { -6, 0.02 }, { -30, 3 } }, 1, 22050.0, -16.0, -6.0, "out.flac", Outcome::stoppedAtCeiling }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

TEST (Normalize, SilenceAndShortFilesAreReportedNotNormalised)
{
    struct Case
    {
        const char* name;
        juce::AudioBuffer<float> signal;
        Outcome expected;
        const char* says;
    };
    juce::AudioBuffer<float> silence (2, 48000);
    // A new AudioBuffer holds undefined samples until it is cleared.
    silence.clear();
    std::vector<Case> cases;
    cases.push_back ({ "silence", silence, Outcome::silent, "not normalised: the output is silent" });
    // 0.3 s is shorter than the 400 ms block that integrated loudness is gated on, so there is no
    // block to measure.
    cases.push_back ({ "short", tones ({ { -30, 0.3 } }, 2, 48000.0), Outcome::tooShort, "not normalised: too short" });

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder folder;
        writeAudio (folder.file ("in.wav"), c.signal, 48000.0, 32);
        CollectingReporter reporter;
        // The yardstick is a render without --normalize, not the input, because the compressor is
        // in the signal here. Any gain applied to the second render would make the two differ.
        const auto plain = render (parse ({ "--bits", "32", folder.path ("in.wav"), folder.path ("plain.wav") }), reporter);
        const auto result = render (parse ({ "--bits", "32", "--normalize", "-16", folder.path ("in.wav"), folder.path ("out.wav") }),
                                    reporter);
        ASSERT_TRUE (plain.ok && result.ok) << result.error;
        EXPECT_EQ (result.summary.normalization->outcome, c.expected);
        Options named;
        named.output = "out.wav";
        EXPECT_NE (summaryLine (named, result.summary).find (c.says), std::string::npos) << summaryLine (named, result.summary);
        EXPECT_TRUE (sameAudio (readAudio (folder.file ("plain.wav")).samples, readAudio (folder.file ("out.wav")).samples));
    }
}

TEST (Normalize, DecisionFollowsTheFiguresGiven)
{
    // The target asks for -16 - (-20) = 4 dB, and the peak moves from -8 to -4, still under the
    // ceiling of -1.
    const auto reach = decideNormalization ({ -20.0, 5.0, -8.0, false }, 10.0, -16.0, -1.0);
    EXPECT_EQ (reach.outcome, Outcome::reachedTarget);
    EXPECT_DOUBLE_EQ (reach.gainDb, 4.0);
    EXPECT_DOUBLE_EQ (reach.reached.truePeakDbtp, -4.0);

    // The same 4 dB would put the peak at +1, so the gain is cut to -1 - (-3) = 2 dB and the
    // loudness ends at -18. A constant gain leaves the range as it was.
    const auto ceiling = decideNormalization ({ -20.0, 5.0, -3.0, false }, 10.0, -16.0, -1.0);
    EXPECT_EQ (ceiling.outcome, Outcome::stoppedAtCeiling);
    EXPECT_DOUBLE_EQ (ceiling.gainDb, 2.0);
    EXPECT_DOUBLE_EQ (ceiling.reached.integratedLufs, -18.0);
    EXPECT_DOUBLE_EQ (ceiling.reached.rangeLu, 5.0);

    // The last flag marks figures that were never measured. Their zeros must not count as 0 LUFS,
    // which would ask for -16 dB; the gain factor stays exactly 1.
    EXPECT_EQ (decideNormalization ({ 0.0, 0.0, 0.0, true }, 10.0, -16.0, -1.0).outcome, Outcome::notMeasured);
    EXPECT_EQ (decideNormalization ({ 0.0, 0.0, 0.0, true }, 10.0, -16.0, -1.0).gain(), 1.0f);
}

TEST (Normalize, ReportCarriesTheGainAndWhatCameOfIt)
{
    TemporaryFolder folder;
    writeAudio (folder.file ("in.wav"), tones ({ { -30, 3 }, { -6, 0.02 }, { -30, 3 } }, 2, 48000.0), 48000.0, 32);
    const auto result = runTool ({ "--quiet", "--mix", "0", "--normalize", "-14", "--report", folder.path ("r.csv"),
                                   folder.path ("in.wav"), folder.path ("out.wav") });
    // Stopping at the ceiling is still a success, and it is reported on stderr even with --quiet.
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_NE (result.err.find ("stopped at the -1.0 dBTP true-peak ceiling"), std::string::npos) << result.err;

    std::istringstream csv (folder.file ("r.csv").loadFileAsString().toStdString());
    std::string header, row;
    std::getline (csv, header);
    std::getline (csv, row);
    EXPECT_EQ (header, loudnessCsvHeader (true));
    EXPECT_NE (row.find (",ceiling"), std::string::npos) << row;
    // The output's true peak in the report is the ceiling the gain stopped at.
    EXPECT_NE (row.find (",-1.00,"), std::string::npos) << row;
}

TEST (Normalize, CommandLineValues)
{
    EXPECT_EQ (parseArguments ({ "--normalize", "-16", "a.wav", "b.wav" }).options->truePeakMax, -1.0);
    EXPECT_EQ (*parseArguments ({ "--normalize", "-23", "--true-peak-max", "-2", "a.wav", "b.wav" }).options->normalize, -23.0);
    // Each row pairs arguments with a part of the expected error: out of range, not a number,
    // ceiling out of range, and a ceiling given without a target.
    for (const auto& [args, says] : std::vector<std::pair<std::vector<std::string>, std::string>> {
             { { "--normalize", "5", "a.wav", "b.wav" }, "--normalize needs a loudness in LUFS from -70 to 0, not '5'" },
             { { "--normalize", "loud", "a.wav", "b.wav" }, "--normalize needs a loudness" },
             { { "--normalize", "-16", "--true-peak-max", "1", "a.wav", "b.wav" }, "--true-peak-max needs a true peak in dBTP from -30 to 0" },
             { { "--true-peak-max", "-2", "a.wav", "b.wav" }, "--true-peak-max is the ceiling for --normalize" } })
    {
        const auto parsed = parseArguments (args);
        EXPECT_FALSE (parsed.options);
        EXPECT_NE (parsed.error.find (says), std::string::npos) << parsed.error;
    }
}
} // namespace

namespace
{
// With --output-dir every file gets its own gain: a quiet and a loud file both land on the target.
TEST (Normalize, EachFileOfABatchIsNormalisedOnItsOwn)
{
    TemporaryFolder folder;
    // Reaching -20 takes about +15 dB for the quiet file and -8 dB for the loud one. One shared
    // gain would keep them 23 dB apart, so at most one could pass.
    writeAudio (folder.file ("quiet.wav"), tones ({ { -35, 3 } }, 2, 48000.0), 48000.0, 32);
    writeAudio (folder.file ("loud.wav"), tones ({ { -12, 3 } }, 2, 48000.0), 48000.0, 32);
    ASSERT_TRUE (folder.file ("out").createDirectory());
    const auto result = runTool ({ "--quiet", "--mix", "0", "--jobs", "2", "--normalize", "-20", folder.path ("quiet.wav"),
                                   folder.path ("loud.wav"), "--output-dir", folder.path ("out") });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    for (const char* name : { "out/quiet.wav", "out/loud.wav" })
        EXPECT_NEAR (measureFile (folder.file (name)).integratedLufs, -20.0, 0.1) << name;
    EXPECT_EQ (folder.file ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 2)
        << "only the two outputs";
    // Counts hidden files too, so a leftover with a dot name, which the count above ignores, is
    // caught here.
    EXPECT_EQ (folder.file ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 2) << "no first pass left behind";
}
} // namespace

namespace
{
// Real speech, as podcasts are: half a minute of a recorded voice that speech-dispatcher
// ships, compressed with Kelvo's defaults, normalised and written as dithered 16-bit.
TEST (Normalize, RecordedSpeechLandsOnThePodcastTarget)
{
    const juce::File speech ("/usr/share/sounds/speech-dispatcher/dummy-message.wav");
    ASSERT_TRUE (speech.existsAsFile()) << "speech-dispatcher (a test package) provides the recording";
    TemporaryFolder folder;
    CollectingReporter reporter;
    const auto result = render (parse ({ "--mode", "opto", "--normalize", "-16", "--bits", "16", speech.getFullPathName().toStdString(),
                                         folder.path ("speech.wav") }),
                                reporter);
    ASSERT_TRUE (result.ok) << result.error;
    ASSERT_TRUE (result.summary.normalization);

    const auto figures = measureFile (folder.file ("speech.wav"));
    const auto [ffmpegLufs, ffmpegPeak] = measureWithFfmpeg (folder.file ("speech.wav"));
    // Either outcome is accepted, since the recording's peaks decide which limit comes first; the
    // limit that applied is then checked with both meters.
    if (result.summary.normalization->outcome == Normalization::Outcome::reachedTarget)
    {
        EXPECT_NEAR (figures.integratedLufs, -16.0, 0.1);
        EXPECT_NEAR (ffmpegLufs, -16.0, 0.1);
    }
    else
    {
        // Rules out the remaining outcomes, such as silent or too short.
        ASSERT_EQ (result.summary.normalization->outcome, Normalization::Outcome::stoppedAtCeiling);
        EXPECT_NEAR (figures.truePeakDbtp, -1.0, 0.1);
        EXPECT_NEAR (ffmpegPeak, -1.0, 0.1);
    }
}
} // namespace

namespace
{
// The first pass's scratch file goes with the render when it stops or fails.
TEST (Normalize, AStoppedRenderLeavesNoScratchFile)
{
    TemporaryFolder folder;
    writeAudio (folder.file ("in.wav"), tones ({ { -30, 1 } }, 2, 48000.0), 48000.0, 32);
    CollectingReporter reporter;
    // Set before the render starts, so it is already cancelled at its first look at the flag.
    std::atomic<bool> cancel { true };
    const auto result = render (parse ({ "--normalize", "-16", folder.path ("in.wav"), folder.path ("out.wav") }), reporter, &cancel);
    EXPECT_TRUE (result.interrupted);
    // Neither a scratch file nor a partial out.wav may remain.
    EXPECT_EQ (folder.listing(), (std::vector<std::string> { "in.wav" }));
}
} // namespace
