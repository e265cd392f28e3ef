#pragma once

#include "kelvo-render/Batch.h"
#include "kelvo-render/LoudnessReport.h"

#include <cstdio>
#include <vector>

namespace kelvo::render
{
// Passes a batch's reports on to another reporter and keeps each finished file's loudness: it
// prints it (with --loudness) as each file finishes and gives the rows for --report in the
// order the files were given, whatever order they finished in.
class BatchLoudness final : public BatchReporter
{
public:
    BatchLoudness (BatchReporter& inner, std::FILE* out, bool print, const std::vector<BatchJob>& jobs);

    void fileDone (const BatchJob&, const RenderResult&, const std::vector<std::string>& messages) override;
    void progress (int filesDone, int files, double fraction, double secondsLeft) override;

    std::vector<LoudnessRow> rows() const;

private:
    BatchReporter& inner;
    std::FILE* out;
    bool print;
    const std::vector<BatchJob>& jobs;
    std::vector<std::pair<size_t, LoudnessRow>> collected;
};
} // namespace kelvo::render
