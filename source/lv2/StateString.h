#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// JUCE's MemoryBlock base-64 text, "SIZE.DATA": the byte count in decimal, a dot, then six bits per
// character, least significant bits first, from the alphabet ".A-Za-z0-9+". Sessions hold Kelvo's
// saved state in this form. The decoder trusts nothing in the text: the size is bounded and must
// match the characters that follow, so a damaged session is refused instead of sizing a buffer.
namespace kelvo::lv2
{
// Far above the dozen parameters' blob, far below what a host could be made to allocate.
inline constexpr std::size_t maximumStateBytes = 1u << 20;

std::string encodeStateString (const std::uint8_t* data, std::size_t size);

// The bytes, or nothing when the text is not exactly what encodeStateString writes for some
// data of at most maximumStateBytes.
std::optional<std::vector<std::uint8_t>> decodeStateString (std::string_view text);
} // namespace kelvo::lv2
