#pragma once

#include <dbus/dbus.h>

#include <optional>

namespace kelvo::atspi
{
// The session's accessibility status (org.a11y.Status on the session bus): a screen reader
// started or stopped while the application runs flips IsEnabled or ScreenReaderEnabled, and the bridge
// follows it onto and off the accessibility bus.
struct StatusReading
{
    std::optional<bool> isEnabled, screenReaderEnabled; // unset: not part of this reading
};

// Reads the status properties from a GetAll reply ("a{sv}") or from a PropertiesChanged signal
// ("sa{sv}as") of org.a11y.Status; anything else, or another interface's signal, reads as nothing.
StatusReading readStatus (DBusMessage&);

class StatusTracker
{
public:
    enum class Change
    {
        none,
        connect,   // accessibility turned on: join the accessibility bus
        disconnect // both off: leave it
    };

    // Properties a reading leaves out keep their last value (a signal names only what changed).
    Change update (const StatusReading&);
    bool wantsBus() const noexcept { return isEnabled || screenReaderEnabled; }

private:
    bool isEnabled = false, screenReaderEnabled = false;
};
} // namespace kelvo::atspi
