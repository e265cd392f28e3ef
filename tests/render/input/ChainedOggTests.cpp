// Chained Ogg files (streams joined one after the other, as radio streams and some recorders
// make them): every link is decoded in order; a link that changes the format ends the audio
// there, with a warning, and the links before it are rendered.
#include <gtest/gtest.h>

#include "render/input/InputAudio.h"
#include "render/support/RenderTestSupport.h"

#include <cstdlib>
#include <vector>

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
struct ChainCase
{
    const char* name;
    std::vector<const char*> links; // ffmpeg's options for each link, in order
    size_t linksRendered;           // the first links that make up the render
    const char* warning;            // empty: none
};

void PrintTo (const ChainCase& c, std::ostream* os)
{
    *os << c.name;
}

// Every frame an input gives, channel by channel.
std::vector<std::vector<float>> decodeAll (const juce::File& file)
{
    std::string error;
    auto input = openInputAudio (file, error);
    EXPECT_NE (input, nullptr) << error;
    if (input == nullptr)
        return {};
    std::vector<std::vector<float>> samples (static_cast<size_t> (input->channels));
    juce::AudioBuffer<float> chunk (input->channels, 4096);
    for (int got; (got = input->read (chunk, 4096)) > 0;)
        for (int c = 0; c < input->channels; ++c)
            samples[static_cast<size_t> (c)].insert (samples[static_cast<size_t> (c)].end(), chunk.getReadPointer (c),
                                                     chunk.getReadPointer (c) + got);
    return samples;
}

class ChainedOgg : public ::testing::TestWithParam<ChainCase>
{
};

TEST_P (ChainedOgg, RendersEveryLinkInOrderUpToOneThatChangesTheFormat)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    juce::MemoryBlock chain;
    std::vector<std::vector<float>> expected;
    for (size_t i = 0; i < c.links.size(); ++i)
    {
        // "=N": the very bytes of link N again, its serial number too (a file joined twice).
        const bool copy = c.links[i][0] == '=';
        const auto link = folder.file (("link" + std::to_string (copy ? std::atoi (c.links[i] + 1) : static_cast<int> (i)) + ".ogg").c_str());
        // Different material in each link, so that a link out of place shows.
        const auto command = "ffmpeg -nostdin -v error -y -f lavfi -i anoisesrc=d=1:c=pink:a=0.2:seed=" + std::to_string (i + 1) + " "
                             + c.links[i] + " -f ogg '" + link.getFullPathName().toStdString() + "'";
        if (! copy)
        {
            ASSERT_EQ (std::system (command.c_str()), 0) << command;
        }
        chain.append (fileBytes (link).getData(), fileBytes (link).getSize());
        if (i < c.linksRendered)
        {
            const auto alone = decodeAll (link);
            expected.resize (std::max (expected.size(), alone.size()));
            for (size_t ch = 0; ch < alone.size(); ++ch)
                expected[ch].insert (expected[ch].end(), alone[ch].begin(), alone[ch].end());
        }
    }
    const auto chained = folder.file ("chained.ogg");
    ASSERT_TRUE (chained.replaceWithData (chain.getData(), chain.getSize()));

    // Decoded, the chain is its links one after the other, each as it decodes alone.
    const auto decoded = decodeAll (chained);
    ASSERT_EQ (decoded.size(), expected.size());
    for (size_t ch = 0; ch < decoded.size(); ++ch)
    {
        ASSERT_EQ (decoded[ch].size(), expected[ch].size()) << "channel " << ch;
        for (size_t i = 0; i < decoded[ch].size(); ++i)
            ASSERT_EQ (decoded[ch][i], expected[ch][i]) << "channel " << ch << " frame " << i;
    }

    const auto result = runTool ({ "--quiet", chained.getFullPathName().toStdString(), folder.path ("out.wav") });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    // One warning at most, and only where a link ends the audio.
    size_t warnings = 0;
    for (auto at = result.err.find ("warning:"); at != std::string::npos; at = result.err.find ("warning:", at + 1))
        ++warnings;
    EXPECT_EQ (warnings, *c.warning == '\0' ? 0u : 1u) << result.err;
    EXPECT_NE (result.err.find (c.warning), std::string::npos) << result.err;
    EXPECT_EQ (static_cast<size_t> (readAudio (folder.file ("out.wav")).samples.getNumSamples()), expected[0].size());
}

constexpr const char* stereoVorbis = "-ac 2 -ar 48000 -c:a libvorbis";
constexpr const char* stereoOpus = "-ac 2 -ar 48000 -c:a libopus";

// clang-format off
INSTANTIATE_TEST_SUITE_P (
    Table, ChainedOgg,
    ::testing::Values (ChainCase { "VorbisTwoLinks", { stereoVorbis, stereoVorbis }, 2, "" },
                       ChainCase { "VorbisThreeLinks", { stereoVorbis, "-ac 2 -ar 48000 -c:a libvorbis -q:a 8", stereoVorbis }, 3, "" },
                       ChainCase { "VorbisLinkChangesTheChannels", { stereoVorbis, "-ac 1 -ar 48000 -c:a libvorbis" }, 1, "a chained stream inside it changes the channel count or the sample rate: rendered the 48000 frames before it" },
                       ChainCase { "VorbisLinkChangesTheRate", { stereoVorbis, stereoVorbis, "-ac 2 -ar 44100 -c:a libvorbis" }, 2, "changes the channel count or the sample rate: rendered the 96000 frames before it" },
                       ChainCase { "VorbisLinkWithAnEarlierLinksSerial", { stereoVorbis, stereoVorbis, "=0" }, 3, "" },
                       ChainCase { "OpusTwoLinks", { stereoOpus, stereoOpus }, 2, "" },
                       ChainCase { "OpusLinkChangesTheChannels", { stereoOpus, "-ac 1 -ar 48000 -c:a libopus" }, 1, "a chained stream inside it changes the channel count: rendered the 48000 frames before it" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
// clang-format on
} // namespace
