/*
 * Checks how the editor's JUCE accessibility handlers translate into AT-SPI terms: roles, names,
 * descriptions, actions, attributes, numeric values and states. The fixture puts a real editor on
 * the desktop, and the tests pass a component's handler straight to the mapping functions, without
 * an object server or a bus in between. Most cases read the mapping after the editor opens or
 * after a parameter moves. The two setNumericValue tests go the other way, from a handler through
 * the knob into the processor's parameter.
 */
#include "EditorTestSupport.h"

#include "kelvo_atspi/mapping/AccessibleMapping.h"
#include "kelvo_atspi/protocol/AtspiConstants.h"
#include "processor/ParameterIds.h"

using namespace kelvo::test;
namespace atspi = kelvo::atspi;

namespace
{
// Keeps the order of the actions, so a case compares both the set and its sequence: a switch has
// to give "toggle" before "press".
std::vector<std::string> actionNames (const juce::AccessibilityHandler& handler)
{
    std::vector<std::string> names;
    for (const auto& action : atspi::actionsFor (handler))
        names.emplace_back (action.name);
    return names;
}

// The editor on screen, as a screen reader meets it.
class AtspiEditorMapping : public EditorFixture
{
protected:
    void SetUp() override
    {
        openEditor();
        // JUCE hands out accessibility handlers just to components inside a native window, so the
        // editor needs a window of its own before handlerOf can work.
        editor->addToDesktop (0);
        editor->setVisible (true);
    }

    void TearDown() override
    {
        editor->removeFromDesktop();
        EditorFixture::TearDown();
    }

    // MKnob's constructor adds the slider before the caption label, which makes it child 0. Swap
    // the two there and this reference cast throws std::bad_cast.
    juce::Slider& sliderOf (Child knob) { return dynamic_cast<juce::Slider&> (*child (knob).getChildComponent (0)); }

    juce::AccessibilityHandler& handlerOf (juce::Component& c)
    {
        auto* handler = c.getAccessibilityHandler();
        // Throwing lets callers take a reference without a null check; GoogleTest reports the
        // exception as a failure of the running test.
        if (handler == nullptr)
            throw std::runtime_error ("no accessibility handler");
        return *handler;
    }
};

TEST_F (AtspiEditorMapping, ControlsReadWithRoleNameDescriptionAndActions)
{
    const struct
    {
        juce::Component* component;
        std::uint32_t role;
        const char* name;
        const char* description;
        std::vector<std::string> actions;
    } cases[] = {
        { editor.get(), atspi::role::frame, "Kelvo", "Transparent compressor with VCA, Opto and FET modes", {} },
        { &modeButton (2), atspi::role::radioButton, "Mode FET", "Select the FET compression mode", { "press" } },
        { &child (autoReleaseButton), atspi::role::checkBox, "Auto release", "Automatically adapt the release time to gain reduction", { "toggle", "press" } },
        { &child (autoGainButton), atspi::role::checkBox, "Auto gain", "Automatically compensate the average gain reduction", { "toggle", "press" } },
        { &sliderOf (thresholdKnob), atspi::role::slider, "Umbral", "Compression threshold in decibels", {} },
        { &sliderOf (highPassKnob), atspi::role::slider, "HPF det", "Detector high-pass frequency in hertz; zero disables it", {} },
        { &child (reductionMeter), atspi::role::progressBar, "Gain reduction", "Gain reduction meter", {} },
        { &child (outputLevelMeter), atspi::role::progressBar, "Output level", "Output level meter", {} },
        { &child (subtitleLabel), atspi::role::label, "compresor transparente", "Kelvo compressor mode and automation controls", {} },
    };
    for (const auto& c : cases)
    {
        auto& handler = handlerOf (*c.component);
        EXPECT_EQ (atspi::roleFor (handler).id, c.role) << c.name;
        EXPECT_EQ (atspi::nameFor (handler), c.name);
        EXPECT_EQ (atspi::descriptionFor (handler), c.description) << c.name;
        EXPECT_EQ (actionNames (handler), c.actions) << c.name;
    }
}

TEST_F (AtspiEditorMapping, HelpTextTooltipAndShownValueAreObjectAttributes)
{
    const auto attributes = atspi::attributesFor (handlerOf (sliderOf (ratioKnob)));
    const auto has = [&] (const char* key, const char* value) {
        return std::find (attributes.begin(), attributes.end(), std::make_pair (juce::String (key), juce::String (value))) != attributes.end();
    };
    // MKnob gives the same description to the slider's help text and its tooltip, hence one
    // sentence under two keys.
    EXPECT_TRUE (has ("help-text", "Compression ratio; 30 to 1 is the limiter range"));
    EXPECT_TRUE (has ("tooltip", "Compression ratio; 30 to 1 is the limiter range"));
    EXPECT_TRUE (has ("toolkit", "JUCE"));
    // What a screen reader speaks as the value: the knob's own text, not the bare number.
    EXPECT_TRUE (has ("valuetext", "1:4"));
}

TEST_F (AtspiEditorMapping, KnobsOfferTheirParameterRangeValueAndShownText)
{
    const struct
    {
        Child knob;
        double minimum, maximum, current;
        const char* text;
    } cases[] = {
        { thresholdKnob, -60.0, 0.0, -18.0, "-18.00 dB" },
        { ratioKnob, 1.0, 30.0, 4.0, "1:4" },
        { mixKnob, 0.0, 100.0, 100.0, "100" },
    };
    for (const auto& c : cases)
    {
        const auto value = atspi::numericValueOf (handlerOf (sliderOf (c.knob)));
        // An assertion, since the lines below dereference the optional; a missing value ends the
        // test here.
        ASSERT_TRUE (value.has_value()) << c.text;
        EXPECT_DOUBLE_EQ (value->minimum, c.minimum) << c.text;
        EXPECT_DOUBLE_EQ (value->maximum, c.maximum) << c.text;
        // The parameter is held as a float, so the current value gets a tolerance while the range
        // ends are compared exactly.
        EXPECT_NEAR (value->current, c.current, 1e-4) << c.text;
        EXPECT_GT (value->increment, 0.0) << c.text;
        EXPECT_EQ (value->text, c.text);
    }
    // Buttons have an on/off text in JUCE, but to AT-SPI their state is "checked", not a value.
    EXPECT_FALSE (atspi::numericValueOf (handlerOf (modeButton (0))).has_value());
}

// Records what a host would see of a parameter: values and the gesture around them.
struct HostView : juce::AudioProcessorParameter::Listener
{
    // Marks whether a gesture was open when the value arrived, so the order of events shows up as
    // plain text.
    void parameterValueChanged (int, float) override { events.push_back (gestureOpen ? "value in gesture" : "value"); }
    void parameterGestureChanged (int, bool starting) override
    {
        gestureOpen = starting;
        events.push_back (starting ? "begin" : "end");
    }
    std::vector<std::string> events;
    bool gestureOpen = false;
};

TEST_F (AtspiEditorMapping, SettingAKnobMovesItsParameterInsideAGesture)
{
    auto& threshold = parameter (kelvo::ids::threshold);
    HostView host;
    threshold.addListener (&host);

    auto& handler = handlerOf (sliderOf (thresholdKnob));
    EXPECT_TRUE (atspi::setNumericValue (handler, -30.0));
    // The listener is a local object, so it has to be detached before the test body ends and
    // leaves the parameter with a dangling pointer.
    threshold.removeListener (&host);

    EXPECT_NEAR (processor.apvts.getRawParameterValue (kelvo::ids::threshold)->load(), -30.0f, 1e-3f);
    EXPECT_NEAR (sliderOf (thresholdKnob).getValue(), -30.0, 1e-3);
    EXPECT_EQ (host.events, (std::vector<std::string> { "begin", "value in gesture", "end" }));
}

TEST_F (AtspiEditorMapping, SetValuesOutsideTheRangeAreClampedAndNonsenseRefused)
{
    auto& handler = handlerOf (sliderOf (thresholdKnob));
    // -500 lies below the range -60..0, so it lands on -60 and still counts as accepted. NaN has
    // no nearest value: it is refused, and the -60 set here must survive it.
    EXPECT_TRUE (atspi::setNumericValue (handler, -500.0));
    EXPECT_NEAR (processor.apvts.getRawParameterValue (kelvo::ids::threshold)->load(), -60.0f, 1e-3f);

    EXPECT_FALSE (atspi::setNumericValue (handler, std::numeric_limits<double>::quiet_NaN()));
    EXPECT_NEAR (processor.apvts.getRawParameterValue (kelvo::ids::threshold)->load(), -60.0f, 1e-3f);

    // Meters only report.
    EXPECT_FALSE (atspi::setNumericValue (handlerOf (child (reductionMeter)), 0.5));
}

TEST_F (AtspiEditorMapping, StatesFollowTheModeAndTheSwitches)
{
    using namespace atspi::state;
    // Three choices spread evenly over 0..1 put index 1 at 0.5, so the loop expects the second
    // button checked and its neighbours unchecked.
    parameter (kelvo::ids::mode).setValueNotifyingHost (0.5f); // OPTO
    for (int i = 0; i < 3; ++i)
    {
        const auto states = atspi::statesFor (handlerOf (modeButton (i)));
        EXPECT_EQ (states.has (checked), i == 1) << i;
        EXPECT_TRUE (states.has (checkable)) << i;
        EXPECT_TRUE (states.has (focusable)) << i;
        EXPECT_TRUE (states.has (enabled) && states.has (sensitive) && states.has (visible)) << i;
        EXPECT_FALSE (states.has (readOnly)) << i;
    }

    auto& autoGain = child<juce::ToggleButton> (autoGainButton);
    // Starting from whatever the switch shows and flipping it keeps the test independent of the
    // parameter's default.
    const auto before = atspi::statesFor (handlerOf (autoGain)).has (checked);
    parameter (kelvo::ids::autoGain).setValueNotifyingHost (before ? 0.0f : 1.0f);
    EXPECT_NE (atspi::statesFor (handlerOf (autoGain)).has (checked), before);

    autoGain.setEnabled (false);
    EXPECT_FALSE (atspi::statesFor (handlerOf (autoGain)).has (enabled));
    EXPECT_TRUE (atspi::statesFor (handlerOf (child (reductionMeter))).has (readOnly));
}
} // namespace
