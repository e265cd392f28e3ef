/*
 * Calls the editor's parameter listener directly on a second thread while a guard counts heap use
 * and locks there, then checks the counts on the test thread.
 */
#include "AudioThreadGuard.h"
#include "editor/KelvoAudioEditor.h"
#include "processor/KelvoAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using kelvo::test::AudioThreadViolations;
using kelvo::test::ScopedAudioThreadGuard;

// Hosts automate the mode from their audio thread, and the editor's listener runs right there.
TEST (EditorModeListener, NeitherAllocatesNorLocksOnAHostsAudioThread)
{
    KelvoAudioProcessor processor;
    KelvoAudioEditor editor (processor);
    auto& listener = static_cast<juce::AudioProcessorValueTreeState::Listener&> (editor);
    // Built before the guard exists, since making a juce::String from text allocates.
    const juce::String modeId (kelvo::ids::mode);

    AudioThreadViolations seen;
    std::thread audio ([&] {
        ScopedAudioThreadGuard guard;
        for (const float mode : { 1.0f, 2.0f, 0.0f })
            listener.parameterChanged (modeId, mode);
        seen = guard.violations();
    });
    // Joining first makes the thread's write to the counts visible to the check below.
    audio.join();

    EXPECT_FALSE (seen.any()) << seen.allocations << " allocations, " << seen.frees << " frees, " << seen.locks << " locks";
}
} // namespace
