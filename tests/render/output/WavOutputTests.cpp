// WAV output's chunks, judged by sox and ffprobe: float with the fmt extension and a fact chunk,
// integer PCM as it always was, and RF64 with its real sizes once RIFF's are outgrown.
#include <gtest/gtest.h>

#include "render/Render.h"
#include "render/output/WavOutput.h"
#include "render/support/RenderTestSupport.h"

#include <cstring>
#include <map>

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
// The size is the 32-bit field as stored, so for an RF64 data chunk it is the 0xffffffff marker
// and not a length.
struct Chunk
{
    juce::int64 offset = 0; // of its contents
    std::uint32_t size = 0;
};

// The file's top-level chunks by name, after the 12-byte RIFF/RF64 header.
std::map<std::string, Chunk> chunksOf (const juce::MemoryBlock& file)
{
    std::map<std::string, Chunk> chunks;
    const auto* bytes = static_cast<const std::uint8_t*> (file.getData());
    for (size_t at = 12; at + 8 <= file.getSize();)
    {
        std::uint32_t size = 0;
        std::memcpy (&size, bytes + at + 4, 4);
        const std::string id (reinterpret_cast<const char*> (bytes + at), 4);
        chunks[id] = { static_cast<juce::int64> (at + 8), size };
        // The walk ends here because an RF64 data size is only a marker and cannot be used to step
        // on. A chunk written after data is not found, so fact and ds64 have to come before it.
        if (id == "data")
            break;
        // Chunks start at even offsets and the size leaves out the pad byte: a size of 5 moves on
        // by 8 + 5 + 1 = 14.
        at += 8 + size + (size & 1u);
    }
    return chunks;
}

// Copied rather than cast, since a chunk's contents need not be aligned for T. The range is not
// checked: offset + sizeof (T) must lie within the file.
template <typename T>
T valueAt (const juce::MemoryBlock& file, juce::int64 offset)
{
    T value {};
    std::memcpy (&value, static_cast<const char*> (file.getData()) + offset, sizeof (T));
    return value;
}

// Gives one line such as "pcm_f32le,2,48001". duration_ts counts in the stream's time base, which
// for WAV is one frame, so it can be compared with the frame count directly.
std::string ffprobeStream (const juce::File& file)
{
    const auto probe = runProgram ({ "ffprobe", "-v", "error", "-show_entries", "stream=codec_name,channels,duration_ts", "-of",
                                     "csv=p=0", file.getFullPathName() });
    EXPECT_EQ (probe.exitCode, 0) << probe.notRun << probe.out;
    return juce::String (probe.out).trim().toStdString();
}

struct WavCase
{
    const char* name;
    int channels;
    std::vector<std::string> options;
    const char* codec; // ffprobe's name
    std::uint16_t formatTag;
    std::uint32_t fmtSize;
    bool hasFact;
};

void PrintTo (const WavCase& c, std::ostream* os) { *os << c.name; }

class WavOutput : public ::testing::TestWithParam<WavCase>
{
};

TEST_P (WavOutput, HasTheChunksItsSampleFormatNeeds)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    // An odd count makes 24-bit mono an odd 48001 * 3 = 144003 bytes of data, so the RIFF size
    // checked below has to take in the pad byte as well.
    constexpr int frames = 48001;
    writeAudio (folder.file ("in.wav"), makeTestSignal (c.channels, frames, 48000.0), 48000.0, 32);
    auto args = c.options;
    args.insert (args.end(), { folder.path ("in.wav"), folder.path ("out.wav") });
    CollectingReporter reporter;
    const auto result = render (parse (args), reporter);
    ASSERT_TRUE (result.ok) << result.error;

    const auto bytes = fileBytes (folder.file ("out.wav"));
    auto chunks = chunksOf (bytes);
    ASSERT_EQ (chunks.count ("fmt "), 1u);
    EXPECT_EQ (chunks["fmt "].size, c.fmtSize);
    EXPECT_EQ (valueAt<std::uint16_t> (bytes, chunks["fmt "].offset), c.formatTag);
    // The basic fields take 16 bytes and the extension's own size the next 2, so 18 leaves an
    // extension of 0 bytes and 40 one of 22.
    if (c.fmtSize > 16)
    {
        EXPECT_EQ (valueAt<std::uint16_t> (bytes, chunks["fmt "].offset + 16), c.fmtSize - 18) << "the extension's size";
    }
    EXPECT_EQ (chunks.count ("fact"), c.hasFact ? 1u : 0u);
    if (c.hasFact)
    {
        // Counted per channel: stereo holds 48001 here, not 96002.
        EXPECT_EQ (valueAt<std::uint32_t> (bytes, chunks["fact"].offset), std::uint32_t { frames });
    }
    EXPECT_EQ (valueAt<std::uint32_t> (bytes, 4), bytes.getSize() - 8) << "RIFF's size";

    EXPECT_EQ (ffprobeStream (folder.file ("out.wav")), std::string (c.codec) + "," + std::to_string (c.channels) + "," + std::to_string (frames));
    const auto soxi = runProgram ({ "soxi", folder.path ("out.wav") });
    EXPECT_EQ (soxi.exitCode, 0) << soxi.notRun << soxi.out;
    // sox warns about every extensible float file (ffmpeg's too): it looks for a second extension.
    if (! (c.hasFact && c.channels > 2))
    {
        EXPECT_EQ (soxi.out.find ("WARN"), std::string::npos) << soxi.out;
    }
    EXPECT_NE (soxi.out.find ("= " + std::to_string (frames) + " samples"), std::string::npos) << soxi.out;
}

// Format tag 3 is float, 1 is PCM and 0xfffe is extensible, which the three-channel cases expect.
INSTANTIATE_TEST_SUITE_P (
    SampleFormatsAndChannels, WavOutput,
    ::testing::Values (WavCase { "FloatStereo", 2, { "--bits", "32" }, "pcm_f32le", 3, 18, true },
                       WavCase { "FloatMono", 1, { "--bits", "32" }, "pcm_f32le", 3, 18, true },
                       WavCase { "FloatThreeChannels", 3, { "--bits", "32" }, "pcm_f32le", 0xfffe, 40, true },
                       WavCase { "Pcm16Stereo", 2, { "--bits", "16" }, "pcm_s16le", 1, 16, false },
                       WavCase { "Pcm24Mono", 1, { "--bits", "24" }, "pcm_s24le", 1, 16, false },
                       WavCase { "Pcm24ThreeChannels", 3, { "--bits", "24" }, "pcm_s24le", 0xfffe, 40, false }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// Past RIFF's 4 GiB the sizes go to ds64; a small limit stands in for the real one here.
TEST (WavOutputRf64, HoldsTheRealSizesAndFrameCountInDs64)
{
    // Even the smallest data here, 10001 bytes at 8 bits, is past the limit of 1000. At 24 and 8
    // bits the data length is odd (30003 and 10001), at 32 it is even (40004), so both sides of
    // the padding rule are met.
    for (const int bits : { 32, 24, 8 })
    {
        TemporaryFolder folder;
        constexpr int frames = 10001, channels = 1;
        const auto signal = makeTestSignal (channels, frames, 48000.0);
        {
            auto stream = folder.file ("big.wav").createOutputStream();
            ASSERT_NE (stream, nullptr);
            auto writer = createWavWriter (stream.get(), 48000.0, channels, bits, 1000);
            ASSERT_NE (writer, nullptr);
            // The writer owns the stream from here. Letting go only after the null check keeps the
            // stream owned by one of the two on either path; without the release both would delete
            // it.
            stream.release();
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (signal, 0, frames));
        }
        const auto bytes = fileBytes (folder.file ("big.wav"));
        ASSERT_EQ (std::string (static_cast<const char*> (bytes.getData()), 4), "RF64") << bits;
        auto chunks = chunksOf (bytes);
        ASSERT_EQ (chunks.count ("ds64"), 1u);
        const auto dataBytes = std::uint64_t { frames } * static_cast<std::uint64_t> (bits / 8);
        EXPECT_EQ (valueAt<std::uint64_t> (bytes, chunks["ds64"].offset), bytes.getSize() - 8) << "RIFF's size";
        // The pad byte is left out of this figure but counted in RIFF's size above: at 24 bits it
        // stays 30003.
        EXPECT_EQ (valueAt<std::uint64_t> (bytes, chunks["ds64"].offset + 8), dataBytes);
        EXPECT_EQ (valueAt<std::uint64_t> (bytes, chunks["ds64"].offset + 16), std::uint64_t { frames }) << "the frame count";
        EXPECT_EQ (chunks["data"].size, 0xffffffffu);
        EXPECT_EQ (bytes.getSize() % 2, 0u) << "an odd data chunk is padded";

        EXPECT_EQ (ffprobeStream (folder.file ("big.wav")),
                   std::string (bits == 32 ? "pcm_f32le" : bits == 24 ? "pcm_s24le"
                                                                      : "pcm_u8")
                       + ",1," + std::to_string (frames));
        const auto back = readAudio (folder.file ("big.wav"));
        ASSERT_EQ (back.samples.getNumSamples(), frames);
        // Only float gives the samples back bit for bit; the integer formats round them.
        if (bits == 32)
        {
            EXPECT_TRUE (sameAudio (signal, back.samples));
        }
    }
}
} // namespace
