#pragma once

#include "processor/KelvoAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "processor/StateBlob.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

// Invariants the fuzz targets check after feeding a processor arbitrary state data.
namespace kelvo::fuzz
{
using Snapshot = std::array<float, 12>;

inline Snapshot snapshot (KelvoAudioProcessor& p)
{
    Snapshot values {};
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = p.apvts.getRawParameterValue (ids::all[i])->load();
    return values;
}

[[noreturn]] inline void fail (const char* what, size_t index)
{
    std::fprintf (stderr, "invariant broken: %s (parameter %s)\n", what, ids::all[index]);
    std::abort();
}

// Data the processor cannot read must leave every parameter exactly as it was.
inline void expectUnchanged (const Snapshot& before, const Snapshot& after)
{
    for (size_t i = 0; i < before.size(); ++i)
        if (std::memcmp (&before[i], &after[i], sizeof (float)) != 0)
            fail ("rejected data changed a parameter", i);
}

// Whatever was read, every parameter holds a finite value inside its range.
inline void expectLegal (KelvoAudioProcessor& p)
{
    const auto values = snapshot (p);
    for (size_t i = 0; i < values.size(); ++i)
    {
        const auto& range = p.apvts.getParameterRange (ids::all[i]);
        if (! std::isfinite (values[i]) || values[i] < range.start || values[i] > range.end)
            fail ("parameter outside its range", i);
    }
}

// Whether the processor takes this data as a state at all.
inline bool isReadableState (const void* data, size_t size)
{
    return size <= (size_t) std::numeric_limits<int>::max()
        && parametersXmlFromState (data, (int) size) != nullptr;
}

// A saved state restores to the same values in a fresh processor.
inline void expectRoundTrip (KelvoAudioProcessor& p)
{
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    KelvoAudioProcessor fresh;
    fresh.setStateInformation (saved.getData(), (int) saved.getSize());
    const auto a = snapshot (p), b = snapshot (fresh);
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            fail ("saved state did not restore", i);
}
} // namespace kelvo::fuzz
