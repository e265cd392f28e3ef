// Opus output: 48 kHz as Opus requires, the original rate in the header, decoded by ffmpeg to
// the input's duration (the header's pre-skip and the end granule trim the encoder's padding).
#include <gtest/gtest.h>

#include "render/Render.h"
#include "render/support/RenderTestSupport.h"

#include <cmath>
#include <cstring>

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
// The rate is that of the input. The decoded audio is at 48 kHz whatever it says, so the tests
// scale their lengths by 48000 / rate.
struct OpusCase
{
    const char* name;
    int channels;
    double rate;
    std::vector<std::string> options;
};

void PrintTo (const OpusCase& c, std::ostream* os) { *os << c.name; }

class OpusOutput : public ::testing::TestWithParam<OpusCase>
{
};

juce::AudioBuffer<float> decode (const TemporaryFolder& folder, const char* opus, const char* wav)
{
    juce::ChildProcess ffmpeg;
    EXPECT_TRUE (ffmpeg.start (juce::StringArray { "ffmpeg", "-v", "error", "-y", "-i", folder.path (opus), "-c:a", "pcm_f32le", folder.path (wav) }))
        << "ffmpeg is needed to decode Opus";
    // This waits for ffmpeg to end, so it has to come before the exit code is asked for and the
    // WAV is read.
    const auto messages = ffmpeg.readAllProcessOutput();
    EXPECT_EQ (ffmpeg.getExitCode(), 0u) << messages;
    return readAudio (folder.file (wav)).samples;
}

// The OpusHead packet: "OpusHead", version, channels, pre-skip (16 bits), then the input's
// rate (32 bits, little-endian).
unsigned int headerInputRate (const juce::File& file)
{
    const auto bytes = fileBytes (file);
    const auto* data = static_cast<const unsigned char*> (bytes.getData());
    // The fields read go up to byte 15 after the start of the marker, so a match counts only where
    // 16 bytes remain. Adding to i, instead of subtracting from the size, keeps a file shorter
    // than 16 bytes from wrapping round.
    for (size_t i = 0; i + 16 <= bytes.getSize(); ++i)
        if (std::memcmp (data + i, "OpusHead", 8) == 0)
        {
            // Each byte is widened to unsigned int before it is shifted, so moving the top byte up
            // by 24 bits cannot overflow a signed int.
            const auto byte = [&] (size_t at) { return static_cast<unsigned int> (data[i + at]); };
            // The lowest byte comes first: 44100 is 0xAC44 and is stored as 44 AC 00 00.
            return byte (12) | (byte (13) << 8) | (byte (14) << 16) | (byte (15) << 24);
        }
    // Zero stands for no header found. No case uses that rate, so the caller's comparison fails.
    return 0;
}

// The header and the duration are checked for every case, the waveform only where the input is
// already at 48 kHz.
TEST_P (OpusOutput, DecodesAt48kToTheInputsDurationAndKeepsItsRate)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    const int frames = static_cast<int> (c.rate * 2.5) + 123;
    writeAudio (folder.file ("in.wav"), makeTestSignal (c.channels, frames, c.rate), c.rate, 32);

    CollectingReporter reporter;
    auto args = c.options;
    args.insert (args.end(), { folder.path ("in.wav"), folder.path ("out.opus") });
    const auto result = render (parse (args), reporter);
    ASSERT_TRUE (result.ok) << result.error;
    EXPECT_EQ (headerInputRate (folder.file ("out.opus")), static_cast<unsigned int> (c.rate));

    const auto decoded = decode (folder, "out.opus", "decoded.wav");
    ASSERT_EQ (decoded.getNumChannels(), c.channels);
    // For the 44.1 kHz case, 110373 input samples become about 120133.9 at 48 kHz, and the decoded
    // length has to be within one sample of that.
    EXPECT_NEAR (decoded.getNumSamples(), frames * 48000.0 / c.rate, 1.0);

    // At 48 kHz the decoded audio lines up with the lossless render sample for sample.
    if (c.rate == 48000.0)
    {
        ASSERT_TRUE (render (parse ({ "--bits", "32", folder.path ("in.wav"), folder.path ("lossless.wav") }), reporter).ok);
        const auto lossless = readAudio (folder.file ("lossless.wav")).samples;
        double signal = 0.0, error = 0.0;
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < std::min (frames, decoded.getNumSamples()); ++i)
            {
                const double s = lossless.getSample (ch, i), d = decoded.getSample (ch, i);
                signal += s * s;
                error += (d - s) * (d - s);
            }
        // Misaligned audio gives an error about as large as the signal, so falling short of 10 dB
        // also reveals a pre-skip that is wrong. The floor under the error avoids dividing by
        // zero.
        EXPECT_GT (10.0 * std::log10 (signal / std::max (error, 1.0e-30)), 10.0) << "signal to error ratio, dB";
    }
}

// The 44.1 kHz case needs upsampling and the 96 kHz case downsampling; the header has to keep the
// original rate in both.
INSTANTIATE_TEST_SUITE_P (RatesChannelsAndBitrates, OpusOutput,
                          ::testing::Values (OpusCase { "DefaultStereo48k", 2, 48000.0, {} },
                                             OpusCase { "DefaultMono48k", 1, 48000.0, {} },
                                             OpusCase { "Stereo44kResampled", 2, 44100.0, {} },
                                             OpusCase { "Mono96kAt24kbps", 1, 96000.0, { "--opus-bitrate", "24" } }),
                          [] (const auto& testCase) { return std::string (testCase.param.name); });

// The same input is rendered twice under different output names and the files are compared byte by
// byte. Anything that varies between runs, such as a random Ogg stream serial number or a time
// stamp, would make them differ.
TEST (OpusOutputFile, IsReproducibleAndTitled)
{
    TemporaryFolder folder;
    writeAudio (folder.file ("Talk.wav"), makeTestSignal (2, 48000, 48000.0), 48000.0, 32);
    CollectingReporter reporter;
    ASSERT_TRUE (render (parse ({ folder.path ("Talk.wav"), folder.path ("a.opus") }), reporter).ok);
    ASSERT_TRUE (render (parse ({ folder.path ("Talk.wav"), folder.path ("b.opus") }), reporter).ok);
    EXPECT_EQ (fileBytes (folder.file ("a.opus")), fileBytes (folder.file ("b.opus")));

    juce::ChildProcess probe;
    // The title is asked for among the stream's tags, because in an Ogg file the comments belong
    // to the stream, whereas the MP3 test reads them from the container.
    ASSERT_TRUE (probe.start (juce::StringArray { "ffprobe", "-v", "error", "-show_entries", "stream_tags=title", "-of", "default=nw=1:nk=1",
                                                  folder.path ("a.opus") }));
    // With no --title given, the title is the input's name without its extension.
    EXPECT_EQ (probe.readAllProcessOutput().trim().toStdString(), "Talk");
}

// The parser has to refuse these from the arguments alone, so no file is needed: a bitrate of 5 is
// just below the range, and the other two pair an option with a format it does not fit.
TEST (OpusOutputOptions, AreCheckedAgainstTheFormat)
{
    for (const auto& [args, says] : std::vector<std::pair<std::vector<std::string>, std::string>> {
             { { "--opus-bitrate", "5", "a.wav", "b.opus" }, "--opus-bitrate must be a whole number of kbit/s from 6 to 256" },
             { { "--opus-bitrate", "64", "a.wav", "b.mp3" }, "--opus-bitrate applies to Opus output only" },
             { { "--bits", "16", "a.wav", "b.opus" }, "--bits does not apply to Opus output" } })
    {
        const auto parsed = parseArguments (args);
        EXPECT_FALSE (parsed.options);
        EXPECT_NE (parsed.error.find (says), std::string::npos) << parsed.error;
    }
}
} // namespace
