/*
 * Checks the meter component on its own: how it stores a level, what it paints and what it reports
 * to a screen reader. The painting tests build a fresh meter for each image, take a snapshot and
 * count or probe pixels, mostly against layout constants that hold for the 56 x 298 size. The
 * accessibility test paints nothing and compares the meter's own text with the one its handler
 * gives out, across several scales.
 */
#include "EditorTestSupport.h"

#include "shared/Meter.h"

#include <limits>

using kelvo::test::blend;
using kelvo::test::colourNear;

namespace
{
const mshared::Palette palette;

// The editor's meter at its initial size: the well is (9, 2, 38, 276).
constexpr int meterWidth = 56, meterHeight = 298;
// 56 minus 9 on each side leaves 38 columns with their centre at 9 + 19 = 28. The well ends at 2 +
// 276 = 278, and the 20 rows beneath it are a gap of 2 and the 18-row caption strip.
constexpr int wellTop = 2, wellBottom = 278, wellHeight = 276, centreX = 28;

juce::Image paintMeter (bool solid, float level, const juce::String& caption = {}, int w = meterWidth, int h = meterHeight)
{
    murel::Meter meter (palette, solid);
    meter.setSize (w, h);
    meter.setLevel (level);
    meter.setCaption (caption);
    return kelvo::test::snapshot (meter);
}

// Unpainted pixels have alpha 0 and red 0, which would pass as dark, so the alpha test excludes
// them. At 35 % the blend of panel (red 251) and accent (red 26) has a red of about 172, which is
// 79 below the well and clear of the limit of 40.
bool isBar (juce::Colour pixel)
{
    // Even the faintest part of the gradient is far darker than the well.
    return pixel.getAlpha() == 255 && (int) palette.panel.getRed() - (int) pixel.getRed() > 40;
}

int barRowsInColumn (const juce::Image& image, int x)
{
    int rows = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        rows += isBar (image.getPixelAt (x, y)) ? 1 : 0;
    return rows;
}

// NaN fails every ordered comparison, so ordinary clamping can let it through; the result expected
// for it is an empty bar. Infinity clamps like other values above 1.
TEST (Meter, SetLevelClampsToTheUnitRange)
{
    murel::Meter meter (palette, true);
    EXPECT_EQ (meter.getLevel(), 0.0f);
    const struct
    {
        float in, stored;
    } cases[] = {
        { 0.5f, 0.5f },
        { -1.0f, 0.0f },
        { 2.0f, 1.0f },
        { 1.0f, 1.0f },
        { std::numeric_limits<float>::infinity(), 1.0f },
        { std::numeric_limits<float>::quiet_NaN(), 0.0f },
    };
    for (const auto& c : cases)
    {
        meter.setLevel (c.in);
        EXPECT_EQ (meter.getLevel(), c.stored) << c.in;
    }
}

TEST (Meter, BarStandsOnTheBottomOfTheWellInProportionToTheLevel)
{
    const struct
    {
        float level;
        int rows;
    } cases[] = {
        { 0.0f, 0 },
        { 0.5f, wellHeight / 2 },
        { 1.0f, wellHeight },
        { -1.0f, 0 },
        { 2.0f, wellHeight },
    };
    for (const bool solid : { true, false })
        for (const auto& c : cases)
        {
            const auto image = paintMeter (solid, c.level);
            EXPECT_NEAR (barRowsInColumn (image, centreX), c.rows, 1) << "solid " << solid << ", level " << c.level;
            if (c.rows > 0)
            {
                EXPECT_TRUE (isBar (image.getPixelAt (centreX, wellBottom - 1)));
                // At level 0.5 the bar has 138 rows and its top edge is at 140, so this probes row
                // 141, just inside the bar.
                EXPECT_TRUE (isBar (image.getPixelAt (centreX, wellBottom - c.rows + 1)));
            }
            EXPECT_FALSE (isBar (image.getPixelAt (centreX, wellBottom + 1)));
        }
}

TEST (Meter, WellIsInsetAndLeavesTheCaptionStripBelow)
{
    const auto image = paintMeter (true, 0.0f);
    EXPECT_EQ (image.getPixelAt (centreX, 150), palette.panel);
    EXPECT_EQ (image.getPixelAt (centreX, wellTop + 2), palette.panel);
    // Outside the well nothing is painted: the margins and the strip under it.
    for (const auto& p : { juce::Point<int> (5, 150), juce::Point<int> (50, 150), juce::Point<int> (centreX, 0),
                           juce::Point<int> (centreX, wellBottom + 1) })
        EXPECT_EQ (image.getPixelAt (p.x, p.y).getAlpha(), 0) << p.toString();

    const auto full = paintMeter (true, 1.0f);
    int barColumns = 0;
    for (int x = 0; x < meterWidth; ++x)
        barColumns += isBar (full.getPixelAt (x, 150)) ? 1 : 0;
    EXPECT_NEAR (barColumns, 38, 1);
}

TEST (Meter, SolidFillIsTheAccent)
{
    const auto image = paintMeter (true, 1.0f);
    for (const int y : { wellTop + 4, 150, wellBottom - 3 })
        EXPECT_EQ (image.getPixelAt (centreX, y), palette.accent) << y;
}

TEST (Meter, GradientFadesFromNinetyFiveToThirtyFivePercentAcrossTheBar)
{
    // Low levels show whether the gradient follows the bar: stretched over the whole well, it
    // would be at about 80 % at the top of a 0.25 bar instead of 35 %.
    for (const float level : { 1.0f, 0.5f, 0.25f })
    {
        const auto image = paintMeter (false, level);
        const float barTop = (float) wellBottom - (float) wellHeight * level;
        const float barHeight = (float) wellBottom - barTop;
        const auto expectedAt = [&] (int y) {
            // t runs from 0 at the bottom of the bar to 1 at its top, taken at the pixel's centre.
            // At level 0.5 the bar spans 140 to 278: row 276 gives t = 0.011 and 94 %, row 141
            // gives t = 0.989 and 36 %.
            const float t = ((float) wellBottom - ((float) y + 0.5f)) / barHeight;
            return blend (palette.panel, palette.accent, 0.95f + (0.35f - 0.95f) * t);
        };
        const int bottomRow = wellBottom - 2;
        const int topRow = (int) barTop + 1;
        EXPECT_TRUE (colourNear (image.getPixelAt (centreX, bottomRow), expectedAt (bottomRow), 4)) << level;
        EXPECT_TRUE (colourNear (image.getPixelAt (centreX, topRow), expectedAt (topRow), 4)) << level;
        // The top of the bar is near 35 % at every level.
        EXPECT_TRUE (colourNear (image.getPixelAt (centreX, topRow), blend (palette.panel, palette.accent, 0.35f), 8)) << level;
    }
}

TEST (Meter, CaptionIsDrawnInTheStripOnlyWhenThereIsOne)
{
    const auto countInk = [] (const juce::Image& image, int fromY, int toY) {
        int n = 0;
        for (int y = fromY; y < toY; ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                n += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
        return n;
    };

    EXPECT_GT (countInk (paintMeter (true, 0.0f, "SALIDA"), meterHeight - 18, meterHeight), 0);
    EXPECT_EQ (countInk (paintMeter (true, 0.0f, ""), wellBottom + 1, meterHeight), 0);
    // Covers row 279, just above the strip, which the caption must not reach.
    EXPECT_EQ (countInk (paintMeter (true, 0.0f, "SALIDA"), wellBottom + 1, meterHeight - 18), 0);
}

TEST (Meter, NoWellWhenTooSmall)
{
    // Each size leaves nothing for the well: 22 rows minus 18 for the strip and 2 + 2 for the
    // insets is 0, and 18 columns minus 9 + 9 is 0; the other two go negative.
    const struct
    {
        int w, h;
    } cases[] = { { 56, 22 }, { 56, 10 }, { 18, 298 }, { 10, 100 } };
    for (const auto& c : cases)
    {
        const auto image = paintMeter (true, 1.0f, "", c.w, c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << c.w << " x " << c.h << " at " << x << ", " << y;
    }
}

// What a screen reader reads of a meter: through JUCE's value interface, which Windows' UI
// Automation serves as it is and the Linux bridge turns into AT-SPI's Value.
TEST (Meter, ReadsAsTheValueOfItsScaleWithTheUnit)
{
    // A level maps linearly between the two numbers: 47.6 / 60 on the output scale is -60 + 47.6 =
    // -12.4 dBFS. 0.9999999 lands a few millionths below 0, where plain rounding to one decimal
    // could keep the minus sign.
    const murel::Meter::Scale reduction { 0.0, 24.0, "dB" }, output { -60.0, 0.0, "dBFS" }, share {};
    const struct
    {
        murel::Meter::Scale scale;
        float level;
        const char* text;
    } cases[] = {
        { reduction, 6.2f / 24.0f, "6.2 dB" },
        { reduction, 0.0f, "0.0 dB" },
        { reduction, 1.0f, "24.0 dB" },
        { reduction, 2.0f, "24.0 dB" }, // held at full scale, like the bar
        { output, 47.6f / 60.0f, "-12.4 dBFS" },
        { output, 0.0f, "-60.0 dBFS" },
        { output, 1.0f, "0.0 dBFS" },
        { output, 0.9999999f, "0.0 dBFS" }, // never "-0.0"
        { output, std::numeric_limits<float>::quiet_NaN(), "-60.0 dBFS" },
        { share, 0.25f, "25%" }, // no scale given: a share of the bar
    };
    for (const auto& c : cases)
    {
        murel::Meter meter (palette, true);
        meter.setScale (c.scale);
        meter.setLevel (c.level);
        EXPECT_EQ (meter.getLevelText(), c.text) << c.level;

        // Calling the factory directly avoids the window that getAccessibilityHandler() needs. The
        // handler refers to the meter, so it is declared after it and destroyed first.
        const auto handler = meter.createAccessibilityHandler();
        auto* value = handler->getValueInterface();
        ASSERT_NE (value, nullptr);
        EXPECT_EQ (value->getCurrentValueAsString(), c.text) << c.level;
        EXPECT_TRUE (value->isReadOnly());
        // The numbers stay the bar's share, from which screen readers work out a percentage.
        EXPECT_DOUBLE_EQ (value->getCurrentValue(), (double) meter.getLevel());
        // The bounds do not follow the scale: -12.4 dBFS is reported as about 0.79 between 0 and
        // 1.
        EXPECT_DOUBLE_EQ (value->getRange().getMinimumValue(), 0.0);
        EXPECT_DOUBLE_EQ (value->getRange().getMaximumValue(), 1.0);
    }
}
} // namespace
