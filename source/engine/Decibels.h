#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Decibels and the small helpers the stages share. The per-sample logarithm and power are fast
// forms, each written once here with its error bound (checked against libm in the tests); the
// values worked out once per block use libm itself.
namespace kelvo
{
// Level reported for silence, where the logarithm has no value.
inline constexpr float silenceDb = -140.0f;

inline float limit (float value, float low, float high) noexcept
{
    return value < low ? low : (value > high ? high : value);
}

inline bool isFinite (float value) noexcept
{
    return value - value == 0.0f; // inf - inf and NaN - NaN are NaN
}

inline float finiteOrZero (float value) noexcept
{
    return isFinite (value) ? value : 0.0f;
}

namespace detail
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
} // namespace detail

// 10 log10 (power) for a finite power > 0, denormals included: within 1e-6 dB of the exact value
// plus the rounding of the result.
inline float powerToDb (float power) noexcept
{
    using namespace detail;
    // Denormals have no implicit leading bit: lift them into the normal range first.
    const bool denormal = power < std::numeric_limits<float>::min();
    const float lifted = power * 16777216.0f;
    const float v = denormal ? lifted : power;

    // v = 2^k m with m in [sqrt(1/2), sqrt(2)), where the series below converges fast.
    const std::uint32_t bits = bitsOf (v);
    const std::int32_t k = static_cast<std::int32_t> (bits - 0x3f3504f3u) >> 23;
    const float m = fromBits (bits - (static_cast<std::uint32_t> (k) << 23));

    // ln m = 2 atanh s with s = (m - 1) / (m + 1), |s| <= 0.1716: the odd series to s^9 leaves a
    // relative error below 3e-9, far under the rounding of the arithmetic. The series goes in
    // pairs and powers of s^2 (Estrin's scheme) rather than nested: 5 dependent steps after s^2
    // where nesting takes 8, so the loops over a chunk keep more samples in flight.
    const float s = (m - 1.0f) / (m + 1.0f);
    const float s2 = s * s;
    const float s4 = s2 * s2;
    const float series = (1.0f + s2 * (1.0f / 3.0f)) + s4 * ((1.0f / 5.0f + s2 * (1.0f / 7.0f)) + s4 * (1.0f / 9.0f));
    const float lnM = 2.0f * s * series;

    // k 10 log10 (2), split so that k * hi is exact for every exponent a float can have.
    constexpr float dbPerOctaveHi = 3.0102996826171875f; // 16 significant bits
    constexpr float dbPerOctaveLo = 2.7402262e-07f;      // 10 log10 (2) - hi
    constexpr float dbPerNeper = 4.3429448190325183f;    // 10 / ln (10)
    const float octaves = static_cast<float> (k) - (denormal ? 24.0f : 0.0f);
    return octaves * dbPerOctaveHi + (octaves * dbPerOctaveLo + lnM * dbPerNeper);
}

// The detector's level of a mean square; silence reads silenceDb.
inline float meanSquareToDb (float meanSquare) noexcept
{
    const float db = powerToDb (meanSquare);
    return meanSquare > 0.0f ? db : silenceDb;
}

// The detector's level of a peak: 20 log10 is twice 10 log10, and doubling is exact.
inline float peakToDb (float peak) noexcept
{
    const float db = 2.0f * powerToDb (peak);
    return peak > 0.0f ? db : silenceDb;
}

// 10^(db * 0.05) with libm, for the values worked out once per block.
inline float gainFromDb (float db) noexcept
{
    return std::pow (10.0f, db * 0.05f);
}

// 10^(db * 0.05) for every sample: relative error below 1.7e-7 over the whole range, exactly 1
// at 0 dB; 0 where the true value is below float's normal range, +inf from about 765 dB up,
// NaN for NaN.
inline float fastGainFromDb (float db) noexcept
{
    using namespace detail;
    const float y = db * 0.05f; // log10 of the result, rounded as libm's pow would receive it

    // Nearest integer k to y log2 (10) (the 1.5 * 2^23 rounding trick), held to the exponents a
    // float can scale by.
    constexpr float log2Of10 = 3.32192809488736235f;
    const float t = y * log2Of10;
    const float held = t < -126.0f ? -126.0f : (t > 128.0f ? 128.0f : t);
    constexpr float roundingShift = 12582912.0f;
    const float shifted = held + roundingShift;
    const float kf = shifted - roundingShift;
    const std::uint32_t k = bitsOf (shifted) - bitsOf (roundingShift); // two's complement k

    // r = y - k log10 (2), |r| <= 0.151 (the product with the 11-bit high part is exact).
    constexpr float log10Of2Hi = 0.30102539f;
    constexpr float log10Of2Lo = 4.6050390e-06f;
    const float r = (y - kf * log10Of2Hi) - kf * log10Of2Lo;

    // 10^r = exp (r ln 10): Taylor to degree 8, truncation below 2e-9 on |r ln 10| <= 0.348, in
    // pairs and powers of r (Estrin's scheme): 6 dependent steps where nesting takes 16.
    constexpr float c1 = 2.302585093f, c2 = 2.650949055f, c3 = 2.034678592f, c4 = 1.171255149f;
    constexpr float c5 = 0.539382929f, c6 = 0.206995849f, c7 = 0.068089365f, c8 = 0.019597694f;
    const float r2 = r * r;
    const float r4 = r2 * r2;
    const float low = (1.0f + r * c1) + r2 * (c2 + r * c3);
    const float high = (c4 + r * c5) + r2 * (c6 + r * c7);
    const float p = low + r4 * (high + r4 * c8);

    const float scale = fromBits ((k + 127u) << 23); // 2^k; k = 128 gives +inf
    const float gain = p * scale;
    // Below 2^-126 the true value is a denormal the processor flushes anyway.
    return t < -126.0f ? 0.0f : gain;
}
} // namespace kelvo
