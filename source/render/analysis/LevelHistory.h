#pragma once

#include <cstdint>
#include <vector>

namespace kelvo::render
{
// What a render did to the level over time, in a fixed amount of memory however long the file:
// the audio is cut into windows of equal length, and each window keeps its input peak, its
// output peak and the largest gain reduction within it. When the windows run out, neighbours
// are merged in pairs and the window length doubles, so there are always between half and all
// of `capacity` of them.
class LevelHistory
{
public:
    struct Window
    {
        float inputPeak = 0.0f;  // linear, 1 = full scale
        float outputPeak = 0.0f; // linear
        float gainReductionDb = 0.0f;
    };

    explicit LevelHistory (int capacity = 4096);

    // One block as the render processed it: its input (as read), its output and the gain
    // reduction the processor reported after it. Peaks are taken over the first two channels,
    // the ones Kelvo compresses; the block's gain reduction counts in every window it touches.
    void add (const float* const* input, const float* const* output, int numChannels, int numFrames, float gainReductionDb);

    std::int64_t totalFrames() const noexcept { return frames; }
    std::int64_t framesPerWindow() const noexcept { return windowFrames; }
    const std::vector<Window>& windows() const noexcept { return history; }

    // The loudest window among those covering frames [first, end): what one pixel column of a
    // plot shows. Frames past the end count as silence.
    Window span (std::int64_t first, std::int64_t end) const;

private:
    void mergePairs();

    int capacity;
    std::vector<Window> history;
    std::int64_t windowFrames = 1;
    std::int64_t frames = 0;
};
} // namespace kelvo::render
