/*
 * Compresses audio one sample at a time: input gain, level detection, a static curve giving a
 * target reduction, an envelope that moves towards it, then gain, mix and makeup. The detector,
 * envelope and automatic makeup states carry over between process calls, so a signal may be cut
 * into blocks of different sizes. Call prepare first to set the rate and clear that state;
 * settings are read afresh by each process call.
 */
#pragma once

#include "engine/CompressorSettings.h"

#include <algorithm>
#include <cmath>

// A deliberately plain, per-sample transcription of the compressor, written without the engine's
// helpers. The engine must agree with it; faster engine code is checked against it.
struct ReferenceCompressor
{
    CompressorSettings settings;
    float sampleRate = 44100.0f;
    float meanSquare = 0.0f, hpfLow = 0.0f, hpfBand = 0.0f;
    float envelopeDb = 0.0f, autoGainDb = 0.0f;

    void prepare (double rate)
    {
        // The rate is a divisor further down, so zero or a negative value falls back to 44100.
        sampleRate = (float) (rate > 0.0 ? rate : 44100.0);
        meanSquare = hpfLow = hpfBand = envelopeDb = autoGainDb = 0.0f;
    }

    static float clampTo (float v, float lo, float hi) { return std::min (std::max (v, lo), hi); }

    void process (const float* const* in, float* const* out, int numChannels, int numSamples)
    {
        if (numChannels <= 0 || numSamples <= 0)
            return;
        // Channels past the second are neither read nor written. The two that are used share one
        // envelope and get the same gain.
        const int n = std::min (numChannels, 2);
        const int mode = (int) settings.mode;

        float fc = clampTo (settings.hpfHz, 0.0f, 0.4f * sampleRate);
        const bool hpfOn = fc > 0.5f;
        const float g = hpfOn ? 2.0f * std::sin (3.1415927f * fc / sampleRate) : 0.0f;
        const float k = std::sqrt (2.0f);

        const float inputGain = std::pow (10.0f, settings.inputDb * 0.05f);
        const float rmsCoef = std::exp (-1.0f / (0.002f * sampleRate));
        const float agCoef = std::exp (-1.0f / (1.4f * sampleRate));

        for (int i = 0; i < numSamples; ++i)
        {
            // Both inputs are copied before either output is written, so in and out may be the
            // same buffers.
            float x[2] = {};
            for (int c = 0; c < n; ++c)
                x[c] = inputGain * in[c][i];

            float L, W0;
            if (mode == 2)
            {
                float p = 0.0f;
                for (int c = 0; c < n; ++c)
                    p = std::max (p, std::fabs (x[c]));
                // Only exact silence reads -140, which avoids the logarithm of zero; a peak of
                // 1e-8 still reads -160 dB.
                L = p > 0.0f ? 20.0f * std::log10 (p) : -140.0f;
                W0 = std::min (settings.kneeDb, 3.0f);
            }
            else
            {
                // Channels are averaged with their signs, so 0.5 and -0.5 cancel and read as
                // silence.
                float m = 0.0f;
                for (int c = 0; c < n; ++c)
                    m += x[c];
                m = m / (float) n;
                if (hpfOn)
                {
                    // The order matters: h uses both old states, and the low state then takes the
                    // band value just updated. Only the detector signal is filtered, not x.
                    const float h = m - hpfLow - k * hpfBand;
                    hpfBand = hpfBand + g * h;
                    hpfLow = hpfLow + g * hpfBand;
                    m = h;
                }
                meanSquare = rmsCoef * meanSquare + (1.0f - rmsCoef) * m * m;
                const float r = std::sqrt (meanSquare);
                L = r > 0.0f ? 20.0f * std::log10 (r) : -140.0f;
                W0 = settings.kneeDb;
            }

            const float over = L - settings.thresholdDb;
            const float W = std::max (W0, 0.0f);
            const float S = 1.0f - 1.0f / std::max (settings.ratio, 1.0f);
            float G;
            // With W at 0 the first two branches cover every number, so the division by W is not
            // reached. At the threshold with ratio 4 and a 6 dB knee, 0.75 * 3 * 3 / 12 = 0.5625
            // dB.
            if (2.0f * over <= -W)
                G = 0.0f;
            else if (2.0f * over >= W)
                G = S * over;
            else
                G = S * (over + W / 2.0f) * (over + W / 2.0f) / (2.0f * W);
            const float T = std::max (G, 0.0f);

            float atk = settings.attackMs * 0.001f;
            float rel = settings.releaseMs * 0.001f;
            if (mode == 2)
                atk = clampTo (atk, 0.00001f, 0.03f);
            else if (mode == 1)
                atk = std::max (atk, 0.001f);

            const float E = envelopeDb;
            if (settings.autoRelease)
            {
                // The factor falls from 2 at no reduction to 0.5 at 20 dB or more. At 10 dB it is
                // 1.25, so 100 ms becomes 125 ms, or 275 ms within 0.1 dB of the target.
                float f = 0.5f + 1.5f * (1.0f - clampTo (E / 20.0f, 0.0f, 1.0f));
                if (std::fabs (T - E) < 0.1f)
                    f = f * 2.2f;
                rel = rel * f;
                if (mode == 1)
                    rel = std::max (rel, 0.06f);
            }

            // The lower bounds on both times keep a setting of 0 ms from dividing by zero.
            const float coef = T > E ? std::exp (-1.0f / (std::max (atk, 0.00001f) * sampleRate))
                                     : std::exp (-1.0f / (std::max (rel, 0.0001f) * sampleRate));
            envelopeDb = E + (T - E) * (1.0f - coef);
            if (envelopeDb < 0.0f)
                envelopeDb = 0.0f;

            const float gain = std::pow (10.0f, -envelopeDb * 0.05f);
            // The average runs even with automatic gain off, so switching it on picks up the
            // current value.
            autoGainDb = agCoef * autoGainDb + (1.0f - agCoef) * envelopeDb;
            const float makeup = settings.autoGain ? clampTo (autoGainDb, 0.0f, 24.0f) : settings.makeupDb;
            const float makeupGain = std::pow (10.0f, makeup * 0.05f);
            const float w = clampTo (settings.mix, 0.0f, 1.0f);

            // The dry part already has the input gain and also gets the makeup, so a mix of 0 is
            // not a bypass.
            for (int c = 0; c < n; ++c)
                out[c][i] = (x[c] * gain * w + (1.0f - w) * x[c]) * makeupGain;
        }
    }
};
