/*
 * Writes messages and a one-line progress bar to the same stream. progress() leaves the bar on the
 * current line and sets barShown; warning(), note() and finished() erase it through clearBar()
 * first, so text never lands on a half-overwritten bar.
 */
#include "kelvo-render/Progress.h"

#include "kelvo-render/Options.h"

#include <algorithm>

namespace kelvo::render
{
std::string speedText (double audioSeconds, double elapsedSeconds)
{
    if (elapsedSeconds <= 0.0)
        return "-";
    char text[32];
    const double speed = audioSeconds / elapsedSeconds;
    // 90 s of audio in 20 s gives "4.5x"; 240 s in 20 s gives "12x".
    std::snprintf (text, sizeof (text), speed >= 10.0 ? "%.0fx" : "%.1fx", speed);
    return text;
}

ConsoleReporter::ConsoleReporter (std::FILE* s, bool show) : stream (s),
                                                             showProgress (show) {}

void ConsoleReporter::warning (const std::string& text)
{
    clearBar();
    std::fprintf (stream, "%s: warning: %s\n", toolName, text.c_str());
}

void ConsoleReporter::note (const std::string& text)
{
    clearBar();
    std::fprintf (stream, "%s: note: %s\n", toolName, text.c_str());
}

void ConsoleReporter::progress (long long done, long long total, double audioSeconds, double elapsed)
{
    if (! showProgress)
        return;

    // Ten redraws a second are plenty, and keep a fast render from being slowed by its terminal.
    if (done < total && lastDrawn >= 0.0 && elapsed - lastDrawn < 0.1)
        return;
    lastDrawn = elapsed;

    // An empty render counts as complete. The clamp keeps filled within 0 to 30, so width - filled
    // cannot go negative and wrap to a huge size_t.
    const double fraction = total > 0 ? std::clamp (static_cast<double> (done) / static_cast<double> (total), 0.0, 1.0) : 1.0;
    constexpr int width = 30;
    const int filled = static_cast<int> (fraction * width);

    std::string bar (static_cast<size_t> (filled), '#');
    bar.append (static_cast<size_t> (width - filled), '-');

    const auto speed = elapsed > 0.0 ? "  " + speedText (audioSeconds, elapsed) + " real time" : std::string();
    std::fprintf (stream, "\r[%s] %3d%%%s", bar.c_str(), static_cast<int> (fraction * 100.0), speed.c_str());
    std::fflush (stream);
    barShown = true;
}

void ConsoleReporter::finished()
{
    clearBar();
}

void ConsoleReporter::clearBar()
{
    if (! barShown)
        return;
    // Return to column one, then erase to the end of the line.
    std::fputs ("\r\033[K", stream);
    std::fflush (stream);
    barShown = false;
}
} // namespace kelvo::render
