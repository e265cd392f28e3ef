#include "kelvo-render/Batch.h"

#include "kelvo-render/AudioFiles.h"
#include "kelvo-render/BatchPlots.h"
#include "kelvo-render/Paths.h"
#include "kelvo-render/PendingFile.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace kelvo::render
{
namespace
{
BatchPlan refuse (int exitCode, std::string message)
{
    BatchPlan plan;
    plan.exitCode = exitCode;
    plan.error = std::move (message);
    return plan;
}

// Forwards one file's messages and progress to the batch.
class JobReporter final : public Reporter
{
public:
    explicit JobReporter (std::atomic<double>& f) : fraction (f) {}

    void warning (const std::string& text) override { messages.push_back ("warning: " + text); }
    void note (const std::string& text) override { messages.push_back ("note: " + text); }
    void progress (long long done, long long total, double, double) override
    {
        if (total > 0)
            fraction.store (std::clamp (static_cast<double> (done) / static_cast<double> (total), 0.0, 1.0));
    }

    std::vector<std::string> messages;

private:
    std::atomic<double>& fraction;
};
} // namespace

int batchThreads (const Options& options, size_t files)
{
    // hardware_concurrency may return 0 when the count cannot be told, hence the inner max. The
    // outer one keeps one thread even for an empty list; that worker finds no job and ends at
    // once.
    const int wanted = options.jobs > 0 ? options.jobs : static_cast<int> (std::max (1u, std::thread::hardware_concurrency()));
    return std::max (1, std::min (wanted, static_cast<int> (files)));
}

BatchPlan planBatch (const Options& options)
{
    const auto folder = resolvePath (options.outputDir);
    if (! folder.isDirectory())
        return refuse (exitFailure, "--output-dir " + quoted (folder) + " is not an existing folder");

    std::optional<OutputFormat> forced;
    if (! options.format.empty())
        forced = outputFormatNamed (options.format);

    BatchPlan plan;
    std::map<juce::String, size_t> byOutput;
    std::vector<juce::File> existing;

    for (const auto& inputPath : options.inputs)
    {
        const auto input = resolvePath (inputPath);
        const auto extension = input.getFileExtension();

        // The input's own format is read from its name: the name is what the user sees.
        auto format = forced ? forced : outputFormatForPath (inputPath);
        if (! format)
            return refuse (exitUsage, "INPUT " + quoted (input) + ": cannot write "
                                          + (extension.isEmpty() ? std::string ("a file without an extension")
                                                                 : extension.substring (1).toUpperCase().toStdString())
                                          + ": choose an output format with --format wav|aiff|flac|ogg");
        if (const auto problem = outputOptionsProblem (*format, options); ! problem.empty())
            return refuse (exitUsage, problem);

        const auto name = input.getFileNameWithoutExtension() + juce::String::fromUTF8 (options.suffix.c_str())
                          + (forced ? juce::String (formatExtension (*format)) : extension);
        const auto output = folder.getChildFile (name);
        const auto outputPath = output.getFullPathName();

        if (const auto seen = byOutput.find (outputPath); seen != byOutput.end())
            return refuse (exitUsage, "INPUT " + quoted (resolvePath (plan.jobs[seen->second].input)) + " and INPUT " + quoted (input)
                                          + " would both write " + quoted (output) + " (use --suffix or separate runs)");
        for (const auto& other : options.inputs)
            if (resolvePath (other) == output || isSameFile (resolvePath (other), output))
                return refuse (exitFailure, "the output for INPUT " + quoted (input) + " would be " + quoted (output)
                                                + ", which is an input: refusing to overwrite it (use --suffix or another --output-dir)");

        if (output.exists())
            existing.push_back (output);
        if (! options.plot.empty())
            if (const auto plot = resolvePath (plotPathBesideOutput (outputPath.toStdString(), options.plot)); plot.exists())
                existing.push_back (plot);

        byOutput[outputPath] = plan.jobs.size();
        plan.jobs.push_back ({ inputPath, outputPath.toStdString() });
    }

    if (! options.plot.empty())
    {
        std::vector<std::string> outputs;
        for (const auto& job : plan.jobs)
            outputs.push_back (job.output);
        if (const auto shared = sharedPlotError (outputs, options.plot); ! shared.empty())
            return refuse (exitUsage, shared + " (use a --suffix)");
    }

    if (! existing.empty() && ! options.overwrite)
        return refuse (exitFailure, quoted (existing.front()) + " already exists"
                                        + (existing.size() > 1 ? " (and " + std::to_string (existing.size() - 1) + " more outputs)" : std::string())
                                        + ": nothing rendered; add --overwrite to replace");
    return plan;
}

BatchOutcome runBatch (const Options& options, const std::vector<BatchJob>& jobs, BatchReporter& reporter,
                       const std::atomic<bool>* cancel)
{
    struct Finished
    {
        size_t index;
        RenderResult result;
        std::vector<std::string> messages;
    };

    const size_t count = jobs.size();
    std::unique_ptr<std::atomic<double>[]> fractions (new std::atomic<double>[count]);
    for (size_t i = 0; i < count; ++i)
        fractions[i].store (0.0);

    std::atomic<size_t> next { 0 };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Finished> finished;
    int running = 0;

    const auto worker = [&] {
        for (;;)
        {
            const size_t index = next++;
            if (index >= count || (cancel != nullptr && cancel->load()))
                break;

            auto fileOptions = options;
            fileOptions.inputs.clear();
            fileOptions.input = jobs[index].input;
            fileOptions.output = jobs[index].output;
            if (! options.plot.empty())
                fileOptions.plot = plotPathBesideOutput (jobs[index].output, options.plot);

            JobReporter jobReporter (fractions[index]);
            auto result = render (fileOptions, jobReporter, cancel);
            fractions[index].store (1.0);

            std::lock_guard<std::mutex> lock (mutex);
            finished.push_back ({ index, std::move (result), std::move (jobReporter.messages) });
            changed.notify_one();
        }
        std::lock_guard<std::mutex> lock (mutex);
        --running;
        changed.notify_one();
    };

    const auto started = std::chrono::steady_clock::now();
    const auto elapsed = [started] { return std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count(); };
    const int threads = batchThreads (options, count);
    std::vector<std::thread> pool;
    running = threads;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back (worker);

    BatchOutcome outcome;
    int filesDone = 0;

    reporter.progress (0, static_cast<int> (count), 0.0, -1.0);

    for (bool more = true; more;)
    {
        std::vector<Finished> batch;
        {
            std::unique_lock<std::mutex> lock (mutex);
            changed.wait_for (lock, std::chrono::milliseconds (100), [&] { return ! finished.empty() || running == 0; });
            batch.swap (finished);
            more = running > 0 || ! batch.empty();
        }

        for (auto& f : batch)
        {
            ++filesDone;
            if (f.result.ok)
                ++outcome.succeeded;
            else if (f.result.interrupted)
                outcome.interrupted = true;
            else
                ++outcome.failed;
            reporter.fileDone (jobs[f.index], f.result, f.messages);
        }

        double fraction = 0.0;
        for (size_t i = 0; i < count; ++i)
            fraction += fractions[i].load();
        fraction /= static_cast<double> (std::max<size_t> (1, count));
        const double seconds = elapsed();
        reporter.progress (filesDone, static_cast<int> (count), fraction, fraction > 0.0 ? seconds * (1.0 - fraction) / fraction : -1.0);
    }

    for (auto& thread : pool)
        thread.join();

    outcome.interrupted = outcome.interrupted || (cancel != nullptr && cancel->load());
    outcome.elapsedSeconds = elapsed();
    return outcome;
}
} // namespace kelvo::render
