#pragma once

#include <cstddef>

namespace kelvo
{
// The length of the well-formed UTF-8 sequence at the start of TEXT, of which LEFT bytes are
// there: 1 to 4, or 0 for a stray continuation byte, a sequence cut off by the end, an overlong
// form, a surrogate or anything past U+10FFFF. Saved states and file names both read text this way.
inline size_t utf8SequenceLength (const unsigned char* text, size_t left) noexcept
{
    if (left == 0)
        return 0;
    const unsigned char lead = text[0];
    if (lead < 0x80)
        return 1;

    size_t length;
    if (lead >= 0xc2 && lead <= 0xdf)
        length = 2;
    else if (lead >= 0xe0 && lead <= 0xef)
        length = 3;
    else if (lead >= 0xf0 && lead <= 0xf4)
        length = 4;
    else
        return 0; // a stray continuation byte, an overlong two-byte lead, or past U+10FFFF
    if (left < length)
        return 0;

    // The first continuation byte also rules out overlong forms, surrogates and past U+10FFFF.
    const unsigned int lowest = lead == 0xe0 ? 0xa0 : (lead == 0xf0 ? 0x90 : 0x80);
    const unsigned int highest = lead == 0xed ? 0x9f : (lead == 0xf4 ? 0x8f : 0xbf);
    if (text[1] < lowest || text[1] > highest)
        return 0;
    for (size_t k = 2; k < length; ++k)
        if ((text[k] & 0xc0) != 0x80)
            return 0;
    return length;
}
} // namespace kelvo
