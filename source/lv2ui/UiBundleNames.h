#pragma once

// How Kelvo's LV2 UI is named in the bundle, for the UI itself and the build steps that describe
// it. KELVO_LV2_URI comes from the build, like every other place that names the plug-in. Hosts
// store the UI's URI with their sessions: never change it.
namespace kelvo::lv2ui
{
inline constexpr const char* uiUri = KELVO_LV2_URI "#ui";
inline constexpr const char* uiType = "ui:X11UI";
inline constexpr const char* uiDataFile = "ui.ttl"; // the UI's own description, in the bundle
} // namespace kelvo::lv2ui
