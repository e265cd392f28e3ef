/*
 * Receives the D-Bus calls for the accessible tree and sends back the replies. libdbus calls
 * handleObjectMessage, which passes the message to handleMessage; replyTo then finds the object
 * behind the path and lets route answer from that object's interface tables. The remaining methods
 * give those tables child lists, indexes and references. setConnection has to come before
 * registerObjects, and the server must outlive the registration, because libdbus holds a plain
 * pointer to it.
 */
#include "kelvo_atspi/server/AtspiObjectServer.h"

#include "kelvo_atspi/mapping/AccessibleMapping.h"
#include "kelvo_atspi/protocol/AtspiConstants.h"
#include "kelvo_atspi/server/Routing.h"

#include <algorithm>

namespace kelvo::atspi
{
AtspiObjectServer::AtspiObjectServer (Application application) : app (std::move (application)) {}

void AtspiObjectServer::setConnection (DBusConnection* c, std::string name)
{
    // Only stores the pointer. unregisterObjects works on whichever connection is stored, so call
    // it before replacing one that is in use.
    connection = c;
    uniqueName = std::move (name);
}

void AtspiObjectServer::setDesktop (std::string busName, std::string path)
{
    desktopBusName = std::move (busName);
    desktopPath = std::move (path);
}

juce::String AtspiObjectServer::nameOf (const juce::AccessibilityHandler& handler) const
{
    return nameFor (handler, juce::String (app.name));
}

namespace
{
DBusHandlerResult handleObjectMessage (DBusConnection*, DBusMessage* message, void* data)
{
    return static_cast<AtspiObjectServer*> (data)->handleMessage (*message);
}

const DBusObjectPathVTable objectTable { nullptr, handleObjectMessage, nullptr, nullptr, nullptr, nullptr };

// The interfaces each kind of object may offer, in the order clients are told of them.
const std::vector<const InterfaceTable*>& controlTables()
{
    // Built on the first call and kept, so the pointer that replyTo takes to the vector stays
    // valid.
    static const std::vector<const InterfaceTable*> tables { &accessibleTable(), &componentTable(), &actionTable(),
                                                             &valueTable(), &textTable() };
    return tables;
}

const std::vector<const InterfaceTable*>& rootTables()
{
    static const std::vector<const InterfaceTable*> tables { &rootAccessibleTable(), &applicationTable() };
    return tables;
}

const std::vector<const InterfaceTable*>& cacheTables()
{
    static const std::vector<const InterfaceTable*> tables { &cacheTable() };
    return tables;
}
} // namespace

bool AtspiObjectServer::registerObjects()
{
    if (connection == nullptr || registered)
        return registered;
    // The fallback also receives calls for all paths below the prefix, so the root and new
    // components need no registration of their own. The cache path lies outside the prefix and is
    // registered by itself.
    registered = dbus_connection_register_fallback (connection, accessiblePathPrefix, &objectTable, this)
                 && dbus_connection_register_object_path (connection, cachePath, &objectTable, this);
    return registered;
}

void AtspiObjectServer::unregisterObjects()
{
    if (connection != nullptr && registered)
    {
        dbus_connection_unregister_object_path (connection, accessiblePathPrefix);
        dbus_connection_unregister_object_path (connection, cachePath);
    }
    registered = false;
}

DBusHandlerResult AtspiObjectServer::handleMessage (DBusMessage& message)
{
    auto* reply = replyTo (message);
    if (reply == nullptr)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;

    // A call that wants no reply has still been carried out by replyTo; only the sending is
    // skipped.
    if (connection != nullptr && ! dbus_message_get_no_reply (&message))
        dbus_connection_send (connection, reply, nullptr);
    // dbus_connection_send holds its own reference while the message is queued, so this gives up
    // only ours.
    dbus_message_unref (reply);
    return DBUS_HANDLER_RESULT_HANDLED;
}

DBusMessage* AtspiObjectServer::replyTo (DBusMessage& message)
{
    if (dbus_message_get_type (&message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return nullptr;

    MethodCall call (message);
    juce::AccessibilityHandler* handler = nullptr;
    const std::vector<const InterfaceTable*>* tables = nullptr;

    // The root must be tested before the registry, which returns nullptr for it. For the cache and
    // the root, handler stays null.
    if (call.path == cachePath)
        tables = &cacheTables();
    else if (AccessibleObjectRegistry::isRootPath (call.path))
        tables = &rootTables();
    else if (auto* component = registry.componentFor (call.path))
        if ((handler = component->getAccessibilityHandler()) != nullptr)
            tables = &controlTables();

    // Malformed paths, deleted components and components without an accessibility handler all end
    // here, so the client gets an error and not silence.
    if (tables == nullptr)
        return call.error (errors::unknownObject, "no accessible object at " + call.path);
    return route (*this, call, handler, *tables);
}

//==============================================================================
std::vector<juce::AccessibilityHandler*> AtspiObjectServer::rootChildren()
{
    std::vector<juce::AccessibilityHandler*> children;
    // Calling an empty std::function would throw, so without a callback the root simply has no
    // children.
    if (! app.topLevelComponents)
        return children;

    for (auto* top : app.topLevelComponents())
        if (auto* handler = top != nullptr ? top->getAccessibilityHandler() : nullptr)
            if (std::find (children.begin(), children.end(), handler) == children.end())
                children.push_back (handler);
    return children;
}

int AtspiObjectServer::indexInParent (juce::AccessibilityHandler& handler)
{
    // Uses the filtered list that clients see. A handler left out of it, such as a slider's value
    // box, gets -1.
    const auto siblings = handler.getParent() != nullptr ? exposedChildren (*handler.getParent()) : rootChildren();
    const auto it = std::find (siblings.begin(), siblings.end(), &handler);
    return it != siblings.end() ? (int) (it - siblings.begin()) : -1;
}

void AtspiObjectServer::appendReference (DBusMessageIter& iter, juce::AccessibilityHandler* handler)
{
    // pathFor assigns a number on first use, so mentioning a control in a reply is enough to make
    // it addressable later.
    dbus::appendReference (iter, uniqueName, handler == nullptr ? std::string (nullPath) : registry.pathFor (handler->getComponent()));
}

void AtspiObjectServer::appendRootReference (DBusMessageIter& iter)
{
    dbus::appendReference (iter, uniqueName, rootPath);
}

void AtspiObjectServer::appendParent (DBusMessageIter& iter, juce::AccessibilityHandler& handler)
{
    if (auto* parent = handler.getParent())
        appendReference (iter, parent);
    else
        appendRootReference (iter); // the windows are the application's children
}

void AtspiObjectServer::appendDesktopReference (DBusMessageIter& iter)
{
    // Until setDesktop has supplied a path, the parent is given as the null object under our own
    // bus name.
    if (desktopPath.empty())
        dbus::appendReference (iter, uniqueName, nullPath);
    else
        dbus::appendReference (iter, desktopBusName, desktopPath);
}
} // namespace kelvo::atspi
