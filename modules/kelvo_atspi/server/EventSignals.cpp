/*
 * Turns changes in JUCE accessibility handlers into D-Bus signals. Each public method picks the
 * object path, interface, member and detail, and passes a callback that writes the signal's
 * any-data value. They meet in emit, which hands the event to the observer and then, if the server
 * has a serving connection, builds the message and sends it.
 */
#include "kelvo_atspi/server/EventSignals.h"

#include "kelvo_atspi/protocol/AtspiConstants.h"
#include "kelvo_atspi/server/AtspiObjectServer.h"
#include "kelvo_atspi/server/Replies.h"

namespace kelvo::atspi
{
void EventSignals::emit (const std::string& path, const char* interface, const char* member, const std::string& detail,
                         int detail1, const std::function<void (DBusMessageIter&)>& appendAnyData)
{
    if (observer)
        observer ({ path, interface, member, detail, detail1 });
    auto* connection = server.servingConnection();
    if (connection == nullptr)
        return;

    // The body has a fixed order: detail, detail1, detail2 (0 for every event here), any data,
    // properties, so its signature is "siiva{sv}". For that to hold, appendAnyData must append
    // exactly one variant.
    auto* signal = dbus_message_new_signal (path.c_str(), interface, member);
    DBusMessageIter iter;
    dbus_message_iter_init_append (signal, &iter);
    dbus::appendString (iter, detail);
    dbus::appendInt (iter, detail1);
    dbus::appendInt (iter, 0);
    appendAnyData (iter);
    {
        // The block ends the container's lifetime before the message is sent. The dictionary has
        // no entries but still has to be there, as it is part of the signature.
        dbus::Container properties (iter, DBUS_TYPE_ARRAY, "{sv}");
    }
    // libdbus queues the message and takes its own reference, so the one created here is released
    // straight away.
    dbus_connection_send (connection, signal, nullptr);
    dbus_message_unref (signal);
}

namespace
{
void appendZero (DBusMessageIter& iter) { variant::int32 (iter, 0); }
} // namespace

void EventSignals::emitStateChanged (juce::AccessibilityHandler& handler, const char* stateName, bool on)
{
    emit (server.pathOf (handler), objectEvents, "StateChanged", stateName, on ? 1 : 0, appendZero);
}

void EventSignals::emitFocus (juce::AccessibilityHandler& handler)
{
    emit (server.pathOf (handler), focusEvents, "Focus", "", 0, appendZero);
}

void EventSignals::emitWindowEvent (juce::AccessibilityHandler& handler, const char* member)
{
    const auto name = utf8 (server.nameOf (handler));
    emit (server.pathOf (handler), windowEvents, member, "", 0, [&] (DBusMessageIter& iter) { variant::string (iter, name); });
}

void EventSignals::emitValueChanged (juce::AccessibilityHandler& handler)
{
    // The any data is a plain 0, not the new value, so a client that wants the value has to read
    // it. emitNameChanged, in contrast, carries the name.
    emit (server.pathOf (handler), objectEvents, "PropertyChange", "accessible-value", 0, appendZero);
}

void EventSignals::emitNameChanged (juce::AccessibilityHandler& handler)
{
    const auto name = utf8 (server.nameOf (handler));
    emit (server.pathOf (handler), objectEvents, "PropertyChange", "accessible-name", 0,
          [&] (DBusMessageIter& iter) { variant::string (iter, name); });
}

void EventSignals::emitRootChildrenChanged (bool added, int index, const std::string& childPath)
{
    // The index travels as detail1: adding a window at index 2 sends "add", 2 and the child's (bus
    // name, path) reference.
    emit (rootPath, objectEvents, "ChildrenChanged", added ? "add" : "remove", index, [&] (DBusMessageIter& iter) {
        dbus::appendVariant (iter, "(so)", [&] (DBusMessageIter& v) { dbus::appendReference (v, server.busName(), childPath); });
    });
}
} // namespace kelvo::atspi
