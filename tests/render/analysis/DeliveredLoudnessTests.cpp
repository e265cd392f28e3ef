// Lossy output is judged as it is delivered: its loudness and true peak are the decoded file's,
// and --normalize encodes again until the decoded file is on target. ffmpeg's own decoders and
// its EBU R 128 meter are the judge.
#include <gtest/gtest.h>

#include "render/analysis/LoudnessReport.h"
#include "render/analysis/Normalize.h"
#include "render/support/RenderTestSupport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <map>
#include <optional>
#include <sstream>

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
// Ten seconds of each kind of material, made by sox's repeatable random numbers.
struct Material
{
    const char* name;
    std::vector<const char*> synth; // what follows "sox -R -n -r 48000 -c 2 -b 24 FILE"
};

const std::vector<Material>& materials()
{
    static const std::vector<Material> table {
        { "tone", { "synth", "10", "sine", "440", "vol", "0.3" } },
        { "noise", { "synth", "10", "pinknoise", "vol", "0.2" } },
        // Band-limited noise in syllables: a voice's spectrum and its peaks over a low average.
        { "speech", { "synth", "10", "pinknoise", "band", "-n", "1000", "600", "tremolo", "3", "90", "vol", "0.5" } },
        { "plucked", { "synth", "0.5", "pluck", "220", "pluck", "330", "repeat", "19", "vol", "0.5" } },
    };
    return table;
}

juce::File makeMaterial (const TemporaryFolder& folder, const Material& m)
{
    const auto file = folder.get().getChildFile (juce::String (m.name) + ".wav");
    juce::StringArray command { "sox", "-R", "-n", "-r", "48000", "-c", "2", "-b", "24", file.getFullPathName() };
    for (const auto* word : m.synth)
        command.add (word);
    const auto sox = runProgram (command);
    EXPECT_TRUE (sox.notRun.empty() && file.existsAsFile()) << sox.notRun << sox.out;
    return file;
}

struct Measured
{
    double integratedLufs = 0.0, truePeakDbtp = 0.0;
};

// ffmpeg's ebur128 with true peaks, read from its frame metadata (three decimals, where its
// summary prints one); the true peak there is linear.
Measured measureWithFfmpeg (const juce::File& file)
{
    const auto ffmpeg = runProgram ({ "ffmpeg", "-nostats", "-hide_banner", "-loglevel", "error", "-i", file.getFullPathName(), "-af",
                                      "ebur128=peak=true:metadata=1,ametadata=mode=print:file=-", "-f", "null", "-" });
    EXPECT_TRUE (ffmpeg.notRun.empty()) << ffmpeg.notRun;
    Measured m;
    double peak = 0.0;
    bool found = false;
    std::istringstream lines (ffmpeg.out);
    for (std::string line; std::getline (lines, line);)
    {
        if (line.rfind ("lavfi.r128.I=", 0) == 0)
        {
            m.integratedLufs = std::stod (line.substr (13));
            found = true;
        }
        else if (line.rfind ("lavfi.r128.true_peak=", 0) == 0)
            peak = std::stod (line.substr (21));
    }
    EXPECT_TRUE (found) << ffmpeg.out.substr (0, 2000);
    m.truePeakDbtp = peak > 0.0 ? 20.0 * std::log10 (peak) : -HUGE_VAL;
    return m;
}

// The report's one row as name -> field.
std::map<std::string, std::string> reportRow (const juce::File& csv)
{
    std::istringstream text (csv.loadFileAsString().toStdString());
    std::string header, row;
    std::getline (text, header);
    std::getline (text, row);
    std::map<std::string, std::string> fields;
    std::istringstream names (header), values (row);
    for (std::string name, value; std::getline (names, name, ',');)
    {
        std::getline (values, value, ',');
        fields[name] = value;
    }
    return fields;
}

void PrintTo (const Material& m, std::ostream* os)
{
    *os << m.name;
}

struct DeliveryCase
{
    const char* output;
    std::vector<std::string> encoderOptions;
    const char* formatName;
};

std::string caseName (const Material& m, const DeliveryCase& d)
{
    auto name = std::string (m.name) + "_" + juce::File (d.output).getFileExtension().substring (1).toStdString();
    for (const auto& o : d.encoderOptions)
        for (const char c : o)
            if (std::isalnum (static_cast<unsigned char> (c)))
                name += c;
    return name;
}

void PrintTo (const DeliveryCase& d, std::ostream* os)
{
    *os << d.output;
    for (const auto& o : d.encoderOptions)
        *os << " " << o;
}

const std::vector<DeliveryCase>& deliveries()
{
    static const std::vector<DeliveryCase> table {
        { "out.mp3", {}, "MP3" },
        { "out.mp3", { "--mp3-bitrate", "192" }, "MP3" },
        { "out.ogg", {}, "Ogg Vorbis" },
        { "out.opus", {}, "Opus" },
        // The limiter holds the ceiling, so nothing stops the target; encoding's added peaks
        // lower the limiter's ceiling on the next pass.
        { "out.mp3", { "--limit" }, "MP3" },
        { "out.ogg", { "--limit" }, "Ogg Vorbis" },
        { "out.opus", { "--limit" }, "Opus" },
    };
    return table;
}

class DeliveredNormalization : public ::testing::TestWithParam<std::tuple<Material, DeliveryCase>>
{
};

constexpr double target = -16.0, ceiling = -1.0;

TEST_P (DeliveredNormalization, TheDecodedFileIsOnTargetUnderTheCeiling)
{
    const auto& [material, delivery] = GetParam();
    TemporaryFolder folder;
    const auto input = makeMaterial (folder, material);
    std::vector<std::string> args { "--normalize", "-16", "--report", folder.path ("r.csv"), input.getFullPathName().toStdString(),
                                    folder.path (delivery.output) };
    args.insert (args.end(), delivery.encoderOptions.begin(), delivery.encoderOptions.end());
    const auto result = runTool (args);
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto judged = measureWithFfmpeg (folder.file (delivery.output));
    auto row = reportRow (folder.file ("r.csv"));
    EXPECT_LE (judged.truePeakDbtp, ceiling) << result.err;
    const bool limited = ! delivery.encoderOptions.empty() && delivery.encoderOptions[0] == "--limit";
    if (row["normalize_result"] == "ceiling" && ! limited)
    {
        // The ceiling holds the file short of the target, and says so; only a limiter gets further.
        EXPECT_LT (judged.integratedLufs, target) << result.err;
        EXPECT_GT (judged.truePeakDbtp, ceiling - 0.5) << result.err;
        EXPECT_NE (result.err.find ("stopped at the -1.0 dBTP true-peak ceiling"), std::string::npos) << result.err;
    }
    else
    {
        EXPECT_EQ (row["normalize_result"], "target");
        EXPECT_NEAR (judged.integratedLufs, target, 0.1) << result.err;
    }

    // What the line and the report claim is what ffmpeg finds in the file.
    EXPECT_NEAR (std::stod (row["output_integrated_lufs"]), judged.integratedLufs, 0.05);
    // The two meters' true peaks differ by up to 0.15 dB on a plucked attack, on the same audio.
    EXPECT_NEAR (std::stod (row["output_true_peak_dbtp"]), judged.truePeakDbtp, 0.2);
    EXPECT_EQ (row["output_measured"], "decoded");
    const int passes = std::stoi (row["normalize_passes"]);
    EXPECT_GE (passes, 1);
    EXPECT_LE (passes, maxDeliveredPasses);
    EXPECT_NE (result.err.find ("measured on the decoded " + std::string (delivery.formatName) + ", " + std::to_string (passes)
                                + " encoding pass"),
               std::string::npos)
        << result.err;
    std::vector<std::string> expected { delivery.output, material.name + std::string (".wav"), "r.csv" };
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (folder.listing(), expected) << "a pass is left behind";
}

INSTANTIATE_TEST_SUITE_P (MaterialsAndEncoders, DeliveredNormalization,
                          ::testing::Combine (::testing::ValuesIn (materials()), ::testing::ValuesIn (deliveries())),
                          [] (const auto& testCase) { return caseName (std::get<0> (testCase.param), std::get<1> (testCase.param)); });

// Lossless output normalised into the limiter: what the limiter takes off the peaks it takes off
// the loudness too, so the gain is corrected and the first pass limited again until the file is
// on target, or until more gain only makes the limiter reduce more.
struct LimitedLosslessCase
{
    const char* name;
    size_t material; // in materials()
    const char* output;
    std::vector<std::string> options;
    double loudnessLufs; // the target
    const char* result;  // normalize_result
    bool limitsAgain;    // the limiter took enough off the loudness for another pass
};

void PrintTo (const LimitedLosslessCase& c, std::ostream* os)
{
    *os << c.name;
}

class LimitedLossless : public ::testing::TestWithParam<LimitedLosslessCase>
{
};

TEST_P (LimitedLossless, ReachesTheTargetUnderTheCeilingOrSaysWhyNot)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    const auto input = makeMaterial (folder, materials()[c.material]);
    std::vector<std::string> args { "--report", folder.path ("r.csv"), input.getFullPathName().toStdString(), folder.path (c.output) };
    args.insert (args.end(), c.options.begin(), c.options.end());
    const auto result = runTool (args);
    ASSERT_EQ (result.exitCode, 0) << result.err;

    const auto judged = measureWithFfmpeg (folder.file (c.output));
    EXPECT_LE (judged.truePeakDbtp, ceiling) << result.err;
    auto row = reportRow (folder.file ("r.csv"));
    EXPECT_EQ (row["normalize_result"], c.result) << result.err;
    if (std::string (c.result) == "target")
    {
        EXPECT_NEAR (judged.integratedLufs, c.loudnessLufs, 0.1) << result.err;
    }
    else
    {
        EXPECT_LT (judged.integratedLufs, c.loudnessLufs - 0.5) << result.err;
        EXPECT_NE (result.err.find ("only makes the limiter at the -1.0 dBTP true-peak ceiling reduce more"), std::string::npos) << result.err;
    }
    if (row.count ("target") > 0)
    {
        EXPECT_EQ (row["target_met"], "yes") << result.err;
    }
    EXPECT_EQ (row.count ("output_measured"), 0u);
    EXPECT_NEAR (std::stod (row["output_integrated_lufs"]), judged.integratedLufs, 0.05);
    EXPECT_EQ (result.err.find ("passes through the limiter") != std::string::npos, c.limitsAgain) << result.err;
    EXPECT_GT (std::stod (row["limit_largest_reduction_db"]), c.limitsAgain ? 1.0 : -1.0);

    std::vector<std::string> expected { c.output, materials()[c.material].name + std::string (".wav"), "r.csv" };
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (folder.listing(), expected) << "a pass is left behind";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (TargetsAndMaterials, LimitedLossless, ::testing::Values (
    LimitedLosslessCase { "SpeechStreamingWav",  2, "out.wav",  { "--target", "streaming" },                   -14.0, "target",  true },
    LimitedLosslessCase { "SpeechStreamingFlac", 2, "out.flac", { "--target", "streaming", "--bits", "16" },   -14.0, "target",  true },
    LimitedLosslessCase { "NoiseStreamingWav",   1, "out.wav",  { "--target", "streaming", "--bits", "16" },   -14.0, "target",  false },
    LimitedLosslessCase { "PluckedPodcastFlac",  3, "out.flac", { "--target", "podcast" },                     -16.0, "target",  false },
    LimitedLosslessCase { "PluckedLoudWav",      3, "out.wav",  { "--normalize", "-8", "--limit" },            -8.0,  "target",  true },
    // Plucked tones limited this hard sound no louder for more gain.
    LimitedLosslessCase { "PluckedFlattenedWav", 3, "out.wav",  { "--normalize", "-5", "--limit" },            -5.0,  "ceiling", true }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
// clang-format on

// --limit without --normalize to lossy output: encoding may still add to the peaks the limiter
// held, so the file is encoded again from the first pass under a lower ceiling.
TEST (DeliveredLoudness, TheLimiterAloneHoldsTheCeilingOnTheDecodedFile)
{
    TemporaryFolder folder;
    const auto input = makeMaterial (folder, materials()[3]);
    bool encodedAgain = false;
    for (const auto* output : { "out.opus", "out.mp3", "out.ogg" })
    {
        SCOPED_TRACE (output);
        const auto result = runTool ({ "--limit", "--makeup", "12", input.getFullPathName().toStdString(), folder.path (output) });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        const auto judged = measureWithFfmpeg (folder.file (output));
        EXPECT_LE (judged.truePeakDbtp, ceiling) << result.err;
        EXPECT_GT (judged.truePeakDbtp, ceiling - 1.0) << "the limiter was needed: " << result.err;
        encodedAgain = encodedAgain || result.err.find (" encoding passes") != std::string::npos;
    }
    EXPECT_TRUE (encodedAgain) << "no encoder overshot the limiter's ceiling: the case does not test the passes";
    EXPECT_EQ (folder.listing(), (std::vector<std::string> { "out.mp3", "out.ogg", "out.opus", "plucked.wav" })) << "a pass is left behind";
}

// --loudness alone: a lossy file's figures are its decoded file's and say so; lossless output's
// are the rendered audio's, worded as before.
TEST (DeliveredLoudness, TheLoudnessLineMeasuresWhatIsDelivered)
{
    TemporaryFolder folder;
    const auto input = makeMaterial (folder, materials()[3]);
    struct Case
    {
        const char* output;
        const char* after; // what the line says before the output's figures
    };
    for (const auto& c : { Case { "out.mp3", "; after (the decoded MP3) " }, Case { "out.opus", "; after (the decoded Opus) " },
                           Case { "out.flac", "; after " } })
    {
        SCOPED_TRACE (c.output);
        const auto result = runTool ({ "--quiet", "--loudness", "--report", folder.path ("r.csv"), input.getFullPathName().toStdString(),
                                       folder.path (c.output), "--overwrite" });
        ASSERT_EQ (result.exitCode, 0) << result.err;
        const auto at = result.out.find (c.after);
        ASSERT_NE (at, std::string::npos) << result.out;
        const double lineLufs = std::stod (result.out.substr (at + std::strlen (c.after)));
        const auto judged = measureWithFfmpeg (folder.file (c.output));
        EXPECT_NEAR (lineLufs, judged.integratedLufs, 0.1) << result.out;

        auto row = reportRow (folder.file ("r.csv"));
        const bool lossless = juce::String (c.output).endsWith (".flac");
        EXPECT_EQ (row.count ("output_measured"), lossless ? 0u : 1u);
        if (! lossless)
        {
            EXPECT_EQ (row["output_measured"], "decoded");
        }
        EXPECT_EQ (row.count ("normalize_passes"), 0u);
    }
}

// The correction from one encoding to the next, on figures given.
TEST (DeliveredLoudness, TheNextGainFollowsWhatTheDecodedFileMeasured)
{
    auto n = decideNormalization ({ -20.0, 5.0, -8.0, false }, 10.0, target, ceiling);
    ASSERT_DOUBLE_EQ (n.gainDb, 4.0);
    struct Case
    {
        const char* what;
        LoudnessFigures decoded;
        std::optional<DeliveredPass> previous;
        std::optional<double> next;
    };
    const std::vector<Case> cases {
        { "on target", { -16.04, 5.0, -4.0, false }, {}, std::nullopt },
        { "0.4 LU low", { -16.4, 5.0, -4.2, false }, {}, 4.4 },
        { "0.3 LU loud", { -15.7, 5.0, -3.8, false }, {}, 3.7 },
        // On target but over the ceiling: down to a little under it.
        { "over the ceiling", { -16.0, 5.0, -0.7, false }, {}, 4.0 - 0.45 },
        // At the ceiling by our meter, which may be over it by another's.
        { "at the ceiling", { -16.0, 5.0, -1.0, false }, {}, 4.0 - 0.15 },
        // Short of the target and just under the ceiling: the ceiling holds it there.
        { "held by the ceiling", { -16.6, 5.0, -1.2, false }, {}, std::nullopt },
        // The last step of 1 dB moved the loudness by 0.5 LU: the next step is twice the difference.
        { "half as fast as the gain", { -16.2, 5.0, -6.0, false }, DeliveredPass { 3.0, { -16.7, 5.0, -6.5, false } }, 4.4 },
        // Held back by the ceiling: the step is the true peak's, one to one, whatever the loudness did.
        { "half as fast, over the ceiling", { -16.2, 5.0, -0.5, false }, DeliveredPass { 3.0, { -16.7, 5.0, -1.5, false } }, 4.0 - 0.65 },
        { "not measured", { 0.0, 0.0, 0.0, true }, {}, std::nullopt },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto next = correctedGainDb (n, c.decoded, c.previous);
        ASSERT_EQ (next.has_value(), c.next.has_value());
        if (next)
        {
            EXPECT_NEAR (*next, *c.next, 1e-9);
        }
    }

    // With the limiter: the gain goes for the target alone, and the limiter's ceiling comes down
    // by what encoding added over the ceiling (and the kept margin under it).
    EXPECT_FALSE (correctedLimitedGainDb (n, { -16.03, 5.0, -1.2, false }));
    EXPECT_NEAR (*correctedLimitedGainDb (n, { -16.3, 5.0, -1.5, false }), 4.3, 1e-9);
    EXPECT_NEAR (*correctedLimitedGainDb (n, { -16.0, 5.0, -0.7, false }), 4.0, 1e-9);
    EXPECT_NEAR (limiterCeilingFor (n, { -16.0, 5.0, -0.7, false }, -1.0), -1.45, 1e-9);
    // The last 2 dB of gain raised the loudness by 0.3 LU: the limiter gives no more.
    const auto limited = decideNormalization ({ -20.0, 5.0, -8.0, false }, 10.0, target, ceiling, true);
    EXPECT_FALSE (correctedLimitedGainDb (limited, { -17.2, 5.0, -1.3, false }, DeliveredPass { 2.0, { -17.5, 5.0, -1.3, false }, -1.0 }, -1.0));
    // Unless the limiter's ceiling came down on that pass as well: then the slope (0.15 LU per dB)
    // is taken no flatter than where the limiter flattens.
    EXPECT_NEAR (*correctedLimitedGainDb (limited, { -17.2, 5.0, -1.3, false }, DeliveredPass { 2.0, { -17.5, 5.0, -1.3, false }, -1.0 }, -1.6),
                 4.0 + 1.2 / 0.25, 1e-9);
    // Half as fast as the gain: the next step is twice the difference.
    EXPECT_NEAR (*correctedLimitedGainDb (limited, { -16.5, 5.0, -1.3, false }, DeliveredPass { 3.0, { -17.0, 5.0, -1.3, false } }), 5.0, 1e-9);
    EXPECT_DOUBLE_EQ (limiterCeilingFor (n, { -16.3, 5.0, -1.5, false }, -1.0), -1.0);
    EXPECT_DOUBLE_EQ (limiterCeilingFor (-1.0, { 0.0, 0.0, 0.0, true }, -1.0), -1.0) << "a refused measurement moves nothing";

    // Silence is not corrected at all.
    const auto silent = decideNormalization ({ -HUGE_VAL, 0.0, -HUGE_VAL, false }, 10.0, target, ceiling);
    EXPECT_FALSE (correctedGainDb (silent, { -30.0, 0.0, -20.0, false }));
}
} // namespace
