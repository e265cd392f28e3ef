#pragma once

#include "engine/Ballistics.h"
#include "engine/BlockConstants.h"
#include "engine/ChunkScratch.h"
#include "engine/CompressorSettings.h"
#include "engine/MeanSquareScan.h"

// Stereo-linked feed-forward compressor working in place on up to two channels.
// Audio-thread safe: no allocation, no lock, no system call, no exception.
class CompressorEngine
{
public:
    void prepare (double newSampleRate) noexcept;
    void reset() noexcept;
    void setSettings (const CompressorSettings& newSettings) noexcept;
    void updateDetectorFilter() noexcept;

    // Reads every channel's sample before writing any output, so input and output may alias.
    void process (const float* const* input, float* const* output, int numChannels, int numSamples) noexcept;

    float getGainReductionDb() const noexcept { return envelopeDb; }

    const CompressorSettings& getSettings() const noexcept { return settings; }

    // The block loops run in AVX encoding where the processor has it, otherwise in SSE2, with
    // identical output. useAvx (false) keeps an engine on SSE2, for comparing the two.
    static bool avxAvailable() noexcept;
    void useAvx (bool allowed) noexcept;
    float getSampleRate() const noexcept { return sampleRate; }

private:
    CompressorSettings settings;
    float sampleRate = 44100.0f;
    float meanSquare = 0.0f;
    float hpfLow = 0.0f;
    float hpfBand = 0.0f;
    float hpfG = 0.0f;
    float hpfK = 1.41421354f;
    bool hpfEnabled = false;
    float envelopeDb = 0.0f;
    float autoGainDb = 0.0f;

    // Working state of the fast loops, after the algorithm's own members.
    kelvo::MeanSquareScan meanSquareScan;
    kelvo::EnvelopeHistory envelopeHistory;

    bool avx = avxAvailable();
    kelvo::BlockConstantsCache blockConstants;
    kelvo::ChunkScratch scratch;
};
