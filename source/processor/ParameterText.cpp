/*
 * Turns parameter values into display text and ratio text back into a value. The formatters share
 * the signature that JUCE's float attributes expect, and leave the maximum-length argument unused.
 */
#include "processor/ParameterText.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace kelvo::text
{
namespace
{
// Must stay equal to the top of the ratio range in createParameterLayout.
constexpr float ratioAtInfinity = 30.0f;
}

juce::String decibels (float value, int)
{
    return juce::Decibels::toString (value);
}

juce::String ratio (float value, int)
{
    // Tested before rounding, so 29.7 reads "1:30" and only the top of the range reads "1:inf".
    if (value >= ratioAtInfinity)
        return "1:inf";
    return "1:" + juce::String (juce::roundToInt (value));
}

juce::String attack (float value, int)
{
    if (value < 0.1f)
        return juce::String (value, 2);
    return juce::String (juce::roundToInt (value));
}

juce::String wholeNumber (float value, int)
{
    return juce::String (juce::roundToInt (value));
}

juce::String oneDecimal (float value, int)
{
    return juce::String (value, 1);
}

juce::String highPass (float value, int)
{
    if (value < 1.0f)
        return "Off";
    return juce::String (juce::roundToInt (value));
}

float ratioFromText (const juce::String& text)
{
    // Lower-casing lets "1:INF" and "Inf" match the test below.
    const auto cleaned = text.trim().toLowerCase();
    if (cleaned.contains ("inf"))
        return ratioAtInfinity;

    if (! cleaned.containsChar (':'))
        return cleaned.getFloatValue();

    // "1:4" gives left 1 and returns 4; "4:1" gives left 4 and returns it; "1:1" returns 1 either
    // way.
    const float left = cleaned.upToFirstOccurrenceOf (":", false, false).trim().getFloatValue();
    const float right = cleaned.fromFirstOccurrenceOf (":", false, false).trim().getFloatValue();
    // "1:N" is how the ratio is displayed; "N:1" is how it is usually written.
    return left == 1.0f ? right : left;
}
} // namespace kelvo::text
