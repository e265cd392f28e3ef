/*
 * Decodes Ogg Opus into packets of float audio for the shared packet reading in PacketInput.
 * Opening checks the file's pages, opens libopusfile on a stream that overlays any repaired last
 * page, and decodes one packet to prove there is audio. After that, each refill goes through
 * decodeMore(), which calls readPacket() and then takePacket(), passing samples from the
 * interleaved buffer to the planar one. The three callbacks give the library its only access to
 * the file.
 */
#include "render/input/OpusInput.h"

#include "render/input/OggPacketInput.h"

#include <opusfile.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace kelvo::render
{
namespace
{
// Opus decodes at this rate whatever the original's was.
constexpr int opusRate = 48000;
// The longest Opus packet: 120 ms.
constexpr int maxPacketFrames = opusRate * 120 / 1000;
// The file is read through a stream of ours, which opens any path the system can name.
int readBytes (void* source, unsigned char* destination, int bytes)
{
    // A request is capped at 1 MiB; the library accepts fewer bytes than it asked for, and takes 0
    // as the end and a negative value as a failed read.
    const int got = static_cast<juce::InputStream*> (source)->read (destination, std::min (bytes, 1 << 20));
    return got < 0 ? -1 : got;
}

int seekTo (void* source, opus_int64 offset, int whence)
{
    return seekOggStream (source, offset, whence);
}

opus_int64 tellPosition (void* source)
{
    return static_cast<opus_int64> (static_cast<juce::InputStream*> (source)->getPosition());
}

class OpusInput final : public OggPacketInput
{
public:
    ~OpusInput() override
    {
        // Freed here, before the members go, because the decoder still points at the stream. It is
        // null when open() failed early.
        if (opus != nullptr)
            op_free (opus);
    }

    bool open (const juce::File& file, std::string& error)
    {
        formatName = "Ogg Opus";
        const auto name = describeInput (file);

        // Must come first: the overlay below and the length note tested later both come from this
        // check.
        checkPages (file);
        stream = openRepairedStream (file);
        if (stream->failedToOpen())
        {
            error = "cannot read " + name + ": " + stream->getStatus().getErrorMessage().toStdString();
            return false;
        }
        int status = 0;
        // With no close callback, the stream stays ours to destroy.
        const OpusFileCallbacks callbacks { readBytes, seekTo, tellPosition, nullptr };
        opus = op_open_callbacks (stream.get(), &callbacks, nullptr, 0, &status);
        if (opus == nullptr)
        {
            error = status == OP_EREAD ? "cannot read " + name
                                       : name + " holds no Ogg Opus audio that can be decoded (its headers are missing or damaged)";
            return false;
        }

        const int channelCount = op_channel_count (opus, -1);
        if (const auto problem = limitsProblem (channelCount, opusRate); ! problem.empty())
        {
            error = name + " is corrupt or unsupported: " + problem;
            return false;
        }
        channels = channelCount;
        sampleRate = opusRate;
        bits = 24;
        isFloat = false;
        const auto total = op_pcm_total (opus, -1);
        // With a damaged end position, the total would be worked out from the substituted one, so
        // -1 is given instead.
        declaredFrames = total >= 0 && lengthNote.empty() ? static_cast<long long> (total) : -1;

        // 5760 frames per channel, so 11520 floats for stereo: any packet fits whole.
        interleaved.resize (static_cast<size_t> (maxPacketFrames * channels));
        pending.setSize (channels, maxPacketFrames);
        // The packet decoded here stays in pending, and the first read() starts with it.
        if (! decodeMore())
        {
            error = name + " holds no Ogg Opus audio that can be decoded";
            return false;
        }
        return true;
    }

private:
    long readPacket (int& link) override { return op_read_float (opus, interleaved.data(), static_cast<int> (interleaved.size()), &link); }

    // A packet that does not decode is passed over as a hole is.
    bool isHole (long error) const override { return error == OP_HOLE || error == OP_EBADPACKET; }

    bool takePacket (long frames, int link) override
    {
        if (op_channel_count (opus, link) != channels)
        {
            stopReason = "a chained stream inside it changes the channel count";
            return false;
        }
        const int n = std::min (static_cast<int> (frames), maxPacketFrames);
        for (int c = 0; c < channels; ++c)
        {
            auto* out = pending.getWritePointer (c);
            // In stereo, frame 3 of channel 1 comes from index 7.
            for (int i = 0; i < n; ++i)
                out[i] = interleaved[static_cast<size_t> (i * channels + c)];
        }
        pendingFrames = n;
        return true;
    }

    std::unique_ptr<OverlaidStream> stream;
    OggOpusFile* opus = nullptr;
    std::vector<float> interleaved;
};
} // namespace

std::unique_ptr<InputAudio> openOpusInput (const juce::File& file, std::string& error)
{
    auto input = std::make_unique<OpusInput>();
    if (! input->open (file, error))
        return {};
    return input;
}
} // namespace kelvo::render
