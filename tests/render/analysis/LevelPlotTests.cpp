/*
 * Feeds made-up levels into a level history and checks what comes out at each stage: the bounded
 * windows, the plot drawn from them, the PNG on disk and the labels of the time axis. The history
 * tests read peaks back through spans. The drawing test renders a known history and looks for each
 * curve's edge in the pixels, at the row the layout's own scales give. Most tests get their signal
 * from one helper, whose peak and reduction are steady, so the expected figures are known exactly.
 */
#include <gtest/gtest.h>

#include "render/analysis/LevelHistory.h"
#include "render/analysis/LevelPlot.h"
#include "render/files/PendingFile.h"
#include "render/support/PlotPixels.h"
#include "render/support/RenderTestSupport.h"

#include <cmath>
#include <string>
#include <vector>

using namespace kelvo::render;
using kelvo::render::test::firstRowOf;

namespace
{
// Feeds a history block by block: a steady peak on input and output and a steady reduction.
void feed (LevelHistory& history, int frames, float inputPeak, float outputPeak, float reductionDb, int blockSize = 512)
{
    // Both buffers hold a full block; a shorter last block fills and passes only its first n
    // frames.
    std::vector<float> in (static_cast<size_t> (blockSize)), out (static_cast<size_t> (blockSize));
    for (int done = 0; done < frames; done += blockSize)
    {
        const int n = std::min (blockSize, frames - done);
        for (int i = 0; i < n; ++i)
        {
            // Alternating signs with the peak once per block, as a tone's crest would show.
            const float sign = (i % 2 == 0) ? 1.0f : -1.0f;
            // Index n / 2 exists for any n of 1 or more, so a short last block still carries the
            // full peak. The other samples stay at half of it.
            in[static_cast<size_t> (i)] = sign * (i == n / 2 ? inputPeak : inputPeak * 0.5f);
            out[static_cast<size_t> (i)] = sign * (i == n / 2 ? outputPeak : outputPeak * 0.5f);
        }
        const float* inputs[] = { in.data(), in.data() };
        const float* outputs[] = { out.data(), out.data() };
        history.add (inputs, outputs, 2, n, reductionDb);
    }
}

// Decibels to linear amplitude, hence the 20: -6 dB gives about 0.501 and -30 dB about 0.032.
float fromDb (float db)
{
    return std::pow (10.0f, db / 20.0f);
}

TEST (LevelHistory, KeepsBoundedWindowsThatCoverTheWholeFile)
{
    LevelHistory history (64);
    feed (history, 1000, 0.5f, 0.25f, 3.0f);
    EXPECT_EQ (history.framesPerWindow(), 16); // 1000 frames fit in 63 windows of 16
    EXPECT_EQ (history.windows().size(), 63u);

    // Brings the total to a million frames, far more than 64 windows of 16 can hold, so the
    // windows have to grow.
    feed (history, 999'000, 0.1f, 0.05f, 1.0f);
    EXPECT_EQ (history.totalFrames(), 1'000'000);
    EXPECT_LE (history.windows().size(), 64u);
    // More than half the limit must stay in use, so the windows grow no coarser than needed. For
    // example, windows of 16384 frames would make 62, while 8192 would need 123.
    EXPECT_GT (history.windows().size(), 32u);
    EXPECT_GE (static_cast<std::int64_t> (history.windows().size()) * history.framesPerWindow(), 1'000'000);

    // Merging keeps each window's loudest moment: the loud start stays at the start.
    const auto start = history.span (0, 1000);
    // A window now spans at least 15625 frames, so the first one mixes the 1000 loud frames with
    // many quiet ones. An average would fail here; only a maximum gives these exact values.
    EXPECT_EQ (start.inputPeak, 0.5f);
    EXPECT_EQ (start.outputPeak, 0.25f);
    EXPECT_EQ (start.gainReductionDb, 3.0f);
    const auto end = history.span (900'000, 1'000'000);
    EXPECT_EQ (end.inputPeak, 0.1f);
    EXPECT_EQ (end.gainReductionDb, 1.0f);
}

TEST (LevelHistory, PeaksComeFromTheCompressedChannelsOnly)
{
    // The same array serves as input and output below, as only the input peak and the reduction
    // are checked.
    LevelHistory history (8);
    const std::vector<float> quiet (100, 0.25f), loud (100, 0.9f);
    const float* channels[] = { quiet.data(), quiet.data(), loud.data() }; // the third passes through
    history.add (channels, channels, 3, 100, -2.0f);                       // a negative reduction is none
    const auto all = history.span (0, 100);
    EXPECT_EQ (all.inputPeak, 0.25f);
    EXPECT_EQ (all.gainReductionDb, 0.0f);
    EXPECT_EQ (history.span (1000, 2000).inputPeak, 0.0f); // past the end: silence
}

TEST (LevelPlot, CurvesSitWhereTheScalesPutThem)
{
    // Loud then quiet: input -6 then -30 dBFS, output 6 dB lower in each, reduction 9 then 2 dB.
    LevelHistory history;
    feed (history, 48000 * 5, fromDb (-6.0f), fromDb (-12.0f), 9.0f);
    feed (history, 48000 * 5, fromDb (-30.0f), fromDb (-36.0f), 2.0f);

    const PlotSize size { 900, 360 };
    const auto image = drawLevelPlot (history, 48000.0, size, "test");
    ASSERT_EQ (image.getWidth(), 900);
    ASSERT_EQ (image.getHeight(), 360);

    // Built from the same size as the image, so its rows and columns are those of the drawing.
    const PlotLayout layout (size.width, size.height);
    // The scales as labelled: 0 dBFS on the level pane's top edge, -60 on its bottom, linear in
    // decibels between; the reduction from 0 at its pane's top to 24 dB at its bottom.
    EXPECT_EQ (layout.yForLevelDb (0.0f), static_cast<float> (layout.levelPane.getY()));
    EXPECT_EQ (layout.yForLevelDb (-60.0f), static_cast<float> (layout.levelPane.getBottom()));
    // The integer centre drops half a pixel when the height is odd, and the last term puts it
    // back: a pane at 10 with height 101 has its centre at 60 but its middle at 60.5.
    EXPECT_FLOAT_EQ (layout.yForLevelDb (-30.0f), static_cast<float> (layout.levelPane.getCentreY()) + (layout.levelPane.getHeight() % 2) * 0.5f);
    EXPECT_EQ (layout.yForLevelDb (-90.0f), static_cast<float> (layout.levelPane.getBottom())); // silence sits on the floor
    EXPECT_EQ (layout.yForReductionDb (0.0f), static_cast<float> (layout.reductionPane.getY()));
    EXPECT_EQ (layout.yForReductionDb (24.0f), static_cast<float> (layout.reductionPane.getBottom()));
    EXPECT_GT (layout.reductionPane.getY(), layout.levelPane.getBottom());

    const auto colours = plotColours();
    // Near the top left corner, above the -6 dB where the input starts, so this reads the pane's
    // background.
    const auto panel = image.getPixelAt (layout.levelPane.getX() + 2, layout.levelPane.getY() + 2);
    // The colour to search for is a fill as it looks once laid over that background, not the
    // fill's own colour.
    const auto over = [&] (juce::Colour c) { return panel.overlaidWith (c); };

    struct Half
    {
        float fraction, inputDb, outputDb, reductionDb;
    };
    // A quarter and three quarters of the 10 s are 2.5 s and 7.5 s, the middle of each steady
    // stretch and far from the change at 5 s.
    for (const Half half : { Half { 0.25f, -6, -12, 9 }, Half { 0.75f, -30, -36, 2 } })
    {
        // Between two of the time axis' grid lines (every 2 s here).
        const int x = layout.levelPane.getX() + static_cast<int> (half.fraction * static_cast<float> (layout.levelPane.getWidth())) + 7;
        const auto expectRow = [] (int found, float row, const char* what) {
            EXPECT_NEAR (static_cast<float> (found), row, 1.0f) << what;
        };

        const int top = layout.levelPane.getY(), bottom = layout.levelPane.getBottom();
        expectRow (firstRowOf (image, x, top, bottom, 1, over (colours.inputFill), panel, 3), layout.yForLevelDb (half.inputDb), "input");
        // The output line, 1.5 px wide, is centred on its row.
        expectRow (firstRowOf (image, x, top, bottom, 1, colours.outputLine, over (colours.inputFill)),
                   layout.yForLevelDb (half.outputDb) - 0.75f, "output");
        // The reduction hangs from the pane's top, so the scan runs upwards from the bottom. It
        // finds the last filled row, and adding 1 gives that row's lower edge, which is what the
        // scale returns: 9 dB of 24 is 37.5% of the way down.
        expectRow (firstRowOf (image, x, layout.reductionPane.getBottom() - 1, layout.reductionPane.getY(), -1,
                               over (colours.reductionFill), panel)
                       + 1,
                   layout.yForReductionDb (half.reductionDb), "gain reduction");
    }
}

TEST (LevelPlot, WritesAPngThatDecodesAtTheSizeAsked)
{
    test::TemporaryFolder folder;
    LevelHistory history;
    feed (history, 48000, 0.5f, 0.25f, 6.0f);

    for (const PlotSize size : { PlotSize {}, minimumPlotSize, PlotSize { 1601, 777 } })
    {
        // Each round uses the same name, so from the second on the commit has to replace an
        // existing plot.
        PendingFile pending (folder.file ("plot.png"));
        std::string error;
        ASSERT_TRUE (pending.open (error)) << error;
        ASSERT_TRUE (writePng (pending, drawLevelPlot (history, 48000.0, size, "plot"), error)) << error;
        ASSERT_TRUE (pending.commit (error)) << error;

        const auto decoded = juce::ImageFileFormat::loadFrom (folder.file ("plot.png"));
        ASSERT_TRUE (decoded.isValid());
        EXPECT_EQ (decoded.getWidth(), size.width);
        EXPECT_EQ (decoded.getHeight(), size.height);
    }
    // Three rounds leave one file, so no pending file stays behind.
    EXPECT_EQ (folder.listing(), std::vector<std::string> { "plot.png" });
}

TEST (LevelPlot, TimeAxisCountsInUnitsAReaderUses)
{
    struct Case
    {
        double total;
        int pixels;
        double step;
        // A multiple of the step, so a place where the axis has a mark: 9900 s is the eleventh
        // step of 900 s.
        double at;
        const char* label;
    };
    for (const Case c : { Case { 0.3, 1000, 0.05, 0.25, "0.25 s" }, Case { 10.0, 1100, 1.0, 7.0, "7 s" },
                          Case { 45.0, 1100, 5.0, 40.0, "40 s" }, Case { 600.0, 1100, 60.0, 540.0, "9:00" },
                          Case { 3000.0, 1100, 300.0, 2700.0, "45:00" }, Case { 3 * 3600.0, 1100, 900.0, 9900.0, "2:45:00" } })
    {
        const double step = timeStep (c.total, c.pixels);
        // Compared exactly, so even 0.05 must come out as the same double as the literal.
        EXPECT_EQ (step, c.step) << c.total;
        EXPECT_EQ (timeLabel (c.at, step, c.total), c.label) << c.total;
    }
}
} // namespace
