/*
 * Builds and runs the compressor's editor window: it creates the knobs, switches, mode buttons and
 * meters, lays them out, and gives them texts for screen readers. Knobs and the two switches are
 * tied to the parameter tree, while the mode buttons are kept in step by hand. A click writes the
 * mode parameter, whose listener call then lights the matching button; a change from another
 * thread only raises a flag. A 30 Hz timer on the message thread picks up that flag and polls the
 * processor's meter values.
 */
#include "editor/KelvoAudioEditor.h"

#include "engine/MeterMapping.h"
#include "processor/ParameterIds.h"

namespace
{
// Needs to be non-zero, since 0 means no group to JUCE. Buttons exclude each other only when they
// share this id and the same parent.
constexpr int modeRadioGroup = 1001;

// The buttons show the mode's own names in capitals: "VCA", "OPTO", "FET".
juce::StringArray modeCaptions()
{
    // The order of the names matters: a caption's position is also its button's index and the
    // value written to the mode parameter.
    juce::StringArray captions;
    for (const char* name : kelvo::parameters::modeNames)
        captions.add (juce::String (name).toUpperCase());
    return captions;
}

// The pointers are not owned and need to live only until applyTexts has turned them into
// juce::Strings. Keep the texts plain ASCII, which is what juce::String expects of a const char*.
struct AccessibleTexts
{
    const char* name;
    const char* title;
    const char* description;
};

// The overload is chosen by the static type at the call, so labels, meters and the editor itself
// land here and get no help text; where one is wanted, it is set separately.
void applyTexts (juce::Component& c, const AccessibleTexts& texts)
{
    c.setName (texts.name);
    c.setTitle (texts.title);
    c.setDescription (texts.description);
}

// Buttons carry their description as help text and tooltip as well.
void applyTexts (juce::Button& b, const AccessibleTexts& texts)
{
    // The cast selects the Component overload. Without it this function would call itself without
    // end.
    applyTexts (static_cast<juce::Component&> (b), texts);
    b.setHelpText (texts.description);
    b.setTooltip (texts.description);
}
} // namespace

// Members are initialised in the order the class declares them, not in the order of this list.
// Keep palette ahead of lookAndFeel there, and both of them and apvts ahead of the controls that
// receive them.
KelvoAudioEditor::KelvoAudioEditor (KelvoAudioProcessor& processorToEdit)
    : AudioProcessorEditor (processorToEdit),
      audioProcessor (processorToEdit),
      apvts (processorToEdit.apvts),
      lookAndFeel (palette),
      modeNames (modeCaptions()),
      inputKnob (apvts, kelvo::ids::input, "Input", lookAndFeel, "Input gain in decibels"),
      thresholdKnob (apvts, kelvo::ids::threshold, "Umbral", lookAndFeel, "Compression threshold in decibels"),
      ratioKnob (apvts, kelvo::ids::ratio, "Ratio", lookAndFeel, "Compression ratio; 30 to 1 is the limiter range"),
      attackKnob (apvts, kelvo::ids::attack, "Ataque", lookAndFeel, "Gain reduction attack time in milliseconds"),
      releaseKnob (apvts, kelvo::ids::release, "Release", lookAndFeel, "Gain release time in milliseconds"),
      kneeKnob (apvts, kelvo::ids::knee, "Knee", lookAndFeel, "Soft knee width in decibels"),
      makeupKnob (apvts, kelvo::ids::makeup, "Ganancia", lookAndFeel, "Output makeup gain in decibels"),
      mixKnob (apvts, kelvo::ids::mix, "Mix", lookAndFeel, "Parallel mix percentage"),
      highPassKnob (apvts, kelvo::ids::hpf, "HPF det", lookAndFeel, "Detector high-pass frequency in hertz; zero disables it"),
      reductionMeter (palette, true),
      outputLevelMeter (palette, false)
{
    setResizable (true, true);
    setResizeLimits (780, 380, 1600, 800);
    // Calls resized() at once, before any child has been added. That works because the child
    // members already exist and keep the bounds they are given.
    setSize (900, 400);

    applyTexts (*this, { "Kelvo editor", "Kelvo", "Transparent compressor with VCA, Opto and FET modes" });
    setHelpText ("Kelvo compressor controls");
    setAccessible (true);
    // Groups the controls under the editor for screen readers; Tab order is left as it is.
    setFocusContainerType (FocusContainerType::focusContainer);

    titleLabel.setLookAndFeel (&lookAndFeel);
    applyTexts (titleLabel, { "Kelvo title", "Kelvo", "Kelvo compressor" });
    titleLabel.setText ("Kelvo", juce::dontSendNotification);
    titleLabel.setFont (juce::Font (22.0f, juce::Font::bold));
    titleLabel.setColour (juce::Label::textColourId, palette.text);

    subtitleLabel.setLookAndFeel (&lookAndFeel);
    applyTexts (subtitleLabel, { "Kelvo subtitle", "compresor transparente", "Kelvo compressor mode and automation controls" });
    subtitleLabel.setText ("compresor transparente", juce::dontSendNotification);
    subtitleLabel.setFont (juce::Font (11.0f, juce::Font::plain));
    subtitleLabel.setColour (juce::Label::textColourId, palette.mutedText);

    for (int i = 0; i < (int) modeButtons.size(); ++i)
    {
        // An index beyond the names would give an empty caption rather than a crash, because
        // StringArray returns an empty string when out of range.
        auto& button = modeButtons[(size_t) i];
        const auto& modeName = modeNames[i];
        const auto title = "Mode " + modeName;
        const auto description = "Select the " + modeName + " compression mode";

        button.setRadioGroupId (modeRadioGroup);
        // Without this a click would leave the toggle state alone, and the handler below relies on
        // that state to decide whether to set the mode.
        button.setClickingTogglesState (true);
        button.setButtonText (modeName);
        button.setLookAndFeel (&lookAndFeel);
        // These are the same five texts applyTexts gives a button, set one by one because they are
        // built at run time and are not const char*.
        button.setName (title);
        button.setTitle (title);
        button.setDescription (description);
        button.setHelpText (description);
        button.setTooltip (description);
        button.setAccessible (true);
        // A radio group also sends a click to the button it switches off; only the button
        // that ends up on may set the mode, or the old mode would be sent to the host first.
        button.onClick = [this, i] {
            if (modeButtons[(size_t) i].getToggleState())
                selectMode (i);
        };
        addAndMakeVisible (button);
    }

    autoReleaseButton.setButtonText ("AUTO RELEASE");
    autoReleaseButton.setLookAndFeel (&lookAndFeel);
    applyTexts (autoReleaseButton, { "Auto release", "Auto release", "Automatically adapt the release time to gain reduction" });
    autoReleaseButton.setAccessible (true);
    // The attachment shows the parameter's current value on the button and carries changes both
    // ways, so this switch needs no click handler or listener of its own.
    autoReleaseAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, kelvo::ids::autoRel, autoReleaseButton);

    autoGainButton.setButtonText ("AUTO GANANCIA");
    autoGainButton.setLookAndFeel (&lookAndFeel);
    applyTexts (autoGainButton, { "Auto gain", "Auto gain", "Automatically compensate the average gain reduction" });
    autoGainButton.setAccessible (true);
    autoGainAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (apvts, kelvo::ids::autoGain, autoGainButton);

    for (auto* knob : { &inputKnob, &thresholdKnob, &ratioKnob, &attackKnob, &releaseKnob,
                        &kneeKnob, &makeupKnob, &mixKnob, &highPassKnob })
        addAndMakeVisible (*knob);

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (subtitleLabel);
    addAndMakeVisible (autoReleaseButton);
    addAndMakeVisible (autoGainButton);
    addAndMakeVisible (reductionMeter);
    addAndMakeVisible (outputLevelMeter);

    reductionMeter.setCaption ("REDUCCION");
    applyTexts (reductionMeter, { "Gain reduction meter", "Gain reduction", "Gain reduction meter" });
    reductionMeter.setHelpText ("Current peak gain reduction");
    // Screen readers read the meters in the units of the processor's scales: "6.2 dB", "-12.4 dBFS".
    reductionMeter.setScale ({ 0.0, kelvo::gainReductionMeterRangeDb, "dB" });
    reductionMeter.setAccessible (true);

    outputLevelMeter.setCaption ("SALIDA");
    applyTexts (outputLevelMeter, { "Output meter", "Output level", "Output level meter" });
    outputLevelMeter.setHelpText ("Current peak output level");
    outputLevelMeter.setScale ({ kelvo::outputMeterFloorDb, 0.0, "dBFS" });
    outputLevelMeter.setAccessible (true);

    // Shows the current mode straight away; the listener registered next reports only later
    // changes.
    updateModeButtons();
    apvts.addParameterListener (kelvo::ids::mode, this);
    startTimerHz (30);

    // Comes last, so the editor is attached with its children, texts and meter scales already in
    // place.
    accessibilityLink = std::make_unique<kelvo::atspi::EditorAccessibilityLink> (*this);
}

KelvoAudioEditor::~KelvoAudioEditor()
{
    // Undoes the constructor's last step first, detaching while the editor and its controls are
    // still whole. The timer and listener go next, so neither can call into a half-destroyed
    // editor.
    accessibilityLink.reset();
    stopTimer();
    apvts.removeParameterListener (kelvo::ids::mode, this);
}

void KelvoAudioEditor::paint (juce::Graphics& g)
{
    g.fillAll (palette.background);

    // At 900 by 400 the panel is 872 by 380, starting at (14, 10).
    const auto panelArea = getLocalBounds().toFloat().reduced (14.0f, 10.0f);
    g.setColour (palette.panel);
    g.fillRoundedRectangle (panelArea, 14.0f);
    g.setColour (palette.outline);
    g.drawRoundedRectangle (panelArea, 14.0f, 1.0f);

    // Decorations sit at fixed positions under the title block and the first knob row.
    g.setColour (palette.accent);
    g.fillRoundedRectangle ({ 30.0f, 86.0f, 66.0f, 3.0f }, 1.5f);
    g.fillRoundedRectangle ({ 30.0f, 336.0f, 150.0f, 3.0f }, 1.5f);
    g.setColour (palette.outline);
    g.fillRoundedRectangle ({ 220.0f, 86.0f, 505.0f, 2.0f }, 1.0f);
}

void KelvoAudioEditor::resized()
{
    // Each removeFrom call cuts a strip off the rectangle and leaves the rest for the next one, so
    // the order of these steps is the layout.
    auto area = getLocalBounds().reduced (28, 22);

    auto header = area.removeFromTop (58);
    auto titleColumn = header.removeFromLeft (240);
    titleLabel.setBounds (titleColumn.removeFromTop (30));
    subtitleLabel.setBounds (titleColumn.removeFromTop (18));

    // Runs backwards because strips come off the right edge: the last button goes rightmost and
    // button 0 ends up leftmost. Each is 68 by 30 after the margins.
    for (int i = (int) modeButtons.size(); --i >= 0;)
        modeButtons[(size_t) i].setBounds (header.removeFromRight (76).reduced (4, 14));

    reductionMeter.setBounds (area.removeFromLeft (56));
    outputLevelMeter.setBounds (area.removeFromRight (56));

    auto grid = area.reduced (10, 4);
    std::array<juce::Rectangle<int>, 10> cells;
    // Braced initialisers run left to right, so the second element copies what remains after the
    // top half is removed.
    auto rows = std::array<juce::Rectangle<int>, 2> { grid.removeFromTop (grid.getHeight() / 2), grid };

    // Each column takes an equal share of the width still left, and the fifth takes the remainder,
    // so rounding loses no pixels. A row 712 wide splits into 142, 142, 142, 143 and 143.
    for (size_t r = 0; r < rows.size(); ++r)
        for (int c = 0; c < 5; ++c)
            cells[r * 5 + (size_t) c] = c < 4 ? rows[r].removeFromLeft (rows[r].getWidth() / (5 - c)) : rows[r];

    // The order here sets the position: the first five fill the top row and the other four the
    // bottom row, leaving cell 9 for the two switches.
    const std::array<mshared::MKnob*, 9> knobs { &inputKnob, &thresholdKnob, &ratioKnob, &attackKnob, &releaseKnob,
                                                 &kneeKnob, &makeupKnob, &mixKnob, &highPassKnob };
    for (size_t k = 0; k < knobs.size(); ++k)
        knobs[k]->setBounds (cells[k]);

    auto switches = cells[9].reduced (6, 8);
    // Half the height after the 6 pixel gap, but at least 24. With 129 pixels the first switch
    // gets 61 and the second the remaining 62.
    autoReleaseButton.setBounds (switches.removeFromTop (juce::jmax (24, (switches.getHeight() - 6) / 2)));
    switches.removeFromTop (6);
    autoGainButton.setBounds (switches);
}

void KelvoAudioEditor::timerCallback()
{
    reductionMeter.setLevel (audioProcessor.gainReductionMeter.load());
    outputLevelMeter.setLevel (audioProcessor.outputMeter.load());
    // Reading and clearing in one step, before the mode is read, means a change arriving during
    // the update sets the flag again and is handled on the next tick.
    if (modeChangedElsewhere.exchange (false))
        updateModeButtons();
}

void KelvoAudioEditor::parameterChanged (const juce::String& parameterId, float)
{
    if (parameterId != kelvo::ids::mode)
        return;

    // Runs on whatever thread set the mode. JUCE's own message-thread check takes a lock, so the
    // thread is compared with the one noted when the editor opened: a plain read, as is the flag.
    if (juce::Thread::getCurrentThreadId() == messageThread)
        updateModeButtons();
    else
        modeChangedElsewhere.store (true);
}

// Does not touch the buttons itself: the parameter change comes back through parameterChanged,
// which updates them. The index is converted because hosts work with values from 0 to 1.
void KelvoAudioEditor::selectMode (int index)
{
    // A plain set, no gesture: the mode is a discrete choice, not a drag.
    if (auto* parameter = apvts.getParameter (kelvo::ids::mode))
        parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float) index));
}

void KelvoAudioEditor::updateModeButtons()
{
    // dontSendNotification keeps the click handlers quiet when the mode changes elsewhere.
    const auto selected = (int) apvts.getRawParameterValue (kelvo::ids::mode)->load();
    // Visits every button, so the old one is switched off as the new one goes on. A stored value
    // of 2.0 lights the third button.
    for (int i = 0; i < (int) modeButtons.size(); ++i)
        modeButtons[(size_t) i].setToggleState (i == selected, juce::dontSendNotification);
}
