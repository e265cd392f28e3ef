#include "EditorTestSupport.h"

using namespace kelvo::test;

namespace
{
using EditorPaint = EditorFixture;

TEST_F (EditorPaint, PanelFollowsTheSizeWhileBarsAndRuleStayPut)
{
    const mshared::Palette palette;
    openEditor();

    for (const auto& size : { juce::Point<int> (900, 400), juce::Point<int> (780, 380), juce::Point<int> (1600, 800) })
    {
        const int w = size.x, h = size.y;
        editor->setSize (w, h);
        const auto image = snapshot (*editor);
        const auto at = [&] (int x, int y) { return image.getPixelAt (x, y); };
        const auto where = [&] (int x, int y) { return juce::String (w) + " x " + juce::String (h) + " at " + juce::String (x) + ", " + juce::String (y); };

        const struct
        {
            int x, y;
            juce::Colour expected;
        } cases[] = {
            // window fill, outside the panel and in its rounded corner
            { 5, 5, palette.background },
            { 15, 11, palette.background },
            { w - 12, h / 2, palette.background },
            { w / 2, h - 8, palette.background },
            // panel, inset 14 / 10 from every edge
            { 20, h / 2, palette.panel },
            { w - 17, h / 2, palette.panel },
            { w / 2, h - 12, palette.panel },
            // the hairline border straddles the panel's bottom edge
            { w / 2, h - 11, blend (palette.panel, palette.outline, 0.5f) },
            // the two dark bars, where no child covers them
            { 33, 87, palette.accent },
            { 90, 87, palette.accent },
            { 90, 91, palette.panel },
            { 88, 337, palette.accent },
            { 88, 341, palette.panel },
            // the rule under the header
            { 225, 86, palette.outline },
            { 225, 87, palette.outline },
            { 225, 89, palette.panel },
        };
        for (const auto& c : cases)
            EXPECT_TRUE (colourNear (at (c.x, c.y), c.expected, 3)) << where (c.x, c.y);
    }

    // Only at the largest size is the rule's right end uncovered: it stops at x = 725.
    editor->setSize (1600, 800);
    const auto image = snapshot (*editor);
    EXPECT_TRUE (colourNear (image.getPixelAt (722, 87), palette.outline, 3));
    EXPECT_TRUE (colourNear (image.getPixelAt (728, 87), palette.panel, 3));
}
} // namespace
