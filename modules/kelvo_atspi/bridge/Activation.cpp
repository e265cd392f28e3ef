#include "kelvo_atspi/bridge/Activation.h"

#include <cstdlib>
#include <cstring>

namespace kelvo::atspi
{
Activation decideActivation (const char* sessionBusAddress, const char* switchValue)
{
    const auto is = [&] (const char* value) { return switchValue != nullptr && std::strcmp (switchValue, value) == 0; };

    // Without a session bus there is no accessibility bus to find: a render box stays as it is.
    if (is ("0") || sessionBusAddress == nullptr || *sessionBusAddress == '\0')
        return Activation::off;
    return is ("1") ? Activation::forced : Activation::askBus;
}

Activation activationFromEnvironment (const juce::String& switchVariable)
{
    const char* setting = switchVariable.isNotEmpty() ? std::getenv (switchVariable.toRawUTF8()) : nullptr;
    return decideActivation (std::getenv ("DBUS_SESSION_BUS_ADDRESS"), setting);
}
} // namespace kelvo::atspi
