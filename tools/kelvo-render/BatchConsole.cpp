#include "kelvo-render/BatchConsole.h"

#include "kelvo-render/Options.h"
#include "render/Progress.h"
#include "render/files/Paths.h"

#include <algorithm>
#include <cmath>

namespace kelvo::render
{
namespace
{
// Rounds up, so a wait that is not over never shows as 0:00: 59.1 s gives "1:00" and 3725.2 s
// gives "1:02:06". Negative values count as zero.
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

bool namesInput (const std::string& text, const BatchJob& job)
{
    return text.find (printableArgument (job.input)) != std::string::npos || text.find ("INPUT '") != std::string::npos;
}
} // namespace

BatchConsole::BatchConsole (std::FILE* s, bool show, int count, bool erases) : stream (s),
                                                                               showProgress (show),
                                                                               files (count),
                                                                               erasesLines (erases) {}

// Writes to stderr may fail (a closed pipe): what is said is lost, the render goes on.
void BatchConsole::message (const BatchJob& job, const std::string& line, bool aboutSettings)
{
    if (aboutSettings && files > 1 && ! saidAboutSettings.insert (line).second)
        return;
    clearBar();
    if (files > 1 && ! aboutSettings && ! namesInput (line, job))
        std::fprintf (stream, "%s: %s: %s\n", toolName, printableArgument (job.input).c_str(), line.c_str());
    else
        std::fprintf (stream, "%s: %s\n", toolName, line.c_str());
    std::fflush (stream);
}

void BatchConsole::fileDone (size_t, const BatchJob& job, const RenderResult& result)
{
    clearBar();
    if (result.ok)
    {
        RenderRequest named;
        named.output = job.output;
        std::fprintf (stream, "%s\n", summaryLine (named, result.summary).c_str());
    }
    else if (files == 1)
    {
        std::fprintf (stream, "%s: %s\n", toolName, result.error.c_str());
    }
    else if (! result.interrupted)
    {
        // Most errors name the input already; the others (an unwritable output) are given it here.
        const bool named = namesInput (result.error, job);
        std::fprintf (stream, "%s: %s%s%s\n", toolName, named ? "" : printableArgument (job.input).c_str(), named ? "" : ": ", result.error.c_str());
    }
    std::fflush (stream);
}

void BatchConsole::progress (const BatchProgress& p)
{
    if (! showProgress)
        return;

    constexpr int width = 30;
    const double fraction = std::clamp (p.fraction, 0.0, 1.0);
    const int filled = static_cast<int> (fraction * width);
    std::string bar (static_cast<size_t> (filled), '#');
    bar.append (static_cast<size_t> (width - filled), '-');

    std::string text = "\r[" + bar + "] ";
    char percent[16];
    std::snprintf (percent, sizeof (percent), "%3d%%", static_cast<int> (fraction * 100.0));
    text += percent;
    if (p.files > 1)
        text += "  " + std::to_string (p.filesDone) + " of " + std::to_string (p.files) + " files";
    if (p.elapsedSeconds > 0.0 && p.audioSeconds > 0.0)
        text += "  " + speedText (p.audioSeconds, p.elapsedSeconds) + " real time";
    if (p.secondsLeft >= 0.0 && fraction < 1.0)
        text += "  " + clockText (p.secondsLeft) + " left";
    // The text is ASCII: its length is its width on the terminal.
    const auto drawn = text.size() - 1;
    if (erasesLines)
        text += "\033[K";
    else if (drawn < barWidth)
        text.append (barWidth - drawn, ' ');
    barWidth = std::max (barWidth, drawn);

    std::fputs (text.c_str(), stream);
    std::fflush (stream);
    barShown = true;
}

void BatchConsole::finish (const BatchOutcome& outcome)
{
    clearBar();
    if (files > 1)
    {
        // Files that were cut short or never claimed: with 10 files, 6 rendered and 1 failed, 3
        // are undone.
        const int undone = files - outcome.succeeded - outcome.failed;
        std::string line = std::to_string (outcome.succeeded) + " of " + std::to_string (files) + " files rendered";
        if (outcome.failed > 0)
            line += ", " + std::to_string (outcome.failed) + " failed (nothing written for them)";
        if (outcome.interrupted && undone > 0)
            line += ", " + std::to_string (undone) + " stopped or not started (nothing written for them)";
        char elapsed[32];
        std::snprintf (elapsed, sizeof (elapsed), " in %.2f s", outcome.elapsedSeconds);
        std::fprintf (stream, "%s: %s%s\n", toolName, line.c_str(), elapsed);
    }
    std::fflush (stream);
}

void BatchConsole::clearBar()
{
    if (! barShown)
        return;
    if (erasesLines)
        std::fputs ("\r\033[K", stream);
    else
        std::fputs (("\r" + std::string (barWidth, ' ') + "\r").c_str(), stream);
    barShown = false;
    barWidth = 0;
}
} // namespace kelvo::render
