#include "render/Parameters.h"

#include "processor/ParameterTable.h"

#include <algorithm>
#include <cstdio>

namespace kelvo::render
{
namespace
{
std::string number (float value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", static_cast<double> (value));
    return text;
}

std::string valueText (const juce::RangedAudioParameter& parameter, float value)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices[juce::jlimit (0, choice->choices.size() - 1, juce::roundToInt (value))].toLowerCase().toStdString();
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return value >= 0.5f ? "on" : "off";
    return number (value);
}

std::string rangeText (const juce::RangedAudioParameter& parameter)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices.joinIntoString ("|").toLowerCase().toStdString();
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return "off|on";

    const auto& range = parameter.getNormalisableRange();
    auto text = number (range.start) + ".." + number (range.end);
    if (range.interval > 0.0f)
        text += " step " + number (range.interval);
    return text;
}

std::string padded (std::string text, size_t width)
{
    if (text.size() < width)
        text.append (width - text.size(), ' ');
    return text;
}
} // namespace

juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const std::string& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (withId->paramID.toStdString() == id)
                return withId;
    return nullptr;
}

float currentValue (const juce::RangedAudioParameter& parameter)
{
    return parameter.convertFrom0to1 (parameter.getValue());
}

std::vector<std::string> applySettings (juce::AudioProcessor& processor, const std::vector<ParameterSetting>& settings)
{
    std::vector<std::string> warnings;

    for (const auto& setting : settings)
    {
        auto* parameter = findParameter (processor, setting.parameterId);
        if (parameter == nullptr)
        {
            warnings.push_back ("Kelvo has no parameter '" + setting.parameterId + "': " + setting.option + " ignored");
            continue;
        }

        parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.value));

        const auto& range = parameter->getNormalisableRange();
        if (setting.value < range.start || setting.value > range.end)
            warnings.push_back (setting.option + " " + setting.text + " is outside " + number (range.start) + ".."
                                + number (range.end) + ": using " + valueText (*parameter, currentValue (*parameter)));
    }

    return warnings;
}

std::string describeParameters (juce::AudioProcessor& processor)
{
    struct Row
    {
        std::string id, name, range, defaultValue, unit, option;
    };

    std::vector<Row> rows { { "id", "name", "range", "default", "unit", "option" } };

    for (auto* base : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
        if (parameter == nullptr)
            continue;

        const auto id = parameter->paramID.toStdString();
        const auto index = parameters::indexOf (id);

        rows.push_back ({ id,
                          parameter->getName (64).toStdString(),
                          rangeText (*parameter),
                          valueText (*parameter, parameter->convertFrom0to1 (parameter->getDefaultValue())),
                          parameter->getLabel().toStdString(),
                          index < parameters::count ? std::string (parameters::table[index].option) + " " + parameters::table[index].optionValue
                                                    : std::string ("-") });
    }

    size_t widths[5] {};
    for (const auto& row : rows)
    {
        const std::string* cells[] = { &row.id, &row.name, &row.range, &row.defaultValue, &row.unit };
        for (size_t c = 0; c < 5; ++c)
            widths[c] = std::max (widths[c], cells[c]->size());
    }

    std::string out;
    for (const auto& row : rows)
    {
        const std::string unit = row.unit.empty() ? "-" : row.unit;
        out += padded (row.id, widths[0] + 2) + padded (row.name, widths[1] + 2) + padded (row.range, widths[2] + 2)
               + padded (row.defaultValue, widths[3] + 2) + padded (unit, std::max<size_t> (widths[4], 4) + 2) + row.option + "\n";
    }
    return out;
}
} // namespace kelvo::render
