#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace kelvo
{
// Prepares a restored parameter tree for AudioProcessorValueTreeState::replaceState so that a
// partial or damaged state changes only what it names:
// - an entry whose value is not a finite number ("nan", "inf") is dropped, since no range can
//   clamp it;
// - every parameter the tree does not name gets an entry holding its current value, because
//   replaceState would otherwise reset it to its default.
juce::ValueTree completeRestoredState (const juce::ValueTree& restored, juce::AudioProcessorValueTreeState& current);
} // namespace kelvo
