#pragma once

#include "kelvo_atspi/server/InterfaceTable.h"

#include <vector>

namespace kelvo::atspi
{
// Answers one call on one object from the tables of the interfaces its kind may offer:
// org.freedesktop.DBus.Properties (Get, GetAll, Set) and Introspect from the tables' property
// lists and names, every other member from the method table of the interface the call names
// (a call naming no interface goes to the first offered interface that has the member).
// handler: the control, or nullptr for the root and the cache.
DBusMessage* route (AtspiObjectServer& server, MethodCall& call, juce::AccessibilityHandler* handler,
                    const std::vector<const InterfaceTable*>& tables);
} // namespace kelvo::atspi
