// Kelvo's LV2 build beside stereo compressors that Debian packages, each hosted through lilv and
// run over the same signal in the same blocks. Plug-ins that are not installed, or that need
// something this host does not give, are left out with a message on stderr.
#include "BenchSignals.h"
#include "Lv2Host.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;

struct Peer
{
    const char* label; // the row's name: no spaces, it becomes part of the benchmark's name
    const char* uri;
    std::vector<kelvo::bench::ControlValue> settings;
};

// Every compressor at threshold -18 dB, 4:1, 10 ms attack and 120 ms release, with a knee of
// about 6 dB where it has one (Kelvo's defaults); everything else at the defaults of its own
// description. Each plug-in takes these in its own units.
const std::vector<Peer>& peers()
{
    static const std::vector<Peer> list = {
        { "Kelvo", KELVO_LV2_URI, {} },
        // darc: ratio as the slope above the threshold (0.75 dB per dB is 4:1), times in seconds.
        { "x42-darc", "http://gareus.org/oss/lv2/darc#stereo", { { "threshold", -18.0f }, { "Ratio", 0.75f }, { "attack", 0.010f }, { "release", 0.120f } } },
        // LSP: threshold and knee as gains (-18 dB, -6 dB).
        { "LSP-Compressor-Stereo", "http://lsp-plug.in/plugins/lv2/compressor_stereo", { { "al", 0.125893f }, { "cr", 4.0f }, { "at", 10.0f }, { "rt", 120.0f }, { "kn", 0.501187f } } },
        { "ZamCompX2", "urn:zamaudio:ZamCompX2", { { "thr", -18.0f }, { "rat", 4.0f }, { "att", 10.0f }, { "rel", 120.0f }, { "kn", 6.0f } } },
        // Calf: threshold as a gain, knee as the gain ratio across it (6 dB is 2).
        { "Calf-Compressor", "http://calf.sourceforge.net/plugins/Compressor", { { "threshold", 0.125893f }, { "ratio", 4.0f }, { "attack", 10.0f }, { "release", 120.0f }, { "knee", 2.0f } } },
    };
    return list;
}

struct Host
{
    LilvWorld* world = lilv_world_new();
    kelvo::bench::UridMap map;
    kelvo::bench::HostFeatures features { map, rate, blockSize, 1 << 16 };

    Host() { lilv_world_load_all (world); }
    ~Host() { lilv_world_free (world); }
};

// The whole signal in blocks per iteration; only whole blocks, so every run() is the fixed length
// the host promised (the bench signal is a whole number of blocks long).
void runSignal (benchmark::State& state, kelvo::bench::Lv2Effect& effect, const BenchSignal& signal)
{
    const int blocks = signal.size() / blockSize;
    for (auto _ : state)
    {
        for (int b = 0; b < blocks; ++b)
            effect.process (signal.left.data() + b * blockSize, signal.right.data() + b * blockSize);
        benchmark::DoNotOptimize (effect.output (0)[0]);
        benchmark::DoNotOptimize (effect.output (1)[0]);
    }
    state.counters["frames"] = (double) (blocks * blockSize);
}

// Loaded plug-ins live until the process ends, as the benchmarks that run them do.
std::vector<std::unique_ptr<kelvo::bench::Lv2Effect>>& loaded()
{
    static std::vector<std::unique_ptr<kelvo::bench::Lv2Effect>> effects;
    return effects;
}

// One pass over a signal before timing: first-touch of buffers and tables, and the envelopes
// settled. Its level change shows that the settings took: a plug-in left bypassed, or reading them
// in other units, would stand out.
void warmUp (kelvo::bench::Lv2Effect& effect, const char* label, const char* signalName, const BenchSignal& signal)
{
    double inPower = 0.0, outPower = 0.0;
    for (int b = 0; b + blockSize <= signal.size(); b += blockSize)
    {
        effect.process (signal.left.data() + b, signal.right.data() + b);
        for (int i = 0; i < blockSize; ++i)
        {
            inPower += (double) signal.left[(size_t) (b + i)] * signal.left[(size_t) (b + i)]
                       + (double) signal.right[(size_t) (b + i)] * signal.right[(size_t) (b + i)];
            outPower += (double) effect.output (0)[i] * effect.output (0)[i] + (double) effect.output (1)[i] * effect.output (1)[i];
        }
    }
    std::fprintf (stderr, "lv2: %-22s %-9s output %+6.2f dB against the input (RMS), from %s\n", label, signalName,
                  10.0 * std::log10 (outPower / inPower), effect.library().c_str());
}

// Each plug-in runs the programme and the steady noise, one instance per signal so that neither
// run starts from the other's state. The rows are lv2/<signal>/<plug-in>.
int registerAll (Host& host)
{
    int count = 0;
    for (const auto& peer : peers())
        for (const auto& material : benchMaterials)
        {
            if (material.signal == quietSignal)
                continue; // below every threshold: it would time the plug-ins' idle paths
            const auto& signal = material.signal();
            std::string whyNot;
            auto effect = kelvo::bench::Lv2Effect::load (host.world, peer.uri, host.features, host.map, rate, blockSize,
                                                         peer.settings, whyNot);
            if (effect == nullptr)
            {
                std::fprintf (stderr, "lv2: skipping %s <%s>: %s\n", peer.label, peer.uri, whyNot.c_str());
                break;
            }
            warmUp (*effect, peer.label, material.name, signal);

            auto* e = effect.get();
            loaded().push_back (std::move (effect));
            // Process CPU time, so that work a plug-in hands to threads of its own is counted too.
            benchmark::RegisterBenchmark ((std::string ("lv2/") + material.name + "/" + peer.label).c_str(),
                                          [e, &signal] (benchmark::State& s) { runSignal (s, *e, signal); })
                ->Unit (benchmark::kMillisecond)
                ->MeasureProcessCPUTime();
            ++count;
        }
    return count;
}
} // namespace

int main (int argc, char** argv)
{
    for (const auto& material : benchMaterials)
        material.signal();
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    static Host host; // plug-ins are freed before the world that loaded them
    if (registerAll (host) == 0)
    {
        std::fprintf (stderr, "lv2: no plug-in could be loaded; is LV2_PATH set?\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    loaded().clear();
    return 0;
}
