#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace kelvo::render
{
// A file read with a stretch of it replaced by other bytes of the same length (a repaired page),
// so that a decoder reading through it sees the repair and the file stays as it is.
class OverlaidStream final : public juce::InputStream
{
public:
    OverlaidStream (const juce::File& file, long long overlayStart, std::string overlayBytes)
        : source (file),
          start (overlayStart),
          overlay (std::move (overlayBytes))
    {
    }

    bool failedToOpen() const { return source.failedToOpen(); }
    juce::Result getStatus() const { return source.getStatus(); }

    juce::int64 getTotalLength() override { return source.getTotalLength(); }
    bool isExhausted() override { return source.isExhausted(); }
    juce::int64 getPosition() override { return source.getPosition(); }
    bool setPosition (juce::int64 position) override { return source.setPosition (position); }

    int read (void* destination, int bytes) override
    {
        const auto from = source.getPosition();
        const int got = source.read (destination, bytes);
        if (got <= 0 || overlay.empty())
            return got;
        const auto first = std::max<long long> (from, start);
        const auto end = std::min<long long> (from + got, start + static_cast<long long> (overlay.size()));
        if (first < end)
            std::memcpy (static_cast<char*> (destination) + (first - from), overlay.data() + (first - start), static_cast<size_t> (end - first));
        return got;
    }

private:
    juce::FileInputStream source;
    long long start;
    std::string overlay;
};
} // namespace kelvo::render
