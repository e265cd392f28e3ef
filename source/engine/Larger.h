#pragma once

namespace kelvo
{
// std::fmax's result for every pair, NaN included (a NaN loses to a number), as an inline
// comparison: without -ffinite-math-only the compiler calls the library's fmaxf for std::fmax,
// which costs more than the comparison itself in the loops that take a peak per sample.
inline float larger (float a, float b) noexcept
{
    return (b > a || a != a) ? b : a;
}
} // namespace kelvo
