#pragma once

#include "render/Progress.h"

namespace kelvo::render
{
// One file's progress over every pass its audio takes: the render, then, where OUTPUT is written
// from the first pass, each writing of it and each decoding of it to measure it. Passes that may
// yet come are counted at the most there can be, so that the display never goes back while the
// passes correct the file; it reaches the end when the last one needed is done.
//
// The Reporter hears the file's share of the work as a share of its audio: with two passes, half
// of the audio is "done" when the render is. Its speed is then the whole file's.
class PassProgress
{
public:
    PassProgress (Reporter&, double sampleRate, int mostPasses) noexcept;

    // The wall-clock time the first pass began (juce::Time::getMillisecondCounterHiRes()).
    void start (double startedMs) noexcept;

    // done of the current pass's total frames (total as far as it is known).
    void report (long long done, long long total);
    // The current pass is over; the next one covers the same frames.
    void nextPass() noexcept;
    // No pass is left: everything is done.
    void finish (long long frames);

    int mostPasses() const noexcept { return passes; }

private:
    Reporter& reporter;
    double sampleRate, startedMs = 0.0;
    int passes, passesDone = 0;
};
} // namespace kelvo::render
