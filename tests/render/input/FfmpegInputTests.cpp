// MP4, M4A and MOV (AAC, ALAC) and ADTS AAC, as ffmpeg writes them: decoded sample for sample as
// ffmpeg's own decoder gives them, without the encoder's priming and padding, so that the length is
// the one ffprobe reads from the file (ADTS states none: there, all that decodes).
#include <gtest/gtest.h>

#include "render/input/InputAudio.h"
#include "render/support/RenderTestSupport.h"

#include <cmath>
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

// ffprobe's length of the first audio stream (the edit list's, priming and padding out), in frames
// at `rate`: the container's time base can be SBR's core rate, half the decoded one.
long long ffprobeFrames (const juce::File& file, double rate)
{
    const auto text = outputOf ("ffprobe -v error -select_streams a:0 -show_entries stream=duration_ts,time_base -of csv=p=0 "
                                + quoted (file));
    long long ticks = 0, numerator = 0, denominator = 0;
    if (std::sscanf (text.c_str(), "%lld/%lld,%lld", &numerator, &denominator, &ticks) != 3 || denominator <= 0)
        return -1;
    return static_cast<long long> (std::llround (static_cast<double> (ticks) * rate * static_cast<double> (numerator)
                                                 / static_cast<double> (denominator)));
}

// Debian's ffmpeg has no HE-AAC encoder. The same AAC-LC stream, its decoder configuration
// rewritten to signal SBR explicitly (object type 5, the output at twice the core rate), takes
// the decoder's HE-AAC path: 24 kHz inside, 48 kHz out. The MP4's index is at its end, so only
// the boxes around the configuration grow.
std::string withExplicitSbr (std::string bytes)
{
    const auto be32 = [&bytes] (size_t at) {
        return static_cast<uint32_t> (static_cast<unsigned char> (bytes[at])) << 24 | static_cast<uint32_t> (static_cast<unsigned char> (bytes[at + 1])) << 16
               | static_cast<uint32_t> (static_cast<unsigned char> (bytes[at + 2])) << 8 | static_cast<unsigned char> (bytes[at + 3]);
    };
    const auto find = [&] (size_t from, size_t to, const char* name) {
        for (size_t at = from; at + 8 <= to && be32 (at) >= 8; at += be32 (at))
            if (bytes.compare (at + 4, 4, name) == 0)
                return at;
        return std::string::npos;
    };
    std::vector<size_t> boxes;
    size_t at = find (0, bytes.size(), "moov");
    boxes.push_back (at);
    const std::pair<const char*, size_t> path[] = { { "trak", 8 }, { "mdia", 8 }, { "minf", 8 }, { "stbl", 8 }, { "stsd", 8 }, { "mp4a", 16 }, { "esds", 36 } };
    for (const auto& [name, headerBytes] : path)
    {
        if (at == std::string::npos)
            return {};
        // A version 1 sound description holds 16 bytes more before its boxes.
        const size_t skip = headerBytes + (std::string (name) == "esds" ? 16u * static_cast<unsigned char> (bytes[at + 17]) : 0u);
        at = find (at + skip, at + be32 (at), name);
        boxes.push_back (at);
    }
    // The descriptors, as ffmpeg writes them: a tag, then 0x80 0x80 0x80 and the length. Its
    // configuration (LC, perhaps with an extension saying there is no SBR) becomes HE-AAC's.
    size_t d = boxes.back() + 12;
    const size_t lengths[] = { d + 4, d + 12, d + 30 };
    if (bytes[d] != 3 || bytes[d + 8] != 4 || bytes[d + 26] != 5)
        return {};
    const size_t config = d + 31, configBytes = static_cast<unsigned char> (bytes[d + 30]);
    const unsigned lc = static_cast<unsigned> (static_cast<unsigned char> (bytes[config])) << 8 | static_cast<unsigned char> (bytes[config + 1]);
    const unsigned rate = (lc >> 7) & 15, channels = (lc >> 3) & 15;
    const uint32_t sbr = 5u << 27 | rate << 23 | channels << 19 | (rate - 3) << 15 | 2u << 10;
    bytes.replace (config, configBytes,
                   std::string { static_cast<char> (sbr >> 24), static_cast<char> (sbr >> 16), static_cast<char> (sbr >> 8), static_cast<char> (sbr) });
    const int grow = 4 - static_cast<int> (configBytes);
    for (auto length : lengths)
        bytes[length] = static_cast<char> (bytes[length] + grow);
    for (auto box : boxes)
    {
        const auto size = static_cast<uint32_t> (static_cast<int> (be32 (box)) + grow);
        for (int i = 0; i < 4; ++i)
            bytes[box + static_cast<size_t> (i)] = static_cast<char> (size >> (24 - 8 * i));
    }
    return bytes;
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
        bool sbr = false;  // rewritten as HE-AAC
    };
    // Deterministic: the same bytes on every run.
    const Case cases[] = {
        { "AAC-LC mono 44.1 kHz", "-f lavfi -i sine=440:d=1.3:r=44100", "-c:a aac -f ipod", "AAC", 1, 44100.0, 24, true },
        { "AAC-LC stereo 48 kHz", "-f lavfi -i sine=440:d=1.3:r=48000 -ac 2", "-c:a aac -b:a 160k -f ipod", "AAC", 2, 48000.0, 24, true },
        { "AAC-LC in MP4, moov first", "-f lavfi -i sine=1000:d=0.7:r=48000 -ac 2", "-c:a aac -movflags +faststart -f mp4", "AAC", 2, 48000.0, 24, true },
        { "ALAC 16-bit", "-f lavfi -i sine=440:d=1.1:r=44100 -ac 2", "-c:a alac -sample_fmt s16p -f ipod", "ALAC", 2, 44100.0, 16, true },
        { "ALAC 24-bit", "-f lavfi -i sine=440:d=1.1:r=96000", "-c:a alac -sample_fmt s32p -f ipod", "ALAC", 1, 96000.0, 24, true },
        { "HE-AAC (SBR) stereo 48 kHz", "-f lavfi -i sine=440:d=1.3:r=24000 -ac 2", "-c:a aac -b:a 48k -f ipod", "AAC", 2, 48000.0, 24, true, true },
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
        if (c.sbr)
        {
            juce::MemoryBlock data;
            ASSERT_TRUE (file.loadFileAsData (data));
            const auto he = withExplicitSbr (std::string (static_cast<const char*> (data.getData()), data.getSize()));
            ASSERT_FALSE (he.empty()) << c.name;
            ASSERT_TRUE (file.replaceWithData (he.data(), he.size()));
        }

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
            EXPECT_EQ (frames, ffprobeFrames (file, c.rate)) << c.name;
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
