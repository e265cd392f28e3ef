#pragma once

namespace kelvo::host
{
// Xvfb without a window manager knows none of the window manager's atoms, and JUCE's X11 windows
// look some of them up without creating them: a new window then sets a property named 0 and Xlib
// ends the process with BadAtom. Holding a connection that creates them keeps them for the run
// (the server forgets atoms when its last client leaves).
class BareDisplay
{
public:
    BareDisplay();
    ~BareDisplay();

    BareDisplay (const BareDisplay&) = delete;
    BareDisplay& operator= (const BareDisplay&) = delete;

private:
    void* display = nullptr;
};
} // namespace kelvo::host
