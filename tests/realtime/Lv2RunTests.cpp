/*
 * Drives the LV2 plug-in through its ports the way a host does: create, connect, activate, then
 * run blocks of changing length. Before each block the audio is filled with loud noise and the
 * controls are moved; a guard covers the run call, and the output and meters must be finite
 * afterwards. The same test runs for stereo and mono.
 */
#include "AudioThreadGuard.h"
#include "lv2/KelvoLv2Plugin.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
using kelvo::lv2::KelvoLv2Plugin;
using kelvo::lv2::Variant;
using kelvo::test::ScopedAudioThreadGuard;

// The LV2 plug-in's run() as a host calls it from its audio thread: control ports moving every
// block (to NaN and beyond their ranges too), blocks of every length including longer than any
// announced, buffers in place, and the meters written.
class Lv2RunOnTheAudioThread : public ::testing::TestWithParam<Variant>
{
};

TEST_P (Lv2RunOnTheAudioThread, NeverAllocatesOrLocks)
{
    const auto variant = GetParam();
    const auto channels = kelvo::lv2::channelCount (variant);
    auto plugin = KelvoLv2Plugin::create (variant, 48000.0, nullptr);
    ASSERT_NE (plugin, nullptr);

    constexpr std::uint32_t longest = 20000;
    std::vector<float> controls (kelvo::lv2::portCount (variant), 0.0f);
    std::vector<std::vector<float>> audio (channels, std::vector<float> (longest, 0.0f));
    // The plug-in is handed raw pointers into these vectors, so they must not be resized once
    // connected.
    for (std::uint32_t i = 0; i < kelvo::lv2::firstAudioPort; ++i)
        plugin->connectPort (i, &controls[i]);
    for (std::uint32_t c = 0; c < channels; ++c)
    {
        plugin->connectPort (kelvo::lv2::audioInputPort (variant, c), audio[c].data());
        plugin->connectPort (kelvo::lv2::audioOutputPort (variant, c), audio[c].data());
    }
    plugin->activate();

    const std::uint32_t blockSizes[] = { 0, 1, 3, 64, 441, 512, 4096, 8192, 8193, longest, 7, 1024 };
    std::uint32_t noise = 1;
    int round = 0;
    for (const auto size : blockSizes)
    {
        for (auto& channel : audio)
            for (std::uint32_t i = 0; i < size; ++i)
            {
                // A repeatable generator that wraps at 32 bits. Its top 24 bits scale to -1 up to
                // just below 1, then to four times full scale.
                noise = noise * 1664525u + 1013904223u;
                channel[i] = 4.0f * (static_cast<float> (noise >> 8) / 8388608.0f - 1.0f);
            }
        for (std::size_t p = 0; p < kelvo::lv2::controlCount; ++p)
        {
            const auto& parameter = kelvo::parameters::table[p];
            const float span = parameter.maximum - parameter.minimum;
            const auto step = (static_cast<std::size_t> (round) + p) % 4; // 3 of 2: beyond the maximum
            // The step runs from 0 to 3 and is halved, so a range of 0 to 10 gives 0, 5, 10 and
            // 15. In rounds 4 and 9, with blocks of 441 and 20000 samples, the controls are all
            // NaN.
            controls[p] = round % 5 == 4 ? std::nanf ("") : parameter.minimum + span * static_cast<float> (step) / 2.0f;
        }

        {
            ScopedAudioThreadGuard guard;
            plugin->run (size);
            // Copied before the assertion, so memory used for a failure message is not counted.
            const auto seen = guard.violations();
            ASSERT_FALSE (seen.any()) << "block of " << size << ": " << seen.allocations << " allocations, " << seen.frees
                                      << " frees, " << seen.locks << " locks";
        }

        for (const auto& channel : audio)
            for (std::uint32_t i = 0; i < size; ++i)
                ASSERT_TRUE (std::isfinite (channel[i])) << "block of " << size << " sample " << i;
        ASSERT_TRUE (std::isfinite (controls[kelvo::lv2::gainReductionPort]));
        ASSERT_TRUE (std::isfinite (controls[kelvo::lv2::outputPeakPort]));
        ++round;
    }
}

// Test names may hold only letters, digits and underscores, so the variant is spelled out.
std::string variantName (const ::testing::TestParamInfo<Variant>& variant)
{
    return variant.param == Variant::stereo ? "Stereo" : "Mono";
}

INSTANTIATE_TEST_SUITE_P (Variants, Lv2RunOnTheAudioThread, ::testing::Values (Variant::stereo, Variant::mono), variantName);
} // namespace
