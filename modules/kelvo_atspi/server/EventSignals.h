#pragma once

#include <dbus/dbus.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>

namespace kelvo::atspi
{
class AtspiObjectServer;

// The AT-SPI event signals, (detail, detail1, detail2, any data, properties), each sent from the
// object it is about, while the server's objects are registered with a bus.
class EventSignals
{
public:
    explicit EventSignals (AtspiObjectServer& s) : server (s) {}

    struct Record
    {
        std::string path, interface, member, detail;
        int detail1;
    };
    // Sees every event as it is raised, bus or no bus.
    void setObserver (std::function<void (const Record&)> newObserver) { observer = std::move (newObserver); }

    void emitStateChanged (juce::AccessibilityHandler&, const char* stateName, bool on);
    void emitFocus (juce::AccessibilityHandler&);
    void emitWindowEvent (juce::AccessibilityHandler&, const char* member);
    void emitValueChanged (juce::AccessibilityHandler&);
    void emitNameChanged (juce::AccessibilityHandler&);
    void emitRootChildrenChanged (bool added, int index, const std::string& childPath);

private:
    void emit (const std::string& path, const char* interface, const char* member, const std::string& detail,
               int detail1, const std::function<void (DBusMessageIter&)>& appendAnyData);

    AtspiObjectServer& server;
    std::function<void (const Record&)> observer;
};
} // namespace kelvo::atspi
