#pragma once

#include "render/input/InputAudio.h"

namespace kelvo::render
{
// True when the file starts the way a native FLAC stream does: "fLaC", perhaps after an ID3v2 tag.
bool looksLikeFlac (const juce::File&);

// FLAC decoded through libFLAC directly. JUCE's FLAC reader pads everything past the real end
// with silence up to whatever length the stream header claims, so it cannot tell a 15-hour
// header from 15 hours of audio; here the end is where the decoder really runs out of frames.
// Samples are scaled exactly as JUCE's readers scale integers, so renders stay bit for bit.
std::unique_ptr<InputAudio> openFlacInput (const juce::File&, std::string& error);
} // namespace kelvo::render
