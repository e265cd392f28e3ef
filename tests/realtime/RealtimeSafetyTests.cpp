/*
 * Checks that the processor's audio callback neither touches the heap nor locks a mutex, and that
 * its output stays finite. Two short tests first show that the guard itself counts correctly,
 * since a guard that saw nothing would let the rest pass. The main test then sets up a processor
 * for one combination of rate, mode, switches and channels and feeds it noise in blocks of
 * changing size, with the guard alive only around the callback.
 */
#include "AudioThreadGuard.h"
#include "processor/KelvoAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <mutex>
#include <tuple>

namespace
{
using kelvo::test::ScopedAudioThreadGuard;

// Escapes through a volatile so the compiler cannot drop a new/delete pair.
int* volatile escaped = nullptr;

TEST (AudioThreadGuard, SeesAllocationsFreesAndLocks)
{
    // Created before the guard, so that only the one lock below is counted.
    std::mutex mutex;
    ScopedAudioThreadGuard guard;
    escaped = new int (3);
    delete escaped;
    {
        const std::lock_guard<std::mutex> lock (mutex);
    }
    const auto seen = guard.violations();
    EXPECT_EQ (seen.allocations, 1);
    EXPECT_EQ (seen.frees, 1);
    EXPECT_EQ (seen.locks, 1);
}

TEST (AudioThreadGuard, SeesNothingOutsideItsScope)
{
    // Allocated before the guard starts, so it must not appear in the counts.
    escaped = new int (3);
    ScopedAudioThreadGuard guard;
    EXPECT_FALSE (guard.violations().any());
    delete escaped; // a free counts while watching
    EXPECT_EQ (guard.violations().frees, 1);
}

void setValue (KelvoAudioProcessor& p, const char* id, float value)
{
    auto* param = p.apvts.getParameter (id);
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

// Block sizes as hosts deliver them: tiny, odd, powers of two, and changing from call to call.
const int blockSizes[] = { 1, 2, 3, 7, 32, 64, 100, 128, 256, 441, 512, 1000, 1024, 2048, 4096, 8192, 5, 8192, 1 };
// Must be at least the largest entry of blockSizes, because each block is a view into storage of
// this length.
constexpr int maximumBlock = 8192;

using Case = std::tuple<double, int, int, int>; // sample rate, mode, switches, channels

class ProcessBlockOnTheAudioThread : public ::testing::TestWithParam<Case>
{
};

TEST_P (ProcessBlockOnTheAudioThread, NeverAllocatesLocksOrGoesNonFinite)
{
    const auto [rate, mode, switches, channels] = GetParam();

    KelvoAudioProcessor p;
    setValue (p, "mode", (float) mode);
    // Bit 0 turns on autoRel and bit 1 autoGain, so 3 turns on both.
    setValue (p, "autoRel", (switches & 1) != 0 ? 1.0f : 0.0f);
    setValue (p, "autoGain", (switches & 2) != 0 ? 1.0f : 0.0f);
    setValue (p, "hpf", 300.0f); // the detector filter is closest to instability at low rates
    setValue (p, "input", 18.0f);
    setValue (p, "attack", 0.01f);
    setValue (p, "release", 5.0f);
    p.prepareToPlay (rate, maximumBlock);

    juce::AudioBuffer<float> storage (channels, maximumBlock);
    juce::MidiBuffer midi;
    std::uint32_t noise = 1;

    int round = 0;
    for (const int size : blockSizes)
    {
        // Everything that may allocate happens here, outside the audio call.
        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), channels, size);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < size; ++i)
            {
                noise = noise * 1664525u + 1013904223u;
                const float loud = (round % 3 == 0) ? 4.0f : 0.5f; // peaks far above full scale
                block.setSample (c, i, loud * ((float) (noise >> 8) / 8388608.0f - 1.0f));
            }
        // Thresholds cycle through -60, -48, -36, -24 and -12 while the ratio alternates and the
        // loudness repeats every third round. Those cycles meet again only after 30 rounds, so
        // none of the 19 blocks repeats a combination.
        setValue (p, "threshold", -60.0f + (float) (round % 5) * 12.0f);
        setValue (p, "ratio", (round % 2) != 0 ? 30.0f : 2.0f);

        {
            ScopedAudioThreadGuard guard;
            p.processBlock (block, midi);
            // Taken right after the callback, before a failure message could allocate and distort
            // the counts.
            const auto seen = guard.violations();
            ASSERT_FALSE (seen.any()) << "block of " << size << ": " << seen.allocations << " allocations, "
                                      << seen.frees << " frees, " << seen.locks << " locks";
        }

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < size; ++i)
                ASSERT_TRUE (std::isfinite (block.getSample (c, i))) << "block of " << size << " sample " << i;
        ASSERT_TRUE (std::isfinite (p.gainReductionMeter.load()));
        ASSERT_TRUE (std::isfinite (p.outputMeter.load()));
        ++round;
    }
}

// Eight rates, three modes, four switch settings and two channel counts make 192 cases.
INSTANTIATE_TEST_SUITE_P (
    RatesModesSwitchesChannels, ProcessBlockOnTheAudioThread,
    ::testing::Combine (::testing::Values (8000.0, 11025.0, 22050.0, 44100.0, 48000.0, 96000.0, 192000.0, 384000.0),
                        ::testing::Values (0, 1, 2), ::testing::Values (0, 1, 2, 3), ::testing::Values (1, 2)));
} // namespace
