#include "BenchSignals.h"
#include "ReferenceCompressor.h"
#include "engine/CompressorEngine.h"
#include "processor/ParameterTable.h"

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
// A typical host buffer, the one the LV2 comparison uses; the processor hands the engine one block
// at a time.
constexpr int blockSize = 256;

struct Case
{
    CompressorMode mode;
    bool autoRelease;
    bool autoGain;
};

CompressorSettings settingsFor (const Case& c)
{
    CompressorSettings s;
    s.mode = c.mode;
    s.autoRelease = c.autoRelease;
    s.autoGain = c.autoGain;
    return s;
}

void applySettings (CompressorEngine& engine, const CompressorSettings& s) { engine.setSettings (s); }
void applySettings (ReferenceCompressor& reference, const CompressorSettings& s) { reference.settings = s; }

// Runs the whole signal through, block by block, from the input buffers into separate outputs so
// that every iteration sees the same material. Settings are handed over per block, as the
// processor does.
template <typename Compressor>
void runSignal (benchmark::State& state, const Case& c, const BenchSignal& signal)
{
    // The processor runs the engine with denormals flushed; so do both sides here.
    const unsigned savedCsr = _mm_getcsr();
    _mm_setcsr (savedCsr | 0x8040u);

    Compressor compressor;
    compressor.prepare (rate);
    const auto settings = settingsFor (c);
    std::vector<float> left ((size_t) signal.size()), right ((size_t) signal.size());

    for (auto _ : state)
    {
        for (int start = 0; start < signal.size(); start += blockSize)
        {
            const int n = std::min (blockSize, signal.size() - start);
            const float* in[2] = { signal.left.data() + start, signal.right.data() + start };
            float* out[2] = { left.data() + start, right.data() + start };
            applySettings (compressor, settings);
            compressor.process (in, out, 2, n);
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames"] = (double) signal.size();
    _mm_setcsr (savedCsr);
}

const char* modeName (CompressorMode m)
{
    return kelvo::parameters::modeNames[static_cast<size_t> (m)];
}

void registerAll()
{
    for (const auto& material : benchMaterials)
        for (auto mode : { CompressorMode::VCA, CompressorMode::Opto, CompressorMode::FET })
            for (bool autoRelease : { false, true })
                for (bool autoGain : { false, true })
                {
                    const Case c { mode, autoRelease, autoGain };
                    const std::string row = std::string (material.name) + "/" + modeName (mode)
                                            + "/ar" + (autoRelease ? "1" : "0") + "/ag" + (autoGain ? "1" : "0");
                    const auto signal = material.signal;
                    benchmark::RegisterBenchmark (("engine/" + row).c_str(), [c, signal] (benchmark::State& s) {
                        runSignal<CompressorEngine> (s, c, signal());
                    })->Unit (benchmark::kMillisecond);
                    benchmark::RegisterBenchmark (("oracle/" + row).c_str(), [c, signal] (benchmark::State& s) {
                        runSignal<ReferenceCompressor> (s, c, signal());
                    })->Unit (benchmark::kMillisecond);
                }
}
} // namespace

int main (int argc, char** argv)
{
    // Build the signals before any timing starts.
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
