// What a killed run leaves: its temporary files name their run, and a later run in the folder
// removes those whose run has certainly ended, and nothing else.
#include <gtest/gtest.h>

#include "render/files/Debris.h"
#include "render/support/RenderTestSupport.h"

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
TEST (TemporaryNames, NameTheirRunAndNothingElseIsTakenForOne)
{
    juce::Random random (7);
    const auto own = fs::thisProcess();
    const auto name = ".out.flac" + temporaryTag (random, ".tmp");
    const auto owner = ownerOfTemporary (name);
    ASSERT_TRUE (owner.has_value()) << name;
    EXPECT_EQ (owner->id, own.id);
    EXPECT_EQ (owner->started, own.started);
    EXPECT_EQ (owner->machine, own.machine);
    EXPECT_NE (own.started, 0u) << "the start time tells a reused process id apart";

    for (const char* notOurs : { "out.flac.kelvo-render-4242-1a2b-9f8e7d6c-0123abcd.tmp",   // not hidden
                                 ".out.flac.kelvo-render-4242-1a2b-9f8e7d6c-0123abcd.old",  // a replaced file kept aside
                                 ".out.flac.kelvo-render-4242-1a2b-9f8e7d6c-0123abcd.tmp~", // another program's copy
                                 ".out.flac.kelvo-render-0123456789abcdef.tmp",             // names that held no run
                                 ".out.flac.kelvo-render-4242-1a2b-9f8e7d6c.tmp",
                                 ".out.flac.kelvo-render-4242-1a2b-9f8e7d6c-0123abcd-1.tmp",
                                 ".out.flac.kelvo-render-42x2-1a2b-9f8e7d6c-0123abcd.tmp",
                                 ".out.flac.kelvo-render-4242-1A2B-9f8e7d6c-0123abcd.tmp",
                                 ".out.flac.kelvo-render-4242-1a2b-9f8e7d6-0123abcd.tmp",
                                 ".out.flac.kelvo-render--1a2b-9f8e7d6c-0123abcd.tmp",
                                 ".kelvo-render-4242-1a2b-9f8e7d6c-0123abcd.tmp",
                                 ".notes.tmp" })
        EXPECT_FALSE (ownerOfTemporary (notOurs).has_value()) << notOurs;
}

TEST (TemporaryNames, OnlyARunThatCertainlyEndedCountsAsGone)
{
    const auto own = fs::thisProcess();
    EXPECT_TRUE (fs::mayStillRun (own));

    auto reused = own; // the same id, another start: the id was given to a later process
    reused.started += 1;
    EXPECT_FALSE (fs::mayStillRun (reused));

    auto elsewhere = reused; // another machine's process is never judged here
    elsewhere.machine ^= 1u;
    EXPECT_TRUE (fs::mayStillRun (elsewhere));

    const pid_t child = ::fork();
    if (child == 0)
        ::_exit (0);
    ASSERT_GT (child, 0);
    ::waitpid (child, nullptr, 0);
    auto ended = own;
    ended.id = static_cast<std::uint64_t> (child);
    EXPECT_FALSE (fs::mayStillRun (ended));
}

// A render long enough to be caught in the middle, and a short one to run after it.
struct DebrisFolder
{
    DebrisFolder()
    {
        in.createDirectory();
        out.createDirectory();
        writeAudio (in.getChildFile ("long.wav"), makeTestSignal (2, 48000 * 60, 48000.0), 48000.0, 16);
        writeAudio (in.getChildFile ("short.wav"), makeTestSignal (2, 4800, 48000.0), 48000.0, 16);
        // What is not a temporary file of a run that ended stays, whatever its name.
        for (const char* name : { "notes.tmp", ".hidden", ".x.kelvo-render-0123456789abcdef.tmp", ".y.wav.kelvo-render-1-1-00000000-00000000.tmp" })
            out.getChildFile (name).replaceWithText ("not a render's");
        juce::Random random;
        live = out.getChildFile (".z.wav" + temporaryTag (random, ".tmp")); // this test's own process: alive
        live.replaceWithText ("a live run's");
    }

    // Starts the long render and returns once its temporary files exist, while it still runs.
    int startLongRender()
    {
        const int pid = startTool ({ "--quiet", "--normalize", "-16", path ("in/long.wav"), path ("out/long.wav") });
        // Generous: Wine takes seconds to start on a loaded machine.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        while (pid > 0 && std::chrono::steady_clock::now() < giveUp)
        {
            if (runsTemporaries() >= 2) // the output's and the first pass's
                return pid;
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
        ADD_FAILURE() << "the render's temporary files never appeared";
        return pid;
    }

    // The temporary files of the render started here: the names of temporary files but for the
    // three put there to stay. (The process id in the names is Windows' own under Wine.)
    int runsTemporaries() const
    {
        int count = 0;
        for (const auto& name : listing())
            count += name.find (".kelvo-render-") != std::string::npos ? 1 : 0;
        return count - 3;
    }

    std::vector<std::string> listing() const
    {
        std::vector<std::string> names;
        for (const auto& entry : juce::RangedDirectoryIterator (out, false, "*", juce::File::findFiles))
            names.push_back (entry.getFile().getFileName().toStdString());
        std::sort (names.begin(), names.end());
        return names;
    }

    std::string path (const char* name) const { return folder.path (name); }

    TemporaryFolder folder;
    juce::File in = folder.file ("in"), out = folder.file ("out"), live;
};

const char* const removedNote = "note: removed ";

int occurrences (const std::string& text, const std::string& part)
{
    int count = 0;
    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + 1))
        ++count;
    return count;
}

TEST (Debris, AKilledRunsTemporaryFilesGoWithTheNextRunInTheFolder)
{
    DebrisFolder f;
    const auto before = f.listing();
    const int pid = f.startLongRender();
    ASSERT_GT (pid, 0);
    ::kill (pid, SIGKILL);
    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    ASSERT_TRUE (WIFSIGNALED (status)) << "the render ended before it was killed";
    const int left = f.runsTemporaries();
    ASSERT_GE (left, 2) << "what SIGKILL leaves";

    const auto next = runTool ({ "--output-dir", f.out.getFullPathName().toStdString(), f.path ("in/short.wav") });
    ASSERT_EQ (next.exitCode, 0) << next.err;
    EXPECT_EQ (occurrences (next.err, removedNote), 1) << next.err;
    EXPECT_NE (next.err.find ("note: removed " + std::to_string (left) + " temporary files ("), std::string::npos) << next.err;
    EXPECT_NE (next.err.find ("left in '" + f.out.getFullPathName().toStdString() + "' by runs that ended before removing them"), std::string::npos)
        << next.err;

    auto expected = before;
    expected.push_back ("short.wav");
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (f.listing(), expected) << "the killed run's files gone, everything else kept";

    const auto again = runTool ({ f.path ("in/short.wav"), f.path ("out/again.wav") });
    ASSERT_EQ (again.exitCode, 0) << again.err;
    EXPECT_EQ (again.err.find (removedNote), std::string::npos) << again.err;
}

TEST (Debris, ALiveRunsTemporaryFilesStay)
{
    DebrisFolder f;
    const int pid = f.startLongRender();
    ASSERT_GT (pid, 0);
    ::kill (pid, SIGSTOP); // alive, but not getting on: its temporary files stay as they are
    const int running = f.runsTemporaries();

    const auto next = runTool ({ f.path ("in/short.wav"), f.path ("out/short.wav") });
    EXPECT_EQ (next.exitCode, 0) << next.err;
    EXPECT_EQ (next.err.find (removedNote), std::string::npos) << next.err;
    EXPECT_EQ (f.runsTemporaries(), running);
    EXPECT_TRUE (f.live.existsAsFile());

    ::kill (pid, SIGCONT);
    int status = 0;
    ASSERT_EQ (::waitpid (pid, &status, 0), pid);
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "the stopped render finishes as if nothing happened";
    EXPECT_EQ (readAudio (f.out.getChildFile ("long.wav")).samples.getNumSamples(), 48000 * 60);
    EXPECT_EQ (f.runsTemporaries(), 0);
}
} // namespace
