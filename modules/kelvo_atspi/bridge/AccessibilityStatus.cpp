/*
 * Turns D-Bus messages about the session's accessibility status into decisions to join or leave
 * the accessibility bus. The message type picks the layout, and the property dictionary inside is
 * read into optionals, where whatever is missing or malformed stays unset. The tracker merges a
 * reading into its two flags and reports a change only when their OR flips, so repeated or partial
 * readings cause no reconnecting.
 */
#include "kelvo_atspi/bridge/AccessibilityStatus.h"

#include "kelvo_atspi/dbus/MessageBuilder.h"

#include <cstring>
#include <string>

namespace kelvo::atspi
{
namespace
{
constexpr const char* statusInterface = "org.a11y.Status";

void readProperties (DBusMessageIter& iter, StatusReading& reading)
{
    if (dbus_message_iter_get_arg_type (&iter) != DBUS_TYPE_ARRAY)
        return;
    DBusMessageIter array;
    for (dbus_message_iter_recurse (&iter, &array); dbus_message_iter_get_arg_type (&array) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next (&array))
    {
        DBusMessageIter entry, variant;
        dbus_message_iter_recurse (&array, &entry);
        std::string name;
        // libdbus writes a boolean as a dbus_bool_t, which is wider than a C++ bool, so it needs a
        // variable of that type.
        dbus_bool_t on = FALSE;
        if (! dbus::readString (entry, name) || dbus_message_iter_get_arg_type (&entry) != DBUS_TYPE_VARIANT)
            continue;
        dbus_message_iter_recurse (&entry, &variant);
        if (! dbus::readBasic (variant, DBUS_TYPE_BOOLEAN, on))
            continue;
        if (name == "IsEnabled")
            reading.isEnabled = on != FALSE;
        else if (name == "ScreenReaderEnabled")
            reading.screenReaderEnabled = on != FALSE;
    }
}
} // namespace

StatusReading readStatus (DBusMessage& message)
{
    StatusReading reading;
    DBusMessageIter iter;
    if (! dbus_message_iter_init (&message, &iter))
        return reading;

    switch (dbus_message_get_type (&message))
    {
        case DBUS_MESSAGE_TYPE_METHOD_RETURN:
            readProperties (iter, reading);
            break;
        case DBUS_MESSAGE_TYPE_SIGNAL:
        {
            // The match rule already narrows it down, but a filter sees every message the
            // connection receives.
            std::string interface;
            // Reading the interface name moves the iterator on to the changed properties, so this
            // must come before readProperties.
            if (dbus_message_is_signal (&message, DBUS_INTERFACE_PROPERTIES, "PropertiesChanged")
                && dbus::readString (iter, interface) && interface == statusInterface)
                readProperties (iter, reading);
            break;
        }
        default:
            break;
    }
    return reading;
}

// With IsEnabled on, a reading that only turns ScreenReaderEnabled on gives none; IsEnabled going
// off then still gives none, and only ScreenReaderEnabled going off gives disconnect.
StatusTracker::Change StatusTracker::update (const StatusReading& reading)
{
    const bool before = wantsBus();
    isEnabled = reading.isEnabled.value_or (isEnabled);
    screenReaderEnabled = reading.screenReaderEnabled.value_or (screenReaderEnabled);
    if (wantsBus() == before)
        return Change::none;
    return wantsBus() ? Change::connect : Change::disconnect;
}
} // namespace kelvo::atspi
