/*
 * Walks the host's feature list once and keeps the data pointers of the three features the UI
 * uses, leaving the rest of the result null.
 */
#include "lv2ui/HostFeatures.h"

#include <cstring>

namespace kelvo::lv2ui
{
HostFeatures readHostFeatures (const LV2_Feature* const* features) noexcept
{
    HostFeatures found;
    if (features == nullptr)
        return found;

    // The list carries no count: a null pointer ends it. If a URI comes twice, the later entry
    // wins.
    for (auto* const* f = features; *f != nullptr; ++f)
    {
        const auto& feature = **f;
        if (feature.URI == nullptr || feature.data == nullptr)
            continue;
        if (std::strcmp (feature.URI, LV2_UI__parent) == 0)
            found.parent = feature.data;
        else if (std::strcmp (feature.URI, LV2_UI__resize) == 0)
            found.resize = static_cast<const LV2UI_Resize*> (feature.data);
        else if (std::strcmp (feature.URI, LV2_UI__touch) == 0)
            found.touch = static_cast<const LV2UI_Touch*> (feature.data);
    }
    return found;
}
} // namespace kelvo::lv2ui
