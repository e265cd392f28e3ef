#include <gtest/gtest.h>

#include "render/support/RenderTestSupport.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <map>
#include <pty.h>
#include <sstream>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvo::render::test
{
TemporaryFolder::TemporaryFolder()
{
    folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                 // The pid keeps test processes that CTest runs side by side out of each other's way.
                 .getNonexistentChildFile ("kelvo-render-test-" + juce::String (static_cast<int> (::getpid())), {}, false);
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}

std::vector<std::string> TemporaryFolder::listing() const
{
    std::vector<std::string> names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.push_back (entry.getFile().getFileName().toStdString());
    std::sort (names.begin(), names.end());
    return names;
}

juce::AudioBuffer<float> makeTestSignal (int channels, int frames, double sampleRate)
{
    juce::AudioBuffer<float> buffer (channels, frames);
    juce::Random random (1234);

    for (int c = 0; c < channels; ++c)
    {
        auto* out = buffer.getWritePointer (c);
        const double frequency = 110.0 * (c + 1) + 7.0 * c;
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / sampleRate;
            // Passages of a fifth of a second alternate between loud and quiet, with a little
            // noise so that no two channels or blocks are alike.
            const bool loud = (static_cast<int> (t * 5.0 + 0.3 * c) % 2) == 0;
            const double level = loud ? 0.8 : 0.03;
            out[i] = static_cast<float> (level * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * t)
                                         + 0.01 * (random.nextDouble() - 0.5));
        }
    }
    return buffer;
}

void writeAudio (const juce::File& file, const juce::AudioBuffer<float>& buffer, double sampleRate, int bits)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    ASSERT_TRUE (stream->openedOk());

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (buffer.getNumChannels()), bits, {}, 0));
    ASSERT_NE (writer, nullptr);
    stream.release();
    ASSERT_TRUE (writer->writeFromAudioSampleBuffer (buffer, 0, buffer.getNumSamples()));
}

AudioFile readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));

    AudioFile result;
    EXPECT_NE (reader, nullptr) << file.getFullPathName();
    if (reader == nullptr)
        return result;

    result.sampleRate = reader->sampleRate;
    result.bits = static_cast<int> (reader->bitsPerSample);
    result.isFloat = reader->usesFloatingPointData;
    result.samples.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    reader->read (&result.samples, 0, result.samples.getNumSamples(), 0, true, true);
    return result;
}

::testing::AssertionResult sameAudio (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual)
{
    if (expected.getNumChannels() != actual.getNumChannels() || expected.getNumSamples() != actual.getNumSamples())
        return ::testing::AssertionFailure() << "shape differs: " << expected.getNumChannels() << "x" << expected.getNumSamples()
                                             << " vs " << actual.getNumChannels() << "x" << actual.getNumSamples();

    for (int c = 0; c < expected.getNumChannels(); ++c)
        for (int i = 0; i < expected.getNumSamples(); ++i)
            if (expected.getSample (c, i) != actual.getSample (c, i))
                return ::testing::AssertionFailure() << "channel " << c << " frame " << i << ": expected "
                                                     << expected.getSample (c, i) << ", got " << actual.getSample (c, i);
    return ::testing::AssertionSuccess();
}

juce::MemoryBlock fileBytes (const juce::File& file)
{
    juce::MemoryBlock data;
    file.loadFileAsData (data);
    return data;
}

Options parse (const std::vector<std::string>& args)
{
    const auto parsed = parseArguments (args);
    EXPECT_TRUE (parsed.options.has_value()) << parsed.error;
    return parsed.options.value_or (Options {});
}

namespace
{
// The Windows build's kelvo-render.exe in place of the Linux one, run under Wine: the Windows
// test run names it here, so that the same cases hold for both builds.
const char* windowsBinary()
{
    const char* binary = std::getenv ("KELVO_RENDER_WINDOWS_BINARY");
    return binary != nullptr && *binary != '\0' ? binary : nullptr;
}

// What the Windows program printed, as the Linux one would print it: Unix line ends, the root
// folder where Wine shows its Z: drive, forward slashes; Wine's own notes about its drives left out.
std::string asPrintedOnLinux (const std::string& text)
{
    std::string result, line;
    for (size_t start = 0; start < text.size();)
    {
        const auto end = std::min (text.find ('\n', start), text.size());
        line = text.substr (start, end - start);
        start = end + 1;
        if (line.rfind ("wine: ", 0) == 0)
            continue;
        line.erase (std::remove (line.begin(), line.end(), '\r'), line.end());
        for (size_t z; (z = line.find ("Z:\\")) != std::string::npos;)
            line.erase (z, 2);
        std::replace (line.begin(), line.end(), '\\', '/');
        result += line;
        if (end < text.size())
            result += '\n';
    }
    return result;
}

std::string readAll (int fd)
{
    std::string text;
    ::lseek (fd, 0, SEEK_SET);
    char chunk[4096];
    for (ssize_t got; (got = ::read (fd, chunk, sizeof (chunk))) > 0;)
        text.append (chunk, static_cast<size_t> (got));
    return text;
}
} // namespace

namespace
{
constexpr uid_t nobody = 65534;

bool dropToNobody()
{
    return ::setgroups (0, nullptr) == 0 && ::setgid (nobody) == 0 && ::setuid (nobody) == 0;
}

// What a child says before it gives up, so that the test shows why the tool never ran.
void sayInChild (const char* what, const char* path)
{
    const char* reason = std::strerror (errno);
    for (const char* part : { "kelvo-render test: ", what, " ", path, ": ", reason, "\n" })
        if (::write (2, part, std::strlen (part)) < 0)
            break;
}

bool nobodyCanRun (const std::string& binary)
{
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit (dropToNobody() && ::access (binary.c_str(), X_OK) == 0 ? 0 : 1);
    int status = 0;
    return pid > 0 && ::waitpid (pid, &status, 0) == pid && WIFEXITED (status) && WEXITSTATUS (status) == 0;
}

// Copies of the tool in folders of their own, removed when the test process ends.
struct ReachableCopies
{
    std::map<std::string, juce::File> copies;
    ~ReachableCopies()
    {
        for (auto& [binary, copy] : copies)
            copy.getParentDirectory().deleteRecursively();
    }
};

// The user nobody cannot enter a folder of mode 700 on the way to the build (root's home is one,
// on Debian): such runs use a copy of the tool in a folder that everyone may enter. Empty, with
// the reason, when there is no way to run the tool as nobody.
std::string runnableByNobody (const std::string& binary, std::string& whyNot)
{
    if (nobodyCanRun (binary))
        return binary;

    static ReachableCopies reachable;
    if (auto known = reachable.copies.find (binary); known != reachable.copies.end())
        return known->second.getFullPathName().toStdString();

    auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("kelvo-render-for-nobody-XXXXXX").getFullPathName().toStdString();
    if (::mkdtemp (pattern.data()) == nullptr)
    {
        whyNot = "the user nobody cannot run " + binary + ", and no folder for a copy could be made: " + std::strerror (errno);
        return {};
    }
    const juce::File folder (pattern);
    const auto copy = folder.getChildFile (juce::File (binary).getFileName());
    if (::chmod (pattern.c_str(), 0755) != 0 || ! juce::File (binary).copyFileTo (copy)
        || ::chmod (copy.getFullPathName().toRawUTF8(), 0755) != 0 || ! nobodyCanRun (copy.getFullPathName().toStdString()))
    {
        folder.deleteRecursively();
        whyNot = "the user nobody cannot run " + binary + ", nor a copy of it in " + pattern;
        return {};
    }
    reachable.copies[binary] = copy;
    return copy.getFullPathName().toStdString();
}
} // namespace

namespace
{
RunResult runToolOnce (const std::vector<std::string>& args, const RunSettings& settings, const char* windows)
{
    const bool dropPrivileges = settings.withoutPrivileges && ::geteuid() == 0;
    auto binary = settings.binary.empty() ? std::string (KELVO_RENDER_BINARY) : settings.binary;
    if (dropPrivileges && windows == nullptr)
    {
        RunResult notRun;
        binary = runnableByNobody (binary, notRun.notRun);
        if (binary.empty())
            return notRun;
    }

    std::vector<std::string> argvStrings { windows != nullptr ? std::string ("wine") : binary };
    if (windows != nullptr)
        argvStrings.emplace_back (windows);
    argvStrings.insert (argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvStrings)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    // Captured in unlinked files rather than pipes: nothing to drain while waiting.
    char outName[] = "/tmp/kelvo-render-out-XXXXXX";
    char errName[] = "/tmp/kelvo-render-err-XXXXXX";
    const int outFd = ::mkstemp (outName);
    int errFd = ::mkstemp (errName);
    ::unlink (outName);
    ::unlink (errName);

    int terminal = -1, terminalChild = -1;
    if (settings.stderrOnTerminal && ::openpty (&terminal, &terminalChild, nullptr, nullptr, nullptr) != 0)
        return {};
    const int nullFd = ::open ("/dev/null", O_RDONLY);

    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::dup2 (nullFd, 0);
        ::dup2 (outFd, 1);
        if (! settings.standardOutput.empty())
        {
            const int out = ::open (settings.standardOutput.c_str(), O_WRONLY);
            if (out < 0 || ::dup2 (out, 1) < 0)
            {
                sayInChild ("cannot open as standard output", settings.standardOutput.c_str());
                ::_exit (125);
            }
            ::close (out);
        }
        ::dup2 (terminalChild >= 0 ? terminalChild : errFd, 2);
        if (! settings.workingDirectory.empty() && ::chdir (settings.workingDirectory.c_str()) != 0)
        {
            sayInChild ("cannot enter", settings.workingDirectory.c_str());
            ::_exit (125);
        }
        if (settings.fileSizeLimit >= 0)
        {
            const rlimit limit { static_cast<rlim_t> (settings.fileSizeLimit), static_cast<rlim_t> (settings.fileSizeLimit) };
            ::setrlimit (RLIMIT_FSIZE, &limit);
        }
        if (settings.openFileLimit >= 0)
        {
            const auto hard = settings.openFileHardLimit >= 0 ? settings.openFileHardLimit : settings.openFileLimit;
            const rlimit limit { static_cast<rlim_t> (settings.openFileLimit), static_cast<rlim_t> (hard) };
            if (::setrlimit (RLIMIT_NOFILE, &limit) != 0)
            {
                sayInChild ("cannot limit the open files of", argv[0]);
                ::_exit (125);
            }
        }
        if (dropPrivileges && ! dropToNobody())
        {
            sayInChild ("cannot become the user nobody to run", argv[0]);
            ::_exit (126);
        }
        ::execvp (argv[0], argv.data());
        sayInChild ("cannot run", argv[0]);
        ::_exit (127);
    }

    RunResult result;
    if (terminalChild >= 0)
        ::close (terminalChild);
    int status = 0;
    if (pid > 0 && ::waitpid (pid, &status, 0) == pid)
        result.exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);

    result.out = readAll (outFd);
    if (terminal >= 0)
    {
        // What the child wrote is still buffered in the terminal; reading ends with EIO once drained.
        char chunk[4096];
        for (ssize_t got; (got = ::read (terminal, chunk, sizeof (chunk))) > 0;)
            result.err.append (chunk, static_cast<size_t> (got));
        ::close (terminal);
    }
    else
        result.err = readAll (errFd);
    ::close (outFd);
    ::close (errFd);
    ::close (nullFd);
    return result;
}

// Wine failing to start the program at all (its server busy starting or stopping) says so only
// in its own "wine: " lines and exits non-zero before the program has printed anything;
// kelvo-render's own failures always say why on its standard error.
bool wineDidNotStart (const RunResult& run)
{
    if (run.exitCode == 0 || ! run.out.empty())
        return false;
    std::istringstream lines (run.err);
    for (std::string line; std::getline (lines, line);)
        if (line.find_first_not_of ("\r") != std::string::npos && line.rfind ("wine: ", 0) != 0)
            return false;
    return true;
}
} // namespace

RunResult runTool (const std::vector<std::string>& args, const RunSettings& settings)
{
    // A binary the test names is a Linux program, run as it is even where the suite runs the Windows build.
    const char* const windows = settings.binary.empty() ? windowsBinary() : nullptr;
    auto result = runToolOnce (args, settings, windows);
    if (windows == nullptr)
        return result;
    for (int retry = 0; retry < 2 && wineDidNotStart (result); ++retry)
        result = runToolOnce (args, settings, windows);
    // Wine's own words are kept when they are all there is: they say why nothing ran.
    if (! wineDidNotStart (result))
    {
        result.out = asPrintedOnLinux (result.out);
        result.err = asPrintedOnLinux (result.err);
    }
    return result;
}

int startTool (const std::vector<std::string>& args)
{
    const char* const windows = windowsBinary();
    std::vector<std::string> argvStrings { windows != nullptr ? std::string ("wine") : std::string (KELVO_RENDER_BINARY) };
    if (windows != nullptr)
        argvStrings.emplace_back (windows);
    argvStrings.insert (argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvStrings)
        argv.push_back (a.data());
    argv.push_back (nullptr);

    const pid_t pid = ::fork();
    if (pid == 0)
    {
        const int nullFd = ::open ("/dev/null", O_RDWR);
        for (int stream = 0; stream < 3; ++stream)
            ::dup2 (nullFd, stream);
        ::execvp (argv[0], argv.data());
        ::_exit (127);
    }
    return pid;
}

RunResult runProgram (const juce::StringArray& command)
{
    RunResult result;
    juce::ChildProcess child;
    if (! child.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        result.notRun = command[0].toStdString() + " could not be started";
        return result;
    }
    result.out = child.readAllProcessOutput().toStdString();
    child.waitForProcessToFinish (-1);
    result.exitCode = static_cast<int> (child.getExitCode());
    return result;
}
} // namespace kelvo::render::test
