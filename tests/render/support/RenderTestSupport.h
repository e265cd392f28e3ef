#pragma once

#include "kelvo-render/Options.h"
#include "render/Progress.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <string>
#include <vector>

namespace kelvo::render::test
{
// A fresh folder per test, removed with everything in it afterwards.
class TemporaryFolder
{
public:
    TemporaryFolder();
    ~TemporaryFolder();

    const juce::File& get() const noexcept { return folder; }
    juce::File file (const char* name) const { return folder.getChildFile (name); }
    std::string path (const char* name) const { return file (name).getFullPathName().toStdString(); }

    // Names in the folder, sorted: shows leftovers such as temporary files.
    std::vector<std::string> listing() const;

private:
    juce::File folder;
};

// Deterministic programme material: loud and quiet passages, so a compressor has work to do,
// different on every channel.
juce::AudioBuffer<float> makeTestSignal (int channels, int frames, double sampleRate);

// Writes with JUCE's writers: bits 32 means float WAV.
void writeAudio (const juce::File&, const juce::AudioBuffer<float>&, double sampleRate, int bits);

struct AudioFile
{
    juce::AudioBuffer<float> samples;
    double sampleRate = 0.0;
    int bits = 0;
    bool isFloat = false;
};
AudioFile readAudio (const juce::File&);

// Exact sample-by-sample equality; on failure names the first difference.
::testing::AssertionResult sameAudio (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual);

juce::MemoryBlock fileBytes (const juce::File&);

class CollectingReporter : public Reporter
{
public:
    void warning (const std::string& text) override { warnings.push_back (text); }
    void note (const std::string& text) override { notes.push_back (text); }

    std::vector<std::string> warnings, notes;
};

// Options as the command line would give them; the test fails when parsing does.
Options parse (const std::vector<std::string>& args);

// Runs the built kelvo-render in a child process (or, where KELVO_RENDER_WINDOWS_BINARY names the
// Windows build's kelvo-render.exe, that one under Wine).
struct RunResult
{
    int exitCode = -1;
    std::string out, err;
    std::string notRun; // why the run could not be made as asked: the test should skip, saying so
};

struct RunSettings
{
    // Permission failures cannot be provoked as root, whom they do not stop: such runs then
    // happen as the unprivileged user "nobody".
    bool withoutPrivileges = false;
    long long fileSizeLimit = -1;     // bytes; stands in for a full disk
    std::string workingDirectory;     // empty: the test's own
    bool stderrOnTerminal = false;    // a pseudo-terminal, as in an interactive shell
    std::string binary;               // a Linux program to run instead of the built kelvo-render
    std::string standardOutput;       // a file to open as standard output instead of capturing it
    long long openFileLimit = -1;     // descriptors: the soft limit,
    long long openFileHardLimit = -1; // and the hard one (negative: the soft one)
};

RunResult runTool (const std::vector<std::string>& args, const RunSettings& = {});

// Starts the built kelvo-render (or the Windows one under Wine) in a child process and returns
// at once: its process id, or -1. Its standard streams go to /dev/null; the caller waits for it.
int startTool (const std::vector<std::string>& args);

// Runs an outside program that judges a file (sox, soxi, ffprobe, python3): out holds what it
// printed on standard output and error together; notRun says why it could not start.
RunResult runProgram (const juce::StringArray& command);
} // namespace kelvo::render::test
