#include "BenchSignals.h"
#include "processor/KelvoAudioProcessor.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>

namespace
{
constexpr double rate = 48000.0;

// processBlock at the default settings, in place, as a host calls it. Copying each block into the
// host buffer is part of the loop; it costs a small fraction of a nanosecond per frame.
void processBlockAtBlockSize (benchmark::State& state)
{
    const int blockSize = (int) state.range (0);
    const auto& signal = programmeSignal();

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

BENCHMARK (processBlockAtBlockSize)->Arg (32)->Arg (256)->Arg (2048)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    // The processor's parameters expect JUCE's message manager to exist.
    juce::ScopedJuceInitialiser_GUI juce;
    programmeSignal();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
