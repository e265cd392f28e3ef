#pragma once

#include "render/RenderRequest.h"
#include "render/analysis/LevelHistory.h"
#include "render/analysis/Loudness.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <optional>

namespace kelvo::render
{
// What --loudness, --report and --plot watch while one file renders. The processor works in
// place, so the input is measured (and, for the plot, kept for one chunk) before it is processed.
class RenderAnalysis
{
public:
    RenderAnalysis (const RenderRequest&, int numChannels, double sampleRate, int chunkFrames);

    // A freshly read chunk, before any of it is processed.
    void inputRead (const juce::AudioBuffer<float>& chunk, int frames);

    // One block of that chunk has been processed in place; gainReductionDb is the processor's
    // meter after it.
    void blockProcessed (const juce::AudioBuffer<float>& chunk, int offset, int length, float gainReductionDb);

    // The whole chunk has been processed.
    void outputReady (const juce::AudioBuffer<float>& chunk, int frames);

    // INPUT's and OUTPUT's, for --loudness and --report; --normalize alone measures OUTPUT only.
    bool measuresLoudness() const noexcept { return loudnessIn != nullptr; }
    LoudnessFigures loudnessBefore() const;
    LoudnessFigures loudnessAfter() const;

    // Lossy output: OUTPUT decoded measured these; from then on they are loudnessAfter().
    void deliveredMeasured (const LoudnessFigures&, const char* formatName);
    const char* measuredOn() const noexcept { return deliveredFormat; }
    // The times OUTPUT was written before it was delivered.
    void deliveredPasses (int passes) noexcept { outputPasses = passes; }
    int passes() const noexcept { return outputPasses; }

    bool plots() const noexcept { return history != nullptr; }
    juce::Image plot (const juce::String& title) const;

private:
    const RenderRequest& request;
    double sampleRate;
    std::unique_ptr<LoudnessMeter> loudnessIn, loudnessOut;
    std::unique_ptr<LevelHistory> history;
    juce::AudioBuffer<float> inputCopy;
    std::optional<LoudnessFigures> delivered;
    const char* deliveredFormat = nullptr;
    int outputPasses = 1;
};
} // namespace kelvo::render
