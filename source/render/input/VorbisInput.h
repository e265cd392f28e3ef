#pragma once

#include "render/input/InputAudio.h"

namespace kelvo::render
{
// Ogg Vorbis decoded through libvorbisfile. The declared length is the last page's position;
// a stretch of damaged pages is passed over and decoding goes on after it, and a file that
// lacks its end-of-stream page is reported as cut short.
std::unique_ptr<InputAudio> openVorbisInput (const juce::File&, std::string& error);
} // namespace kelvo::render
