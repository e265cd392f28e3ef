#include "render/input/MpegFrames.h"

#include <array>
#include <cstring>
#include <vector>

namespace kelvo::render
{
namespace
{
// How far into the audio a run of frames may start (after damage at the start, say), and how
// much more is read for the frames of the run.
constexpr juce::int64 searchBytes = 64 * 1024;
constexpr juce::int64 runBytes = 16 * 1024;
constexpr int framesInARun = 3;

// The file's bytes from `start` on, as many as there are up to `count`.
std::vector<unsigned char> bytesAt (juce::FileInputStream& in, juce::int64 start, juce::int64 count)
{
    std::vector<unsigned char> bytes (static_cast<size_t> (count));
    if (! in.setPosition (start))
        return {};
    const int got = in.read (bytes.data(), static_cast<int> (count));
    bytes.resize (static_cast<size_t> (std::max (0, got)));
    return bytes;
}

// Where the audio starts: past every ID3v2 tag (10-byte header, a size in 7-bit bytes, and a
// footer of 10 more when its flag is set).
juce::int64 audioStart (juce::FileInputStream& in)
{
    juce::int64 position = 0;
    for (int tags = 0; tags < 16; ++tags)
    {
        const auto header = bytesAt (in, position, 10);
        if (header.size() < 10 || std::memcmp (header.data(), "ID3", 3) != 0)
            break;
        const juce::int64 size = (header[6] & 0x7f) << 21 | (header[7] & 0x7f) << 14 | (header[8] & 0x7f) << 7 | (header[9] & 0x7f);
        position += 10 + size + ((header[5] & 0x10) != 0 ? 10 : 0);
    }
    return position;
}

// One kind of frame header: what it says and what the frame after it must share.
struct FrameHeader
{
    bool valid = false;
    int length = 0;                // 0 for MPEG audio's free format, whose frames state no length
    unsigned sameInEveryFrame = 0; // the header's bits that the stream's frames share
};

// MPEG audio layer I, II or III: the sync, then version, layer, bit rate, rate, padding.
FrameHeader mpegHeader (const unsigned char* b)
{
    FrameHeader header;
    if (b[0] != 0xff || (b[1] & 0xe0) != 0xe0)
        return header;
    const int version = (b[1] >> 3) & 3;     // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
    const int layer = 4 - ((b[1] >> 1) & 3); // 4 is the reserved 00 (ADTS uses it)
    const int bitRateIndex = b[2] >> 4;
    const int rateIndex = (b[2] >> 2) & 3;
    if (version == 1 || layer == 4 || bitRateIndex == 15 || rateIndex == 3)
        return header;

    // kbit/s by layer: MPEG-1's, then MPEG-2's and 2.5's (whose layers II and III share one).
    static constexpr int mpeg1Rates[3][15] = { { 0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448 },
                                               { 0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384 },
                                               { 0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320 } };
    static constexpr int mpeg2Rates[2][15] = { { 0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256 },
                                               { 0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160 } };
    static constexpr int sampleRates[3] = { 44100, 48000, 32000 };
    const int sampleRate = sampleRates[rateIndex] >> (version == 3 ? 0 : version == 2 ? 1
                                                                                      : 2);
    const int kbps = version == 3 ? mpeg1Rates[layer - 1][bitRateIndex] : mpeg2Rates[layer == 1 ? 0 : 1][bitRateIndex];
    const int padding = (b[2] >> 1) & 1;

    header.valid = true;
    if (layer == 1)
        header.length = (12 * kbps * 1000 / sampleRate + padding) * 4;
    else
        header.length = (layer == 3 && version != 3 ? 72 : 144) * kbps * 1000 / sampleRate + padding;
    header.sameInEveryFrame = static_cast<unsigned> (b[1]) << 8 | (b[2] & 0x0cu) | (kbps == 0 ? 0x10000u : 0u);
    return header;
}

// ADTS: the sync, layer 00, a sampling frequency index up to 12 and the frame's own length.
FrameHeader adtsHeader (const unsigned char* b)
{
    FrameHeader header;
    if (b[0] != 0xff || (b[1] & 0xf6) != 0xf0)
        return header;
    const int frequencyIndex = (b[2] >> 2) & 0x0f;
    const int length = (b[3] & 3) << 11 | b[4] << 3 | b[5] >> 5;
    if (frequencyIndex > 12 || length < 7)
        return header;
    header.valid = true;
    header.length = length;
    header.sameInEveryFrame = static_cast<unsigned> (b[1] & 0xf8) << 8 | (b[2] & 0xfcu);
    return header;
}

bool isClosingTag (const unsigned char* b, size_t available)
{
    const auto is = [&] (const char* tag, size_t length) { return available >= length && std::memcmp (b, tag, length) == 0; };
    return is ("TAG", 3) || is ("APETAGEX", 8) || is ("LYRICSBEGIN", 11);
}

// Whether frames of one stream follow one another from `at`: a run of them, or, from the audio's
// start, as many as there are up to the file's end or its closing tag (a file of a frame or two).
// A free-format frame runs to the next header like it.
bool runStartsAt (const std::vector<unsigned char>& bytes, size_t realSize, size_t at, juce::int64 bytesStart, juce::int64 fileSize,
                  FrameHeader (*headerAt) (const unsigned char*))
{
    constexpr size_t headerBytes = 7;
    const auto first = headerAt (bytes.data() + at);
    if (! first.valid)
        return false;

    size_t position = at;
    for (int frame = 0; frame < framesInARun; ++frame)
    {
        const auto header = headerAt (bytes.data() + position);
        if (! header.valid || header.sameInEveryFrame != first.sameInEveryFrame)
            return false;

        auto next = position + static_cast<size_t> (header.length);
        if (header.length == 0)
        {
            // Free format: the next frame is where the next header like this one is.
            next = position + 1;
            while (next + headerBytes <= realSize && headerAt (bytes.data() + next).sameInEveryFrame != first.sameInEveryFrame)
                ++next;
        }

        if (bytesStart + static_cast<juce::int64> (next + headerBytes) > fileSize)
            return at == 0; // the last frame, whole or cut
        if (next + headerBytes > realSize)
            return false;
        if (isClosingTag (bytes.data() + next, realSize - next))
            return at == 0;
        position = next;
    }
    return true;
}

// A run of frames starting within `searchBytes` of the audio's start (only at its start when
// `onlyAtStart`).
bool hasFrameRun (const juce::File& file, FrameHeader (*headerAt) (const unsigned char*), bool onlyAtStart)
{
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return false;
    const auto start = audioStart (in);
    const auto fileSize = in.getTotalLength();
    auto bytes = bytesAt (in, start, searchBytes + runBytes);
    const auto realSize = bytes.size();
    const auto searchEnd = std::min<size_t> (onlyAtStart ? 1 : static_cast<size_t> (searchBytes), realSize);
    bytes.resize (realSize + 16, 0); // so that a header read at the end stays inside

    for (size_t at = 0; at < searchEnd; ++at)
        if (runStartsAt (bytes, realSize, at, start, fileSize, headerAt))
            return true;
    return false;
}
} // namespace

bool looksLikeMpegAudio (const juce::File& file)
{
    return startsLikeMpegAudio (file) && hasFrameRun (file, mpegHeader, false);
}

bool startsLikeMpegAudio (const juce::File& file)
{
    juce::FileInputStream in (file);
    const auto bytes = in.failedToOpen() ? std::vector<unsigned char>() : bytesAt (in, 0, 3);
    if (bytes.size() < 2)
        return false;
    return (bytes.size() == 3 && std::memcmp (bytes.data(), "ID3", 3) == 0)
           || (bytes[0] == 0xff && (bytes[1] & 0xe0) == 0xe0 && (bytes[1] & 0x06) != 0);
}

bool looksLikeAac (const juce::File& file)
{
    juce::FileInputStream in (file);
    const auto head = in.failedToOpen() ? std::vector<unsigned char>() : bytesAt (in, 4, 4);
    if (head.size() == 4 && std::memcmp (head.data(), "ftyp", 4) == 0)
        return true;
    return hasFrameRun (file, adtsHeader, true);
}
} // namespace kelvo::render
