/*
 * Keeps peak levels for a stream of any length in a bounded number of equal windows. add() folds
 * frames into the last window and opens another at each boundary; once the history is full,
 * mergePairs() halves the window count and doubles their length. span() takes the maxima over a
 * frame range at the resolution then left.
 */
#include "render/analysis/LevelHistory.h"

#include <algorithm>
#include <cmath>

namespace kelvo::render
{
namespace
{
LevelHistory::Window louder (const LevelHistory::Window& a, const LevelHistory::Window& b)
{
    return { std::max (a.inputPeak, b.inputPeak), std::max (a.outputPeak, b.outputPeak),
             std::max (a.gainReductionDb, b.gainReductionDb) };
}

float peakOf (const float* const* channels, int numChannels, int first, int count)
{
    float peak = 0.0f;
    // A NaN sample leaves peak unchanged, as std::max keeps its first argument when the comparison
    // is false.
    for (int c = 0; c < numChannels; ++c)
        for (int i = first; i < first + count; ++i)
            peak = std::max (peak, std::abs (channels[c][i]));
    return peak;
}
} // namespace

// Even, so mergePairs() leaves no window unpaired: 7 becomes 6.
LevelHistory::LevelHistory (int capacityWanted) : capacity (std::max (2, capacityWanted & ~1))
{
    history.reserve (static_cast<size_t> (capacity));
}

void LevelHistory::mergePairs()
{
    const size_t half = history.size() / 2;
    // Merging in place works because slot i is not read again once written.
    for (size_t i = 0; i < half; ++i)
        history[i] = louder (history[2 * i], history[2 * i + 1]);
    history.resize (half);
    windowFrames *= 2;
}

void LevelHistory::add (const float* const* input, const float* const* output, int numChannels, int numFrames, float gainReductionDb)
{
    const int channels = std::min (numChannels, 2);
    const float reduction = std::isfinite (gainReductionDb) ? std::max (0.0f, gainReductionDb) : 0.0f;

    int done = 0;
    while (done < numFrames)
    {
        const auto offsetInWindow = frames % windowFrames;
        if (offsetInWindow == 0)
        {
            if (static_cast<int> (history.size()) == capacity)
            {
                // Capacity is even and the window count with it, so merging keeps windows aligned.
                mergePairs();
                // The offset must be taken again with the doubled length: 4 windows of 8 frames
                // become 2 of 16, and frame 32 still starts a window.
                continue;
            }
            history.push_back ({});
        }

        const int count = static_cast<int> (std::min<std::int64_t> (numFrames - done, windowFrames - offsetInWindow));
        auto& window = history.back();
        window = louder (window, { peakOf (input, channels, done, count), peakOf (output, channels, done, count), reduction });
        done += count;
        frames += count;
    }
}

LevelHistory::Window LevelHistory::span (std::int64_t first, std::int64_t end) const
{
    Window result;
    if (history.empty() || end <= first)
        return result;

    // Partly covered windows count whole: with 4-frame windows, first 3 and end 5 read windows 0
    // and 1.
    const auto firstWindow = std::max<std::int64_t> (0, first / windowFrames);
    const auto lastWindow = std::min<std::int64_t> (static_cast<std::int64_t> (history.size()) - 1, (end - 1) / windowFrames);
    for (auto w = firstWindow; w <= lastWindow; ++w)
        result = louder (result, history[static_cast<size_t> (w)]);
    return result;
}
} // namespace kelvo::render
