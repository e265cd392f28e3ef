#pragma once

#include "ReferenceCompressor.h"
#include "TestSignals.h"
#include "engine/CompressorEngine.h"

#include <algorithm>
#include <cmath>
#include <functional>

// How far the engine strays from the per-sample transcription over a run in blocks of odd sizes,
// with settings handed over before each block as a host's automation would.
struct OracleDeviation
{
    float worstOutput = 0.0f;      // largest output difference
    int worstOutputAt = 0;         // sample where it happens
    float worstReductionDb = 0.0f; // largest gain-reduction difference after a block
    float tolerance = 0.0f;        // 1e-6 of the larger of the input and the reference output peaks
};

inline float peakOf (const StereoSignal& s)
{
    float peak = 0.0f;
    for (int i = 0; i < s.size(); ++i)
        peak = std::max ({ peak, std::fabs (s.left[(size_t) i]), std::fabs (s.right[(size_t) i]) });
    return peak;
}

inline OracleDeviation compareWithReference (const StereoSignal& signal, double sampleRate, int channels,
                                             const std::function<CompressorSettings (int block)>& settingsForBlock)
{
    const int blockSizes[] = { 480, 37, 1, 256, 1023, 300, 4 };
    CompressorEngine engine;
    engine.prepare (sampleRate);
    ReferenceCompressor reference;
    reference.prepare (sampleRate);

    StereoSignal engineOut = signal, referenceOut = signal;
    OracleDeviation d;
    int block = 0;
    for (int start = 0; start < signal.size(); ++block)
    {
        const auto s = settingsForBlock (block);
        engine.setSettings (s);
        reference.settings = s;

        const int n = std::min (blockSizes[block % 7], signal.size() - start);
        float* e[2] = { engineOut.left.data() + start, engineOut.right.data() + start };
        float* r[2] = { referenceOut.left.data() + start, referenceOut.right.data() + start };
        engine.process (e, e, channels, n);
        reference.process (r, r, channels, n);
        d.worstReductionDb = std::max (d.worstReductionDb, std::fabs (engine.getGainReductionDb() - reference.envelopeDb));
        start += n;
    }

    d.tolerance = 1.0e-6f * std::max (peakOf (signal), peakOf (referenceOut));
    for (int i = 0; i < signal.size(); ++i)
    {
        const float diff = std::max (std::fabs (engineOut.left[(size_t) i] - referenceOut.left[(size_t) i]),
                                     channels == 2 ? std::fabs (engineOut.right[(size_t) i] - referenceOut.right[(size_t) i]) : 0.0f);
        if (diff > d.worstOutput)
        {
            d.worstOutput = diff;
            d.worstOutputAt = i;
        }
    }
    return d;
}
