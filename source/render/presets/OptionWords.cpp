/*
 * Turns parameter values into the words and numbers used in options and presets. Choice names pass
 * through lowerCase, so a typed word can be compared after the same conversion.
 */
#include "render/presets/OptionWords.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace kelvo::render
{
std::string lowerCase (std::string text)
{
    // The unsigned char matters: std::tolower is undefined for negative values other than EOF.
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    return text;
}

std::string numberText (float value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", static_cast<double> (value));
    return text;
}

std::vector<std::string> choiceWords (const parameters::Parameter& parameter)
{
    std::vector<std::string> words;
    for (const auto* name : parameters::choiceNames (parameter))
        words.push_back (lowerCase (name));
    return words;
}

std::string optionValueText (const parameters::Parameter& parameter, float value)
{
    switch (parameter.kind)
    {
        case parameters::Kind::choice:
        {
            // Rounds to the nearest choice and clamps: with three words, 1.6 and 7 both give the
            // last. The parameter must have at least one choice.
            const auto words = choiceWords (parameter);
            const auto last = static_cast<int> (words.size()) - 1;
            return words[static_cast<size_t> (juce::jlimit (0, last, juce::roundToInt (value)))];
        }
        case parameters::Kind::toggle: return value >= 0.5f ? "on" : "off";
        case parameters::Kind::number: break;
    }
    return numberText (value);
}
} // namespace kelvo::render
