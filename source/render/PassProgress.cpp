/*
 * Folds several passes over the same frames into one share of work for a Reporter; start comes
 * first, nextPass after each pass and finish last.
 */
#include "render/PassProgress.h"

#include <juce_core/juce_core.h>

#include <algorithm>

namespace kelvo::render
{
PassProgress::PassProgress (Reporter& r, double rate, int mostPasses) noexcept : reporter (r),
                                                                                 sampleRate (rate),
                                                                                 passes (std::max (1, mostPasses))
{
}

void PassProgress::start (double started) noexcept
{
    startedMs = started;
}

void PassProgress::report (long long done, long long total)
{
    const int pass = std::min (passesDone, passes - 1);
    // With 2 passes of 1000 frames, 500 frames into the second gives 1500 of 2000, so 0.75 of the
    // audio's seconds.
    const long long workDone = pass * total + done, workTotal = passes * total;
    const double share = workTotal > 0 ? static_cast<double> (workDone) / static_cast<double> (workTotal) : 0.0;
    const double elapsed = startedMs > 0.0 ? (juce::Time::getMillisecondCounterHiRes() - startedMs) * 0.001 : 0.0;
    reporter.progress (workDone, workTotal, share * static_cast<double> (total) / sampleRate, elapsed);
}

void PassProgress::nextPass() noexcept
{
    ++passesDone;
}

void PassProgress::finish (long long frames)
{
    // Jumps to the last counted pass, so passes that proved unnecessary still end at the full
    // total.
    passesDone = passes - 1;
    report (frames, frames);
}
} // namespace kelvo::render
