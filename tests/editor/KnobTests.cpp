/*
 * Builds single knobs on a real processor, without the editor around them, and checks their
 * layout, slider and caption setup, help texts and parameter binding. Each test makes its own knob
 * and reaches the slider and caption through their child positions. The knobs are locals of the
 * test bodies, so they are gone before the processor and look-and-feel they were given. Most tests
 * bind to the threshold parameter, and the last one uses an id that no parameter has.
 */
#include "EditorTestSupport.h"

#include "processor/ParameterIds.h"
#include "shared/MKnob.h"
#include "shared/MLookAndFeel.h"

namespace
{
class Knob : public ::testing::Test
{
protected:
    std::unique_ptr<mshared::MKnob> make (const char* id, const juce::String& caption, const juce::String& description)
    {
        return std::make_unique<mshared::MKnob> (processor.apvts, id, caption, lookAndFeel, description);
    }

    // Child 0 is the slider and child 1 the caption. Swapping them in the knob would make these
    // casts throw.
    static juce::Slider& sliderOf (mshared::MKnob& knob) { return dynamic_cast<juce::Slider&> (*knob.getChildComponent (0)); }
    static juce::Label& captionOf (mshared::MKnob& knob) { return dynamic_cast<juce::Label&> (*knob.getChildComponent (1)); }

    KelvoAudioProcessor processor;
    // Must stay above lookAndFeel, which is constructed from it; members are initialised in
    // declaration order.
    mshared::Palette palette;
    mshared::MLookAndFeel lookAndFeel { palette };
};

TEST_F (Knob, CaptionTakesAStripOfOneSeventhClampedToFourteenToEighteen)
{
    // One seventh of the height, held between 14 and 18: 105 / 7 gives 15, while 145 / 7 is 20 and
    // is cut to 18. The caption also never exceeds the knob's own height, which is why 10 gives 10
    // and not 14.
    const struct
    {
        int height, caption;
    } cases[] = {
        { 70, 14 },
        { 105, 15 },
        { 126, 18 },
        { 135, 18 },
        { 145, 18 },
        { 200, 18 },
        { 10, 10 }, // shorter than any caption: all of it goes to the caption
        { 0, 0 },
    };
    auto knob = make (kelvo::ids::threshold, "Umbral", "Compression threshold in decibels");
    for (const auto& c : cases)
    {
        knob->setSize (142, c.height);
        // The caption lies along the bottom edge and the slider takes the rest, so the two meet
        // without a gap: at height 145 the slider ends at 127, where the 18-pixel caption begins.
        EXPECT_EQ (captionOf (*knob).getBounds(), juce::Rectangle<int> (0, c.height - c.caption, 142, c.caption)) << c.height;
        EXPECT_EQ (sliderOf (*knob).getBounds(), juce::Rectangle<int> (0, 0, 142, c.height - c.caption)) << c.height;
    }
}

TEST_F (Knob, ValueBoxSitsCentredUnderTheDial)
{
    auto knob = make (kelvo::ids::threshold, "Umbral", "");
    knob->setSize (142, 145);
    auto& slider = sliderOf (*knob);
    ASSERT_EQ (slider.getNumChildComponents(), 1);
    // The caption takes 18 of the 145 pixels, leaving the slider 127. The box is 84 by 16, so x is
    // (142 - 84) / 2 = 29 and y is 127 - 16 = 111.
    EXPECT_EQ (slider.getChildComponent (0)->getBounds(), juce::Rectangle<int> (29, 111, 84, 16));
}

TEST_F (Knob, SetsUpARotaryReadOnlySliderAndCaption)
{
    auto knob = make (kelvo::ids::threshold, "Umbral", "Compression threshold in decibels");
    auto& slider = sliderOf (*knob);
    auto& caption = captionOf (*knob);

    EXPECT_EQ (slider.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    // Compares addresses: the slider must use the very object passed in, not an equal one.
    EXPECT_EQ (&slider.getLookAndFeel(), &lookAndFeel);
    EXPECT_EQ (slider.getName(), "Umbral threshold");
    EXPECT_EQ (slider.getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_FALSE (slider.isTextBoxEditable());
    EXPECT_EQ (slider.getTextBoxWidth(), 84);
    EXPECT_EQ (slider.getTextBoxHeight(), 16);
    // JUCE's default sweep, which the look-and-feel draws with the gap at the bottom.
    EXPECT_FLOAT_EQ (slider.getRotaryParameters().startAngleRadians, juce::MathConstants<float>::pi * 1.2f);
    // The sweep runs from 216 to 504 degrees clockwise from the top. That is 288 degrees, with a
    // gap of 72 centred on the bottom.
    EXPECT_FLOAT_EQ (slider.getRotaryParameters().endAngleRadians, juce::MathConstants<float>::pi * 2.8f);

    EXPECT_EQ (caption.getText(), "Umbral");
    EXPECT_EQ (caption.getFont().getHeight(), 11.0f);
    EXPECT_TRUE (caption.getFont().isBold());
    EXPECT_EQ (caption.getJustificationType(), juce::Justification (juce::Justification::centred));
    EXPECT_EQ (&caption.getLookAndFeel(), &lookAndFeel);
    EXPECT_EQ (caption.findColour (juce::Label::textColourId), palette.mutedText);

    // Both start as true, so the checks pass only if the caption really reports false. Clicks on
    // the caption then go to whatever lies beneath it.
    bool self = true, children = true;
    caption.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}

// An empty description must not leave the slider without help, so the caption stands in for both
// texts.
TEST_F (Knob, DescriptionBecomesTooltipAndHelpTextWithTheCaptionAsFallback)
{
    const struct
    {
        const char* description;
        const char* expected;
    } cases[] = {
        { "Compression threshold in decibels", "Compression threshold in decibels" },
        { "", "Umbral" },
    };
    for (const auto& c : cases)
    {
        auto knob = make (kelvo::ids::threshold, "Umbral", c.description);
        EXPECT_EQ (sliderOf (*knob).getTooltip(), c.expected);
        EXPECT_EQ (sliderOf (*knob).getHelpText(), c.expected);
    }
}

TEST_F (Knob, MovesItsParameterAndFollowsIt)
{
    auto knob = make (kelvo::ids::threshold, "Umbral", "");
    auto& slider = sliderOf (*knob);
    auto& threshold = *processor.apvts.getParameter (kelvo::ids::threshold);

    // Takes the parameter's range, value and texts.
    EXPECT_DOUBLE_EQ (slider.getMinimum(), -60.0);
    EXPECT_DOUBLE_EQ (slider.getMaximum(), 0.0);
    EXPECT_DOUBLE_EQ (slider.getValue(), -18.0);
    EXPECT_EQ (slider.getTextFromValue (-18.0), "-18.00 dB");

    // The synchronous notification updates the parameter before setValue returns, so it can be
    // read on the next line.
    slider.setValue (-30.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (processor.apvts.getRawParameterValue (kelvo::ids::threshold)->load(), -30.0f);

    threshold.setValueNotifyingHost (threshold.convertTo0to1 (-6.0f));
    // The value passes through a normalised float on its way to the slider, so it is compared with
    // a small tolerance.
    EXPECT_NEAR (slider.getValue(), -6.0, 1e-4);

    // Double-click returns to the parameter's default.
    EXPECT_TRUE (slider.isDoubleClickReturnEnabled());
    EXPECT_NEAR (slider.getDoubleClickReturnValue(), -18.0, 1e-4);
}

TEST_F (Knob, UnknownParameterLeavesTheSliderUnbound)
{
    // Construction must succeed even though there is no parameter to attach to.
    auto knob = make ("noSuchParameter", "Nada", "");
    auto& slider = sliderOf (*knob);
    slider.setValue (0.75, juce::sendNotificationSync);
    // Moving the unbound slider must not disturb any listed parameter. A new processor starts at
    // the defaults, so each must still be there.
    for (const auto* id : kelvo::ids::all)
    {
        auto* p = processor.apvts.getParameter (id);
        EXPECT_FLOAT_EQ (p->getValue(), p->getDefaultValue()) << id;
    }
}
} // namespace
