#pragma once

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
    // A warning about the settings themselves (a clamped value): the same for every file.
    virtual void settingWarning (const std::string& text) { warning (text); }
    virtual void note (const std::string&) {}
    // done and total in sample frames; elapsed wall-clock seconds since the render began.
    virtual void progress (long long /*done*/, long long /*total*/, double /*audioSeconds*/, double /*elapsed*/) {}
    virtual void finished() {}
};

// "12.5x" style multiple of real time, for the bar and the summary.
std::string speedText (double audioSeconds, double elapsedSeconds);
} // namespace kelvo::render
