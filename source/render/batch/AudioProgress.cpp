/*
 * Estimates a batch's progress from the audio rendered and the length of each file. Opened and
 * finished files supply a seconds-per-byte rate that stands in for the lengths still unknown, and
 * the done share of the resulting total turns elapsed time into time left.
 */
#include "render/batch/AudioProgress.h"

#include <algorithm>

namespace kelvo::render
{
ProgressEstimate estimateProgress (const std::vector<FileProgress>& files, double elapsedSeconds)
{
    // A finished file holds what was rendered of it: a failed file's rest never comes.
    const auto lengthOf = [] (const FileProgress& f) { return f.finished ? f.doneSeconds : std::max (f.totalSeconds, f.doneSeconds); };

    double knownSeconds = 0.0, knownBytes = 0.0, done = 0.0;
    int known = 0;
    for (const auto& f : files)
    {
        done += f.doneSeconds;
        if (f.finished || f.totalSeconds >= 0.0)
        {
            ++known;
            // A file without a size still counts towards the average length, but its seconds would
            // inflate the rate.
            if (f.bytes > 0)
            {
                knownSeconds += lengthOf (f);
                knownBytes += static_cast<double> (f.bytes);
            }
        }
    }

    ProgressEstimate estimate;
    estimate.audioSeconds = done;
    if (known == 0)
        return estimate;

    double knownTotal = 0.0;
    for (const auto& f : files)
        if (f.finished || f.totalSeconds >= 0.0)
            knownTotal += lengthOf (f);
    // Known files of 60 s and 30 s totalling 900 bytes give 0.1 s per byte, so an unopened
    // 500-byte file counts as 50 s; one without a size gets the 45 s average.
    const double secondsPerByte = knownBytes > 0.0 ? knownSeconds / knownBytes : 0.0;
    const double averageLength = knownTotal / known;

    double total = 0.0;
    for (const auto& f : files)
    {
        if (f.finished || f.totalSeconds >= 0.0)
            total += lengthOf (f);
        else
            total += secondsPerByte > 0.0 && f.bytes > 0 ? static_cast<double> (f.bytes) * secondsPerByte : averageLength;
    }

    if (total <= 0.0)
    {
        // Nothing but empty files: what is done is all there is.
        const bool allFinished = std::all_of (files.begin(), files.end(), [] (const FileProgress& f) { return f.finished; });
        estimate.fraction = allFinished ? 1.0 : 0.0;
        estimate.secondsLeft = allFinished ? 0.0 : -1.0;
        return estimate;
    }

    estimate.fraction = std::clamp (done / total, 0.0, 1.0);
    // With 30 of 120 s done after 10 s, 10 * 90 / 30 leaves 30 s. With nothing done, secondsLeft
    // stays -1, which also avoids dividing by zero.
    if (done > 0.0)
        estimate.secondsLeft = std::max (0.0, elapsedSeconds * (total - done) / done);
    return estimate;
}
} // namespace kelvo::render
