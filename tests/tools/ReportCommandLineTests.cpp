/*
 * Runs the built tool with its loudness, report and plot options and checks what it leaves in a
 * temporary folder. The tests write their input audio, run the tool with that folder as working
 * directory, then read back the exit code, the printed text, the CSV and the PNG pixels. The first
 * test works out its expected figures from a synthetic tone of known level. The later ones cover
 * failures, batches and names that clash, where what must not be written matters as much as the
 * message.
 */
#include <gtest/gtest.h>

#include "render/analysis/LevelPlot.h"
#include "render/support/PlotPixels.h"
#include "render/support/RenderTestSupport.h"

#include <cmath>
#include <sstream>

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
constexpr double rate = 48000.0;

// A 1 kHz stereo tone, loud then quiet: 3 s at -6 dBFS, 3 s at -30 dBFS.
juce::AudioBuffer<float> loudThenQuiet()
{
    // 144000 frames, which is 3000 whole cycles of 48 samples, so the level steps at a zero
    // crossing and adds no click.
    const int half = static_cast<int> (rate * 3);
    juce::AudioBuffer<float> buffer (2, 2 * half);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // Decibels to peak amplitude: -6 dB gives about 0.501 and -30 dB about 0.032.
        const double amplitude = std::pow (10.0, (i < half ? -6.0 : -30.0) / 20.0);
        const auto value = static_cast<float> (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));
        buffer.setSample (0, i, value);
        buffer.setSample (1, i, value);
    }
    return buffer;
}

// An empty field between two separators is kept, but nothing is added after a final separator.
// Text of two lines ending in a newline therefore gives two entries, which the line counts below
// rely on.
std::vector<std::string> split (const std::string& line, char separator)
{
    std::vector<std::string> fields;
    std::stringstream stream (line);
    for (std::string field; std::getline (stream, field, separator);)
        fields.push_back (field);
    return fields;
}

TEST (ReportCommandLine, LoudnessReportAndPlotOfOneRender)
{
    TemporaryFolder folder;
    writeAudio (folder.file ("in.wav"), loudThenQuiet(), rate, 24);

    RunSettings inFolder;
    // Relative names on the command line resolve in this folder, and the report can then be
    // checked for plain names such as in.wav.
    inFolder.workingDirectory = folder.get().getFullPathName().toStdString();
    const auto result = runTool ({ "--threshold", "-20", "--ratio", "4", "--loudness", "--report", "report.csv", "--plot", "levels.png",
                                   "--plot-size", "800x300", "in.wav", "out.wav" },
                                 inFolder);
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (folder.listing(), (std::vector<std::string> { "in.wav", "levels.png", "out.wav", "report.csv" }));
    // Gating blocks last 400 ms and start every 100 ms, so 3 s of loud tone holds (3000 - 400) /
    // 100 + 1 = 27. The three at the step add 1.5 blocks' worth of energy: 28.5 over 30 blocks is
    // 10 log10 (0.95) = -0.22 dB, on top of the -6 LUFS the steady tone reads.
    EXPECT_NE (result.out.find ("out.wav: loudness before -6.2 LUFS"), std::string::npos) << result.out;

    // The report: its header and one row of figures.
    const auto lines = split (folder.file ("report.csv").loadFileAsString().toStdString(), '\n');
    ASSERT_EQ (lines.size(), 2u);
    EXPECT_EQ (lines[0], "input,output,input_integrated_lufs,input_range_lu,input_true_peak_dbtp,"
                         "output_integrated_lufs,output_range_lu,output_true_peak_dbtp");
    const auto row = split (lines[1], ',');
    ASSERT_EQ (row.size(), 8u) << lines[1];
    EXPECT_EQ (row[0], "in.wav");
    EXPECT_EQ (row[1], "out.wav");
    // The quiet half falls under the relative gate; what is left are the 27 gating blocks of the
    // loud half and the three that straddle the step (3/4, 1/2 and 1/4 loud): -6.22 LUFS.
    EXPECT_NEAR (std::stod (row[2]), -6.22, 0.1);
    // A sine peaks at its amplitude, so the input's true peak is the -6 dBFS it was made with.
    EXPECT_NEAR (std::stod (row[4]), -6.0, 0.2);
    // 4:1 far over the threshold takes the loud half down by several dB.
    EXPECT_LT (std::stod (row[5]), std::stod (row[2]) - 5.0);

    // The plot: the input curve at -6 then -30 dBFS, reduction in the loud half only.
    const auto image = juce::ImageFileFormat::loadFrom (folder.file ("levels.png"));
    ASSERT_TRUE (image.isValid());
    ASSERT_EQ (image.getWidth(), 800);
    ASSERT_EQ (image.getHeight(), 300);

    // Must be built with the size given to --plot-size, so that its coordinates are pixels of the
    // loaded image.
    const PlotLayout layout (800, 300);
    const auto colours = plotColours();
    const auto pane = layout.levelPane;
    // Taken close to the pane's corner as bare background. The fills are blended over it to get
    // the colours to look for, since the image holds only blended pixels.
    const auto panel = image.getPixelAt (pane.getX() + 2, pane.getY() + 2);
    const auto inputColour = panel.overlaidWith (colours.inputFill);
    const auto reductionColour = panel.overlaidWith (colours.reductionFill);

    struct Half
    {
        float fraction, inputDb;
        bool reduces;
    };
    // The two columns, at 0.3 and 0.8 of the width, lie well away from the step in the middle.
    // Against the threshold of -20 dB the first level is 14 dB over and the second 10 dB under, so
    // only the first reduces.
    for (const Half half : { Half { 0.3f, -6.0f, true }, Half { 0.8f, -30.0f, false } })
    {
        const int x = pane.getX() + static_cast<int> (half.fraction * static_cast<float> (pane.getWidth()));
        // Looks down the column from the top of the pane for the input fill; its first row must be
        // within a pixel of where the layout puts that level.
        EXPECT_NEAR (static_cast<float> (firstRowOf (image, x, pane.getY(), pane.getBottom(), 1, inputColour, panel, 3)),
                     layout.yForLevelDb (half.inputDb), 1.0f)
            << half.inputDb;
        const int belowTop = layout.reductionPane.getY() + 2;
        // The range is a single row, so this asks whether the reduction fill is present there: the
        // result equals belowTop just when it is.
        EXPECT_EQ (firstRowOf (image, x, belowTop, belowTop + 1, 1, reductionColour, panel) == belowTop, half.reduces) << half.inputDb;
    }
}

TEST (ReportCommandLine, HelpNamesTheOptions)
{
    const auto help = runTool ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    for (const char* option : { "--loudness", "--report FILE", "--plot FILE.png", "--plot-size WxH" })
        EXPECT_NE (help.out.find (option), std::string::npos) << option;
}

TEST (ReportCommandLine, AFailedRenderLeavesNeitherReportNorPlot)
{
    TemporaryFolder folder;
    RunSettings inFolder;
    inFolder.workingDirectory = folder.get().getFullPathName().toStdString();

    const auto result = runTool ({ "--report", "report.csv", "--plot", "levels.png", "missing.wav", "out.wav" }, inFolder);
    EXPECT_EQ (result.exitCode, 1);
    EXPECT_NE (result.err.find ("missing.wav"), std::string::npos) << result.err;
    // The folder started out empty, so this also rules out a partial out.wav or a leftover
    // temporary.
    EXPECT_TRUE (folder.listing().empty());

    // Nor is a report or plot allowed to overwrite what the render reads or writes.
    writeAudio (folder.file ("in.wav"), loudThenQuiet(), rate, 16);
    for (const auto& clash : { std::vector<std::string> { "--report", "in.wav" }, std::vector<std::string> { "--report", "out.wav" } })
    {
        auto args = clash;
        // Completes the command line as, for example, `--report in.wav in.wav out.wav`, where the
        // report would land on the input.
        args.insert (args.end(), { "in.wav", "out.wav" });
        const auto refused = runTool (args, inFolder);
        EXPECT_EQ (refused.exitCode, 1) << clash[1];
        EXPECT_NE (refused.err.find ("--report"), std::string::npos) << refused.err;
        EXPECT_EQ (folder.listing(), std::vector<std::string> { "in.wav" });
    }
}
// One input of the three is damaged: the run as a whole exits with 1, yet the other two are
// rendered, plotted and reported.
TEST (ReportCommandLine, ABatchReportsEveryFileRenderedAndPlotsEachBesideItsOutput)
{
    TemporaryFolder folder;
    folder.file ("out").createDirectory();
    writeAudio (folder.file ("b.wav"), loudThenQuiet(), rate, 16);
    // Half a second against the six of b.wav: with two jobs it can finish first although it is
    // given last, which gives the check of the row order its point.
    writeAudio (folder.file ("a.wav"), makeTestSignal (2, 24000, rate), rate, 24);
    folder.file ("damaged.wav").replaceWithText ("RIFF, but nothing a WAV reader could use");

    RunSettings inFolder;
    inFolder.workingDirectory = folder.get().getFullPathName().toStdString();
    // In a batch the --plot value is added to the stem of each output, so b.wav gets b-levels.png.
    const auto result = runTool ({ "--quiet", "--jobs", "2", "--loudness", "--report", "season.csv", "--plot", "-levels.png", "b.wav",
                                   "damaged.wav", "a.wav", "--output-dir", "out" },
                                 inFolder);
    EXPECT_EQ (result.exitCode, 1) << result.err;
    EXPECT_NE (result.err.find ("damaged.wav"), std::string::npos) << result.err;

    juce::StringArray written;
    for (const auto& entry : juce::RangedDirectoryIterator (folder.file ("out"), false))
        written.add (entry.getFile().getFileName());
    // Directory iteration promises no order, so the names are sorted before they are compared.
    written.sort (false);
    EXPECT_EQ (written.joinIntoString (" "), "a-levels.png a.wav b-levels.png b.wav");
    EXPECT_TRUE (juce::ImageFileFormat::loadFrom (folder.file ("out/b-levels.png")).isValid());

    // In the order the files were given, whichever finished first; one printed line per file.
    const auto lines = split (folder.file ("season.csv").loadFileAsString().toStdString(), '\n');
    // The header and two rows: the damaged file gets none.
    ASSERT_EQ (lines.size(), 3u);
    EXPECT_EQ (lines[1].rfind ("b.wav,", 0), 0u) << lines[1];
    EXPECT_EQ (lines[2].rfind ("a.wav,", 0), 0u) << lines[2];
    EXPECT_EQ (split (result.out, '\n').size(), 2u) << result.out;

    // Rendering again: the plots exist like the outputs, and are refused like them.
    const auto again = runTool ({ "--plot", "-levels.png", "a.wav", "--output-dir", "out" }, inFolder);
    EXPECT_EQ (again.exitCode, 1);
    EXPECT_NE (again.err.find ("--overwrite"), std::string::npos) << again.err;
}

TEST (ReportCommandLine, OutputsThatWouldShareAPlotAreRefusedBeforeAnyRender)
{
    TemporaryFolder folder;
    folder.file ("out").createDirectory();
    writeAudio (folder.file ("a.wav"), makeTestSignal (1, 4800, rate), rate, 16);
    folder.file ("a.wav").copyFileTo (folder.file ("a.aiff")); // keeps its own format's name

    RunSettings inFolder;
    inFolder.workingDirectory = folder.get().getFullPathName().toStdString();
    // The outputs a.wav and a.aiff differ, but both stems with .png give a.png.
    const auto result = runTool ({ "--plot", ".png", "a.wav", "a.aiff", "--output-dir", "out" }, inFolder);
    // Refused with 2, where the failed renders above exit with 1.
    EXPECT_EQ (result.exitCode, 2) << result.err;
    EXPECT_NE (result.err.find ("a.png"), std::string::npos) << result.err;
    EXPECT_EQ (folder.file ("out").getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
}
} // namespace
