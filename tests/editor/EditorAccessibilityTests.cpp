/*
 * Opens the editor through a shared fixture and checks what users and screen readers get from it:
 * texts, fonts, roles and meter values. Components are fetched with child(), so openEditor() comes
 * first in each test. Names, descriptions and fonts are read straight off the components, while
 * roles and meter values go through accessibility handlers, for which the editor is first put on
 * the desktop. The meter test sets levels on the processor, runs one timer tick by hand and reads
 * the resulting string at the far end.
 */
#include "EditorTestSupport.h"

#include "engine/MeterMapping.h"
#include "shared/Meter.h"

using namespace kelvo::test;

namespace
{
using EditorAccessibility = EditorFixture;

// An empty string is an expectation, so a helpText of "" requires the component to have no help
// text; a nullptr tooltip skips the comparison instead.
struct Texts
{
    const char* name;
    const char* title;
    const char* description;
    const char* helpText;
    const char* tooltip; // nullptr: the component is not a tooltip client
};

TEST_F (EditorAccessibility, EveryComponentCarriesItsTexts)
{
    openEditor();
    const struct
    {
        juce::Component* component;
        const char* shownText;
        Texts texts;
    } cases[] = {
        { editor.get(), nullptr, { "Kelvo editor", "Kelvo", "Transparent compressor with VCA, Opto and FET modes", "Kelvo compressor controls", nullptr } },
        { &child (titleLabel), "Kelvo", { "Kelvo title", "Kelvo", "Kelvo compressor", "", nullptr } },
        { &child (subtitleLabel), "compresor transparente", { "Kelvo subtitle", "compresor transparente", "Kelvo compressor mode and automation controls", "", nullptr } },
        { &child (vcaButton), "VCA", { "Mode VCA", "Mode VCA", "Select the VCA compression mode", "Select the VCA compression mode", "Select the VCA compression mode" } },
        { &child (optoButton), "OPTO", { "Mode OPTO", "Mode OPTO", "Select the OPTO compression mode", "Select the OPTO compression mode", "Select the OPTO compression mode" } },
        { &child (fetButton), "FET", { "Mode FET", "Mode FET", "Select the FET compression mode", "Select the FET compression mode", "Select the FET compression mode" } },
        { &child (autoReleaseButton), "AUTO RELEASE", { "Auto release", "Auto release", "Automatically adapt the release time to gain reduction", "Automatically adapt the release time to gain reduction", "Automatically adapt the release time to gain reduction" } },
        { &child (autoGainButton), "AUTO GANANCIA", { "Auto gain", "Auto gain", "Automatically compensate the average gain reduction", "Automatically compensate the average gain reduction", "Automatically compensate the average gain reduction" } },
        { &child (reductionMeter), "REDUCCION", { "Gain reduction meter", "Gain reduction", "Gain reduction meter", "Current peak gain reduction", nullptr } },
        { &child (outputLevelMeter), "SALIDA", { "Output meter", "Output level", "Output level meter", "Current peak output level", nullptr } },
    };

    for (const auto& c : cases)
    {
        auto& comp = *c.component;
        const auto& t = c.texts;
        EXPECT_EQ (comp.getName(), t.name);
        EXPECT_EQ (comp.getTitle(), t.title) << t.name;
        EXPECT_EQ (comp.getDescription(), t.description) << t.name;
        EXPECT_EQ (comp.getHelpText(), t.helpText) << t.name;

        if (t.tooltip != nullptr)
        {
            // The cast is to a reference, so a component without tooltip support throws
            // std::bad_cast, which GoogleTest reports as a failure; no null check is needed.
            EXPECT_EQ (dynamic_cast<juce::SettableTooltipClient&> (comp).getTooltip(), t.tooltip) << t.name;
        }

        if (c.shownText == nullptr)
            continue;
        // Each kind of component keeps its visible text behind a different getter, so the run-time
        // type picks the one to call.
        if (auto* label = dynamic_cast<juce::Label*> (&comp))
        {
            EXPECT_EQ (label->getText(), c.shownText);
        }
        else if (auto* button = dynamic_cast<juce::Button*> (&comp))
        {
            EXPECT_EQ (button->getButtonText(), c.shownText);
        }
        else if (auto* meter = dynamic_cast<murel::Meter*> (&comp))
        {
            EXPECT_EQ (meter->getCaption(), c.shownText);
        }
    }
}

TEST_F (EditorAccessibility, TitleBlockFonts)
{
    // A default-constructed palette is the reference: the colours match only while the editor uses
    // these same values.
    const mshared::Palette palette;
    openEditor();
    auto& title = child<juce::Label> (titleLabel);
    auto& subtitle = child<juce::Label> (subtitleLabel);

    EXPECT_EQ (title.getFont().getHeight(), 22.0f);
    EXPECT_TRUE (title.getFont().isBold());
    EXPECT_EQ (title.findColour (juce::Label::textColourId), palette.text);

    EXPECT_EQ (subtitle.getFont().getHeight(), 11.0f);
    EXPECT_FALSE (subtitle.getFont().isBold());
    EXPECT_EQ (subtitle.findColour (juce::Label::textColourId), palette.mutedText);
}

TEST_F (EditorAccessibility, HandlersCarryTheTitles)
{
    openEditor();
    // Handlers exist only for components on screen.
    editor->addToDesktop (0);

    const struct
    {
        juce::Component* component;
        const char* title;
        // Decides how a screen reader announces the control: the three modes as radio buttons, one
        // choice out of a group, and the two automation switches as independent toggles.
        juce::AccessibilityRole role;
    } cases[] = {
        { editor.get(), "Kelvo", juce::AccessibilityRole::unspecified },
        { &child (vcaButton), "Mode VCA", juce::AccessibilityRole::radioButton },
        { &child (optoButton), "Mode OPTO", juce::AccessibilityRole::radioButton },
        { &child (fetButton), "Mode FET", juce::AccessibilityRole::radioButton },
        { &child (autoReleaseButton), "Auto release", juce::AccessibilityRole::toggleButton },
        { &child (autoGainButton), "Auto gain", juce::AccessibilityRole::toggleButton },
        { &child (reductionMeter), "Gain reduction", juce::AccessibilityRole::progressBar },
        { &child (outputLevelMeter), "Output level", juce::AccessibilityRole::progressBar },
    };
    for (const auto& c : cases)
    {
        EXPECT_TRUE (c.component->isAccessible()) << c.title;
        auto* handler = c.component->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << c.title;
        EXPECT_EQ (handler->getTitle(), c.title);
        EXPECT_EQ (handler->getRole(), c.role) << c.title;
        // Description and help are compared with the component rather than with literals, since
        // EveryComponentCarriesItsTexts already pins the literals.
        EXPECT_EQ (handler->getDescription(), c.component->getDescription()) << c.title;
        EXPECT_EQ (handler->getHelp(), c.component->getHelpText()) << c.title;
    }

    editor->removeFromDesktop();
}

// The levels the audio side publishes, as a screen reader reads them after the next tick.
TEST_F (EditorAccessibility, MetersReadAsValuesWithUnits)
{
    openEditor();
    editor->addToDesktop (0);
    const struct
    {
        // The last row sits just under full scale: -0.04 rounded to one decimal could print as
        // "-0.0", and the expected text has no minus sign.
        float reductionDb, outputDbfs;
        const char *reductionText, *outputText;
    } cases[] = {
        { 6.2f, -12.4f, "6.2 dB", "-12.4 dBFS" },
        { 0.0f, -60.0f, "0.0 dB", "-60.0 dBFS" },
        { 30.0f, 3.0f, "24.0 dB", "0.0 dBFS" }, // beyond the scales: held at full scale
        { 24.0f, -0.04f, "24.0 dB", "0.0 dBFS" },
    };
    for (const auto& c : cases)
    {
        processor.gainReductionMeter = kelvo::gainReductionMeterValue (c.reductionDb);
        // The output side takes a linear gain while the reduction side takes decibels.
        // decibelsToGain returns 0 at or below its second argument, so -1000 keeps each row a real
        // gain: -60 dBFS becomes 0.001 and -12.4 dBFS about 0.24.
        processor.outputMeter = kelvo::outputMeterValue (juce::Decibels::decibelsToGain (c.outputDbfs, -1000.0f));
        // Runs the tick directly instead of waiting for the message loop, so the result does not
        // depend on timing. timerCallback is public in juce::Timer, so the cast allows the call
        // whatever access the editor gives its override.
        static_cast<juce::Timer&> (*editor).timerCallback();

        const auto textOf = [] (juce::Component& meter) {
            auto* handler = meter.getAccessibilityHandler();
            // A missing handler or value interface becomes a readable string, so the comparison
            // fails with a message rather than crashing.
            return handler != nullptr && handler->getValueInterface() != nullptr ? handler->getValueInterface()->getCurrentValueAsString()
                                                                                 : juce::String ("(no value)");
        };
        EXPECT_EQ (textOf (child (reductionMeter)), c.reductionText) << c.reductionDb;
        EXPECT_EQ (textOf (child (outputLevelMeter)), c.outputText) << c.outputDbfs;
    }
    editor->removeFromDesktop();
}
} // namespace
