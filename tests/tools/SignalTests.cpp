// SIGINT, SIGTERM and SIGHUP in the middle of a render, a signal ignored from the start, and a
// closed stdout or stderr: the built program in a child process.
#include <gtest/gtest.h>

#include "render/support/RenderTestSupport.h"

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace kelvo::render::test;

namespace
{
constexpr double sampleRate = 48000.0;
using Args = std::vector<std::string>;

struct Launch
{
    int ignoredSignal = 0;     // ignored before exec, as nohup does for SIGHUP
    bool closedStdout = false; // a pipe nobody reads any more (`... | head -1` after its line)
    bool closedStderr = false;
};

// Starts kelvo-render in `folder` and returns its pid; its output goes nowhere.
pid_t start (const Args& args, const TemporaryFolder& folder, const Launch& launch = {})
{
    std::vector<std::string> argvStrings { KELVO_RENDER_BINARY };
    argvStrings.insert (argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvStrings)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    // The read ends are closed before the child can write: every write meets a reader-less pipe.
    int outPipe[2] = { -1, -1 }, errPipe[2] = { -1, -1 };
    if ((launch.closedStdout && ::pipe (outPipe) != 0) || (launch.closedStderr && ::pipe (errPipe) != 0))
        return -1;
    for (const int readEnd : { outPipe[0], errPipe[0] })
        if (readEnd >= 0)
            ::close (readEnd);

    const auto where = folder.get().getFullPathName().toStdString();
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const int nullFd = ::open ("/dev/null", O_RDWR);
        ::dup2 (nullFd, 0);
        ::dup2 (outPipe[1] >= 0 ? outPipe[1] : nullFd, 1);
        ::dup2 (errPipe[1] >= 0 ? errPipe[1] : nullFd, 2);
        // The test runner's own dispositions are not the child's business.
        for (const int s : { SIGINT, SIGTERM, SIGHUP, SIGPIPE })
            std::signal (s, s == launch.ignoredSignal ? SIG_IGN : SIG_DFL);
        if (::chdir (where.c_str()) != 0)
            ::_exit (125);
        ::execv (argv[0], argv.data());
        ::_exit (127);
    }
    for (const int writeEnd : { outPipe[1], errPipe[1] })
        if (writeEnd >= 0)
            ::close (writeEnd);
    return pid;
}

int waitForExit (pid_t pid)
{
    int status = 0;
    if (::waitpid (pid, &status, 0) != pid)
        return -1;
    return WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
}

bool holdsTemporary (const TemporaryFolder& folder, const char* subfolder)
{
    for (const auto& entry : juce::RangedDirectoryIterator (subfolder[0] != 0 ? folder.file (subfolder) : folder.get(), false, ".*",
                                                            juce::File::findFiles, juce::File::FollowSymlinks::no))
        if (entry.getFile().getFileName().contains (".kelvo-render-"))
            return true;
    return false;
}

// Waits until the render has claimed its files, i.e. is under way; false if it never does.
bool waitForTemporary (const TemporaryFolder& folder, const char* subfolder, pid_t pid)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (holdsTemporary (folder, subfolder))
            return true;
        int status = 0;
        if (::waitpid (pid, &status, WNOHANG) == pid)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return false;
}

// Long enough to be stopped half-way: a block of one frame makes each frame a processor call.
struct LongRender
{
    LongRender()
    {
        folder.file ("out").createDirectory();
        const auto signal = makeTestSignal (2, static_cast<int> (sampleRate * 30), sampleRate);
        writeAudio (folder.file ("long.wav"), signal, sampleRate, 16);
        writeAudio (folder.file ("long2.wav"), signal, sampleRate, 16);
        listing = folder.listing();
    }

    TemporaryFolder folder;
    std::vector<std::string> listing;
};

struct SignalCase
{
    const char* name;
    int signal;
    bool batch;
    int exitCode;
};

void PrintTo (const SignalCase& c, std::ostream* os)
{
    *os << c.name;
}

class StopSignal : public ::testing::TestWithParam<SignalCase>
{
};

TEST_P (StopSignal, StopsBetweenChunksRemovesEveryTemporaryAndExitsWith128PlusTheSignal)
{
    const auto& c = GetParam();
    LongRender r;
    const Args single { "--block", "1", "--meters", "m.csv", "--report", "r.csv", "--plot", "p.png", "long.wav", "out/long.wav" };
    const Args batch { "--block", "1", "--jobs", "2", "--meters", ".csv", "--report", "r.csv", "--plot", ".png", "long.wav", "long2.wav",
                       "--output-dir", "out" };

    const pid_t pid = start (c.batch ? batch : single, r.folder);
    ASSERT_GT (pid, 0);
    ASSERT_TRUE (waitForTemporary (r.folder, "out", pid)) << "the render never got under way";
    ::kill (pid, c.signal);

    EXPECT_EQ (waitForExit (pid), c.exitCode);
    EXPECT_EQ (r.folder.listing(), r.listing) << "a temporary or a report was left beside the inputs";
    EXPECT_EQ (r.folder.file ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 0);
    EXPECT_FALSE (holdsTemporary (r.folder, "out"));
}

INSTANTIATE_TEST_SUITE_P (Table, StopSignal,
                          ::testing::Values (SignalCase { "InterruptSingle", SIGINT, false, 130 },
                                             SignalCase { "TerminateSingle", SIGTERM, false, 143 },
                                             SignalCase { "HangUpSingle", SIGHUP, false, 129 },
                                             SignalCase { "InterruptBatch", SIGINT, true, 130 },
                                             SignalCase { "TerminateBatch", SIGTERM, true, 143 },
                                             SignalCase { "HangUpBatch", SIGHUP, true, 129 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

// nohup, and a background job of a non-interactive shell, start the program with the signal
// ignored: it must stay ignored, so the render runs to its end.
TEST (StopSignalIgnoredAtStart, StaysIgnored)
{
    for (const int signal : { SIGHUP, SIGINT })
    {
        SCOPED_TRACE (signal);
        LongRender r;
        Launch launch;
        launch.ignoredSignal = signal;
        const pid_t pid = start ({ "--block", "1", "long.wav", "out/long.wav" }, r.folder, launch);
        ASSERT_GT (pid, 0);
        ASSERT_TRUE (waitForTemporary (r.folder, "out", pid));
        ::kill (pid, signal);
        EXPECT_EQ (waitForExit (pid), 0);
        EXPECT_TRUE (r.folder.file ("out/long.wav").existsAsFile());
    }
}

// `kelvo-render ... | head -1` closes stdout after a line; a closed terminal closes stderr. Each
// file's lines are written as it finishes, so the first file's would kill the rest.
TEST (ClosedOutputStreams, NeverStopARender)
{
    for (const bool stdoutClosed : { true, false })
    {
        SCOPED_TRACE (stdoutClosed ? "stdout closed" : "stderr closed");
        TemporaryFolder folder;
        folder.file ("out").createDirectory();
        writeAudio (folder.file ("a.wav"), makeTestSignal (2, 24000, sampleRate), sampleRate, 16);
        writeAudio (folder.file ("b.wav"), makeTestSignal (2, 24000, sampleRate), sampleRate, 16);

        Launch launch;
        launch.closedStdout = stdoutClosed;
        launch.closedStderr = ! stdoutClosed;
        const pid_t pid = start ({ "--jobs", "1", "--loudness", "--ratio", "99", "a.wav", "b.wav", "--output-dir", "out" }, folder, launch);
        ASSERT_GT (pid, 0);
        EXPECT_EQ (waitForExit (pid), 0);
        EXPECT_TRUE (folder.file ("out/a.wav").existsAsFile());
        EXPECT_TRUE (folder.file ("out/b.wav").existsAsFile());
    }
}
} // namespace
