// MP3 output: decoded by ffmpeg, the length is the input's (the LAME/Xing header carries the
// encoder's delay and padding) and the audio is the lossless render's within what the bitrate allows.
#include <gtest/gtest.h>

#include "render/Render.h"
#include "render/support/RenderTestSupport.h"

#include <cmath>

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
// The options are placed ahead of the input and output paths, so an empty list tests the encoder's
// default settings.
struct Mp3Case
{
    const char* name;
    int channels;
    double rate;
    std::vector<std::string> options;
    double minimumSnrDb; // signal to error power, against the float render
};

void PrintTo (const Mp3Case& c, std::ostream* os) { *os << c.name; }

class Mp3Output : public ::testing::TestWithParam<Mp3Case>
{
};

// ffmpeg's own decoder, to float WAV; it trims what the LAME header says to.
juce::AudioBuffer<float> decode (const TemporaryFolder& folder, const char* mp3, const char* wav)
{
    juce::ChildProcess ffmpeg;
    juce::StringArray command { "ffmpeg", "-v", "error", "-y", "-i", folder.path (mp3), "-c:a", "pcm_f32le", folder.path (wav) };
    EXPECT_TRUE (ffmpeg.start (command)) << "ffmpeg is needed to decode MP3";
    // Reading all output waits until ffmpeg has finished, so the exit code asked for next is final
    // and the WAV is complete before it is read.
    const auto messages = ffmpeg.readAllProcessOutput();
    EXPECT_EQ (ffmpeg.getExitCode(), 0u) << messages;
    return readAudio (folder.file (wav)).samples;
}

// One input is rendered to MP3 and to 32-bit float WAV with otherwise default settings. The WAV
// serves as the reference, so only the encoder's error is measured and not whatever the render
// itself changes.
TEST_P (Mp3Output, DecodesToTheInputsLengthAndMatchesTheLosslessRender)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    // At 44.1 kHz this is 110373 samples, about 95.8 MP3 frames of 1152. The encoder has to pad
    // the last frame, so the length check fails if the padding is not recorded.
    const int frames = static_cast<int> (c.rate * 2.5) + 123; // not a whole number of MP3 frames
    writeAudio (folder.file ("in.wav"), makeTestSignal (c.channels, frames, c.rate), c.rate, 32);

    CollectingReporter reporter;
    auto args = c.options;
    args.insert (args.end(), { folder.path ("in.wav"), folder.path ("out.mp3") });
    const auto result = render (parse (args), reporter);
    ASSERT_TRUE (result.ok) << result.error;
    ASSERT_TRUE (render (parse ({ "--bits", "32", folder.path ("in.wav"), folder.path ("lossless.wav") }), reporter).ok);

    const auto decoded = decode (folder, "out.mp3", "decoded.wav");
    const auto lossless = readAudio (folder.file ("lossless.wav")).samples;
    ASSERT_EQ (decoded.getNumChannels(), c.channels);
    EXPECT_NEAR (decoded.getNumSamples(), frames, 1);

    double signal = 0.0, error = 0.0;
    // The decoded length may differ by one sample, so the comparison stops at the shorter of the
    // two.
    const int n = std::min (decoded.getNumSamples(), frames);
    for (int ch = 0; ch < c.channels; ++ch)
        for (int i = 0; i < n; ++i)
        {
            const double s = lossless.getSample (ch, i), d = decoded.getSample (ch, i);
            signal += s * s;
            error += (d - s) * (d - s);
        }
    // A result of 10 dB means the signal has ten times the power of the error. The floor of
    // 1.0e-30 avoids a division by zero should the two match exactly.
    const double snrDb = 10.0 * std::log10 (signal / std::max (error, 1.0e-30));
    EXPECT_GT (snrDb, c.minimumSnrDb) << "a delay left untrimmed would show here as a poor match";
}

// The 320 kbit/s case has to reach 15 dB where the others need 10, so it also shows that the
// bitrate option has an effect.
INSTANTIATE_TEST_SUITE_P (
    BitratesRatesAndChannels, Mp3Output,
    ::testing::Values (Mp3Case { "DefaultMono44k", 1, 44100.0, {}, 10.0 },
                       Mp3Case { "DefaultStereo48k", 2, 48000.0, {}, 10.0 },
                       Mp3Case { "VbrStereo44k", 2, 44100.0, { "--mp3-vbr", "2" }, 10.0 },
                       Mp3Case { "HighBitrateStereo48k", 2, 48000.0, { "--mp3-bitrate", "320" }, 15.0 }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// The expected rate and bitrate are those of the written file, which differ from the input or the
// options where MP3 cannot carry them. A writtenKbps of 0 marks variable bitrate, which has no
// fixed figure to check.
struct Mp3CarriesCase
{
    const char* name;
    int channels;
    double rate;
    std::vector<std::string> options;
    int writtenRate, writtenKbps;
    std::vector<std::string> notes; // each change said on the file's line, in order
};

void PrintTo (const Mp3CarriesCase& c, std::ostream* os) { *os << c.name; }

class Mp3Carries : public ::testing::TestWithParam<Mp3CarriesCase>
{
};

TEST_P (Mp3Carries, WhatItCannotKeepIsChangedWithANote)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    const int frames = static_cast<int> (c.rate * 1.5);
    writeAudio (folder.file ("in.wav"), makeTestSignal (c.channels, frames, c.rate), c.rate, 24);
    CollectingReporter reporter;
    auto args = c.options;
    args.insert (args.end(), { folder.path ("in.wav"), folder.path ("out.mp3") });
    const auto result = render (parse (args), reporter);
    ASSERT_TRUE (result.ok) << result.error;
    // The whole lists are compared, so a missing, extra or reordered note fails, and an empty list
    // demands that nothing is said.
    EXPECT_EQ (reporter.notes, c.notes);

    const auto probe = runProgram ({ "ffprobe", "-v", "error", "-show_entries", "stream=sample_rate,bit_rate,channels", "-of", "default=nw=1",
                                     folder.path ("out.mp3") });
    ASSERT_EQ (probe.exitCode, 0) << probe.notRun << probe.out;
    // ffprobe prints one key=value pair per line. Including the line end makes the whole number
    // match, so a rate of 8000 is not found inside 80000.
    EXPECT_NE (probe.out.find ("sample_rate=" + std::to_string (c.writtenRate) + "\n"), std::string::npos) << probe.out;
    EXPECT_NE (probe.out.find ("channels=" + std::to_string (c.channels) + "\n"), std::string::npos) << probe.out;
    if (c.writtenKbps != 0) // constant bitrate
    {
        // ffprobe reports bits per second, so 128 kbit/s is looked for as 128000.
        EXPECT_NE (probe.out.find ("bit_rate=" + std::to_string (c.writtenKbps * 1000) + "\n"), std::string::npos) << probe.out;
    }
    // Resampled or not, the decoded audio lasts as long as the input.
    const auto decoded = decode (folder, "out.mp3", "decoded.wav");
    // The length is compared as time at the written rate: 1.5 seconds is 72000 samples at 48 kHz
    // whether the input had 48, 96 or 192 kHz. The tolerance is 2 ms, or 96 samples at that rate.
    EXPECT_NEAR (decoded.getNumSamples(), 1.5 * c.writtenRate, 0.002 * c.writtenRate);
}

// This is the common ending of the notes about an unsupported rate. It starts with a space because
// it is appended straight to the rate written.
const std::string rates = " (MP3 carries 8, 11.025, 12, 16, 22.05, 24, 32, 44.1 and 48 kHz)";

// 96 and 192 kHz go to 48 and 88.2 goes to 44.1, each a whole-number division, while 37.8 drops to
// 32, the nearest lower rate. The bitrate ceiling depends on the rate, 64 kbit/s at 8 kHz and 160
// at 22.05, and the note tells a requested bitrate from the default one.
INSTANTIATE_TEST_SUITE_P (
    RatesAndBitrates, Mp3Carries,
    ::testing::Values (
        Mp3CarriesCase { "Stereo48kKept", 2, 48000.0, {}, 48000, 128, {} },
        Mp3CarriesCase { "LowBitrateKeeps44k", 2, 44100.0, { "--mp3-bitrate", "64" }, 44100, 64, {} },
        Mp3CarriesCase { "Stereo96kTo48k", 2, 96000.0, {}, 48000, 128, { "MP3 cannot carry 96 kHz: writing 48 kHz" + rates } },
        Mp3CarriesCase { "Stereo88kTo44k", 2, 88200.0, {}, 44100, 128, { "MP3 cannot carry 88.2 kHz: writing 44.1 kHz" + rates } },
        Mp3CarriesCase { "Mono192kTo48k", 1, 192000.0, { "--mp3-vbr", "4" }, 48000, 0, { "MP3 cannot carry 192 kHz: writing 48 kHz" + rates } },
        Mp3CarriesCase { "Mono8kAt320", 1, 8000.0, { "--mp3-bitrate", "320" }, 8000, 64, { "MP3 at 8 kHz carries at most 64 kbit/s: writing 64 kbit/s, not 320" } },
        Mp3CarriesCase { "Stereo8kByDefault", 2, 8000.0, {}, 8000, 64, { "MP3 at 8 kHz carries at most 64 kbit/s: writing 64 kbit/s, not the default 128" } },
        Mp3CarriesCase { "Stereo22kAt320", 2, 22050.0, { "--mp3-bitrate", "320" }, 22050, 160, { "MP3 at 22.05 kHz carries at most 160 kbit/s: writing 160 kbit/s, not 320" } },
        Mp3CarriesCase { "Mono37kTo32k", 1, 37800.0, {}, 32000, 64, { "MP3 cannot carry 37.8 kHz: writing 32 kHz" + rates } }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });

// Both titles contain non-ASCII letters, so the text has to survive the path, the command line and
// the tag without damage.
TEST (Mp3OutputTag, TitleIsTheInputsNameUnlessGiven)
{
    TemporaryFolder folder;
    writeAudio (folder.file ("Épisode 12.wav"), makeTestSignal (2, 48000, 48000.0), 48000.0, 32);
    CollectingReporter reporter;
    for (const auto& [extra, title] : std::vector<std::pair<std::vector<std::string>, std::string>> {
             { {}, "Épisode 12" }, { { "--title", "Über alles" }, "Über alles" } })
    {
        auto args = extra;
        // Both passes write the same out.mp3, so the second also requires an existing output to be
        // replaced along with its title.
        args.insert (args.end(), { folder.path ("Épisode 12.wav"), folder.path ("out.mp3") });
        ASSERT_TRUE (render (parse (args), reporter).ok);
        juce::ChildProcess probe;
        // nk=1 leaves out the key, so only the title and a line end are printed, and trimming
        // gives the bare text to compare.
        ASSERT_TRUE (probe.start (juce::StringArray { "ffprobe", "-v", "error", "-show_entries", "format_tags=title", "-of",
                                                      "default=nw=1:nk=1", folder.path ("out.mp3") }));
        EXPECT_EQ (probe.readAllProcessOutput().trim().toStdString(), title);
    }
}

// Only the argument parser runs here, so the named files need not exist. The output's extension is
// enough to tell which options apply.
TEST (Mp3OutputOptions, AreCheckedAgainstTheFormat)
{
    for (const auto& [args, says] : std::vector<std::pair<std::vector<std::string>, std::string>> {
             { { "--mp3-bitrate", "100", "a.wav", "b.mp3" }, "--mp3-bitrate must be one of" },
             { { "--mp3-vbr", "10", "a.wav", "b.mp3" }, "--mp3-vbr must be a whole number from 0" },
             { { "--mp3-vbr", "2", "--mp3-bitrate", "128", "a.wav", "b.mp3" }, "exclude each other" },
             { { "--mp3-bitrate", "128", "a.wav", "b.flac" }, "--mp3-bitrate applies to MP3 output only" },
             { { "--bits", "16", "a.wav", "b.mp3" }, "--bits does not apply to MP3 output" } })
    {
        const auto parsed = parseArguments (args);
        EXPECT_FALSE (parsed.options);
        // Only a fragment of the message is looked for, which leaves the rest of the wording free
        // to change.
        EXPECT_NE (parsed.error.find (says), std::string::npos) << parsed.error;
    }
}
} // namespace
