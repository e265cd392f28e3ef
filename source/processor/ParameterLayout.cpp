/*
 * Turns the parameter table into the JUCE parameters the host sees. createParameterLayout walks
 * the table and hands each entry to makeParameter, which picks a JUCE class by kind; numbers also
 * get a range and the text attributes that floatAttributes assembles from textFunctions. Names,
 * limits and defaults come from the table alone, so a change to them belongs there.
 */
#include "processor/KelvoAudioProcessor.h"
#include "processor/ParameterTable.h"
#include "processor/ParameterText.h"

namespace
{
namespace parameters = kelvo::parameters;

struct TextFunctions
{
    juce::String (*toText) (float, int) = nullptr;
    float (*fromText) (const juce::String&) = nullptr; // null: JUCE's own reading of the number
};

// Choices and switches show JUCE's own texts: their names, and on/off.
TextFunctions textFunctions (parameters::ValueText text)
{
    namespace t = kelvo::text;
    using parameters::ValueText;

    switch (text)
    {
        case ValueText::decibels: return { t::decibels };
        // The ratio alone needs its own reader: plain number parsing would stop at the colon and
        // turn "1:4" into 1.
        case ValueText::ratio: return { t::ratio, t::ratioFromText };
        case ValueText::attack: return { t::attack };
        case ValueText::wholeNumber: return { t::wholeNumber };
        case ValueText::oneDecimal: return { t::oneDecimal };
        case ValueText::highPass: return { t::highPass };
        case ValueText::choiceName:
        case ValueText::onOff: break;
    }
    return {};
}

juce::AudioParameterFloatAttributes floatAttributes (const parameters::Parameter& parameter)
{
    const auto text = textFunctions (parameter.text);
    jassert (text.toText != nullptr); // every number has its own text

    auto attributes = juce::AudioParameterFloatAttributes().withStringFromValueFunction (text.toText);
    if (text.fromText != nullptr)
        attributes = attributes.withValueFromStringFunction (text.fromText);
    if (parameter.unit != parameters::Unit::none)
        attributes = attributes.withLabel (parameters::unitLabel (parameter.unit));
    return attributes;
}

juce::StringArray choiceArray (const parameters::Parameter& parameter)
{
    // Order matters, as a name's position is the parameter's value: "Opto" sits at 1.
    juce::StringArray names;
    for (const char* name : parameters::choiceNames (parameter))
        names.add (name);
    return names;
}

std::unique_ptr<juce::RangedAudioParameter> makeParameter (const parameters::Parameter& parameter)
{
    const juce::ParameterID id { parameter.id };

    switch (parameter.kind)
    {
        // No range is passed: JUCE takes it from the names, so three names give indices 0 to 2.
        case parameters::Kind::choice:
            return std::make_unique<juce::AudioParameterChoice> (id, parameter.name, choiceArray (parameter),
                                                                 juce::roundToInt (parameter.defaultValue));
        case parameters::Kind::toggle:
            return std::make_unique<juce::AudioParameterBool> (id, parameter.name, parameter.defaultValue > 0.5f);
        case parameters::Kind::number:
            break;
    }

    // A skew below 1 gives low values more travel: with the attack's 0.01 to 200 ms and skew 0.3,
    // the halfway position is 0.5^(1/0.3) = 0.099 of the span, about 19.9 ms.
    const juce::NormalisableRange<float> range (parameter.minimum, parameter.maximum, parameter.interval, parameter.skew);
    return std::make_unique<juce::AudioParameterFloat> (id, parameter.name, range, parameter.defaultValue,
                                                        floatAttributes (parameter));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout KelvoAudioProcessor::createParameterLayout()
{
    // Insertion order becomes the host index, so it has to follow the table.
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& parameter : parameters::table)
        layout.add (makeParameter (parameter));
    return layout;
}
