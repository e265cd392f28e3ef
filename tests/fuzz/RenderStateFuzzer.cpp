// Feeds arbitrary bytes to kelvo-render's --state loading, then to the processor it would start from.
#include "ProcessorStateChecks.h"
#include "render/files/StateFile.h"

#include <juce_events/juce_events.h>

#include <unistd.h>

namespace
{
struct Fixture
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::File file = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("kelvo-render-state-fuzz-" + juce::String (getpid()) + ".kelvostate");
};

// Kept alive until the process ends: JUCE's own statics may be gone by the time function-local
// statics would be destroyed, and libFuzzer leaves through exit().
Fixture& fixture()
{
    static auto* f = new Fixture();
    return *f;
}
} // namespace

// libFuzzer's entry point, which it declares nowhere.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& f = fixture();
    if (! f.file.replaceWithData (data, size))
        return 0;

    juce::MemoryBlock state;
    std::string error;
    const bool accepted = kelvo::render::readKelvoState (f.file, state, error);
    f.file.deleteFile();

    if (! accepted)
    {
        if (error.empty() || error.find ('\n') != std::string::npos)
            std::abort(); // a refusal always explains itself in one line
        return 0;
    }

    // What the renderer accepts must be a state by the format's own layout, and must set the
    // processor alike whatever it held before: otherwise a render would quietly start from other
    // settings than the file holds.
    using namespace kelvo::fuzz;
    if (countNames (blobText (state.getData(), state.getSize()), "PARAMETERS") == 0)
        fail ("the renderer accepted data that is no state");

    KelvoAudioProcessor p;
    const auto before = snapshot (p);
    p.setStateInformation (state.getData(), (int) state.getSize());
    expectLegal (p);
    const auto [movedBefore, movedAfter] = loadIntoMovedProcessor (state.getData(), state.getSize());
    expectSameOutcomeFromEitherStart (before, snapshot (p), movedBefore, movedAfter);
    return 0;
}
