/*
 * Checks the two mapping tables clients depend on: a JUCE role must yield the expected number and
 * name, and a state number must set the right bit of the right word.
 */
#include "kelvo_atspi/mapping/AccessibleMapping.h"
#include "kelvo_atspi/protocol/AtspiConstants.h"

#include <gtest/gtest.h>

namespace atspi = kelvo::atspi;

namespace
{
TEST (AtspiRoles, JuceRolesMapToTheRolesScreenReadersKnow)
{
    using R = juce::AccessibilityRole;
    const struct
    {
        R role;
        std::uint32_t id;
        const char* name;
    } cases[] = {
        { R::slider, 51, "slider" },
        { R::toggleButton, 7, "check box" },
        { R::radioButton, 44, "radio button" },
        { R::button, 43, "push button" },
        { R::label, 29, "label" },
        { R::staticText, 29, "label" },
        { R::progressBar, 42, "progress bar" },
        { R::editableText, 79, "entry" },
        { R::window, 69, "window" },
        { R::dialogWindow, 16, "dialog" },
        { R::comboBox, 11, "combo box" },
        { R::unspecified, 39, "panel" },
        { R::group, 39, "panel" },
    };
    for (const auto& c : cases)
    {
        const auto info = atspi::roleFor (c.role);
        // The name tells which row failed, since the loop goes on after a mismatch.
        EXPECT_EQ (info.id, c.id) << c.name;
        EXPECT_STREQ (info.name, c.name);
    }
}

TEST (AtspiStates, BitsLandInTheWordAndPlaceOfTheirNumber)
{
    atspi::StateSet states;
    states.set (atspi::state::focused);   // 12: first word
    states.set (atspi::state::checkable); // 41: second word, bit 9
    EXPECT_EQ (states.bits()[0], 1u << 12);
    EXPECT_EQ (states.bits()[1], 1u << 9);
    // 41 = 32 + 9, so it sits in word 1 at bit 9. States 9 and 44 share a bit place with 41 and 12
    // but belong to the other word, so they must stay clear.
    EXPECT_TRUE (states.has (41));
    EXPECT_FALSE (states.has (9));
    EXPECT_FALSE (states.has (44));
}
} // namespace
