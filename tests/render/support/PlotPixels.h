#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdlib>

namespace kelvo::render::test
{
// Scans one pixel column for where a curve starts, as a reader's eye would: the first row, from
// `from` in `step`s, that begins a run of `run` rows nearer the curve's colour than the pane's.
// A run of a few rows tells a filled area from a grid line it covers.
inline int firstRowOf (const juce::Image& image, int x, int from, int to, int step, juce::Colour curve, juce::Colour pane, int run = 1)
{
    const auto distance = [] (juce::Colour a, juce::Colour b) {
        return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
    };
    const auto isCurve = [&] (int y) {
        const auto pixel = image.getPixelAt (x, y);
        return distance (pixel, curve) < distance (pixel, pane);
    };
    for (int y = from; y != to; y += step)
    {
        bool runs = true;
        for (int r = 0; r < run && runs; ++r)
            runs = y + r * step != to && isCurve (y + r * step);
        if (runs)
            return y;
    }
    return -1;
}
} // namespace kelvo::render::test
