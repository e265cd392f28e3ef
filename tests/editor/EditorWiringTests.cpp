/*
 * Checks the links between the editor's controls and the processor's parameters in both
 * directions: user input must reach the parameter, and a parameter change must reach the control.
 * Clicks are posted messages, so each triggerClick is followed by a dispatch before anything is
 * checked, while parameter changes made on the message thread show up at once. A listener on the
 * mode parameter and a counter around the click handlers reveal redundant or missing notifications
 * that the final state alone would hide. The last tests cover the timer that feeds the meters and
 * the processor's own editor creation.
 */
#include "EditorTestSupport.h"

#include "processor/ParameterIds.h"
#include "shared/MKnob.h"
#include "shared/Meter.h"

#include <thread>

using namespace kelvo::test;

namespace
{
// Records every value the mode parameter announces to the host.
struct ModeRecorder : juce::AudioProcessorParameter::Listener
{
    // Registers on construction and unregisters on destruction, so a recorder sees only changes
    // made during its own lifetime and must not outlive the parameter.
    explicit ModeRecorder (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~ModeRecorder() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float value) override { values.push_back (value); }
    void parameterGestureChanged (int, bool) override { ++gestures; }

    juce::AudioProcessorParameter& parameter;
    std::vector<float> values;
    int gestures = 0;
};

// Counts how often the editor's mode click handlers run.
class EditorWiring : public EditorFixture
{
protected:
    void openEditorCountingClicks()
    {
        openEditor();
        for (int i = 0; i < 3; ++i)
        {
            auto& button = modeButton (i);
            // The init capture copies the editor's handler before the assignment replaces it, so
            // the wrapper counts the run and then does the original work.
            button.onClick = [this, handler = button.onClick] { ++clickHandlerRuns; handler(); };
        }
    }

    int selectedModeIndex() { return (int) processor.apvts.getRawParameterValue (kelvo::ids::mode)->load(); }

    void expectSelection (int index)
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (modeButton (i).getToggleState(), i == index) << "button " << i << ", expected " << index;
    }

    void setMode (int index)
    {
        auto& mode = parameter (kelvo::ids::mode);
        // Hosts deal in normalised values, so the index is converted first: with three modes, 0, 1
        // and 2 become 0, 0.5 and 1.
        mode.setValueNotifyingHost (mode.convertTo0to1 ((float) index));
    }

    int clickHandlerRuns = 0;
};

TEST_F (EditorWiring, ModeButtonsAreOneRadioGroupOfClickToggles)
{
    openEditor();
    const char* texts[] = { "VCA", "OPTO", "FET" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (modeButton (i).getButtonText(), texts[i]);
        EXPECT_EQ (modeButton (i).getRadioGroupId(), 1001);
        EXPECT_TRUE (modeButton (i).getClickingTogglesState());
    }
}

TEST_F (EditorWiring, OpensShowingTheCurrentModeWithoutTouchingIt)
{
    setMode (1);
    // Attached after setMode, so that change is not recorded and anything in values comes from
    // opening the editor.
    ModeRecorder recorder (parameter (kelvo::ids::mode));
    openEditor();
    expectSelection (1);
    EXPECT_TRUE (recorder.values.empty());
}

TEST_F (EditorWiring, ClickingAModeButtonSetsTheModeAndClearsTheOthers)
{
    openEditor();
    ModeRecorder recorder (parameter (kelvo::ids::mode));

    // Each index differs from the one before it, so every click is a real change of mode, and mode
    // 2 is reached from two different starting points.
    for (const int index : { 2, 1, 0, 2 })
    {
        // Cleared for each click so that the comparison below covers this click's notifications
        // alone.
        recorder.values.clear();
        modeButton (index).triggerClick();
        dispatchPendingMessages();

        EXPECT_EQ (selectedModeIndex(), index);
        expectSelection (index);
        // One change straight to the new mode: the button switched off sends nothing.
        EXPECT_EQ (recorder.values, std::vector<float> { (float) index * 0.5f }) << "click on " << index;
    }
}

TEST_F (EditorWiring, ClickingTheSelectedModeKeepsIt)
{
    setMode (2);
    openEditorCountingClicks();
    ModeRecorder recorder (parameter (kelvo::ids::mode));
    modeButton (2).triggerClick();
    dispatchPendingMessages();
    // The button was already on, yet its handler still runs once and announces the unchanged
    // value, 1.0 for mode 2. The radio group must not let the second click switch it off.
    EXPECT_EQ (clickHandlerRuns, 1);
    EXPECT_EQ (recorder.values, std::vector<float> { 1.0f });
    EXPECT_EQ (recorder.gestures, 0); // a discrete choice: no drag gesture is opened
    EXPECT_EQ (selectedModeIndex(), 2);
    expectSelection (2);
}

TEST_F (EditorWiring, ModeChangedElsewhereMovesTheSelectionWithoutClicks)
{
    openEditorCountingClicks();

    // This runs on the message thread, so the buttons follow before the call returns and no
    // dispatch is needed.
    setMode (2); // as a host would
    expectSelection (2);

    // Restoring a saved state whose mode is VCA.
    juce::MemoryBlock vcaState;
    {
        // A freshly built processor is in mode 0, so its saved state brings this one back from
        // mode 2.
        KelvoAudioProcessor other;
        other.getStateInformation (vcaState);
    }
    processor.setStateInformation (vcaState.getData(), (int) vcaState.getSize());
    EXPECT_EQ (selectedModeIndex(), 0);
    expectSelection (0);

    // Both changes moved the buttons without running a click handler; otherwise the editor would
    // send the value back to the parameter it came from.
    EXPECT_EQ (clickHandlerRuns, 0);
}

// A host's audio thread may not post messages (a lock and a system call): the change waits for
// the editor's own timer, which moves the buttons on the message thread.
TEST_F (EditorWiring, ModeChangedOnAnotherThreadReachesTheButtonsOnTheMessageThread)
{
    openEditorCountingClicks();
    // With the timer stopped, no tick can move the buttons, so the checks that follow show what
    // the other thread's change does by itself.
    editor->stopTimer();

    std::thread host ([this] { setMode (1); });
    // Joining first guarantees that the parameter has changed before the buttons are looked at.
    host.join();
    expectSelection (0); // not touched from the host's thread
    dispatchPendingMessages();
    expectSelection (0); // and nothing was posted from there

    editor->startTimerHz (30);
    // Sleeps a millisecond only when the queue is empty and gives up after 2000 rounds, so a
    // missing update fails the check below instead of hanging. At 30 Hz the first tick is due
    // after about 33 ms.
    for (int i = 0; i < 2000 && ! modeButton (1).getToggleState(); ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    expectSelection (1);
    EXPECT_EQ (clickHandlerRuns, 0);
}

TEST_F (EditorWiring, SwitchesFollowAndSetTheirParameters)
{
    openEditor();
    const struct
    {
        Child button;
        const char* id;
        const char* text;
    } cases[] = {
        { autoReleaseButton, kelvo::ids::autoRel, "AUTO RELEASE" },
        { autoGainButton, kelvo::ids::autoGain, "AUTO GANANCIA" },
    };
    for (const auto& c : cases)
    {
        auto& button = child<juce::ToggleButton> (c.button);
        auto& param = parameter (c.id);
        EXPECT_EQ (button.getButtonText(), c.text);
        EXPECT_FALSE (button.getToggleState());

        // Starting from off, this switches the button from the parameter side. The two clicks then
        // cover both directions from the button side: on to off, then off to on.
        param.setValueNotifyingHost (1.0f);
        EXPECT_TRUE (button.getToggleState()) << c.id;

        button.triggerClick();
        dispatchPendingMessages();
        EXPECT_FALSE (button.getToggleState()) << c.id;
        EXPECT_EQ (param.getValue(), 0.0f) << c.id;

        button.triggerClick();
        dispatchPendingMessages();
        EXPECT_EQ (param.getValue(), 1.0f) << c.id;
    }
}

TEST_F (EditorWiring, EachKnobDrivesItsOwnParameter)
{
    openEditor();
    const struct
    {
        Child knob;
        const char* id;
        const char* caption;
        const char* description;
    } cases[] = {
        { inputKnob, kelvo::ids::input, "Input", "Input gain in decibels" },
        { thresholdKnob, kelvo::ids::threshold, "Umbral", "Compression threshold in decibels" },
        { ratioKnob, kelvo::ids::ratio, "Ratio", "Compression ratio; 30 to 1 is the limiter range" },
        { attackKnob, kelvo::ids::attack, "Ataque", "Gain reduction attack time in milliseconds" },
        { releaseKnob, kelvo::ids::release, "Release", "Gain release time in milliseconds" },
        { kneeKnob, kelvo::ids::knee, "Knee", "Soft knee width in decibels" },
        { makeupKnob, kelvo::ids::makeup, "Ganancia", "Output makeup gain in decibels" },
        { mixKnob, kelvo::ids::mix, "Mix", "Parallel mix percentage" },
        { highPassKnob, kelvo::ids::hpf, "HPF det", "Detector high-pass frequency in hertz; zero disables it" },
    };
    for (const auto& c : cases)
    {
        auto& knob = child<mshared::MKnob> (c.knob);
        // Relies on the knob holding its slider as child 0 and its caption as child 1. A cast to a
        // reference throws if either is of another type.
        auto& slider = dynamic_cast<juce::Slider&> (*knob.getChildComponent (0));
        EXPECT_EQ (dynamic_cast<juce::Label&> (*knob.getChildComponent (1)).getText(), c.caption);
        EXPECT_EQ (slider.getTooltip(), c.description);

        auto& param = parameter (c.id);
        // Going to the maximum first makes the later move to the minimum a real change for every
        // knob, whatever its default is.
        slider.setValue (slider.getMaximum(), juce::sendNotificationSync);
        EXPECT_EQ (param.getValue(), 1.0f) << c.id;

        param.setValueNotifyingHost (0.0f);
        EXPECT_DOUBLE_EQ (slider.getValue(), slider.getMinimum()) << c.id;
    }
}

TEST_F (EditorWiring, TimerTickHandsTheMeterValuesOverClamped)
{
    openEditor();
    auto& reduction = child<murel::Meter> (reductionMeter);
    auto& output = child<murel::Meter> (outputLevelMeter);
    EXPECT_EQ (reduction.getLevel(), 0.0f);
    EXPECT_EQ (output.getLevel(), 0.0f);

    // Values inside 0 to 1 pass unchanged, while those outside stop at the nearer end: 1.5 shows
    // as 1 and -0.5 as 0. Each row uses different values for the two meters, so swapped wiring
    // would fail.
    const struct
    {
        float gainReduction, outputLevel, shownReduction, shownOutput;
    } cases[] = {
        { 0.25f, 0.75f, 0.25f, 0.75f },
        { 1.5f, -0.5f, 1.0f, 0.0f },
        { -2.0f, 3.0f, 0.0f, 1.0f },
        { 0.0f, 1.0f, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        processor.gainReductionMeter = c.gainReduction;
        processor.outputMeter = c.outputLevel;
        // Runs one tick directly through the Timer base, where the callback is public, so the test
        // need not wait for a real one.
        static_cast<juce::Timer&> (*editor).timerCallback();
        EXPECT_EQ (reduction.getLevel(), c.shownReduction);
        EXPECT_EQ (output.getLevel(), c.shownOutput);
    }
}

TEST_F (EditorWiring, RefreshesTheMetersThirtyTimesASecond)
{
    openEditor();
    EXPECT_TRUE (editor->isTimerRunning());
    // The interval is in whole milliseconds: 1000 / 30 rounds down to 33.
    EXPECT_EQ (editor->getTimerInterval(), 33);
}

TEST_F (EditorWiring, ProcessorCreatesThisEditor)
{
    // The caller owns the returned editor. It is destroyed at the end of the test body, before the
    // fixture's processor.
    std::unique_ptr<juce::AudioProcessorEditor> created (processor.createEditor());
    EXPECT_NE (dynamic_cast<KelvoAudioEditor*> (created.get()), nullptr);
    EXPECT_TRUE (processor.hasEditor());
}
} // namespace
