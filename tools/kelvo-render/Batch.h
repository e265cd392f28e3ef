#pragma once

#include "kelvo-render/Options.h"
#include "kelvo-render/Render.h"

#include <atomic>
#include <string>
#include <vector>

namespace kelvo::render
{
struct BatchJob
{
    std::string input, output;
};

struct BatchPlan
{
    std::vector<BatchJob> jobs;
    std::string error; // set when the batch must not start: one line, without the program name
    int exitCode = exitOk;
};

// Works out every output name and checks what can be checked before anything runs: the folder,
// the output formats, two inputs that would write one file, an output that is an input, and
// outputs that exist (refused unless --overwrite).
BatchPlan planBatch (const Options&);

// What a batch tells the person running it. runBatch calls these on its own (the calling) thread.
class BatchReporter
{
public:
    virtual ~BatchReporter() = default;
    // messages: the file's warnings and notes, in order.
    virtual void fileDone (const BatchJob&, const RenderResult&, const std::vector<std::string>& /*messages*/) {}
    // fraction of the whole batch's audio done, and an estimate of the seconds left (negative: unknown).
    virtual void progress (int /*filesDone*/, int /*files*/, double /*fraction*/, double /*secondsLeft*/) {}
};

struct BatchOutcome
{
    int succeeded = 0, failed = 0;
    bool interrupted = false;
    double elapsedSeconds = 0.0;
};

// Renders every job, `jobs` at a time, each exactly as the single form would. A failed file does
// not stop the others; cancel stops them all between chunks, and unfinished files leave nothing.
BatchOutcome runBatch (const Options&, const std::vector<BatchJob>&, BatchReporter&, const std::atomic<bool>* cancel = nullptr);

// The number of files rendered at once: --jobs, else one per core, never more than the files.
int batchThreads (const Options&, size_t files);
} // namespace kelvo::render
