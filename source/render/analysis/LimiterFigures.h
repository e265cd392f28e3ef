#pragma once

#include <string>

namespace kelvo::render
{
// What --limit's true-peak limiter did to one file.
struct LimiterFigures
{
    double ceilingDb = 0.0;
    double largestReductionDb = 0.0; // 0 when it never reduced
    double limitedShare = 0.0;       // of the file's frames, 0..1
    long long limitedFrames = 0;
    // --limit alone to lossy output: the encodings it took to hold the ceiling on the decoded file.
    int encodings = 1;
};

// ", limited to -1.0 dBTP: largest reduction 4.2 dB, on 1.3% of the file" for the file's line,
// and the encodings when there were more than one.
std::string describeLimiting (const LimiterFigures&);
} // namespace kelvo::render
