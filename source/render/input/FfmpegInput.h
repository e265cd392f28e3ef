#pragma once

#include "render/input/InputAudio.h"

namespace kelvo::render
{
// AAC (LC and HE) and ALAC in an MP4, M4A or MOV file, and AAC in an ADTS stream, decoded
// through FFmpeg's libavformat and libavcodec. The first audio stream is read, also in a file whose
// first stream is video. The encoder's priming and padding are trimmed as the file's edit list
// states them, which also makes the declared length; ADTS states neither (its length is what
// decodes). A packet that does not decode, or decodes to values no encoder writes, is left out.
std::unique_ptr<InputAudio> openFfmpegInput (const juce::File&, std::string& error);
} // namespace kelvo::render
