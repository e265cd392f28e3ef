// A 32-bit integer input is written as 32-bit integers where the output format holds them (WAV),
// as float where it holds only that (AIFF), and `--bits 32` still asks for float.
#include <gtest/gtest.h>

#include "render/support/RenderTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace kelvo::render::test;

namespace
{
// The commands below go through a shell, so the quotes keep a path that contains spaces as one
// argument.
std::string quoted (const juce::File& file)
{
    return "'" + file.getFullPathName().toStdString() + "'";
}

std::string probedCodec (TemporaryFolder& folder, const juce::File& file)
{
    // std::system hands back only an exit status, so ffprobe's answer is redirected into codec.txt
    // and read from there. The next call overwrites that file, which is fine because the name is
    // returned as a string.
    const auto command = "ffprobe -v error -show_entries stream=codec_name -of csv=p=0 " + quoted (file) + " > "
                         + quoted (folder.file ("codec.txt"));
    EXPECT_EQ (std::system (command.c_str()), 0) << command;
    return folder.file ("codec.txt").loadFileAsString().trim().toStdString();
}

// ffmpeg's decode as 32-bit integers.
std::vector<std::int32_t> decodedInt32 (TemporaryFolder& folder, const juce::File& file)
{
    const auto raw = folder.file ("decoded.s32");
    // -y lets each call replace the previous decoded.s32. The test relies on this: it decodes the
    // input first and every output after it, and keeps the earlier samples in its own vector.
    const auto command = "ffmpeg -nostdin -v error -y -i " + quoted (file) + " -c:a pcm_s32le -f s32le " + quoted (raw);
    EXPECT_EQ (std::system (command.c_str()), 0) << command;
    const auto bytes = fileBytes (raw);
    // Channels are interleaved, four bytes a sample, so one second of 48 kHz stereo gives 96000
    // values.
    std::vector<std::int32_t> samples (bytes.getSize() / 4);
    std::memcpy (samples.data(), bytes.getData(), samples.size() * 4);
    return samples;
}
} // namespace

TEST (Integer32Output, A32BitIntegerInputIsWrittenAsIntegersWhereTheFormatHoldsThem)
{
    struct Case
    {
        const char* output;
        std::vector<std::string> options;
        const char* codec;
    };
    // The first two cases differ only in --bits 32, which turns the same WAV output from integer
    // into float.
    const Case cases[] = {
        { "out.wav", {}, "pcm_s32le" },
        { "out.wav", { "--bits", "32" }, "pcm_f32le" },
        { "out.aiff", {}, "pcm_f32be" },
    };
    TemporaryFolder folder;
    const auto input = folder.file ("in.wav");
    const auto make = "ffmpeg -nostdin -v error -y -f lavfi -i 'sine=f=330:d=1,aformat=channel_layouts=stereo' -af volume=6 -ar 48000 -c:a pcm_s32le "
                      + quoted (input);
    ASSERT_EQ (std::system (make.c_str()), 0) << make;
    const auto original = decodedInt32 (folder, input);
    ASSERT_EQ (original.size(), 2u * 48000);

    for (const auto& c : cases)
    {
        auto args = c.options;
        args.insert (args.end(), { "--quiet", "--ratio", "1", input.getFullPathName().toStdString(), folder.path (c.output) });
        const auto result = runTool (args);
        ASSERT_EQ (result.exitCode, 0) << result.err;
        // Nothing on stderr may contain "note", so even the AIFF case has to switch to float
        // without a message.
        EXPECT_EQ (result.err.find ("note"), std::string::npos) << result.err;
        EXPECT_EQ (probedCodec (folder, folder.file (c.output)), c.codec) << c.output;

        // At unity settings the samples come back to within what the float render keeps (24
        // bits of each sample) and a step of rounding.
        const auto rendered = decodedInt32 (folder, folder.file (c.output));
        ASSERT_EQ (rendered.size(), original.size()) << c.output;
        long long worst = 0;
        for (size_t i = 0; i < original.size(); ++i)
        {
            // The subtraction is done in long long because the difference of two 32-bit values can
            // exceed 32 bits.
            const auto error = std::llabs (static_cast<long long> (rendered[i]) - original[i]);
            // Float precision is relative, so the allowance grows with the sample: an original of
            // 1610612736 may be off by 192 (its size divided by 2^23) before anything counts.
            // Quiet samples get an allowance of zero. As worst starts at 0, errors within the
            // allowance leave it alone.
            worst = std::max (worst, error - std::llabs (static_cast<long long> (original[i])) / (1LL << 23));
        }
        EXPECT_LE (worst, 1) << c.output;
        // Two cases write out.wav. Deleting it here means the second one cannot pass on a file
        // left by the first.
        folder.file (c.output).deleteFile();
    }
}
