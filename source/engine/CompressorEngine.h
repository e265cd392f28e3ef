#pragma once

#include "engine/BlockValues.h"
#include "engine/CompressorSettings.h"
#include "engine/MeanSquare.h"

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

    // The largest magnitude written by the last process call that had samples to process, over
    // every channel it processed.
    float getOutputPeak() const noexcept { return outputPeak; }

    float getSampleRate() const noexcept { return sampleRate; }

private:
    CompressorSettings settings;
    float sampleRate = 44100.0f;
    kelvo::MeanSquare meanSquare;
    float hpfLow = 0.0f;
    float hpfBand = 0.0f;
    float hpfG = 0.0f;
    float hpfK = 1.41421354f;
    bool hpfEnabled = false;
    float envelopeDb = 0.0f;
    float autoGainDb = 0.0f;
    float outputPeak = 0.0f;

    // Follows settings and sampleRate.
    kelvo::BlockValues blockValues = kelvo::blockValuesFor (settings, sampleRate);
};
