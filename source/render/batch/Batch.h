#pragma once

#include "render/Render.h"
#include "render/RenderError.h"
#include "render/RenderRequest.h"

#include <atomic>
#include <string>
#include <vector>

namespace kelvo::render
{
class PendingFile;

// One file to render and everything written for it. The single form is a batch of one job.
struct BatchJob
{
    std::string input, output;
    std::string meters, stateOut, plot; // companion files; empty when not asked for
    long long inputBytes = 0;           // the input's size when planned: weighs files not opened yet
};

struct BatchPlan
{
    std::vector<BatchJob> jobs;
    std::string error; // set when the batch must not start: one line, without the program name
    ErrorKind errorKind = ErrorKind::none;
    bool interrupted = false; // cancel came while planning
};

// Works out every file the run writes and checks what can be checked before anything runs. The
// single form gives one job, the files the command line names. The batch form gives one job per
// input and refuses, as a whole: a folder that is not there, an output format it cannot tell,
// two jobs that would write one file (outputs, --meters, --save-state, --plot, --report), a
// file it would write that is an input, and files that exist (unless --overwrite). Each file is
// looked at once, so planning grows with the number of inputs, not with its square; cancel is
// polled between inputs.
BatchPlan planBatch (const RenderRequest&, const std::atomic<bool>* cancel = nullptr);

// Where a batch is: files finished of all, and the estimate from AudioProgress.h.
struct BatchProgress
{
    int filesDone = 0, files = 0;
    double fraction = 0.0;
    double secondsLeft = -1.0; // negative: unknown
    double audioSeconds = 0.0, elapsedSeconds = 0.0;
};

// What a run tells the person running it. runBatch calls these on its own (the calling) thread.
class BatchReporter
{
public:
    virtual ~BatchReporter() = default;
    // A warning or a note ("warning: ...", "note: ...") as the render gives it, while it runs.
    // aboutSettings: the same for every file (a clamped value), not about this one.
    virtual void message (const BatchJob&, const std::string& /*line*/, bool /*aboutSettings*/) {}
    // index: the job's place in the plan.
    virtual void fileDone (size_t /*index*/, const BatchJob&, const RenderResult&) {}
    virtual void progress (const BatchProgress&) {}
};

struct BatchOutcome
{
    int succeeded = 0, failed = 0;
    bool interrupted = false;
    double elapsedSeconds = 0.0;
    std::string reportError; // --report could not be written: one line, without the program name
    int missedTargets = 0;   // files rendered that did not meet --target's tolerance or ceiling
};

// Renders every job, `jobs` at a time, each exactly as the single form would. A failed file does
// not stop the others; cancel stops them all between chunks, and unfinished files leave nothing.
// report, when given (a claimed --report file), receives one row per file rendered: a single
// job commits it together with its output, several commit it once all are done.
BatchOutcome runBatch (const RenderRequest&, const std::vector<BatchJob>&, BatchReporter&, const std::atomic<bool>* cancel = nullptr,
                       PendingFile* report = nullptr);

// The number of files rendered at once: --jobs, else one per core, never more than the files,
// nor more than an open-file limit (when not negative) leaves descriptors for.
int batchThreads (const RenderRequest&, size_t files, long long openFileLimit = -1);

// The most descriptors one render holds at once with these settings.
int descriptorsPerJob (const RenderRequest&);
} // namespace kelvo::render
