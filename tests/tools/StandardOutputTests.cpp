#include <gtest/gtest.h>

#include "render/support/RenderTestSupport.h"

#include <string>
#include <vector>

using namespace kelvo::render::test;

namespace
{
// What these print is all they do: when standard output cannot take it (a full disk is what
// /dev/full stands for), the run fails saying so instead of reporting success.
TEST (RenderStandardOutput, PrintingToAFullDiskFails)
{
    if (! juce::File ("/dev/full").exists())
        GTEST_SKIP() << "no /dev/full on this system";

    for (const std::vector<std::string>& args : { std::vector<std::string> { "--help" }, { "--version" }, { "--list-params" }, { "--list-presets" } })
    {
        SCOPED_TRACE (args.front());
        RunSettings full;
        full.standardOutput = "/dev/full";
        const auto result = runTool (args, full);
        ASSERT_TRUE (result.notRun.empty()) << result.notRun;
        EXPECT_EQ (result.exitCode, 1) << result.err;
        EXPECT_NE (result.err.find ("kelvo-render: cannot write to standard output: No space left on device"), std::string::npos) << result.err;

        // The same to a file that takes it: exit 0, and nothing on stderr.
        const auto fine = runTool (args);
        EXPECT_EQ (fine.exitCode, 0) << fine.err;
        EXPECT_FALSE (fine.out.empty());
        EXPECT_EQ (fine.err, "");
    }
}

// A render prints nothing on standard output unless asked: a full one changes nothing for it.
TEST (RenderStandardOutput, RenderingIgnoresAFullStandardOutput)
{
    if (! juce::File ("/dev/full").exists())
        GTEST_SKIP() << "no /dev/full on this system";

    TemporaryFolder folder;
    writeAudio (folder.file ("in.wav"), makeTestSignal (2, 4800, 48000.0), 48000.0, 16);
    RunSettings full;
    full.standardOutput = "/dev/full";
    const auto result = runTool ({ "--quiet", folder.path ("in.wav"), folder.path ("out.wav") }, full);
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (folder.file ("out.wav").existsAsFile());
}
} // namespace
