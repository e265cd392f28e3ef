// Randomly damaged copies of an MP3 (bytes changed, runs zeroed, the file cut, bytes deleted),
// with fixed seeds: none decodes with a stretch of exact silence standing in for a frame or a
// granule, unless ffmpeg's decoder gives one there too.
#include <gtest/gtest.h>

#include "render/input/InputAudio.h"
#include "render/support/RenderTestSupport.h"

#include <algorithm>
#include <cstdlib>

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
constexpr int channels = 2;
// Samples per channel in a layer III granule, half of an MPEG-1 frame's 1152; shorter silences are
// not examined.
constexpr int granule = 576;

// The seed fixes both the kind of damage (seed % 4) and each draw, so a failing seed can be
// replayed on the same intact bytes.
std::string damagedCopy (const std::string& intact, int seed)
{
    juce::Random random (seed);
    auto bytes = intact;
    // Past the info frame at the start, which holds the length rather than audio.
    const int from = 1000, size = static_cast<int> (bytes.size());
    switch (seed % 4)
    {
        case 0:
            // Changes 1 to 20 bytes; a position can come up twice and a new value can equal the
            // old one.
            for (int i = 1 + random.nextInt (20); i > 0; --i)
                bytes[static_cast<size_t> (from + random.nextInt (size - from))] = static_cast<char> (random.nextInt (256));
            break;
        case 1:
        {
            // The 2000 bytes held back keep the run inside the file: `at` is at most size - 2001
            // and the run at most 1509 bytes.
            const int at = from + random.nextInt (size - from - 2000);
            std::fill_n (bytes.begin() + at, 10 + random.nextInt (1500), '\0');
            break;
        }
        // Keeps at least a third and always drops something: of 72000 bytes, 24000 to 71999
        // remain.
        case 2: bytes.resize (static_cast<size_t> (size / 3 + random.nextInt (size * 2 / 3))); break;
        default:
        {
            const int at = from + random.nextInt (size - from - 2000);
            bytes.erase (static_cast<size_t> (at), static_cast<size_t> (1 + random.nextInt (1500)));
            break;
        }
    }
    return bytes;
}

// The longest run of frames that are exactly zero on every channel, away from the file's ends.
int longestSilence (const std::vector<float>& interleaved)
{
    const int frames = static_cast<int> (interleaved.size()) / channels;
    int longest = 0, run = 0;
    // Skips 64 frames at either end, so 128 frames or fewer, or none at all, give 0.
    for (int i = 64; i < frames - 64; ++i)
    {
        bool silent = true;
        for (int c = 0; c < channels; ++c)
            silent = silent && interleaved[static_cast<size_t> (i * channels + c)] == 0.0f;
        // One non-zero sample on either channel ends the run.
        run = silent ? run + 1 : 0;
        longest = std::max (longest, run);
    }
    return longest;
}

std::vector<float> decodedByKelvo (const juce::File& file)
{
    std::string error;
    auto input = openInputAudio (file, error);
    std::vector<float> interleaved;
    // An empty result counts as no silence in longestSilence(), so a copy that is refused does not
    // fail the sweep.
    if (input == nullptr || input->channels != channels)
        return interleaved;
    juce::AudioBuffer<float> chunk (channels, 4096);
    // Zero and negative returns both end the loop; what was decoded before them is kept.
    for (int got; (got = input->read (chunk, 4096)) > 0;)
        for (int i = 0; i < got; ++i)
            for (int c = 0; c < channels; ++c)
                interleaved.push_back (chunk.getSample (c, i));
    return interleaved;
}

std::vector<float> decodedByFfmpeg (const juce::File& file, TemporaryFolder& folder)
{
    const auto raw = folder.file ("ffmpeg.raw");
    // -y replaces the previous seed's output, and -ac 2 gives the interleaving longestSilence()
    // expects.
    const auto command = "ffmpeg -nostdin -v quiet -y -i '" + file.getFullPathName().toStdString() + "' -f f32le -ac 2 '"
                         + raw.getFullPathName().toStdString() + "'";
    std::vector<float> interleaved;
    if (std::system (command.c_str()) != 0)
        return interleaved;
    const auto bytes = fileBytes (raw);
    interleaved.resize (bytes.getSize() / sizeof (float));
    std::memcpy (interleaved.data(), bytes.getData(), interleaved.size() * sizeof (float));
    return interleaved;
}
} // namespace

TEST (DamagedMp3Sweep, NoCopyDecodesWithSilenceInPlaceOfAFrameOrGranule)
{
    TemporaryFolder folder;
    writeAudio (folder.file ("source.wav"), makeTestSignal (channels, 3 * 48000, 48000.0), 48000.0, 16);
    const auto command = "lame --quiet -b 192 '" + folder.path ("source.wav") + "' '" + folder.path ("intact.mp3") + "'";
    ASSERT_EQ (std::system (command.c_str()), 0) << command << ": ./scripts/test installs lame";
    const auto data = fileBytes (folder.file ("intact.mp3"));
    const std::string intact (static_cast<const char*> (data.getData()), data.getSize());
    // With no silent frame in the intact decode, any found in a copy comes from its damage.
    ASSERT_EQ (longestSilence (decodedByKelvo (folder.file ("intact.mp3"))), 0);

    const auto file = folder.file ("damaged.mp3");
    for (int seed = 0; seed < 60; ++seed)
    {
        const auto damaged = damagedCopy (intact, seed);
        ASSERT_TRUE (file.replaceWithData (damaged.data(), damaged.size()));
        const int silence = longestSilence (decodedByKelvo (file));
        // ffmpeg runs only for suspicious copies: 575 silent frames pass at once, while 1152 need
        // a run at least as long from ffmpeg. Lengths are compared, not positions.
        if (silence >= granule)
        {
            EXPECT_GE (longestSilence (decodedByFfmpeg (file, folder)), silence) << "seed " << seed;
        }
    }
}
