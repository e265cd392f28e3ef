#pragma once

#include <juce_graphics/juce_graphics.h>

namespace mshared
{
// The product's colours. text/accent and panel/highlightText share values today but keep
// their own entries, so a later theme can separate them without hunting for call sites.
struct Palette
{
    juce::Colour panel { 0xFFFBF6E9 };
    juce::Colour outline { 0xFFDCD0B8 };
    juce::Colour text { 0xFF1A1A1A };
    juce::Colour mutedText { 0xFF8A8374 };
    juce::Colour accent { 0xFF1A1A1A };
    juce::Colour track { 0xFFD5C9AF };
    juce::Colour background { 0xFFF2EBD9 };
    juce::Colour highlightText { 0xFFFBF6E9 };
};
} // namespace mshared
