#pragma once

#include <vector>

namespace kelvo::render
{
// One file of a batch as far as the progress display knows it.
struct FileProgress
{
    double doneSeconds = 0.0;   // audio rendered so far
    double totalSeconds = -1.0; // its length once the file is open; negative: not known yet
    long long bytes = 0;        // the input's size, known from the start
    bool finished = false;      // rendered, failed or stopped: nothing more of it is coming
};

struct ProgressEstimate
{
    double fraction = 0.0;     // of the batch's audio
    double secondsLeft = -1.0; // negative: unknown
    double audioSeconds = 0.0; // rendered so far
};

// Counted in audio, not in files: one long file and many short ones are not alike. A file not
// opened yet is taken to hold as much audio per byte as the files opened so far.
ProgressEstimate estimateProgress (const std::vector<FileProgress>&, double elapsedSeconds);
} // namespace kelvo::render
