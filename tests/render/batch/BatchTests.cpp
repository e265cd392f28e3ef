// Many inputs in one call: every file exactly as its single render, failures reported per file
// with nothing left for them, and refusals before anything runs.
#include <gtest/gtest.h>

#include "render/batch/Batch.h"
#include "render/support/RenderTestSupport.h"

#include <algorithm>
#include <functional>

using namespace kelvo::render::test;

namespace
{
constexpr double sampleRate = 44100.0;

// Counts newline characters, so a last line without one is not counted.
int lineCount (const std::string& text)
{
    return static_cast<int> (std::count (text.begin(), text.end(), '\n'));
}

// Sorted because a directory is read in no fixed order; a case's expected outputs must therefore
// be written in sorted order too. Folders and hidden files are listed as well, so a temporary file
// left behind makes the comparison fail.
std::vector<std::string> listing (const juce::File& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.push_back (entry.getFile().getFileName().toStdString());
    std::sort (names.begin(), names.end());
    return names;
}

// in/ holds a.wav (stereo), b.wav (mono) and c.wav (16-bit stereo), each a different signal
// length; out/ starts empty.
struct BatchFolder
{
    BatchFolder()
    {
        in.createDirectory();
        out.createDirectory();
        writeAudio (in.getChildFile ("a.wav"), makeTestSignal (2, 30000, sampleRate), sampleRate, 32);
        writeAudio (in.getChildFile ("b.wav"), makeTestSignal (1, 20000, sampleRate), sampleRate, 24);
        writeAudio (in.getChildFile ("c.wav"), makeTestSignal (2, 25000, sampleRate), sampleRate, 16);
    }

    // Only builds the path: the file need not exist, which is how a case names a missing input.
    std::string input (const char* name) const { return in.getChildFile (name).getFullPathName().toStdString(); }
    std::string outDir() const { return out.getFullPathName().toStdString(); }

    // Must stay declared before in and out, whose initialisers call it; members are initialised in
    // the order of their declaration.
    TemporaryFolder folder;
    juce::File in = folder.file ("in"), out = folder.file ("out");
};

// One row of the table: a call of the tool and what must be seen afterwards. Each row gets a fresh
// BatchFolder, so setUp may damage, add or delete files freely.
struct BatchCase
{
    const char* name;
    // Prepares the folders and returns the arguments.
    std::function<std::vector<std::string> (BatchFolder&)> setUp;
    // 0 when every file was rendered, 1 when a file failed or an output was refused, 2 for a call
    // turned down with a message of exactly one line.
    int exitCode;
    // Parts that must each occur somewhere in stderr; their order is not checked.
    std::vector<const char*> mentions;
    std::vector<std::string> outputs; // out/ afterwards
};

// GoogleTest finds this by argument-dependent lookup and shows a failing row by its name; without
// it the row would be printed as raw bytes.
void PrintTo (const BatchCase& c, std::ostream* os)
{
    *os << c.name;
}

using Args = std::vector<std::string>;

const std::vector<BatchCase>& batchCases()
{
    // A local static is built on the first call, so the rows exist whenever the suite's
    // instantiation asks for them.
    static const std::vector<BatchCase> cases {
        { "AllSucceed",
          [] (BatchFolder& f) { return Args { f.input ("a.wav"), f.input ("b.wav"), f.input ("c.wav"), "--output-dir", f.outDir() }; },
          0,
          { "a.wav: ", "b.wav: ", "c.wav: ", "3 of 3 files rendered" },
          { "a.wav", "b.wav", "c.wav" } },
        { "OneDamagedTheOthersSucceed",
          [] (BatchFolder& f) {
              // The file exists and has a usable name, so only reading it can show that it is no
              // audio. That fails this one file and leaves its neighbours to be rendered.
              f.in.getChildFile ("bad.wav").replaceWithText ("not audio at all");
              return Args { f.input ("a.wav"), f.input ("bad.wav"), f.input ("c.wav"), "--output-dir", f.outDir() };
          },
          1,
          { "bad.wav' is not an audio file", "2 of 3 files rendered, 1 failed" },
          { "a.wav", "c.wav" } },
        { "MissingInputTheOthersSucceed",
          [] (BatchFolder& f) { return Args { f.input ("missing.wav"), f.input ("b.wav"), "--output-dir", f.outDir() }; },
          1,
          { "No such file", "1 of 2 files rendered, 1 failed" },
          { "b.wav" } },
        { "ExistingOutputRefusedBeforeAnythingRuns",
          [] (BatchFolder& f) {
              // Only c.wav is in the way. a.wav could have been written, so its absence from the
              // expected listing shows that the refusal came before the first render.
              f.out.getChildFile ("c.wav").replaceWithText ("earlier");
              return Args { f.input ("a.wav"), f.input ("c.wav"), "--output-dir", f.outDir() };
          },
          1,
          { "c.wav' already exists", "--overwrite" },
          { "c.wav" } },
        { "ExistingOutputReplacedWithOverwrite",
          [] (BatchFolder& f) {
              f.out.getChildFile ("c.wav").replaceWithText ("earlier");
              return Args { "--overwrite", f.input ("a.wav"), f.input ("c.wav"), "--output-dir", f.outDir() };
          },
          0,
          { "2 of 2 files rendered" },
          { "a.wav", "c.wav" } },
        { "TwoInputsWritingOneFileRefusedBeforeAnythingRuns",
          [] (BatchFolder& f) {
              // Two different inputs with the same file name both lead to out/a.wav. b.wav comes
              // first and clashes with nothing, yet out/ must stay empty.
              f.folder.file ("other").createDirectory();
              f.in.getChildFile ("a.wav").copyFileTo (f.folder.file ("other").getChildFile ("a.wav"));
              return Args { f.input ("b.wav"), f.input ("a.wav"), f.folder.path ("other") + "/a.wav", "--output-dir", f.outDir() };
          },
          2,
          { "would both write", "a.wav" },
          {} },
        { "OutputThatIsAnInputRefused",
          [] (BatchFolder& f) { return Args { f.input ("a.wav"), "--output-dir", f.in.getFullPathName().toStdString() }; },
          1,
          { "which is an input" },
          {} },
        { "MissingOutputFolderIsMade",
          [] (BatchFolder& f) {
              // Only the last folder is missing here and its parent exists, which is the case
              // where the tool makes the folder itself.
              f.out.deleteRecursively();
              return Args { f.input ("a.wav"), f.input ("b.wav"), "--output-dir", f.outDir() };
          },
          0,
          { "2 of 2 files rendered" },
          { "a.wav", "b.wav" } },
        { "MissingOutputFolderWithoutParent",
          [] (BatchFolder& f) { return Args { f.input ("a.wav"), "--output-dir", f.folder.path ("nowhere") + "/deeper" }; },
          2,
          { "nowhere/deeper' does not exist, and neither does the folder", "nowhere' to make it in" },
          {} },
        { "OutputFolderThatIsAFile",
          [] (BatchFolder& f) {
              f.folder.file ("plain").replaceWithText ("not a folder");
              return Args { f.input ("a.wav"), "--output-dir", f.folder.path ("plain") };
          },
          2,
          { "plain' is a file, not a folder" },
          {} },
        { "Mp3InputNeedsAFormat",
          [] (BatchFolder& f) { return Args { f.input ("a.wav"), f.folder.path ("talk.mp3"), "--output-dir", f.outDir() }; },
          2,
          { "MP3", "--format" },
          {} },
        { "OpusInputNeedsAFormat",
          [] (BatchFolder& f) { return Args { f.input ("a.wav"), f.folder.path ("talk.opus"), "--output-dir", f.outDir() }; },
          2,
          { "OPUS", "--format" },
          {} },
        { "SuffixAndFormat",
          [] (BatchFolder& f) {
              // The suffix goes between the stem and the new extension: a.wav becomes a, then
              // a-comp, then a-comp.flac.
              return Args { "--suffix", "-comp", "--format", "flac", f.input ("a.wav"), f.input ("b.wav"), "--output-dir", f.outDir() };
          },
          0,
          { "a-comp.flac: " },
          { "a-comp.flac", "b-comp.flac" } },
        { "QualityNeedsOggOutput",
          [] (BatchFolder& f) { return Args { "--quality", "3", f.input ("a.wav"), "--output-dir", f.outDir() }; },
          2,
          { "--quality" },
          {} },
    };
    return cases;
}

class Batch : public ::testing::TestWithParam<BatchCase>
{
};

// Runs one row: prepares the folders, calls the tool, checks exit code, messages and listing, then
// renders each output's input again in the single form and compares the bytes.
TEST_P (Batch, RendersEachFileOrRefusesAsAWhole)
{
    const auto& c = GetParam();
    BatchFolder f;
    const auto args = c.setUp (f);
    // Has to be read after setUp, which may put an earlier c.wav there, and before the run.
    // Further down, a size above zero stands for an output that was there beforehand.
    const auto before = fileBytes (f.out.getChildFile ("c.wav"));

    const auto result = runTool (args);
    EXPECT_EQ (result.exitCode, c.exitCode) << result.err;
    for (const char* part : c.mentions)
        EXPECT_NE (result.err.find (part), std::string::npos) << part << "\n"
                                                              << result.err;
    EXPECT_TRUE (result.out.empty()) << result.out;
    EXPECT_EQ (listing (f.out), c.outputs) << result.err;
    // The progress display redraws its line with a carriage return, so one in stderr would mean
    // that it was drawn although no terminal was asked for.
    EXPECT_EQ (result.err.find ('\r'), std::string::npos) << "no progress display off a terminal";

    if (c.exitCode == 2)
    {
        EXPECT_EQ (lineCount (result.err), 1) << result.err;
    }

    // An existing output that was refused is as it was.
    if (before.getSize() > 0 && c.exitCode != 0)
    {
        EXPECT_EQ (fileBytes (f.out.getChildFile ("c.wav")), before);
    }

    // Every output is what the single form makes of its input.
    for (const auto& name : c.outputs)
    {
        // In a refused run the listed c.wav still holds the text "earlier", not a render, so there
        // is nothing to compare it with.
        if (c.exitCode != 0 && before.getSize() > 0)
            break;
        const auto output = f.out.getChildFile (name);
        // Finds the input from the output's name: a-comp.flac gives a-comp, cut at the first
        // hyphen to a, then a.wav. Names without a hyphen pass whole, so inputs in the table must
        // not contain one.
        const auto source = f.in.getChildFile (output.getFileNameWithoutExtension().upToFirstOccurrenceOf ("-", false, false) + ".wav");
        // Takes the output's extension so that both forms write the same format, and lies outside
        // out/ so that it does not disturb the folder under test. The single run gets no option
        // but --quiet, so a row that changes the sound would not match here.
        const auto single = f.folder.file ("single").withFileExtension (output.getFileExtension());
        ASSERT_EQ (runTool ({ "--quiet", source.getFullPathName().toStdString(), single.getFullPathName().toStdString() }).exitCode, 0);
        EXPECT_EQ (fileBytes (output), fileBytes (single)) << name;
        single.deleteFile();
    }
}

// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P (Table, Batch, ::testing::ValuesIn (batchCases()),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (SingleForm, TakesOverwriteAsItReplacesOutputAnyway)
{
    BatchFolder f;
    const auto output = f.out.getChildFile ("c.wav");
    output.replaceWithText ("earlier");
    const auto result = runTool ({ "--overwrite", "--quiet", f.input ("a.wav"), output.getFullPathName().toStdString() });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err.find ("overwrite"), std::string::npos) << result.err;
    // The reference is rendered without --overwrite to a path where nothing lies, so equal bytes
    // show that the option changes nothing in the result.
    ASSERT_EQ (runTool ({ "--quiet", f.input ("a.wav"), f.folder.path ("plain.wav") }).exitCode, 0);
    EXPECT_EQ (fileBytes (output), fileBytes (f.folder.file ("plain.wav")));
}

TEST (BatchParallel, OutputIsIdenticalBitForBitToSerial)
{
    BatchFolder f;
    // With these there are six inputs for four jobs, so a parallel run cannot give each file a
    // thread of its own and has to go on to further files.
    for (const char* extra : { "d.wav", "e.wav", "f.wav" })
        writeAudio (f.in.getChildFile (extra), makeTestSignal (2, 40000, sampleRate), sampleRate, 24);
    f.folder.file ("serial").createDirectory();

    Args inputs;
    for (const char* name : { "a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav" })
        inputs.push_back (f.input (name));

    auto serial = inputs;
    serial.insert (serial.end(), { "--jobs", "1", "--mode", "opto", "--output-dir", f.folder.path ("serial") });
    auto parallel = inputs;
    parallel.insert (parallel.end(), { "--jobs", "4", "--mode", "opto", "--output-dir", f.outDir() });

    ASSERT_EQ (runTool (serial).exitCode, 0);
    const auto result = runTool (parallel);
    ASSERT_EQ (result.exitCode, 0) << result.err;

    // Without this count an empty folder would pass, as the loop below would compare nothing.
    ASSERT_EQ (listing (f.out).size(), 6u);
    for (const auto& name : listing (f.out))
        EXPECT_EQ (fileBytes (f.out.getChildFile (name)), fileBytes (f.folder.file ("serial").getChildFile (name))) << name;
}

TEST (BatchProgress, OneDisplayForTheBatchOnATerminal)
{
    BatchFolder f;
    RunSettings terminal;
    terminal.stderrOnTerminal = true;

    const auto shown = runTool ({ f.input ("a.wav"), f.input ("b.wav"), "--output-dir", f.outDir() }, terminal);
    ASSERT_EQ (shown.exitCode, 0) << shown.err;
    EXPECT_NE (shown.err.find ("of 2 files"), std::string::npos) << shown.err;
    EXPECT_NE (shown.err.find ("\r["), std::string::npos) << shown.err;

    // --overwrite is needed because the run above already wrote both outputs; without it this call
    // would be refused. --quiet takes away the display but not the closing summary.
    const auto quiet = runTool ({ "--quiet", "--overwrite", f.input ("a.wav"), f.input ("b.wav"), "--output-dir", f.outDir() }, terminal);
    ASSERT_EQ (quiet.exitCode, 0) << quiet.err;
    EXPECT_EQ (quiet.err.find ('['), std::string::npos) << quiet.err;
    EXPECT_NE (quiet.err.find ("2 of 2 files rendered"), std::string::npos) << quiet.err;
}
} // namespace

namespace
{
TEST (BatchInterrupted, StopsBeforeWritingAnything)
{
    BatchFolder f;
    kelvo::render::Options options;
    options.inputs = { f.input ("a.wav"), f.input ("b.wav"), f.input ("c.wav") };
    options.outputDir = f.outDir();
    options.jobs = 2;

    // Planned without the cancel flag, so that all three jobs exist and the interruption can only
    // be met in runBatch.
    const auto plan = kelvo::render::planBatch (options);
    ASSERT_TRUE (plan.error.empty()) << plan.error;
    ASSERT_EQ (plan.jobs.size(), 3u);

    std::atomic<bool> cancel { true }; // as if Ctrl-C came before the first chunk
    kelvo::render::BatchReporter quiet;
    const auto outcome = kelvo::render::runBatch (options, plan.jobs, quiet, &cancel);
    // Files that were never rendered count neither as succeeded nor as failed; the interrupted
    // flag alone accounts for them.
    EXPECT_TRUE (outcome.interrupted);
    EXPECT_EQ (outcome.succeeded, 0);
    EXPECT_EQ (outcome.failed, 0);
    EXPECT_TRUE (listing (f.out).empty());
}
} // namespace
