#include "processor/RestoredState.h"

#include "processor/ParameterIds.h"

#include <cmath>

namespace kelvo
{
namespace
{
const juce::Identifier paramType { "PARAM" };
const juce::Identifier idProperty { "id" };
const juce::Identifier valueProperty { "value" };

// JUCE's number parser adds up a decimal exponent in an int, which ten digits overflow. No float
// needs more than three, so a value with an exponent of more than six significant digits is taken
// as unreadable before anything parses it. The scan follows the parser: space, a sign, the
// digits and point of the mantissa, then the exponent.
bool hasOverlongExponent (const juce::var& value)
{
    if (! value.isString())
        return false;
    auto p = value.toString().getCharPointer().findEndOfWhitespace();
    const auto skipSign = [&p] {
        if (*p == '-' || *p == '+')
            ++p;
    };
    skipSign();
    while (p.isDigit() || *p == '.')
        ++p;
    if (*p != 'e' && *p != 'E')
        return false;
    ++p;
    skipSign();
    while (*p == '0')
        ++p;
    int digits = 0;
    for (; p.isDigit(); ++p)
        ++digits;
    return digits > 6;
}

bool hasUnreadableValue (const juce::ValueTree& child)
{
    if (! child.hasProperty (valueProperty))
        return false;
    const auto& value = child.getProperty (valueProperty);
    return hasOverlongExponent (value) || ! std::isfinite (static_cast<float> (value));
}
} // namespace

juce::ValueTree completeRestoredState (const juce::ValueTree& restored, juce::AudioProcessorValueTreeState& current)
{
    auto tree = restored.createCopy();

    // Counts down because removing a child shifts the ones after it, which have already been
    // visited.
    for (int i = tree.getNumChildren(); --i >= 0;)
        if (hasUnreadableValue (tree.getChild (i)))
            tree.removeChild (i, nullptr);

    for (const char* id : ids::all)
    {
        if (tree.getChildWithProperty (idProperty, juce::String (id)).isValid())
            continue;

        auto* parameter = current.getParameter (id);
        juce::ValueTree child (paramType);
        child.setProperty (idProperty, juce::String (id), nullptr);
        // getValue is normalised while the tree stores real units: a threshold at 0.7 in the range
        // -60 to 0 is written as -18.
        child.setProperty (valueProperty, parameter->convertFrom0to1 (parameter->getValue()), nullptr);
        tree.appendChild (child, nullptr);
    }
    return tree;
}
} // namespace kelvo
