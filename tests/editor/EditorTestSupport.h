/*
 * Opens the real editor on a real processor and gives tests typed access to its parts, along with
 * helpers for running the message queue and comparing pixels. openEditor collects the editor's
 * children once and child looks them up by stacking position, so openEditor has to run first.
 * Posted clicks and async updates wait in the queue until a test dispatches them. TearDown
 * destroys the editor while the processor it was built on still exists.
 */
#pragma once

#include "editor/KelvoAudioEditor.h"
#include "processor/KelvoAudioProcessor.h"
#include "shared/Palette.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

namespace juce
{
// Part of juce_events on Linux, not declared in its public headers: runs queued messages.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace kelvo::test
{
// Delivers every message already posted (posted clicks, async updates) without waiting.
inline void dispatchPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

// The largest single gap, not a sum, so a tolerance bounds each channel separately: opaque (10,
// 20, 30) against opaque (12, 20, 25) gives 5.
inline int maxChannelDifference (juce::Colour a, juce::Colour b)
{
    return std::max ({ std::abs ((int) a.getRed() - (int) b.getRed()),
                       std::abs ((int) a.getGreen() - (int) b.getGreen()),
                       std::abs ((int) a.getBlue() - (int) b.getBlue()),
                       std::abs ((int) a.getAlpha() - (int) b.getAlpha()) });
}

inline ::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    if (maxChannelDifference (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true)
                                         << " differs from " << expected.toDisplayString (true)
                                         << " by more than " << tolerance;
}

// `over` composited with `colour` at `alpha`, as an opaque colour.
inline juce::Colour blend (juce::Colour over, juce::Colour colour, float alpha)
{
    // withAlpha replaces whatever alpha `colour` had. The result is opaque only when `over` is.
    return over.overlaidWith (colour.withAlpha (alpha));
}

inline juce::Image snapshot (juce::Component& c)
{
    return c.createComponentSnapshot (c.getLocalBounds(), true, 1.0f);
}

// The editor's own children, back to front, without the resize corner that the editor base adds.
inline std::vector<juce::Component*> editorChildren (juce::Component& editor)
{
    std::vector<juce::Component*> children;
    for (auto* child : editor.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) == nullptr)
            children.push_back (child);
    return children;
}

// Stacking positions of the editor's children.
enum Child
{
    // The values index children, so their order must match the editor's stacking order. The mode
    // buttons stay adjacent because modeButton adds the mode index to vcaButton: index 2 gives
    // fetButton.
    vcaButton,
    optoButton,
    fetButton,
    inputKnob,
    thresholdKnob,
    ratioKnob,
    attackKnob,
    releaseKnob,
    kneeKnob,
    makeupKnob,
    mixKnob,
    highPassKnob,
    titleLabel,
    subtitleLabel,
    autoReleaseButton,
    autoGainButton,
    reductionMeter,
    outputLevelMeter,
    numChildren
};

class EditorFixture : public ::testing::Test
{
protected:
    void openEditor()
    {
        editor = std::make_unique<KelvoAudioEditor> (processor);
        children = editorChildren (*editor);
        ASSERT_EQ (children.size(), (size_t) numChildren);
    }

    void TearDown() override
    {
        // Messages are drained after the editor is gone, so none left by this test can run during
        // the next one.
        editor.reset();
        dispatchPendingMessages();
    }

    template <typename Type = juce::Component>
    Type& child (Child which)
    {
        auto* c = dynamic_cast<Type*> (children[(size_t) which]);
        // Throwing fails the test from a function that returns a reference, where a fatal
        // assertion would not compile.
        if (c == nullptr)
            throw std::runtime_error ("unexpected child type");
        return *c;
    }

    juce::ToggleButton& modeButton (int index) { return child<juce::ToggleButton> ((Child) (vcaButton + index)); }

    juce::RangedAudioParameter& parameter (const char* id) { return *processor.apvts.getParameter (id); }

    // Declared before the editor so that it is destroyed after it.
    KelvoAudioProcessor processor;
    std::unique_ptr<KelvoAudioEditor> editor;
    std::vector<juce::Component*> children;
};
} // namespace kelvo::test
