/*
 * Pins the colours of the shared palette, their assignment to JUCE's colour ids by the
 * look-and-feel, and the pixels of the rotary dial. The colour tests query a look-and-feel built
 * from one constant palette. The dial tests share a fixture that attaches such a look-and-feel to
 * a slider, calls drawRotarySlider on a transparent image and probes single pixels, many of them
 * by angle and distance from the centre. Because the image starts transparent, alpha 0 means that
 * nothing was drawn at that point.
 */
#include "EditorTestSupport.h"

#include "shared/MLookAndFeel.h"

#include <cmath>

using kelvo::test::colourNear;

namespace
{
const mshared::Palette palette;

TEST (Palette, HoldsTheProductColours)
{
    const struct
    {
        juce::Colour mshared::Palette::*entry;
        juce::uint32 argb;
    } cases[] = {
        { &mshared::Palette::panel, 0xFFFBF6E9 },
        { &mshared::Palette::outline, 0xFFDCD0B8 },
        { &mshared::Palette::text, 0xFF1A1A1A },
        { &mshared::Palette::mutedText, 0xFF8A8374 },
        { &mshared::Palette::accent, 0xFF1A1A1A },
        { &mshared::Palette::track, 0xFFD5C9AF },
        { &mshared::Palette::background, 0xFFF2EBD9 },
        { &mshared::Palette::highlightText, 0xFFFBF6E9 },
    };
    for (const auto& c : cases)
        EXPECT_EQ ((palette.*c.entry).getARGB(), c.argb) << juce::String::toHexString ((int) c.argb);
}

TEST (MLookAndFeel, SetsTheSixteenColourIdsFromThePalette)
{
    const mshared::MLookAndFeel lookAndFeel (palette);
    const struct
    {
        int id;
        juce::Colour expected;
    } cases[] = {
        { juce::Slider::rotarySliderFillColourId, palette.accent },
        { juce::Slider::rotarySliderOutlineColourId, palette.track },
        { juce::Slider::textBoxTextColourId, palette.text },
        { juce::Slider::textBoxBackgroundColourId, palette.background },
        { juce::Slider::textBoxOutlineColourId, palette.outline },
        { juce::ComboBox::backgroundColourId, palette.background },
        { juce::ComboBox::outlineColourId, palette.outline },
        { juce::ComboBox::textColourId, palette.text },
        { juce::ComboBox::arrowColourId, palette.mutedText },
        { juce::PopupMenu::backgroundColourId, palette.background },
        { juce::PopupMenu::textColourId, palette.text },
        { juce::PopupMenu::highlightedBackgroundColourId, palette.accent },
        { juce::PopupMenu::highlightedTextColourId, palette.highlightText },
        { juce::ToggleButton::textColourId, palette.text },
        { juce::ToggleButton::tickColourId, palette.accent },
        { juce::Label::textColourId, palette.mutedText },
    };
    for (const auto& c : cases)
        EXPECT_EQ (lookAndFeel.findColour (c.id), c.expected) << "colour id 0x" << juce::String::toHexString (c.id);
}

TEST (MLookAndFeel, LeavesOtherColoursAtTheDarkSchemeDefaults)
{
    const mshared::MLookAndFeel lookAndFeel (palette);
    // A plain LookAndFeel_V4 supplies the expected values, so the test checks that these ids are
    // not overridden without fixing JUCE's own colours as literals.
    const juce::LookAndFeel_V4 base;
    // The casts give the ids one common type; they come from unrelated enums, from which a braced
    // list cannot deduce its element type.
    for (const int id : { (int) juce::TextButton::buttonColourId, (int) juce::Label::backgroundColourId,
                          (int) juce::Slider::textBoxHighlightColourId, (int) juce::ToggleButton::tickDisabledColourId,
                          (int) juce::ResizableWindow::backgroundColourId })
        EXPECT_EQ (lookAndFeel.findColour (id), base.findColour (id)) << "colour id 0x" << juce::String::toHexString (id);
}

// Draws one dial into a transparent image the way a slider's paint would.
class Dial : public ::testing::Test
{
protected:
    // Angles run clockwise from twelve o'clock. 1.2 pi is 216 degrees and 2.8 pi is 504, so the
    // sweep covers 288 degrees, position 0.5 lands at 2 pi (straight up), and a gap of 72 degrees
    // is left around the bottom.
    static constexpr float start = juce::MathConstants<float>::pi * 1.2f;
    static constexpr float end = juce::MathConstants<float>::pi * 2.8f;

    juce::Image draw (float position, juce::Rectangle<int> area = { 0, 0, 200, 200 }, int imageSize = 200)
    {
        juce::Image image (juce::Image::ARGB, imageSize, imageSize, true);
        juce::Graphics g (image);
        lookAndFeel.drawRotarySlider (g, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                                      position, start, end, slider);
        return image;
    }

    // Pixel under the point at `angle` and `distance` from the dial's centre (100, 100).
    static juce::Colour at (const juce::Image& image, float angle, float distance)
    {
        // Sine goes to x and minus cosine to y because angle 0 points up and y grows downwards.
        // For position 0.5 the angle is 2 pi, so distance 68 gives about (100, 32).
        return image.getPixelAt ((int) std::floor (100.0f + distance * std::sin (angle)),
                                 (int) std::floor (100.0f - distance * std::cos (angle)));
    }

    // Compares colour without alpha, so that translucent pixels can be checked too. A fully
    // transparent pixel carries no colour and is rejected first. The tolerance of 4 absorbs 8-bit
    // rounding, which grows when a translucent pixel's colour is recovered from premultiplied
    // storage.
    static bool hasRgbOf (juce::Colour pixel, juce::Colour colour)
    {
        return pixel.getAlpha() > 0 && kelvo::test::maxChannelDifference (pixel.withAlpha (1.0f), colour) <= 4;
    }

    // As in the knob: the dial's colours are looked up on the slider, which uses this look-and-feel.
    Dial() { slider.setLookAndFeel (&lookAndFeel); }
    ~Dial() override { slider.setLookAndFeel (nullptr); }

    static constexpr float radius = 0.34f * 200.0f;
    // Declared before the slider, so it is destroyed after the slider that uses it.
    mshared::MLookAndFeel lookAndFeel { palette };
    juce::Slider slider;
};

TEST_F (Dial, ValueArcCoversNothingAtZeroAndTheWholeTrackAtOne)
{
    const auto atZero = draw (0.0f);
    const auto atOne = draw (1.0f);

    // Points along the sweep, short of the rounded caps at either end.
    for (const float fraction : { 0.1f, 0.5f, 0.9f, 0.97f })
    {
        const auto angle = start + fraction * (end - start);
        EXPECT_TRUE (hasRgbOf (at (atZero, angle, radius), palette.track)) << fraction;
        EXPECT_TRUE (hasRgbOf (at (atOne, angle, radius), palette.accent)) << fraction;
    }

    // Nothing beyond the ends of the sweep: the gap stays at the bottom.
    EXPECT_EQ (at (atOne, juce::MathConstants<float>::twoPi + juce::MathConstants<float>::pi, radius).getAlpha(), 0);
}

// The probes at 20 % and 80 % lie on either side of the value; an arc growing from the other end
// would swap their colours.
TEST_F (Dial, ValueArcGrowsFromTheStartAngle)
{
    const auto half = draw (0.5f);
    EXPECT_TRUE (hasRgbOf (at (half, start + 0.2f * (end - start), radius), palette.accent));
    EXPECT_TRUE (hasRgbOf (at (half, start + 0.8f * (end - start), radius), palette.track));
}

TEST_F (Dial, PointerDotSitsAtSeventyTwoPercentOfTheRadiusOnTheValueAngle)
{
    const float positions[] = { 0.0f, 0.5f, 1.0f };
    for (const float position : positions)
    {
        const auto image = draw (position);
        for (const float other : positions)
        {
            // 0.72 * 68 is about 49 pixels from the centre, 19 inside the track, so the arc does
            // not reach the probe.
            const auto pixel = at (image, start + other * (end - start), 0.72f * radius);
            if (other == position)
                EXPECT_EQ (pixel, palette.accent) << "dot for " << position;
            else
                EXPECT_EQ (pixel.getAlpha(), 0) << "dot for " << position << " seen at " << other;
        }
    }
}

TEST_F (Dial, DisabledSliderDrawsAtThirtyFivePercentAlpha)
{
    const auto topOfTrack = [] (const juce::Image& image) { return image.getPixelAt (100, 32); };
    const auto dotAtNoon = [] (const juce::Image& image) { return image.getPixelAt (100, 50); };

    slider.setEnabled (false);
    // 0.35 * 255 is 89.25, hence 89 with one step of slack. Position 0 leaves the track free of
    // the value arc, so this reads the track alone.
    EXPECT_NEAR (topOfTrack (draw (0.0f)).getAlpha(), 89, 1);
    EXPECT_NEAR (dotAtNoon (draw (0.5f)).getAlpha(), 89, 1);
    EXPECT_TRUE (hasRgbOf (dotAtNoon (draw (0.5f)), palette.accent));

    slider.setEnabled (true);
    EXPECT_EQ (topOfTrack (draw (0.0f)).getAlpha(), 255);
    EXPECT_EQ (dotAtNoon (draw (0.5f)).getAlpha(), 255);
}

TEST_F (Dial, RadiusFollowsTheShorterSideAndStaysCentred)
{
    // 300 x 100 area: radius 34 around (150, 50), so the top of the track is at y = 16.
    const auto image = draw (0.0f, { 0, 0, 300, 100 }, 300);
    EXPECT_TRUE (hasRgbOf (image.getPixelAt (150, 16), palette.track));
    // The bare rows 4 above and 4 below bound the radius from both sides. Scaling by the longer
    // side would give 102 and push the top of the track out of the image.
    EXPECT_EQ (image.getPixelAt (150, 12).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (150, 20).getAlpha(), 0);
}

// With no width or height the radius is 0, which puts the dot on the centre itself, (50, 60). The
// dot still has a size of its own there, but it may not reach further than 3 pixels in x or y.
TEST_F (Dial, EmptyAreaDrawsOnlyTheDotAtItsCentre)
{
    const auto image = draw (0.5f, { 50, 60, 0, 0 });
    EXPECT_EQ (image.getPixelAt (50, 60), palette.accent);
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (std::abs (x - 50) > 3 || std::abs (y - 60) > 3)
            {
                ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << x << ", " << y;
            }
}

TEST_F (Dial, ColoursComeFromTheSlider)
{
    // findColour prefers a colour set on the component to the look-and-feel's, so a red arc shows
    // that the drawing code asks the slider.
    slider.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::red);
    const auto image = draw (1.0f);
    EXPECT_TRUE (hasRgbOf (at (image, start + 0.5f * (end - start), radius), juce::Colours::red));
}
} // namespace
