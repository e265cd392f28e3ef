#pragma once

#include "render/RenderRequest.h"
#include "render/presets/Presets.h"

#include <string>
#include <vector>

namespace kelvo::render
{
// Kelvo's factory presets, read from the table the build compiled in (presets/factory.txt).
const std::vector<Preset>& factoryPresets();

// The preset as the parameter options that set the same values, named "--preset NAME".
std::vector<ParameterSetting> presetSettings (const Preset&);

// One line per factory preset: its name and the parameter options it stands for.
std::string describePresets();
} // namespace kelvo::render
