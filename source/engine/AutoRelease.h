#pragma once

#include "engine/Ballistics.h"
#include "engine/Decibels.h"

#include <algorithm>
#include <cmath>

namespace kelvo
{
inline constexpr float optoMinimumAutoReleaseSeconds = 0.06f;

// Programme-dependent release: twice the set time with no gain reduction, falling linearly to half
// of it at 20 dB, and 2.2 times slower again while the target sits within 0.1 dB of the envelope.
inline float autoReleaseFactor (float envelopeDb, float targetDb) noexcept
{
    float factor = 0.5f + 1.5f * (1.0f - limit (envelopeDb / 20.0f, 0.0f, 1.0f));
    if (std::fabs (targetDb - envelopeDb) < 0.1f)
        factor *= 2.2f;
    return factor;
}

// The same release time in samples, worked out per block as two lines in the envelope (the factor
// is 2 - 0.075 E down to its floor of 0.5, and the envelope is never negative): one line for the
// target away from the envelope, one 2.2 times longer for it near. The floor is also where Opto
// holds the time at 60 ms and every character at 0.1 ms.
struct AutoReleaseTime
{
    struct Line
    {
        float atZeroDb = 0.0f, perDb = 0.0f, shortest = 0.0f;

        float at (float envelopeDb) const noexcept { return std::max (atZeroDb - perDb * envelopeDb, shortest); }
    };
    Line far, near;

    // The shortest and the longest time either line gives.
    float shortest() const noexcept { return std::min (far.shortest, near.shortest); }
    float longest() const noexcept { return std::max ({ far.at (0.0f), near.at (0.0f) }); }

    // Both lines are worked out and one kept, so the distance test runs beside the arithmetic.
    float samples (float envelopeDb, float targetDb) const noexcept
    {
        const float whenFar = far.at (envelopeDb);
        const float whenNear = near.at (envelopeDb);
        return std::fabs (targetDb - envelopeDb) < 0.1f ? whenNear : whenFar;
    }
};

inline AutoReleaseTime makeAutoReleaseTime (float releaseMs, bool opto, float sampleRate) noexcept
{
    const float floorSeconds = opto ? optoMinimumAutoReleaseSeconds : minimumReleaseSeconds;
    const auto line = [&] (float scale) {
        const float set = releaseMs * 0.001f * sampleRate * scale;
        return AutoReleaseTime::Line { 2.0f * set, 0.075f * set, std::max (0.5f * set, floorSeconds * sampleRate) };
    };
    return { line (1.0f), line (2.2f) };
}

// 1 - exp (-1 / d) for a time constant of d samples, as onePoleStep rounds it, for the per-sample
// release. The Pade approximant
//
//     exp (-1 / d) ~ (d - 1/2) / (d + 1/2)
//
// is low by about 1 / (12 d^3): from a thousand samples on that is below what a float d itself
// resolves. Its value lies in [0.5, 1), where floats are 2^-24 apart, and the one correctly rounded
// division puts it on the float exp's result rounds to (but in near-ties); taking it from 1 is exact.
// One division in place of a division and exp. Without the rounding onto that grid the release time
// would be off by up to a tenth of a percent, enough to move a long release by hundredths of a dB.
// d +- 1/2 is exact below 2^22 samples (22 s at 192 kHz); the longer times that the highest rates
// can ask for take exp.
inline constexpr float padeReleaseMinimumSamples = 1000.0f;
inline constexpr float padeReleaseLimitSamples = 0x1p22f;

// The Pade form alone, for time constants from padeReleaseMinimumSamples to below the limit.
inline float padeReleaseStep (float samples) noexcept
{
    return 1.0f - (samples - 0.5f) / (samples + 0.5f);
}

inline bool padeReleaseCovers (const AutoReleaseTime& time) noexcept
{
    return time.shortest() >= padeReleaseMinimumSamples && time.longest() < padeReleaseLimitSamples;
}

inline float releaseStepForSamples (float samples) noexcept
{
    if (samples >= padeReleaseMinimumSamples && samples < padeReleaseLimitSamples)
        return padeReleaseStep (samples);
    return 1.0f - std::exp (-1.0f / samples);
}
} // namespace kelvo
