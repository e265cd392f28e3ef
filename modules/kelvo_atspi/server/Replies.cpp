/*
 * Writes screen rectangles, state sets and single-value variants into a D-Bus message at the
 * caller's iterator, and picks the locale name to report.
 */
#include "kelvo_atspi/server/Replies.h"

#include <clocale>

namespace kelvo::atspi
{
std::string currentLocale()
{
    // A null second argument only queries the locale. "C", "POSIX" and a null result become
    // "en_US"; "de_DE.UTF-8" would be returned whole, encoding included.
    const char* current = std::setlocale (LC_MESSAGES, nullptr);
    return current != nullptr && std::string (current) != "C" && std::string (current) != "POSIX" ? current : "en_US";
}

void appendStates (DBusMessageIter& iter, const StateSet& states)
{
    dbus::Container a (iter, DBUS_TYPE_ARRAY, "u");
    for (auto word : states.bits())
        dbus::appendUInt (*a, word);
}

void appendExtents (DBusMessageIter& iter, juce::Rectangle<int> r)
{
    // libdbus takes a contained signature for arrays and variants only, so a struct passes
    // nullptr.
    dbus::Container s (iter, DBUS_TYPE_STRUCT, nullptr);
    dbus::appendInt (*s, r.getX());
    dbus::appendInt (*s, r.getY());
    dbus::appendInt (*s, r.getWidth());
    dbus::appendInt (*s, r.getHeight());
}

namespace variant
{
void string (DBusMessageIter& iter, const std::string& value)
{
    dbus::appendVariant (iter, "s", [&] (DBusMessageIter& v) { dbus::appendString (v, value); });
}

void int32 (DBusMessageIter& iter, std::int32_t value)
{
    dbus::appendVariant (iter, "i", [&] (DBusMessageIter& v) { dbus::appendInt (v, value); });
}

void real (DBusMessageIter& iter, double value)
{
    dbus::appendVariant (iter, "d", [&] (DBusMessageIter& v) { dbus::appendDouble (v, value); });
}
} // namespace variant
} // namespace kelvo::atspi
