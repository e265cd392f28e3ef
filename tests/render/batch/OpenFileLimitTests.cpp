// Many files at once under a low limit on open files: the run never fails a file for a limit it
// would itself exceed. It raises the soft limit to the hard one and renders fewer files at once
// where even that is too low, saying so once.
#include <gtest/gtest.h>

#include "render/batch/Batch.h"
#include "render/support/RenderTestSupport.h"

#include <cstdlib>

using namespace kelvo::render::test;

namespace
{
TEST (BatchOpenFileLimit, JobsFitTheDescriptorsLeft)
{
    struct Case
    {
        std::vector<std::string> args;
        size_t files;
        long long limit;
        int threads;
    };
    const std::vector<Case> cases {
        { { "--jobs", "500" }, 1000, -1, 500 },                                 // no limit: as asked
        { { "--jobs", "500" }, 10, 1024, 10 },                                  // never more than the files
        { { "--jobs", "500" }, 1000, 1024, (1024 - 32) / 4 },                   // input, its second look, output, one spare
        { { "--jobs", "500", "--normalize", "-16" }, 1000, 64, (64 - 32) / 6 }, // and the scratch file, twice
        { { "--jobs", "1024", "--plot", ".png", "--meters", ".csv" }, 1000, 1024, (1024 - 32) / 6 },
        { { "--jobs", "8", "--normalize", "-16", "--save-state", ".s" }, 1000, 20, 1 }, // at least one
    };
    for (const auto& c : cases)
    {
        auto args = c.args;
        args.insert (args.end(), { "--output-dir", ".", "in.wav" });
        const auto options = parse (args);
        EXPECT_EQ (kelvo::render::batchThreads (options, c.files, c.limit), c.threads) << args[0] << " " << args[1] << " " << args[2] << ", limit " << c.limit;
    }
}

struct LimitCase
{
    const char* name;
    std::vector<std::string> options;
    long long soft, hard;
    const char* note; // empty: none expected; nullptr: either (Windows' limit is the C library's)
    int writtenPerInput;
};

class BatchUnderOpenFileLimit : public ::testing::TestWithParam<LimitCase>
{
};

TEST_P (BatchUnderOpenFileLimit, RendersEveryFile)
{
    const auto& c = GetParam();
    if (c.soft >= 0 && std::getenv ("KELVO_RENDER_WINDOWS_BINARY") != nullptr)
        GTEST_SKIP() << "ulimit -n is POSIX's";

    TemporaryFolder folder;
    const auto in = folder.file ("in"), out = folder.file ("out");
    ASSERT_TRUE (in.createDirectory() && out.createDirectory());
    constexpr int files = 1000;
    writeAudio (in.getChildFile ("0.wav"), makeTestSignal (2, 2400, 48000.0), 48000.0, 16);
    // Short relative names: Windows takes at most 32767 characters of command line.
    std::vector<std::string> args { "--quiet", "--output-dir", "out" };
    args.insert (args.end(), c.options.begin(), c.options.end());
    for (int i = 0; i < files; ++i)
    {
        const auto file = in.getChildFile (juce::String (i) + ".wav");
        ASSERT_TRUE (i == 0 || in.getChildFile ("0.wav").copyFileTo (file));
        args.push_back ("in/" + std::to_string (i) + ".wav");
    }

    RunSettings limited;
    limited.openFileLimit = c.soft;
    limited.openFileHardLimit = c.hard;
    limited.workingDirectory = folder.get().getFullPathName().toStdString();
    const auto result = runTool (args, limited);
    ASSERT_TRUE (result.notRun.empty()) << result.notRun;
    EXPECT_EQ (result.exitCode, 0) << result.err.substr (result.err.size() > 2000 ? result.err.size() - 2000 : 0);
    EXPECT_EQ (result.err.find ("Too many open files"), std::string::npos);
    EXPECT_NE (result.err.find ("1000 of 1000 files rendered"), std::string::npos) << result.err.substr (0, 2000);
    if (c.note != nullptr && *c.note != '\0')
    {
        EXPECT_NE (result.err.find (c.note), std::string::npos) << result.err.substr (0, 2000);
    }
    else if (c.note != nullptr)
    {
        EXPECT_EQ (result.err.find ("open-file limit"), std::string::npos) << result.err.substr (0, 2000);
    }
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles), files * c.writtenPerInput);
    EXPECT_EQ (out.getNumberOfChildFiles (juce::File::findFiles), out.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles))
        << "no temporary files left";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Table, BatchUnderOpenFileLimit, ::testing::Values (
    LimitCase { "Normalize64", { "--jobs", "500", "--normalize", "-16" }, 64, -1,
                "note: rendering 5 files at a time, not 500: the open-file limit (64) allows no more", 1 },
    LimitCase { "Normalize1024", { "--jobs", "500", "--normalize", "-16" }, 1024, -1,
                "note: rendering 165 files at a time, not 500: the open-file limit (1024) allows no more", 1 },
    LimitCase { "PlotAndMeters1024", { "--jobs", "1024", "--plot", ".png", "--meters", ".csv" }, 1024, -1,
                "note: rendering 165 files at a time, not 1000: the open-file limit (1024) allows no more", 3 },
    LimitCase { "SoftLimitRaised", { "--jobs", "500", "--normalize", "-16" }, 64, 4096, "", 1 },
    LimitCase { "EveryCompanionAsItIs", { "--jobs", "1000", "--normalize", "-16", "--plot", ".png", "--meters", ".csv",
                                          "--save-state", ".st" }, -1, -1, nullptr, 4 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
// clang-format on
} // namespace
