#include "render/input/Mp3Input.h"
#include "render/input/PacketInput.h"

#include <mpg123.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kelvo::render
{
namespace
{
// One frame of any layer holds at most 1152 samples per channel; room to spare for what the
// decoder might hand over on a malformed stream.
constexpr int pendingCapacity = 4608;
// More than a frame can reach back into the ones before it (511 bytes).
constexpr long long maxReservoir = 4096;
// Frames of exact silence on every channel that a granule carrying data does not decode to by chance.
constexpr int maxSilenceWithData = 32;
// Far above full scale (+24 dB): the overshoot a lossy encoder leaves is a few dB at most.
constexpr float maxDecodedLevel = 16.0f;

class Mp3Input final : public PacketInput
{
public:
    ~Mp3Input() override
    {
        if (handle != nullptr)
        {
            mpg123_close (handle);
            mpg123_delete (handle);
        }
    }

    bool open (const juce::File& file, std::string& error)
    {
        formatName = "MP3";
        const auto name = describeInput (file);
        source = file;
        fileSize = file.getSize();

        if (! startDecoder (name, error) || ! readStreamFormat (name, error))
            return false;
        declaredFrames = statedLength();

        pending.setSize (channels, pendingCapacity);
        if (! decodeMore())
        {
            error = name + " holds no MP3 audio that can be decoded";
            return false;
        }
        return true;
    }

private:
    bool startDecoder (const std::string& name, std::string& error)
    {
        int status = MPG123_OK;
        handle = mpg123_new (nullptr, &status);
        if (handle == nullptr)
        {
            error = "cannot start an MP3 decoder for " + name;
            return false;
        }

        // Quiet: the library would otherwise print its own notes on damaged frames. Resyncing
        // without a limit is what lets the audio after a damaged stretch be found at all.
        mpg123_param (handle, MPG123_ADD_FLAGS, MPG123_GAPLESS | MPG123_QUIET, 0.0);
        mpg123_param (handle, MPG123_RESYNC_LIMIT, -1, 0.0);
        mpg123_format_none (handle);
        mpg123_format2 (handle, 0, MPG123_MONO | MPG123_STEREO, MPG123_ENC_FLOAT_32);

        if (mpg123_open (handle, source.getFullPathName().toRawUTF8()) != MPG123_OK)
        {
            error = "cannot read " + name;
            return false;
        }
        return true;
    }

    // The first frame's rate and channel count are the stream's; that frame is decoded first.
    bool readStreamFormat (const std::string& name, std::string& error)
    {
        const int first = mpg123_framebyframe_next (handle);
        long rate = 0;
        int channelCount = 0, encoding = 0;
        if ((first != MPG123_OK && first != MPG123_NEW_FORMAT)
            || mpg123_getformat (handle, &rate, &channelCount, &encoding) != MPG123_OK)
        {
            error = name + " holds no MP3 audio that can be decoded";
            return false;
        }
        framePending = true;

        if (const auto problem = limitsProblem (channelCount, static_cast<double> (rate)); ! problem.empty())
        {
            error = name + " is corrupt or unsupported: " + problem;
            return false;
        }
        channels = channelCount;
        sampleRate = static_cast<double> (rate);
        streamRate = rate;
        // Decoded audio has no word length of its own: 24 bits keep everything a lossy codec kept.
        bits = 24;
        isFloat = false;
        return true;
    }

    // Only a LAME header (which also states the encoder's delay) makes the length exact;
    // otherwise the library guesses it from the file's size, which is no statement of the file's.
    long long statedLength()
    {
        long encoderDelay = -1;
        mpg123_getstate (handle, MPG123_ENC_DELAY, &encoderDelay, nullptr);
        const auto length = static_cast<long long> (mpg123_length (handle));
        return encoderDelay >= 0 && length >= 0 ? length : -1;
    }

    // Decodes frames until one yields audio of the stream's own format; false at the end.
    bool decodeMore() override
    {
        while (! ended)
        {
            if (! framePending && ! parseNextFrame())
                break;
            framePending = false;

            const bool decodable = frameHasItsData();
            unsigned char* audio = nullptr;
            size_t bytes = 0;
            off_t number = 0;
            if (mpg123_framebyframe_decode (handle, &number, &audio, &bytes) != MPG123_OK)
            {
                ended = true;
                break;
            }

            // A sync word found inside damage can parse as a frame of another rate or channel
            // count; such frames, and frames whose data went with the damage (the decoder gives
            // silence for those), are not the file's audio.
            if (foreignFormat || ! decodable)
            {
                damageSkipped = true;
                continue;
            }
            if (takeFrame (audio, bytes))
                return true;
        }
        return false;
    }

    // Finds the next frame and notes whether it changes the format; false at the end.
    bool parseNextFrame()
    {
        const int status = mpg123_framebyframe_next (handle);
        if (status == MPG123_NEW_FORMAT)
        {
            long rate = 0;
            int channelCount = 0, encoding = 0;
            mpg123_getformat (handle, &rate, &channelCount, &encoding);
            foreignFormat = rate != streamRate || channelCount != channels;
        }
        else if (status != MPG123_OK)
        {
            ended = true; // the end, or nothing more the decoder can find
            cutShort = declaredFrames < 0 && partFrameAtEnd();
            return false;
        }
        return true;
    }

    // Moves a decoded frame's interleaved floats into pending; false when it holds no audio to
    // deliver (the encoder's delay, trimmed, or more than any frame can hold).
    bool takeFrame (const unsigned char* audio, size_t bytes)
    {
        const auto frameCount = bytes / (sizeof (float) * static_cast<size_t> (channels));
        if (frameCount == 0 || audio == nullptr)
            return false;
        if (frameCount > static_cast<size_t> (pendingCapacity))
        {
            damageSkipped = true;
            return false;
        }

        const auto* samples = reinterpret_cast<const float*> (audio);
        const int n = static_cast<int> (frameCount);
        for (int c = 0; c < channels; ++c)
        {
            auto* out = pending.getWritePointer (c);
            for (int i = 0; i < n; ++i)
                out[i] = samples[i * channels + c];
        }
        pendingFrames = n;
        dropInventedSilence();
        delivered = true;
        return pendingFrames > 0;
    }

    // libmpg123 hands over silence for a granule (or a whole frame) it cannot decode: damaged
    // side information, Huffman data or scale factors, or a bit reservoir that reaches into
    // damage. Such a stretch is exactly zero on every channel right after audio that was not: a
    // decoder's filters ring on for more than a granule after real audio, so genuine digital
    // silence only starts after a granule that already ends in zeros. Those stretches are left
    // out, and the ones that follow them until audio comes back.
    void dropInventedSilence()
    {
        // Granules are counted from the frame's start, but from its end in the first frame
        // delivered, whose start the encoder's delay has trimmed.
        const int unit = granuleFrames > 0 ? granuleFrames : pendingFrames;
        const int first = delivered ? 0 : pendingFrames % unit;
        const int units = (pendingFrames - first + unit - 1) / unit + (first > 0 ? 1 : 0);
        int kept = 0;
        for (int start = 0, index = delivered ? 0 : granulesPerFrame - units; start < pendingFrames; ++index)
        {
            const int length = std::min (start == 0 && first > 0 ? first : unit, pendingFrames - start);
            // A granule that carries data decodes to sound all through: silence in it is the
            // decoder's. And damaged side information (a global gain of 255) decodes to values
            // far beyond anything an encoder writes.
            const bool claimsData = granuleFrames > 0 && index >= 0 && index < granulesPerFrame && granuleHasData[index];
            const bool silent = isSilent (start, length);
            if ((silent && (lastEndedInSound || inventing)) || (claimsData && longestSilence (start, length) >= maxSilenceWithData)
                || beyondAnyLevel (start, length))
            {
                inventing = true;
                damageSkipped = true;
            }
            else
            {
                inventing = false;
                lastEndedInSound = ! isSilent (start + length - 1, 1);
                if (kept != start)
                    for (int c = 0; c < channels; ++c)
                        std::memmove (pending.getWritePointer (c) + kept, pending.getReadPointer (c) + start,
                                      sizeof (float) * static_cast<size_t> (length));
                kept += length;
            }
            start += length;
        }
        pendingFrames = kept;
    }

    // Which granules the side information says carry spectral data (part2_3_length, the first
    // 12 bits of each granule's entry for a channel): audio that decodes to silence, that is not.
    void noteGranulesWithData (const unsigned char* sideInfo, bool mpeg1, int channelCount)
    {
        const auto bitsAt = [sideInfo] (int first, int count) {
            unsigned value = 0;
            for (int bit = first; bit < first + count; ++bit)
                value = value << 1 | ((sideInfo[bit / 8] >> (7 - bit % 8)) & 1u);
            return value;
        };
        // main_data_begin, the private bits and (MPEG-1) scfsi come first.
        const int entriesStart = mpeg1 ? 9 + (channelCount == 1 ? 5 : 3) + 4 * channelCount : 8 + channelCount;
        const int entryBits = mpeg1 ? 59 : 63;
        granulesPerFrame = mpeg1 ? 2 : 1;
        for (int granule = 0; granule < granulesPerFrame; ++granule)
        {
            granuleHasData[granule] = false;
            for (int c = 0; c < channelCount; ++c)
                granuleHasData[granule] = granuleHasData[granule] || bitsAt (entriesStart + (granule * channelCount + c) * entryBits, 12) != 0;
        }
    }

    // The longest run of frames from `start` that are exactly zero on every channel.
    int longestSilence (int start, int length) const
    {
        int longest = 0, run = 0;
        for (int i = start; i < start + length; ++i)
        {
            run = isSilent (i, 1) ? run + 1 : 0;
            longest = std::max (longest, run);
        }
        return longest;
    }

    bool beyondAnyLevel (int start, int length) const
    {
        for (int c = 0; c < channels; ++c)
        {
            const auto* samples = pending.getReadPointer (c) + start;
            for (int i = 0; i < length; ++i)
                if (! (std::abs (samples[i]) <= maxDecodedLevel))
                    return true;
        }
        return false;
    }

    bool isSilent (int start, int length) const
    {
        for (int c = 0; c < channels; ++c)
        {
            const auto* samples = pending.getReadPointer (c) + start;
            for (int i = 0; i < length; ++i)
                if (samples[i] != 0.0f)
                    return false;
        }
        return true;
    }

    // Whether bytes after the last whole frame are the start of another rather than a tag: the
    // file was cut inside a frame. (With a LAME header, the declared length already tells.)
    bool partFrameAtEnd() const
    {
        if (nextFramePosition < 0 || nextFramePosition >= fileSize)
            return false;
        juce::FileInputStream in (source);
        char tail[11] {};
        if (in.failedToOpen() || ! in.setPosition (nextFramePosition))
            return false;
        const int got = in.read (tail, sizeof (tail));
        const auto startsWith = [&] (const char* tag, int length) { return got >= length && std::memcmp (tail, tag, static_cast<size_t> (length)) == 0; };
        return ! (startsWith ("TAG", 3) || startsWith ("APETAGEX", 8) || startsWith ("LYRICSBEGIN", 11));
    }

    // Whether the frame just parsed can be decoded as the file's: a layer III frame may start its
    // data in the frames before it (the bit reservoir), which are gone when bytes were skipped.
    bool frameHasItsData()
    {
        unsigned long header = 0;
        unsigned char* body = nullptr;
        size_t bodyBytes = 0;
        if (mpg123_framedata (handle, &header, &body, &bodyBytes) != MPG123_OK || body == nullptr)
            return false;

        const auto position = static_cast<long long> (mpg123_framepos (handle));
        if (nextFramePosition < 0)
        {
            // The library decodes the frames before the first one it delivers by itself (where the
            // encoder's delay is longer than a frame): their data is there for this one.
            reservoir = mpg123_tellframe (handle) > 0 ? maxReservoir : 0;
        }
        else if (position != nextFramePosition)
        {
            reservoir = 0;
            damageSkipped = true;
        }
        nextFramePosition = position + 4 + static_cast<long long> (bodyBytes);

        const bool layer3 = ((header >> 17) & 3u) == 1u;
        const bool mpeg1 = ((header >> 19) & 3u) == 3u;
        granuleFrames = layer3 ? 576 : 0;
        if (! layer3)
            return true;

        const bool mono = ((header >> 6) & 3u) == 3u;
        const size_t crcBytes = ((header >> 16) & 1u) == 0u ? 2 : 0;
        const size_t sideInfoBytes = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
        if (bodyBytes < crcBytes + sideInfoBytes)
        {
            reservoir = 0;
            return false;
        }

        const unsigned mainDataBegin = mpeg1 ? (static_cast<unsigned> (body[crcBytes]) << 1 | body[crcBytes + 1] >> 7)
                                             : static_cast<unsigned> (body[crcBytes]);
        noteGranulesWithData (body + crcBytes, mpeg1, mono ? 1 : 2);
        const bool complete = mainDataBegin <= reservoir;
        reservoir = std::min<long long> (reservoir + static_cast<long long> (bodyBytes - crcBytes - sideInfoBytes), maxReservoir);
        return complete;
    }

    mpg123_handle* handle = nullptr;
    juce::File source;
    long long fileSize = 0;
    long streamRate = 0;
    bool framePending = false, foreignFormat = false, ended = false;
    long long nextFramePosition = -1, reservoir = 0;
    // The frames of a layer III granule; 0 for the other layers, where a frame is the unit.
    int granuleFrames = 0, granulesPerFrame = 1;
    bool granuleHasData[2] {};
    bool delivered = false, lastEndedInSound = false, inventing = false;
};
} // namespace

std::unique_ptr<InputAudio> openMp3Input (const juce::File& file, std::string& error)
{
    auto input = std::make_unique<Mp3Input>();
    if (! input->open (file, error))
        return {};
    return input;
}
} // namespace kelvo::render
