#pragma once

#include "engine/Select.h"

#include <cstdint>
#include <cstring>
#include <limits>

// Inline replacements for the libm calls of the per-sample path. Each is written for the range
// the engine feeds it and is checked against libm over that range in the tests. Plain scalar
// single precision: no library call, no table, nothing wider than SSE2.
namespace kelvo::fast
{
inline std::uint32_t bitsOf (float v) noexcept
{
    std::uint32_t u;
    std::memcpy (&u, &v, sizeof u);
    return u;
}

inline float fromBits (std::uint32_t u) noexcept
{
    float v;
    std::memcpy (&v, &u, sizeof v);
    return v;
}

// 10 * log10 (power) for a finite power > 0, denormals included; within 2e-6 dB of the exact value
// plus the rounding of the result.
inline float powerToDb (float power) noexcept
{
    // Denormals have no implicit leading bit: lift them into the normal range first.
    constexpr float smallest = std::numeric_limits<float>::min();
    const float v = selectGreater (smallest, power, power * 16777216.0f, power);

    // v = 2^k * m with m in [sqrt(1/2), sqrt(2)), so the series below converges fast on both sides.
    const std::uint32_t bits = bitsOf (v);
    const std::int32_t k = (static_cast<std::int32_t> (bits - 0x3f3504f3u)) >> 23;
    const float m = fromBits (bits - (static_cast<std::uint32_t> (k) << 23));

    // ln m = 2 atanh s with s = (m - 1) / (m + 1), |s| <= 0.1716: the odd series to s^9 leaves a
    // relative error below 3e-9, far under the rounding of the arithmetic.
    const float s = (m - 1.0f) / (m + 1.0f);
    const float s2 = s * s;
    const float lnM = 2.0f * s * (1.0f + s2 * (1.0f / 3.0f + s2 * (1.0f / 5.0f + s2 * (1.0f / 7.0f + s2 * (1.0f / 9.0f)))));

    // k * 10 log10 (2), split so that k * hi is exact for any exponent float can have.
    constexpr float dbPerOctaveHi = 3.0102996826171875f; // 16 significant bits
    constexpr float dbPerOctaveLo = 2.7402262e-07f; // 10 log10 (2) - hi
    constexpr float dbPerNeper = 4.3429448190325183f; // 10 / ln (10)
    const float octaves = static_cast<float> (k) + selectGreater (smallest, power, -24.0f, 0.0f);
    return octaves * dbPerOctaveHi + (octaves * dbPerOctaveLo + lnM * dbPerNeper);
}

// 10^(db * 0.05), the engine's decibels to gain, with db * 0.05 rounded in float just as
// std::pow (10.0f, db * 0.05f) receives it. Relative error about 1.5e-7 over the whole range;
// 0 where the true value is below float's normal range, +inf from about 765 dB up, NaN for NaN.
inline float dbToGain (float db) noexcept
{
    const float y = db * 0.05f; // log10 of the result
    constexpr float log2Of10 = 3.32192809488736235f;
    // Round y * log2 (10) to the nearest integer k with the 1.5 * 2^23 trick (no SSE4.1 rounding),
    // held to the exponents float can scale by.
    const float t = y * log2Of10;
    const float tc = minOf (maxOf (t, -126.0f), 128.0f);
    constexpr float roundingShift = 12582912.0f;
    const float shifted = tc + roundingShift;
    const float kf = shifted - roundingShift;
    const std::uint32_t k = bitsOf (shifted) - bitsOf (roundingShift); // two's complement k

    // r = y - k log10 (2), |r| <= 0.151 (exact product with the 11-bit high part).
    constexpr float log10Of2Hi = 0.30102539f;
    constexpr float log10Of2Lo = 4.6050390e-06f;
    const float r = (y - kf * log10Of2Hi) - kf * log10Of2Lo;

    // 10^r = exp (r ln 10): Taylor to degree 8, truncation below 2e-9 on |r ln 10| <= 0.348.
    // Evaluated in pairs and powers of r rather than nested, which keeps the accuracy and takes a
    // third of the latency: the gains are worked out right behind the envelope's recursion.
    constexpr float c1 = 2.302585093f, c2 = 2.650949055f, c3 = 2.034678592f, c4 = 1.171255149f;
    constexpr float c5 = 0.539382929f, c6 = 0.206995849f, c7 = 0.068089365f, c8 = 0.019597694f;
    const float r2 = r * r;
    const float r4 = r2 * r2;
    const float low = (c1 + c2 * r) + (c3 + c4 * r) * r2;
    const float high = (c5 + c6 * r) + (c7 + c8 * r) * r2;
    const float p = 1.0f + r * (low + high * r4);

    const float scale = fromBits ((k + 127u) << 23); // 2^k; k = 128 gives +inf
    const float result = p * scale;
    // Below 2^-126 the true value is a denormal the processor flushes anyway.
    return selectGreater (-126.0f, t, 0.0f, result);
}

// exp (a) - 1 for -2^-9 <= a <= 0: the cubic leaves out at most a^4 / 24 < 7e-13, far below
// half a unit of the floats near 1 (3e-8), so 1 + expm1Small (a) rounds to the same float as
// std::exp (a) but in rare near-ties. Kept short because it sits in the envelope's recursion.
inline constexpr float expm1SmallLimit = -1.0f / 512.0f;

inline float expm1Small (float a) noexcept
{
    return a + (a * a) * (0.5f + a * (1.0f / 6.0f));
}
} // namespace kelvo::fast
