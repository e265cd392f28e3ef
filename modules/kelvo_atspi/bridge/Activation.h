#pragma once

#include <juce_core/juce_core.h>

namespace kelvo::atspi
{
enum class Activation
{
    off,    // no session bus, or switched off: nothing is created
    askBus, // ask the session's accessibility status first
    forced  // the application's switch set to "1": connect whatever the status says
};

// sessionBusAddress: DBUS_SESSION_BUS_ADDRESS; switchValue: the application's own switch
// variable ("1" on, "0" off, anything else: follow the status).
Activation decideActivation (const char* sessionBusAddress, const char* switchValue);
// From the environment; switchVariable names the application's switch (may be empty).
Activation activationFromEnvironment (const juce::String& switchVariable);
} // namespace kelvo::atspi
