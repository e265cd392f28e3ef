/*
 * Repairs a restored tree in two passes over a copy, so the caller's tree stays untouched.
 * Unreadable entries are removed first, so that the second pass finds those parameters missing and
 * fills in their current values.
 */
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

bool hasUnreadableValue (const juce::ValueTree& child)
{
    // An entry with no value property at all does not count as unreadable and stays in the tree.
    return child.hasProperty (valueProperty)
           && ! std::isfinite (static_cast<float> (child.getProperty (valueProperty)));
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
