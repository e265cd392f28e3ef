// Feeds arbitrary bytes to KelvoAudioProcessor::setStateInformation.
#include "ProcessorStateChecks.h"

#include <juce_events/juce_events.h>

namespace
{
// Kept alive until the process ends: JUCE's own statics may be gone by the time function-local
// statics would be destroyed, and libFuzzer leaves through exit().
KelvoAudioProcessor& processor()
{
    static auto* juce = new juce::ScopedJuceInitialiser_GUI();
    static auto* p = new KelvoAudioProcessor();
    juce::ignoreUnused (juce);
    return *p;
}
} // namespace

// libFuzzer's entry point, which it declares nowhere.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using namespace kelvo::fuzz;
    if (size > (size_t) std::numeric_limits<int>::max())
        return 0;

    // The long-lived processor carries whatever earlier inputs left; the second starts from
    // values away from every default. Both must come out of the same data alike.
    auto& p = processor();
    const auto before = snapshot (p);
    p.setStateInformation (data, (int) size);
    const auto after = snapshot (p);
    expectAtMostChanged (before, after, mostParametersChangedBy (data, size));
    expectLegal (p);

    const auto [movedBefore, movedAfter] = loadIntoMovedProcessor (data, size);
    expectSameOutcomeFromEitherStart (before, after, movedBefore, movedAfter);

    expectRoundTrip (p);
    return 0;
}
