#pragma once

#include "render/output/Encoder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>
#include <memory>

namespace kelvo::render
{
// A WAV writer with the chunks the WAV rules ask for: integer PCM (8-bit unsigned, 16, 24) with
// a plain fmt chunk for one or two channels; 32-bit IEEE float with the fmt chunk's extension
// size and a fact chunk holding the frame count; WAVE_FORMAT_EXTENSIBLE for more than two
// channels. Its header reserves room for a ds64 chunk, so a file that outgrows RIFF's 32-bit
// sizes becomes RF64 when it is finished, with the data size and the frame count in ds64.
//
// Takes ints as JUCE's writers do (left-justified 32-bit words, truncated to the file's word),
// or the float samples themselves when bits is 32 (32-bit integers with integer32). Null for a
// word length it does not write. largestRiffSize is where RF64 takes over (RIFF's own limit
// unless a test asks for less).
std::unique_ptr<juce::AudioFormatWriter> createWavWriter (juce::OutputStream*, double sampleRate, int numChannels, int bits,
                                                          std::uint64_t largestRiffSize = 0xffffffffu, bool integer32 = false);

// The writer above as the table of output formats opens it.
std::unique_ptr<juce::AudioFormatWriter> openWavEncoder (juce::OutputStream*, const EncoderSetup&);
} // namespace kelvo::render
