// --meters and --save-state in the batch form: one file beside each output, planned with the
// outputs, each what the single form writes for that input.
#include <gtest/gtest.h>

#include "render/support/RenderTestSupport.h"

#include <algorithm>
#include <functional>

using namespace kelvo::render::test;

namespace
{
// Runs the command-line tool on two small inputs in a temporary folder and checks the meters and
// state files it writes beside each output. CompanionFolder prepares the inputs and the working
// directory, so tests can pass relative names as a user would. Accepted batches are compared byte
// for byte with single renders of the same inputs. Refused ones come from a table and must leave
// the folder listings unchanged.
constexpr double sampleRate = 44100.0;
using Args = std::vector<std::string>;

// a.wav and b.wav of different lengths in the test's folder, out/ empty; the tool runs there.
struct CompanionFolder
{
    CompanionFolder()
    {
        folder.file ("out").createDirectory();
        // The inputs differ in length and channel count, so their meters files cannot match by
        // accident.
        writeAudio (folder.file ("a.wav"), makeTestSignal (2, 30000, sampleRate), sampleRate, 24);
        writeAudio (folder.file ("b.wav"), makeTestSignal (1, 20000, sampleRate), sampleRate, 16);
        // Makes relative arguments resolve inside this folder and not wherever the test program
        // was started.
        inFolder.workingDirectory = folder.get().getFullPathName().toStdString();
    }

    RunResult run (const Args& args) const { return runTool (args, inFolder); }

    std::vector<std::string> out() const
    {
        std::vector<std::string> names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder.file ("out"), false, "*", juce::File::findFilesAndDirectories))
            names.push_back (entry.getFile().getFileName().toStdString());
        // Directory iteration has no guaranteed order, and callers compare whole lists.
        std::sort (names.begin(), names.end());
        return names;
    }

    TemporaryFolder folder;
    RunSettings inFolder;
};

TEST (BatchCompanions, EachOutputGetsItsOwnMetersAndStateAsItsSingleRenderWrites)
{
    CompanionFolder f;
    // In the batch form both values are endings put on the output's stem: out/a.wav gets
    // out/a-meters.csv and out/a.state.
    const auto result = f.run ({ "--mode", "fet", "--jobs", "2", "--meters", "-meters.csv", "--save-state", ".state", "a.wav", "b.wav",
                                 "--output-dir", "out" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (f.out(), (std::vector<std::string> { "a-meters.csv", "a.state", "a.wav", "b-meters.csv", "b.state", "b.wav" }));
    // Files with these literal names would mean the endings had been taken as paths, as the single
    // form does.
    EXPECT_FALSE (f.folder.file ("-meters.csv").exists());
    EXPECT_FALSE (f.folder.file (".state").exists());

    for (const char* name : { "a", "b" })
    {
        SCOPED_TRACE (name);
        const auto input = std::string (name) + ".wav";
        // The second round finds the single.* files of the first and relies on the single form
        // replacing them without --overwrite.
        ASSERT_EQ (f.run ({ "--quiet", "--mode", "fet", "--meters", "single.csv", "--save-state", "single.state", input, "single.wav" }).exitCode, 0);
        EXPECT_EQ (fileBytes (f.folder.file ("out").getChildFile (juce::String (name) + "-meters.csv")), fileBytes (f.folder.file ("single.csv")));
        EXPECT_EQ (fileBytes (f.folder.file ("out").getChildFile (juce::String (name) + ".state")), fileBytes (f.folder.file ("single.state")));
    }
    // Guards against one input's meters being written for both outputs.
    EXPECT_NE (fileBytes (f.folder.file ("out/a-meters.csv")), fileBytes (f.folder.file ("out/b-meters.csv")));
}

// Refusals come before anything runs and leave out/ as it was.
struct RefusalCase
{
    const char* name;
    // Runs on the prepared folder before its contents are recorded, so what it adds counts as
    // already there.
    std::function<void (CompanionFolder&)> setUp;
    Args args;
    // 1 where the clash is with a file on disk, 2 where the arguments rule themselves out.
    int exitCode;
    std::vector<const char*> mentions;
};

void PrintTo (const RefusalCase& c, std::ostream* os)
{
    *os << c.name;
}

// The table is built on the first call, so it does not depend on the order in which static objects
// are initialised.
const std::vector<RefusalCase>& refusalCases()
{
    // Clashes follow from stem plus ending. a.wav and a.aiff with ".csv" both lead to out/a.csv;
    // a.wav with "-x.wav" leads to out/a-x.wav, the output of the input a-x.wav. In
    // StateThatIsAnInput the state for b.wav would be ./b.wav, the input itself.
    static const std::vector<RefusalCase> cases {
        { "ExistingMetersNeedOverwrite",
          [] (CompanionFolder& f) { f.folder.file ("out/b-meters.csv").replaceWithText ("earlier"); },
          { "--meters", "-meters.csv", "a.wav", "b.wav", "--output-dir", "out" },
          1,
          { "b-meters.csv' already exists", "--overwrite" } },
        { "ExistingStateNeedsOverwrite",
          [] (CompanionFolder& f) { f.folder.file ("out/a.state").replaceWithText ("earlier"); },
          { "--save-state", ".state", "a.wav", "b.wav", "--output-dir", "out" },
          1,
          { "a.state' already exists", "--overwrite" } },
        { "TwoOutputsSharingOneMetersFile",
          [] (CompanionFolder& f) { f.folder.file ("a.wav").copyFileTo (f.folder.file ("a.aiff")); },
          { "--meters", ".csv", "a.wav", "a.aiff", "--output-dir", "out" },
          2,
          { "would both write", "a.csv" } },
        { "MetersOfOneFileAreAnotherFilesOutput",
          [] (CompanionFolder& f) { f.folder.file ("b.wav").copyFileTo (f.folder.file ("a-x.wav")); },
          { "--meters", "-x.wav", "a.wav", "a-x.wav", "--output-dir", "out" },
          2,
          { "would both write", "a-x.wav" } },
        { "MetersAndStateOnOneName", [] (CompanionFolder&) {}, { "--meters", ".txt", "--save-state", ".txt", "a.wav", "--output-dir", "out" }, 2, { "a.txt" } },
        { "StateThatIsAnInput",
          [] (CompanionFolder& f) { f.folder.file ("a.wav").copyFileTo (f.folder.file ("out/a.wav")); },
          { "--format", "flac", "--save-state", ".wav", "out/a.wav", "b.wav", "--output-dir", "." },
          1,
          { "which is an input" } },
        { "MetersNamingAFolder", [] (CompanionFolder&) {}, { "--meters", "m/x.csv", "a.wav", "--output-dir", "out" }, 2, { "--meters", "'/'" } },
    };
    return cases;
}

class BatchCompanionRefusals : public ::testing::TestWithParam<RefusalCase>
{
};

TEST_P (BatchCompanionRefusals, NothingRuns)
{
    const auto& c = GetParam();
    CompanionFolder f;
    c.setUp (f);
    const auto before = f.out();
    // The top folder is recorded as well, because one case writes its outputs there.
    const auto topBefore = f.folder.listing();

    const auto result = f.run (c.args);
    EXPECT_EQ (result.exitCode, c.exitCode) << result.err;
    // A refusal is exactly one line, so a batch with several files must not repeat it.
    EXPECT_EQ (std::count (result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    for (const char* part : c.mentions)
        EXPECT_NE (result.err.find (part), std::string::npos) << part << "\n"
                                                              << result.err;
    EXPECT_EQ (f.out(), before);
    EXPECT_EQ (f.folder.listing(), topBefore);
    for (const auto& name : before)
    {
        // One case puts a copy of the audio at out/a.wav; the other files found beforehand hold
        // the text "earlier", which proves they were not rewritten.
        if (name != "a.wav")
        {
            EXPECT_EQ (f.folder.file ("out").getChildFile (name).loadFileAsString(), "earlier") << name;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Table, BatchCompanionRefusals, ::testing::ValuesIn (refusalCases()),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (BatchCompanions, OverwriteReplacesExistingCompanions)
{
    CompanionFolder f;
    f.folder.file ("out/a-meters.csv").replaceWithText ("earlier");
    const auto result = f.run ({ "--overwrite", "--meters", "-meters.csv", "a.wav", "--output-dir", "out" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    // The column header in the first line shows that the old text was replaced and not appended
    // to.
    EXPECT_EQ (f.folder.file ("out/a-meters.csv").loadFileAsString().upToFirstOccurrenceOf ("\n", false, false), "block,gainReduction,output,seconds,gain_reduction_db,output_db");
}

TEST (BatchCompanions, HelpSaysHowTheyAreNamedAndWhatASignalExitsWith)
{
    const auto help = runTool ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    // The exit codes are 128 plus the signal number: 1 for SIGHUP, 2 for SIGINT and 15 for
    // SIGTERM.
    for (const char* part : { "--meters TEXT", "--save-state TEXT", "DIR/a-meters.csv", "129, 130, 143", "SIGHUP", "nohup" })
        EXPECT_NE (help.out.find (part), std::string::npos) << part;
}
} // namespace
