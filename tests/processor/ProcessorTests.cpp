/*
 * Drives the processor as a host would, from its identity and bus layouts to preparing, processing
 * blocks and reading the two meters. The helpers set parameters in real units, fill buffers with a
 * sine and run a buffer in place as a single block. Meter values outlive both the block that wrote
 * them and a new prepareToPlay, so the tests depend on the order of preparing, processing and
 * reading.
 */
#include "processor/KelvoAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// The id must exist, because the pointer is used unchecked.
void setValue (KelvoAudioProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// All channels get the same sine from phase zero, which the mono comparison relies on. With the
// defaults one cycle lasts 480 samples.
void fillSine (juce::AudioBuffer<float>& buffer, float amplitude, double frequency = 100.0, double rate = 48000.0)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            buffer.setSample (c, i, amplitude * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate));
}

void process (KelvoAudioProcessor& p, juce::AudioBuffer<float>& buffer)
{
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
}

TEST (Processor, Identity)
{
    KelvoAudioProcessor p;
    EXPECT_EQ (p.getName(), "Kelvo");
    EXPECT_EQ (p.getTailLengthSeconds(), 0.3);
    EXPECT_FALSE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_FALSE (p.isMidiEffect());
    EXPECT_TRUE (p.hasEditor());
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    // There is a single nameless program: selecting another or renaming it must be accepted and
    // change nothing.
    p.setCurrentProgram (3);
    p.changeProgramName (0, "x");
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (p.getProgramName (0), "");
    EXPECT_EQ (p.getLatencySamples(), 0);
    EXPECT_FALSE (p.supportsDoublePrecisionProcessing());

    // The tail is a fixed figure and must not follow the release, even at its longest.
    setValue (p, "release", 2000.0f);
    EXPECT_EQ (p.getTailLengthSeconds(), 0.3);
}

TEST (Processor, Buses)
{
    KelvoAudioProcessor p;
    ASSERT_EQ (p.getBusCount (true), 1);
    ASSERT_EQ (p.getBusCount (false), 1);
    EXPECT_EQ (p.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (p.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (p.getBus (true, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_EQ (p.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
    EXPECT_TRUE (p.getBus (true, 0)->isEnabledByDefault());
    EXPECT_TRUE (p.getBus (false, 0)->isEnabledByDefault());
}

struct LayoutCase
{
    const char* what;
    juce::AudioChannelSet in, out;
    bool accepted;
};

class Layouts : public ::testing::TestWithParam<LayoutCase>
{
};

TEST_P (Layouts, AtMostTwoChannelsEachSide)
{
    const auto& c = GetParam();
    KelvoAudioProcessor p;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (c.in);
    layout.outputBuses.add (c.out);
    EXPECT_EQ (p.checkBusesLayoutSupported (layout), c.accepted) << c.what;
}

using Set = juce::AudioChannelSet;
// Each side may have zero, one or two channels. LCR, with three, is the smallest set refused, and
// 5.1 is tried on both sides.
INSTANTIATE_TEST_SUITE_P (
    Sets, Layouts,
    ::testing::Values (LayoutCase { "stereo to stereo", Set::stereo(), Set::stereo(), true },
                       LayoutCase { "mono to stereo", Set::mono(), Set::stereo(), true },
                       LayoutCase { "stereo to mono", Set::stereo(), Set::mono(), true },
                       LayoutCase { "mono to mono", Set::mono(), Set::mono(), true },
                       LayoutCase { "stereo to disabled", Set::stereo(), Set::disabled(), true },
                       LayoutCase { "disabled to stereo", Set::disabled(), Set::stereo(), true },
                       LayoutCase { "5.1 in", Set::create5point1(), Set::stereo(), false },
                       LayoutCase { "5.1 out", Set::stereo(), Set::create5point1(), false },
                       LayoutCase { "LCR in", Set::createLCR(), Set::stereo(), false }));

// Calls isBusesLayoutSupported directly, because JUCE's checkBusesLayoutSupported compares the
// number of buses first and would refuse an empty layout before asking the processor.
TEST (Processor, LayoutWithoutBusesIsAccepted)
{
    KelvoAudioProcessor p;
    EXPECT_TRUE (p.isBusesLayoutSupported (juce::AudioProcessor::BusesLayout {}));
}

TEST (Processor, MetersAfterABlock)
{
    KelvoAudioProcessor p;
    setValue (p, "threshold", -40.0f);
    setValue (p, "ratio", 30.0f);
    setValue (p, "knee", 0.0f);
    setValue (p, "attack", 0.01f);
    p.prepareToPlay (48000.0, 512);

    // The block is far longer than the 512 samples announced to prepareToPlay, so it also shows
    // that a larger one is processed. A peak of 0.5 is about -6 dB, some 34 dB over the threshold,
    // which leaves plenty of room above the 12 dB checked below.
    juce::AudioBuffer<float> buffer (2, 4800);
    fillSine (buffer, 0.5f);
    process (p, buffer);

    const float reduction = p.gainReductionMeter.load();
    EXPECT_GT (reduction, 0.5f); // more than 12 dB of reduction
    EXPECT_LE (reduction, 1.0f);

    const float peak = buffer.getMagnitude (0, buffer.getNumSamples());
    // The output meter maps -60 to 0 dB onto 0 to 1, using the peak of the processed block over
    // both channels: a peak of 0.1 is -20 dB and would read 40 / 60, about 0.67.
    EXPECT_NEAR (p.outputMeter.load(), (20.0f * std::log10 (peak) + 60.0f) / 60.0f, 1e-5f);
}

// A block without samples and one without channels must both leave the last readings in place;
// treating them as silence would make the meters drop. The loud block comes first so that there is
// a reading to lose.
TEST (Processor, EmptyBlocksLeaveTheMetersAlone)
{
    KelvoAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> loud (2, 512);
    fillSine (loud, 0.9f);
    process (p, loud);
    const float reduction = p.gainReductionMeter.load();
    const float output = p.outputMeter.load();
    ASSERT_GT (output, 0.0f);

    juce::AudioBuffer<float> empty (2, 0);
    process (p, empty);
    juce::AudioBuffer<float> noChannels (0, 64);
    process (p, noChannels);
    EXPECT_EQ (p.gainReductionMeter.load(), reduction);
    EXPECT_EQ (p.outputMeter.load(), output);
}

// A rate of 0 must give the same output, bit for bit, as 44100. The sine is generated for 48 kHz
// in both buffers, which does not matter because only their equality counts.
TEST (Processor, PrepareToPlayWithoutARateRunsAt44100)
{
    KelvoAudioProcessor at0, at44100;
    at0.prepareToPlay (0.0, 0);
    at44100.prepareToPlay (44100.0, 512);
    juce::AudioBuffer<float> a (2, 2048), b (2, 2048);
    fillSine (a, 0.8f);
    fillSine (b, 0.8f);
    process (at0, a);
    process (at44100, b);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2048; ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i));
}

TEST (Processor, PrepareToPlayClearsTheStateButNotTheMeters)
{
    KelvoAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> loud (2, 4800);
    fillSine (loud, 0.9f);
    process (p, loud);
    const float meter = p.gainReductionMeter.load();
    ASSERT_GT (meter, 0.0f);

    p.prepareToPlay (48000.0, 512);
    EXPECT_EQ (p.gainReductionMeter.load(), meter);

    // One silent sample is enough: an envelope left over from the loud block would barely have
    // begun to release and would still show some reduction.
    juce::AudioBuffer<float> quiet (2, 1);
    quiet.clear();
    process (p, quiet);
    EXPECT_EQ (p.gainReductionMeter.load(), 0.0f); // the envelope started again from rest
}

TEST (Processor, ChannelsBeyondTheSecondPassThrough)
{
    KelvoAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (4, 4800);
    fillSine (buffer, 0.9f);
    // A deep copy, needed because processing overwrites the buffer.
    juce::AudioBuffer<float> original (buffer);
    process (p, buffer);

    for (int c = 2; c < 4; ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_EQ (buffer.getSample (c, i), original.getSample (c, i));
    // Looks at the last 800 samples, well after the 10 ms default attack and longer than one
    // cycle, so the peak is a settled one. It proves that the first channel was compressed while
    // the others passed.
    EXPECT_LT (buffer.getMagnitude (0, 4000, 800), original.getMagnitude (0, 4000, 800));
}

TEST (Processor, MonoIsProcessedAlone)
{
    KelvoAudioProcessor mono, stereo;
    mono.prepareToPlay (48000.0, 512);
    stereo.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> one (1, 4800), two (2, 4800);
    fillSine (one, 0.9f);
    fillSine (two, 0.9f);
    process (mono, one);
    process (stereo, two);
    // Identical channels make the same detector level as the single channel.
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (one.getSample (0, i), two.getSample (0, i));
    // Some reduction must have happened, or the equality above would also hold for two untouched
    // signals.
    EXPECT_GT (mono.gainReductionMeter.load(), 0.0f);
}

// With no wet signal the compression disappears, but the input gain and makeup still apply: 6 dB
// is about 1.995 and 12 dB about 3.981, so a peak of 0.1 comes out near 0.79. Equality is exact,
// so the expected product keeps this order of multiplication; another order could round
// differently.
TEST (Processor, MixZeroThroughTheParameters)
{
    KelvoAudioProcessor p;
    setValue (p, "mix", 0.0f);
    setValue (p, "input", 6.0f);
    setValue (p, "makeup", 12.0f);
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 1024);
    fillSine (buffer, 0.1f);
    juce::AudioBuffer<float> original (buffer);
    process (p, buffer);
    const float gain = std::pow (10.0f, 6.0f * 0.05f);
    const float makeup = std::pow (10.0f, 12.0f * 0.05f);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ (buffer.getSample (1, i), gain * original.getSample (1, i) * makeup);
}

// One bad sample goes into each channel, a NaN and an infinity. Both must come out as zero at
// their own positions, and neither may leave a meter non-finite.
TEST (Processor, NonFiniteInputNeverReachesTheMeters)
{
    KelvoAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 256);
    fillSine (buffer, 0.5f);
    buffer.setSample (0, 10, std::numeric_limits<float>::quiet_NaN());
    buffer.setSample (1, 20, std::numeric_limits<float>::infinity());
    process (p, buffer);
    EXPECT_TRUE (std::isfinite (p.gainReductionMeter.load()));
    EXPECT_TRUE (std::isfinite (p.outputMeter.load()));
    EXPECT_EQ (buffer.getSample (0, 10), 0.0f);
    EXPECT_EQ (buffer.getSample (1, 20), 0.0f);
}

TEST (Processor, FactoryCreatesTheProcessorWithAnEditor)
{
    // The factory hands over a raw pointer that the caller owns.
    std::unique_ptr<juce::AudioProcessor> p (createPluginFilter());
    ASSERT_NE (dynamic_cast<KelvoAudioProcessor*> (p.get()), nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (p->createEditor());
    EXPECT_NE (editor, nullptr);
    // JUCE requires an editor to be deleted before the processor it belongs to.
    editor.reset();
}
} // namespace
