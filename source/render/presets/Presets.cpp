/*
 * Reads presets from text made of '[Name]' headers and 'id = value' lines, and finds presets by
 * name. Parsing is strict: the first problem drops all presets and returns an error with its line
 * number. While reading, each preset has a row of values and a row of flags in the parameter
 * table's order, and these become id and value pairs only once the whole text has passed.
 */
#include "render/presets/Presets.h"

#include "processor/ParameterTable.h"
#include "render/presets/OptionWords.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <iterator>
#include <sstream>

namespace kelvo::render
{
namespace
{
// The '\r' goes too, since std::getline splits at '\n' alone and leaves it on lines with Windows
// endings.
std::string trimmed (const std::string& text)
{
    const auto first = text.find_first_not_of (" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr (first, text.find_last_not_of (" \t\r") - first + 1);
}

bool isValidName (const std::string& name)
{
    if (name.empty() || name.size() > 64 || name.front() == ' ' || name.back() == ' ')
        return false;
    return std::all_of (name.begin(), name.end(), [] (unsigned char c) { return std::isalnum (c) || c == ' ' || c == '-'; });
}

// An index at or past count means an unknown id and becomes -1.
int parameterIndex (const std::string& id)
{
    const auto index = parameters::indexOf (id);
    return index < parameters::count ? static_cast<int> (index) : -1;
}

// A choice by name, the switches as on/off, everything else as a plain finite number.
bool parseValue (const parameters::Parameter& parameter, const std::string& text, float& value)
{
    const auto lower = lowerCase (text);
    if (parameter.kind == parameters::Kind::choice)
    {
        const auto words = choiceWords (parameter);
        // A choice is stored as its position: the third word gives 2.0.
        for (size_t i = 0; i < words.size(); ++i)
            if (lower == words[i])
                return (value = static_cast<float> (i)), true;
        return false;
    }
    if (parameter.kind == parameters::Kind::toggle)
    {
        if (lower != "on" && lower != "off")
            return false;
        value = lower == "on" ? 1.0f : 0.0f;
        return true;
    }

    // from_chars ignores the locale, so the decimal point is always a dot. It stops at the first
    // character that does not fit, so ptr has to reach the end or "3 dB" would pass as 3. It also
    // reads "inf" and "nan", which isfinite turns away.
    double number = 0.0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars (text.data(), end, number);
    if (text.empty() || ec != std::errc() || ptr != end || ! std::isfinite (number) || std::abs (number) > 1.0e6)
        return false;
    value = static_cast<float> (number);
    return true;
}

constexpr size_t parameterCount = parameters::count;

std::string missingIds (const std::vector<bool>& seen)
{
    std::string missing;
    for (size_t i = 0; i < parameterCount; ++i)
        if (! seen[i])
            missing += std::string (missing.empty() ? "" : ", ") + parameters::table[i].id;
    return missing;
}
} // namespace

PresetTable parsePresetTable (const std::string& text)
{
    PresetTable table;
    std::vector<std::vector<float>> values;
    std::vector<std::vector<bool>> seen;
    std::istringstream lines (text);
    std::string line;
    int number = 0;

    // Clears the presets so that a caller never gets a half-read table beside an error.
    const auto fail = [&] (const std::string& message) {
        table.presets.clear();
        table.error = "line " + std::to_string (number) + ": " + message;
        return table;
    };
    // Checks the preset being closed, the last one added; before the first header there is none,
    // which is no problem.
    const auto finishPreset = [&]() -> std::string {
        if (table.presets.empty())
            return {};
        const auto missing = missingIds (seen.back());
        return missing.empty() ? std::string() : "preset '" + table.presets.back().name + "' does not set " + missing;
    };

    while (std::getline (lines, line))
    {
        ++number;
        // Comments go first, so a '#' ends the line's content wherever it stands.
        if (const auto hash = line.find ('#'); hash != std::string::npos)
            line.erase (hash);
        line = trimmed (line);
        if (line.empty())
            continue;

        if (line.front() == '[')
        {
            if (line.back() != ']')
                return fail ("a preset's name goes in brackets: '[Name]'");
            // A preset is known to be complete only when the next one starts, so the error carries
            // the line of the new header. It must run before the push below, which changes what
            // back() refers to.
            if (const auto problem = finishPreset(); ! problem.empty())
                return fail (problem);

            // A lone '[' has failed the test for ']' above, so the line has at least two
            // characters and size() - 2 cannot wrap around.
            const auto name = trimmed (line.substr (1, line.size() - 2));
            if (! isValidName (name))
                return fail ("'" + name + "' is not a preset name (letters, digits, spaces and hyphens, at most 64)");
            if (findPreset (table.presets, name) != nullptr)
                return fail ("a second preset named '" + name + "'");
            // The three lists grow together: back() in each belongs to the same preset, and the
            // last loop pairs them by index.
            table.presets.push_back ({ name, {} });
            values.emplace_back (parameterCount, 0.0f);
            seen.emplace_back (parameterCount, false);
            continue;
        }

        const auto equals = line.find ('=');
        if (equals == std::string::npos)
            return fail ("expected 'id = value' or '[Name]', not '" + line + "'");
        if (table.presets.empty())
            return fail ("a value before the first '[Name]'");

        const auto id = trimmed (line.substr (0, equals));
        const auto valueText = trimmed (line.substr (equals + 1));
        const int index = parameterIndex (id);
        if (index < 0)
            return fail ("Kelvo has no parameter '" + id + "'");
        // Needs the flags, as 0 is both the initial value and one a preset may set.
        if (seen.back()[static_cast<size_t> (index)])
            return fail ("'" + id + "' is set twice in preset '" + table.presets.back().name + "'");
        if (! parseValue (parameters::table[static_cast<size_t> (index)], valueText, values.back()[static_cast<size_t> (index)]))
            return fail ("'" + valueText + "' is not a value for '" + id + "'");
        seen.back()[static_cast<size_t> (index)] = true;
    }

    ++number;
    if (const auto problem = finishPreset(); ! problem.empty())
        return fail (problem);
    if (table.presets.empty())
        return fail ("no presets");

    // Values follow the parameter table's order, not the text's. Each preset has every parameter
    // here, since finishPreset let none through with one unset.
    for (size_t p = 0; p < table.presets.size(); ++p)
        for (size_t i = 0; i < parameterCount; ++i)
            table.presets[p].values.push_back ({ parameters::table[i].id, values[p][i] });
    return table;
}

std::string presetStem (const Preset& preset)
{
    auto stem = lowerCase (preset.name);
    std::replace (stem.begin(), stem.end(), ' ', '-');
    return stem;
}

// "Deep Voice" is found as "DEEP voice" or as its stem "deep-voice". The pointer refers into the
// given vector and holds only while that is unchanged; no match gives null.
const Preset* findPreset (const std::vector<Preset>& presets, const std::string& name)
{
    const auto wanted = lowerCase (name);
    for (const auto& preset : presets)
        if (lowerCase (preset.name) == wanted || presetStem (preset) == wanted)
            return &preset;
    return nullptr;
}
} // namespace kelvo::render
