/*
 * Gathers what the object server needs while it answers calls: property name lists, coordinate
 * conversion, writers for extents and states, a filter for the children clients are shown, and
 * introspection text. Nothing is cached between calls apart from constant lists; bounds, children
 * and the locale are looked up each time. handleRoot uses propertiesOf for GetAll and
 * introspectionFor for Introspect.
 */
#include "kelvo_atspi/server/ServerSupport.h"

#include "kelvo_atspi/protocol/AtspiConstants.h"

#include <algorithm>
#include <clocale>

namespace kelvo::atspi
{
using namespace dbus;

namespace
{
// GetAll on the root writes the properties in this order. Each name must match, letter for letter,
// a string compared in appendRootProperty, so a name added here needs a branch there.
const std::vector<std::string> accessibleProperties { "Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId" };
const std::vector<std::string> applicationProperties { "ToolkitName", "Version", "AtspiVersion", "Id" };
const std::vector<std::string> actionProperties { "NActions" };
const std::vector<std::string> valueProperties { "MinimumValue", "MaximumValue", "MinimumIncrement", "CurrentValue", "Text" };
const std::vector<std::string> textProperties { "CharacterCount", "CaretOffset" };
} // namespace

std::string currentLocale()
{
    // The result of setlocale belongs to the C library and may change with a later call, so it is
    // returned as a std::string copy.
    const char* current = std::setlocale (LC_MESSAGES, nullptr);
    return current != nullptr && std::string (current) != "C" && std::string (current) != "POSIX" ? current : "en_US";
}

const std::vector<std::string>& propertiesOf (const std::string& interface)
{
    // The function returns a reference, so the empty list for unknown interfaces has to be static
    // to outlive the call.
    static const std::vector<std::string> none;
    if (interface == accessibleInterface)
        return accessibleProperties;
    if (interface == applicationInterface)
        return applicationProperties;
    if (interface == actionInterface)
        return actionProperties;
    if (interface == valueInterface)
        return valueProperties;
    if (interface == textInterface)
        return textProperties;
    return none;
}

juce::Rectangle<int> toPhysical (juce::Rectangle<int> logical)
{
    // On a display with a scale of 2, a width of 100 logical pixels becomes 200 physical ones.
    return juce::Desktop::getInstance().getDisplays().logicalToPhysical (logical);
}

static juce::Point<int> toLogical (juce::Point<int> physical)
{
    return juce::Desktop::getInstance().getDisplays().physicalToLogical (physical);
}

juce::Rectangle<int> extentsOf (juce::AccessibilityHandler& handler, std::uint32_t coordType)
{
    auto& component = handler.getComponent();
    auto bounds = toPhysical (component.getScreenBounds());

    // Both positions are scaled before subtracting, so the difference is in physical pixels too. A
    // control at 530, 240 in a window at 500, 200 gets 30, 40; its width and height do not change.
    if (coordType == (std::uint32_t) CoordType::window)
        bounds -= toPhysical (component.getTopLevelComponent()->getScreenBounds()).getPosition();
    else if (coordType == (std::uint32_t) CoordType::parent)
        if (auto* parent = handler.getParent())
            bounds -= toPhysical (parent->getComponent().getScreenBounds()).getPosition();

    return bounds;
}

juce::Point<int> screenPointFrom (juce::AccessibilityHandler& handler, int x, int y, std::uint32_t coordType)
{
    // Any client may send any coordinates: points far beyond every screen are brought in to
    // where adding window positions and scaling cannot overflow, and still hit nothing.
    constexpr int farOffScreen = 1 << 24;
    // The limit, 2 to the power of 24, is 128 times smaller than the range of a 32-bit int, which
    // leaves the room that the additions below need.
    juce::Point<int> point { juce::jlimit (-farOffScreen, farOffScreen, x), juce::jlimit (-farOffScreen, farOffScreen, y) };
    auto& component = handler.getComponent();
    // This undoes extentsOf: 30, 40 in a window at 500, 200 becomes 530, 240 on the screen. The
    // origin is in physical pixels, so it has to be added before toLogical scales the point.
    if (coordType == (std::uint32_t) CoordType::window)
        point += toPhysical (component.getTopLevelComponent()->getScreenBounds()).getPosition();
    else if (coordType == (std::uint32_t) CoordType::parent)
        if (auto* parent = handler.getParent())
            point += toPhysical (parent->getComponent().getScreenBounds()).getPosition();
    return toLogical (point);
}

void appendExtents (DBusMessageIter& iter, juce::Rectangle<int> r)
{
    // Clients tell the four numbers apart by position alone, so their order must stay x, y, width,
    // height.
    Container s (iter, DBUS_TYPE_STRUCT, nullptr);
    appendInt (*s, r.getX());
    appendInt (*s, r.getY());
    appendInt (*s, r.getWidth());
    appendInt (*s, r.getHeight());
}

void appendStates (DBusMessageIter& iter, const StateSet& states)
{
    Container a (iter, DBUS_TYPE_ARRAY, "u");
    for (auto word : states.bits())
        appendUInt (*a, word);
}

// A slider's value box repeats the slider's value text; the slider alone speaks for both.
// Nameless plain components (a resize corner, a content holder) carry nothing to read.
static bool isExposed (const juce::AccessibilityHandler* handler)
{
    // The parent may be null for a top-level component; dynamic_cast then gives nullptr and the
    // check goes on. Only direct children of a slider are dropped here.
    auto* parent = handler->getComponent().getParentComponent();
    if (dynamic_cast<const juce::Slider*> (parent) != nullptr)
        return false;
    // One of the three is enough: a role, a title or a child. A nameless holder with children
    // therefore stays, which keeps those children reachable.
    return handler->getRole() != juce::AccessibilityRole::unspecified || handler->getTitle().isNotEmpty()
           || ! handler->getChildren().empty();
}

std::vector<juce::AccessibilityHandler*> exposedChildren (const juce::AccessibilityHandler& handler)
{
    // The erase works on a local vector, so the handler's own tree is untouched. The order of the
    // rest is kept but positions close up: if the second of four children is dropped, the third
    // moves from index 2 to 1. Children of a dropped handler do not take its place.
    auto children = handler.getChildren();
    children.erase (std::remove_if (children.begin(), children.end(), [] (auto* c) { return ! isExposed (c); }), children.end());
    return children;
}

std::string introspectionFor (const std::vector<std::string>& interfaces)
{
    // Names are inserted without escaping, so they must be free of XML special characters. An
    // empty list still gives a valid node with the two standard interfaces.
    std::string xml = "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
                      "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n";
    for (const auto& name : interfaces)
        xml += "  <interface name=\"" + name + "\"/>\n";
    xml += "  <interface name=\"org.freedesktop.DBus.Properties\"/>\n"
           "  <interface name=\"org.freedesktop.DBus.Introspectable\"/>\n</node>\n";
    return xml;
}
} // namespace kelvo::atspi
