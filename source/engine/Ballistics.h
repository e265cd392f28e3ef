#pragma once

#include "engine/CompressorMode.h"
#include "engine/Decibels.h"

#include <algorithm>
#include <cmath>

namespace kelvo
{
inline constexpr float minimumAttackSeconds = 0.00001f;
inline constexpr float minimumReleaseSeconds = 0.0001f;
inline constexpr float optoMinimumAttackSeconds = 0.001f;
inline constexpr float fetMaximumAttackSeconds = 0.03f;

// The attack time each character really uses.
inline float modeAttackSeconds (CompressorMode mode, float attackMs) noexcept
{
    const float seconds = attackMs * 0.001f;
    if (mode == CompressorMode::FET)
        return limit (seconds, minimumAttackSeconds, fetMaximumAttackSeconds);
    if (mode == CompressorMode::Opto)
        return std::max (seconds, optoMinimumAttackSeconds);
    return seconds;
}

// How far one sample moves a one-pole smoother toward its target: 1 - exp (-1 / (seconds * rate)).
inline float onePoleStep (float seconds, float sampleRate) noexcept
{
    return 1.0f - std::exp (-1.0f / (seconds * sampleRate));
}

inline float attackStep (CompressorMode mode, float attackMs, float sampleRate) noexcept
{
    return onePoleStep (std::max (modeAttackSeconds (mode, attackMs), minimumAttackSeconds), sampleRate);
}

// The release step with automatic release off.
inline float releaseStep (float releaseMs, float sampleRate) noexcept
{
    return onePoleStep (std::max (releaseMs * 0.001f, minimumReleaseSeconds), sampleRate);
}

// One step of the gain-reduction envelope toward the target, never below 0 dB. The caller picks
// the attack step when the target is above the envelope, the release step otherwise.
inline float envelopeStep (float envelopeDb, float targetDb, float step) noexcept
{
    const float next = envelopeDb + (targetDb - envelopeDb) * step;
    // Written as max so that it compiles to one instruction rather than a compare and a branch.
    return std::max (next, 0.0f);
}
} // namespace kelvo
