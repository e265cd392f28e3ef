// The WAV and AIFF encodings, W64 and CAF that libsndfile reads: each decodes to what ffmpeg
// decodes from the same file; a file cut short renders as far as it goes with a warning; what
// libsndfile does not read is refused by name.
#include <gtest/gtest.h>

#include "render/input/InputFormats.h"
#include "render/support/RenderTestSupport.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
// Has ffmpeg or sox write a one-second file in a temporary folder, then feeds it to the input
// reader, the whole command-line tool, or both. A table of cases drives two parameterised tests:
// one compares the reader's samples with ffmpeg's decode, the other compares a render of half the
// file with a render of all of it. Two plain tests cover MP3 in WAV, judged by length and level
// alone, and encodings that must be refused. Writing the file comes first in each test, and a
// failure there ends it.
constexpr int rate = 44100;

// Wraps the path for the shell, so spaces in it don't split the argument. This holds as long as
// the path has no single quote of its own.
std::string quoted (const juce::File& file)
{
    return "'" + file.getFullPathName().toStdString() + "'";
}

// One row of the table. The expectations describe what the reader reports, which can differ from
// what is stored: a 64-bit float file is expected as 32 bits and float, and mu-law as 16 bits.
struct Case
{
    // Also becomes the end of the test's name, so it must be unique and made of letters, digits or
    // underscores.
    const char* name;
    const char* file;    // its name: the extension is only for the tools writing it
    std::string command; // writes it; %s is the file
    const char* formatName;
    int bits;
    bool isFloat;
    double tolerance; // largest difference from ffmpeg's decode
};

// GoogleTest finds this by the argument's type and uses it to print a failing parameter by name
// instead of as raw bytes.
void PrintTo (const Case& c, std::ostream* os)
{
    *os << c.name;
}

// A steady 440 Hz stereo tone. The string stops before the codec and the output path, so each user
// appends " -c:a ... %s".
const std::string ffmpegSweep = "ffmpeg -nostdin -v error -y -f lavfi -i 'sine=f=440:d=1:samples_per_frame=1024,aformat=channel_layouts=stereo'"
                                " -af 'volume=0.7' -ar 44100";

std::vector<Case> cases()
{
    return {
        { "Float64Wav", "in.wav", ffmpegSweep + " -c:a pcm_f64le %s", "WAV", 32, true, 0.0 },
        { "Float64Aiff", "in.aiff", ffmpegSweep + " -c:a pcm_f64be %s", "AIFF", 32, true, 0.0 },
        { "Float64WavBySox", "in.wav", "sox -n -r 44100 -c 2 -e floating-point -b 64 %s synth 1 sine 300 vol 0.7", "WAV", 32, true, 0.0 },
        { "MuLawWav", "in.wav", ffmpegSweep + " -c:a pcm_mulaw %s", "WAV", 16, false, 0.0 },
        { "ALawWav", "in.wav", ffmpegSweep + " -c:a pcm_alaw %s", "WAV", 16, false, 0.0 },
        { "MuLawWavBySox", "in.wav", "sox -n -r 44100 -c 2 -e u-law %s synth 1 sine 300 vol 0.7", "WAV", 16, false, 0.0 },
        { "ImaAdpcmWav", "in.wav", ffmpegSweep + " -c:a adpcm_ima_wav %s", "WAV", 16, false, 32.0 / 32768 }, // the two decoders round a step apart
        { "MsAdpcmWav", "in.wav", ffmpegSweep + " -c:a adpcm_ms %s", "WAV", 16, false, 1.0 / 32768 },
        { "Wave64", "in.w64", ffmpegSweep + " -c:a pcm_s16le %s", "W64", 16, false, 0.0 },
        { "CafPcm", "in.caf", ffmpegSweep + " -c:a pcm_s24be %s", "CAF", 24, false, 0.0 },
        { "CafFloat", "in.caf", ffmpegSweep + " -c:a pcm_f32le %s", "CAF", 32, true, 0.0 },
    };
}

// Replaces the first %s only. A command without one makes replace throw std::out_of_range, as find
// then gives npos.
std::string withFile (std::string command, const juce::File& file)
{
    command.replace (command.find ("%s"), 2, quoted (file));
    return command;
}

// ffmpeg's decode as 32-bit floats, channels interleaved.
std::vector<float> ffmpegDecode (const juce::File& file, const juce::File& raw)
{
    const auto command = "ffmpeg -nostdin -v error -y -i " + quoted (file) + " -f f32le -c:a pcm_f32le " + quoted (raw);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
    // return one. If ffmpeg writes nothing, the result is an empty vector.
    EXPECT_EQ (std::system (command.c_str()), 0) << command;
    std::ifstream in (raw.getFullPathName().toStdString(), std::ios::binary);
    std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    std::vector<float> samples (bytes.size() / sizeof (float));
    // Copying the bytes avoids reading a char buffer through a float pointer. The values come out
    // right on a little-endian machine, matching f32le.
    std::memcpy (samples.data(), bytes.data(), samples.size() * sizeof (float));
    return samples;
}

class SndfileInputFormat : public ::testing::TestWithParam<Case>
{
};

TEST_P (SndfileInputFormat, DecodesWhatFfmpegDecodes)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    const auto file = folder.file (c.file);
    const auto command = withFile (c.command, file);
    ASSERT_EQ (std::system (command.c_str()), 0) << command;

    std::string error;
    const auto input = openInputAudio (file, error);
    ASSERT_NE (input, nullptr) << error;
    EXPECT_STREQ (input->formatName, c.formatName);
    EXPECT_EQ (input->channels, 2);
    EXPECT_EQ (input->sampleRate, rate);
    EXPECT_EQ (input->bits, c.bits);
    EXPECT_EQ (input->isFloat, c.isFloat);

    const auto expected = ffmpegDecode (file, folder.file ("decoded.raw"));
    // Guards against a failed or nearly empty reference: at least 40000 of the roughly 44100
    // frames must be there.
    ASSERT_GE (expected.size(), 2u * 40000);
    juce::AudioBuffer<float> chunk (2, 4096);
    long long frame = 0;
    double largest = 0.0;
    for (int got; (got = input->read (chunk, 4096)) > 0;)
    {
        for (int i = 0; i < got; ++i, ++frame)
            for (int ch = 0; ch < 2; ++ch)
            {
                // Interleaved stereo: frame 100 of channel 1 is at 100 * 2 + 1 = 201.
                const auto at = static_cast<size_t> (frame * 2 + ch);
                // Fatal, because the next line would otherwise read past the end of the vector.
                ASSERT_LT (at, expected.size()) << "more frames than ffmpeg decodes";
                largest = std::max (largest, std::abs (static_cast<double> (chunk.getSample (ch, i)) - expected[at]));
            }
    }
    // The loop notices only surplus frames; this catches a reader that stops too early.
    EXPECT_EQ (frame * 2, static_cast<long long> (expected.size()));
    EXPECT_LE (largest, c.tolerance);
    EXPECT_EQ (input->declaredFrames, frame);

    // And the whole render: exit 0, no warning.
    const auto result = runTool ({ "--quiet", file.getFullPathName().toStdString(), folder.path ("out.wav") });
    EXPECT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err.find ("warning"), std::string::npos) << result.err;
    EXPECT_EQ (readAudio (folder.file ("out.wav")).samples.getNumSamples(), frame);
}

// Cut short, each renders the frames it holds, with the warning, and nothing after them.
TEST_P (SndfileInputFormat, CutShortRendersAsFarAsItGoesWithAWarning)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    const auto file = folder.file (c.file);
    const auto command = withFile (c.command, file);
    ASSERT_EQ (std::system (command.c_str()), 0) << command;

    // The reference goes through the same tool with the same options, so any difference in the
    // samples comes from the cut alone.
    const auto whole = runTool ({ "--quiet", file.getFullPathName().toStdString(), folder.path ("whole.wav") });
    ASSERT_EQ (whole.exitCode, 0) << whole.err;
    const auto wholeAudio = readAudio (folder.file ("whole.wav")).samples;

    const auto size = file.getSize();
    // The bytes must be in memory before the same file is overwritten with its first half.
    const auto cut = fileBytes (file);
    ASSERT_TRUE (file.replaceWithData (cut.getData(), static_cast<size_t> (size / 2)));
    const auto result = runTool ({ "--quiet", file.getFullPathName().toStdString(), folder.path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_NE (result.err.find ("warning"), std::string::npos) << result.err;
    EXPECT_TRUE (result.err.find ("cut short") != std::string::npos || result.err.find ("holds only") != std::string::npos) << result.err;

    const auto out = readAudio (folder.file ("out.wav")).samples;
    // Half the bytes should give about half the frames. The wide limits leave room for headers and
    // whole ADPCM blocks: of 44100 frames, more than 14700 and fewer than 29400.
    EXPECT_GT (out.getNumSamples(), wholeAudio.getNumSamples() / 3);
    EXPECT_LT (out.getNumSamples(), wholeAudio.getNumSamples() * 2 / 3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < out.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (ch, i), wholeAudio.getSample (ch, i)) << "channel " << ch << " frame " << i;
}

INSTANTIATE_TEST_SUITE_P (Encodings, SndfileInputFormat, ::testing::ValuesIn (cases()),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace

// MPEG audio inside WAV decodes; its length is no header's claim, so no warning is given.
TEST (SndfileInput, Mp3InsideWavRenders)
{
    TemporaryFolder folder;
    const auto file = folder.file ("mp3.wav");
    const auto command = withFile (ffmpegSweep + " -c:a libmp3lame %s", file);
    ASSERT_EQ (std::system (command.c_str()), 0) << command;
    const auto result = runTool ({ "--quiet", file.getFullPathName().toStdString(), folder.path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_EQ (result.err.find ("warning"), std::string::npos) << result.err;
    // An MP3 frame holds 1152 samples, so delay and padding may move the length by two frames:
    // 41796 to 46404 is accepted.
    EXPECT_NEAR (readAudio (folder.file ("out.wav")).samples.getNumSamples(), rate, 2 * 1152);

    // The level of the tone is ffmpeg's decode's (the two decoders trim the encoder's delay
    // differently, so their samples are not compared one by one).
    std::string error;
    const auto input = openInputAudio (file, error);
    ASSERT_NE (input, nullptr) << error;
    // Room for two seconds, so the one-second file fits in a single read.
    juce::AudioBuffer<float> decoded (2, 2 * rate);
    const int frames = input->read (decoded, 2 * rate);
    const auto expected = ffmpegDecode (file, folder.file ("decoded.raw"));
    double sum = 0.0, expectedSum = 0.0;
    // Only the middle half is summed, away from the ends where the trimming differs: for 44100
    // frames, 11025 up to 33075. The left channel alone is used, at index 2 * i in the interleaved
    // reference.
    for (int i = frames / 4; i < frames * 3 / 4; ++i)
    {
        sum += decoded.getSample (0, i) * decoded.getSample (0, i);
        expectedSum += expected[static_cast<size_t> (2 * i)] * expected[static_cast<size_t> (2 * i)];
    }
    // The root of the energy ratio is the ratio of RMS levels; 0.02 allows about 0.17 dB.
    EXPECT_NEAR (std::sqrt (sum / expectedSum), 1.0, 0.02);
}

// An encoding that neither JUCE nor libsndfile reads is refused in one line, by name.
TEST (SndfileInput, WhatIsNotReadIsRefusedByName)
{
    struct Refused
    {
        const char* file;
        const char* command;
        const char* says;
    };
    const Refused refused[] = {
        { "in.caf", " -c:a alac %s", "CAF with ALAC audio is not supported" },
        { "in.wav", " -c:a adpcm_yamaha %s", "WAV with format tag 0x0020 audio is not supported" },
    };
    for (const auto& r : refused)
    {
        // A new folder for each encoding, so an out.wav found below can only come from this run.
        TemporaryFolder folder;
        const auto file = folder.file (r.file);
        const auto command = withFile (ffmpegSweep + r.command, file);
        ASSERT_EQ (std::system (command.c_str()), 0) << command;
        const auto result = runTool ({ "--quiet", file.getFullPathName().toStdString(), folder.path ("out.wav") });
        EXPECT_EQ (result.exitCode, 1) << r.command;
        // Comparing the whole of stderr, newline included, also fails on any extra line.
        EXPECT_EQ (result.err, "kelvo-render: INPUT '" + file.getFullPathName().toStdString() + "': " + r.says + "\n");
        // A refusal must leave no output file behind.
        EXPECT_FALSE (folder.file ("out.wav").exists());
    }
}
