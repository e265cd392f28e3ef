#pragma once

#include "render/input/InputAudio.h"

namespace kelvo::render
{
// Ogg Opus decoded through libopusfile, always at 48 kHz (the rate Opus decodes at, whatever the
// original's was), pre-skip and end trimming applied. Damage is handled as for Ogg Vorbis.
std::unique_ptr<InputAudio> openOpusInput (const juce::File&, std::string& error);
} // namespace kelvo::render
