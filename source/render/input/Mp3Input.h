#pragma once

#include "render/input/InputAudio.h"

namespace kelvo::render
{
// MPEG audio (MP3, and layers 1 and 2) decoded through libmpg123. The encoder's delay and padding
// are trimmed when a LAME header states them, and that header's length is the declared one
// (otherwise the length is unknown, and a file that stops inside a frame is reported as cut
// short). After damage the decoder finds the next frame; frames whose bit reservoir was lost
// with the damage are left out rather than decoded as silence.
std::unique_ptr<InputAudio> openMp3Input (const juce::File&, std::string& error);
} // namespace kelvo::render
