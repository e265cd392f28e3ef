#include "render/input/FlacInput.h"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>

namespace kelvo::render
{
namespace
{
class FlacInput final : public InputAudio
{
public:
    FlacInput() = default;

    ~FlacInput() override
    {
        if (decoder != nullptr)
        {
            FLAC__stream_decoder_finish (decoder);
            FLAC__stream_decoder_delete (decoder);
        }
    }

    bool open (const juce::File& file, std::string& error)
    {
        formatName = "FLAC";
        const auto name = describeInput (file);
        if (! startDecoder (file, name, error) || ! readStreamHeader (name, error))
            return false;

        // A FLAC frame holds at most 65535 samples per channel: room for one, grown only where a
        // read passes damage and libFLAC hands over more than one at a time.
        pending.setSize (channels, 65536);
        return true;
    }

    int read (juce::AudioBuffer<float>& chunk, int frames) override
    {
        int filled = 0;
        while (filled < frames)
        {
            if (pendingStart < pendingFrames)
            {
                const int n = std::min (frames - filled, pendingFrames - pendingStart);
                for (int c = 0; c < channels; ++c)
                    chunk.copyFrom (c, filled, pending, c, pendingStart, n);
                pendingStart += n;
                filled += n;
                continue;
            }

            if (ended)
                break;

            pendingStart = pendingFrames = 0;
            const bool processed = FLAC__stream_decoder_process_single (decoder) != 0;
            if (! damageText.empty())
                return -1;

            const auto state = FLAC__stream_decoder_get_state (decoder);
            if (! processed || state == FLAC__STREAM_DECODER_END_OF_STREAM || state == FLAC__STREAM_DECODER_ABORTED)
                ended = true;
        }
        return filled;
    }

private:
    bool startDecoder (const juce::File& file, const std::string& name, std::string& error)
    {
        decoder = FLAC__stream_decoder_new();
        if (decoder == nullptr)
        {
            error = "cannot start a FLAC decoder for " + name;
            return false;
        }
        FLAC__stream_decoder_set_md5_checking (decoder, false);

        // Read through JUCE's stream rather than libFLAC's own stdio, which behaves as the C
        // runtime does: after a damaged frame libFLAC seeks back to look for the next one, and
        // the Windows runtime's 64-bit seek leaves the end-of-file mark set, so the rest of the
        // file would be taken for its end.
        input = std::make_unique<juce::FileInputStream> (file);
        if (input->failedToOpen()
            || FLAC__stream_decoder_init_stream (decoder, readCallback, seekCallback, tellCallback, lengthCallback, eofCallback,
                                                 writeCallback, metadataCallback, errorCallback, this)
                   != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        {
            error = "cannot read " + name;
            return false;
        }
        return true;
    }

    // The stream header (STREAMINFO) read, and checked before anything is sized from it.
    bool readStreamHeader (const std::string& name, std::string& error)
    {
        if (! FLAC__stream_decoder_process_until_end_of_metadata (decoder) || ! haveStreamInfo)
        {
            error = name + " is not a FLAC file that can be read: its stream header is missing or damaged";
            return false;
        }
        if (const auto problem = limitsProblem (channels, sampleRate); ! problem.empty())
        {
            error = name + " is corrupt or unsupported: " + problem;
            return false;
        }
        if (bits < 4 || bits > 32)
        {
            error = name + " is corrupt: its header claims " + std::to_string (bits) + "-bit samples";
            return false;
        }
        return true;
    }

    static FLAC__StreamDecoderReadStatus readCallback (const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client)
    {
        auto& in = *static_cast<FlacInput*> (client)->input;
        const int got = in.read (buffer, static_cast<int> (std::min<size_t> (*bytes, 1 << 20)));
        if (got < 0)
            return FLAC__STREAM_DECODER_READ_STATUS_ABORT;
        *bytes = static_cast<size_t> (got);
        return got == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
    }

    static FLAC__StreamDecoderSeekStatus seekCallback (const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client)
    {
        auto& in = *static_cast<FlacInput*> (client)->input;
        return offset <= static_cast<FLAC__uint64> (in.getTotalLength()) && in.setPosition (static_cast<juce::int64> (offset))
                   ? FLAC__STREAM_DECODER_SEEK_STATUS_OK
                   : FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    }

    static FLAC__StreamDecoderTellStatus tellCallback (const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client)
    {
        *offset = static_cast<FLAC__uint64> (static_cast<FlacInput*> (client)->input->getPosition());
        return FLAC__STREAM_DECODER_TELL_STATUS_OK;
    }

    static FLAC__StreamDecoderLengthStatus lengthCallback (const FLAC__StreamDecoder*, FLAC__uint64* length, void* client)
    {
        *length = static_cast<FLAC__uint64> (static_cast<FlacInput*> (client)->input->getTotalLength());
        return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
    }

    static FLAC__bool eofCallback (const FLAC__StreamDecoder*, void* client)
    {
        return static_cast<FlacInput*> (client)->input->isExhausted() ? 1 : 0;
    }

    static void metadataCallback (const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client)
    {
        auto& self = *static_cast<FlacInput*> (client);
        if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO || self.haveStreamInfo)
            return;

        const auto& info = metadata->data.stream_info;
        self.haveStreamInfo = true;
        self.channels = static_cast<int> (info.channels);
        self.sampleRate = static_cast<double> (info.sample_rate);
        self.bits = static_cast<int> (info.bits_per_sample);
        self.declaredFrames = info.total_samples > 0 ? static_cast<long long> (std::min<FLAC__uint64> (info.total_samples, 1ull << 62))
                                                     : -1;
    }

    static FLAC__StreamDecoderWriteStatus writeCallback (const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                                         const FLAC__int32* const buffer[], void* client)
    {
        auto& self = *static_cast<FlacInput*> (client);
        const auto& header = frame->header;

        if (static_cast<int> (header.channels) != self.channels || static_cast<int> (header.bits_per_sample) != self.bits
            || header.blocksize > 65536u)
            return self.fail ("a FLAC frame disagrees with the stream header");

        // After damage libFLAC finds the next frame and decodes on, but first hands over silence:
        // for a frame whose checksum failed, and for the samples that a gap in the frames' numbers
        // shows missing. Those are left out, and nothing stands in for what was lost; a frame
        // that decoded is the file's, as it passed both checksums.
        const int frames = static_cast<int> (header.blocksize);
        if (self.errorSeen)
        {
            self.damageSkipped = true;
            if (isSilent (buffer, self.channels, frames))
                return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
            self.errorSeen = false;
        }

        self.takeFrame (buffer, frames);
        return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
    }

    static bool isSilent (const FLAC__int32* const buffer[], int channelCount, int frames)
    {
        for (int c = 0; c < channelCount; ++c)
            for (int i = 0; i < frames; ++i)
                if (buffer[c][i] != 0)
                    return false;
        return true;
    }

    // Integers scaled as JUCE scales them (left-aligned to 32 bits, then 1 / 0x7fffffff), after
    // what is pending: a call that passes damage may hand over more than one frame.
    void takeFrame (const FLAC__int32* const buffer[], int frames)
    {
        if (pendingFrames + frames > pending.getNumSamples())
            pending.setSize (channels, pendingFrames + frames, true);
        const int shift = 32 - bits;
        constexpr float scale = 1.0f / static_cast<float> (0x7fffffff);
        for (int c = 0; c < channels; ++c)
        {
            auto* out = pending.getWritePointer (c) + pendingFrames;
            const auto* in = buffer[c];
            for (int i = 0; i < frames; ++i)
            {
                const auto aligned = static_cast<FLAC__int32> (static_cast<FLAC__uint32> (in[i]) << shift);
                out[i] = static_cast<float> (aligned) * scale;
            }
        }
        pendingFrames += frames;
    }

    static void errorCallback (const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client)
    {
        static_cast<FlacInput*> (client)->errorSeen = true;
    }

    FLAC__StreamDecoderWriteStatus fail (std::string why)
    {
        if (damageText.empty())
            damageText = std::move (why);
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }

    std::unique_ptr<juce::FileInputStream> input;
    FLAC__StreamDecoder* decoder = nullptr;
    juce::AudioBuffer<float> pending;
    int pendingStart = 0, pendingFrames = 0;
    bool haveStreamInfo = false, errorSeen = false, ended = false;
};
} // namespace

bool looksLikeFlac (const juce::File& file)
{
    juce::FileInputStream in (file);
    unsigned char head[10] {};
    if (in.failedToOpen() || in.read (head, 10) != 10)
        return false;

    juce::int64 start = 0;
    if (std::memcmp (head, "ID3", 3) == 0)
    {
        // An ID3v2 tag: ten bytes, then a size in four 7-bit bytes, then a footer when flagged.
        start = 10 + ((head[6] & 0x7f) << 21 | (head[7] & 0x7f) << 14 | (head[8] & 0x7f) << 7 | (head[9] & 0x7f))
                + ((head[5] & 0x10) != 0 ? 10 : 0);
        in.setPosition (start);
        if (in.read (head, 4) != 4)
            return false;
    }
    return std::memcmp (head, "fLaC", 4) == 0;
}

std::unique_ptr<InputAudio> openFlacInput (const juce::File& file, std::string& error)
{
    auto input = std::make_unique<FlacInput>();
    if (! input->open (file, error))
        return {};
    return input;
}
} // namespace kelvo::render
