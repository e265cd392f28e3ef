#pragma once

#include "lv2/PortLayout.h"

// KELVO_LV2_URI comes from the build (the root CMakeLists.txt), like every other place that names
// the plug-in. Hosts store these URIs in their sessions: never change them.
namespace kelvo::lv2
{
inline constexpr const char* stereoUri = KELVO_LV2_URI;
inline constexpr const char* monoUri = KELVO_LV2_URI "#mono";

// The one state property: the processor's saved-state blob as JUCE's base-64 text, under the key
// that sessions saved by earlier builds hold.
inline constexpr const char* stateStringKey = KELVO_LV2_URI ":StateString";

constexpr const char* uriOf (Variant variant) noexcept
{
    return variant == Variant::stereo ? stereoUri : monoUri;
}
} // namespace kelvo::lv2
