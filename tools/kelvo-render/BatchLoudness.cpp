#include "kelvo-render/BatchLoudness.h"

#include <algorithm>

namespace kelvo::render
{
BatchLoudness::BatchLoudness (BatchReporter& innerReporter, std::FILE* stream, bool printEach, const std::vector<BatchJob>& allJobs)
    : inner (innerReporter),
      out (stream),
      print (printEach),
      jobs (allJobs)
{
}

void BatchLoudness::fileDone (const BatchJob& job, const RenderResult& result, const std::vector<std::string>& messages)
{
    inner.fileDone (job, result, messages);

    const auto& summary = result.summary;
    if (! result.ok || ! summary.loudnessBefore || ! summary.loudnessAfter)
        return;

    const LoudnessRow row { job.input, job.output, *summary.loudnessBefore, *summary.loudnessAfter };
    if (print)
    {
        std::fprintf (out, "%s\n", loudnessLine (row).c_str());
        std::fflush (out);
    }

    const auto position = std::find_if (jobs.begin(), jobs.end(), [&] (const BatchJob& j) { return j.output == job.output; });
    collected.emplace_back (static_cast<size_t> (position - jobs.begin()), row);
}

void BatchLoudness::progress (int filesDone, int files, double fraction, double secondsLeft)
{
    inner.progress (filesDone, files, fraction, secondsLeft);
}

std::vector<LoudnessRow> BatchLoudness::rows() const
{
    auto sorted = collected;
    std::stable_sort (sorted.begin(), sorted.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<LoudnessRow> result;
    for (auto& [index, row] : sorted)
        result.push_back (row);
    return result;
}
} // namespace kelvo::render
