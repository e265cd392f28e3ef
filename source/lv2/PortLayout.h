#pragma once

#include "processor/ParameterTable.h"

#include <cstdint>

// The ports of Kelvo's LV2 plug-in, shared by the plug-in and the tool that writes its description,
// so that an index means the same port in both. The twelve settings come first, in host index
// order, so that a port's index is its parameter's index; then the two meters, then the audio.
// Hosts store port symbols and indices in their sessions: append, never reorder.
namespace kelvo::lv2
{
enum class Variant
{
    stereo,
    mono
};

inline constexpr std::uint32_t controlCount = static_cast<std::uint32_t> (parameters::count);
inline constexpr std::uint32_t gainReductionPort = controlCount;
inline constexpr std::uint32_t outputPeakPort = controlCount + 1;
inline constexpr const char* gainReductionSymbol = "gainReduction";
inline constexpr const char* outputPeakSymbol = "outputPeak";
inline constexpr std::uint32_t firstAudioPort = controlCount + 2;

constexpr std::uint32_t channelCount (Variant variant) noexcept
{
    return variant == Variant::stereo ? 2u : 1u;
}

constexpr std::uint32_t audioInputPort (Variant variant, std::uint32_t channel) noexcept
{
    return firstAudioPort + (channel < channelCount (variant) ? channel : 0u);
}

constexpr std::uint32_t audioOutputPort (Variant variant, std::uint32_t channel) noexcept
{
    return firstAudioPort + channelCount (variant) + channel;
}

constexpr std::uint32_t portCount (Variant variant) noexcept
{
    return firstAudioPort + 2 * channelCount (variant);
}
} // namespace kelvo::lv2
