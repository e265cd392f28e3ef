#include "render/input/FfmpegInput.h"
#include "render/input/PacketInput.h"

extern "C"
{
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvo::render
{
namespace
{
// Far above full scale (+24 dB): the overshoot a lossy encoder leaves is a few dB at most.
constexpr float maxDecodedLevel = 16.0f;
// More than any AAC (2048 with SBR) or ALAC (4096 by default) packet decodes to; a frame that
// claims more is damage, not audio.
constexpr int maxFrameSamples = 1 << 16;
// Packets in a row that cannot be read before the rest of the file is given up on.
constexpr int maxFailuresInARow = 10000;
// Without its index (the moov box, often at the file's end) no packet of an MP4 can be found.
constexpr const char* indexMissing = " holds no MP4 audio that can be read: its index (moov) is damaged or missing";

bool startsWithBox (const juce::File& file, const char* box)
{
    juce::FileInputStream in (file);
    char head[8] {};
    return ! in.failedToOpen() && in.read (head, 8) == 8 && std::memcmp (head + 4, box, 4) == 0;
}

// Whether the file's top-level boxes hold a moov box that ends inside the file.
bool hasWholeIndex (const juce::File& file)
{
    juce::FileInputStream in (file);
    const auto size = in.getTotalLength();
    for (long long at = 0; ! in.failedToOpen() && at + 8 <= size;)
    {
        unsigned char header[16] {};
        if (! in.setPosition (at) || in.read (header, 16) < 8)
            return false;
        const auto be = [&header] (int from, int count) {
            unsigned long long value = 0;
            for (int i = from; i < from + count; ++i)
                value = value << 8 | header[i];
            return value;
        };
        auto length = static_cast<long long> (be (0, 4));
        if (length == 1)
            length = static_cast<long long> (be (8, 8) & 0x7fffffffffffffffull);
        else if (length == 0)
            length = size - at;
        if (length < 8)
            return false;
        if (std::memcmp (header + 4, "moov", 4) == 0)
            return at + length <= size;
        at += length;
    }
    return false;
}

class FfmpegInput final : public PacketInput
{
public:
    ~FfmpegInput() override
    {
        av_frame_free (&frame);
        av_packet_free (&packet);
        avcodec_free_context (&decoder);
        avformat_close_input (&container);
    }

    bool open (const juce::File& file, std::string& error)
    {
        const auto name = describeInput (file);
        // Quiet: the libraries would otherwise print their own notes on damaged packets.
        av_log_set_level (AV_LOG_QUIET);

        // The container is the one sniffing found, never what probing would guess from the bytes.
        const bool mp4 = startsWithBox (file, "ftyp");
        const auto* demuxer = av_find_input_format (mp4 ? "mov" : "aac");
        if (demuxer == nullptr || avformat_open_input (&container, file.getFullPathName().toRawUTF8(), demuxer, nullptr) < 0)
        {
            error = name + (mp4 ? indexMissing : " holds no AAC audio that can be read");
            return false;
        }

        stream = firstAudioStream();
        if (stream == nullptr)
        {
            // A file cut inside its index has no stream whose kind it states; one whose index is
            // whole has no audio.
            error = name + (mp4 && ! hasWholeIndex (file) ? indexMissing : " holds no audio stream");
            return false;
        }
        const auto codecId = stream->codecpar->codec_id;
        if (codecId != AV_CODEC_ID_AAC && codecId != AV_CODEC_ID_ALAC)
        {
            error = name + ": " + avcodec_get_name (codecId) + " audio, not supported (only AAC and ALAC are read from MP4)";
            return false;
        }
        formatName = codecId == AV_CODEC_ID_ALAC ? "ALAC" : "AAC";

        const auto& parameters = *stream->codecpar;
        if (parameters.ch_layout.nb_channels > 0 || parameters.sample_rate > 0)
            if (const auto problem = limitsProblem (parameters.ch_layout.nb_channels, parameters.sample_rate); ! problem.empty())
            {
                error = name + " is corrupt or unsupported: " + problem;
                return false;
            }

        if (! startDecoder (name, error))
            return false;

        fileSize = file.getSize();
        adts = ! mp4;
        statesLength = mp4;
        cutShort = mp4 && samplesBeyondFileEnd();

        if (! decodeFirst())
        {
            error = name + " holds no " + formatName + " audio that can be decoded";
            return false;
        }
        return true;
    }

private:
    AVStream* firstAudioStream()
    {
        AVStream* audio = nullptr;
        for (unsigned i = 0; i < container->nb_streams; ++i)
        {
            auto* s = container->streams[i];
            if (audio == nullptr && s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
                audio = s;
            else
                s->discard = AVDISCARD_ALL; // video and the other streams are passed over unread
        }
        return audio;
    }

    bool startDecoder (const std::string& name, std::string& error)
    {
        const auto* codec = avcodec_find_decoder (stream->codecpar->codec_id);
        decoder = codec != nullptr ? avcodec_alloc_context3 (codec) : nullptr;
        packet = av_packet_alloc();
        frame = av_frame_alloc();
        if (decoder == nullptr || packet == nullptr || frame == nullptr || avcodec_parameters_to_context (decoder, stream->codecpar) < 0
            || avcodec_open2 (decoder, codec, nullptr) < 0)
        {
            error = "cannot start a " + std::string (formatName) + " decoder for " + name;
            return false;
        }
        return true;
    }

    // The edit list's length, in frames of the decoded rate (which SBR makes twice the core
    // rate the container may state): priming and padding left out.
    long long statedLength() const
    {
        const auto rate = static_cast<int> (sampleRate);
        if (! statesLength || stream->duration <= 0 || rate <= 0)
            return -1;
        return av_rescale_q (stream->duration, stream->time_base, AVRational { 1, rate });
    }

    // Whether the sample table places audio past the file's end: the file was cut short.
    bool samplesBeyondFileEnd() const
    {
        const int count = avformat_index_get_entries_count (stream);
        for (int i = count - 1; i >= 0; --i)
            if (const auto* entry = avformat_index_get_entry (stream, i); entry != nullptr && entry->pos + entry->size > fileSize)
                return true;
        return false;
    }

    // The first frame decoded sets the stream's channels and rate.
    bool decodeFirst()
    {
        if (! receiveDecoded())
            return false;
        channels = frame->ch_layout.nb_channels;
        sampleRate = static_cast<double> (frame->sample_rate);
        if (! limitsProblem (channels, sampleRate).empty())
            return false;
        declaredFrames = statedLength();
        // Lossy audio has no word length of its own: 24 bits keep everything the codec kept.
        bits = decoder->codec_id == AV_CODEC_ID_ALAC && decoder->bits_per_raw_sample > 0 ? decoder->bits_per_raw_sample : 24;
        isFloat = false;
        pending.setSize (channels, 4096);
        return takeFrame() || decodeMore();
    }

    bool decodeMore() override
    {
        while (receiveDecoded())
            if (takeFrame())
                return true;
        return false;
    }

    // Decodes until a frame is in `frame`; false at the end of the audio.
    bool receiveDecoded()
    {
        for (int failures = 0; failures < maxFailuresInARow;)
        {
            if (declaredFrames >= 0 && delivered >= declaredFrames)
                return false; // what is left is the encoder's padding
            const int received = avcodec_receive_frame (decoder, frame);
            if (received == 0)
                return true;
            if (received == AVERROR_EOF)
                return false;
            if (received != AVERROR (EAGAIN))
            {
                damageSkipped = true;
                ++failures;
                continue;
            }
            if (! sendNextPacket (failures))
                return false;
        }
        return false;
    }

    // Hands the decoder the stream's next packet, or the end; false once the end was sent.
    bool sendNextPacket (int& failures)
    {
        if (endSent)
            return false;
        const int read = av_read_frame (container, packet);
        if (read == AVERROR_EOF || (read < 0 && (avio_feof (container->pb) || ++failures >= maxFailuresInARow)))
        {
            // A cut file's sample table goes on past its end: that is no damage inside it.
            endSent = true;
            avcodec_send_packet (decoder, nullptr);
            return true;
        }
        if (read < 0)
        {
            damageSkipped = ! cutShort || damageSkipped;
            return true;
        }
        if (packet->stream_index == stream->index)
        {
            const bool incomplete = (packet->flags & AV_PKT_FLAG_CORRUPT) != 0;
            if (adts && adtsFrameCutByFileEnd())
                cutShort = true; // the last frame, cut in two: no damage inside the file
            else if (incomplete && cutShort)
                av_packet_unref (packet);
            else if (avcodec_send_packet (decoder, packet) < 0 || incomplete)
            {
                damageSkipped = true;
                ++failures;
            }
        }
        av_packet_unref (packet);
        return true;
    }

    // Whether the packet is an ADTS frame that the file's end cuts: shorter than its header's
    // frame length (13 bits from bit 30), which reaches past the end.
    bool adtsFrameCutByFileEnd() const
    {
        if (packet->size < 7 || packet->pos < 0)
            return false;
        const auto* h = packet->data;
        const int frameLength = (h[3] & 0x03) << 11 | h[4] << 3 | h[5] >> 5;
        return packet->size < frameLength && packet->pos + frameLength > fileSize;
    }

    // Moves the decoded frame into pending; false when none of it is the file's audio.
    bool takeFrame()
    {
        const int n = frame->nb_samples;
        const bool foreign = frame->ch_layout.nb_channels != channels || frame->sample_rate != static_cast<int> (sampleRate);
        if (n <= 0 || n > maxFrameSamples || foreign || ! copyFrame (n))
        {
            damageSkipped = damageSkipped || n != 0;
            av_frame_unref (frame);
            return false;
        }
        av_frame_unref (frame);
        pendingFrames = declaredFrames >= 0 ? static_cast<int> (std::min<long long> (n, declaredFrames - delivered)) : n;
        delivered += pendingFrames;
        return pendingFrames > 0;
    }

    // The frame's samples as floats; false for a sample format the decoders here do not give,
    // or values far beyond anything an encoder writes.
    bool copyFrame (int n)
    {
        if (pending.getNumSamples() < n)
            pending.setSize (channels, n);
        const auto format = static_cast<AVSampleFormat> (frame->format);
        const bool planar = av_sample_fmt_is_planar (format) != 0;
        for (int c = 0; c < channels; ++c)
        {
            auto* out = pending.getWritePointer (c);
            const auto* data = frame->extended_data[planar ? c : 0];
            const int step = planar ? 1 : channels, first = planar ? 0 : c;
            const auto packed = av_get_packed_sample_fmt (format);
            if (packed == AV_SAMPLE_FMT_FLT)
                for (int i = 0; i < n; ++i)
                    out[i] = reinterpret_cast<const float*> (data)[first + i * step];
            else if (packed == AV_SAMPLE_FMT_S16)
                for (int i = 0; i < n; ++i)
                    out[i] = static_cast<float> (reinterpret_cast<const int16_t*> (data)[first + i * step]) / 32768.0f;
            else if (packed == AV_SAMPLE_FMT_S32)
                for (int i = 0; i < n; ++i)
                    out[i] = static_cast<float> (static_cast<double> (reinterpret_cast<const int32_t*> (data)[first + i * step]) / 2147483648.0);
            else
                return false;
            for (int i = 0; i < n; ++i)
                if (! (std::abs (out[i]) <= maxDecodedLevel))
                    return false;
        }
        return true;
    }

    AVFormatContext* container = nullptr;
    AVStream* stream = nullptr;
    AVCodecContext* decoder = nullptr;
    AVPacket* packet = nullptr;
    AVFrame* frame = nullptr;
    bool endSent = false, adts = false, statesLength = false;
    long long delivered = 0, fileSize = 0;
};
} // namespace

std::unique_ptr<InputAudio> openFfmpegInput (const juce::File& file, std::string& error)
{
    auto input = std::make_unique<FfmpegInput>();
    if (! input->open (file, error))
        return {};
    return input;
}
} // namespace kelvo::render
