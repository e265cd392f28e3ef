#pragma once

#include <cmath>

namespace kelvo
{
// The RMS detector's one-pole average of the square, time constant 2 ms.
inline constexpr float meanSquareSeconds = 0.002f;

inline float meanSquareCoefficient (float sampleRate) noexcept
{
    return std::exp (-1.0f / (meanSquareSeconds * sampleRate));
}

inline float meanSquareStep (float meanSquare, float in, float coefficient) noexcept
{
    return coefficient * meanSquare + (1.0f - coefficient) * in * in;
}
} // namespace kelvo
