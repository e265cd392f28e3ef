#pragma once

#include <juce_events/juce_events.h>

namespace kelvo::lv2ui
{
// JUCE's message loop on a thread the host owns. A plug-in UI gets no thread of its own: the host
// calls it on its UI thread, and through the idle interface gives it regular turns there. While
// one of these exists, JUCE is set up in this module and that thread is JUCE's message thread;
// each turn dispatches what is waiting (posted messages, timers, the X11 connection's events,
// the accessibility bus) and returns, never waiting itself.
//
// One per open UI, all sharing JUCE: it is set up with the first and shut down with the last.
class HostDrivenMessageLoop
{
public:
    HostDrivenMessageLoop();
    ~HostDrivenMessageLoop();

    // Dispatches what is waiting now. A host that calls this from one thread for one UI and
    // another for the next is followed: the calling thread becomes JUCE's message thread.
    void dispatchPending();

    // Makes the calling thread JUCE's message thread, for the host's other calls into the UI.
    static void adoptCallingThread();

private:
    juce::ScopedJuceInitialiser_GUI juce;

    JUCE_DECLARE_NON_COPYABLE (HostDrivenMessageLoop)
};
} // namespace kelvo::lv2ui
