#include "render/output/JuceEncoders.h"

#include "render/output/AiffFloatOutput.h"

namespace kelvo::render
{
namespace
{
// quality is the writer's option index: FLAC's compression level, Ogg Vorbis' quality in tenths.
std::unique_ptr<juce::AudioFormatWriter> openWith (juce::AudioFormat&& format, juce::OutputStream* stream, const EncoderSetup& setup,
                                                   int quality)
{
    return std::unique_ptr<juce::AudioFormatWriter> (
        format.createWriterFor (stream, setup.sampleRate, static_cast<unsigned int> (setup.numChannels), setup.bits, {}, quality));
}
} // namespace

std::unique_ptr<juce::AudioFormatWriter> openAiffEncoder (juce::OutputStream* stream, const EncoderSetup& setup)
{
    // JUCE's writer takes integers only; 32-bit float has a writer of its own.
    if (setup.bits == 32)
        return createAiffFloatWriter (stream, setup.sampleRate, setup.numChannels);
    return openWith (juce::AiffAudioFormat(), stream, setup, 0);
}

std::unique_ptr<juce::AudioFormatWriter> openFlacEncoder (juce::OutputStream* stream, const EncoderSetup& setup)
{
    return openWith (juce::FlacAudioFormat(), stream, setup, 5); // libFLAC's own default level
}

std::unique_ptr<juce::AudioFormatWriter> openVorbisEncoder (juce::OutputStream* stream, const EncoderSetup& setup)
{
    return openWith (juce::OggVorbisAudioFormat(), stream, setup, setup.request.quality.value_or (defaultOggQuality));
}
} // namespace kelvo::render
