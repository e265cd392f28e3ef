#pragma once

#include "engine/AutoGain.h"
#include "engine/AutoRelease.h"
#include "engine/Ballistics.h"
#include "engine/CompressorSettings.h"
#include "engine/Decibels.h"
#include "engine/GainCurve.h"
#include "engine/MeanSquare.h"
#include "engine/OutputStage.h"

namespace kelvo
{
// The settings turned into what the samples need: worked out when the settings or the sample
// rate change, not every block.
struct BlockValues
{
    bool fet;
    float inputGain;
    MeanSquareCoefficients rms;
    GainCurve curve;
    float restingDetector; // below it, a detector value asks for no gain reduction
    float attackStep;
    float releaseStep; // automatic release off
    bool autoRelease;
    AutoReleaseTime autoReleaseTime;
    float autoGainCoefficient;
    bool autoGain;
    float makeupGain; // automatic gain off
    float wet;
};

inline BlockValues blockValuesFor (const CompressorSettings& s, float sampleRate) noexcept
{
    BlockValues b;
    b.fet = s.mode == CompressorMode::FET;
    b.inputGain = gainFromDb (s.inputDb);
    b.rms = MeanSquareCoefficients (meanSquareCoefficient (sampleRate));
    b.curve = gainCurveFor (s);
    // The knee's lower edge as a mean square, or as a peak with FET, a thousandth lower (0.004 dB)
    // so that no rounding of the level or the curve can carry a value across.
    const float edgeDb = b.curve.thresholdDb - b.curve.kneeDb / 2.0f;
    b.restingDetector = 0.999f * gainFromDb (b.fet ? edgeDb : 2.0f * edgeDb);
    b.attackStep = attackStep (s.mode, s.attackMs, sampleRate);
    b.releaseStep = releaseStep (s.releaseMs, sampleRate);
    b.autoRelease = s.autoRelease;
    b.autoReleaseTime = makeAutoReleaseTime (s.releaseMs, s.mode == CompressorMode::Opto, sampleRate);
    b.autoGainCoefficient = autoGainCoefficient (sampleRate);
    b.autoGain = s.autoGain;
    b.makeupGain = gainFromDb (s.makeupDb);
    b.wet = wetProportion (s.mix);
    return b;
}
} // namespace kelvo
