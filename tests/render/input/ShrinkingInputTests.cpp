// An input that shrinks while it is read (a recorder or a copy still at work, a sync tool
// replacing it, a network share): every reader stops at what it really read and says the file is
// cut short; nothing past that is delivered, least of all silence for what went missing.
#include <gtest/gtest.h>

#include "render/RenderSteps.h"
#include "render/input/InputAudio.h"
#include "render/support/RenderTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
constexpr int channels = 2;
constexpr int sourceFrames = 4 * 48000;
constexpr int chunkFrames = 4096;

struct ShrinkCase
{
    const char* name;
    const char* ffmpegArguments; // codec and container, as ffmpeg writes the file
};

void PrintTo (const ShrinkCase& c, std::ostream* os)
{
    *os << c.name;
}

// Every frame an input delivers, read a chunk at a time; `between` runs after the first chunk.
struct Delivered
{
    std::vector<std::vector<float>> samples = std::vector<std::vector<float>> (channels);
    bool damaged = false;
};

Delivered readAll (InputAudio& input, const std::function<void()>& between = {})
{
    Delivered delivered;
    juce::AudioBuffer<float> chunk (input.channels, chunkFrames);
    for (bool first = true;; first = false)
    {
        const int got = input.read (chunk, chunkFrames);
        if (got < 0)
            delivered.damaged = true;
        if (got <= 0)
            break;
        for (int c = 0; c < channels; ++c)
            delivered.samples[static_cast<size_t> (c)].insert (delivered.samples[static_cast<size_t> (c)].end(),
                                                               chunk.getReadPointer (c), chunk.getReadPointer (c) + got);
        if (first && between)
            between();
    }
    return delivered;
}

class ShrinkingInput : public ::testing::TestWithParam<ShrinkCase>
{
};

TEST_P (ShrinkingInput, StopsAtWhatWasReadAndSaysTheFileIsCutShort)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    writeAudio (folder.file ("source.wav"), makeTestSignal (channels, sourceFrames, 48000.0), 48000.0, 16);
    const auto file = folder.file ("input");
    const auto command = "ffmpeg -nostdin -v error -y -i '" + folder.path ("source.wav") + "' " + c.ffmpegArguments + " '"
                         + file.getFullPathName().toStdString() + "'";
    ASSERT_EQ (std::system (command.c_str()), 0) << command;

    // What the whole file gives, to hold the shrunk one's audio against.
    std::string error;
    auto whole = openInputAudio (file, error);
    ASSERT_NE (whole, nullptr) << error;
    const auto reference = readAll (*whole);
    whole.reset();
    ASSERT_FALSE (reference.damaged);
    const auto referenceFrames = reference.samples[0].size();
    ASSERT_GT (referenceFrames, static_cast<size_t> (sourceFrames) * 9 / 10);

    auto input = openInputAudio (file, error);
    ASSERT_NE (input, nullptr) << error;
    bool shrunk = false;
    const auto delivered = readAll (*input, [&] {
        std::error_code failed;
        std::filesystem::resize_file (file.getFullPathName().toStdString(), static_cast<std::uintmax_t> (file.getSize() / 2), failed);
        shrunk = ! failed;
    });
    if (! shrunk)
        GTEST_SKIP() << "this system does not let a file shrink while it is open";

    // As much as a copy already cut to that size gives (the table of damaged files holds those
    // against the intact file), give or take the packet the cut fell into.
    const auto frames = delivered.samples[0].size();
    EXPECT_FALSE (delivered.damaged);
    const auto cutBytes = fileBytes (file);
    const auto cutCopy = folder.file ("cut-copy");
    ASSERT_TRUE (cutCopy.replaceWithData (cutBytes.getData(), cutBytes.getSize()));
    auto cut = openInputAudio (cutCopy, error);
    ASSERT_NE (cut, nullptr) << error;
    const auto cutFrames = readAll (*cut).samples[0].size();
    EXPECT_LT (frames, referenceFrames * 3 / 4);
    EXPECT_NEAR (static_cast<double> (frames), static_cast<double> (cutFrames), 2048.0);

    // Bit for bit the start of what the whole file gives: no frame past what was read.
    for (int ch = 0; ch < channels; ++ch)
        for (size_t i = 0; i < std::min (frames, referenceFrames); ++i)
            ASSERT_EQ (delivered.samples[static_cast<size_t> (ch)][i], reference.samples[static_cast<size_t> (ch)][i])
                << "channel " << ch << " frame " << i;

    CollectingReporter reporter;
    reportDamage (*input, file, static_cast<long long> (frames), reporter);
    ASSERT_EQ (reporter.warnings.size(), 1u);
    const auto& warning = reporter.warnings[0];
    EXPECT_TRUE (warning.find ("cut short") != std::string::npos || warning.find ("the file holds only") != std::string::npos) << warning;
}

INSTANTIATE_TEST_SUITE_P (EveryReader, ShrinkingInput,
                          ::testing::Values (ShrinkCase { "Wav", "-c:a pcm_s24le -f wav" }, ShrinkCase { "Aiff", "-c:a pcm_s16be -f aiff" },
                                             ShrinkCase { "Flac", "-c:a flac -f flac" }, ShrinkCase { "Mp3", "-c:a libmp3lame -b:a 192k -f mp3" },
                                             ShrinkCase { "Vorbis", "-c:a libvorbis -f ogg" }, ShrinkCase { "Opus", "-c:a libopus -f ogg" }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });
} // namespace
