#include "render/batch/Batch.h"

#include "render/analysis/LoudnessReport.h"
#include "render/batch/AudioProgress.h"
#include "render/files/Debris.h"
#include "render/files/OpenFileLimit.h"
#include "render/files/Paths.h"
#include "render/files/PendingFile.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace kelvo::render
{
namespace
{
// What a render thread hands to the calling thread: a message, or the file's end.
struct Event
{
    size_t index = 0;
    std::string line;
    bool aboutSettings = false;
    bool done = false;
    RenderResult result;
};

struct Mailbox
{
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Event> events;
    int running = 0;

    void post (Event event)
    {
        std::lock_guard<std::mutex> lock (mutex);
        events.push_back (std::move (event));
        changed.notify_one();
    }
};

// Where each file is, written by its render thread and read by the calling one.
struct FileState
{
    std::atomic<double> doneSeconds { 0.0 }, totalSeconds { -1.0 };
    std::atomic<bool> finished { false };
};

// Passes one file's messages and progress on to the calling thread.
class JobReporter final : public Reporter
{
public:
    JobReporter (size_t i, Mailbox& m, FileState& s) : index (i),
                                                       mailbox (m),
                                                       state (s) {}

    void warning (const std::string& text) override { mailbox.post ({ index, "warning: " + text, false, false, {} }); }
    void settingWarning (const std::string& text) override { mailbox.post ({ index, "warning: " + text, true, false, {} }); }
    void note (const std::string& text) override { mailbox.post ({ index, "note: " + text, false, false, {} }); }

    void progress (long long done, long long total, double audioSeconds, double) override
    {
        state.doneSeconds.store (audioSeconds);
        if (done > 0 && total >= done)
            state.totalSeconds.store (audioSeconds * static_cast<double> (total) / static_cast<double> (done));
        else if (total == 0)
            state.totalSeconds.store (0.0);
    }

private:
    size_t index;
    Mailbox& mailbox;
    FileState& state;
};

// The request for one job: the batch's settings with the job's own files.
RenderRequest jobRequest (const RenderRequest& batch, const BatchJob& job)
{
    auto request = batch;
    request.inputs.clear();
    request.input = job.input;
    request.output = job.output;
    request.meters = job.meters;
    request.stateOut = job.stateOut;
    request.plot = job.plot;
    return request;
}

// Every folder the run writes in, each once: where killed runs may have left temporary files.
std::vector<juce::File> foldersWritten (const std::vector<BatchJob>& jobs, const PendingFile* report)
{
    std::vector<juce::File> folders;
    std::set<juce::String> seen;
    const auto add = [&] (const std::string& path) {
        if (path.empty())
            return;
        const auto folder = resolvePath (path).getParentDirectory();
        if (seen.insert (folder.getFullPathName()).second)
            folders.push_back (folder);
    };
    for (const auto& job : jobs)
        for (const auto* path : { &job.output, &job.meters, &job.stateOut, &job.plot })
            add (*path);
    if (report != nullptr)
        add (report->getTarget().getFullPathName().toStdString());
    return folders;
}

// What the calling thread does with the render threads' events: passes messages on, counts
// files, keeps each file's row for a report of several, and says that the file is done.
class Collector
{
public:
    Collector (const std::vector<BatchJob>& j, BatchReporter& r, bool keepRows) : jobs (j),
                                                                                  reporter (r),
                                                                                  rows (keepRows ? j.size() : 0) {}

    void take (const Event& event)
    {
        const auto& job = jobs[event.index];
        if (! event.done)
        {
            reporter.message (job, event.line, event.aboutSettings);
            return;
        }

        const auto& result = event.result;
        if (result.ok)
        {
            ++outcome.succeeded;
            if (result.summary.target && ! result.summary.target->met)
                ++outcome.missedTargets;
        }
        else if (result.interrupted)
            outcome.interrupted = true;
        else
            ++outcome.failed;

        if (! rows.empty() && result.ok && result.summary.loudnessBefore && result.summary.loudnessAfter)
            rows[event.index] = LoudnessRow { job.input, job.output, *result.summary.loudnessBefore, *result.summary.loudnessAfter,
                                              result.summary.normalization, result.summary.limiter, result.summary.target,
                                              result.summary.loudnessMeasuredOn };
        reporter.fileDone (event.index, job, result);
    }

    // One row per file rendered, in the order the files were given.
    std::vector<LoudnessRow> reportRows()
    {
        std::vector<LoudnessRow> ordered;
        for (auto& row : rows)
            if (row)
                ordered.push_back (std::move (*row));
        return ordered;
    }

    BatchOutcome outcome;

private:
    const std::vector<BatchJob>& jobs;
    BatchReporter& reporter;
    std::vector<std::optional<LoudnessRow>> rows;
};
} // namespace

int descriptorsPerJob (const RenderRequest& request)
{
    // The input, a second look at it while its reader opens, the output, and one for what a
    // reader or an encoder opens for a moment; --normalize's scratch file is open for writing and
    // for reading at once; each companion file is one more.
    int descriptors = 4 + (request.normalize ? 2 : 0);
    for (const auto* companion : { &request.meters, &request.stateOut, &request.plot })
        descriptors += companion->empty() ? 0 : 1;
    return descriptors;
}

int batchThreads (const RenderRequest& request, size_t files, long long openFileLimit)
{
    const int wanted = request.jobs > 0 ? request.jobs : static_cast<int> (std::max (1u, std::thread::hardware_concurrency()));
    int threads = std::max (1, std::min (wanted, static_cast<int> (files)));
    if (openFileLimit >= 0)
    {
        // What the process holds whatever the jobs: the standard streams, --report, the message
        // thread's, the libraries' own, the fonts a plot reads.
        constexpr long long sharedDescriptors = 32;
        const auto room = (openFileLimit - sharedDescriptors) / descriptorsPerJob (request);
        threads = static_cast<int> (std::max (1LL, std::min (static_cast<long long> (threads), room)));
    }
    return threads;
}

BatchOutcome runBatch (const RenderRequest& request, const std::vector<BatchJob>& jobs, BatchReporter& reporter,
                       const std::atomic<bool>* cancel, PendingFile* report)
{
    const size_t count = jobs.size();
    std::unique_ptr<FileState[]> states (new FileState[count]);
    Mailbox mailbox;
    std::atomic<size_t> next { 0 };
    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };

    const auto worker = [&] {
        for (;;)
        {
            const size_t index = next++;
            if (index >= count || cancelled())
                break;

            JobReporter jobReporter (index, mailbox, states[index]);
            // A single file's report appears together with its output, or neither does.
            auto result = render (jobRequest (request, jobs[index]), jobReporter, cancel, count == 1 ? report : nullptr);
            if (result.ok)
                states[index].doneSeconds.store (result.summary.audioSeconds());
            states[index].finished.store (true);
            mailbox.post ({ index, {}, false, true, std::move (result) });
        }
        std::lock_guard<std::mutex> lock (mailbox.mutex);
        --mailbox.running;
        mailbox.changed.notify_one();
    };

    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [started] { return std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count(); };
    if (const auto removed = removeDebris (foldersWritten (jobs, report)); ! removed.empty() && count > 0)
        reporter.message (jobs.front(), "note: " + removed, true);

    // A limit the run itself would exceed must not fail files: the soft limit goes up to the hard
    // one, and fewer files are rendered at once where even that is too low.
    const auto openFileLimit = fs::raiseOpenFileLimit();
    const int threads = batchThreads (request, count, openFileLimit);
    if (const int asked = batchThreads (request, count); threads < asked)
        reporter.message (jobs.front(),
                          "note: rendering " + std::to_string (threads) + (threads == 1 ? " file" : " files") + " at a time, not " + std::to_string (asked)
                              + ": the open-file limit (" + std::to_string (openFileLimit) + ") allows no more",
                          true);
    mailbox.running = threads;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back (worker);

    Collector collector (jobs, reporter, report != nullptr && count > 1);
    std::vector<FileProgress> snapshot (count);
    for (size_t i = 0; i < count; ++i)
        snapshot[i].bytes = jobs[i].inputBytes;
    int filesDone = 0;

    reporter.progress ({ 0, static_cast<int> (count), 0.0, -1.0, 0.0, 0.0 });

    for (bool more = true; more;)
    {
        std::vector<Event> events;
        {
            std::unique_lock<std::mutex> lock (mailbox.mutex);
            mailbox.changed.wait_for (lock, std::chrono::milliseconds (100), [&] { return ! mailbox.events.empty() || mailbox.running == 0; });
            events.swap (mailbox.events);
            more = mailbox.running > 0 || ! events.empty();
        }

        filesDone += static_cast<int> (std::count_if (events.begin(), events.end(), [] (const Event& e) { return e.done; }));
        for (size_t i = 0; i < count; ++i)
        {
            snapshot[i].doneSeconds = states[i].doneSeconds.load();
            snapshot[i].totalSeconds = states[i].totalSeconds.load();
            snapshot[i].finished = states[i].finished.load();
        }
        const double seconds = elapsed();
        const auto estimate = estimateProgress (snapshot, seconds);
        reporter.progress ({ filesDone, static_cast<int> (count), estimate.fraction, estimate.secondsLeft, estimate.audioSeconds, seconds });

        for (const auto& event : events)
            collector.take (event);
    }

    for (auto& thread : pool)
        thread.join();

    auto& outcome = collector.outcome;
    outcome.interrupted = outcome.interrupted || cancelled();
    outcome.elapsedSeconds = elapsed();

    // Several files' report, written once all are done.
    if (report != nullptr && count > 1 && ! outcome.interrupted)
        if (std::string error; ! writeLoudnessCsv (*report, collector.reportRows(), error))
            outcome.reportError = error;
    return outcome;
}
} // namespace kelvo::render
