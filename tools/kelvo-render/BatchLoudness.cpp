#include "kelvo-render/BatchLoudness.h"

#include "render/analysis/LoudnessReport.h"
#include "render/files/Paths.h"

namespace kelvo::render
{
BatchLoudness::BatchLoudness (BatchReporter& innerReporter, std::FILE* stream, bool printEach)
    : inner (innerReporter),
      out (stream),
      print (printEach)
{
}

void BatchLoudness::message (const BatchJob& job, const std::string& line, bool aboutSettings)
{
    inner.message (job, line, aboutSettings);
}

void BatchLoudness::fileDone (size_t index, const BatchJob& job, const RenderResult& result)
{
    inner.fileDone (index, job, result);

    const auto& summary = result.summary;
    if (! print || ! result.ok || ! summary.loudnessBefore || ! summary.loudnessAfter)
        return;

    // stdout may be a closed pipe: the line is lost, the render goes on.
    LoudnessRow row;
    row.input = printableArgument (job.input);
    row.output = printableArgument (job.output);
    row.before = *summary.loudnessBefore;
    row.after = *summary.loudnessAfter;
    row.measuredOn = summary.loudnessMeasuredOn;
    std::fprintf (out, "%s\n", loudnessLine (row).c_str());
    std::fflush (out);
}

void BatchLoudness::progress (const BatchProgress& p)
{
    inner.progress (p);
}
} // namespace kelvo::render
