#pragma once

namespace kelvo
{
// The release step with automatic release on, 1 - exp (-1 / d) for a time constant of d samples,
// without exp. The continued form
//
//     1 - exp (-1 / d) = 1 / (d + 1/2 + 1 / (12 d) - 1 / (720 d^3) + ...)
//
// needs only the first three terms of the denominator once d is a few hundred samples (the next
// is below 1e-12 of it), and leaves one division in the envelope's recursion. The small 1 / (12 d)
// term moves so little from one sample to the next that it can be taken from the previous
// sample's envelope, off the recursion's path.
inline constexpr float pipelinedReleaseMinimumSamples = 200.0f;

// d + extra is the denominator above.
inline float releaseDenominatorExtra (float samples) noexcept
{
    return 0.5f + (1.0f / 12.0f) / samples;
}

// The oracle's step is 1 - c with c = exp (-1 / d) rounded to a float in [0.5, 1), where floats
// lie 2^-24 apart; the step is therefore the exact value rounded to a multiple of 2^-24, which
// adding and taking away 0.5 reproduces. Without this the time constant would be off by up to a
// tenth of a percent, enough to move a long release by hundredths of a dB.
inline float onStepGrid (float step) noexcept
{
    return (step + 0.5f) - 0.5f;
}
} // namespace kelvo
