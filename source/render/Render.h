#pragma once

#include "render/Progress.h"
#include "render/RenderRequest.h"
#include "render/analysis/LimiterFigures.h"
#include "render/analysis/Loudness.h"
#include "render/analysis/Normalize.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>

class KelvoAudioProcessor;

namespace kelvo::render
{
class PendingFile;

// A processor made the way a host makes one: through the plug-in factory.
std::unique_ptr<KelvoAudioProcessor> createProcessor();

struct RenderSummary
{
    long long frames = 0;
    int channels = 0;
    double sampleRate = 0.0;
    int outputBits = 0;
    double elapsedSeconds = 0.0;
    // From the gain-reduction meter after every block, so it reads at most 24 dB (the meter's
    // full scale) and misses peaks that have decayed by the end of a block.
    float largestGainReductionDb = 0.0f;
    bool gainReductionAtFullScale = false;
    // Integer output only (-1 otherwise): samples beyond the word's range, written at its limit.
    long long clippedSamples = -1;
    bool dithered = false;
    // With --normalize: what it did. loudnessAfter is then the normalised file's.
    std::optional<Normalization> normalization;
    // With --limit: what the true-peak limiter did. loudnessAfter is then measured after it.
    std::optional<LimiterFigures> limiter;
    // With --target: whether OUTPUT met its tolerance and ceiling.
    std::optional<TargetVerdict> target;
    // With --loudness or --report: INPUT's and OUTPUT's loudness.
    std::optional<LoudnessFigures> loudnessBefore, loudnessAfter;
    // Lossy output: the format whose decoded file loudnessAfter was measured on; null for the rendered audio.
    const char* loudnessMeasuredOn = nullptr;

    double audioSeconds() const { return sampleRate > 0.0 ? static_cast<double> (frames) / sampleRate : 0.0; }
};

struct RenderResult
{
    bool ok = false;
    bool interrupted = false;
    std::string error; // one line, without the program name
    RenderSummary summary;
};

// Renders INPUT to OUTPUT through a fresh processor as the request describes. Nothing is written under
// OUTPUT's (or --meters', --save-state's, --plot's) name unless the whole render succeeds. cancel,
// when given, is polled between chunks. report, when given (a claimed --report file), receives
// this file's row of the loudness CSV and is committed together with OUTPUT.
RenderResult render (const RenderRequest&, Reporter&, const std::atomic<bool>* cancel = nullptr, PendingFile* report = nullptr);

// Every file a render writes must differ from INPUT and from each other: empty when they do,
// else the error, one line without the program name.
std::string writtenFilesProblem (const RenderRequest&);

// "out.wav: 60.00 s of audio in 0.41 s (146x real time), largest gain reduction 9.8 dB"
std::string summaryLine (const RenderRequest&, const RenderSummary&);

// Whether OUTPUT's figures meet --target's tolerance and ceiling; empty without --target.
std::optional<TargetVerdict> judgeTarget (const RenderRequest&, const LoudnessFigures& delivered);
} // namespace kelvo::render
