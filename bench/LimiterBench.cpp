#include "BenchSignals.h"
#include "ReferenceTruePeakLimiter.h"
#include "engine/TruePeakLimiter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
// The renderer's chunk: it hands the limiter up to 64 k frames at a time.
constexpr int chunkFrames = 65536;

// The programme, raised so that its peaks go well past the ceiling (the limiter reads and reduces
// most of the time), as it is, and the quiet one, which never nears it (the reading is skipped).
struct LimiterMaterial
{
    const char* name;
    const BenchSignal& (*signal)();
    float gain;
};

const LimiterMaterial limiterMaterials[] = {
    { "programme+6dB", programmeSignal, 2.0f },
    { "programme", programmeSignal, 1.0f },
    { "quiet", quietSignal, 1.0f },
};

// The whole signal through the limiter at -1 dBTP, in the renderer's chunks, copied in first so
// that every iteration limits the same material. The counter is the speed as a multiple of real time.
template <typename Limiter>
void runLimiter (benchmark::State& state, const LimiterMaterial& m)
{
    const BenchSignal& signal = m.signal();
    Limiter limiter;
    limiter.prepare ({ rate, 2, -1.0 });
    std::vector<float> left ((size_t) signal.size()), right ((size_t) signal.size());
    for (auto _ : state)
    {
        limiter.reset();
        std::transform (signal.left.begin(), signal.left.end(), left.begin(), [&m] (float x) { return m.gain * x; });
        std::transform (signal.right.begin(), signal.right.end(), right.begin(), [&m] (float x) { return m.gain * x; });
        for (int start = 0; start < signal.size(); start += chunkFrames)
        {
            float* channels[2] = { left.data() + start, right.data() + start };
            limiter.process (channels, std::min (chunkFrames, signal.size() - start));
        }
        benchmark::DoNotOptimize (left.data());
        benchmark::DoNotOptimize (right.data());
        benchmark::ClobberMemory();
    }
    state.counters["frames"] = (double) signal.size();
    state.counters["xRealTime"] = benchmark::Counter (signal.size() / rate, benchmark::Counter::kIsIterationInvariantRate);
}

void registerAll()
{
    for (const auto& m : limiterMaterials)
    {
        benchmark::RegisterBenchmark ((std::string ("limiter/") + m.name).c_str(), [&m] (benchmark::State& s) {
            runLimiter<kelvo::TruePeakLimiter> (s, m);
        })->Unit (benchmark::kMillisecond);
        benchmark::RegisterBenchmark ((std::string ("per-sample/") + m.name).c_str(), [&m] (benchmark::State& s) {
            runLimiter<kelvo::reference::ReferenceTruePeakLimiter> (s, m);
        })->Unit (benchmark::kMillisecond);
    }
}
} // namespace

int main (int argc, char** argv)
{
    // Build the signals before any timing starts.
    for (const auto& m : limiterMaterials)
        m.signal();
    registerAll();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
