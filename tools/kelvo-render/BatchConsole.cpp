#include "kelvo-render/BatchConsole.h"

#include <algorithm>
#include <cmath>

namespace kelvo::render
{
namespace
{
std::string clockText (double seconds)
{
    const auto total = static_cast<long long> (std::ceil (std::max (0.0, seconds)));
    char text[32];
    if (total >= 3600)
        std::snprintf (text, sizeof (text), "%lld:%02lld:%02lld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf (text, sizeof (text), "%lld:%02lld", total / 60, total % 60);
    return text;
}
} // namespace

BatchConsole::BatchConsole (std::FILE* s, bool show, const Options& o) : stream (s),
                                                                         showProgress (show),
                                                                         options (o) {}

void BatchConsole::fileDone (const BatchJob& job, const RenderResult& result, const std::vector<std::string>& messages)
{
    clearBar();
    for (const auto& message : messages)
        if (said.insert (message).second)
            std::fprintf (stream, "%s: %s\n", toolName, message.c_str());

    if (result.ok)
    {
        auto fileOptions = options;
        fileOptions.output = job.output;
        std::fprintf (stream, "%s\n", summaryLine (fileOptions, result.summary).c_str());
    }
    else if (! result.interrupted)
    {
        // Most errors name the input already; the others (an unwritable output) are given it here.
        const bool namesInput = result.error.find (job.input) != std::string::npos || result.error.find ("INPUT '") != std::string::npos;
        std::fprintf (stream, "%s: %s%s%s\n", toolName, namesInput ? "" : job.input.c_str(), namesInput ? "" : ": ",
                      result.error.c_str());
    }
    std::fflush (stream);
}

void BatchConsole::progress (int filesDone, int files, double fraction, double secondsLeft)
{
    if (! showProgress)
        return;

    constexpr int width = 30;
    const int filled = static_cast<int> (std::clamp (fraction, 0.0, 1.0) * width);
    std::string bar (static_cast<size_t> (filled), '#');
    bar.append (static_cast<size_t> (width - filled), '-');

    const auto left = secondsLeft >= 0.0 ? "  " + clockText (secondsLeft) + " left" : std::string();
    std::fprintf (stream, "\r[%s] %d of %d files%s\033[K", bar.c_str(), filesDone, files, left.c_str());
    std::fflush (stream);
    barShown = true;
}

void BatchConsole::finish (const BatchOutcome& outcome, int files)
{
    clearBar();
    const int undone = files - outcome.succeeded - outcome.failed;
    std::string line = std::to_string (outcome.succeeded) + " of " + std::to_string (files) + " files rendered";
    if (outcome.failed > 0)
        line += ", " + std::to_string (outcome.failed) + " failed (nothing written for them)";
    if (outcome.interrupted && undone > 0)
        line += ", " + std::to_string (undone) + " stopped or not started (nothing written for them)";
    char elapsed[32];
    std::snprintf (elapsed, sizeof (elapsed), " in %.2f s", outcome.elapsedSeconds);
    std::fprintf (stream, "%s: %s%s\n", toolName, line.c_str(), elapsed);
    std::fflush (stream);
}

void BatchConsole::clearBar()
{
    if (! barShown)
        return;
    std::fputs ("\r\033[K", stream);
    barShown = false;
}
} // namespace kelvo::render
