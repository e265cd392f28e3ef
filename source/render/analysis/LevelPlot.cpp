#include "render/analysis/LevelPlot.h"

#include "render/files/PendingFile.h"
#include "shared/Palette.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <vector>

namespace kelvo::render
{
namespace
{
constexpr int marginLeft = 58, marginRight = 20, marginTop = 34, marginBottom = 30, paneGap = 14;
constexpr float labelHeight = 13.0f;
constexpr int peakHoldColumns = 2;

float levelDb (float peak)
{
    return peak > 0.0f ? 20.0f * std::log10 (peak) : -1000.0f;
}

juce::Font labelFont()
{
    return juce::Font (labelHeight, juce::Font::plain);
}

// An area between a curve and one edge of its pane (baseY), as steps, one flat run per pixel
// column, so a steady level is a straight edge exactly on its row.
template <typename RowFor>
juce::Path stepArea (const juce::Rectangle<int>& pane, float baseY, RowFor rowForColumn)
{
    juce::Path path;
    path.startNewSubPath (static_cast<float> (pane.getX()), baseY);
    for (int x = 0; x < pane.getWidth(); ++x)
    {
        const float y = rowForColumn (x);
        const auto left = static_cast<float> (pane.getX() + x);
        path.lineTo (left, y);
        path.lineTo (left + 1.0f, y);
    }
    path.lineTo (static_cast<float> (pane.getRight()), baseY);
    path.closeSubPath();
    return path;
}

void drawVerticalText (juce::Graphics& g, const juce::String& text, float centreX, float centreY)
{
    juce::Graphics::ScopedSaveState saved (g);
    g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, centreX, centreY));
    g.drawText (text, juce::Rectangle<float> (centreX - 100.0f, centreY - labelHeight * 0.5f - 2.0f, 200.0f, labelHeight + 4.0f),
                juce::Justification::centred, false);
}

void drawText (juce::Graphics& g, const juce::String& text, float x, float y, float width, juce::Justification justification)
{
    g.drawText (text, juce::Rectangle<float> (x, y, width, labelHeight + 4.0f), justification, false);
}
} // namespace

PlotLayout::PlotLayout (int width, int height)
{
    const int paneWidth = std::max (1, width - marginLeft - marginRight);
    const int panesHeight = std::max (2, height - marginTop - marginBottom - paneGap);
    const int levelHeight = panesHeight * 2 / 3;
    levelPane = { marginLeft, marginTop, paneWidth, levelHeight };
    reductionPane = { marginLeft, marginTop + levelHeight + paneGap, paneWidth, panesHeight - levelHeight };
}

float PlotLayout::yForLevelDb (float db) const
{
    const float clamped = juce::jlimit (levelFloorDb, 0.0f, db);
    return static_cast<float> (levelPane.getY()) + clamped / levelFloorDb * static_cast<float> (levelPane.getHeight());
}

float PlotLayout::yForReductionDb (float db) const
{
    const float clamped = juce::jlimit (0.0f, reductionRangeDb, db);
    return static_cast<float> (reductionPane.getY()) + clamped / reductionRangeDb * static_cast<float> (reductionPane.getHeight());
}

PlotColours plotColours()
{
    const mshared::Palette palette;
    return { palette.mutedText.withAlpha (0.4f), palette.text, palette.accent.withAlpha (0.7f) };
}

double timeStep (double totalSeconds, int pixels)
{
    // Steps a reader counts in: seconds in 1-2-5, then 10, 15 and 30 of a unit, minutes, hours.
    static const double steps[] = { 0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800,
                                    3600, 7200, 10800, 21600, 43200, 86400 };
    const double ticksThatFit = std::max (1.0, pixels / 90.0);
    for (const double step : steps)
        if (totalSeconds / step <= ticksThatFit)
            return step;
    return steps[std::size (steps) - 1] * std::ceil (totalSeconds / ticksThatFit / steps[std::size (steps) - 1]);
}

std::string timeLabel (double seconds, double stepSeconds, double totalSeconds)
{
    char text[32];
    const auto whole = static_cast<long long> (std::llround (seconds));
    if (totalSeconds >= 3600.0)
        std::snprintf (text, sizeof (text), "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    else if (totalSeconds >= 60.0)
        std::snprintf (text, sizeof (text), "%lld:%02lld", whole / 60, whole % 60);
    else
    {
        const int decimals = stepSeconds >= 1.0 ? 0 : stepSeconds >= 0.1 ? 1
                                                                         : 2;
        std::snprintf (text, sizeof (text), "%.*f s", decimals, seconds);
    }
    return text;
}

namespace
{
// What every drawing step draws with.
struct Canvas
{
    juce::Graphics& g;
    const mshared::Palette& palette;
    const PlotColours& colours;
    const PlotLayout& layout;
};

void drawPanes (const Canvas& c)
{
    for (const auto& pane : { c.layout.levelPane, c.layout.reductionPane })
    {
        c.g.setColour (c.palette.panel);
        c.g.fillRect (pane);
    }
}

// A label every 12 dB (6 dB for the reduction), or half as many where the pane is too short
// for labels that far apart to stay clear of each other.
int labelStep (int paneHeight, float rangeDb, int stepDb)
{
    const float pixelsPerStep = static_cast<float> (paneHeight) * static_cast<float> (stepDb) / rangeDb;
    return pixelsPerStep >= labelHeight + 5.0f ? stepDb : 2 * stepDb;
}

void drawGridRow (const Canvas& c, const juce::Rectangle<int>& pane, float y)
{
    c.g.setColour (c.palette.outline);
    c.g.fillRect (juce::Rectangle<float> (static_cast<float> (pane.getX()), y, static_cast<float> (pane.getWidth()), 1.0f));
}

void drawScaleLabel (const Canvas& c, int db, float y)
{
    c.g.setColour (c.palette.text);
    drawText (c.g, juce::String (db), 0.0f, y - labelHeight * 0.5f - 2.0f, marginLeft - 6.0f, juce::Justification::centredRight);
}

// A grid row every 6 dB in both panes, labelled on the left: levels down from 0 dBFS, the
// reduction as negative decibels hanging down from 0.
void drawDecibelGrid (const Canvas& c)
{
    const auto& layout = c.layout;
    const int levelLabelStep = labelStep (layout.levelPane.getHeight(), -PlotLayout::levelFloorDb, 12);
    const int reductionLabelStep = labelStep (layout.reductionPane.getHeight(), PlotLayout::reductionRangeDb, 6);

    c.g.setFont (labelFont());
    for (int db = 0; db >= static_cast<int> (PlotLayout::levelFloorDb); db -= 6)
    {
        const float y = layout.yForLevelDb (static_cast<float> (db));
        drawGridRow (c, layout.levelPane, y);
        if (db % levelLabelStep == 0)
            drawScaleLabel (c, db, y);
    }
    for (int db = 0; db <= static_cast<int> (PlotLayout::reductionRangeDb); db += 6)
    {
        const float y = layout.yForReductionDb (static_cast<float> (db));
        drawGridRow (c, layout.reductionPane, y);
        if (db % reductionLabelStep == 0)
            drawScaleLabel (c, db == 0 ? 0 : -db, y);
    }
}

// A grid column through both panes at every step of time, labelled below.
void drawTimeAxis (const Canvas& c, double totalSeconds)
{
    if (totalSeconds <= 0.0)
        return;
    const auto& layout = c.layout;
    const double step = timeStep (totalSeconds, layout.levelPane.getWidth());
    c.g.setFont (labelFont());
    for (int i = 0;; ++i)
    {
        const double t = i * step;
        if (t > totalSeconds + step * 1.0e-9)
            break;
        const float x = static_cast<float> (layout.levelPane.getX())
                        + static_cast<float> (t / totalSeconds) * static_cast<float> (layout.levelPane.getWidth());
        c.g.setColour (c.palette.outline);
        for (const auto& pane : { layout.levelPane, layout.reductionPane })
            c.g.fillRect (juce::Rectangle<float> (std::min (x, static_cast<float> (pane.getRight() - 1)), static_cast<float> (pane.getY()),
                                                  1.0f, static_cast<float> (pane.getHeight())));
        c.g.setColour (c.palette.text);
        const float labelY = static_cast<float> (layout.reductionPane.getBottom()) + 5.0f;
        drawText (c.g, timeLabel (t, step, totalSeconds), x - 45.0f, labelY, 90.0f, juce::Justification::centred);
    }
}

// What each pixel column shows: the peaks over itself and its neighbours. Peaks of single
// columns of speech or music comb up and down from one pixel to the next, and that comb hides
// the line.
std::vector<LevelHistory::Window> columnPeaks (const LevelHistory& history, int columns)
{
    const auto totalFrames = history.totalFrames();
    std::vector<LevelHistory::Window> perColumn (static_cast<size_t> (columns));
    for (int x = 0; x < columns && totalFrames > 0; ++x)
    {
        const int first = std::max (0, x - peakHoldColumns), last = std::min (columns - 1, x + peakHoldColumns);
        perColumn[static_cast<size_t> (x)] = history.span (totalFrames * first / columns, totalFrames * (last + 1) / columns);
    }
    return perColumn;
}

// The input as an area rising from the level pane's bottom, the output as a line over it, the
// gain reduction as an area hanging from its pane's top.
void drawCurves (const Canvas& c, const std::vector<LevelHistory::Window>& perColumn)
{
    const auto& layout = c.layout;
    const auto columns = static_cast<int> (perColumn.size());
    const auto levelBottom = static_cast<float> (layout.levelPane.getBottom());
    const auto column = [&] (int x) -> const LevelHistory::Window& { return perColumn[static_cast<size_t> (x)]; };

    c.g.setColour (c.colours.inputFill);
    c.g.fillPath (stepArea (layout.levelPane, levelBottom, [&] (int x) { return layout.yForLevelDb (levelDb (column (x).inputPeak)); }));

    juce::Path output;
    for (int x = 0; x < columns; ++x)
    {
        const juce::Point<float> point (static_cast<float> (layout.levelPane.getX() + x) + 0.5f,
                                        layout.yForLevelDb (levelDb (column (x).outputPeak)));
        if (x == 0)
            output.startNewSubPath (point);
        else
            output.lineTo (point);
    }
    c.g.setColour (c.colours.outputLine);
    c.g.strokePath (output, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::butt));

    c.g.setColour (c.colours.reductionFill);
    c.g.fillPath (stepArea (layout.reductionPane, static_cast<float> (layout.reductionPane.getY()),
                            [&] (int x) { return layout.yForReductionDb (column (x).gainReductionDb); }));
}

void drawPaneFrames (const Canvas& c)
{
    c.g.setColour (c.palette.outline);
    for (const auto& pane : { c.layout.levelPane, c.layout.reductionPane })
        c.g.drawRect (pane.expanded (1), 1);
}

// The units beside the scales.
void drawUnits (const Canvas& c)
{
    c.g.setColour (c.palette.mutedText);
    c.g.setFont (labelFont());
    drawVerticalText (c.g, "level (dBFS)", 11.0f, static_cast<float> (c.layout.levelPane.getCentreY()));
    drawVerticalText (c.g, "GR (dB)", 11.0f, static_cast<float> (c.layout.reductionPane.getCentreY()));
}

// The three curves' names with a swatch each, right-aligned above the panes. Returns the x where
// the legend begins, which is as far as the title may reach.
float drawLegend (const Canvas& c, int width)
{
    auto& g = c.g;
    const auto& palette = c.palette;
    const auto& colours = c.colours;
    g.setFont (labelFont());
    const float swatch = 14.0f, legendY = 9.0f;
    float x = static_cast<float> (width - marginRight);
    const auto legendEntry = [&] (const juce::String& name, auto drawSwatch) {
        const float textWidth = labelFont().getStringWidthFloat (name);
        x -= textWidth;
        g.setColour (palette.text);
        drawText (g, name, x, legendY - 1.0f, textWidth + 2.0f, juce::Justification::centredLeft);
        x -= swatch + 6.0f;
        drawSwatch (juce::Rectangle<float> (x, legendY + 1.0f, swatch, swatch));
        x -= 18.0f;
    };
    legendEntry ("gain reduction", [&] (juce::Rectangle<float> r) {
        g.setColour (palette.panel);
        g.fillRect (r);
        g.setColour (colours.reductionFill);
        g.fillRect (r.withHeight (r.getHeight() * 0.6f));
    });
    legendEntry ("output level", [&] (juce::Rectangle<float> r) {
        g.setColour (colours.outputLine);
        g.fillRect (r.withSizeKeepingCentre (r.getWidth(), 2.0f));
    });
    legendEntry ("input level", [&] (juce::Rectangle<float> r) {
        g.setColour (palette.panel);
        g.fillRect (r);
        g.setColour (colours.inputFill);
        g.fillRect (r.withTrimmedTop (r.getHeight() * 0.35f));
    });
    return x;
}

// The title takes what room the legend leaves, shortened with an ellipsis when it must be.
void drawTitle (const Canvas& c, const juce::String& title, float legendStart)
{
    c.g.setColour (c.palette.text);
    c.g.setFont (juce::Font (15.0f, juce::Font::bold));
    const int titleWidth = static_cast<int> (legendStart) - marginLeft;
    if (titleWidth > 40)
        c.g.drawText (title, juce::Rectangle<int> (marginLeft, 6, titleWidth, 20), juce::Justification::centredLeft, true);
}
} // namespace

juce::Image drawLevelPlot (const LevelHistory& history, double sampleRate, PlotSize size, const juce::String& title)
{
    // Batch renders draw from several threads, and JUCE's font list and glyph cache are shared
    // (the font list is a single-threaded singleton): one plot is drawn at a time.
    static std::mutex drawing;
    const std::lock_guard<std::mutex> lock (drawing);

    const mshared::Palette palette;
    const auto colours = plotColours();
    const PlotLayout layout (size.width, size.height);

    juce::Image image (juce::Image::RGB, size.width, size.height, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    g.fillAll (palette.background);
    const Canvas canvas { g, palette, colours, layout };

    const auto totalFrames = history.totalFrames();
    const double totalSeconds = sampleRate > 0.0 ? static_cast<double> (totalFrames) / sampleRate : 0.0;

    drawPanes (canvas);
    drawDecibelGrid (canvas);
    drawTimeAxis (canvas, totalSeconds);
    if (totalFrames > 0)
        drawCurves (canvas, columnPeaks (history, layout.levelPane.getWidth()));
    drawPaneFrames (canvas);
    drawUnits (canvas);
    drawTitle (canvas, title, drawLegend (canvas, size.width));
    return image;
}

bool writePng (PendingFile& pending, const juce::Image& image, std::string& error)
{
    auto stream = pending.createStream();
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, *stream))
    {
        error = "cannot encode the plot as PNG";
        return false;
    }
    return true;
}
} // namespace kelvo::render
