#pragma once

#include "kelvo_atspi/server/AtspiObjectServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace kelvo::atspi
{
// Which windows the application shows, which of them is active and where the focus is. JUCE
// tells nobody on Linux, so this is read from the desktop and from the focus changes, and told
// to clients through the server's event signals while tracking.
class WindowTracker : private juce::FocusChangeListener
{
public:
    // openEditors: the components the bridge serves, in the order they were opened.
    WindowTracker (AtspiObjectServer& server, std::function<std::vector<juce::Component*>()> openEditors);
    ~WindowTracker() override;

    // The windows that hold the open editors, then the other windows of the process.
    std::vector<juce::Component*> topLevelComponents() const;

    // Takes the windows as they are as known (the registry asks for them itself) and follows
    // the focus from then on.
    void start();
    // Stops, and forgets what clients were told, so that the next start tells them afresh.
    void stop();

    // Tells clients about windows that appeared or went since the last call.
    void syncWindows (bool announce = true);
    void announceFocus (juce::AccessibilityHandler* handler);

private:
    void globalFocusChanged (juce::Component* focused) override;
    void updateActiveWindows();

    AtspiObjectServer& server;
    std::function<std::vector<juce::Component*>()> openEditors;
    bool tracking = false;

    juce::Component::SafePointer<juce::Component> focusedComponent;
    std::vector<std::pair<juce::Component::SafePointer<juce::Component>, bool>> windowActivity;
    std::vector<std::pair<juce::Component::SafePointer<juce::Component>, std::string>> announcedWindows;

    // JUCE's menus move only the accessibility focus, which notifies nobody on Linux: while a
    // menu is open, its highlighted item is looked up ten times a second.
    struct MenuFocusPoll : juce::Timer
    {
        explicit MenuFocusPoll (WindowTracker& t) : tracker (t) {}
        void timerCallback() override;
        WindowTracker& tracker;
    };
    MenuFocusPoll menuFocusPoll { *this };
};
} // namespace kelvo::atspi
