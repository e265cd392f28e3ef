// Feeds arbitrary text to the LV2 plug-in's StateString decoder: it must never read or size
// beyond what the text holds, and what it accepts must be exactly what the encoder writes.
#include "lv2/StateString.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    const auto decoded = kelvo::lv2::decodeStateString (text);
    if (decoded.has_value() && kelvo::lv2::encodeStateString (decoded->data(), decoded->size()) != text)
    {
        std::fprintf (stderr, "invariant broken: an accepted text is not what the encoder writes for its bytes\n");
        std::abort();
    }

    // Any bytes survive the trip through the text.
    const auto encoded = kelvo::lv2::encodeStateString (data, size);
    const auto back = kelvo::lv2::decodeStateString (encoded);
    if (size <= kelvo::lv2::maximumStateBytes && (! back.has_value() || back->size() != size || ! std::equal (back->begin(), back->end(), data)))
    {
        std::fprintf (stderr, "invariant broken: bytes do not come back from their text\n");
        std::abort();
    }
    return 0;
}
