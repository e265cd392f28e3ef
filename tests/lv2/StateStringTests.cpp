// The StateString text: the same as JUCE's MemoryBlock::toBase64Encoding, which wrote every
// session saved so far, and a decoder that refuses whatever that encoder cannot have written.
#include "lv2/StateString.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace kelvo::lv2
{
namespace
{
std::vector<std::uint8_t> bytesOf (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const std::uint8_t*> (block.getData());
    return { data, data + block.getSize() };
}

TEST (StateString, EncodesAsJuceDoesAndDecodesWhatJuceWrote)
{
    juce::Random random (4711);
    for (const std::size_t size : { 0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 100u, 472u, 4095u })
    {
        SCOPED_TRACE (size);
        juce::MemoryBlock block (size);
        for (std::size_t i = 0; i < size; ++i)
            block[i] = static_cast<char> (random.nextInt (256));

        const auto juceText = block.toBase64Encoding().toStdString();
        EXPECT_EQ (encodeStateString (static_cast<const std::uint8_t*> (block.getData()), size), juceText);

        const auto decoded = decodeStateString (juceText);
        ASSERT_TRUE (decoded.has_value());
        EXPECT_EQ (*decoded, bytesOf (block));
    }
}

TEST (StateString, RefusesWhatNoEncoderWrote)
{
    const char* refused[] = {
        "",
        ".",
        "AAAA",
        "-1.AAAA",
        "+1.AA",
        " 1.AA",
        "4294967295.AAAA",
        "18446744073709551616.AAAA",
        "99999999.AAAA",
        "01.AA",
        "1.A",      // one character short
        "1.AAA",    // one too many
        "2.AA*A",   // outside the alphabet
        "3.AAA\nA", // a line break inside
        "1048577.A",
        "1.AD", // a bit set past the one byte
    };
    for (const char* text : refused)
        EXPECT_FALSE (decodeStateString (text).has_value()) << '"' << text << '"';

    EXPECT_EQ (decodeStateString ("0."), std::vector<std::uint8_t> {});
}

// Every size up to the limit is accepted, and not one byte more.
TEST (StateString, TheSizeLimitIsExact)
{
    std::vector<std::uint8_t> largest (maximumStateBytes, 0x5a);
    EXPECT_TRUE (decodeStateString (encodeStateString (largest.data(), largest.size())).has_value());
    largest.push_back (0x5a);
    EXPECT_FALSE (decodeStateString (encodeStateString (largest.data(), largest.size())).has_value());
}
} // namespace
} // namespace kelvo::lv2
