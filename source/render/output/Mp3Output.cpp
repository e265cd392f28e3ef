#include "render/output/Mp3Output.h"

#include <lame/lame.h>

#include <cmath>
#include <vector>

namespace kelvo::render
{
namespace
{
class Mp3Writer final : public juce::AudioFormatWriter
{
public:
    Mp3Writer (juce::OutputStream* stream, double rate, int channels, lame_global_flags* encoder)
        : juce::AudioFormatWriter (stream, "MP3", rate, static_cast<unsigned int> (channels), 32),
          lame (encoder)
    {
        usesFloatingPointData = true;
    }

    ~Mp3Writer() override
    {
        if (output != nullptr && ok)
        {
            buffer.resize (7200);
            const int size = lame_encode_flush (lame, buffer.data(), static_cast<int> (buffer.size()));
            if (size > 0)
                output->write (buffer.data(), static_cast<size_t> (size));

            // The LAME/Xing frame holds the frame count, seek table, delay and padding: known
            // only now, it replaces the placeholder the encoder put first.
            const auto tagSize = lame_get_lametag_frame (lame, nullptr, 0);
            std::vector<unsigned char> tag (tagSize);
            if (tagSize > 0 && lame_get_lametag_frame (lame, tag.data(), tag.size()) == tagSize && output->setPosition (audioStart))
                output->write (tag.data(), tag.size());
        }
        lame_close (lame);
    }

    // A writer that failed to start must not delete the stream its caller still owns.
    void disownStream() noexcept { output = nullptr; }

    bool start()
    {
        // The ID3v2 tag goes first, written here, so that the audio's first frame is known.
        const auto tagSize = lame_get_id3v2_tag (lame, nullptr, 0);
        if (tagSize > 0)
        {
            std::vector<unsigned char> tag (tagSize);
            lame_get_id3v2_tag (lame, tag.data(), tag.size());
            if (! output->write (tag.data(), tag.size()))
                return false;
        }
        audioStart = output->getPosition();
        return true;
    }

    bool write (const int** samples, int numSamples) override
    {
        if (numSamples <= 0)
            return true;
        const auto* const* channels = reinterpret_cast<const float* const*> (samples);
        // The size libmp3lame documents as always enough: 1.25 x samples + 7200.
        buffer.resize (static_cast<size_t> (numSamples) * 5 / 4 + 7200);
        const int size = lame_encode_buffer_ieee_float (lame, channels[0], numChannels > 1 ? channels[1] : channels[0], numSamples,
                                                        buffer.data(), static_cast<int> (buffer.size()));
        if (size < 0)
        {
            ok = false;
            return false;
        }
        return size == 0 || output->write (buffer.data(), static_cast<size_t> (size));
    }

private:
    lame_global_flags* lame;
    std::vector<unsigned char> buffer;
    juce::int64 audioStart = 0;
    bool ok = true;
};
} // namespace

bool isMp3Bitrate (int kbps)
{
    for (int rate : { 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 })
        if (kbps == rate)
            return true;
    return false;
}

int mp3SampleRate (double inputRate)
{
    constexpr int rates[] { 8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000 };
    // Above 48 kHz: 44.1 kHz for its multiples (88.2, 176.4), 48 kHz for the rest.
    if (inputRate > 48000.0)
        return std::fmod (inputRate, 11025.0) == 0.0 ? 44100 : 48000;
    int chosen = rates[0];
    for (const int rate : rates)
        if (rate <= inputRate)
            chosen = rate;
    return chosen;
}

namespace
{
int defaultBitrate (int numChannels)
{
    return numChannels == 1 ? 64 : 128;
}

// Everything the encoder is told, for the writer and for telling beforehand what it will write.
lame_global_flags* startLame (double sampleRate, int numChannels, const Mp3Settings& settings)
{
    if (numChannels < 1 || numChannels > 2 || sampleRate < 8000.0 || sampleRate > 768000.0)
        return nullptr;

    auto* lame = lame_init();
    if (lame == nullptr)
        return nullptr;

    lame_set_in_samplerate (lame, static_cast<int> (sampleRate));
    // Set, so that libmp3lame keeps a rate MP3 carries instead of choosing a lower one for a low
    // bitrate (44.1 kHz at 64 kbit/s would become 24 kHz).
    lame_set_out_samplerate (lame, mp3SampleRate (sampleRate));
    lame_set_num_channels (lame, numChannels);
    lame_set_mode (lame, numChannels == 1 ? MONO : JOINT_STEREO);
    if (settings.vbrQuality)
    {
        lame_set_VBR (lame, vbr_default);
        lame_set_VBR_quality (lame, static_cast<float> (*settings.vbrQuality));
    }
    else
    {
        lame_set_VBR (lame, vbr_off);
        lame_set_brate (lame, settings.bitrateKbps.value_or (defaultBitrate (numChannels)));
    }
    lame_set_bWriteVbrTag (lame, 1);
    lame_set_write_id3tag_automatic (lame, 0);
    id3tag_init (lame);
    id3tag_add_v2 (lame);
    if (! settings.title.empty())
    {
        // UTF-16 with its byte-order mark: the plain setter would read UTF-8 as Latin-1.
        // The UTF-16 copy lives inside the String it came from, so the String has to outlive it.
        std::vector<unsigned short> title { 0xfeff };
        const auto text = juce::String::fromUTF8 (settings.title.c_str());
        const auto utf16 = text.toUTF16();
        for (auto* c = utf16.getAddress(); *c != 0; ++c)
            title.push_back (static_cast<unsigned short> (*c));
        title.push_back (0);
        id3tag_set_textinfo_utf16 (lame, "TIT2", title.data());
    }

    if (lame_init_params (lame) < 0)
    {
        lame_close (lame);
        return nullptr;
    }
    return lame;
}

std::string kilohertz (double rate)
{
    return juce::String (rate / 1000.0).toStdString() + " kHz";
}
} // namespace

std::vector<std::string> mp3Changes (double sampleRate, int numChannels, const Mp3Settings& settings)
{
    auto* lame = startLame (sampleRate, numChannels, settings);
    if (lame == nullptr)
        return {}; // refused when the writer opens, with its own message
    const int rate = lame_get_out_samplerate (lame), kbps = lame_get_brate (lame);
    lame_close (lame);

    std::vector<std::string> changes;
    if (static_cast<double> (rate) != sampleRate)
        changes.push_back ("MP3 cannot carry " + kilohertz (sampleRate) + ": writing " + kilohertz (rate)
                           + " (MP3 carries 8, 11.025, 12, 16, 22.05, 24, 32, 44.1 and 48 kHz)");
    const int asked = settings.bitrateKbps.value_or (defaultBitrate (numChannels));
    if (! settings.vbrQuality && kbps != asked)
        changes.push_back ("MP3 at " + kilohertz (rate) + " carries at most " + std::to_string (kbps) + " kbit/s: writing "
                           + std::to_string (kbps) + " kbit/s, not " + (settings.bitrateKbps ? "" : "the default ") + std::to_string (asked));
    return changes;
}

std::unique_ptr<juce::AudioFormatWriter> createMp3Writer (juce::OutputStream* stream, double sampleRate, int numChannels,
                                                          const Mp3Settings& settings)
{
    auto* lame = startLame (sampleRate, numChannels, settings);
    if (lame == nullptr)
        return {};

    auto writer = std::make_unique<Mp3Writer> (stream, sampleRate, numChannels, lame);
    if (! writer->start())
    {
        writer->disownStream();
        return {};
    }
    return writer;
}

namespace
{
// --mp3-bitrate, else a named target's bitrate unless --mp3-vbr asks for variable bitrate.
std::optional<int> mp3Bitrate (const RenderRequest& request)
{
    return request.mp3Bitrate || request.mp3Vbr ? request.mp3Bitrate : request.targetLossyKbps;
}
} // namespace

std::unique_ptr<juce::AudioFormatWriter> openMp3Encoder (juce::OutputStream* stream, const EncoderSetup& setup)
{
    return createMp3Writer (stream, setup.sampleRate, setup.numChannels, { mp3Bitrate (setup.request), setup.request.mp3Vbr, setup.title });
}

std::vector<std::string> mp3EncoderChanges (const EncoderSetup& setup)
{
    return mp3Changes (setup.sampleRate, setup.numChannels, { mp3Bitrate (setup.request), setup.request.mp3Vbr, {} });
}
} // namespace kelvo::render
