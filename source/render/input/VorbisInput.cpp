/*
 * Decodes Ogg Vorbis through libvorbisfile, which pulls its bytes from a JUCE stream by way of
 * three callbacks. open checks the pages, opens the stream, takes the format from the first link
 * and decodes once, so a file that yields no audio is refused at once. After that, readPacket
 * leaves a pointer to the decoder's samples and takePacket copies them into pending, so the two
 * must run in turn. Each packet's link is compared with the format open recorded, as the output
 * cannot change it midway.
 */
#include "render/input/VorbisInput.h"

#include "render/input/OggPacketInput.h"

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>

namespace kelvo::render
{
namespace
{
// The file is read through JUCE's stream, which opens any path the system can name.
size_t readBytes (void* destination, size_t size, size_t count, void* source)
{
    // A request is limited to 1 MiB, which also lets it fit JUCE's int; the decoder simply asks
    // again for the rest. As with fread, the result counts whole items and 0 means end or failure.
    const auto wanted = std::min<size_t> (size * count, 1 << 20);
    if (size == 0 || wanted == 0)
        return 0;
    const int got = static_cast<juce::InputStream*> (source)->read (destination, static_cast<int> (wanted));
    return got > 0 ? static_cast<size_t> (got) / size : 0;
}

int seekTo (void* source, ogg_int64_t offset, int whence)
{
    return seekOggStream (source, offset, whence);
}

long tellPosition (void* source)
{
    return static_cast<long> (static_cast<juce::InputStream*> (source)->getPosition());
}

class VorbisInput final : public OggPacketInput
{
public:
    ~VorbisInput() override
    {
        // The decoder's state exists only after a successful open, and it is cleared here while
        // the stream it points to is still alive.
        if (opened)
            ov_clear (&vorbis);
    }

    bool open (const juce::File& file, std::string& error)
    {
        formatName = "Ogg Vorbis";
        const auto name = describeInput (file);

        checkPages (file);
        stream = openRepairedStream (file);
        if (stream->failedToOpen())
        {
            error = "cannot read " + name + ": " + stream->getStatus().getErrorMessage().toStdString();
            return false;
        }

        // Read as a stream, link after link, where libvorbisfile's search for the links by serial
        // number would lose those whose number an earlier link had; the length is then unknown.
        holesMarkLinks = repeatsSerial();
        // A null seek callback makes libvorbisfile treat the source as unseekable. The null close
        // callback leaves the stream to its unique_ptr, so it is not closed twice.
        const ov_callbacks callbacks { readBytes, holesMarkLinks ? nullptr : seekTo, nullptr, tellPosition };
        if (ov_open_callbacks (stream.get(), &vorbis, nullptr, 0, callbacks) != 0)
        {
            error = name + " holds no Ogg Vorbis audio that can be decoded (its headers are missing or damaged)";
            return false;
        }
        opened = true;

        const auto* info = ov_info (&vorbis, -1);
        if (info == nullptr)
        {
            error = name + " holds no Ogg Vorbis audio that can be decoded";
            return false;
        }
        if (const auto problem = limitsProblem (info->channels, static_cast<double> (info->rate)); ! problem.empty())
        {
            error = name + " is corrupt or unsupported: " + problem;
            return false;
        }
        channels = info->channels;
        sampleRate = static_cast<double> (info->rate);
        streamRate = info->rate;
        bits = 24;
        isFloat = false;
        // Where the last page says the audio ends: a damaged stretch is what falls short of it.
        const auto total = ov_pcm_total (&vorbis, -1);
        // An unseekable stream makes ov_pcm_total return a negative error code, which becomes -1
        // for an unknown length.
        declaredFrames = total >= 0 && lengthNote.empty() ? static_cast<long long> (total) : -1;

        // Must come before the first decode: readPacket asks for as many frames as this buffer
        // holds.
        pending.setSize (channels, 8192);
        if (! decodeMore())
        {
            error = name + " holds no Ogg Vorbis audio that can be decoded";
            return false;
        }
        return true;
    }

private:
    long readPacket (int& link) override { return ov_read_float (&vorbis, &samples, pending.getNumSamples(), &link); }

    bool isHole (long error) const override { return error == OV_HOLE; }

    bool takePacket (long frames, int link) override
    {
        const auto* info = ov_info (&vorbis, link);
        // The decoder supplies one pointer per channel of the link, so copying with another link's
        // channel count could run past them. The rate is compared as the decoder's own integer,
        // not as the converted double.
        if (info == nullptr || info->channels != channels || info->rate != streamRate)
        {
            stopReason = "a chained stream inside it changes the channel count or the sample rate";
            return false;
        }
        const int n = static_cast<int> (std::min<long> (frames, pending.getNumSamples()));
        // Copied at once because the samples belong to the decoder and hold only until its next
        // read.
        for (int c = 0; c < channels; ++c)
            pending.copyFrom (c, 0, samples[c], n);
        pendingFrames = n;
        return true;
    }

    std::unique_ptr<OverlaidStream> stream;
    OggVorbis_File vorbis {};
    float** samples = nullptr; // the decoder's own buffer, as the last read left it
    bool opened = false;
    long streamRate = 0;
};
} // namespace

std::unique_ptr<InputAudio> openVorbisInput (const juce::File& file, std::string& error)
{
    auto input = std::make_unique<VorbisInput>();
    if (! input->open (file, error))
        return {};
    return input;
}
} // namespace kelvo::render
