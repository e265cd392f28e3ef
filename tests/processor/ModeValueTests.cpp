// The mode arrives as a float from the host: whatever it holds, the audio thread must turn it
// into one of the three modes without undefined behaviour (UBSan checks the cast).
#include "processor/KelvoAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
juce::AudioBuffer<float> renderWithRawMode (float rawMode)
{
    KelvoAudioProcessor p;
    p.prepareToPlay (48000.0, 512);
    // Written straight into the value the audio thread reads, as a host's NaN would arrive.
    p.apvts.getRawParameterValue (kelvo::ids::mode)->store (rawMode);
    p.apvts.getRawParameterValue (kelvo::ids::threshold)->store (-40.0f);
    // Settings where the three characters differ: Opto only shows below 1 ms of attack and with
    // the automatic release.
    p.apvts.getRawParameterValue (kelvo::ids::attack)->store (0.1f);
    p.apvts.getRawParameterValue (kelvo::ids::autoRel)->store (1.0f);

    // Loud and quiet passages of 50 ms: attack and release both matter, where the modes differ.
    juce::AudioBuffer<float> signal (2, 24000);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < signal.getNumSamples(); ++i)
            signal.setSample (c, i, 0.7f * (float) std::sin (0.01 * i * (c + 1)) * ((i / 2400) % 2 == 0 ? 1.0f : 0.05f));

    juce::MidiBuffer midi;
    for (int start = 0; start < signal.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> block (signal.getArrayOfWritePointers(), 2, start, std::min (512, signal.getNumSamples() - start));
        p.processBlock (block, midi);
    }
    return signal;
}

bool sameSamples (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        for (int i = 0; i < a.getNumSamples(); ++i)
            if (a.getSample (c, i) != b.getSample (c, i))
                return false;
    return true;
}

struct ModeCase
{
    const char* name;
    float raw;
    float actsAs;
};

class RawModeValue : public ::testing::TestWithParam<ModeCase>
{
};

TEST_P (RawModeValue, IsTakenAsAValidMode)
{
    const auto& c = GetParam();
    EXPECT_TRUE (sameSamples (renderWithRawMode (c.raw), renderWithRawMode (c.actsAs)));
}

INSTANTIATE_TEST_SUITE_P (
    Table, RawModeValue,
    ::testing::Values (ModeCase { "NaN", std::numeric_limits<float>::quiet_NaN(), 0.0f },
                       ModeCase { "PlusInfinity", std::numeric_limits<float>::infinity(), 0.0f },
                       ModeCase { "MinusInfinity", -std::numeric_limits<float>::infinity(), 0.0f },
                       ModeCase { "HugeIsTheLastMode", 1.0e30f, 2.0f },
                       ModeCase { "HugeNegativeIsTheFirstMode", -1.0e30f, 0.0f },
                       ModeCase { "FractionKeepsItsWholePart", 1.6f, 1.0f }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (RawModeValueSanity, TheThreeModesSoundDifferent)
{
    // Otherwise the table above would pass whatever the mode did.
    const auto vca = renderWithRawMode (0.0f), opto = renderWithRawMode (1.0f), fet = renderWithRawMode (2.0f);
    EXPECT_FALSE (sameSamples (vca, opto));
    EXPECT_FALSE (sameSamples (vca, fet));
    EXPECT_FALSE (sameSamples (opto, fet));
}
} // namespace
