/*
 * Tests a function that returns the length of the well-formed UTF-8 sequence at the start of a
 * buffer, or 0 where there is none. A table gives sequences at the borders between valid and
 * invalid, and each valid multi-byte one is tried again with its last byte withheld. A second test
 * compares the function with a small decoder kept here, over a wide grid of byte combinations, so
 * that a mistake in the table's choice of cases does not go unnoticed.
 */
#include "processor/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
struct SequenceCase
{
    const char* what;
    std::string bytes;
    size_t length; // of the first sequence; 0 where it is not well-formed
};

class Utf8Sequence : public ::testing::TestWithParam<SequenceCase>
{
};

TEST_P (Utf8Sequence, MeasuresTheFirstWellFormedSequence)
{
    const auto& c = GetParam();
    const auto* bytes = reinterpret_cast<const unsigned char*> (c.bytes.data());
    EXPECT_EQ (kelvo::utf8SequenceLength (bytes, c.bytes.size()), c.length) << c.what;

    // Cut one byte short, a multi-byte sequence is never well-formed.
    if (c.length > 1)
    {
        // Cuts from the sequence's length, not the buffer's: "four bytes, then more" holds six
        // bytes, and it is the first three that must give 0.
        EXPECT_EQ (kelvo::utf8SequenceLength (bytes, c.length - 1), 0u) << c.what << ", cut short";
    }
}

// Many cases sit one step from a limit. The overlong e0 9f bf decodes to 0x7ff, just below the
// 0x800 where three bytes begin, and f0 8f bf bf to 0xffff, just below 0x10000. Around the
// surrogates, ed 9f bf is 0xd7ff and ee 80 80 is 0xe000, both valid, while ed a0 80 is 0xd800 and
// ed bf bf is 0xdfff.
INSTANTIATE_TEST_SUITE_P (
    Sequences, Utf8Sequence,
    ::testing::Values (SequenceCase { "nothing left", "", 0 },
                       SequenceCase { "ascii, the rest not measured", "a\xff", 1 },
                       SequenceCase { "a zero byte", std::string ("\0", 1), 1 },
                       SequenceCase { "highest one byte", "\x7f", 1 },
                       SequenceCase { "lowest two bytes", "\xc2\x80", 2 },
                       SequenceCase { "highest two bytes", "\xdf\xbf", 2 },
                       SequenceCase { "lowest three bytes", "\xe0\xa0\x80", 3 },
                       SequenceCase { "below the surrogates", "\xed\x9f\xbf", 3 },
                       SequenceCase { "above the surrogates", "\xee\x80\x80", 3 },
                       SequenceCase { "highest three bytes", "\xef\xbf\xbf", 3 },
                       SequenceCase { "lowest four bytes", "\xf0\x90\x80\x80", 4 },
                       SequenceCase { "highest code point", "\xf4\x8f\xbf\xbf", 4 },
                       SequenceCase { "four bytes, then more", "\xf0\x9f\x8e\x9a!?", 4 },
                       SequenceCase { "stray continuation", "\x80", 0 },
                       SequenceCase { "last continuation byte alone", "\xbf", 0 },
                       SequenceCase { "overlong two bytes (0xc0)", "\xc0\xaf", 0 },
                       SequenceCase { "overlong two bytes (0xc1)", "\xc1\xbf", 0 },
                       SequenceCase { "overlong three bytes", "\xe0\x9f\xbf", 0 },
                       SequenceCase { "overlong four bytes", "\xf0\x8f\xbf\xbf", 0 },
                       SequenceCase { "first surrogate", "\xed\xa0\x80", 0 },
                       SequenceCase { "last surrogate", "\xed\xbf\xbf", 0 },
                       SequenceCase { "U+110000", "\xf4\x90\x80\x80", 0 },
                       SequenceCase { "lead past U+10FFFF", "\xf5\x80\x80\x80", 0 },
                       SequenceCase { "five-byte lead", "\xf8\x88\x80\x80\x80", 0 },
                       SequenceCase { "0xff", "\xff", 0 },
                       SequenceCase { "two bytes cut off", "\xc3", 0 },
                       SequenceCase { "three bytes cut off", "\xe2\x82", 0 },
                       SequenceCase { "four bytes cut off", "\xf0\x9f\x8e", 0 },
                       SequenceCase { "ascii where a continuation belongs", "\xc3\x28", 0 },
                       SequenceCase { "second continuation missing", "\xe2\x82\x28", 0 },
                       SequenceCase { "third continuation missing", "\xf0\x9f\x8e\x28", 0 },
                       SequenceCase { "a lead where a continuation belongs", "\xe2\xc3\xa9", 0 }));

// Decoded by hand, a sequence is well-formed exactly when its bytes have the lead's and the
// continuations' bit patterns and it is the shortest form of a code point outside the
// surrogates, up to U+10FFFF. Every lead and second byte, with the later bytes at the edges of
// the continuation range and just outside it.
size_t decodedLength (const unsigned char* bytes)
{
    // Takes no size, so the caller must supply as many bytes as the lead announces, up to four. A
    // plain ASCII lead falls through to 0 here, which is why the comparison below starts at 0x80.
    const unsigned int lead = bytes[0];
    size_t length = 0;
    // The smallest code point that needs this many bytes; a smaller decoded value means an
    // overlong form.
    unsigned int value = 0, least = 0;
    if ((lead & 0xe0) == 0xc0)
        length = 2, value = lead & 0x1f, least = 0x80;
    else if ((lead & 0xf0) == 0xe0)
        length = 3, value = lead & 0x0f, least = 0x800;
    else if ((lead & 0xf8) == 0xf0)
        length = 4, value = lead & 0x07, least = 0x10000;
    else
        return 0;
    for (size_t i = 1; i < length; ++i)
    {
        if ((bytes[i] & 0xc0) != 0x80)
            return 0;
        // Each continuation adds its low six bits. For e2 82 ac the value goes from 0x2 to 0x82 to
        // 0x20ac, which is at least 0x800 and no surrogate, so the length is 3.
        value = (value << 6) | (bytes[i] & 0x3fu);
    }
    return value < least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff) ? 0 : length;
}

TEST (Utf8Sequence, AgreesWithDecodingEveryLeadAndSecondByte)
{
    // Just below, at both ends of, and just above the continuation range 0x80 to 0xbf. Trying
    // these four for the third and fourth byte keeps the grid at 128 * 256 * 16 = 524288
    // sequences.
    const unsigned char later[] = { 0x7f, 0x80, 0xbf, 0xc0 };
    for (unsigned int lead = 0x80; lead <= 0xff; ++lead)
        for (unsigned int second = 0; second <= 0xff; ++second)
            for (const auto third : later)
                for (const auto fourth : later)
                {
                    const unsigned char bytes[] = { static_cast<unsigned char> (lead), static_cast<unsigned char> (second), third, fourth };
                    // The size passed is 4 even for shorter sequences, so the bytes behind a
                    // two-byte sequence must not affect its length.
                    ASSERT_EQ (kelvo::utf8SequenceLength (bytes, sizeof (bytes)), decodedLength (bytes))
                        << std::hex << lead << " " << second << " " << static_cast<unsigned int> (third) << " "
                        << static_cast<unsigned int> (fourth);
                }
}
} // namespace
