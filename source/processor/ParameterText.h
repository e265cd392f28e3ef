#pragma once

#include <juce_core/juce_core.h>

// How parameter values read as text, and back.
namespace kelvo::text
{
juce::String decibels (float value, int maximumLength);
juce::String ratio (float value, int maximumLength);
juce::String attack (float value, int maximumLength);
juce::String wholeNumber (float value, int maximumLength);
juce::String oneDecimal (float value, int maximumLength);
juce::String highPass (float value, int maximumLength);

// Reads "1:N", "N:1", "N" as N, and "1:inf" or "inf" as the top of the range, so that the
// ratio's own display text sets the ratio it shows.
float ratioFromText (const juce::String& text);
} // namespace kelvo::text
