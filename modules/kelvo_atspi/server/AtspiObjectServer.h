#pragma once

#include "kelvo_atspi/mapping/AccessibleObjectRegistry.h"
#include "kelvo_atspi/server/EventSignals.h"

#include <dbus/dbus.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <string>
#include <vector>

namespace kelvo::atspi
{
// Answers AT-SPI2 method calls on the application root and on every accessible component,
// reading JUCE's accessibility handlers at the moment of the call (nothing is cached, so there
// is nothing to keep in step). Each call is routed (server/Routing) to the table of the
// interface it names (server/interfaces/); the event signals are sent by its EventSignals.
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

    EventSignals& events() noexcept { return signals; }
    using EventRecord = EventSignals::Record;
    // Sees every event as it is raised, bus or no bus.
    void setEventObserver (std::function<void (const EventRecord&)> observer) { signals.setObserver (std::move (observer)); }

    DBusHandlerResult handleMessage (DBusMessage& message);
    // The reply to one method call (the caller owns it), or nullptr for anything else.
    DBusMessage* replyTo (DBusMessage& call);

    //==============================================================================
    // What the interface tables and the event signals read of the server.
    const Application& application() const noexcept { return app; }
    // What clients read as the handler's name; a window without a title is named after the application.
    juce::String nameOf (const juce::AccessibilityHandler& handler) const;
    std::string pathOf (juce::AccessibilityHandler& handler) { return registry.pathFor (handler.getComponent()); }
    AccessibleObjectRegistry& objects() noexcept { return registry; }
    const std::string& busName() const noexcept { return uniqueName; }
    // The connection, while the objects are registered with it.
    DBusConnection* servingConnection() const noexcept { return registered ? connection : nullptr; }

    std::vector<juce::AccessibilityHandler*> rootChildren();
    int indexInParent (juce::AccessibilityHandler&);
    // "(so)" references: a control (nullptr: the null object), the root, a control's parent
    // (the root for a window) and the root's parent, the desktop.
    void appendReference (DBusMessageIter&, juce::AccessibilityHandler*);
    void appendRootReference (DBusMessageIter&);
    void appendParent (DBusMessageIter&, juce::AccessibilityHandler&);
    void appendDesktopReference (DBusMessageIter&);

    std::int32_t applicationId() const noexcept { return registryId; }
    void setApplicationId (std::int32_t id) noexcept { registryId = id; }

private:
    Application app;
    AccessibleObjectRegistry registry;
    DBusConnection* connection = nullptr;
    std::string uniqueName;
    std::string desktopBusName, desktopPath;
    std::int32_t registryId = 0;
    bool registered = false;
    EventSignals signals { *this };
};
} // namespace kelvo::atspi
