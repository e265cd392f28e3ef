#include "render/analysis/Normalize.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelvo::render
{
float Normalization::gain() const noexcept
{
    return changesAudio() ? static_cast<float> (std::pow (10.0, gainDb / 20.0)) : 1.0f;
}

Normalization decideNormalization (const LoudnessFigures& measured, double seconds, double targetLufs, double truePeakMaxDbtp, bool limited)
{
    Normalization n;
    n.targetLufs = targetLufs;
    n.truePeakMaxDbtp = truePeakMaxDbtp;
    n.limited = limited;
    n.reached = measured;

    // EBU R 128's gating works on 400 ms blocks: anything shorter has no integrated loudness.
    if (measured.refused)
        return n;
    if (seconds < 0.4)
    {
        n.outcome = Normalization::Outcome::tooShort;
        return n;
    }
    if (! std::isfinite (measured.integratedLufs) || ! std::isfinite (measured.truePeakDbtp))
    {
        n.outcome = Normalization::Outcome::silent;
        return n;
    }

    n.gainDb = targetLufs - measured.integratedLufs;
    n.outcome = Normalization::Outcome::reachedTarget;
    if (! limited && measured.truePeakDbtp + n.gainDb > truePeakMaxDbtp)
    {
        n.gainDb = truePeakMaxDbtp - measured.truePeakDbtp;
        n.outcome = Normalization::Outcome::stoppedAtCeiling;
    }
    n.reached.integratedLufs = measured.integratedLufs + n.gainDb;
    n.reached.truePeakDbtp = measured.truePeakDbtp + n.gainDb;
    return n;
}

bool meetsTarget (const LoudnessFigures& f, double targetLufs, double toleranceLu, double truePeakMaxDbtp)
{
    return ! f.refused && std::isfinite (f.integratedLufs) && std::fabs (f.integratedLufs - targetLufs) <= toleranceLu
           && f.truePeakDbtp <= truePeakMaxDbtp;
}

std::string describeVerdict (const TargetVerdict& v)
{
    char text[200];
    std::snprintf (text, sizeof (text), ", %s the %s target (%.1f LUFS +-%.1f, %.1f dBTP)", v.met ? "meets" : "misses", v.name.c_str(),
                   v.loudnessLufs, v.toleranceLu, v.truePeakMaxDbtp);
    return text;
}

namespace
{
// A delivered file keeps this far under the ceiling: true-peak meters oversample differently
// and read a sharp attack up to 0.15 dB apart, so a file right at the ceiling by ours may be over
// it by a platform's.
constexpr double meterMarginDb = 0.1;
// A correction for the ceiling aims this much further under it, so that it holds next time;
// twice that under the kept margin still counts as held by the ceiling.
constexpr double aimMarginDb = 0.05;
constexpr double heldBandDb = 4.0 * aimMarginDb;

double deliveredCeiling (const Normalization& n)
{
    return n.truePeakMaxDbtp - meterMarginDb;
}

std::string describeNormalizedAudio (const Normalization&);

bool heldByCeiling (const Normalization& n, const LoudnessFigures& f)
{
    return f.integratedLufs < n.targetLufs && f.truePeakDbtp <= deliveredCeiling (n) && f.truePeakDbtp >= deliveredCeiling (n) - heldBandDb;
}
} // namespace

namespace
{
// How much a figure moved per decibel of gain between two passes, NaN when the gain did not move.
double rawSlope (double figure, double previousFigure, double gainDb, double previousGainDb)
{
    const double step = gainDb - previousGainDb;
    return std::abs (step) < 0.005 ? std::nan ("") : (figure - previousFigure) / step;
}

// Into the limiter, a loudness that rose by less than this per decibel of gain on the last pass
// is as loud as the limiter makes it: more gain only flattens the peaks further.
constexpr double flatteningSlope = 0.25;

// Whether the limiter is at work on the file: it holds the peaks 0.3 dB under the ceiling, so a
// file it limits measures within half a decibel of it, decoded or not. Otherwise a flat response
// to the gain is an encoder's unevenness, not the limiter's.
bool atTheLimiter (const Normalization& n, const LoudnessFigures& f)
{
    return n.limited && f.truePeakDbtp >= n.truePeakMaxDbtp - 0.5;
}

// A gain scales the audio, so an encoder's response to it stays near one to one.
constexpr double smallestTrustedSlope = 0.5;

// That slope, trusted down to smallest: smallestTrustedSlope in general, flatteningSlope into
// the limiter, which takes more of each further decibel the more it limits.
double slope (double figure, double previousFigure, double gainDb, double previousGainDb, double smallest = smallestTrustedSlope)
{
    const double s = rawSlope (figure, previousFigure, gainDb, previousGainDb);
    return std::isfinite (s) ? std::clamp (s, smallest, 2.0) : 1.0;
}
} // namespace

std::optional<double> correctedGainDb (const Normalization& n, const LoudnessFigures& f, const std::optional<DeliveredPass>& previous)
{
    if (! n.changesAudio() || f.refused || ! std::isfinite (f.integratedLufs) || ! std::isfinite (f.truePeakDbtp))
        return std::nullopt;
    const double toTarget = n.targetLufs - f.integratedLufs;
    if (f.truePeakDbtp <= deliveredCeiling (n) && (std::abs (toTarget) <= deliveredToleranceLu || heldByCeiling (n, f)))
        return std::nullopt;
    const double underCeiling = deliveredCeiling (n) - aimMarginDb - f.truePeakDbtp;
    // The loudness follows the gain smoothly; an encoded true peak jumps by tenths of a decibel
    // from one gain to the next, too unevenly to fit a slope to, so it is taken one to one.
    const double loudnessSlope = previous && ! previous->measured.refused
                                     ? slope (f.integratedLufs, previous->measured.integratedLufs, n.gainDb, previous->gainDb)
                                     : 1.0;
    return n.gainDb + std::min (toTarget / loudnessSlope, underCeiling);
}

std::optional<double> correctedLimitedGainDb (const Normalization& n, const LoudnessFigures& f, const std::optional<DeliveredPass>& previous,
                                              double limiterCeilingDb)
{
    if (! n.changesAudio() || f.refused || ! std::isfinite (f.integratedLufs) || ! std::isfinite (f.truePeakDbtp))
        return std::nullopt;
    const double toTarget = n.targetLufs - f.integratedLufs;
    const bool overCeiling = f.truePeakDbtp > deliveredCeiling (n);
    if (! overCeiling && std::abs (toTarget) <= deliveredToleranceLu)
        return std::nullopt;
    if (std::abs (toTarget) <= deliveredToleranceLu)
        return n.gainDb; // the same gain, under a lower ceiling
    if (! overCeiling && limiterFlattened (n, f, previous, limiterCeilingDb))
        return std::nullopt;
    const double loudnessSlope = previous && ! previous->measured.refused
                                     ? slope (f.integratedLufs, previous->measured.integratedLufs, n.gainDb, previous->gainDb,
                                              atTheLimiter (n, f) ? flatteningSlope : smallestTrustedSlope)
                                     : 1.0;
    return n.gainDb + toTarget / loudnessSlope;
}

bool limiterFlattened (const Normalization& n, const LoudnessFigures& f, const std::optional<DeliveredPass>& previous, double limiterCeilingDb)
{
    return atTheLimiter (n, f) && previous && ! previous->measured.refused && ! f.refused && f.integratedLufs < n.targetLufs - deliveredToleranceLu
           && previous->limiterCeilingDb == limiterCeilingDb
           && rawSlope (f.integratedLufs, previous->measured.integratedLufs, n.gainDb, previous->gainDb) < flatteningSlope;
}

double limiterCeilingFor (double truePeakMaxDbtp, const LoudnessFigures& f, double limiterCeilingDb)
{
    const double over = f.truePeakDbtp - (truePeakMaxDbtp - meterMarginDb);
    return ! f.refused && std::isfinite (over) && over > 0.0 ? limiterCeilingDb - over - aimMarginDb : limiterCeilingDb;
}

void settleDelivered (Normalization& n, const LoudnessFigures& f, const char* formatName, int passes, bool heldByLimiter)
{
    n.reached = f;
    n.measuredOn = formatName;
    n.passes = passes;
    // Short of the target, the file was held by the ceiling: by the gain stopping under it, or
    // by the limiter that keeps the peaks under it taking off what more gain would add.
    const bool shortOfTarget = f.integratedLufs < n.targetLufs - deliveredToleranceLu;
    const bool held = heldByLimiter || (! n.limited && f.truePeakDbtp >= deliveredCeiling (n) - heldBandDb);
    if (n.changesAudio() && ! f.refused)
        n.outcome = shortOfTarget && held ? Normalization::Outcome::stoppedAtCeiling : Normalization::Outcome::reachedTarget;
}

std::string describeNormalization (const Normalization& n)
{
    std::string text = describeNormalizedAudio (n);
    if (n.measuredOn != nullptr && n.changesAudio())
        text += "; measured on the decoded " + std::string (n.measuredOn) + ", " + std::to_string (n.passes)
                + (n.passes == 1 ? " encoding pass" : " encoding passes");
    else if (n.passes > 1 && n.changesAudio())
        text += "; " + std::to_string (n.passes) + " passes through the limiter";
    return text;
}

namespace
{
std::string describeNormalizedAudio (const Normalization& n)
{
    char text[256];
    switch (n.outcome)
    {
        case Normalization::Outcome::reachedTarget:
            std::snprintf (text, sizeof (text), ", normalised to %.1f LUFS (gain %+.2f dB, true peak %.1f dBTP)",
                           n.reached.integratedLufs, n.gainDb, n.reached.truePeakDbtp);
            break;
        case Normalization::Outcome::stoppedAtCeiling:
            if (n.limited)
            {
                std::snprintf (text, sizeof (text),
                               ", loudness %.1f LUFS, short of the %.1f LUFS target: more gain than %+.2f dB only makes the limiter at "
                               "the %.1f dBTP true-peak ceiling reduce more",
                               n.reached.integratedLufs, n.targetLufs, n.gainDb, n.truePeakMaxDbtp);
                break;
            }
            std::snprintf (text, sizeof (text),
                           ", loudness %.1f LUFS, short of the %.1f LUFS target: the gain (%+.2f dB) stopped at the %.1f dBTP true-peak ceiling",
                           n.reached.integratedLufs, n.targetLufs, n.gainDb, n.truePeakMaxDbtp);
            break;
        case Normalization::Outcome::silent: return ", not normalised: the output is silent";
        case Normalization::Outcome::tooShort: return ", not normalised: too short to gate (under 400 ms)";
        case Normalization::Outcome::notMeasured: return ", not normalised: its loudness could not be measured";
    }
    return text;
}

} // namespace

const char* normalizationOutcomeName (Normalization::Outcome outcome)
{
    switch (outcome)
    {
        case Normalization::Outcome::reachedTarget: return "target";
        case Normalization::Outcome::stoppedAtCeiling: return "ceiling";
        case Normalization::Outcome::silent: return "silent";
        case Normalization::Outcome::tooShort: return "too-short";
        case Normalization::Outcome::notMeasured: return "not-measured";
    }
    return "";
}
} // namespace kelvo::render
