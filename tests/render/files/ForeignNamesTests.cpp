// Names that are not UTF-8 (a Latin-1 "café.wav" from an old archive): on POSIX a name is bytes,
// so such a file renders under its own bytes, and messages print the bytes that are not UTF-8
// as "\xNN".
#include <gtest/gtest.h>

#include "render/files/Debris.h"
#include "render/support/RenderTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kelvo::render::test;

namespace
{
const std::string latin1Cafe = "caf\xe9"; // "café" in Latin-1: 0xE9 alone is not UTF-8

// Takes the length from the string, and an empty text counts as valid.
bool isUtf8 (const std::string& text)
{
    return juce::CharPointer_UTF8::isValidString (text.c_str(), static_cast<int> (text.size()));
}

// The names in FOLDER as the system holds them, bytes and all.
std::set<std::string> namesIn (const std::string& folder)
{
    // Read with readdir because juce::String holds Unicode text and could not give back a stray
    // byte unchanged. Hidden names are included, so leftover temporary files show up. A folder
    // that cannot be opened gives an empty set.
    std::set<std::string> names;
    if (DIR* dir = ::opendir (folder.c_str()))
    {
        while (const dirent* entry = ::readdir (dir))
            if (std::string (entry->d_name) != "." && std::string (entry->d_name) != "..")
                names.insert (entry->d_name);
        ::closedir (dir);
    }
    return names;
}

// A file that cannot be opened gives an empty string, just as an empty file does, so callers have
// to check for emptiness before they compare.
std::string bytesOf (const std::string& path)
{
    std::string bytes;
    if (std::FILE* file = std::fopen (path.c_str(), "rb"))
    {
        char chunk[65536];
        // Appends by count, so zero bytes in audio data are kept. The loop ends at the first read
        // that yields nothing.
        for (size_t got; (got = std::fread (chunk, 1, sizeof (chunk), file)) > 0;)
            bytes.append (chunk, got);
        std::fclose (file);
    }
    return bytes;
}

// One row, run twice: once with the Latin-1 byte in its names and once in plain ASCII as the
// reference. In these literals a hex escape swallows any hex digits after it, so \xe9 must be
// followed by some other character or the end of the string.
struct ForeignNameCase
{
    const char* name;
    // The run's arguments; "IN", "OUT" and "REF" stand for the input folder, the output folder
    // and the folder where the same run with ASCII names writes.
    std::vector<std::string> args;
    std::vector<std::string> written; // names expected in OUT (REF holds them with "cafe")
    const char* printed;              // what stderr says, escaped
};

// Goes on searching behind each inserted text, so a replacement that itself contains the searched
// text is not replaced again. The searched text must not be empty, or the loop would never end.
std::string replaced (std::string text, const std::string& from, const std::string& to)
{
    for (size_t at = 0; (at = text.find (from, at)) != std::string::npos; at += to.size())
        text.replace (at, from.size(), to);
    return text;
}

class ForeignNames : public ::testing::TestWithParam<ForeignNameCase>
{
};

TEST_P (ForeignNames, RenderUnderTheirOwnBytesAndPrintEscaped)
{
    if (std::getenv ("KELVO_RENDER_WINDOWS_BINARY") != nullptr)
        GTEST_SKIP() << "Windows names are UTF-16: every one is valid Unicode";

    const auto& c = GetParam();
    TemporaryFolder folder;
    const auto base = folder.get().getFullPathName().toStdString();
    // The output folder carries the byte too, so folder names are tested along with file names.
    const auto in = base + "/in", out = base + "/out-" + latin1Cafe, ref = base + "/ref";
    for (const auto& made : { in, out, ref })
        ASSERT_EQ (::mkdir (made.c_str(), 0755), 0) << made;

    // Written under an ASCII name and then renamed by bytes, since the name cannot pass through
    // juce::String as it is. The second write makes the ASCII twin with the same signal for the
    // reference run.
    writeAudio (juce::File (in).getChildFile ("cafe.wav"), makeTestSignal (2, 24000, 48000.0), 48000.0, 24);
    ASSERT_EQ (std::rename ((in + "/cafe.wav").c_str(), (in + "/" + latin1Cafe + ".wav").c_str()), 0);
    writeAudio (juce::File (in).getChildFile ("cafe.wav"), makeTestSignal (2, 24000, 48000.0), 48000.0, 24);

    // Fills in a word of the row. OUT/caf\xe9.png becomes out-caf\xe9/caf\xe9.png under the base
    // folder for the run under test, and ref/cafe.png for the reference. Only the whole of caf\xe9
    // is exchanged, so the suffix -k\xe9 keeps its byte in both runs.
    const auto spelled = [&] (const std::string& word, const std::string& outFolder, const std::string& cafe) {
        return replaced (replaced (replaced (word, "IN", in), "OUT", outFolder), "caf\xe9", cafe);
    };
    std::vector<std::string> foreign, ascii;
    for (const auto& word : c.args)
    {
        foreign.push_back (spelled (word, out, latin1Cafe));
        ascii.push_back (spelled (word, ref, "cafe"));
    }

    const auto result = runTool (foreign);
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (isUtf8 (result.err)) << result.err;
    EXPECT_TRUE (isUtf8 (result.out)) << result.out;
    EXPECT_NE (result.err.find (c.printed), std::string::npos) << result.err;
    ASSERT_EQ (runTool (ascii).exitCode, 0);

    std::set<std::string> expected;
    for (const auto& name : c.written)
        expected.insert (spelled (name, out, latin1Cafe));
    // Comparing whole sets catches an extra file as well as a missing one.
    EXPECT_EQ (namesIn (out), expected) << "every file under its own bytes, nothing left beside";
    for (const auto& name : c.written)
    {
        const auto mine = bytesOf (out + "/" + spelled (name, out, latin1Cafe));
        EXPECT_FALSE (mine.empty()) << name;
        // Plots and meter tables are only required not to be empty; the audio must match the
        // reference byte for byte.
        const bool audio = name.find (".png") == std::string::npos && name.find (".csv") == std::string::npos;
        if (audio)
        {
            EXPECT_EQ (mine, bytesOf (ref + "/" + spelled (name, ref, "cafe"))) << name << ": the same render as under an ASCII name";
        }
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Table, ForeignNames, ::testing::Values (
    ForeignNameCase { "Batch", { "--output-dir", "OUT", "IN/caf\xe9.wav" }, { "caf\xe9.wav" },
                      "/out-caf\\xe9/caf\\xe9.wav: 0.50 s of audio" },
    ForeignNameCase { "BatchWithFormatAndSuffix", { "--format", "flac", "--suffix", "-k\xe9", "--output-dir", "OUT", "IN/caf\xe9.wav" },
                      { "caf\xe9-k\xe9.flac" }, "caf\\xe9-k\\xe9.flac: 0.50 s of audio" },
    ForeignNameCase { "SingleWithCompanions", { "--normalize", "-16", "--plot", "OUT/caf\xe9.png", "--meters", "OUT/caf\xe9.csv",
                                                "--loudness", "IN/caf\xe9.wav", "OUT/caf\xe9.flac" },
                      { "caf\xe9.flac", "caf\xe9.png", "caf\xe9.csv" }, "caf\\xe9.flac: 0.50 s of audio" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
// clang-format on

TEST (ForeignNames, AMissingFileIsNamedEscaped)
{
    if (std::getenv ("KELVO_RENDER_WINDOWS_BINARY") != nullptr)
        GTEST_SKIP() << "Windows names are UTF-16: every one is valid Unicode";
    TemporaryFolder folder;
    // Neither x nor the file is ever made, so the lookup fails with the system's "No such file or
    // directory", which the message must carry after the escaped name.
    const auto missing = folder.path ("x") + "/../caf\xe9.wav";
    const auto result = runTool ({ missing, folder.path ("out.wav") });
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_TRUE (isUtf8 (result.err)) << result.err;
    EXPECT_NE (result.err.find ("caf\\xe9.wav': No such file or directory"), std::string::npos) << result.err;
}
} // namespace

namespace
{
// What a killed run left under such a name goes as any other's.
TEST (ForeignNames, AKilledRunsTemporaryFileIsRemovedByItsBytes)
{
    if (std::getenv ("KELVO_RENDER_WINDOWS_BINARY") != nullptr)
        GTEST_SKIP() << "Windows names are UTF-16: every one is valid Unicode";
    // The child ends at once through _exit, which skips the exit handlers and stdio buffers it
    // copied from the test process.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit (0);
    ASSERT_GT (child, 0);
    ::waitpid (child, nullptr, 0); // its id now names no process

    TemporaryFolder folder;
    juce::Random random;
    const auto tag = kelvo::render::temporaryTag (random, ".tmp").toStdString(); // this process's
    // The search starts behind the prefix, which has hyphens of its own. In
    // .kelvo-render-4242-1a2b-9f8e7d6c-0123abcd.tmp it starts at index 14 and finds the hyphen at
    // 18, just after the process id.
    const auto firstDash = tag.find ('-', std::strlen (".kelvo-render-"));
    // Swaps only the process id for the ended child's and keeps the rest of the tag. The machine
    // part has to stay this machine's, because a process of another machine counts as possibly
    // still running and its file would be kept.
    const auto debris = folder.get().getFullPathName().toStdString() + "/." + latin1Cafe + ".wav.kelvo-render-" + std::to_string (child) + tag.substr (firstDash);
    if (std::FILE* file = std::fopen (debris.c_str(), "wb"))
        std::fclose (file);
    // Shows that the file was really made, as a failed fopen above passes silently. It has to come
    // before in.wav is written, which would raise the count.
    ASSERT_EQ (namesIn (folder.get().getFullPathName().toStdString()).size(), 1u);

    writeAudio (folder.file ("in.wav"), makeTestSignal (2, 4800, 48000.0), 48000.0, 16);
    const auto result = runTool ({ folder.path ("in.wav"), folder.path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_NE (result.err.find ("note: removed 1 temporary file (0.0 MB)"), std::string::npos) << result.err;
    EXPECT_EQ (namesIn (folder.get().getFullPathName().toStdString()), (std::set<std::string> { "in.wav", "out.wav" }));
}
} // namespace
