#pragma once

#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <optional>

// What Kelvo's LV2 plug-in takes from the features a host passes: every one is optional.
namespace kelvo::lv2
{
struct HostFeatures
{
    const LV2_URID_Map* map = nullptr; // without it the state cannot be saved or restored
    std::optional<std::int64_t> maxBlockLength;
};

// Reads the features without trusting them: a null list, null data, an unterminated-looking
// options array of odd entries, and a block length of the wrong size or type are all tolerated.
HostFeatures readHostFeatures (const LV2_Feature* const* features) noexcept;

// The frames one processor call handles: at least a generous default, so that hosts that
// announce nothing (or announce too little and then send more) are not split into short blocks,
// and bounded, so that no announcement makes the plug-in allocate without limit.
std::uint32_t framesPerCall (std::optional<std::int64_t> maxBlockLength) noexcept;
} // namespace kelvo::lv2
