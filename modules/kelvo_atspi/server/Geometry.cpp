/*
 * Converts control bounds into physical pixels for clients, and client points back into JUCE's
 * logical ones. extentsOf subtracts the origin of the window or parent from a screen position,
 * while screenPointFrom adds it back. Both work out the offset in physical pixels and leave the
 * scaling to JUCE's display list.
 */
#include "kelvo_atspi/server/Geometry.h"

#include "kelvo_atspi/protocol/AtspiConstants.h"

namespace kelvo::atspi
{
namespace
{
juce::Point<int> toLogical (juce::Point<int> physical)
{
    return juce::Desktop::getInstance().getDisplays().physicalToLogical (physical);
}
} // namespace

juce::Rectangle<int> toPhysical (juce::Rectangle<int> logical)
{
    return juce::Desktop::getInstance().getDisplays().logicalToPhysical (logical);
}

juce::Rectangle<int> extentsOf (juce::AccessibilityHandler& handler, std::uint32_t coordType)
{
    auto& component = handler.getComponent();
    auto bounds = toPhysical (component.getScreenBounds());

    // Screen coordinates are the fallback: they are returned for a coordType that is neither
    // window nor parent, and for parent when the handler has no parent.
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
    // The limit is 16,777,216 either way: an x of 2,000,000,000 becomes 16,777,216, while an x of
    // -5 stays as it is.
    juce::Point<int> point { juce::jlimit (-farOffScreen, farOffScreen, x), juce::jlimit (-farOffScreen, farOffScreen, y) };
    auto& component = handler.getComponent();
    if (coordType == (std::uint32_t) CoordType::window)
        point += toPhysical (component.getTopLevelComponent()->getScreenBounds()).getPosition();
    else if (coordType == (std::uint32_t) CoordType::parent)
        if (auto* parent = handler.getParent())
            point += toPhysical (parent->getComponent().getScreenBounds()).getPosition();
    return toLogical (point);
}
} // namespace kelvo::atspi
