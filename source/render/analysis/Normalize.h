#pragma once

#include "render/analysis/Loudness.h"

#include <string>

namespace kelvo::render
{
inline constexpr double defaultTruePeakMaxDbtp = -1.0;

// What --normalize did to one file: one constant gain, chosen from the rendered output's
// loudness and true peak.
struct Normalization
{
    enum class Outcome
    {
        reachedTarget,
        stoppedAtCeiling, // the gain that reaches the target would put the true peak over the ceiling
        silent,           // no integrated loudness to bring anywhere
        tooShort,         // shorter than one 400 ms gating block
        notMeasured       // libebur128 refused the audio
    };

    Outcome outcome = Outcome::notMeasured;
    double gainDb = 0.0;
    double targetLufs = 0.0, truePeakMaxDbtp = defaultTruePeakMaxDbtp;
    LoudnessFigures reached; // the output's figures after the gain

    bool changesAudio() const noexcept { return outcome == Outcome::reachedTarget || outcome == Outcome::stoppedAtCeiling; }
    float gain() const noexcept;
};

// The gain that brings `measured` to the target, held back to the ceiling when that would push
// the true peak over it. A gain scales the true peak and the integrated loudness by the same
// decibels and leaves the loudness range alone, so the result is known without a second measurement.
// With a limiter after the gain (limited), the gain goes all the way to the target and the
// limiter keeps the true peak under the ceiling.
Normalization decideNormalization (const LoudnessFigures& measured, double seconds, double targetLufs, double truePeakMaxDbtp,
                                   bool limited = false);

// Whether measured figures meet a target: integrated loudness within toleranceLu of targetLufs
// and the true peak at or under the ceiling. Silence and refused measurements do not.
bool meetsTarget (const LoudnessFigures&, double targetLufs, double toleranceLu, double truePeakMaxDbtp);

// A file judged against a named target, with the figures it was judged by.
struct TargetVerdict
{
    std::string name;
    double loudnessLufs = 0.0, toleranceLu = 0.0, truePeakMaxDbtp = 0.0;
    bool met = false;
};

// ", meets the podcast target (-16.0 LUFS +-1.0, -1.0 dBTP)" or ", misses ..." for the file's line.
std::string describeVerdict (const TargetVerdict&);

// ", normalised to -16.0 LUFS (gain +3.2 dB)" and the like, for the file's line.
std::string describeNormalization (const Normalization&);

// The short word for --report: target, ceiling, silent, too-short or not-measured.
const char* normalizationOutcomeName (Normalization::Outcome);
} // namespace kelvo::render
