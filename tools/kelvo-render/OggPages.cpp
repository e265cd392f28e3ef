#include "kelvo-render/OggPages.h"

#include <cstring>
#include <vector>

namespace kelvo::render
{
namespace
{
constexpr int pageHeaderBytes = 27;
// The largest page there can be: a full segment table of 255 segments of 255 bytes.
constexpr int maxPageBytes = pageHeaderBytes + 255 + 255 * 255;

// The page that starts at `at` in `data`, if its header is whole: its length in bytes, or 0.
size_t pageLength (const std::vector<unsigned char>& data, size_t at)
{
    if (at + pageHeaderBytes > data.size() || std::memcmp (data.data() + at, "OggS", 4) != 0 || data[at + 4] != 0)
        return 0;
    const size_t segments = data[at + 26];
    if (at + pageHeaderBytes + segments > data.size())
        return 0;
    size_t length = pageHeaderBytes + segments;
    for (size_t i = 0; i < segments; ++i)
        length += data[at + pageHeaderBytes + i];
    return length;
}
} // namespace

OggCodec oggCodec (const juce::File& file)
{
    juce::FileInputStream in (file);
    std::vector<unsigned char> head (pageHeaderBytes + 255 + 8);
    if (in.failedToOpen())
        return OggCodec::other;
    head.resize (static_cast<size_t> (std::max (0, in.read (head.data(), static_cast<int> (head.size())))));
    if (head.size() < pageHeaderBytes || std::memcmp (head.data(), "OggS", 4) != 0)
        return OggCodec::other;

    const size_t packet = pageHeaderBytes + head[26];
    const auto startsWith = [&] (const char* magic, size_t length)
    {
        return packet + length <= head.size() && std::memcmp (head.data() + packet, magic, length) == 0;
    };
    if (startsWith ("\x01vorbis", 7))
        return OggCodec::vorbis;
    if (startsWith ("OpusHead", 8))
        return OggCodec::opus;
    return OggCodec::other;
}

bool oggEndsWithStreamEnd (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return false;
    const auto size = in.getTotalLength();
    const auto start = std::max<juce::int64> (0, size - maxPageBytes);
    std::vector<unsigned char> tail (static_cast<size_t> (size - start));
    in.setPosition (start);
    if (in.read (tail.data(), static_cast<int> (tail.size())) != static_cast<int> (tail.size()))
        return false;

    // The last page is the one whose length reaches exactly to the end of the file.
    for (size_t at = tail.size() >= pageHeaderBytes ? tail.size() - pageHeaderBytes + 1 : 0; at-- > 0;)
    {
        if (tail[at] != 'O')
            continue;
        const auto length = pageLength (tail, at);
        if (length != 0 && at + length == tail.size())
            return (tail[at + 5] & 0x04) != 0;
    }
    return false;
}
} // namespace kelvo::render
