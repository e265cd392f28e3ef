#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

// Deterministic test programme: noise and tones under a moving envelope, with loud peaks above
// full scale, a quiet stretch and true silence, so every branch of the compressor is exercised.
// Repeatable white noise in [-1, 1): a linear congruential generator, the same on every machine.
class TestNoise
{
public:
    explicit TestNoise (std::uint32_t seed) : state (seed) {}

    float operator()()
    {
        state = state * 1664525u + 1013904223u;
        return (float) ((double) (state >> 8) / 8388608.0 - 1.0);
    }

private:
    std::uint32_t state;
};

struct StereoSignal
{
    std::vector<float> left, right;
    int size() const { return (int) left.size(); }
};

inline StereoSignal makeProgramme (double sampleRate, double seconds, std::uint32_t seed = 12345u)
{
    const int n = (int) (sampleRate * seconds);
    StereoSignal s;
    s.left.resize ((size_t) n);
    s.right.resize ((size_t) n);
    TestNoise noise (seed);
    for (int i = 0; i < n; ++i)
    {
        const double t = i / sampleRate;
        const double phrase = std::fmod (t, 1.3);
        double envelope = 0.02 + 1.6 * std::pow (std::sin (3.14159265 * t * 0.9), 2.0);
        if (phrase > 1.1)
            envelope = 0.002; // quiet stretch, below any knee
        if (phrase > 1.25)
            envelope = 0.0; // silence
        const float tone = (float) std::sin (2.0 * 3.14159265 * 110.0 * t);
        const float bass = (float) std::sin (2.0 * 3.14159265 * 40.0 * t);
        s.left[(size_t) i] = (float) envelope * (0.6f * noise() + 0.4f * tone + 0.3f * bass);
        s.right[(size_t) i] = (float) envelope * (0.5f * noise() - 0.3f * tone + 0.3f * bass);
    }
    return s;
}
