#pragma once

#include "engine/CompressorMode.h"

// One block's worth of user settings, in the parameters' own units
// (except `mix`, which is a 0..1 proportion of the compressed signal).
struct CompressorSettings
{
    CompressorMode mode = CompressorMode::VCA;
    float inputDb = 0.0f;
    float thresholdDb = -18.0f;
    float ratio = 4.0f;
    float attackMs = 10.0f;
    float releaseMs = 120.0f;
    float kneeDb = 6.0f;
    float makeupDb = 0.0f;
    float mix = 1.0f;
    float hpfHz = 0.0f;
    bool autoRelease = false;
    bool autoGain = false;
};

inline bool operator== (const CompressorSettings& a, const CompressorSettings& b) noexcept
{
    return a.mode == b.mode && a.inputDb == b.inputDb && a.thresholdDb == b.thresholdDb && a.ratio == b.ratio
           && a.attackMs == b.attackMs && a.releaseMs == b.releaseMs && a.kneeDb == b.kneeDb && a.makeupDb == b.makeupDb
           && a.mix == b.mix && a.hpfHz == b.hpfHz && a.autoRelease == b.autoRelease && a.autoGain == b.autoGain;
}
