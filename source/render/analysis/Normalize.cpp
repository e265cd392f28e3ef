#include "render/analysis/Normalize.h"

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

std::string describeNormalization (const Normalization& n)
{
    char text[256];
    switch (n.outcome)
    {
        case Normalization::Outcome::reachedTarget:
            std::snprintf (text, sizeof (text), ", normalised to %.1f LUFS (gain %+.2f dB, true peak %.1f dBTP)",
                           n.reached.integratedLufs, n.gainDb, n.reached.truePeakDbtp);
            break;
        case Normalization::Outcome::stoppedAtCeiling:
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
