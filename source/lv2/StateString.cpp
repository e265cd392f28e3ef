/*
 * Writes bytes as size-prefixed text and reads such text back. Both directions treat the data as
 * one stream of bits, lowest bit of a byte first, cut into groups of six, and both take the text's
 * length from charactersFor. The decoder checks the size field and the length before it makes its
 * buffer.
 */
#include "lv2/StateString.h"

namespace kelvo::lv2
{
namespace
{
// A character's position is its value, so valueOf must change with this order.
constexpr char alphabet[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

int valueOf (char c) noexcept
{
    if (c >= 'A' && c <= 'Z')
        return 1 + (c - 'A');
    if (c >= 'a' && c <= 'z')
        return 27 + (c - 'a');
    if (c >= '0' && c <= '9')
        return 53 + (c - '0');
    if (c == '.')
        return 0;
    if (c == '+')
        return 63;
    return -1;
}

constexpr std::size_t charactersFor (std::size_t bytes) noexcept
{
    // Rounds up to whole characters: 1 byte is 8 bits and takes 2, 3 bytes are 24 bits and take 4.
    return (bytes * 8 + 5) / 6;
}

// Bits [bit, bit + count) of the data, least significant first, as MemoryBlock::getBitRange reads them.
int bitsAt (const std::uint8_t* data, std::size_t size, std::size_t bit, int count) noexcept
{
    int result = 0;
    for (int i = 0; i < count; ++i, ++bit)
    {
        const auto byte = bit / 8;
        // Bits past the end read as zero and pad the last character: the single byte 0xFF gives 63
        // and 3, so "1.+C".
        if (byte < size && ((data[byte] >> (bit % 8)) & 1) != 0)
            result |= 1 << i;
    }
    return result;
}
} // namespace

std::string encodeStateString (const std::uint8_t* data, std::size_t size)
{
    std::string text = std::to_string (size) + ".";
    const auto characters = charactersFor (size);
    text.reserve (text.size() + characters);
    for (std::size_t i = 0; i < characters; ++i)
        text += alphabet[bitsAt (data, size, i * 6, 6)];
    return text;
}

std::optional<std::vector<std::uint8_t>> decodeStateString (std::string_view text)
{
    // The first dot ends the size; later ones are data, where a dot stands for zero.
    const auto dot = text.find ('.');
    // Up to seven digits cover maximumStateBytes; no sign, no space, no leading zero but "0".
    if (dot == std::string_view::npos || dot == 0 || dot > 7 || (dot > 1 && text[0] == '0'))
        return std::nullopt;

    std::size_t size = 0;
    for (std::size_t i = 0; i < dot; ++i)
    {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        size = size * 10 + static_cast<std::size_t> (text[i] - '0');
    }
    const auto data = text.substr (dot + 1);
    if (size > maximumStateBytes || data.size() != charactersFor (size))
        return std::nullopt;

    std::vector<std::uint8_t> bytes (size, 0);
    std::size_t bit = 0;
    for (const char c : data)
    {
        const int value = valueOf (c);
        if (value < 0)
            return std::nullopt;
        for (int i = 0; i < 6; ++i, ++bit)
        {
            if (((value >> i) & 1) == 0)
                continue;
            // The last character's bits past the data are zero in every text the encoder writes.
            if (bit / 8 >= size)
                return std::nullopt;
            bytes[bit / 8] = static_cast<std::uint8_t> (bytes[bit / 8] | (1u << (bit % 8)));
        }
    }
    return bytes;
}
} // namespace kelvo::lv2
