#include "render/output/Dither.h"

#include <cmath>

namespace kelvo::render
{
namespace
{
// splitmix64: small, fast, and the same on every platform. Its state walks in steps of this
// constant, each output being the mix of the state.
constexpr std::uint64_t splitmixStep = 0x9e3779b97f4a7c15ULL;

std::uint64_t mix (std::uint64_t z) noexcept
{
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}
} // namespace

IntegerOutput::IntegerOutput (int numChannels, int bits, bool ditherOn)
    : scale (std::ldexp (1.0, bits - 1)),
      dither (ditherOn)
{
    // Each channel starts at a mixed, unrelated place of the sequence. Starting them one step
    // apart would make each channel's stream the previous one's shifted by a draw, so that
    // neighbouring channels shared half their noise.
    for (int c = 0; c < numChannels; ++c)
        state.push_back (mix (defaultSeed + splitmixStep * static_cast<std::uint64_t> (c + 1)));
}

double IntegerOutput::nextUniform (size_t channel) noexcept
{
    const auto z = mix (state[channel] += splitmixStep);
    return static_cast<double> (z >> 11) * 0x1.0p-53; // [0, 1)
}

void IntegerOutput::process (juce::AudioBuffer<float>& buffer, int frames) noexcept
{
    const double lowest = -scale, highest = scale - 1.0;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        auto* samples = buffer.getWritePointer (c);
        const auto channel = static_cast<size_t> (c);
        for (int i = 0; i < frames; ++i)
        {
            double value = static_cast<double> (samples[i]) * scale;
            if (dither)
                value += nextUniform (channel) - nextUniform (channel); // triangular, -1..1 step
            double step = std::floor (value + 0.5);
            if (! (step >= lowest && step <= highest)) // NaN counts as clipped too
            {
                ++clipped;
                step = step > highest ? highest : lowest;
            }
            samples[i] = static_cast<float> ((step + 0.5) / scale);
        }
    }
}
} // namespace kelvo::render
