/*
 * Pins the editor's geometry: its opening size, the order of its children, their exact bounds at
 * three sizes, and the limits on resizing. The order test matters to the others, because the
 * bounds are listed by child index and the knobs are reached by counting on from the first.
 * Expected rectangles are literal pixels, so any change to margins or rounding shows up as a
 * failure naming the size and child.
 */
#include "EditorTestSupport.h"

#include "shared/MKnob.h"
#include "shared/Meter.h"

using namespace kelvo::test;
using R = juce::Rectangle<int>;

namespace
{
using EditorLayout = EditorFixture;

TEST_F (EditorLayout, OpensAtNineHundredByFourHundred)
{
    openEditor();
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 400);
}

TEST_F (EditorLayout, ChildrenAreStackedInTheirOrder)
{
    openEditor();
    const char* names[] = { "Mode VCA", "Mode OPTO", "Mode FET" };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (modeButton (i).getName(), names[i]);

    const char* sliderNames[] = { "Input input", "Umbral threshold", "Ratio ratio", "Ataque attack", "Release release",
                                  "Knee knee", "Ganancia makeup", "Mix mix", "HPF det hpf" };
    // The nine knobs have consecutive indices starting at inputKnob, which is what makes the cast
    // valid. Child 0 of a knob is its slider; child 1, used further down, is its caption.
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ (child<mshared::MKnob> ((Child) (inputKnob + k)).getChildComponent (0)->getName(), sliderNames[k]);

    EXPECT_EQ (child<juce::Label> (titleLabel).getName(), "Kelvo title");
    EXPECT_EQ (child<juce::Label> (subtitleLabel).getName(), "Kelvo subtitle");
    EXPECT_EQ (child<juce::ToggleButton> (autoReleaseButton).getName(), "Auto release");
    EXPECT_EQ (child<juce::ToggleButton> (autoGainButton).getName(), "Auto gain");
    EXPECT_EQ (child<murel::Meter> (reductionMeter).getName(), "Gain reduction meter");
    EXPECT_EQ (child<murel::Meter> (outputLevelMeter).getName(), "Output meter");
}

TEST_F (EditorLayout, ChildBoundsAtInitialMinimumAndMaximumSize)
{
    struct Case
    {
        int width, height;
        // In child order: three mode buttons, nine knobs, title, subtitle, auto release, auto
        // gain, reduction meter, output meter.
        R bounds[numChildren];
    };
    // The grid has five columns and two rows between the meters. At 900 wide it spans x = 94 to
    // 806, or 712 px; a fifth is 142.4, so three columns get 142 and the last two 143, with no gap
    // left over. The tenth cell holds the two automatic buttons, inset by 6 px at the sides and 8
    // px above and below: 663 + 6 = 669, and 143 - 12 = 131.
    const Case cases[] = {
        { 900, 400, { R (648, 36, 68, 30), R (724, 36, 68, 30), R (800, 36, 68, 30), R (94, 84, 142, 145), R (236, 84, 142, 145), R (378, 84, 142, 145), R (520, 84, 143, 145), R (663, 84, 143, 145), R (94, 229, 142, 145), R (236, 229, 142, 145), R (378, 229, 142, 145), R (520, 229, 143, 145), R (28, 22, 240, 30), R (28, 52, 240, 18), R (669, 237, 131, 61), R (669, 304, 131, 62), R (28, 80, 56, 298), R (816, 80, 56, 298) } },
        { 780, 380, { R (528, 36, 68, 30), R (604, 36, 68, 30), R (680, 36, 68, 30), R (94, 84, 118, 135), R (212, 84, 118, 135), R (330, 84, 118, 135), R (448, 84, 119, 135), R (567, 84, 119, 135), R (94, 219, 118, 135), R (212, 219, 118, 135), R (330, 219, 118, 135), R (448, 219, 119, 135), R (28, 22, 240, 30), R (28, 52, 240, 18), R (573, 227, 107, 56), R (573, 289, 107, 57), R (28, 80, 56, 278), R (696, 80, 56, 278) } },
        { 1600, 800, { R (1348, 36, 68, 30), R (1424, 36, 68, 30), R (1500, 36, 68, 30), R (94, 84, 282, 345), R (376, 84, 282, 345), R (658, 84, 282, 345), R (940, 84, 283, 345), R (1223, 84, 283, 345), R (94, 429, 282, 345), R (376, 429, 282, 345), R (658, 429, 282, 345), R (940, 429, 283, 345), R (28, 22, 240, 30), R (28, 52, 240, 18), R (1229, 437, 271, 161), R (1229, 604, 271, 162), R (28, 80, 56, 698), R (1516, 80, 56, 698) } },
    };

    openEditor();
    for (const auto& c : cases)
    {
        // setSize lays the children out before it returns, so their bounds can be read straight
        // away. The same editor goes through all the sizes, so no layout may depend on the
        // previous one.
        editor->setSize (c.width, c.height);
        for (int i = 0; i < numChildren; ++i)
            EXPECT_EQ (children[(size_t) i]->getBounds(), c.bounds[i]) << c.width << " x " << c.height << ", child " << i;

        // Every knob in the grid keeps the full 18 px caption strip.
        for (int k = inputKnob; k <= highPassKnob; ++k)
            EXPECT_EQ (children[(size_t) k]->getChildComponent (1)->getHeight(), 18) << c.width << " x " << c.height;
    }
}

TEST_F (EditorLayout, ResizeStaysWithinItsLimits)
{
    openEditor();
    ASSERT_TRUE (editor->isResizable());
    auto* constrainer = editor->getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    // A ratio of zero means none is fixed, which lets width and height be limited independently.
    EXPECT_FALSE (constrainer->getFixedAspectRatio() > 0.0);

    const struct
    {
        // Each side is clamped separately, to 780-1600 wide and 380-800 high. The last row does
        // both at once: 700 is raised to 780 while 900 is cut to 800.
        R requested, expected;
    } cases[] = {
        { R (0, 0, 500, 200), R (0, 0, 780, 380) },
        { R (0, 0, 2000, 1000), R (0, 0, 1600, 800) },
        { R (0, 0, 1000, 390), R (0, 0, 1000, 390) },
        { R (0, 0, 700, 900), R (0, 0, 780, 800) },
    };
    for (const auto& c : cases)
    {
        // A copy, because checkBounds corrects the rectangle in place.
        auto bounds = c.requested;
        // The flags stand for top, left, bottom and right: this imitates dragging the bottom right
        // corner, so the origin stays at 0, 0.
        constrainer->checkBounds (bounds, editor->getBounds(), {}, false, false, true, true);
        EXPECT_EQ (bounds, c.expected) << c.requested.toString();
    }

    // A resize corner is offered to the user.
    EXPECT_EQ (editor->getNumChildComponents(), numChildren + 1);
}
} // namespace
