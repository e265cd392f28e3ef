#pragma once

#include "render/analysis/Loudness.h"

#include <optional>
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
    // Lossy output: the format whose decoded file `reached` was measured on, and the times it
    // was encoded to get there. Null when the figures are the rendered audio's; lossless output
    // limited may still take more than one pass through the limiter to reach the target.
    const char* measuredOn = nullptr;
    int passes = 1;
    bool limited = false; // --limit's limiter after the gain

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
// How close the delivered (decoded) file must come to the target, and the passes allowed to get it there.
inline constexpr double deliveredToleranceLu = 0.05;
inline constexpr int maxDeliveredPasses = 4;

// Encoding moves loudness and true peak a little, and not quite in step with the gain: the next
// gain to encode with, from what the decoded file measured after `n.gainDb`; empty when that file
// is on target (within the tolerance, its true peak at least 0.1 dB under the ceiling, the most
// that true-peak meters differ by) or held just under that. A correction for the ceiling aims a
// little further under it, so that it holds next time.
// previous, when there was a pass before, is its gain and what it measured: the slope between the
// two passes corrects for an encoder that does not follow the gain one to one.
struct DeliveredPass
{
    double gainDb = 0.0;
    LoudnessFigures measured;
    double limiterCeilingDb = 0.0; // with --limit
};
std::optional<double> correctedGainDb (const Normalization& n, const LoudnessFigures& delivered,
                                       const std::optional<DeliveredPass>& previous = std::nullopt);

// With --limit the limiter holds the true peak, so the gain goes for the target alone
// (correctedGainDb of a limited file: empty when it is on target and under the ceiling) and the
// ceiling given to the limiter comes down, for the next encoding, by what encoding added over
// the ceiling: limiterCeilingFor gives that ceiling (the same one when the file is under it).
// When limiterFlattened, the limiter gives no more: empty as well.
std::optional<double> correctedLimitedGainDb (const Normalization& n, const LoudnessFigures& delivered,
                                              const std::optional<DeliveredPass>& previous = std::nullopt, double limiterCeilingDb = 0.0);
// Whether the file, short of the target, rose by so little in loudness for the last pass's
// gain, under the same limiter ceiling (limiterCeilingDb is the current pass's), that more gain
// only makes the limiter reduce more.
bool limiterFlattened (const Normalization& n, const LoudnessFigures& delivered, const std::optional<DeliveredPass>& previous,
                       double limiterCeilingDb);
double limiterCeilingFor (double truePeakMaxDbtp, const LoudnessFigures& delivered, double limiterCeilingDb);
inline double limiterCeilingFor (const Normalization& n, const LoudnessFigures& delivered, double limiterCeilingDb)
{
    return limiterCeilingFor (n.truePeakMaxDbtp, delivered, limiterCeilingDb);
}

// n after OUTPUT measured `delivered` on its passes-th pass: decoded from formatName, or as
// rendered when that is null. heldByLimiter: the passes stopped short because limiterFlattened.
void settleDelivered (Normalization& n, const LoudnessFigures& delivered, const char* formatName, int passes, bool heldByLimiter = false);

// ", normalised to -16.0 LUFS (gain +3.2 dB)" and the like, for the file's line.
std::string describeNormalization (const Normalization&);

// The short word for --report: target, ceiling, silent, too-short or not-measured.
const char* normalizationOutcomeName (Normalization::Outcome);
} // namespace kelvo::render
