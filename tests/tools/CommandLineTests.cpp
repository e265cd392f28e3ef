/*
 * Runs the built kelvo-render as a child process and checks what a shell user would see: exit
 * code, standard output, standard error and the files left in the folder. Successful runs are
 * tested one by one, while failures come from a table of cases that one parameterised test works
 * through. In that table setUp prepares a fresh folder and returns arguments with placeholders,
 * which the test turns into real paths before the run. Folder listing and input bytes are recorded
 * beforehand and compared afterwards, so a failing run must leave no trace.
 */
#include <gtest/gtest.h>

#include "render/support/RenderTestSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using namespace kelvo::render::test;

namespace
{
constexpr double sampleRate = 48000.0;

// Counts newline characters, so a last line without one is not counted and empty text gives 0. A
// test that expects one line therefore also expects it to be terminated.
int lineCount (const std::string& text)
{
    return static_cast<int> (std::count (text.begin(), text.end(), '\n'));
}

TEST (RenderCommandLine, HelpVersionAndParameterList)
{
    const auto version = runTool ({ "--version" });
    EXPECT_EQ (version.exitCode, 0);
    // Compared whole, newline included: a change of version number has to be made here too.
    EXPECT_EQ (version.out, "kelvo-render 1.0.0\n");

    const auto help = runTool ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    for (const char* option : { "--mode", "--threshold", "--auto-release", "--state", "--save-state", "--block", "--bits",
                                "--meters", "--quiet", "--list-params" })
        EXPECT_NE (help.out.find (option), std::string::npos) << option;

    const auto list = runTool ({ "--list-params" });
    EXPECT_EQ (list.exitCode, 0);
    EXPECT_EQ (lineCount (list.out), 13) << list.out; // a header and the twelve parameters
    // Fragments are looked for instead of whole rows, so column widths can change without breaking
    // the test.
    for (const char* row : { "mode ", "threshold ", "-60..0", "autoGain ", "0.01..200" })
        EXPECT_NE (list.out.find (row), std::string::npos) << row << "\n"
                                                           << list.out;
}

TEST (RenderCommandLine, SuccessPrintsOneSummaryLineAndWarnsAboutClampedValues)
{
    TemporaryFolder folder;
    // 24000 frames at 48000 Hz last half a second, which is where the "0.50 s of audio" below
    // comes from.
    writeAudio (folder.file ("in.wav"), makeTestSignal (2, 24000, sampleRate), sampleRate, 24);

    // Relative paths, from the folder, as a user types them.
    RunSettings inFolder;
    inFolder.workingDirectory = folder.get().getFullPathName().toStdString();
    // The ratio lies above its range and must be clamped with a warning, not refused. The
    // threshold shows that a value starting with a minus sign is read as a value and not as an
    // option.
    const auto result = runTool ({ "--ratio", "99", "--threshold", "-30", "in.wav", "out.flac" }, inFolder);
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.out.empty());
    EXPECT_EQ (result.err.find ('\r'), std::string::npos) << "no progress bar off a terminal";

    // One line for the warning and one for the summary; any further message on standard error
    // fails the test.
    ASSERT_EQ (lineCount (result.err), 2) << result.err;
    EXPECT_NE (result.err.find ("warning: --ratio 99 is outside 1..30: using 30"), std::string::npos) << result.err;
    for (const char* part : { "out.flac", "0.50 s of audio", "real time", "largest gain reduction" })
        EXPECT_NE (result.err.find (part), std::string::npos) << part << "\n"
                                                              << result.err;

    const auto out = readAudio (folder.file ("out.flac"));
    EXPECT_EQ (out.samples.getNumSamples(), 24000);
    // No --bits was given, so the FLAC file is expected to have the 24 bits of the input.
    EXPECT_EQ (out.bits, 24);
    // The listing is sorted, so the expected names must be in alphabetical order. A leftover
    // temporary file would show up as an extra entry.
    EXPECT_EQ (folder.listing(), (std::vector<std::string> { "in.wav", "out.flac" }));
}

// Error cases: the exit code, one line on stderr naming the problem, nothing under OUTPUT's name
// (or OUTPUT as it was), no temporary files left, INPUT byte for byte as before.
struct ErrorCase
{
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits and underscores, as GoogleTest requires.
    const char* name;
    int exitCode;
    // A piece of text that the error line must contain; the rest of the wording is free to change.
    const char* mentions;
    // Prepares the folder and returns the arguments; "IN" and "OUT" stand for the paths below.
    std::function<std::vector<std::string> (TemporaryFolder&)> setUp;
    // Defaulted so that rows which need no special conditions can leave it out.
    RunSettings run {};
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name in its
// messages instead of a dump of the struct's bytes. The name and signature must stay as they are
// for that.
void PrintTo (const ErrorCase& c, std::ostream* os)
{
    *os << c.name;
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
// calling test is marked as failed but runs on.
void writeBytes (const juce::File& file, const std::string& bytes)
{
    ASSERT_TRUE (file.replaceWithData (bytes.data(), bytes.size()));
}

// Builds a state in JUCE's own binary wrapping whose XML is well formed but has the given root
// element. That gets past the unwrapping, so the refusal must come from the check of the root's
// name.
std::string stateBlobWithRoot (const char* root)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement (root), blob);
    // The size is passed explicitly because the blob is binary and may contain zero bytes, at
    // which a plain C string would end.
    return std::string (static_cast<const char*> (blob.getData()), blob.getSize());
}

// Used by the rows whose failure depends on file modes that setUp sets with chmod: 0 on the input,
// 0555 on the output folder.
RunSettings unprivileged()
{
    RunSettings settings;
    settings.withoutPrivileges = true;
    return settings;
}

// The limit must lie below the size of the output for the write to fail. The table's input has
// 48000 frames in 2 channels, which even at 16 bits makes 192000 bytes, well over the 65536 that
// DiskFull allows.
RunSettings fileSizeLimit (long long bytes)
{
    RunSettings settings;
    settings.fileSizeLimit = bytes;
    return settings;
}

// Gives a braced list a type: a lambda without a declared return type cannot deduce one from
// braces alone. Rows that build paths name Args for the same reason.
std::vector<std::string> plain (std::vector<std::string> args)
{
    return args;
}

const std::vector<ErrorCase>& errorCases()
{
    using Args = std::vector<std::string>;
    // Built on the first call, because the suite below asks for the table during static
    // initialisation. Usage errors expect exit code 2, and failures found once the arguments have
    // been understood expect 1.
    static const std::vector<ErrorCase> cases {
        // Usage errors.
        { "UnknownOption", 2, "--loud", [] (auto&) { return plain ({ "--loud", "IN", "OUT" }); } },
        { "MissingValue", 2, "--ratio needs a value", [] (auto&) { return plain ({ "IN", "OUT", "--ratio" }); } },
        { "NonNumericValue", 2, "lots", [] (auto&) { return plain ({ "--threshold", "lots", "IN", "OUT" }); } },
        { "BadMode", 2, "tube", [] (auto&) { return plain ({ "--mode", "tube", "IN", "OUT" }); } },
        { "BadBits", 2, "--bits", [] (auto&) { return plain ({ "--bits", "12", "IN", "OUT" }); } },
        { "FloatFlac", 2, "FLAC", [] (auto&) { return plain ({ "--bits", "32", "IN", "OUT.out.flac" }); } },
        { "BadBlock", 2, "--block", [] (auto&) { return plain ({ "--block", "100000", "IN", "OUT" }); } },
        { "MissingOutput", 2, "missing OUTPUT", [] (auto&) { return plain ({ "IN" }); } },
        { "UnknownOutputFormat", 2, ".m4a", [] (auto&) { return plain ({ "IN", "OUT.out.m4a" }); } },

        // Everything else.
        { "MissingInput", 1, "No such file", [] (auto&) { return plain ({ "IN.missing.wav", "OUT" }); } },
        { "InputIsAFolder", 1, "folder", [] (TemporaryFolder& f) { f.file ("dir.wav").createDirectory(); return Args { f.path ("dir.wav"), "OUT" }; } },
        { "UnreadableInput", 1, "Permission denied",
          [] (TemporaryFolder& f) { ::chmod (f.path ("in.wav").c_str(), 0); return plain ({ "IN", "OUT" }); },
          unprivileged() },
        { "NotAudio", 1, "not an audio file",
          [] (TemporaryFolder& f) { writeBytes (f.file ("text.wav"), "just some text, not audio at all\n"); return Args { f.path ("text.wav"), "OUT" }; } },
        { "EmptyFile", 1, "not an audio file",
          [] (TemporaryFolder& f) { f.file ("empty.wav").create(); return Args { f.path ("empty.wav"), "OUT" }; } },
        { "OutputIsInput", 1, "same file as INPUT", [] (auto&) { return plain ({ "IN", "IN" }); } },
        { "OutputIsInputSpeltDifferently", 1, "same file as INPUT",
          [] (TemporaryFolder& f) { return Args { "IN", f.get().getFullPathName().toStdString() + "/./../" + f.get().getFileName().toStdString() + "/in.wav" }; } },
        { "OutputIsAHardLinkToInput", 1, "same file as INPUT",
          [] (TemporaryFolder& f) { ::link (f.path ("in.wav").c_str(), f.path ("link.wav").c_str()); return Args { "IN", f.path ("link.wav") }; } },
        { "MetersIsInput", 1, "same file as INPUT", [] (auto&) { return plain ({ "--meters", "IN", "IN", "OUT" }); } },
        { "MissingOutputFolder", 1, "does not exist",
          [] (TemporaryFolder& f) { return Args { "IN", f.path ("nowhere") + "/out.wav" }; } },
        { "UnwritableOutputFolder", 1, "Permission denied",
          [] (TemporaryFolder& f) { f.file ("locked").createDirectory(); ::chmod (f.path ("locked").c_str(), 0555); return Args { "IN", f.path ("locked") + "/out.wav" }; },
          unprivileged() },
        { "SaveStateFolderMissing", 1, "--save-state",
          [] (TemporaryFolder& f) { return Args { "--save-state", f.path ("nowhere") + "/x.state", "IN", "OUT" }; } },
        { "StateIsNotAState", 1, "not a Kelvo state",
          [] (TemporaryFolder& f) { writeBytes (f.file ("x.state"), "VC2!garbage that is no xml"); return Args { "--state", f.path ("x.state"), "IN", "OUT" }; } },
        { "StateWithAnotherRoot", 1, "not a Kelvo state",
          [] (TemporaryFolder& f) { writeBytes (f.file ("y.state"), stateBlobWithRoot ("SOMETHING")); return Args { "--state", f.path ("y.state"), "IN", "OUT" }; } },
        { "StateIsAudio", 1, "not a Kelvo state", [] (auto&) { return plain ({ "--state", "IN", "IN", "OUT" }); } },
        { "MissingState", 1, "No such file", [] (TemporaryFolder& f) { return Args { "--state", f.path ("none.state"), "IN", "OUT" }; } },
        { "DiskFull", 1, "File too large", [] (auto&) { return plain ({ "--meters", "OUT.meters.csv", "IN", "OUT" }); }, fileSizeLimit (64 * 1024) },
    };
    return cases;
}

class RenderCommandLineErrors : public ::testing::TestWithParam<ErrorCase>
{
};

TEST_P (RenderCommandLineErrors, FailCleanly)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    // The runs without privileges must still reach the folder.
    ::chmod (folder.get().getFullPathName().toRawUTF8(), 0777);

    writeAudio (folder.file ("in.wav"), makeTestSignal (2, 48000, sampleRate), sampleRate, 32);
    // Taken before setUp, which may remove the read permission from the file.
    const auto inputBefore = fileBytes (folder.file ("in.wav"));

    auto args = c.setUp (folder);
    for (auto& a : args)
    {
        // Only whole arguments or those with an "IN." or "OUT." prefix are replaced. With a
        // prefix, the text after the first dot is the file's name: "OUT.out.flac" becomes out.flac
        // in the folder and "IN.missing.wav" becomes missing.wav, which does not exist.
        if (a == "IN")
            a = folder.path ("in.wav");
        else if (a == "OUT")
            a = folder.path ("out.wav");
        else if (a.rfind ("IN.", 0) == 0 || a.rfind ("OUT.", 0) == 0)
            a = folder.path (a.substr (a.find ('.') + 1).c_str()); // OUT.flac: out.flac beside in.wav
    }

    // Listed after setUp, so files and folders that the case itself creates do not count as left
    // behind.
    const auto listingBefore = folder.listing();
    const auto result = runTool (args, c.run);
    // The conditions asked for could not be arranged, so the result says nothing about
    // kelvo-render and none of the checks below apply.
    if (! result.notRun.empty())
        GTEST_SKIP() << result.notRun;

    EXPECT_EQ (result.exitCode, c.exitCode) << result.err;
    EXPECT_EQ (lineCount (result.err), 1) << result.err;
    EXPECT_NE (result.err.find (c.mentions), std::string::npos) << result.err;
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ (result.err.rfind ("kelvo-render: ", 0), 0u) << result.err;
    EXPECT_TRUE (result.out.empty()) << result.out;

    EXPECT_EQ (folder.listing(), listingBefore) << "a file was left behind";
    ::chmod (folder.path ("in.wav").c_str(), 0644);
    // Readable again only because of the chmod above: UnreadableInput took away every permission.
    EXPECT_EQ (fileBytes (folder.file ("in.wav")), inputBefore);
}

// The generator names each test after its case instead of its index, so a single case can be
// chosen with a filter and keeps its name when rows are added.
INSTANTIATE_TEST_SUITE_P (Table, RenderCommandLineErrors, ::testing::ValuesIn (errorCases()),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (RenderCommandLine, ProgressBarOnlyOnATerminalAndNotWhenQuiet)
{
    TemporaryFolder folder;
    writeAudio (folder.file ("in.wav"), makeTestSignal (2, 48000, sampleRate), sampleRate, 16);

    RunSettings terminal;
    terminal.stderrOnTerminal = true;

    const auto shown = runTool ({ folder.path ("in.wav"), folder.path ("out.wav") }, terminal);
    ASSERT_EQ (shown.exitCode, 0) << shown.err;
    // A carriage return followed by a bracket marks the start of a drawn bar.
    EXPECT_NE (shown.err.find ("\r["), std::string::npos) << shown.err;
    EXPECT_NE (shown.err.find ("100%"), std::string::npos) << shown.err;
    // The bar is wiped before the summary, which stays on a line of its own.
    EXPECT_NE (shown.err.find ("\r\033[K" + folder.path ("out.wav") + ": "), std::string::npos) << shown.err;

    const auto quiet = runTool ({ "--quiet", folder.path ("in.wav"), folder.path ("out.wav") }, terminal);
    ASSERT_EQ (quiet.exitCode, 0) << quiet.err;
    // Rules out both the bar and the erase sequence, since "\033[K" contains a bracket as well.
    // The summary must still be printed.
    EXPECT_EQ (quiet.err.find ('['), std::string::npos) << quiet.err;
    EXPECT_NE (quiet.err.find ("largest gain reduction"), std::string::npos) << quiet.err;
}

TEST (RenderCommandLine, AFailedRenderLeavesAnExistingOutputAsItWas)
{
    TemporaryFolder folder;
    writeAudio (folder.file ("in.wav"), makeTestSignal (2, 4800, sampleRate), sampleRate, 16);
    writeBytes (folder.file ("bad.wav"), "not audio");
    // Need not be audio: it only has to be recognisable as untouched after the failed run.
    writeBytes (folder.file ("out.wav"), "previous render");

    const auto result = runTool ({ folder.path ("bad.wav"), folder.path ("out.wav") });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_EQ (folder.file ("out.wav").loadFileAsString(), "previous render");

    // And a good render replaces it.
    ASSERT_EQ (runTool ({ "--quiet", folder.path ("in.wav"), folder.path ("out.wav") }).exitCode, 0);
    // The frame count of in.wav shows that the old text has given way to a complete render.
    EXPECT_EQ (readAudio (folder.file ("out.wav")).samples.getNumSamples(), 4800);
}
} // namespace
