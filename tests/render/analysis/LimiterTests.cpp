// --limit, judged from outside: ffmpeg's true-peak meter on the delivered file, its length, and
// the bytes of a file the limiter had nothing to do on.
#include <gtest/gtest.h>

#include "render/support/RenderTestSupport.h"

#include <cmath>
#include <regex>

using namespace kelvo::render::test;

namespace
{
// ffmpeg's ebur128=peak=true summary: integrated loudness and true peak.
struct Measured
{
    double lufs = 0.0, truePeak = 0.0;
};

Measured ffmpegMeasure (const std::string& path)
{
    const auto run = runProgram ({ "ffmpeg", "-nostdin", "-hide_banner", "-i", path, "-af", "ebur128=peak=true", "-f", "null", "-" });
    std::smatch lufs, peak;
    const std::regex integrated (R"(I:\s+(-?[0-9.]+) LUFS)"), truePeak (R"(Peak:\s+(-?[0-9.]+) dBFS)");
    std::string summary = run.out.substr (std::min (run.out.size(), run.out.rfind ("Summary:")));
    EXPECT_TRUE (std::regex_search (summary, lufs, integrated)) << run.out;
    EXPECT_TRUE (std::regex_search (summary, peak, truePeak)) << run.out;
    return { lufs.empty() ? 0.0 : std::stod (lufs[1]), peak.empty() ? 0.0 : std::stod (peak[1]) };
}

long long frameCount (const std::string& path)
{
    const auto run = runProgram ({ "soxi", "-s", path });
    return std::stoll (run.out);
}

struct Case
{
    const char* name;
    const char* soxSynth; // sox's effects after "-n -r 48000 -c 2 -b 24 FILE"
    const char* target;   // --normalize's LUFS
    const char* ceiling;  // --true-peak-max
};

const Case cases[] = {
    // Speech-like: noise with syllable and phrase rhythm, peaks far above its loudness.
    // Each target is a few decibels beyond what the ceiling lets a plain gain reach.
    { "speech-like", "synth 8 pinknoise tremolo 4 90 tremolo 1.3 70 vol 0.5", "-12", "-1" },
    { "tone bursts", "synth 6 sine 1000 tremolo 2 100 vol 0.5", "-2", "-1" },
    // fs/4 at 45 degrees (12 kHz at 48 kHz): every sample 3 dB under the peaks between them.
    { "inter-sample peaks", "synth 4 sine 12000 0 12.5 vol 0.7 fade 0.05 4 0.05", "-1", "-6" },
    { "music-like", "synth 8 pluck C3 pluck E4 pluck G4 tremolo 3 60 vol 0.6", "-14", "-1" },
};

TEST (Limiter, DeliveredTruePeakStaysUnderTheCeilingByFfmpegsMeter)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TemporaryFolder folder;
        const auto source = folder.path ("in.wav"), out = folder.path ("out.wav"), unlimited = folder.path ("unlimited.wav");
        juce::StringArray sox { "sox", "-R", "-n", "-r", "48000", "-c", "2", "-b", "24", source.c_str() };
        sox.addTokens (c.soxSynth, " ", "");
        const auto made = runProgram (sox);
        if (! made.notRun.empty())
            GTEST_SKIP() << made.notRun;
        ASSERT_EQ (made.exitCode, 0) << made.out;

        const auto plain = runTool ({ source, unlimited, "--normalize", c.target, "--true-peak-max", c.ceiling });
        ASSERT_EQ (plain.exitCode, 0) << plain.err;
        const auto run = runTool ({ source, out, "--normalize", c.target, "--true-peak-max", c.ceiling, "--limit" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        // The limiter's ceiling, which a later pass lowers a little when the file's true peak
        // came within the meters' margin of the ceiling.
        std::smatch limited;
        const auto line = run.out + run.err;
        ASSERT_TRUE (std::regex_search (line, limited, std::regex (R"(limited to (-?[0-9.]+) dBTP: largest reduction)"))) << line;
        EXPECT_LE (std::stod (limited[1]), std::stod (c.ceiling)) << line;
        EXPECT_GE (std::stod (limited[1]), std::stod (c.ceiling) - 0.5) << line;

        const auto measured = ffmpegMeasure (out);
        EXPECT_LE (measured.truePeak, std::stod (c.ceiling)) << run.out;
        // The limiter lets the gain go on past where the ceiling held the plain render (what it
        // takes off the peaks leaves the loudness somewhat under the target).
        EXPECT_GT (measured.lufs, ffmpegMeasure (unlimited).lufs + 0.5) << run.out;
        EXPECT_LE (measured.lufs, std::stod (c.target) + 0.1) << run.out;
        EXPECT_EQ (frameCount (out), frameCount (source));
    }
}

TEST (Limiter, AFileThatNeverNearsTheCeilingIsTheSameBytesWithAndWithoutIt)
{
    TemporaryFolder folder;
    const auto source = folder.path ("in.wav");
    const auto made = runProgram ({ "sox", "-n", "-r", "44100", "-c", "2", "-b", "16", source.c_str(), "synth", "3", "sine", "440", "vol",
                                    "0.1" });
    if (! made.notRun.empty())
        GTEST_SKIP() << made.notRun;
    for (const auto* name : { "a.wav", "a.flac" })
    {
        SCOPED_TRACE (name);
        const auto with = folder.path ((std::string ("limited-") + name).c_str()), without = folder.path (name);
        ASSERT_EQ (runTool ({ source, without, "--normalize", "-30", "--quiet" }).exitCode, 0);
        const auto run = runTool ({ source, with, "--normalize", "-30", "--limit" });
        ASSERT_EQ (run.exitCode, 0) << run.err;
        EXPECT_NE ((run.out + run.err).find ("no reduction needed"), std::string::npos) << run.out;
        EXPECT_EQ (fileBytes (juce::File (with)), fileBytes (juce::File (without)));
    }
}

TEST (Limiter, ReportGainsItsColumnsAtTheEnd)
{
    TemporaryFolder folder;
    const auto source = folder.path ("in.wav");
    writeAudio (juce::File (source), makeTestSignal (2, 96000, 48000.0), 48000.0, 24);
    const auto report = folder.path ("report.csv");
    const auto run = runTool ({ source, folder.path ("out.wav"), "--normalize", "-12", "--limit", "--report", report, "--quiet" });
    ASSERT_EQ (run.exitCode, 0) << run.err;
    const auto csv = juce::File (report).loadFileAsString().toStdString();
    const auto header = csv.substr (0, csv.find ('\n'));
    EXPECT_EQ (header, "input,output,input_integrated_lufs,input_range_lu,input_true_peak_dbtp,output_integrated_lufs,output_range_lu,"
                       "output_true_peak_dbtp,normalize_gain_db,normalize_result,limit_largest_reduction_db,limit_share_percent");
    const std::regex row (R"(,target,([0-9]+\.[0-9]{2}),([0-9]+\.[0-9]{2})\n)");
    std::smatch figures;
    ASSERT_TRUE (std::regex_search (csv, figures, row)) << csv;
    EXPECT_GT (std::stod (figures[1]), 0.0);
    EXPECT_GT (std::stod (figures[2]), 0.0);
    EXPECT_LE (std::stod (figures[2]), 100.0);
}
} // namespace
