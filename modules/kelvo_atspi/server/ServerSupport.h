#pragma once

#include "kelvo_atspi/mapping/AccessibleMapping.h"
#include "kelvo_atspi/server/AtspiObjectServer.h"
#include "kelvo_atspi/dbus/MessageBuilder.h"

#include <string>
#include <vector>

// What the object server's parts share: the incoming call, error names, coordinates and the
// children clients are shown. Not for use outside source/accessibility.
namespace kelvo::atspi
{
namespace errors
{
constexpr const char* unknownObject = "org.freedesktop.DBus.Error.UnknownObject";
constexpr const char* unknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* unknownProperty = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr const char* invalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
} // namespace errors

inline std::string utf8 (const juce::String& s) { return s.toStdString(); }
std::string currentLocale();
const std::vector<std::string>& propertiesOf (const std::string& interface);

juce::Rectangle<int> toPhysical (juce::Rectangle<int> logical);
// Extents in physical pixels, relative to the screen, the window or the parent.
juce::Rectangle<int> extentsOf (juce::AccessibilityHandler& handler, std::uint32_t coordType);
// A point given in the client's coordinates, as a logical screen point.
juce::Point<int> screenPointFrom (juce::AccessibilityHandler& handler, int x, int y, std::uint32_t coordType);
void appendExtents (DBusMessageIter& iter, juce::Rectangle<int> r);
void appendStates (DBusMessageIter& iter, const StateSet& states);

// The handler's children as clients see them.
std::vector<juce::AccessibilityHandler*> exposedChildren (const juce::AccessibilityHandler& handler);
std::string introspectionFor (const std::vector<std::string>& interfaces);

struct AtspiObjectServer::Call
{
    explicit Call (DBusMessage& m)
        : message (m),
          path (dbus_message_get_path (&m) != nullptr ? dbus_message_get_path (&m) : ""),
          interface (dbus_message_get_interface (&m) != nullptr ? dbus_message_get_interface (&m) : ""),
          member (dbus_message_get_member (&m) != nullptr ? dbus_message_get_member (&m) : "")
    {
        dbus_message_iter_init (&m, &args);
    }

    bool is (const char* iface, const char* name) const
    {
        return member == name && (interface.empty() || interface == iface);
    }

    template <typename Fn>
    DBusMessage* reply (Fn&& append)
    {
        auto* r = dbus_message_new_method_return (&message);
        DBusMessageIter iter;
        dbus_message_iter_init_append (r, &iter);
        append (iter);
        return r;
    }

    DBusMessage* error (const char* name, const std::string& text)
    {
        return dbus_message_new_error (&message, name, text.c_str());
    }

    bool readInt (std::int32_t& v) { return dbus::readBasic (args, DBUS_TYPE_INT32, v); }
    bool readUInt (std::uint32_t& v) { return dbus::readBasic (args, DBUS_TYPE_UINT32, v); }
    bool readString (std::string& v) { return dbus::readString (args, v); }

    DBusMessage& message;
    std::string path, interface, member;
    DBusMessageIter args;
};
} // namespace kelvo::atspi
