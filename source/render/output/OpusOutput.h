#pragma once

#include "render/output/Encoder.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>
#include <optional>
#include <string>

namespace kelvo::render
{
// Unset bitrate: 32 kbit/s for mono, 64 kbit/s for stereo, where Opus speech is transparent.
struct OpusSettings
{
    std::optional<int> bitrateKbps; // --opus-bitrate, 6..256
    std::string title;
};

// An Ogg Opus writer through libopusenc. Opus runs at 48 kHz: other rates are resampled by
// libopusenc's own resampler, and the header keeps the original rate so a decoder can go back
// to it. The header's pre-skip and the last page's granule position make decoders trim the
// encoder's delay and padding. A fixed stream serial number keeps the file reproducible. Mono
// or stereo only; null when the encoder refuses the format; takes ownership of the stream
// only when it returns a writer.
std::unique_ptr<juce::AudioFormatWriter> createOpusWriter (juce::OutputStream*, double sampleRate, int numChannels, const OpusSettings&);

// The writer above as the table of output formats opens it, its settings taken from the request.
std::unique_ptr<juce::AudioFormatWriter> openOpusEncoder (juce::OutputStream*, const EncoderSetup&);
} // namespace kelvo::render
