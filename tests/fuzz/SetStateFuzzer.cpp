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

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& p = processor();
    const auto before = kelvo::fuzz::snapshot (p);
    p.setStateInformation (data, (int) std::min (size, (size_t) std::numeric_limits<int>::max()));

    if (! kelvo::fuzz::isReadableState (data, size))
        kelvo::fuzz::expectUnchanged (before, kelvo::fuzz::snapshot (p));

    kelvo::fuzz::expectLegal (p);
    kelvo::fuzz::expectRoundTrip (p);
    return 0;
}
