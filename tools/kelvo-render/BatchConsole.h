#pragma once

#include "render/batch/Batch.h"

#include <cstdio>
#include <set>
#include <string>

namespace kelvo::render
{
// A run on stderr, one file or many: warnings and notes as they come, one line per finished
// file, and one progress line redrawn in place on a terminal (erased to its end with "\033[K",
// or, where the terminal does not understand that, padded with spaces over the last one drawn).
// With several files, a warning about the settings is said once for them all, and a message
// that does not name its file is given the file's name; several files also end with a closing
// line.
class BatchConsole final : public BatchReporter
{
public:
    BatchConsole (std::FILE* stream, bool showProgress, int files, bool terminalErasesLines = true);

    void message (const BatchJob&, const std::string& line, bool aboutSettings) override;
    void fileDone (size_t index, const BatchJob&, const RenderResult&) override;
    void progress (const BatchProgress&) override;

    // Wipes the progress line; with several files, then says how many were rendered, failed or
    // left undone.
    void finish (const BatchOutcome&);

private:
    void clearBar();

    std::FILE* stream;
    bool showProgress;
    int files;
    bool erasesLines;
    std::set<std::string> saidAboutSettings;
    bool barShown = false;
    size_t barWidth = 0; // the characters drawn on the bar's line, padding included
};
} // namespace kelvo::render
