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
inline constexpr float optoMinimumAutoReleaseSeconds = 0.06f;
inline constexpr float fetMaximumAttackSeconds = 0.03f;

// Smoothing coefficient of a one-pole filter with the given time constant.
inline float onePoleCoefficient (float seconds, float sampleRate) noexcept
{
    return std::exp (-1.0f / (seconds * sampleRate));
}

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

// Programme-dependent release: twice the set time with no gain reduction, falling linearly to half
// of it at 20 dB, and slower again while the target sits within 0.1 dB of the envelope.
inline float autoReleaseFactor (float envelopeDb, float targetDb) noexcept
{
    float factor = 0.5f + 1.5f * (1.0f - limit (envelopeDb / 20.0f, 0.0f, 1.0f));
    if (std::fabs (targetDb - envelopeDb) < 0.1f)
        factor *= 2.2f;
    return factor;
}

// The envelope before its last step and that step's change; the envelope is their float sum.
// The automatic release works its next step out from these (they are ready a step earlier than the
// envelope itself), so they are carried from block to block like the envelope.
struct EnvelopeHistory
{
    float beforeDb = 0.0f;
    float changeDb = 0.0f;
};

// One step of the gain-reduction envelope toward the target, never below 0 dB.
inline float envelopeStep (float envelopeDb, float targetDb, float coefficient) noexcept
{
    const float next = envelopeDb + (targetDb - envelopeDb) * (1.0f - coefficient);
    return next < 0.0f ? 0.0f : next;
}
} // namespace kelvo
