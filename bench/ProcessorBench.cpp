#include "BenchSignals.h"
#include "processor/KelvoAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <string>

namespace
{
constexpr double rate = 48000.0;

// processBlock at the default settings, in place, as a host calls it: parameters read and meters
// published every block. Copying each block into the host buffer is part of the loop; it costs a
// small fraction of a nanosecond per frame.
void processBlockAtBlockSize (benchmark::State& state, const BenchSignal& signal, int blockSize)
{
    KelvoAudioProcessor processor;
    processor.prepareToPlay (rate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        for (int start = 0; start + blockSize <= signal.size(); start += blockSize)
        {
            buffer.copyFrom (0, 0, signal.left.data() + start, blockSize);
            buffer.copyFrom (1, 0, signal.right.data() + start, blockSize);
            processor.processBlock (buffer, midi);
        }
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
        benchmark::ClobberMemory();
    }
    state.counters["frames"] = (double) (signal.size() / blockSize * blockSize);
}

void registerAll()
{
    for (const auto& material : benchMaterials)
    {
        if (material.signal == quietSignal)
            continue; // nothing but the resting chunk: the engine table has it
        for (const int blockSize : { 32, 256, 2048 })
        {
            const auto signal = material.signal;
            const std::string row = std::string ("processBlock/") + material.name + "/" + std::to_string (blockSize);
            benchmark::RegisterBenchmark (row.c_str(), [signal, blockSize] (benchmark::State& s) {
                processBlockAtBlockSize (s, signal(), blockSize);
            })->Unit (benchmark::kMillisecond);
        }
    }
}
} // namespace

int main (int argc, char** argv)
{
    // The processor's parameters expect JUCE's message manager to exist.
    juce::ScopedJuceInitialiser_GUI juce;
    for (const auto& material : benchMaterials)
        material.signal();
    registerAll();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
