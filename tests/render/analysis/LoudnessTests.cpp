#include <gtest/gtest.h>

#include "render/analysis/Loudness.h"
#include "render/analysis/LoudnessReport.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace kelvo::render;

namespace
{
constexpr double rate = 48000.0;
constexpr double pi = 3.14159265358979323846;

// A stretch of sine on every channel: amplitude in dB of full scale (the sample peak for a
// tone well below the Nyquist rate), frequency and starting phase.
struct Segment
{
    double levelDb;
    double seconds;
    double frequency = 1000.0;
    double phaseDegrees = 0.0;
    double fadeSeconds = 0.0; // raised-cosine fade in and out
};

LoudnessFigures measure (const std::vector<Segment>& segments, int channels = 2)
{
    LoudnessMeter meter (channels, rate);
    EXPECT_TRUE (meter.isValid());

    for (const auto& s : segments)
    {
        const int frames = static_cast<int> (std::lround (s.seconds * rate));
        const double amplitude = std::pow (10.0, s.levelDb / 20.0);
        juce::AudioBuffer<float> buffer (channels, frames);
        for (int i = 0; i < frames; ++i)
        {
            const double t = i / rate;
            double gain = 1.0;
            if (const double edge = std::min (t, s.seconds - t); edge < s.fadeSeconds)
                gain = 0.5 - 0.5 * std::cos (pi * edge / s.fadeSeconds);
            const auto value = static_cast<float> (gain * amplitude * std::sin (2.0 * pi * s.frequency * t + s.phaseDegrees * pi / 180.0));
            for (int c = 0; c < channels; ++c)
                buffer.setSample (c, i, value);
        }
        EXPECT_TRUE (meter.add (buffer.getArrayOfReadPointers(), frames));
    }
    return meter.figures();
}

// The conformance signals are described as levels of a 1 kHz stereo sine; a stereo 1 kHz sine
// at -23 dBFS reads -23 LUFS (K-weighting's gain at 1 kHz and the two channels cancel out).
struct LoudnessCase
{
    const char* name;
    std::vector<Segment> signal;
    double integratedLufs; // EBU allows +-0.1 LU
    double rangeLu;        // NaN: not part of the case; else EBU allows +-1 LU
};

class ReferenceLoudness : public ::testing::TestWithParam<LoudnessCase>
{
};

TEST_P (ReferenceLoudness, MeasuresWithinEbuTolerance)
{
    const auto& c = GetParam();
    const auto figures = measure (c.signal);
    EXPECT_NEAR (figures.integratedLufs, c.integratedLufs, 0.1) << c.name;
    if (! std::isnan (c.rangeLu))
    {
        EXPECT_NEAR (figures.rangeLu, c.rangeLu, 1.0) << c.name;
    }
}

constexpr double anyRange = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P (
    SynthesisedConformanceSignals,
    ReferenceLoudness,
    ::testing::Values (
        // Integrated loudness: steady tones, and the gates that must ignore quiet stretches.
        LoudnessCase { "steady -23", { { -23, 20 } }, -23.0, anyRange },
        LoudnessCase { "steady -33", { { -33, 20 } }, -33.0, anyRange },
        LoudnessCase { "relative gate drops -36 around -23", { { -36, 10 }, { -23, 60 }, { -36, 10 } }, -23.0, anyRange },
        LoudnessCase { "absolute gate drops -72", { { -72, 10 }, { -36, 10 }, { -23, 60 }, { -36, 10 }, { -72, 10 } }, -23.0, anyRange },
        LoudnessCase { "-26, -20, -26 average to -23", { { -26, 20 }, { -20, 20.1 }, { -26, 20 } }, -23.0, anyRange },
        // Loudness range: stepped tones whose spread is the range.
        LoudnessCase { "range -20 then -30", { { -20, 20 }, { -30, 20 } }, -22.6, 10.0 },
        LoudnessCase { "range -20 then -15", { { -20, 20 }, { -15, 20 } }, -16.8, 5.0 },
        LoudnessCase { "range -40 then -20", { { -40, 20 }, { -20, 20 } }, -20.0, 20.0 },
        LoudnessCase { "range -50 to -20 and back", { { -50, 20 }, { -35, 20 }, { -20, 20 }, { -35, 20 }, { -50, 20 } }, -24.5, 15.0 }));

// Sines whose crests fall between samples: the sample peak reads low, the true peak must not.
// EBU allows a true-peak reading of +0.2 / -0.4 dB. The tones fade in and out: a sine that
// starts with a jump rings in any reconstruction filter, and that overshoot is real.
struct TruePeakCase
{
    const char* name;
    Segment tone;
    double truePeakDbtp;
};

class ReferenceTruePeak : public ::testing::TestWithParam<TruePeakCase>
{
};

TEST_P (ReferenceTruePeak, MeasuresWithinEbuTolerance)
{
    const auto& c = GetParam();
    const auto figures = measure ({ c.tone });
    EXPECT_LE (figures.truePeakDbtp, c.truePeakDbtp + 0.2) << c.name;
    EXPECT_GE (figures.truePeakDbtp, c.truePeakDbtp - 0.4) << c.name;
}

INSTANTIATE_TEST_SUITE_P (
    SynthesisedConformanceSignals,
    ReferenceTruePeak,
    ::testing::Values (TruePeakCase { "quarter rate, crest on a sample", { -6, 1, rate / 4, 90, 0.05 }, -6.0 },
                       TruePeakCase { "quarter rate, crests midway", { -6, 1, rate / 4, 45, 0.05 }, -6.0 },
                       TruePeakCase { "sixth of the rate, crests between", { -6, 1, rate / 6, 60, 0.05 }, -6.0 },
                       TruePeakCase { "eighth of the rate, crests between", { -6, 1, rate / 8, 67.5, 0.05 }, -6.0 },
                       // Samples at -3 dBFS that reconstruct to a crest above full scale.
                       TruePeakCase { "quarter rate over full scale", { 3.0103, 1, rate / 4, 45, 0.05 }, 3.0 }));

TEST (Loudness, SilenceHasNoLoudnessAndNoPeak)
{
    LoudnessMeter meter (2, rate);
    juce::AudioBuffer<float> silence (2, static_cast<int> (rate * 5));
    silence.clear();
    ASSERT_TRUE (meter.add (silence.getArrayOfReadPointers(), silence.getNumSamples()));
    const auto figures = meter.figures();
    EXPECT_TRUE (std::isinf (figures.integratedLufs) && figures.integratedLufs < 0);
    EXPECT_EQ (figures.rangeLu, 0.0);
    EXPECT_TRUE (std::isinf (figures.truePeakDbtp) && figures.truePeakDbtp < 0);
    EXPECT_EQ (describeLoudness (figures), "-inf LUFS, LRA 0.0 LU, -inf dBTP");
}

TEST (Loudness, MonoCountsOnceAndUnusableFormatsAreRefused)
{
    // One channel at -23 dBFS carries half the power of the stereo pair: 3 dB less loudness.
    EXPECT_NEAR (measure ({ { -23, 10 } }, 1).integratedLufs, -26.0, 0.1);
    EXPECT_FALSE (LoudnessMeter (0, rate).isValid());
    EXPECT_FALSE (LoudnessMeter (2, 0.0).isValid());
}

TEST (LoudnessReport, CsvHasOneRowPerFileUnderItsHeader)
{
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<LoudnessRow> rows { { "in.wav", "out.flac", { -18.254, 7.3, -0.049 }, { -16.0, 4.0, -1.0 }, {}, {}, {} },
                                          { "a, \"quoted\" name.wav", "silent.wav", { -inf, 0.0, -inf }, { -inf, 0.0, -inf }, {}, {}, {} } };
    EXPECT_EQ (loudnessCsv (rows),
               "input,output,input_integrated_lufs,input_range_lu,input_true_peak_dbtp,"
               "output_integrated_lufs,output_range_lu,output_true_peak_dbtp\n"
               "in.wav,out.flac,-18.25,7.30,-0.05,-16.00,4.00,-1.00\n"
               "\"a, \"\"quoted\"\" name.wav\",silent.wav,-inf,0.00,-inf,-inf,0.00,-inf\n");
    EXPECT_EQ (loudnessLine (rows[0]), "out.flac: loudness before -18.3 LUFS, LRA 7.3 LU, -0.0 dBTP; after -16.0 LUFS, LRA 4.0 LU, -1.0 dBTP");
}

// 65 channels is more than libebur128 takes: what it refused must not read as a measured 0.0.
TEST (LoudnessReport, AMeasurementLibebur128RefusedReadsAsNotMeasured)
{
    LoudnessMeter refused (65, rate);
    juce::AudioBuffer<float> tone (65, 4800);
    for (int c = 0; c < 65; ++c)
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (c, i, 0.5f * static_cast<float> (std::sin (2.0 * pi * 1000.0 * i / rate)));
    refused.add (tone.getArrayOfReadPointers(), tone.getNumSamples());

    const LoudnessRow row { "in.wav", "out.wav", refused.figures(), { -16.0, 4.0, -1.0 }, {}, {}, {} };
    EXPECT_EQ (loudnessLine (row), "out.wav: loudness before not measured (libebur128 refused this audio); after -16.0 LUFS, LRA 4.0 LU, -1.0 dBTP");
    EXPECT_EQ (loudnessCsv ({ row }).substr (loudnessCsvHeader().size() + 1), "in.wav,out.wav,,,,-16.00,4.00,-1.00\n");
}
} // namespace
