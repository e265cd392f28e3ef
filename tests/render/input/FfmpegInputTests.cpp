// MP4, M4A and MOV (AAC, ALAC) and ADTS AAC, as ffmpeg writes them: decoded sample for sample as
// ffmpeg's own decoder gives them, without the encoder's priming and padding, so that the length is
// the one ffprobe reads from the file (ADTS states none: there, all that decodes).
#include <gtest/gtest.h>

#include "render/input/InputAudio.h"
#include "render/support/RenderTestSupport.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
std::string quoted (const juce::File& file)
{
    return "'" + file.getFullPathName().toStdString() + "'";
}

// A command's standard output, all of it.
std::string outputOf (const std::string& command)
{
    std::string text;
    if (auto* pipe = popen (command.c_str(), "r"))
    {
        char buffer[65536];
        for (size_t n; (n = std::fread (buffer, 1, sizeof (buffer), pipe)) > 0;)
            text.append (buffer, n);
        pclose (pipe);
    }
    return text;
}

// ffmpeg's decode of the file's first audio stream, interleaved.
std::vector<float> ffmpegDecode (const juce::File& file)
{
    const auto bytes = outputOf ("ffmpeg -nostdin -v error -i " + quoted (file) + " -map 0:a:0 -f f32le -");
    std::vector<float> samples (bytes.size() / sizeof (float));
    std::memcpy (samples.data(), bytes.data(), samples.size() * sizeof (float));
    return samples;
}

// ffprobe's length of the first audio stream, in frames (the edit list's, priming and padding out).
long long ffprobeFrames (const juce::File& file)
{
    const auto text = outputOf ("ffprobe -v error -select_streams a:0 -show_entries stream=duration_ts -of csv=p=0 " + quoted (file));
    return std::atoll (text.c_str());
}

// All the audio the input delivers, interleaved.
std::vector<float> readAll (InputAudio& input)
{
    std::vector<float> samples;
    juce::AudioBuffer<float> chunk (input.channels, 4000);
    for (int n; (n = input.read (chunk, 4000)) > 0;)
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < input.channels; ++c)
                samples.push_back (chunk.getSample (c, i));
    return samples;
}
} // namespace

TEST (FfmpegInput, DecodesAsFfmpegDoesWithoutPrimingOrPadding)
{
    struct Case
    {
        const char* name;
        const char* sources;  // ffmpeg's inputs
        const char* encoding; // its output options
        const char* formatName;
        int channels;
        double rate;
        int bits;
        bool statesLength; // ADTS does not
    };
    // Deterministic: the same bytes on every run.
    const Case cases[] = {
        { "AAC-LC mono 44.1 kHz", "-f lavfi -i sine=440:d=1.3:r=44100", "-c:a aac -f ipod", "AAC", 1, 44100.0, 24, true },
        { "AAC-LC stereo 48 kHz", "-f lavfi -i sine=440:d=1.3:r=48000 -ac 2", "-c:a aac -b:a 160k -f ipod", "AAC", 2, 48000.0, 24, true },
        { "AAC-LC in MP4, moov first", "-f lavfi -i sine=1000:d=0.7:r=48000 -ac 2", "-c:a aac -movflags +faststart -f mp4", "AAC", 2, 48000.0, 24, true },
        { "ALAC 16-bit", "-f lavfi -i sine=440:d=1.1:r=44100 -ac 2", "-c:a alac -sample_fmt s16p -f ipod", "ALAC", 2, 44100.0, 16, true },
        { "ALAC 24-bit", "-f lavfi -i sine=440:d=1.1:r=96000", "-c:a alac -sample_fmt s32p -f ipod", "ALAC", 1, 96000.0, 24, true },
        { "ADTS", "-f lavfi -i sine=440:d=1.3:r=48000 -ac 2", "-c:a aac -f adts", "AAC", 2, 48000.0, 24, false },
        { "ADTS 8 kHz", "-f lavfi -i sine=440:d=1:r=8000", "-c:a aac -b:a 24k -f adts", "AAC", 1, 8000.0, 24, false },
        // The first audio stream of a video file, after its video stream.
        { "MOV with video first", "-f lavfi -i testsrc=d=1:s=64x48 -f lavfi -i sine=440:d=1:r=44100",
          "-map 0:v -map 1:a -c:v mpeg4 -c:a aac -f mov", "AAC", 1, 44100.0, 24, true },
        { "MP4 with video first", "-f lavfi -i testsrc=d=1:s=64x48 -f lavfi -i sine=440:d=1:r=48000 -ac 2",
          "-map 0:v -map 1:a -c:v mpeg4 -c:a aac -f mp4", "AAC", 2, 48000.0, 24, true },
    };
    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        const auto file = folder.file ("encoded.wav"); // the name must not decide
        const auto command = std::string ("ffmpeg -nostdin -v error -y ") + c.sources + " -fflags +bitexact -flags:a +bitexact "
                             + c.encoding + " " + quoted (file);
        ASSERT_EQ (std::system (command.c_str()), 0) << command;

        std::string error;
        const auto input = openInputAudio (file, error);
        ASSERT_NE (input, nullptr) << c.name << ": " << error;
        EXPECT_STREQ (input->formatName, c.formatName) << c.name;
        EXPECT_EQ (input->channels, c.channels) << c.name;
        EXPECT_EQ (input->sampleRate, c.rate) << c.name;
        EXPECT_EQ (input->bits, c.bits) << c.name;

        const auto decoded = readAll (*input);
        EXPECT_TRUE (input->damage().empty() && ! input->skippedDamage() && ! input->endsCut()) << c.name;
        const auto reference = ffmpegDecode (file);
        const auto frames = static_cast<long long> (decoded.size()) / c.channels;
        if (c.statesLength)
        {
            // ffmpeg's decoder leaves the encoder's padding at the end; ffprobe's length does not.
            EXPECT_EQ (frames, ffprobeFrames (file)) << c.name;
            EXPECT_EQ (input->declaredFrames, frames) << c.name;
            ASSERT_LE (decoded.size(), reference.size()) << c.name;
        }
        else
        {
            EXPECT_EQ (input->declaredFrames, -1) << c.name;
            ASSERT_EQ (decoded.size(), reference.size()) << c.name;
        }
        ASSERT_GT (frames, c.rate / 2) << c.name;
        for (size_t i = 0; i < decoded.size(); ++i)
            ASSERT_EQ (decoded[i], reference[i]) << c.name << ": sample " << i;
    }
}

TEST (FfmpegInput, RefusesInOneLineWhatItDoesNotRead)
{
    struct Case
    {
        const char* name;
        const char* sources;
        const char* encoding;
        const char* says;
    };
    const Case cases[] = {
        { "MP3 in MP4", "-f lavfi -i sine=440:d=0.5", "-c:a libmp3lame -f mp4", ": mp3 audio, not supported (only AAC and ALAC are read from MP4)" },
        { "video alone", "-f lavfi -i testsrc=d=0.5:s=64x48", "-c:v mpeg4 -f mp4", " holds no audio stream" },
    };
    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        const auto file = folder.file ("in.m4a");
        const auto command = std::string ("ffmpeg -nostdin -v error -y ") + c.sources + " " + c.encoding + " " + quoted (file);
        ASSERT_EQ (std::system (command.c_str()), 0) << command;

        const auto result = runTool ({ "--quiet", file.getFullPathName().toStdString(), folder.path ("out.wav") });
        EXPECT_EQ (result.exitCode, 1) << c.name;
        EXPECT_EQ (result.err, "kelvo-render: INPUT '" + file.getFullPathName().toStdString() + "'" + c.says + "\n") << c.name;
        EXPECT_FALSE (folder.file ("out.wav").exists()) << c.name;
    }
}
