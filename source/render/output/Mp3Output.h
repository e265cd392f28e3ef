#pragma once

#include "render/output/Encoder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kelvo::render
{
// How MP3 output is encoded. Unset bitrate and quality: constant 64 kbit/s for mono and
// 128 kbit/s for stereo, what podcast hosts ask for; constant rate plays and seeks exactly in
// every player, old ones included.
struct Mp3Settings
{
    std::optional<int> bitrateKbps; // --mp3-bitrate: constant
    std::optional<int> vbrQuality;  // --mp3-vbr: 0 (best) .. 9
    std::string title;
};

// An MP3 writer through libmp3lame, with an ID3v2 title and the LAME/Xing header (written over
// the first frame when the stream ends), so that decoders trim the encoder's delay and padding
// and the decoded length equals the input's. Mono or stereo only; null when the encoder refuses
// the format. Takes ownership of the stream only when it returns a writer.
std::unique_ptr<juce::AudioFormatWriter> createMp3Writer (juce::OutputStream*, double sampleRate, int numChannels, const Mp3Settings&);

// The writer above as the table of output formats opens it, its settings taken from the request.
std::unique_ptr<juce::AudioFormatWriter> openMp3Encoder (juce::OutputStream*, const EncoderSetup&);

bool isMp3Bitrate (int kbps);

// The rate an MP3 of that input is written at: the input's own when MP3 carries it; above
// 48 kHz 44.1 kHz for its multiples and 48 kHz for the rest; otherwise the next rate down.
int mp3SampleRate (double inputRate);

// What the MP3 will hold differently from the input and the settings, one note each: another
// rate (resampled), a lower bitrate than asked (the highest the rate carries).
std::vector<std::string> mp3Changes (double sampleRate, int numChannels, const Mp3Settings&);
std::vector<std::string> mp3EncoderChanges (const EncoderSetup&);
} // namespace kelvo::render
