#include "engine/CompressorEngine.h"

#include "engine/Ballistics.h"
#include "engine/Decibels.h"
#include "engine/DetectorFilter.h"
#include "engine/GainCurve.h"

#include <algorithm>
#include <cmath>

void CompressorEngine::prepare (double newSampleRate) noexcept
{
    sampleRate = static_cast<float> (newSampleRate > 0.0 ? newSampleRate : 44100.0);
    reset();
    updateDetectorFilter();
}

void CompressorEngine::reset() noexcept
{
    meanSquare = 0.0f;
    hpfLow = 0.0f;
    hpfBand = 0.0f;
    envelopeDb = 0.0f;
    autoGainDb = 0.0f;
}

void CompressorEngine::setSettings (const CompressorSettings& newSettings) noexcept
{
    settings = newSettings;
    updateDetectorFilter();
}

void CompressorEngine::updateDetectorFilter() noexcept
{
    const auto c = kelvo::detectorFilterCoefficients (settings.hpfHz, sampleRate);
    hpfG = c.g;
    hpfK = c.k;
    hpfEnabled = c.enabled;
}

bool CompressorEngine::stateIsFinite() const noexcept
{
    using kelvo::isFinite;
    return isFinite (meanSquare) && isFinite (hpfLow) && isFinite (hpfBand)
        && isFinite (envelopeDb) && isFinite (autoGainDb);
}

void CompressorEngine::process (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept
{
    if (numChannels <= 0 || numSamples <= 0)
        return;

    const int n = std::min (numChannels, 2);
    const CompressorMode mode = settings.mode;
    const bool isFet = mode == CompressorMode::FET;
    const bool isOpto = mode == CompressorMode::Opto;

    const float inputGain = kelvo::gainFromDb (settings.inputDb);
    const float rmsCoef = std::exp (-1.0f / (0.002f * sampleRate));
    const float autoGainCoef = std::exp (-1.0f / (1.4f * sampleRate));

    for (int i = 0; i < numSamples; ++i)
    {
        float x[2] = { 0.0f, 0.0f };
        for (int c = 0; c < n; ++c)
        {
            // A non-finite sample (or one that overflows through the input gain) is taken as silence.
            const float value = inputGain * input[c][i];
            x[c] = kelvo::isFinite (value) ? value : 0.0f;
        }

        float levelDb;
        float kneeDb;
        if (isFet)
        {
            float peak = 0.0f;
            for (int c = 0; c < n; ++c)
                peak = std::max (peak, std::fabs (x[c]));
            levelDb = kelvo::levelToDb (peak);
            kneeDb = std::min (settings.kneeDb, 3.0f);
        }
        else
        {
            float sum = 0.0f;
            for (int c = 0; c < n; ++c)
                sum += x[c];
            float m = sum / static_cast<float> (n);
            if (hpfEnabled)
                m = kelvo::detectorFilterStep (m, hpfLow, hpfBand, hpfG, hpfK);
            meanSquare = rmsCoef * meanSquare + (1.0f - rmsCoef) * m * m;
            levelDb = kelvo::levelToDb (std::sqrt (meanSquare));
            kneeDb = settings.kneeDb;
        }

        const float curve = kelvo::staticGainReductionDb (levelDb, settings.thresholdDb, settings.ratio, kneeDb);
        const float target = std::max (curve, 0.0f);

        const float attackSeconds = kelvo::modeAttackSeconds (mode, settings.attackMs);
        float releaseSeconds = settings.releaseMs * 0.001f;
        const float previousDb = envelopeDb;
        if (settings.autoRelease)
        {
            releaseSeconds *= kelvo::autoReleaseFactor (previousDb, target);
            if (isOpto)
                releaseSeconds = std::max (releaseSeconds, kelvo::optoMinimumAutoReleaseSeconds);
        }

        const float coefficient = target > previousDb
            ? kelvo::onePoleCoefficient (std::max (attackSeconds, kelvo::minimumAttackSeconds), sampleRate)
            : kelvo::onePoleCoefficient (std::max (releaseSeconds, kelvo::minimumReleaseSeconds), sampleRate);
        envelopeDb = kelvo::envelopeStep (previousDb, target, coefficient);

        const float gain = kelvo::gainFromDb (-envelopeDb);
        autoGainDb = autoGainCoef * autoGainDb + (1.0f - autoGainCoef) * envelopeDb;

        const float makeupDb = settings.autoGain ? kelvo::limit (autoGainDb, 0.0f, 24.0f) : settings.makeupDb;
        const float makeupGain = kelvo::gainFromDb (makeupDb);
        const float wet = kelvo::limit (settings.mix, 0.0f, 1.0f);

        for (int c = 0; c < n; ++c)
        {
            const float out = (x[c] * gain * wet + (1.0f - wet) * x[c]) * makeupGain;
            output[c][i] = kelvo::isFinite (out) ? out : 0.0f;
        }

        // An unstable detector filter or an overflowing square would otherwise stop the
        // compressor for good: start again from rest, as a reset does.
        if (! stateIsFinite())
            reset();
    }
}
