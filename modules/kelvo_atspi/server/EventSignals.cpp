#include "kelvo_atspi/protocol/AtspiConstants.h"
#include "kelvo_atspi/server/ServerSupport.h"

// The AT-SPI event signals: (detail, detail1, detail2, any data, properties), sent from the
// object they are about.
namespace kelvo::atspi
{
using namespace dbus;

void AtspiObjectServer::emitEvent (const std::string& path, const char* interface, const char* member,
                                   const std::string& detail, int detail1, int detail2,
                                   const std::function<void (DBusMessageIter&)>& appendAnyData)
{
    if (eventObserver)
        eventObserver ({ path, interface, member, detail, detail1 });
    if (connection == nullptr || ! registered)
        return;

    auto* signal = dbus_message_new_signal (path.c_str(), interface, member);
    DBusMessageIter iter;
    dbus_message_iter_init_append (signal, &iter);
    appendString (iter, detail);
    appendInt (iter, detail1);
    appendInt (iter, detail2);
    appendAnyData (iter);
    {
        Container properties (iter, DBUS_TYPE_ARRAY, "{sv}");
    }
    dbus_connection_send (connection, signal, nullptr);
    dbus_message_unref (signal);
}

namespace
{
void appendZero (DBusMessageIter& iter)
{
    appendVariant (iter, "i", [] (DBusMessageIter& v) { appendInt (v, 0); });
}
} // namespace

void AtspiObjectServer::emitStateChanged (juce::AccessibilityHandler& handler, const char* stateName, bool on)
{
    emitEvent (pathOf (handler), objectEvents, "StateChanged", stateName, on ? 1 : 0, 0, appendZero);
}

void AtspiObjectServer::emitFocus (juce::AccessibilityHandler& handler)
{
    emitEvent (pathOf (handler), focusEvents, "Focus", "", 0, 0, appendZero);
}

void AtspiObjectServer::emitWindowEvent (juce::AccessibilityHandler& handler, const char* member)
{
    const auto name = utf8 (nameOf (handler));
    emitEvent (pathOf (handler), windowEvents, member, "", 0, 0, [&] (DBusMessageIter& iter) {
        appendVariant (iter, "s", [&] (DBusMessageIter& v) { appendString (v, name); });
    });
}

void AtspiObjectServer::emitValueChanged (juce::AccessibilityHandler& handler)
{
    emitEvent (pathOf (handler), objectEvents, "PropertyChange", "accessible-value", 0, 0, appendZero);
}

void AtspiObjectServer::emitNameChanged (juce::AccessibilityHandler& handler)
{
    const auto name = utf8 (nameOf (handler));
    emitEvent (pathOf (handler), objectEvents, "PropertyChange", "accessible-name", 0, 0, [&] (DBusMessageIter& iter) {
        appendVariant (iter, "s", [&] (DBusMessageIter& v) { appendString (v, name); });
    });
}

void AtspiObjectServer::emitRootChildrenChanged (bool added, int index, const std::string& childPath)
{
    emitEvent (rootPath, objectEvents, "ChildrenChanged", added ? "add" : "remove", index, 0, [&] (DBusMessageIter& iter) {
        appendVariant (iter, "(so)", [&] (DBusMessageIter& v) { dbus::appendReference (v, uniqueName, childPath); });
    });
}
} // namespace kelvo::atspi
