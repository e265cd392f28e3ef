// 32-bit float AIFF: what ffmpeg and sox decode from it is the float WAV render's audio, bit for
// bit, and a float input keeps its sample format in AIFF as in WAV.
#include <gtest/gtest.h>

#include "render/support/RenderTestSupport.h"

#include <cstdlib>

using namespace kelvo::render::test;

namespace
{
std::string quoted (const juce::File& file)
{
    return "'" + file.getFullPathName().toStdString() + "'";
}

// Runs a decoder's command and gives the raw samples it wrote.
juce::MemoryBlock decoded (const std::string& command, const juce::File& raw)
{
    EXPECT_EQ (std::system (command.c_str()), 0) << command;
    return fileBytes (raw);
}
} // namespace

TEST (AiffFloatOutput, DecodesToTheFloatWavRendersSamplesInFfmpegAndSox)
{
    struct Case
    {
        const char* name;
        const char* input; // sox's options for the input
        std::vector<std::string> options;
        const char* output;
    };
    const Case cases[] = {
        { "float input, stereo", "-r 48000 -c 2 -e floating-point -b 32", {}, "out.aiff" },
        { "16-bit input with --bits 32, mono", "-r 44100 -c 1 -b 16", { "--bits", "32" }, "out.aif" },
        { "float input, three channels", "-r 96000 -c 3 -e floating-point -b 32", {}, "out.aiff" },
    };
    for (const auto& c : cases)
    {
        TemporaryFolder folder;
        const auto input = folder.file ("in.wav");
        const auto make = "sox -V1 -n " + std::string (c.input) + " " + quoted (input) + " synth 0.5 sine 300 sine 5000 gain -2";
        ASSERT_EQ (std::system (make.c_str()), 0) << make;

        for (const auto* output : { c.output, "out.wav" })
        {
            auto args = c.options;
            args.insert (args.end(), { "--quiet", "--threshold", "-30", input.getFullPathName().toStdString(), folder.path (output) });
            const auto result = runTool (args);
            ASSERT_EQ (result.exitCode, 0) << c.name << ": " << result.err;
            EXPECT_EQ (result.err.find ("cannot keep"), std::string::npos) << result.err;
        }

        const auto aiff = folder.file (c.output);
        const auto probe = "ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + quoted (aiff) + " > " + quoted (folder.file ("codec.txt"));
        ASSERT_EQ (std::system (probe.c_str()), 0);
        EXPECT_EQ (folder.file ("codec.txt").loadFileAsString().trim(), "pcm_f32be") << c.name;

        // Each decoder against its own decode of the float WAV (sox goes through 32-bit integers).
        const auto ffmpeg = [&folder] (const juce::File& file) {
            return decoded ("ffmpeg -nostdin -v error -y -i " + quoted (file) + " -c:a pcm_f32le -f f32le " + quoted (folder.file ("ffmpeg.f32")),
                            folder.file ("ffmpeg.f32"));
        };
        const auto sox = [&folder] (const juce::File& file) {
            return decoded ("sox -V1 " + quoted (file) + " -t f32 " + quoted (folder.file ("sox.f32")), folder.file ("sox.f32"));
        };
        const auto wav = folder.file ("out.wav");
        ASSERT_GT (ffmpeg (wav).getSize(), 10000u);
        EXPECT_TRUE (ffmpeg (aiff) == ffmpeg (wav)) << c.name;
        EXPECT_TRUE (sox (aiff) == sox (wav)) << c.name;
        // And kelvo-render reads it back as float.
        EXPECT_TRUE (readAudio (aiff).isFloat) << c.name;
    }
}
