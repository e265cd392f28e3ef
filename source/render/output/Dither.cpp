#include "render/output/Dither.h"

#include <cmath>

namespace kelvo::render
{
IntegerOutput::IntegerOutput (int numChannels, int bits, bool ditherOn)
    : scale (std::ldexp (1.0, bits - 1)),
      dither (ditherOn)
{
    for (int c = 0; c < numChannels; ++c)
        state.push_back (defaultSeed + std::uint64_t { 0x9e3779b97f4a7c15 } * static_cast<std::uint64_t> (c + 1));
}

double IntegerOutput::nextUniform (size_t channel) noexcept
{
    // splitmix64: small, fast, and the same on every platform.
    auto z = (state[channel] += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    z ^= z >> 31;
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
