/*
 * Builds the twelve host parameters with their ranges, defaults and text conversions. Each float
 * parameter goes through makeFloat, with attributes from shownAs linking it to a formatter in
 * kelvo::text. The ids come from kelvo::ids, and the order of the add calls matches ids::all, so a
 * new parameter has to be placed consistently in both.
 */
#include "processor/KelvoAudioProcessor.h"
#include "processor/ParameterIds.h"
#include "processor/ParameterText.h"

namespace
{
using Range = juce::NormalisableRange<float>;
using Attributes = juce::AudioParameterFloatAttributes;

// Leaves the label unset when unitLabel is null, as for the ratio, whose text "1:N" carries no
// unit.
Attributes shownAs (juce::String (*toText) (float, int), const char* unitLabel = nullptr)
{
    auto attributes = Attributes().withStringFromValueFunction (toText);
    return unitLabel != nullptr ? attributes.withLabel (unitLabel) : attributes;
}

// The Range arguments used below are start, end, step and skew; a step of 0 leaves the value
// continuous, and a skew of 1 makes it linear.
std::unique_ptr<juce::AudioParameterFloat> makeFloat (const char* id, const char* name, Range range,
                                                      float defaultValue, const Attributes& attributes)
{
    return std::make_unique<juce::AudioParameterFloat> (juce::ParameterID { id }, name, range, defaultValue, attributes);
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout KelvoAudioProcessor::createParameterLayout()
{
    namespace ids = kelvo::ids;
    namespace text = kelvo::text;

    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    // The final 0 is an index into the choices, so the default is "VCA". A choice is identified by
    // its position, so reordering the names would change what an index means.
    layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { ids::mode }, "Modo",
                                                              juce::StringArray { "VCA", "Opto", "FET" }, 0));
    layout.add (makeFloat (ids::input, "Input", Range (-18.0f, 18.0f, 0.0f, 1.0f), 0.0f, shownAs (text::decibels, "dB")));
    layout.add (makeFloat (ids::threshold, "Umbral", Range (-60.0f, 0.0f, 0.0f, 1.0f), -18.0f, shownAs (text::decibels, "dB")));
    // The one parameter here with its own text parser, because a plain number reader would take
    // the displayed "1:4" as 1. The maximum of 30 has to equal ratioAtInfinity in
    // ParameterText.cpp, or the top of the range would not read "1:inf".
    layout.add (makeFloat (ids::ratio, "Ratio", Range (1.0f, 30.0f, 0.0f, 1.0f), 4.0f,
                           shownAs (text::ratio).withValueFromStringFunction (text::ratioFromText)));
    // The skew of 0.3 gives short times more of the travel: the middle position is 0.01 + 199.99 *
    // 0.5^(1/0.3), about 19.9 ms rather than 100 ms.
    layout.add (makeFloat (ids::attack, "Ataque", Range (0.01f, 200.0f, 0.001f, 0.3f), 10.0f, shownAs (text::attack, "ms")));
    layout.add (makeFloat (ids::release, "Release", Range (5.0f, 2000.0f, 0.5f, 0.3f), 120.0f, shownAs (text::wholeNumber, "ms")));
    layout.add (makeFloat (ids::knee, "Knee", Range (0.0f, 24.0f, 0.0f, 1.0f), 6.0f, shownAs (text::oneDecimal, "dB")));
    layout.add (makeFloat (ids::makeup, "Ganancia", Range (-6.0f, 24.0f, 0.0f, 1.0f), 0.0f, shownAs (text::decibels, "dB")));
    layout.add (makeFloat (ids::mix, "Mix", Range (0.0f, 100.0f, 0.0f, 1.0f), 100.0f, shownAs (text::wholeNumber, "%")));
    // Whole-number steps mean the only value below 1 is 0, which highPass shows as "Off".
    layout.add (makeFloat (ids::hpf, "HPF detector", Range (0.0f, 300.0f, 1.0f, 1.0f), 0.0f, shownAs (text::highPass, "Hz")));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ids::autoRel }, "Auto release", false));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { ids::autoGain }, "Auto ganancia", false));

    return layout;
}
