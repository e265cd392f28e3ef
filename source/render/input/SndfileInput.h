#pragma once

#include "render/input/InputAudio.h"

namespace kelvo::render
{
// What libsndfile reads and JUCE's readers do not: WAV and AIFF-C of other encodings (64-bit
// float, µ-law, A-law, IMA and MS ADPCM, MPEG audio in WAV), Sony Wave64 and Apple's CAF. An
// encoding libsndfile does not read either is refused by its name.

// A Wave64 file (its RIFF GUID).
bool looksLikeW64 (const juce::File&);
// A CAF file (`caff`).
bool looksLikeCaf (const juce::File&);
// A WAV or AIFF-C file whose encoding is not one JUCE's readers take (PCM, 32-bit float).
bool looksLikeOtherWavEncoding (const juce::File&);

std::unique_ptr<InputAudio> openSndfileInput (const juce::File&, std::string& error);
} // namespace kelvo::render
