#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mshared
{
// A rotary slider bound to one parameter, with a read-only value box and a caption beneath.
class MKnob : public juce::Component
{
public:
    MKnob (juce::AudioProcessorValueTreeState& state, const juce::String& parameterId,
           const juce::String& caption, juce::LookAndFeel& lookAndFeel,
           const juce::String& description);
    ~MKnob() override;

    void resized() override;

    // The knob itself is only a frame: screen readers meet its slider, named after the caption.
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

private:
    juce::Slider slider;
    juce::Label captionLabel;
    // Declared last so it lets go of the slider before the slider is destroyed.
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MKnob)
};
} // namespace mshared
