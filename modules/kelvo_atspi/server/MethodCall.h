/*
 * Wraps an incoming D-Bus message for the code that answers it. Construction copies the header
 * fields and sets a read position on the arguments; reply and error then build the answer without
 * sending it. The message is held by plain reference, so it must outlive this object.
 */
#pragma once

#include "kelvo_atspi/dbus/MessageBuilder.h"

#include <dbus/dbus.h>

#include <string>

namespace kelvo::atspi
{
namespace errors
{
constexpr const char* unknownObject = "org.freedesktop.DBus.Error.UnknownObject";
constexpr const char* unknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* unknownProperty = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr const char* invalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
} // namespace errors

// One incoming method call: where it goes, what it asks for, its arguments read in order, and
// the reply or error made from it (the caller owns either).
struct MethodCall
{
    // libdbus returns null for a header field that is absent, and a method call may leave out its
    // interface. An empty string stands for that, which route tests for.
    explicit MethodCall (DBusMessage& m)
        : message (m),
          path (dbus_message_get_path (&m) != nullptr ? dbus_message_get_path (&m) : ""),
          interface (dbus_message_get_interface (&m) != nullptr ? dbus_message_get_interface (&m) : ""),
          member (dbus_message_get_member (&m) != nullptr ? dbus_message_get_member (&m) : "")
    {
        dbus_message_iter_init (&m, &args);
    }

    // append runs before this returns, so a lambda may capture the caller's locals by reference.
    // One that writes nothing makes an empty reply, as a successful Set needs.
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

    // The readers share one position, so they must be called in the order of the method's
    // signature.
    bool readInt (std::int32_t& v) { return dbus::readBasic (args, DBUS_TYPE_INT32, v); }
    bool readUInt (std::uint32_t& v) { return dbus::readBasic (args, DBUS_TYPE_UINT32, v); }
    bool readString (std::string& v) { return dbus::readString (args, v); }

    DBusMessage& message;
    std::string path, interface, member;
    DBusMessageIter args;
};
} // namespace kelvo::atspi
