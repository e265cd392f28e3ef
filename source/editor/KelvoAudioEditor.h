#pragma once

#include "editor/EditorAccessibilityLink.h"
#include "editor/TabIntoEditor.h"
#include "processor/KelvoAudioProcessor.h"
#include "processor/ParameterTable.h"
#include "shared/MKnob.h"
#include "shared/MLookAndFeel.h"
#include "shared/Meter.h"
#include "shared/Palette.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>

class KelvoAudioEditor : public juce::AudioProcessorEditor,
                         public juce::Timer,
                         public juce::AudioProcessorValueTreeState::Listener
{
public:
    explicit KelvoAudioEditor (KelvoAudioProcessor& processorToEdit);
    ~KelvoAudioEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;
    void parameterChanged (const juce::String& parameterId, float newValue) override;

    void updateModeButtons();
    void selectMode (int index);

    KelvoAudioProcessor& audioProcessor;
    juce::AudioProcessorValueTreeState& apvts;

    // Palette and look-and-feel come first so they outlive every component drawn with them.
    mshared::Palette palette;
    mshared::MLookAndFeel lookAndFeel;

    juce::Label titleLabel;
    juce::Label subtitleLabel;

    std::array<juce::ToggleButton, kelvo::parameters::modeNames.size()> modeButtons;
    juce::StringArray modeNames;

    juce::ToggleButton autoReleaseButton;
    juce::ToggleButton autoGainButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> autoReleaseAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> autoGainAttachment;

    mshared::MKnob inputKnob;
    mshared::MKnob thresholdKnob;
    mshared::MKnob ratioKnob;
    mshared::MKnob attackKnob;
    mshared::MKnob releaseKnob;
    mshared::MKnob kneeKnob;
    mshared::MKnob makeupKnob;
    mshared::MKnob mixKnob;
    mshared::MKnob highPassKnob;

    murel::Meter reductionMeter;
    murel::Meter outputLevelMeter;

    // Hosts may automate the mode from their audio thread, where posting a message would lock
    // and call the system: a change from another thread only raises this flag, and the timer
    // moves the buttons on the message thread.
    std::atomic<bool> modeChangedElsewhere { false };
    const juce::Thread::ThreadID messageThread = juce::MessageManager::getInstance()->getCurrentMessageThread();
    static_assert (std::atomic<bool>::is_always_lock_free);

    TabIntoEditor tabIntoEditor { *this };

    // Created once every child exists, released before any of them goes.
    std::unique_ptr<kelvo::atspi::EditorAccessibilityLink> accessibilityLink;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KelvoAudioEditor)
};
