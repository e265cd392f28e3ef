/*
 * Writes WAV samples behind a header that is written twice. The constructor puts down a header
 * with zero sizes, write() appends packed samples and counts bytes and frames, and the destructor
 * goes back and writes the header again with the final counts. Both headers have the same length,
 * because it depends on the channel count and sample format alone, so the second never touches the
 * samples. This needs a stream that can seek.
 */
#include "render/output/WavOutput.h"

#include <array>
#include <cstring>
#include <vector>

namespace kelvo::render
{
namespace
{
constexpr std::uint16_t pcmTag = 1, floatTag = 3, extensibleTag = 0xfffe;

// KSDATAFORMAT_SUBTYPE_PCM and _IEEE_FLOAT: the format tag, then the same 14 bytes.
constexpr std::array<std::uint8_t, 14> subFormatTail { 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71 };

// The speakers of the layout WAV files of that many channels have by convention; 0 (none
// named) past eight.
std::uint32_t channelMask (int numChannels)
{
    using Set = juce::AudioChannelSet;
    // The list starts at three channels, so six channels pick layouts[3], 5.1. The range test
    // below keeps the index inside it.
    const Set layouts[] { Set::createLCR(), Set::quadraphonic(), Set::create5point0(), Set::create5point1(), Set::create7point0SDDS(),
                          Set::create7point1SDDS() };
    if (numChannels < 3 || numChannels > 8)
        return 0;
    std::uint32_t mask = 0;
    // JUCE numbers these speakers from 1 in the order of WAV's mask bits, so type n sets bit n -
    // 1. Left, right and centre (1, 2, 3) give 1 + 2 + 4 = 7.
    for (const auto type : layouts[numChannels - 3].getChannelTypes())
        mask |= std::uint32_t { 1 } << (static_cast<int> (type) - 1);
    return mask;
}

class WavWriter final : public juce::AudioFormatWriter
{
public:
    WavWriter (juce::OutputStream* stream, double rate, int channels, int bits, std::uint64_t riffLimit, bool integer32)
        : juce::AudioFormatWriter (stream, "WAV file", rate, static_cast<unsigned int> (channels), static_cast<unsigned int> (bits)),
          largestRiffSize (riffLimit),
          frameBytes (static_cast<size_t> (channels) * static_cast<size_t> (bits / 8))
    {
        // Must be set before writeHeader(), which takes the format tag and the header's length
        // from it. headerStart is needed first too: the stream may already hold data, and every
        // header is written from that position.
        usesFloatingPointData = bits == 32 && ! integer32;
        headerStart = output->getPosition();
        writeHeader();
    }

    ~WavWriter() override
    {
        if (output == nullptr)
            return;
        // RIFF chunks take up an even number of bytes. Three mono 8-bit frames make 3 data bytes
        // and get one zero after them, counted in the RIFF size but not in the data chunk's. It
        // has to go out before writeHeader() moves the stream back to the start.
        if ((dataBytes & 1) != 0)
            output->writeByte (0);
        writeHeader();
    }

    bool write (const int** samples, int numSamples) override
    {
        // One failed write stops all later ones, so no samples are added after a gap.
        if (failed)
            return false;
        if (numSamples <= 0)
            return true;
        const auto count = static_cast<size_t> (numSamples);
        bytes.resize (count * frameBytes);
        auto* out = bytes.data();
        const int wordBytes = static_cast<int> (bitsPerSample / 8);
        for (size_t i = 0; i < count; ++i)
            for (unsigned int c = 0; c < numChannels; ++c)
            {
                // Floats arrive as their bits; integers left-justified in 32 bits.
                auto word = static_cast<std::uint32_t> (samples[c][i]);
                // Silence, 0, becomes 0x80, and the lowest value, 0x80000000, becomes 0. Wider
                // words are only shifted down: at 16 bits 0x12345678 leaves 0x1234, and at 32 bits
                // the shift is 0, which keeps a float's bits whole.
                if (bitsPerSample == 8)
                    word = (word >> 24) ^ 0x80u; // WAV's 8-bit samples are unsigned
                else
                    word >>= 32 - bitsPerSample;
                // WAV stores the lowest byte first: 0x1234 goes out as 34 12.
                for (int b = 0; b < wordBytes; ++b)
                    *out++ = static_cast<std::uint8_t> (word >> (8 * b));
            }
        if (! output->write (bytes.data(), bytes.size()))
        {
            failed = true;
            return false;
        }
        // Counted only after the stream took the whole block, so the final header claims no
        // samples from a failed write.
        dataBytes += bytes.size();
        frames += count;
        return true;
    }

private:
    bool isFloat() const noexcept { return usesFloatingPointData; }
    bool isExtensible() const noexcept { return numChannels > 2; }
    // The basic fields take 16 bytes; float adds the 2-byte extension size, and the extensible
    // form that same field and 22 bytes more.
    std::uint32_t fmtSize() const noexcept { return isExtensible() ? 40 : isFloat() ? 18
                                                                                    : 16; }

    // RIFF, ds64 (JUNK while the sizes fit), fmt, fact for float, then the data chunk's header.
    void writeHeader()
    {
        // Counts what follows the RIFF size field up to the samples. 16-bit stereo gives 4 + 36 +
        // 24 + 0 + 8 = 72, so its samples start 80 bytes after headerStart. A chunk added to or
        // removed from the header must be changed here as well.
        const std::uint64_t headerBytes = 4 + (8 + 28) + (8 + fmtSize()) + (isFloat() ? 8 + 4 : 0) + 8;
        const std::uint64_t riffSize = headerBytes + dataBytes + (dataBytes & 1);
        const bool rf64 = riffSize > largestRiffSize;
        if (! output->setPosition (headerStart))
            return;

        // In RF64 a 32-bit size of 0xffffffff sends the reader to ds64 for the real one.
        const auto size32 = [rf64] (std::uint64_t size) { return rf64 ? 0xffffffffu : static_cast<std::uint32_t> (size); };
        chunk (rf64 ? "RF64" : "RIFF", size32 (riffSize));
        output->write ("WAVE", 4);

        // ds64's fields are RF64's real sizes; as JUNK the same bytes keep the room for them.
        chunk (rf64 ? "ds64" : "JUNK", 28);
        output->writeInt64 (static_cast<juce::int64> (rf64 ? riffSize : 0));
        output->writeInt64 (static_cast<juce::int64> (rf64 ? dataBytes : 0));
        output->writeInt64 (static_cast<juce::int64> (rf64 ? frames : 0));
        output->writeInt (0); // no table of other chunks' sizes

        chunk ("fmt ", fmtSize());
        output->writeShort (static_cast<short> (isExtensible() ? extensibleTag : isFloat() ? floatTag
                                                                                           : pcmTag));
        output->writeShort (static_cast<short> (numChannels));
        output->writeInt (static_cast<int> (sampleRate));
        // Bytes per second: 16-bit stereo at 48 kHz is 4 * 48000 = 192000.
        output->writeInt (static_cast<int> (static_cast<double> (frameBytes) * sampleRate));
        output->writeShort (static_cast<short> (frameBytes));
        output->writeShort (static_cast<short> (bitsPerSample));
        if (isExtensible())
        {
            output->writeShort (22);
            output->writeShort (static_cast<short> (bitsPerSample)); // valid bits: all of them
            output->writeInt (static_cast<int> (channelMask (static_cast<int> (numChannels))));
            output->writeShort (static_cast<short> (isFloat() ? floatTag : pcmTag));
            output->write (subFormatTail.data(), subFormatTail.size());
        }
        else if (isFloat())
        {
            output->writeShort (0); // no extension
        }

        if (isFloat())
        {
            chunk ("fact", 4);
            output->writeInt (static_cast<int> (size32 (frames)));
        }
        chunk ("data", size32 (dataBytes));
    }

    // size leaves out the eight bytes of the id and the size itself.
    void chunk (const char* id, std::uint32_t size)
    {
        output->write (id, 4);
        output->writeInt (static_cast<int> (size));
    }

    const std::uint64_t largestRiffSize;
    const size_t frameBytes;
    juce::int64 headerStart = 0;
    std::uint64_t dataBytes = 0, frames = 0;
    // Kept between calls so that blocks of similar length need no new allocation.
    std::vector<std::uint8_t> bytes;
    bool failed = false;
};
} // namespace

std::unique_ptr<juce::AudioFormatWriter> createWavWriter (juce::OutputStream* stream, double sampleRate, int numChannels, int bits,
                                                          std::uint64_t largestRiffSize, bool integer32)
{
    // The fmt chunk holds the channel count in 16 bits, hence the upper limit. Returning before a
    // writer exists leaves the stream with the caller.
    if (stream == nullptr || numChannels < 1 || numChannels > 0xffff || (bits != 8 && bits != 16 && bits != 24 && bits != 32))
        return {};
    return std::make_unique<WavWriter> (stream, sampleRate, numChannels, bits, largestRiffSize, integer32);
}

std::unique_ptr<juce::AudioFormatWriter> openWavEncoder (juce::OutputStream* stream, const EncoderSetup& setup)
{
    return createWavWriter (stream, setup.sampleRate, setup.numChannels, setup.bits, 0xffffffffu, setup.integer32);
}
} // namespace kelvo::render
