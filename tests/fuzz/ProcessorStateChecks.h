#pragma once

#include "processor/KelvoAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

// Invariants the fuzz targets check after feeding a processor arbitrary state data. What counts
// as a state is worked out here from the bytes alone, never by asking the processor's own reader:
// a check that shares the reader's mistakes cannot find them.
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

[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

inline int countChanged (const Snapshot& before, const Snapshot& after)
{
    int changed = 0;
    for (size_t i = 0; i < before.size(); ++i)
        changed += sameBits (before[i], after[i]) ? 0 : 1;
    return changed;
}

// The XML text of a saved-state blob as the format lays it out: "VC2!", a little-endian 32-bit
// length that must be positive, then that many bytes of text (or what is there), up to a zero.
// Empty when the bytes are not such a blob.
inline std::string_view blobText (const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (data == nullptr || size <= 8 || std::memcmp (bytes, "VC2!", 4) != 0)
        return {};
    const auto length = (std::int32_t) ((std::uint32_t) bytes[4] | (std::uint32_t) bytes[5] << 8
                                        | (std::uint32_t) bytes[6] << 16 | (std::uint32_t) bytes[7] << 24);
    if (length <= 0)
        return {};
    std::string_view text (reinterpret_cast<const char*> (bytes + 8), std::min (size - 8, (size_t) length));
    return text.substr (0, text.find ('\0'));
}

// How often `name` stands in the text as a whole XML name. Tag and attribute names cannot be
// written with character references, so every element or attribute called `name` is among these
// (and so is every closing tag, comment or value that happens to hold the word: an upper bound,
// never short).
inline int countNames (std::string_view text, std::string_view name)
{
    const auto isNameChar = [] (char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
               || c == '_' || c == '-' || c == ':' || c == '.';
    };
    int count = 0;
    for (auto at = text.find (name); at != std::string_view::npos; at = text.find (name, at + 1))
    {
        const bool startsName = at == 0 || ! isNameChar (text[at - 1]);
        const bool endsName = at + name.size() == text.size() || ! isNameChar (text[at + name.size()]);
        count += startsName && endsName ? 1 : 0;
    }
    return count;
}

// What `data` may change of a processor's parameters: nothing unless it is a blob whose text has
// a PARAMETERS element, and then at most one parameter for each element that names one by an
// id attribute (whatever the element is called: the parameter tree looks children up by id).
inline int mostParametersChangedBy (const void* data, size_t size)
{
    const auto text = blobText (data, size);
    return countNames (text, "PARAMETERS") == 0 ? 0 : countNames (text, "id");
}

inline void expectAtMostChanged (const Snapshot& before, const Snapshot& after, int most)
{
    if (countChanged (before, after) > most)
    {
        for (size_t i = 0; i < before.size(); ++i)
            if (! sameBits (before[i], after[i]))
                fail (most == 0 ? "data that is no state changed a parameter"
                                : "a state changed more parameters than it has id attributes",
                      i);
    }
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

// Every parameter away from its default (choices and switches included), so that a parameter a
// state resets, or leaves alone, shows it.
inline void moveAwayFromDefaults (KelvoAudioProcessor& p)
{
    for (auto* parameter : p.getParameters())
        parameter->setValueNotifyingHost (parameter->getDefaultValue() < 0.5f ? 0.9f : 0.1f);
}

// The same data loaded from two different starting points: each parameter either takes the
// same value in both (the data set it) or stays where it was in both (the data did not name it).
// A state that is applied only in part, or whose outcome depends on what was there, breaks this.
inline void expectSameOutcomeFromEitherStart (const Snapshot& beforeA, const Snapshot& afterA,
                                              const Snapshot& beforeB, const Snapshot& afterB)
{
    for (size_t i = 0; i < beforeA.size(); ++i)
    {
        const bool keptInBoth = sameBits (beforeA[i], afterA[i]) && sameBits (beforeB[i], afterB[i]);
        if (! keptInBoth && ! sameBits (afterA[i], afterB[i]))
            fail ("the outcome of a state depends on the values it replaced", i);
    }
}

// Loads `data` into a fresh processor whose every parameter is away from its default, checks
// the data changed no more than it may, and returns the values before and after.
inline std::pair<Snapshot, Snapshot> loadIntoMovedProcessor (const void* data, size_t size)
{
    KelvoAudioProcessor moved;
    moveAwayFromDefaults (moved);
    const auto before = snapshot (moved);
    moved.setStateInformation (data, (int) size);
    const auto after = snapshot (moved);
    expectAtMostChanged (before, after, mostParametersChangedBy (data, size));
    expectLegal (moved);
    return { before, after };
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
