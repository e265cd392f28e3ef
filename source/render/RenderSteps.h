#pragma once

#include "render/PassProgress.h"
#include "render/Progress.h"
#include "render/Render.h"
#include "render/RenderRequest.h"
#include "render/analysis/Normalize.h"
#include "render/files/PendingFile.h"
#include "render/files/ScratchAudio.h"
#include "render/input/InputAudio.h"
#include "render/output/DeliveryLimiter.h"
#include "render/output/Dither.h"
#include "render/output/OutputFormats.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>

class KelvoAudioProcessor;

// The steps render() takes, in its order, each usable alone. Each failing step sets error (one
// line, without the program name) and returns false or null; render() stops there, and every
// claimed file is removed when its owner goes.
namespace kelvo::render
{
class RenderAnalysis;

// What can be told wrong with the request before any file is opened; OUTPUT's format when nothing is.
const OutputFormatRow* checkRequest (const RenderRequest&, std::string& error);

// Every file the render writes, claimed under a temporary name beside its target before any work,
// so an unwritable folder fails at once. firstPass is the render kept to write OUTPUT from:
// --normalize's, and --limit's to lossy output.
struct ClaimedOutputs
{
    std::unique_ptr<PendingFile> output, meters, state, plot;
    std::unique_ptr<ScratchAudio> firstPass;
};
bool claimOutputs (const RenderRequest&, ClaimedOutputs&, std::string& error);

// A fresh processor from the plug-in factory, given --state-in's state and then the parameter
// values; a value clamped into its range is reported as a setting warning.
std::unique_ptr<KelvoAudioProcessor> openProcessor (const RenderRequest&, const juce::MemoryBlock& startState, Reporter&,
                                                    std::string& error);

// What OUTPUT will be, from the request and the input: its format, sample format and dither.
// Notes what differs from what was asked or what the input was.
struct OutputPlan
{
    const OutputFormatRow* format = nullptr;
    int bits = 0;
    bool integer = false;   // integer samples, rounded here; otherwise floats go to the encoder
    bool integer32 = false; // 32 bits as integers, not float
    bool dither = false;
};
OutputPlan planOutput (const RenderRequest&, const OutputFormatRow&, const InputAudio&, Reporter&);

// The last step for every chunk of OUTPUT: --limit's limiter when asked, rounding (with dither)
// or counting what clips, then the encoder. Deleting it finishes the file.
class OutputSink
{
public:
    OutputSink (std::unique_ptr<juce::AudioFormatWriter>, const OutputPlan&, int numChannels);

    // Puts the true-peak limiter before the rounding; what it lets through is measured.
    void limitTruePeaks (int numChannels, double sampleRate, double ceilingDb);

    bool write (juce::AudioBuffer<float>&, int frames);
    // The limiter's delayed last frames; true without a limiter.
    bool flush();
    void finish() { writer.reset(); }

    const DeliveryLimiter* limiter() const noexcept { return limiting.get(); }

    // Samples beyond the integer word's range, written at its limit; -1 for float output.
    long long clippedSamples() const noexcept;

private:
    std::unique_ptr<juce::AudioFormatWriter> writer;
    std::unique_ptr<IntegerOutput> quantiser; // for integer output only
    std::unique_ptr<DeliveryLimiter> limiting;
    juce::AudioBuffer<float> tail;

    bool encode (juce::AudioBuffer<float>&, int offset, int frames);
};

// OUTPUT's encoder on the claimed file, as the plan says.
std::unique_ptr<OutputSink> openEncoder (const RenderRequest&, const OutputPlan&, const InputAudio&, PendingFile& output,
                                         std::string& error);

// The frames per read and write: large chunks keep file I/O cheap even at a block size of 1.
int chunkFramesFor (int blockSize) noexcept;

// Prepares the processor as a host does and runs the whole input through it block by block,
// feeding the analysis and --meters, into the first pass when there is one, else into OUTPUT.
struct Processed
{
    long long frames = 0;
    float largestMeter = 0.0f; // the gain-reduction meter's largest reading, 0..1
    bool interrupted = false;
    double startedMs = 0.0; // juce::Time::getMillisecondCounterHiRes() when the first block went in
};
bool process (const RenderRequest&, KelvoAudioProcessor&, InputAudio&, RenderAnalysis&, ClaimedOutputs&, OutputSink&, PassProgress&,
              const std::atomic<bool>* cancel, Processed&, std::string& error);

// What the decoder found wrong with the input while reading it, as warnings.
void reportDamage (const InputAudio&, const juce::File& inputFile, long long framesRead, Reporter&);

// --normalize's second pass: one gain, decided from the first pass's loudness, applied on the
// way from the scratch file to OUTPUT.
bool normalise (const RenderRequest&, const InputAudio&, RenderAnalysis&, ClaimedOutputs&, OutputSink&, long long frames, PassProgress&,
                const std::atomic<bool>* cancel, std::optional<Normalization>&, bool& interrupted, std::string& error);

// Lossy OUTPUT, when its loudness is wanted: measured on the encoded file decoded, as a player
// decodes it. With --normalize the gain is then corrected and OUTPUT encoded again from the
// first pass until the decoded file is on target (see correctedGainDb), at most
// maxDeliveredPasses times; with --limit alone, encoded again under a lower limiter ceiling
// while the decoded true peak is over the ceiling. Lossless OUTPUT normalised and limited is
// written again the same way, measured as the limiter let it through, until the loudness the
// limiter took off is made up. sink is replaced by each new pass's encoder.
bool deliver (const RenderRequest&, const OutputPlan&, const InputAudio&, RenderAnalysis&, ClaimedOutputs&,
              std::unique_ptr<OutputSink>& sink, long long frames, PassProgress&, const std::atomic<bool>* cancel,
              std::optional<Normalization>&, bool& interrupted, std::string& error);

// The most passes over the audio the render can take, for its PassProgress: the render itself,
// and each writing and decoding of OUTPUT that normalise and deliver may make.
int mostPasses (const RenderRequest&, const OutputPlan&, const RenderAnalysis&) noexcept;

// What the render did, for its summary line and the caller.
RenderSummary summarise (const InputAudio&, const OutputPlan&, const Processed&, const OutputSink&, const RenderAnalysis&,
                         const std::optional<Normalization>&);

// OUTPUT's loudness: the limiter's measurement of what it let through, else the normalised
// figures, else the render's.
LoudnessFigures deliveredLoudness (const OutputSink&, const RenderAnalysis&, const std::optional<Normalization>&);

// --limit's figures for the file's line and the report: the last pass's limiter.
std::optional<LimiterFigures> limiterFigures (const OutputSink&, const RenderAnalysis&, const std::optional<Normalization>&,
                                              long long frames);

// Finishes the companions (state, plot, the report's row) and puts every file in place together.
bool commitOutputs (const RenderRequest&, KelvoAudioProcessor&, const RenderAnalysis&, ClaimedOutputs&, const OutputSink&,
                    long long frames, const std::optional<Normalization>&, PendingFile* report, std::string& error);
} // namespace kelvo::render
