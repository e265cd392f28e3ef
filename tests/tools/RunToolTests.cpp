// The suite's way of running the built tool: as root it drops to the user nobody for the
// permission cases, and a tree nobody cannot enter (a clone in root's home, mode 700) must not
// turn those cases into silent failures to start the tool.
#include <gtest/gtest.h>

#include "render/support/RenderTestSupport.h"

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo::render::test
{
namespace
{
// A folder only its owner may enter, with a copy of the built tool inside.
struct LockedTree
{
    LockedTree()
    {
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kelvo-locked-tree-XXXXXX").getFullPathName().toStdString();
        if (::mkdtemp (pattern.data()) == nullptr)
            return;
        folder = juce::File (pattern);
        ::chmod (pattern.c_str(), 0700);
        const auto copy = folder.getChildFile ("build").getChildFile ("kelvo-render");
        if (copy.getParentDirectory().createDirectory() && juce::File (KELVO_RENDER_BINARY).copyFileTo (copy))
            ::chmod (copy.getFullPathName().toRawUTF8(), 0755);
        tool = copy.getFullPathName().toStdString();
    }
    ~LockedTree()
    {
        if (folder != juce::File())
            folder.deleteRecursively();
    }

    juce::File folder;
    std::string tool;
};

TEST (RunTool, WithoutPrivilegesRunsAToolUnderAFolderNobodyCannotEnter)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root drops to the user nobody";
    const LockedTree tree;
    ASSERT_TRUE (juce::File (tree.tool).existsAsFile()) << tree.tool;

    RunSettings settings;
    settings.withoutPrivileges = true;
    settings.binary = tree.tool;
    const auto result = runTool ({ "--version" }, settings);

    ASSERT_EQ (result.notRun, "");
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.out.rfind ("kelvo-render ", 0), 0u) << result.out;
}

TEST (RunTool, AToolThatCannotStartIsReportedAsSuch)
{
    RunSettings settings;
    settings.binary = "/nonexistent/kelvo-render";
    const auto result = runTool ({ "--version" }, settings);

    EXPECT_EQ (result.exitCode, 127);
    EXPECT_NE (result.err.find ("cannot run /nonexistent/kelvo-render: No such file or directory"), std::string::npos) << result.err;
    EXPECT_TRUE (result.out.empty()) << result.out;
}

TEST (RunTool, WithoutPrivilegesAMissingToolIsNotRunAndSaysWhy)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root drops to the user nobody";
    RunSettings settings;
    settings.withoutPrivileges = true;
    settings.binary = "/nonexistent/kelvo-render";
    const auto result = runTool ({ "--version" }, settings);

    EXPECT_NE (result.notRun.find ("the user nobody cannot run /nonexistent/kelvo-render"), std::string::npos) << result.notRun;
}
} // namespace
} // namespace kelvo::render::test
