#pragma once

#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

// What Kelvo's LV2 UI takes from the features a host passes. The parent window is required; the
// rest is optional. Instance access is never asked for: the UI reaches the plug-in through ports
// only, so that it works where the host runs it in a process of its own.
namespace kelvo::lv2ui
{
struct HostFeatures
{
    void* parent = nullptr;               // the host's X11 window to embed the editor in
    const LV2UI_Resize* resize = nullptr; // to tell the host the editor's size
    const LV2UI_Touch* touch = nullptr;   // to tell the host when a drag starts and ends
};

// A null list, null entries and features without data are passed over.
HostFeatures readHostFeatures (const LV2_Feature* const* features) noexcept;
} // namespace kelvo::lv2ui
