#include <X11/Xlib.h>

#include <initializer_list>

namespace
{
// JUCE looks up WM_PROTOCOLS, WM_STATE and friends for its windows but never creates them. A bare X
// server such as the Xvfb the tests run on has no window manager to create them, and the first
// window then ends the process with BadAtom. Creating the atoms before JUCE connects, and
// keeping this connection open so the server does not reset and forget them, avoids that.
struct WindowManagerAtoms
{
    WindowManagerAtoms()
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return; // no display: tests that need a window will say so

        for (const char* name : { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "WM_TAKE_FOCUS", "WM_STATE", "WM_CHANGE_STATE",
                                  "_NET_WM_PING", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN",
                                  "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL" })
            XInternAtom (display, name, False);
    }

    ~WindowManagerAtoms()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    Display* display = nullptr;
};

const WindowManagerAtoms windowManagerAtoms;
} // namespace
