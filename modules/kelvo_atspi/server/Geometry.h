#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

// Where things are for clients: physical pixels, relative to the screen, the window or the
// parent (AT-SPI's coordinate types), while JUCE works in logical pixels.
namespace kelvo::atspi
{
juce::Rectangle<int> toPhysical (juce::Rectangle<int> logical);
juce::Rectangle<int> extentsOf (juce::AccessibilityHandler& handler, std::uint32_t coordType);
// A point given in the client's coordinates, as a logical screen point.
juce::Point<int> screenPointFrom (juce::AccessibilityHandler& handler, int x, int y, std::uint32_t coordType);
} // namespace kelvo::atspi
