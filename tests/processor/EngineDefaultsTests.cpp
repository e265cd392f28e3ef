#include "engine/CompressorEngine.h"
#include "engine/TestSignals.h"
#include "processor/KelvoAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
// The engine starts from settings of its own until the first block hands the parameters over.
// They must be the parameters' defaults: a fresh processor, which reads its parameters into the
// engine on every block, and an engine that never had settings handed to it must give the same
// output, bit for bit. Every setting changes the output of this signal, so any default that
// differs shows.
TEST (EngineDefaults, AreTheParameterDefaults)
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    const auto signal = makeProgramme (rate, 1.0);

    KelvoAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    CompressorEngine engine;
    engine.prepare (rate);

    juce::MidiBuffer midi;
    for (int start = 0; start < signal.size(); start += blockSize)
    {
        const int n = std::min (blockSize, signal.size() - start);
        juce::AudioBuffer<float> buffer (2, n);
        buffer.copyFrom (0, 0, signal.left.data() + start, n);
        buffer.copyFrom (1, 0, signal.right.data() + start, n);
        processor.processBlock (buffer, midi);

        float left[blockSize], right[blockSize];
        float* channels[2] = { left, right };
        std::copy_n (signal.left.data() + start, n, left);
        std::copy_n (signal.right.data() + start, n, right);
        {
            const juce::ScopedNoDenormals noDenormals; // as the processor runs it
            engine.process (channels, channels, 2, n);
        }
        for (int i = 0; i < n; ++i)
        {
            ASSERT_EQ (buffer.getSample (0, i), left[i]) << "sample " << start + i;
            ASSERT_EQ (buffer.getSample (1, i), right[i]) << "sample " << start + i;
        }
    }
    EXPECT_GT (engine.getGainReductionDb(), 0.0f); // the signal was compressed
}
} // namespace
