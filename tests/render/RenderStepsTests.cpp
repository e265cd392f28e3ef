// render()'s steps alone: what OUTPUT will be for an input and a request, and the claiming of
// every file before any work.
#include <gtest/gtest.h>

#include "render/RenderSteps.h"
#include "render/support/RenderTestSupport.h"

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
// An input that only describes itself: planning never reads audio.
class DescribedInput final : public InputAudio
{
public:
    DescribedInput (int channelCount, int bitsPerSample, bool floating)
    {
        channels = channelCount;
        sampleRate = 48000.0;
        bits = bitsPerSample;
        isFloat = floating;
    }
    // Zero frames whatever is asked, so a plan cannot depend on sample content here.
    int read (juce::AudioBuffer<float>&, int) override { return 0; }
};

struct PlanCase
{
    const char* name;
    OutputFormat format;
    int inputBits;
    bool inputFloat;
    const char* dither;
    int channels;
    int bits;
    // The sample type written and whether dither is applied: in the table, 16-bit WAV and FLAC get
    // it with no --dither given, 24-bit and float do not.
    bool integer, dithered;
    // How many notes planning must give, for instance one when FLAC widens 8-bit input to 16.
    int notes;
};

class PlanOutput : public ::testing::TestWithParam<PlanCase>
{
};
} // namespace

// Plans each table row from an input made of numbers alone, then compares the plan and the count
// of collected notes. FlacCannotKeepFloat, for example, goes in as 32-bit float and must come out
// as 24-bit integer, undithered, with one note.
TEST_P (PlanOutput, FollowsTheInputWhereTheFormatCanAndSaysWhereNot)
{
    const auto& c = GetParam();
    RenderRequest request;
    request.dither = c.dither;
    CollectingReporter reporter;
    const DescribedInput input (c.channels, c.inputBits, c.inputFloat);

    const auto plan = planOutput (request, outputFormat (c.format), input, reporter);
    // Compared by address: outputFormat() has to return the same object for the same format each
    // time.
    EXPECT_EQ (plan.format, &outputFormat (c.format));
    EXPECT_EQ (plan.bits, c.bits);
    EXPECT_EQ (plan.integer, c.integer);
    EXPECT_EQ (plan.dither, c.dithered);
    EXPECT_EQ (static_cast<int> (reporter.notes.size()), c.notes);
    // Adapting to the format is worth a note, not a warning.
    EXPECT_TRUE (reporter.warnings.empty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Table, PlanOutput, ::testing::Values (
    //        name                   format               in bits float  dither  ch  bits integer dithered notes
    PlanCase { "WavKeeps24",          OutputFormat::wav,  24, false, "",     2, 24, true,  false, 0 },
    PlanCase { "WavDithers16",        OutputFormat::wav,  16, false, "",     2, 16, true,  true,  0 },
    PlanCase { "FloatStaysFloat",     OutputFormat::wav,  32, true,  "",     2, 32, false, false, 0 },
    PlanCase { "FlacCannotKeepFloat", OutputFormat::flac, 32, true,  "",     2, 24, true,  false, 1 },
    PlanCase { "FlacWidens8",         OutputFormat::flac, 8,  false, "",     1, 16, true,  true,  1 },
    PlanCase { "DitherNoneIsHeard",   OutputFormat::aiff, 16, false, "none", 2, 16, true,  false, 0 },
    PlanCase { "OggTakesFloats",      OutputFormat::ogg,  24, false, "tpdf", 2, 16, false, false, 1 },
    PlanCase { "ThirdChannelNoted",   OutputFormat::mp3,  16, false, "",     3, 16, false, false, 1 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
// clang-format on

TEST (ClaimOutputs, AnUnwritableCompanionFailsNamingItsOptionAndLeavesNothing)
{
    const TemporaryFolder folder;
    RenderRequest request;
    request.output = folder.path ("out.wav");
    request.meters = folder.path ("m.csv");
    // A fresh folder has no missing/ inside it, so this file cannot be opened for writing, while
    // the other two can.
    request.plot = folder.path ("missing/p.png");

    ClaimedOutputs claimed;
    std::string error;
    EXPECT_FALSE (claimOutputs (request, claimed, error));
    // rfind from position 0 matches just at the start, so the message must begin with the option's
    // name.
    EXPECT_EQ (error.rfind ("--plot: ", 0), 0u) << error;
    // Assigning an empty value drops whatever was claimed before the failure; its files must go
    // with it.
    claimed = {};
    EXPECT_TRUE (folder.listing().empty());
}

TEST (ClaimOutputs, NormalisingClaimsAFirstPassBesideOutput)
{
    const TemporaryFolder folder;
    RenderRequest request;
    request.output = folder.path ("out.wav");
    request.normalize = -16.0;

    ClaimedOutputs claimed;
    std::string error;
    ASSERT_TRUE (claimOutputs (request, claimed, error)) << error;
    EXPECT_NE (claimed.output, nullptr);
    EXPECT_NE (claimed.firstPass, nullptr);
    EXPECT_EQ (claimed.meters, nullptr);
    EXPECT_EQ (folder.listing().size(), 2u); // two hidden files, neither under OUTPUT's name
    EXPECT_FALSE (folder.file ("out.wav").exists());
    // Letting go of the claims without committing them must remove both files.
    claimed = {};
    EXPECT_TRUE (folder.listing().empty());
}

// A limit alone needs the first pass for Opus and MP3 but not for WAV; normalising FLAC needs it,
// and Ogg with neither option does not.
TEST (ClaimOutputs, AFirstPassOnlyWhereOutputMayBeWrittenAgain)
{
    struct Case
    {
        const char* output;
        bool normalize, limit, firstPass;
    };
    for (const auto& c : { Case { "out.wav", false, true, false }, Case { "out.flac", true, true, true }, Case { "out.opus", false, true, true },
                           Case { "out.mp3", false, true, true }, Case { "out.ogg", false, false, false } })
    {
        SCOPED_TRACE (std::string (c.output) + (c.normalize ? " --normalize" : "") + (c.limit ? " --limit" : ""));
        // A new folder and new claims for each case. claimed is declared later, so it is destroyed
        // before the folder.
        const TemporaryFolder folder;
        RenderRequest request;
        request.output = folder.path (c.output);
        if (c.normalize)
            request.normalize = -16.0;
        request.limit = c.limit;
        ClaimedOutputs claimed;
        std::string error;
        ASSERT_TRUE (claimOutputs (request, claimed, error)) << error;
        EXPECT_EQ (claimed.firstPass != nullptr, c.firstPass);
    }
}
