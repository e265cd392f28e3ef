/*
 * Interns the window manager's atoms over an X connection of its own, which stays open until the
 * object is destroyed.
 */
#include "BareDisplay.h"

#include <X11/Xlib.h>

namespace kelvo::host
{
BareDisplay::BareDisplay()
{
    auto* connection = XOpenDisplay (nullptr);
    // With no X server to reach, display stays null and the destructor has nothing to close.
    if (connection == nullptr)
        return;

    const char* names[] = { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_CHANGE_STATE", "WM_STATE",
                            "_NET_WM_PING", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_STATE" };
    for (const char* name : names)
        XInternAtom (connection, name, False);
    XSync (connection, False);
    display = connection;
}

BareDisplay::~BareDisplay()
{
    if (display != nullptr)
        XCloseDisplay (static_cast<Display*> (display));
}
} // namespace kelvo::host
