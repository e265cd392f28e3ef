#include "shared/MKnob.h"

namespace mshared
{
MKnob::MKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
              const juce::String& caption, juce::LookAndFeel& lookAndFeelToUse,
              const juce::String& description)
{
    const auto& helpText = description.isNotEmpty() ? description : caption;

    slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
    slider.setLookAndFeel (&lookAndFeelToUse);
    slider.setName (caption + " " + parameterId);
    slider.setHelpText (helpText);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 84, 16);
    slider.setTooltip (helpText);
    // What a screen reader says for the knob: the caption as its name, the description after.
    slider.setTitle (caption);
    slider.setDescription (helpText);
    // Tab reaches the knob and the arrow keys turn it, as for the buttons.
    slider.setWantsKeyboardFocus (true);
    addAndMakeVisible (slider);

    // An unknown id leaves the slider unbound rather than tripping the attachment's assertion.
    if (state.getParameter (parameterId) != nullptr)
        attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, slider);

    captionLabel.setText (caption, juce::dontSendNotification);
    captionLabel.setFont (juce::Font (11.0f, juce::Font::bold));
    captionLabel.setJustificationType (juce::Justification::centred);
    // Clicks on the caption fall through instead of being swallowed by the label.
    captionLabel.setInterceptsMouseClicks (false, false);
    captionLabel.setLookAndFeel (&lookAndFeelToUse);
    // The slider already carries the caption as its name.
    captionLabel.setAccessible (false);
    addAndMakeVisible (captionLabel);
}

MKnob::~MKnob() = default;

std::unique_ptr<juce::AccessibilityHandler> MKnob::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::ignored);
}

void MKnob::resized()
{
    auto bounds = getLocalBounds();
    const auto captionHeight = juce::jmin (juce::jlimit (14, 18, bounds.getHeight() / 7), bounds.getHeight());
    captionLabel.setBounds (bounds.removeFromBottom (captionHeight));
    slider.setBounds (bounds);
}
} // namespace mshared
