/*
 * Renders one stereo signal through the engine at several block sizes and requires the same
 * samples as a render in blocks of 512. This runs for each engine case, so state carried between
 * calls must not depend on where a block ends.
 */
#include "EngineCases.h"
#include "TestSignals.h"
#include "engine/CompressorEngine.h"

#include <gtest/gtest.h>

namespace
{
class BlockSizeInvariance : public ::testing::TestWithParam<EngineCase>
{
};

StereoSignal render (const StereoSignal& in, const CompressorSettings& settings, int blockSize)
{
    // A new engine for each render keeps one block size's envelope and filter state out of the
    // next.
    CompressorEngine engine;
    engine.prepare (48000.0);
    engine.setSettings (settings);
    StereoSignal out = in;
    for (int start = 0; start < in.size(); start += blockSize)
    {
        float* channels[2] = { out.left.data() + start, out.right.data() + start };
        // The last block is cut to what remains, since the length need not be a multiple of
        // blockSize.
        engine.process (channels, channels, 2, std::min (blockSize, in.size() - start));
    }
    return out;
}

// With settings held constant, how a host slices the audio into blocks must not change a single
// bit of the output.
TEST_P (BlockSizeInvariance, OutputIsIdenticalForEveryBlockSize)
{
    const auto settings = settingsForCase (GetParam());

    const auto signal = makeProgramme (48000.0, 1.5);
    const auto reference = render (signal, settings, 512);
    for (const int blockSize : { 1, 3, 4, 5, 37, 256, 1000, 4096 })
    {
        const auto out = render (signal, settings, blockSize);
        ASSERT_EQ (out.left, reference.left) << "block size " << blockSize;
        ASSERT_EQ (out.right, reference.right) << "block size " << blockSize;
    }
}

INSTANTIATE_TEST_SUITE_P (AllModesAndSwitches, BlockSizeInvariance, allEngineCases());
} // namespace
