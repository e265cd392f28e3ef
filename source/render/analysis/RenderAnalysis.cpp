/*
 * Gathers loudness and level history around the in-place processing of one file, creating only the
 * meters and buffers the request needs. For each chunk inputRead must come first, because it
 * measures and copies samples that processing then overwrites; blockProcessed pairs that copy with
 * the processed samples, and outputReady measures the finished chunk. loudnessAfter reports the
 * output meter until deliveredMeasured supplies figures that replace it.
 */
#include "render/analysis/RenderAnalysis.h"

#include "render/analysis/LevelPlot.h"

#include <algorithm>

namespace kelvo::render
{
// The request is kept by reference and read again in plot, so it must outlive this object.
RenderAnalysis::RenderAnalysis (const RenderRequest& o, int channels, double rate, int chunkFrames)
    : request (o),
      sampleRate (rate)
{
    if (request.loudness || ! request.report.empty())
        loudnessIn = std::make_unique<LoudnessMeter> (channels, rate);
    // --normalize alone needs only the output's figures: measuring costs more than compressing.
    if (loudnessIn != nullptr || request.normalize)
        loudnessOut = std::make_unique<LoudnessMeter> (channels, rate);
    if (! request.plot.empty())
    {
        history = std::make_unique<LevelHistory>();
        // Only the two channels the plot shows.
        inputCopy.setSize (std::min (channels, 2), chunkFrames);
    }
}

void RenderAnalysis::inputRead (const juce::AudioBuffer<float>& chunk, int frames)
{
    if (loudnessIn != nullptr)
        loudnessIn->add (chunk.getArrayOfReadPointers(), frames);
    // frames must fit in the chunkFrames the copy was sized for.
    if (history != nullptr)
        for (int c = 0; c < inputCopy.getNumChannels(); ++c)
            inputCopy.copyFrom (c, 0, chunk, c, 0, frames);
}

void RenderAnalysis::blockProcessed (const juce::AudioBuffer<float>& chunk, int offset, int length, float gainReductionDb)
{
    if (history == nullptr)
        return;

    // The copy starts at the chunk's first frame, so one offset fits both buffers. For mono,
    // channels is 1 and the second pointers stay null.
    const int channels = inputCopy.getNumChannels();
    const float* input[2] {};
    const float* output[2] {};
    for (int c = 0; c < channels; ++c)
    {
        input[c] = inputCopy.getReadPointer (c, offset);
        output[c] = chunk.getReadPointer (c, offset);
    }
    history->add (input, output, channels, length, gainReductionDb);
}

void RenderAnalysis::outputReady (const juce::AudioBuffer<float>& chunk, int frames)
{
    if (loudnessOut != nullptr)
        loudnessOut->add (chunk.getArrayOfReadPointers(), frames);
}

LoudnessFigures RenderAnalysis::loudnessBefore() const
{
    return loudnessIn != nullptr ? loudnessIn->figures() : LoudnessFigures {};
}

void RenderAnalysis::deliveredMeasured (const LoudnessFigures& figures, const char* formatName)
{
    delivered = figures;
    deliveredFormat = formatName;
}

LoudnessFigures RenderAnalysis::loudnessAfter() const
{
    if (delivered)
        return *delivered;
    return loudnessOut != nullptr ? loudnessOut->figures() : LoudnessFigures {};
}

juce::Image RenderAnalysis::plot (const juce::String& title) const
{
    // history is null unless a plot was requested, so plots() must be true before this is called.
    return drawLevelPlot (*history, sampleRate, { request.plotWidth, request.plotHeight }, title);
}
} // namespace kelvo::render
