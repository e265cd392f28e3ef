// Ogg Vorbis, Ogg Opus and MP3: read through the codec libraries (exactly what they decode, no
// more, the encoders' delay and padding trimmed), Ogg Vorbis written at the quality asked for;
// lossy round trips agree within what the codecs allow.
#include <gtest/gtest.h>

#include "render/support/RenderTestSupport.h"

#include <cmath>
#include <cstdlib>

using namespace kelvo::render::test;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int frames = 44100;

// Signal-to-noise ratio of `actual` against `expected` in dB, with `actual` shifted by lag frames,
// over the frames both hold from `skip` on.
double snrDb (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual, int lag = 0, int skip = 0)
{
    double signal = 0.0, noise = 0.0;
    const int length = std::min (expected.getNumSamples(), actual.getNumSamples() - lag);
    for (int c = 0; c < std::min (expected.getNumChannels(), actual.getNumChannels()); ++c)
        for (int i = skip; i < length; ++i)
        {
            const double e = expected.getSample (c, i), d = actual.getSample (c, i + lag) - e;
            signal += e * e;
            noise += d * d;
        }
    return 10.0 * std::log10 (signal / std::max (noise, 1.0e-30));
}

// The delay an encoder put in front of the audio: the lag with the best match.
int bestLag (const juce::AudioBuffer<float>& original, const juce::AudioBuffer<float>& decoded, int maxLag)
{
    int best = 0;
    double bestSnr = -1.0e9;
    for (int lag = 0; lag <= maxLag; ++lag)
        if (const double snr = snrDb (original, decoded, lag, 0); snr > bestSnr)
        {
            bestSnr = snr;
            best = lag;
        }
    return best;
}

void writeOgg (const juce::File& file, const juce::AudioBuffer<float>& signal)
{
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    juce::OggVorbisAudioFormat ogg;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        ogg.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (signal.getNumChannels()), 16, {}, 6));
    ASSERT_NE (writer, nullptr);
    stream.release();
    writer->writeFromAudioSampleBuffer (signal, 0, signal.getNumSamples());
}

TEST (RenderFormats, OggOutputIsTheRenderWithinWhatVorbisKeepsAndQualityReachesTheEncoder)
{
    TemporaryFolder folder;
    writeAudio (folder.file ("in.wav"), makeTestSignal (2, frames, sampleRate), sampleRate, 24);

    ASSERT_EQ (runTool ({ "--quiet", folder.path ("in.wav"), folder.path ("ref.wav") }).exitCode, 0);
    for (const char* quality : { "1", "9" })
    {
        const auto name = std::string ("q") + quality + ".ogg";
        const auto result = runTool ({ "--quiet", "--quality", quality, folder.path ("in.wav"), folder.path (name.c_str()) });
        ASSERT_EQ (result.exitCode, 0) << result.err;
    }

    const auto reference = readAudio (folder.file ("ref.wav"));
    for (const char* name : { "q1.ogg", "q9.ogg" })
    {
        const auto ogg = readAudio (folder.file (name));
        EXPECT_EQ (ogg.sampleRate, sampleRate) << name;
        ASSERT_EQ (ogg.samples.getNumChannels(), 2) << name;
        EXPECT_EQ (ogg.samples.getNumSamples(), frames) << name;
        EXPECT_GT (snrDb (reference.samples, ogg.samples), 15.0) << name;
    }
    EXPECT_LT (folder.file ("q1.ogg").getSize() * 2, folder.file ("q9.ogg").getSize());
}

TEST (RenderFormats, OggInputRendersExactlyAsItsDecodedAudio)
{
    TemporaryFolder folder;
    writeOgg (folder.file ("in.ogg"), makeTestSignal (2, frames, sampleRate));

    // What JUCE's decoder gives, kept as float WAV, must render to the very same samples.
    const auto decoded = readAudio (folder.file ("in.ogg"));
    ASSERT_GT (decoded.samples.getNumSamples(), 0);
    writeAudio (folder.file ("decoded.wav"), decoded.samples, sampleRate, 32);

    ASSERT_EQ (runTool ({ "--quiet", "--bits", "32", folder.path ("in.ogg"), folder.path ("from-ogg.wav") }).exitCode, 0);
    ASSERT_EQ (runTool ({ "--quiet", "--bits", "32", folder.path ("decoded.wav"), folder.path ("from-wav.wav") }).exitCode, 0);
    EXPECT_TRUE (sameAudio (readAudio (folder.file ("from-wav.wav")).samples, readAudio (folder.file ("from-ogg.wav")).samples));

    // Without --bits, decoded audio is written as 24-bit.
    ASSERT_EQ (runTool ({ "--quiet", folder.path ("in.ogg"), folder.path ("plain.flac") }).exitCode, 0);
    EXPECT_EQ (readAudio (folder.file ("plain.flac")).bits, 24);
}

TEST (RenderFormats, Mp3InputRendersAsTheOriginalWithinWhatMp3Keeps)
{
    TemporaryFolder folder;
    const auto original = makeTestSignal (2, frames, sampleRate);
    writeAudio (folder.file ("in.wav"), original, sampleRate, 16);

    // lame is one of the test packages scripts/common.sh installs.
    const auto command = "lame --quiet -b 256 '" + folder.path ("in.wav") + "' '" + folder.path ("in.mp3") + "'";
    ASSERT_EQ (std::system (command.c_str()), 0) << "lame is needed: ./scripts/test installs it";

    // Mix 0 passes the decoded audio through: it shows the encoder's delay.
    ASSERT_EQ (runTool ({ "--quiet", "--mix", "0", "--bits", "32", folder.path ("in.mp3"), folder.path ("dry.wav") }).exitCode, 0);
    const auto dry = readAudio (folder.file ("dry.wav"));
    EXPECT_EQ (dry.sampleRate, sampleRate);
    ASSERT_EQ (dry.samples.getNumChannels(), 2);
    ASSERT_GE (dry.samples.getNumSamples(), frames);
    EXPECT_LT (dry.samples.getNumSamples(), frames + 4 * 1152);
    const int lag = bestLag (original, dry.samples, 3000);
    EXPECT_GT (snrDb (original, dry.samples, lag), 20.0);

    // lame's header states its delay and padding: both are trimmed, so the audio lines up.
    EXPECT_EQ (dry.samples.getNumSamples(), frames);
    EXPECT_EQ (lag, 0);

    // Compressed, the MP3 gives what the original gives, delayed by the same frames.
    ASSERT_EQ (runTool ({ "--quiet", "--bits", "32", folder.path ("in.mp3"), folder.path ("mp3.wav") }).exitCode, 0);
    ASSERT_EQ (runTool ({ "--quiet", "--bits", "32", folder.path ("in.wav"), folder.path ("wav.wav") }).exitCode, 0);
    EXPECT_GT (snrDb (readAudio (folder.file ("wav.wav")).samples, readAudio (folder.file ("mp3.wav")).samples, lag, 4410), 15.0);
}
TEST (RenderFormats, OpusInputRendersAt48kHzAsTheOriginalWithinWhatOpusKeeps)
{
    TemporaryFolder folder;
    // Opus always decodes at 48 kHz: a 48 kHz original lines up sample for sample.
    constexpr double opusRate = 48000.0;
    constexpr int opusFrames = 48000;
    const auto original = makeTestSignal (2, opusFrames, opusRate);
    writeAudio (folder.file ("in.wav"), original, opusRate, 16);
    writeAudio (folder.file ("in-44k.wav"), makeTestSignal (2, frames, sampleRate), sampleRate, 16);

    // opusenc is one of the test packages scripts/common.sh installs.
    for (const char* name : { "in", "in-44k" })
    {
        const auto command = "opusenc --quiet --bitrate 192 '" + folder.path ((std::string (name) + ".wav").c_str()) + "' '"
                             + folder.path ((std::string (name) + ".opus").c_str()) + "'";
        ASSERT_EQ (std::system (command.c_str()), 0) << "opusenc is needed: ./scripts/test installs it";
    }

    const auto dry = runTool ({ "--quiet", "--mix", "0", "--bits", "32", folder.path ("in.opus"), folder.path ("dry.wav") });
    ASSERT_EQ (dry.exitCode, 0) << dry.err;
    const auto decoded = readAudio (folder.file ("dry.wav"));
    EXPECT_EQ (decoded.sampleRate, opusRate);
    ASSERT_EQ (decoded.samples.getNumChannels(), 2);
    // Pre-skip and end trimming applied: exactly the original's length, with no delay.
    EXPECT_EQ (decoded.samples.getNumSamples(), opusFrames);
    EXPECT_EQ (bestLag (original, decoded.samples, 1000), 0);
    EXPECT_GT (snrDb (original, decoded.samples), 15.0);

    // A 44.1 kHz original comes out at 48 kHz, one second still one second.
    ASSERT_EQ (runTool ({ "--quiet", folder.path ("in-44k.opus"), folder.path ("from-44k.flac") }).exitCode, 0);
    const auto resampled = readAudio (folder.file ("from-44k.flac"));
    EXPECT_EQ (resampled.sampleRate, opusRate);
    EXPECT_EQ (resampled.samples.getNumSamples(), opusFrames);
    EXPECT_EQ (resampled.bits, 24);

    // Compressed, the Opus file gives what the original gives.
    ASSERT_EQ (runTool ({ "--quiet", "--bits", "32", folder.path ("in.opus"), folder.path ("opus.wav") }).exitCode, 0);
    ASSERT_EQ (runTool ({ "--quiet", "--bits", "32", folder.path ("in.wav"), folder.path ("wav.wav") }).exitCode, 0);
    EXPECT_GT (snrDb (readAudio (folder.file ("wav.wav")).samples, readAudio (folder.file ("opus.wav")).samples), 15.0);
}
} // namespace
