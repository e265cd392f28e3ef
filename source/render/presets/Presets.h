#pragma once

#include <string>
#include <vector>

namespace kelvo::render
{
// One parameter of a preset, in the parameter's own units (the mode's choice index, 0/1 for a switch).
struct PresetValue
{
    std::string parameterId;
    float value = 0.0f;
};

// A named set of values for all twelve parameters.
struct Preset
{
    std::string name;
    std::vector<PresetValue> values; // in the processor's parameter order
};

struct PresetTable
{
    std::vector<Preset> presets;
    std::string error; // set when the text is not a valid table: one line, with its line number
};

// Reads the preset table: "[Name]" starts a preset, "id = value" lines set its parameters,
// '#' starts a comment. Every preset must set each of the twelve parameters exactly once;
// names are letters, digits, spaces and hyphens, unique without regard to case.
PresetTable parsePresetTable (const std::string& text);

// The preset called `name`, without regard to case, or by its file stem ("spoken-voice"); null if none.
const Preset* findPreset (const std::vector<Preset>&, const std::string& name);

// The name in lower case with hyphens for spaces: "Mix Bus Glue" -> "mix-bus-glue".
std::string presetStem (const Preset&);
} // namespace kelvo::render
