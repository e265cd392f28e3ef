#pragma once

#include "engine/MeterMapping.h"
#include "render/analysis/LevelHistory.h"

#include <juce_graphics/juce_graphics.h>

#include <string>

namespace kelvo::render
{
// Where a plot of the given size puts things: the level pane above (0 dBFS at its top,
// levelFloorDb at its bottom) and the gain-reduction pane below (0 dB at its top, hanging down
// to reductionRangeDb), sharing one time axis.
struct PlotLayout
{
    static constexpr float levelFloorDb = -60.0f;
    static constexpr float reductionRangeDb = gainReductionMeterRangeDb; // the processor's meter reads no further

    PlotLayout (int width, int height);

    juce::Rectangle<int> levelPane, reductionPane;

    // Pixel rows: a level's curve is drawn along the top edge of the row this names.
    float yForLevelDb (float db) const;
    float yForReductionDb (float db) const;
};

struct PlotSize
{
    int width = 1200, height = 400;
};
inline constexpr PlotSize minimumPlotSize { 400, 200 }, maximumPlotSize { 10000, 4000 };

// Colours of the three curves, from Kelvo's palette: the input as an area rising from the
// bottom, the output as a line over it (so it shows whether it runs below or, with makeup,
// above the input), the gain reduction as an area hanging from its pane's top.
struct PlotColours
{
    juce::Colour inputFill, outputLine, reductionFill;
};
PlotColours plotColours();

// Draws into a software image, so no display is needed. title names the file in the corner.
// Safe to call from several threads at once.
juce::Image drawLevelPlot (const LevelHistory&, double sampleRate, PlotSize, const juce::String& title);

class PendingFile;

// Writes the image as PNG into an opened PendingFile; committing it is the caller's part.
bool writePng (PendingFile&, const juce::Image&, std::string& error);

// Labels for a time axis of the given length: "0 s", "0.5 s", "1:30", "1:02:00".
std::string timeLabel (double seconds, double stepSeconds, double totalSeconds);
double timeStep (double totalSeconds, int pixels);
} // namespace kelvo::render
