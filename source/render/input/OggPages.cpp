#include "render/input/OggPages.h"

#include <cstdint>
#include <cstring>
#include <map>
#include <vector>

namespace kelvo::render
{
namespace
{
constexpr int pageHeaderBytes = 27;

uint32_t readLE32 (const unsigned char* bytes)
{
    return static_cast<uint32_t> (bytes[0]) | static_cast<uint32_t> (bytes[1]) << 8 | static_cast<uint32_t> (bytes[2]) << 16
           | static_cast<uint32_t> (bytes[3]) << 24;
}

// Ogg's page checksum: CRC-32 with polynomial 0x04c11db7, unreflected, starting from zero.
struct CrcTable
{
    uint32_t entries[256];
    CrcTable()
    {
        for (uint32_t i = 0; i < 256; ++i)
        {
            uint32_t value = i << 24;
            for (int bit = 0; bit < 8; ++bit)
                value = (value & 0x80000000u) != 0 ? (value << 1) ^ 0x04c11db7u : value << 1;
            entries[i] = value;
        }
    }
};

uint32_t pageChecksum (const unsigned char* page, size_t length)
{
    static const CrcTable table;
    uint32_t crc = 0;
    for (size_t i = 0; i < length; ++i)
    {
        // The checksum field itself counts as zeros.
        const unsigned char byte = i >= 22 && i < 26 ? 0 : page[i];
        crc = (crc << 8) ^ table.entries[((crc >> 24) ^ byte) & 0xffu];
    }
    return crc;
}

long long readLE64 (const unsigned char* bytes)
{
    return static_cast<long long> (static_cast<uint64_t> (readLE32 (bytes)) | static_cast<uint64_t> (readLE32 (bytes + 4)) << 32);
}

// More audio than any one page holds (255 packets of Vorbis's longest block, or of 120 ms Opus).
constexpr long long maxPageFrames = 1ll << 21;

// The length of the page at `page` when a whole page with a correct checksum is there, else 0.
size_t validPageLength (const unsigned char* page, size_t available)
{
    if (available < pageHeaderBytes || std::memcmp (page, "OggS", 4) != 0 || page[4] != 0)
        return 0;
    const size_t segments = page[26];
    if (available < pageHeaderBytes + segments)
        return 0;
    size_t length = pageHeaderBytes + segments;
    for (size_t i = 0; i < segments; ++i)
        length += page[pageHeaderBytes + i];
    if (length > available)
        return 0;

    return pageChecksum (page, length) == readLE32 (page + 22) ? length : 0;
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
    const auto startsWith = [&] (const char* magic, size_t length) {
        return packet + length <= head.size() && std::memcmp (head.data() + packet, magic, length) == 0;
    };
    if (startsWith ("\x01vorbis", 7))
        return OggCodec::vorbis;
    if (startsWith ("OpusHead", 8))
        return OggCodec::opus;
    return OggCodec::other;
}

OggPageCheck checkOggPages (const juce::File& file)
{
    OggPageCheck check;
    juce::MemoryMappedFile mapped (file, juce::MemoryMappedFile::readOnly);
    const auto* data = static_cast<const unsigned char*> (mapped.getData());
    const auto size = mapped.getSize();
    if (data == nullptr || size == 0)
    {
        check.cut = true;
        return check;
    }

    std::map<uint32_t, uint32_t> nextSequence;  // per stream serial number
    std::map<uint32_t, long long> lastPosition; // the granule position of each stream's last page that has one
    long long positionBefore = -1;              // of the last page's stream, before that page
    size_t lastAt = 0, lastLength = 0;
    size_t at = 0;
    bool lastWasEnd = false, skipping = false;
    while (at < size)
    {
        const auto length = validPageLength (data + at, size - at);
        if (length == 0)
        {
            // Not a page here: noise, or the start of a page cut off by the end of the file.
            skipping = true;
            ++at;
            continue;
        }
        if (skipping)
            check.damaged = true;
        skipping = false;

        const auto serial = readLE32 (data + at + 14);
        const auto sequence = readLE32 (data + at + 18);
        const auto expected = nextSequence.find (serial);
        const bool startsStream = (data[at + 5] & 0x02) != 0;
        if (expected != nextSequence.end() && startsStream)
            check.serialRepeated = true; // a new link, numbered from its own start
        else if (expected != nextSequence.end() && expected->second != sequence)
            check.damaged = true;
        nextSequence[serial] = sequence + 1;
        lastWasEnd = (data[at + 5] & 0x04) != 0;

        const auto known = lastPosition.find (serial);
        positionBefore = known != lastPosition.end() ? known->second : -1;
        if (const auto position = readLE64 (data + at + 6); position != -1)
            lastPosition[serial] = position;
        lastAt = at;
        lastLength = length;
        at += length;
    }
    if (lastLength > 0 && lastWasEnd)
    {
        // -1 says that no packet ends on the page; anything else must follow the page before.
        const auto position = readLE64 (data + lastAt + 6);
        const auto floor = std::max (0ll, positionBefore);
        if (position != -1 && (position < floor || position > floor + maxPageFrames))
        {
            check.endPositionDamaged = true;
            check.damagedEndPosition = position;
            check.lastPageStart = static_cast<long long> (lastAt);
            std::string page (reinterpret_cast<const char*> (data + lastAt), lastLength);
            auto* bytes = reinterpret_cast<unsigned char*> (page.data());
            const auto repaired = static_cast<uint64_t> (floor + maxPageFrames);
            for (int i = 0; i < 8; ++i)
                bytes[6 + i] = static_cast<unsigned char> (repaired >> (8 * i));
            const auto crc = pageChecksum (bytes, lastLength);
            for (int i = 0; i < 4; ++i)
                bytes[22 + i] = static_cast<unsigned char> (crc >> (8 * i));
            check.repairedLastPage = std::move (page);
        }
    }
    // Bytes after the last whole page are a page cut short, not damage inside the audio.
    check.cut = skipping || ! lastWasEnd;
    return check;
}
} // namespace kelvo::render
