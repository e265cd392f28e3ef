#pragma once

namespace kelvo::atspi
{
enum class Activation
{
    off,    // no session bus, or switched off: nothing is created
    askBus, // ask the session's accessibility status first
    forced  // KELVO_ACCESSIBILITY=1: connect whatever the status says
};

// From the environment: DBUS_SESSION_BUS_ADDRESS and KELVO_ACCESSIBILITY ("1" on, "0" off).
Activation decideActivation (const char* sessionBusAddress, const char* kelvoAccessibility);
Activation activationFromEnvironment();
} // namespace kelvo::atspi
