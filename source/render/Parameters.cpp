/*
 * Turns requested settings into parameter values on a processor and prints parameters as a text
 * table. applySettings looks up each id with findParameter, converts the value to the 0..1 scale
 * hosts use, then reads the result back through currentValue when it has to report a clamp. The
 * two table builders collect Row values from different sources, a live processor or the static
 * parameter table, and both end in laidOut, so their columns match.
 */
#include "render/Parameters.h"

#include "processor/ParameterTable.h"
#include "render/presets/OptionWords.h"

#include <algorithm>

namespace kelvo::render
{
namespace
{
// The value is in the parameter's own units, so a choice arrives as its index. The two special
// kinds are ranged parameters too and must be tested before the plain number.
std::string valueText (const juce::RangedAudioParameter& parameter, float value)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices[juce::jlimit (0, choice->choices.size() - 1, juce::roundToInt (value))].toLowerCase().toStdString();
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return value >= 0.5f ? "on" : "off";
    return numberText (value);
}

// "LOW..HIGH", with " step N" where values snap to steps.
std::string numberRangeText (float lowest, float highest, float interval)
{
    auto text = numberText (lowest) + ".." + numberText (highest);
    // An interval of 0 is a continuous range in JUCE, so no step is named.
    if (interval > 0.0f)
        text += " step " + numberText (interval);
    return text;
}

std::string rangeText (const juce::RangedAudioParameter& parameter)
{
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
        return choice->choices.joinIntoString ("|").toLowerCase().toStdString();
    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
        return "off|on";

    const auto& range = parameter.getNormalisableRange();
    return numberRangeText (range.start, range.end, range.interval);
}

std::string padded (std::string text, size_t width)
{
    // Text as wide as the column or wider is returned whole, never cut.
    if (text.size() < width)
        text.append (width - text.size(), ' ');
    return text;
}
} // namespace

juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const std::string& id)
{
    // The id must match exactly, including case. Parameters that are not ranged have no id to
    // compare and are skipped.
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

        // Settings are applied in the order given, so the last one wins when an id occurs twice.
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (setting.value));

        const auto& range = parameter->getNormalisableRange();
        // Tests the value asked for, not the one stored: 30 for a range of 1 to 20 warns and names
        // 20, while a value inside the range that merely snapped to a step gives no warning.
        if (setting.value < range.start || setting.value > range.end)
            warnings.push_back (setting.option + " " + setting.text + " is outside " + numberText (range.start) + ".."
                                + numberText (range.end) + ": using " + valueText (*parameter, currentValue (*parameter)));
    }

    return warnings;
}

namespace
{
struct Row
{
    std::string id, name, range, defaultValue, unit, option;
};

std::string laidOut (const std::vector<Row>& rows)
{
    // Five widths for six columns: nothing follows the option column, so it is not padded. The
    // heading is one of the rows and counts towards each width.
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
        // Two spaces part the columns, so a longest id of 9 characters makes a column of 11. An
        // empty unit measured 0 above but prints as "-".
        out += padded (row.id, widths[0] + 2) + padded (row.name, widths[1] + 2) + padded (row.range, widths[2] + 2)
               + padded (row.defaultValue, widths[3] + 2) + padded (unit, std::max<size_t> (widths[4], 4) + 2) + row.option + "\n";
    }
    return out;
}

const Row heading { "id", "name", "range", "default", "unit", "option" };

std::string optionText (size_t index)
{
    // An index at or past the count gives "-" instead of reading beyond the table.
    return index < parameters::count ? std::string (parameters::table[index].option) + " " + parameters::table[index].optionValue
                                     : std::string ("-");
}

std::string tableRangeText (const parameters::Parameter& parameter)
{
    switch (parameter.kind)
    {
        case parameters::Kind::choice:
        {
            std::string text;
            for (const auto& word : choiceWords (parameter))
                text += (text.empty() ? "" : "|") + word;
            return text;
        }
        case parameters::Kind::toggle: return "off|on";
        case parameters::Kind::number: break;
    }
    return numberRangeText (parameter.minimum, parameter.maximum, parameter.interval);
}
} // namespace

std::string describeParameters (juce::AudioProcessor& processor)
{
    std::vector<Row> rows { heading };
    for (auto* base : processor.getParameters())
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (base);
        if (parameter == nullptr)
            continue;

        const auto id = parameter->paramID.toStdString();
        // The default is stored on the 0..1 scale and has to be converted before valueText can
        // name it.
        rows.push_back ({ id,
                          parameter->getName (64).toStdString(),
                          rangeText (*parameter),
                          valueText (*parameter, parameter->convertFrom0to1 (parameter->getDefaultValue())),
                          parameter->getLabel().toStdString(),
                          optionText (parameters::indexOf (id)) });
    }
    return laidOut (rows);
}

std::string parameterListing()
{
    std::vector<Row> rows { heading };
    for (size_t i = 0; i < parameters::count; ++i)
    {
        const auto& parameter = parameters::table[i];
        rows.push_back ({ parameter.id, parameter.name, tableRangeText (parameter), optionValueText (parameter, parameter.defaultValue),
                          parameters::unitLabel (parameter.unit), optionText (i) });
    }
    return laidOut (rows);
}
} // namespace kelvo::render
