#include "accessibility/AccessibilityActivation.h"

#include <cstdlib>
#include <cstring>

namespace kelvo::atspi
{
Activation decideActivation (const char* sessionBusAddress, const char* kelvoAccessibility)
{
    const auto is = [&] (const char* value) { return kelvoAccessibility != nullptr && std::strcmp (kelvoAccessibility, value) == 0; };

    // Without a session bus there is no accessibility bus to find: a render box stays as it is.
    if (is ("0") || sessionBusAddress == nullptr || *sessionBusAddress == '\0')
        return Activation::off;
    return is ("1") ? Activation::forced : Activation::askBus;
}

Activation activationFromEnvironment()
{
    return decideActivation (std::getenv ("DBUS_SESSION_BUS_ADDRESS"), std::getenv ("KELVO_ACCESSIBILITY"));
}
} // namespace kelvo::atspi
