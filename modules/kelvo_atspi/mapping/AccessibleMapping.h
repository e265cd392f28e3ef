#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

// How a JUCE accessibility handler reads to an AT-SPI2 client: role, states, texts, value and
// actions. Pure functions of the handler, so they are tested without any bus.
namespace kelvo::atspi
{
struct RoleInfo
{
    std::uint32_t id;
    const char* name; // the untranslated role name clients print and match on
};

RoleInfo roleFor (juce::AccessibilityRole role);
// Windows on the desktop read as frames, the way other toolkits show top-level windows.
RoleInfo roleFor (const juce::AccessibilityHandler& handler);

// AT-SPI's state set: one bit per state number, sent as two 32-bit words.
class StateSet
{
public:
    void set (int state) noexcept { words[(size_t) state / 32] |= 1u << ((unsigned) state % 32); }
    bool has (int state) const noexcept { return (words[(size_t) state / 32] >> ((unsigned) state % 32)) & 1u; }
    const std::array<std::uint32_t, 2>& bits() const noexcept { return words; }

private:
    std::array<std::uint32_t, 2> words {};
};

StateSet statesFor (const juce::AccessibilityHandler& handler);

// A window without a title of its own (a host's plug-in window) is named unnamedWindow.
juce::String nameFor (const juce::AccessibilityHandler& handler, const juce::String& unnamedWindow = {});
// The description, or the help text for a control that has none.
juce::String descriptionFor (const juce::AccessibilityHandler& handler);
// Object attributes: help text and tooltip where clients look for them, the shown value
// text, and the toolkit.
std::vector<std::pair<juce::String, juce::String>> attributesFor (const juce::AccessibilityHandler& handler);
juce::String accessibleIdFor (const juce::AccessibilityHandler& handler);

// The handler's children as clients see them: a slider's value box and nameless plain
// components are left out.
std::vector<juce::AccessibilityHandler*> exposedChildren (const juce::AccessibilityHandler& handler);

struct NumericValue
{
    double minimum = 0.0, maximum = 0.0, increment = 0.0, current = 0.0;
    juce::String text; // what the control shows, e.g. "-18.00 dB"
};

// Only controls with a number behind them (sliders, meters); buttons' on/off texts are states.
std::optional<NumericValue> numericValueOf (const juce::AccessibilityHandler& handler);
// Clamps into the range; false when the value cannot be set.
bool setNumericValue (juce::AccessibilityHandler& handler, double newValue);

struct ActionInfo
{
    juce::AccessibilityActionType type;
    const char* name;
};

// The default action comes first: toggle for switches, press for everything else.
std::vector<ActionInfo> actionsFor (const juce::AccessibilityHandler& handler);
} // namespace kelvo::atspi
