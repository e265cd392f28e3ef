#pragma once

#include <cmath>

namespace kelvo
{
// Chamberlin state-variable high-pass (12 dB/octave) in front of the RMS detector.
struct DetectorFilterCoefficients
{
    float g = 0.0f;        // tuning, 2 sin (pi fc / rate)
    float k = 1.41421354f; // damping: square root of 2, Butterworth (Q = 0.7071)
    bool enabled = false;
};

// The cut-off is held to 0.4 times the rate; up to 0.5 Hz the filter is off.
inline DetectorFilterCoefficients detectorFilterCoefficients (float cutoffHz, float sampleRate) noexcept
{
    const float highest = 0.4f * sampleRate;
    const float fc = cutoffHz < 0.0f ? 0.0f : (cutoffHz > highest ? highest : cutoffHz);

    DetectorFilterCoefficients c;
    c.enabled = fc > 0.5f;
    c.g = c.enabled ? 2.0f * std::sin (3.1415927f * fc / sampleRate) : 0.0f;
    c.k = std::sqrt (2.0f);
    return c;
}

// One filter step; returns the high-pass output and advances both integrators, the low one with
// the band value just updated.
inline float detectorFilterStep (float in, float& low, float& band, float g, float k) noexcept
{
    const float high = in - low - k * band;
    band = band + g * high;
    low = low + g * band;
    return high;
}
} // namespace kelvo
