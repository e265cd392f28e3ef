/*
 * Writes 32-bit float AIFF-C by hand on a JUCE output stream. The constructor puts down a header
 * with zero sizes, each write() appends interleaved big-endian samples and counts their frames,
 * and the destructor goes back to write the header again with the final count. The two headers
 * have the same length, so the second covers the first without touching the samples. This needs a
 * stream that can seek back to where the file began.
 */
#include "render/output/AiffFloatOutput.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace kelvo::render
{
namespace
{
// The COMM chunk's rate: an 80-bit IEEE extended number.
void writeExtended (juce::OutputStream& out, double value)
{
    int exponent = 0;
    // For 44100, frexp gives about 0.673 and 16, so the exponent field is 16 - 1 + 16383 = 16398
    // and the 64 bits are 44100 * 2^48. The format keeps its leading 1 explicitly, which a
    // mantissa of at least 0.5 scaled by 2^64 provides. Zero or less is written as all zeros.
    const double mantissa = std::frexp (value, &exponent); // value = mantissa * 2^exponent, 0.5 <= mantissa < 1
    const auto bits = value > 0.0 ? static_cast<std::uint64_t> (std::ldexp (mantissa, 64)) : 0;
    out.writeShortBigEndian (static_cast<short> (value > 0.0 ? exponent - 1 + 16383 : 0));
    out.writeInt64BigEndian (static_cast<juce::int64> (bits));
}

class AiffFloatWriter final : public juce::AudioFormatWriter
{
public:
    AiffFloatWriter (juce::OutputStream* stream, double rate, int channels)
        : juce::AudioFormatWriter (stream, "AIFF file", rate, static_cast<unsigned int> (channels), 32)
    {
        usesFloatingPointData = true;
        headerStart = output->getPosition();
        writeHeader();
    }

    ~AiffFloatWriter() override
    {
        // The base class deletes the stream only after this body has run, so it can still be
        // written to here.
        if (output != nullptr)
            writeHeader();
    }

    bool write (const int** samples, int numSamples) override
    {
        // A failed write is final: later blocks are refused, so none lands after a gap.
        if (failed)
            return false;
        if (numSamples <= 0)
            return true;
        const auto count = static_cast<size_t> (numSamples);
        bytes.resize (count * numChannels * 4);
        auto* out = bytes.data();
        for (size_t i = 0; i < count; ++i)
            for (unsigned int c = 0; c < numChannels; ++c)
            {
                // Floats arrive as their bits.
                const auto word = static_cast<std::uint32_t> (samples[c][i]);
                // Most significant byte first: 1.0f, whose bits are 0x3f800000, goes out as 3f 80
                // 00 00.
                for (int b = 3; b >= 0; --b)
                    *out++ = static_cast<std::uint8_t> (word >> (8 * b));
            }
        if (! output->write (bytes.data(), bytes.size()))
        {
            failed = true;
            return false;
        }
        // Counted only once the whole block is written, since the closing header derives its sizes
        // from this figure.
        frames += count;
        return true;
    }

private:
    // FORM AIFC, FVER, COMM with the compression type and its name, then SSND's header; written
    // again at the end with the sizes.
    void writeHeader()
    {
        // The length byte 0x15 is 21, the characters that follow. The literal is split because a
        // hex escape takes in every hex digit after it, and would swallow the "32".
        static const char compressionName[] = "\x15"
                                              "32-bit floating point"; // a Pascal string of even length
        static_assert (sizeof (compressionName) - 1 == 22);
        const std::uint64_t dataBytes = frames * numChannels * 4;
        const std::uint32_t commBytes = 18 + 4 + sizeof (compressionName) - 1;
        // What follows FORM's own 8 bytes: 4 for AIFC, 12 for FVER, 52 for COMM and 16 for SSND's
        // header, so 84 plus the samples.
        const std::uint64_t formBytes = 4 + (8 + 4) + (8 + commBytes) + (8 + 8) + dataBytes;
        if (! output->setPosition (headerStart))
            return;

        output->write ("FORM", 4);
        output->writeIntBigEndian (static_cast<int> (formBytes));
        output->write ("AIFC", 4);
        output->write ("FVER", 4);
        output->writeIntBigEndian (4);
        output->writeIntBigEndian (static_cast<int> (0xa2805140u)); // AIFF-C version 1
        output->write ("COMM", 4);
        output->writeIntBigEndian (static_cast<int> (commBytes));
        output->writeShortBigEndian (static_cast<short> (numChannels));
        output->writeIntBigEndian (static_cast<int> (frames));
        output->writeShortBigEndian (32);
        writeExtended (*output, sampleRate);
        output->write ("fl32", 4);
        output->write (compressionName, sizeof (compressionName) - 1);
        output->write ("SSND", 4);
        output->writeIntBigEndian (static_cast<int> (8 + dataBytes));
        output->writeIntBigEndian (0); // offset
        output->writeIntBigEndian (0); // block size
        // 8 + 84 = 92 bytes past headerStart, where the first sample belongs.
        output->setPosition (headerStart + static_cast<juce::int64> (8 + formBytes - dataBytes));
    }

    juce::int64 headerStart = 0;
    std::uint64_t frames = 0;
    std::vector<std::uint8_t> bytes;
    bool failed = false;
};
} // namespace

std::unique_ptr<juce::AudioFormatWriter> createAiffFloatWriter (juce::OutputStream* stream, double sampleRate, int numChannels)
{
    // The channel count is stored as a signed 16-bit number, hence the upper bound. On refusal the
    // stream still belongs to the caller.
    if (stream == nullptr || numChannels < 1 || numChannels > 0x7fff)
        return {};
    return std::make_unique<AiffFloatWriter> (stream, sampleRate, numChannels);
}
} // namespace kelvo::render
