#pragma once

#include "kelvo_atspi/mapping/AccessibleObjectRegistry.h"

#include <dbus/dbus.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

namespace kelvo::atspi
{
// Answers AT-SPI2 method calls on the application root and on every accessible component,
// reading JUCE's accessibility handlers at the moment of the call (nothing is cached, so
// there is nothing to keep in step), and builds the event signals.
class AtspiObjectServer
{
public:
    struct Application
    {
        std::string name;
        std::string toolkitVersion;
        // The windows that hold the open editors, in the order they were opened.
        std::function<std::vector<juce::Component*>()> topLevelComponents;
        // Called after a client moved the focus, which may not move the keyboard focus (a meter).
        std::function<void (juce::AccessibilityHandler&)> focusGrabbed;
    };

    explicit AtspiObjectServer (Application application);

    void setConnection (DBusConnection* connection, std::string uniqueName);
    void setDesktop (std::string busName, std::string path);

    // Registers the object paths with the connection.
    bool registerObjects();
    void unregisterObjects();

    struct EventRecord
    {
        std::string path, interface, member, detail;
        int detail1;
    };
    // Sees every event as it is raised, bus or no bus.
    void setEventObserver (std::function<void (const EventRecord&)> observer) { eventObserver = std::move (observer); }

    // Signals; only observed without a connection.
    void emitEvent (const std::string& path, const char* interface, const char* member, const std::string& detail,
                    int detail1, int detail2, const std::function<void (DBusMessageIter&)>& appendAnyData);
    void emitStateChanged (juce::AccessibilityHandler&, const char* stateName, bool on);
    void emitFocus (juce::AccessibilityHandler&);
    void emitWindowEvent (juce::AccessibilityHandler&, const char* member);
    void emitValueChanged (juce::AccessibilityHandler&);
    void emitNameChanged (juce::AccessibilityHandler&);
    void emitRootChildrenChanged (bool added, int index, const std::string& childPath);

    // What clients read as the handler's name; a window without a title is named after the application.
    juce::String nameOf (const juce::AccessibilityHandler& handler) const;

    std::string pathOf (juce::AccessibilityHandler& handler) { return registry.pathFor (handler.getComponent()); }
    AccessibleObjectRegistry& objects() noexcept { return registry; }

    DBusHandlerResult handleMessage (DBusMessage& message);
    // The reply to one method call (the caller owns it), or nullptr for anything else.
    DBusMessage* replyTo (DBusMessage& call);

private:
    struct Call;

    DBusMessage* handleRoot (Call&);
    DBusMessage* handleObject (Call&, juce::AccessibilityHandler&);
    DBusMessage* handleText (Call&, juce::AccessibilityHandler&, juce::AccessibilityTextInterface&);
    DBusMessage* rootProperty (Call&, const std::string& interface, const std::string& property);
    DBusMessage* objectProperty (Call&, juce::AccessibilityHandler&, const std::string& interface, const std::string& property);
    bool appendRootProperty (DBusMessageIter&, const std::string& interface, const std::string& property);
    bool appendObjectProperty (DBusMessageIter&, juce::AccessibilityHandler&, const std::string& interface, const std::string& property);

    std::vector<juce::AccessibilityHandler*> rootChildren();
    std::vector<std::string> interfacesOf (juce::AccessibilityHandler&);
    void appendReference (DBusMessageIter&, juce::AccessibilityHandler*);
    void appendRootReference (DBusMessageIter&);
    void appendParent (DBusMessageIter&, juce::AccessibilityHandler&);
    int indexInParent (juce::AccessibilityHandler&);

    Application application;
    AccessibleObjectRegistry registry;
    DBusConnection* connection = nullptr;
    std::string uniqueName;
    std::string desktopBusName, desktopPath;
    std::int32_t applicationId = 0;
    bool registered = false;
    std::function<void (const EventRecord&)> eventObserver;
};
} // namespace kelvo::atspi
