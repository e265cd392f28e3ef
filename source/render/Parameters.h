#pragma once

#include "render/RenderRequest.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace kelvo::render
{
// The processor's own parameter with that id, as a host finds it; null when there is none.
juce::RangedAudioParameter* findParameter (juce::AudioProcessor&, const std::string& id);

// Sets each value through its parameter, as a host does, so the parameter's own range clamps and
// snaps it. Returns one warning per value that had to be clamped, naming the value used.
std::vector<std::string> applySettings (juce::AudioProcessor&, const std::vector<ParameterSetting>&);

// The parameter's current value in its own units.
float currentValue (const juce::RangedAudioParameter&);

// A table of the processor's parameters: id, name, range, default, unit and the option that sets it.
std::string describeParameters (juce::AudioProcessor&);

// The same table from the parameter table alone, without a processor: --list-params.
std::string parameterListing();
} // namespace kelvo::render
