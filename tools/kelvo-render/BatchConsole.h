#pragma once

#include "kelvo-render/Batch.h"

#include <cstdio>
#include <set>
#include <string>

namespace kelvo::render
{
// The batch on stderr: one line per finished file, each warning once for the whole batch (the
// settings' own warnings would otherwise repeat for every file), and one progress line for the
// batch, redrawn in place on a terminal.
class BatchConsole final : public BatchReporter
{
public:
    BatchConsole (std::FILE* stream, bool showProgress, const Options&);

    void fileDone (const BatchJob&, const RenderResult&, const std::vector<std::string>& messages) override;
    void progress (int filesDone, int files, double fraction, double secondsLeft) override;

    // The closing line: how many files were rendered, failed or left undone.
    void finish (const BatchOutcome&, int files);

private:
    void clearBar();

    std::FILE* stream;
    bool showProgress;
    const Options& options;
    std::set<std::string> said;
    bool barShown = false;
};
} // namespace kelvo::render
