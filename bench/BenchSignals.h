#pragma once

#include "TestSignals.h"

#include <cmath>
#include <cstdint>

// Stereo test material for the benchmarks: deterministic, so every run measures the same work.
using BenchSignal = StereoSignal;

// Noise under a level that wanders between about -32 and +4 dBFS: the compressor spends most of
// its time in or above the knee and the peaks go past full scale. `centreDb` moves the whole
// programme; at -50 dB it never reaches a knee at the default threshold.
inline BenchSignal makeBenchSignal (double sampleRate, double seconds, double centreDb, double swingDb,
                                    std::uint32_t seed = 2024u)
{
    const int n = (int) (sampleRate * seconds);
    BenchSignal s;
    s.left.resize ((size_t) n);
    s.right.resize ((size_t) n);
    TestNoise noise (seed);
    const double twoPi = 6.283185307179586;
    for (int i = 0; i < n; ++i)
    {
        const double t = i / sampleRate;
        const double levelDb = centreDb + swingDb * (0.65 * std::sin (twoPi * 0.37 * t) + 0.35 * std::sin (twoPi * 2.3 * t));
        const float gain = (float) std::pow (10.0, levelDb / 20.0);
        const float common = noise();
        s.left[(size_t) i] = gain * (0.7f * common + 0.5f * noise());
        s.right[(size_t) i] = gain * (0.7f * common + 0.5f * noise());
    }
    return s;
}

inline const BenchSignal& programmeSignal()
{
    static const BenchSignal s = makeBenchSignal (48000.0, 10.0, -14.0, 18.0);
    return s;
}

inline const BenchSignal& quietSignal()
{
    static const BenchSignal s = makeBenchSignal (48000.0, 10.0, -50.0, 6.0);
    return s;
}

// Broadband noise at one steady level, whose 2 ms mean square reads within about a decibel of the
// default threshold (-18 dB; the mean of the two channels is about 7 dB below the noise's level):
// always inside the 6 dB knee, so the gain computer and the envelope work on every sample and no
// chunk ever rests. This is the kind of signal an outside bench drives compressors with.
inline const BenchSignal& steadySignal()
{
    static const BenchSignal s = makeBenchSignal (48000.0, 10.0, -11.0, 0.0);
    return s;
}

struct BenchMaterial
{
    const char* name;
    const BenchSignal& (*signal)();
};

// The signals every speed measurement runs, in the order its tables show them.
inline constexpr BenchMaterial benchMaterials[] = { { "programme", programmeSignal }, { "steady", steadySignal }, { "quiet", quietSignal } };
