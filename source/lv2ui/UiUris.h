#pragma once

// KELVO_LV2_URI comes from the build, like every other place that names the plug-in. Hosts store
// the UI's URI with their sessions: never change it.
namespace kelvo::lv2ui
{
inline constexpr const char* uiUri = KELVO_LV2_URI "#ui";
} // namespace kelvo::lv2ui
