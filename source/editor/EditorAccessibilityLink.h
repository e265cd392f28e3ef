#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvo::atspi
{
// Held by an editor for as long as it is open: makes the editor reachable by Linux screen
// readers through AT-SPI2 while assistive technology is on, and costs nothing otherwise.
//
// Why libdbus directly: JUCE 7 has no Linux accessibility backend, and going through ATK would
// put the plug-in into the one process-wide ATK root that a GTK host owns. A private
// connection to the accessibility bus gives every Kelvo in a process one application object
// of its own, whatever toolkit the host uses, the way Qt and GTK 4 talk AT-SPI2.
//
// Threads: everything runs on JUCE's message thread. The connections' sockets are watched by
// JUCE's Linux event loop, libdbus timeouts are juce::Timers, and every call to the buses is
// asynchronous, so nothing waits for another process; the audio thread is never involved.
class EditorAccessibilityLink
{
public:
    explicit EditorAccessibilityLink (juce::Component& editor);
    ~EditorAccessibilityLink();

    // True while a bridge exists in this process (never when accessibility is off).
    static bool isBridgeActive() noexcept;

private:
    juce::Component& editor;

    JUCE_DECLARE_NON_COPYABLE (EditorAccessibilityLink)
};
} // namespace kelvo::atspi
