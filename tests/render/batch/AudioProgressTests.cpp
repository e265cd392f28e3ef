#include <gtest/gtest.h>

#include "render/batch/AudioProgress.h"

using namespace kelvo::render;

namespace
{
struct EstimateCase
{
    const char* name;
    std::vector<FileProgress> files;
    double elapsed;
    double fraction, secondsLeft;
};

void PrintTo (const EstimateCase& c, std::ostream* os)
{
    *os << c.name;
}

class ProgressEstimate : public ::testing::TestWithParam<EstimateCase>
{
};

TEST_P (ProgressEstimate, CountsAudioNotFiles)
{
    const auto& c = GetParam();
    const auto estimate = estimateProgress (c.files, c.elapsed);
    EXPECT_NEAR (estimate.fraction, c.fraction, 1.0e-9);
    EXPECT_NEAR (estimate.secondsLeft, c.secondsLeft, 1.0e-9);
}

// { done, total (negative: not opened yet), input bytes, finished }
INSTANTIATE_TEST_SUITE_P (
    Table, ProgressEstimate,
    ::testing::Values (
        EstimateCase { "NothingOpenedYet", { { 0, -1, 100, false }, { 0, -1, 100, false } }, 1.0, 0.0, -1.0 },
        // A 9 s file done in 9 s and a 1 s file to come (its size says so): 1 s left, not 9.
        EstimateCase { "LongFileDoneShortToCome", { { 9, 9, 900, true }, { 0, -1, 100, false } }, 9.0, 0.9, 1.0 },
        // The other way round: 1 s of 10 done after 1 s leaves 9 s.
        EstimateCase { "ShortFileDoneLongToCome", { { 1, 1, 100, true }, { 0, -1, 900, false } }, 1.0, 0.1, 9.0 },
        EstimateCase { "HalfWayThroughOpenFiles", { { 2, 4, 400, false }, { 3, 6, 600, false } }, 5.0, 0.5, 5.0 },
        // A failed file's rest never comes: only what was rendered of it counts.
        EstimateCase { "FailedFileCountsWhatItDid", { { 1, 8, 800, true }, { 1, 2, 200, false } }, 2.0, 2.0 / 3.0, 1.0 },
        // Files of unknown size are taken as long as the average file opened.
        EstimateCase { "UnknownSizesTakeTheAverage", { { 4, 4, 0, true }, { 0, -1, 0, false } }, 4.0, 0.5, 4.0 },
        EstimateCase { "OnlyEmptyFilesFinished", { { 0, 0, 44, true }, { 0, 0, 44, true } }, 1.0, 1.0, 0.0 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
