#include "EngineCases.h"
#include "TestSignals.h"
#include "engine/CompressorEngine.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace
{
class InstructionSets : public ::testing::TestWithParam<EngineCase> {};

StereoSignal render (StereoSignal signal, const CompressorSettings& settings, bool avx, int blockSize)
{
    CompressorEngine engine;
    engine.useAvx (avx);
    engine.prepare (44100.0);
    engine.setSettings (settings);
    for (int start = 0; start < signal.size(); start += blockSize)
    {
        float* channels[2] = { signal.left.data() + start, signal.right.data() + start };
        engine.process (channels, channels, 2, std::min (blockSize, signal.size() - start));
    }
    return signal;
}

// The AVX build of the block loops must give the SSE2 build's output bit for bit, so a render
// does not depend on the machine it runs on.
TEST_P (InstructionSets, AvxAndSse2GiveTheSameBits)
{
    if (! CompressorEngine::avxAvailable())
        GTEST_SKIP() << "this processor has no AVX";

    auto settings = settingsForCase (GetParam());

    auto signal = makeProgramme (44100.0, 1.5);
    // Edge material too: a non-finite sample and a huge one.
    signal.left[5000] = std::numeric_limits<float>::quiet_NaN();
    signal.right[9000] = 3.0e38f;

    // A short release (per-sample form of the automatic release) all wet, and a long one mixed.
    for (const auto [releaseMs, mix] : { std::pair { 5.0f, 1.0f }, std::pair { 60.0f, 0.7f } })
    {
        settings.releaseMs = releaseMs;
        settings.mix = mix;
        for (const int blockSize : { 1, 7, 512, 2048 })
        {
            const auto sse2 = render (signal, settings, false, blockSize);
            const auto avx = render (signal, settings, true, blockSize);
            ASSERT_EQ (0, std::memcmp (sse2.left.data(), avx.left.data(), sse2.left.size() * sizeof (float)))
                << "release " << releaseMs << " ms, block " << blockSize;
            ASSERT_EQ (0, std::memcmp (sse2.right.data(), avx.right.data(), sse2.right.size() * sizeof (float)))
                << "release " << releaseMs << " ms, block " << blockSize;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (AllModesAndSwitches, InstructionSets, allEngineCases());
} // namespace
