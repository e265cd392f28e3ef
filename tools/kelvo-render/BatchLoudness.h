#pragma once

#include "render/batch/Batch.h"

#include <cstdio>

namespace kelvo::render
{
// Passes a run's reports on to another reporter and, with --loudness, prints each file's
// loudness before and after as the file finishes.
class BatchLoudness final : public BatchReporter
{
public:
    BatchLoudness (BatchReporter& inner, std::FILE* out, bool print);

    void message (const BatchJob&, const std::string& line, bool aboutSettings) override;
    void fileDone (size_t index, const BatchJob&, const RenderResult&) override;
    void progress (const BatchProgress&) override;

private:
    BatchReporter& inner;
    std::FILE* out;
    bool print;
};
} // namespace kelvo::render
