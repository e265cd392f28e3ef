#pragma once

#include <cstdio>
#include <string>

namespace kelvo::render
{
// What a render tells the person running it, apart from its single error. The render calls
// these on its own thread; the default does nothing, which is what tests want.
class Reporter
{
public:
    virtual ~Reporter() = default;
    virtual void warning (const std::string&) {}
    virtual void note (const std::string&) {}
    // done and total in sample frames; elapsed wall-clock seconds since the render began.
    virtual void progress (long long /*done*/, long long /*total*/, double /*audioSeconds*/, double /*elapsed*/) {}
    virtual void finished() {}
};

// Warnings and notes on a stream (stderr), and a progress bar redrawn in place when that stream
// is a terminal; off a terminal a bar would only fill logs with carriage returns.
class ConsoleReporter : public Reporter
{
public:
    ConsoleReporter (std::FILE* stream, bool showProgress);

    void warning (const std::string&) override;
    void note (const std::string&) override;
    void progress (long long done, long long total, double audioSeconds, double elapsed) override;
    void finished() override;

private:
    void clearBar();

    std::FILE* stream;
    bool showProgress;
    bool barShown = false;
    double lastDrawn = -1.0;
};

// "12.5x" style multiple of real time, for the bar and the summary.
std::string speedText (double audioSeconds, double elapsedSeconds);
} // namespace kelvo::render
