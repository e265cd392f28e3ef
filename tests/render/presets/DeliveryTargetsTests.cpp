// --target: a named delivery target sets loudness, ceiling, limiter and lossy bitrate; explicit
// options win in any order; each file is judged against the target's own figures, and a miss
// fails the run only with --strict.
#include <gtest/gtest.h>

#include "kelvo-render/Options.h"
#include "render/presets/DeliveryTargets.h"
#include "render/support/RenderTestSupport.h"

#include <regex>

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
TEST (DeliveryTargets, TableHoldsTheDeliveryStandards)
{
    struct Expected
    {
        const char* name;
        double lufs, tolerance, ceiling;
    };
    for (const auto& e : { Expected { "podcast", -16.0, 1.0, -1.0 }, Expected { "ebu-r128", -23.0, 0.5, -1.0 },
                           Expected { "atsc-a85", -24.0, 2.0, -2.0 }, Expected { "streaming", -14.0, 1.0, -1.0 } })
    {
        const auto* t = findDeliveryTarget (e.name);
        ASSERT_NE (t, nullptr) << e.name;
        EXPECT_EQ (t->loudnessLufs, e.lufs) << e.name;
        EXPECT_EQ (t->toleranceLu, e.tolerance) << e.name;
        EXPECT_EQ (t->truePeakMaxDbtp, e.ceiling) << e.name;
        EXPECT_TRUE (t->limiter) << e.name;
        // The newline before and the space after make sure the name stands whole at the start of a
        // line of the listing, not somewhere in a description.
        EXPECT_NE (describeDeliveryTargets().find (std::string ("\n") + e.name + " "), std::string::npos);
    }
    EXPECT_EQ (findDeliveryTarget ("Podcast"), nullptr);
}

TEST (DeliveryTargets, SetTheSettingsThatExplicitOptionsOverrideInAnyOrder)
{
    const auto target = parseArguments ({ "--target", "atsc-a85", "a.wav", "b.mp3" }).options;
    ASSERT_TRUE (target);
    EXPECT_EQ (*target->normalize, -24.0);
    EXPECT_EQ (target->truePeakMax, -2.0);
    EXPECT_TRUE (target->limit);
    EXPECT_EQ (target->targetLossyKbps, 256);

    // The same options stand after the target in the first list and before it in the second. Both
    // must give -18 and -3; a parser that applied the target where it met it would fail on the
    // second.
    for (const auto& args : { std::vector<std::string> { "--target", "podcast", "--normalize", "-18", "--true-peak-max", "-3", "a.wav", "b.wav" },
                              std::vector<std::string> { "--normalize", "-18", "--true-peak-max", "-3", "--target", "podcast", "a.wav", "b.wav" } })
    {
        const auto parsed = parseArguments (args).options;
        ASSERT_TRUE (parsed);
        EXPECT_EQ (*parsed->normalize, -18.0);
        EXPECT_EQ (parsed->truePeakMax, -3.0);
        // Judged by the target's own figures, whatever the settings became.
        EXPECT_EQ (parsed->targetLufs, -16.0);
        EXPECT_EQ (parsed->targetTruePeakMaxDbtp, -1.0);
    }

    // Each text has to appear somewhere in the error, not be the whole of it, and a refused
    // command line gives no options at all.
    for (const auto& [args, says] : std::vector<std::pair<std::vector<std::string>, std::string>> {
             { { "--target", "radio", "a.wav", "b.wav" }, "no delivery target 'radio' (--list-targets lists them)" },
             { { "--strict", "a.wav", "b.wav" }, "--strict fails a run on a missed --target" } })
    {
        const auto parsed = parseArguments (args);
        EXPECT_FALSE (parsed.options);
        EXPECT_NE (parsed.error.find (says), std::string::npos) << parsed.error;
    }
}

// Speech-like material: noise in syllables, peaks well above its loudness, as a recorded voice.
std::string speech (const TemporaryFolder& folder)
{
    const auto path = folder.path ("speech.wav");
    const auto made = runProgram ({ "sox", "-n", "-r", "48000", "-c", "2", "-b", "24", path.c_str(), "synth", "8", "pinknoise", "tremolo", "4",
                                    "90", "tremolo", "1.3", "70", "vol", "0.5" });
    return made.exitCode == 0 ? path : std::string();
}

TEST (DeliveryTargets, EachTargetIsMetAsFfmpegMeasuresIt)
{
    TemporaryFolder folder;
    const auto source = speech (folder);
    if (source.empty())
        GTEST_SKIP() << "sox did not make the material";
    // Going through deliveryTargets() itself brings a newly added target under the same check.
    for (const auto& t : deliveryTargets())
    {
        SCOPED_TRACE (t.name);
        const auto out = folder.path ((std::string (t.name) + ".wav").c_str());
        const auto run = runTool ({ source, out, "--target", t.name });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_NE ((run.out + run.err).find (std::string ("meets the ") + t.name + " target"), std::string::npos) << run.err;

        const auto meter = runProgram ({ "ffmpeg", "-nostdin", "-hide_banner", "-i", out, "-af", "ebur128=peak=true", "-f", "null", "-" });
        // ebur128 also logs running figures with an I: field, so the search starts at the last
        // Summary: to get the final ones. Without a summary rfind gives npos, which min turns into
        // the text's length: substr then returns an empty string instead of throwing, and the
        // first assertion shows the whole output.
        const auto summary = meter.out.substr (std::min (meter.out.size(), meter.out.rfind ("Summary:")));
        std::smatch lufs, peak;
        ASSERT_TRUE (std::regex_search (summary, lufs, std::regex (R"(I:\s+(-?[0-9.]+) LUFS)"))) << meter.out;
        ASSERT_TRUE (std::regex_search (summary, peak, std::regex (R"(Peak:\s+(-?[0-9.]+) dBFS)"))) << meter.out;
        // Loudness may lie on either side, so podcast accepts -17 to -15 LUFS, while the peak has
        // only an upper bound.
        EXPECT_NEAR (std::stod (lufs[1]), t.loudnessLufs, t.toleranceLu);
        EXPECT_LE (std::stod (peak[1]), t.truePeakMaxDbtp);
    }
}

TEST (DeliveryTargets, AMissIsReportedAndFailsOnlyWithStrict)
{
    TemporaryFolder folder;
    const auto source = speech (folder);
    if (source.empty())
        GTEST_SKIP() << "sox did not make the material";
    const auto report = folder.path ("report.csv");
    // -30 LUFS given explicitly misses the podcast target's -16 +-1.
    const auto missed = runTool ({ source, folder.path ("quiet.wav"), "--target", "podcast", "--normalize", "-30", "--report", report });
    EXPECT_EQ (missed.exitCode, 0) << missed.err;
    EXPECT_NE ((missed.out + missed.err).find ("misses the podcast target (-16.0 LUFS +-1.0, -1.0 dBTP)"), std::string::npos) << missed.err;
    const auto csv = juce::File (report).loadFileAsString().toStdString();
    // The leading comma and the closing newline pin target and target_met as the last two columns,
    // in the header here and in the row below.
    EXPECT_NE (csv.find (",limit_largest_reduction_db,limit_share_percent,target,target_met\n"), std::string::npos) << csv;
    EXPECT_NE (csv.find (",podcast,no\n"), std::string::npos) << csv;

    // The same miss as above, so the exit code of 1 comes from --strict alone; the run at the end
    // shows that --strict lets a met target pass.
    const auto strict = runTool ({ source, folder.path ("strict.wav"), "--target", "podcast", "--normalize", "-30", "--strict" });
    EXPECT_EQ (strict.exitCode, 1) << strict.err;
    EXPECT_TRUE (juce::File (folder.path ("strict.wav")).existsAsFile()) << "the file is rendered all the same";
    const auto met = runTool ({ source, folder.path ("met.wav"), "--target", "podcast", "--strict" });
    EXPECT_EQ (met.exitCode, 0) << met.err;
}

TEST (DeliveryTargets, LossyOutputTakesTheTargetsBitrateUnlessOneIsGiven)
{
    TemporaryFolder folder;
    const auto source = speech (folder);
    if (source.empty())
        GTEST_SKIP() << "sox did not make the material";
    // Renders to the named file and gives ffprobe's bit rate in kbit/s: 256000 becomes 256. Text
    // that is no number makes atoi return 0, which matches none of the expected rates.
    const auto bitrate = [&] (const std::vector<std::string>& extra, const char* name) {
        std::vector<std::string> args { source, folder.path (name) };
        args.insert (args.end(), extra.begin(), extra.end());
        // An ASSERT would return without a value, which a lambda returning int cannot do, so a
        // failed run is recorded and the probe still goes ahead.
        EXPECT_EQ (runTool (args).exitCode, 0);
        const auto probe = runProgram ({ "ffprobe", "-v", "error", "-show_entries", "stream=bit_rate", "-of", "csv=p=0", folder.path (name) });
        return std::atoi (probe.out.c_str()) / 1000;
    };
    EXPECT_EQ (bitrate ({ "--target", "ebu-r128" }, "t.mp3"), 256);
    // The bitrate given wins after the target and, in the line below, before it.
    EXPECT_EQ (bitrate ({ "--target", "ebu-r128", "--mp3-bitrate", "96" }, "given.mp3"), 96);
    EXPECT_EQ (bitrate ({ "--mp3-bitrate", "160", "--target", "podcast" }, "before.mp3"), 160);
}
} // namespace
