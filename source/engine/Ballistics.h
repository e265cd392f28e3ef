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

// The same step with a fixed attack and release, choosing without a compare. Both candidates move
// the envelope by the same distance T - E, only by different fractions of it: when the target is
// above, the distance is positive and the faster step gives the larger envelope; when it is below
// or level, the distance is negative or 0 and the faster step gives the smaller (or the same) one.
// Rounding keeps that order, so when the attack is at least as fast as the release the choice is
// the larger candidate, and otherwise the smaller: one max or min where a compare and a select (or
// the branch a compiler may make of them, mispredicted whenever the target wavers about the
// envelope) would sit on the envelope's path, with the same bits. The choice is made between the
// two moves, before the envelope is added: rounding E plus a move keeps the moves' order too, and
// the max then waits on a multiplication instead of an addition, which measured a few percent
// shorter a step.
// No floor is needed either: from E >= 0 toward a target T >= 0 by a step in [0, 1], T - E rounds
// to no less than -E and its product with the step to no less than that, so E plus it is never
// below 0.
template <bool attackAtLeastAsFast>
inline float envelopeStepByOrder (float envelopeDb, float targetDb, float attackStep, float releaseStep) noexcept
{
    const float distance = targetDb - envelopeDb;
    const float attackMove = distance * attackStep;
    const float releaseMove = distance * releaseStep;
    return envelopeDb + (attackAtLeastAsFast ? std::max (attackMove, releaseMove) : std::min (attackMove, releaseMove));
}
} // namespace kelvo
