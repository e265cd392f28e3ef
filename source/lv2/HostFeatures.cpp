/*
 * One pass over the host's features picks out the URID map and the options array, and a second
 * pass searches the options for the block length. The options wait until the first pass ends
 * because their keys and types are URIDs, which mean nothing without the map, and the map may come
 * later in the list.
 */
#include "lv2/HostFeatures.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>

#include <algorithm>
#include <cstring>

namespace kelvo::lv2
{
namespace
{
constexpr std::uint32_t defaultFrames = 8192;
constexpr std::uint32_t largestFrames = 65536;
// A host's options list is short; a list without its terminator ends here rather than past memory.
constexpr int mostOptions = 256;

std::optional<std::int64_t> integerOption (const LV2_Options_Option& option, LV2_URID intType, LV2_URID longType) noexcept
{
    // The type may be either integer URID; the size alone then decides how many bytes are read.
    if (option.value == nullptr || (option.type != intType && option.type != longType))
        return std::nullopt;
    // Hosts disagree on the size of an atom:Int (Audacity passes eight bytes): go by the size given.
    if (option.size == sizeof (std::int32_t))
    {
        std::int32_t value;
        // Copied bytewise, since a void pointer promises no alignment for a direct read.
        std::memcpy (&value, option.value, sizeof (value));
        return value;
    }
    if (option.size == sizeof (std::int64_t))
    {
        std::int64_t value;
        std::memcpy (&value, option.value, sizeof (value));
        return value;
    }
    return std::nullopt;
}
} // namespace

HostFeatures readHostFeatures (const LV2_Feature* const* features) noexcept
{
    HostFeatures result;
    const LV2_Options_Option* options = nullptr;
    for (int i = 0; features != nullptr && features[i] != nullptr; ++i)
    {
        const auto* feature = features[i];
        if (feature->URI == nullptr || feature->data == nullptr)
            continue;
        if (std::strcmp (feature->URI, LV2_URID__map) == 0)
        {
            const auto* map = static_cast<const LV2_URID_Map*> (feature->data);
            if (map->map != nullptr)
                result.map = map;
        }
        else if (std::strcmp (feature->URI, LV2_OPTIONS__options) == 0)
        {
            options = static_cast<const LV2_Options_Option*> (feature->data);
        }
    }

    // Without the map no key can be recognised, so the length stays empty and framesPerCall()
    // falls back to its default.
    if (options == nullptr || result.map == nullptr)
        return result;

    const auto map = [&] (const char* uri) { return result.map->map (result.map->handle, uri); };
    const auto maxBlockLength = map (LV2_BUF_SIZE__maxBlockLength);
    const auto intType = map (LV2_ATOM__Int);
    const auto longType = map (LV2_ATOM__Long);
    // Only an entry with both a zero key and a null value ends the list. If the key occurs twice,
    // the later entry wins, even when it is unreadable and empties the result.
    for (int i = 0; i < mostOptions && (options[i].key != 0 || options[i].value != nullptr); ++i)
        if (options[i].key == maxBlockLength && options[i].context == LV2_OPTIONS_INSTANCE)
            result.maxBlockLength = integerOption (options[i], intType, longType);
    return result;
}

std::uint32_t framesPerCall (std::optional<std::int64_t> maxBlockLength) noexcept
{
    // The comparison is signed 64-bit, so negative lengths also get the default: -1 and 512 give
    // 8192, 10000 stays 10000, 100000 gives 65536.
    if (! maxBlockLength.has_value() || *maxBlockLength <= defaultFrames)
        return defaultFrames;
    return static_cast<std::uint32_t> (std::min<std::int64_t> (*maxBlockLength, largestFrames));
}
} // namespace kelvo::lv2
