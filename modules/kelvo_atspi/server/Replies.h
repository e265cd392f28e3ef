#pragma once

#include "kelvo_atspi/dbus/MessageBuilder.h"
#include "kelvo_atspi/mapping/AccessibleMapping.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <string>

// What the interface tables append to their replies, beside libdbus's basic types.
namespace kelvo::atspi
{
inline std::string utf8 (const juce::String& s) { return s.toStdString(); }
std::string currentLocale();

void appendStates (DBusMessageIter& iter, const StateSet& states);
// Extents as AT-SPI's "(iiii)": x, y, width, height.
void appendExtents (DBusMessageIter& iter, juce::Rectangle<int> r);

// A property's value: a variant of one basic type.
namespace variant
{
void string (DBusMessageIter& iter, const std::string& value);
void int32 (DBusMessageIter& iter, std::int32_t value);
void real (DBusMessageIter& iter, double value);
} // namespace variant
} // namespace kelvo::atspi
