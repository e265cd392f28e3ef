/*
 * Takes one file from request to committed outputs. render calls the steps in a fixed order and
 * passes on what each one made: the opened input, the claimed files, the processor, the plan and
 * the encoder. The first step to fail puts its message in the result and ends the render, and
 * commitOutputs is the last step that can fail. The other functions check that written files do
 * not collide, judge the target and put the summary into one line.
 */
#include "render/Render.h"

#include "engine/MeterMapping.h"
#include "processor/KelvoAudioProcessor.h"
#include "render/RenderSteps.h"
#include "render/analysis/LoudnessReport.h"
#include "render/analysis/RenderAnalysis.h"
#include "render/files/Paths.h"
#include "render/files/StateFile.h"

#include <cstdio>
#include <vector>

namespace kelvo::render
{
std::string writtenFilesProblem (const RenderRequest& request)
{
    const auto input = resolvePath (request.input);
    std::vector<std::pair<std::string, juce::File>> written { { "OUTPUT", resolvePath (request.output) } };
    for (const auto& [name, path] : { std::make_pair ("--meters", &request.meters), std::make_pair ("--save-state", &request.stateOut),
                                      std::make_pair ("--plot", &request.plot), std::make_pair ("--report", &request.report) })
        if (! path->empty())
            written.push_back ({ name, resolvePath (*path) });

    for (size_t i = 0; i < written.size(); ++i)
    {
        const auto& [name, file] = written[i];
        if (file == input || isSameFile (file, input))
            return name + " " + quoted (file) + " is the same file as INPUT: refusing to overwrite the input";
        // Compares only with the entries before it, so each pair is checked once and the message
        // names the later option first, as in "--plot and OUTPUT name the same file".
        for (size_t j = 0; j < i; ++j)
            if (file == written[j].second || isSameFile (file, written[j].second))
                return name + " and " + written[j].first + " name the same file " + quoted (file);
    }
    return {};
}

std::optional<TargetVerdict> judgeTarget (const RenderRequest& request, const LoudnessFigures& delivered)
{
    // Without a named target the request's target figures are just their zero defaults and must
    // not be judged.
    if (request.target.empty())
        return std::nullopt;
    return TargetVerdict { request.target, request.targetLufs, request.targetToleranceLu, request.targetTruePeakMaxDbtp,
                           meetsTarget (delivered, request.targetLufs, request.targetToleranceLu, request.targetTruePeakMaxDbtp) };
}

std::unique_ptr<KelvoAudioProcessor> createProcessor()
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    // The factory returns the base type. Its pointer is released only once the cast has succeeded,
    // so one owner holds the object throughout; after a failed cast the base pointer deletes it
    // and the caller gets null.
    if (auto* kelvo = dynamic_cast<KelvoAudioProcessor*> (processor.get()))
    {
        processor.release();
        return std::unique_ptr<KelvoAudioProcessor> (kelvo);
    }
    return {};
}

RenderResult render (const RenderRequest& request, Reporter& reporter, const std::atomic<bool>* cancel, PendingFile* report)
{
    RenderResult result;
    // Returns the shared result, so an interrupted flag set before the call is kept along with the
    // message.
    const auto fail = [&result] (std::string message) {
        result.error = std::move (message);
        return result;
    };

    std::string error;
    const auto format = checkRequest (request, error);
    if (! format)
        return fail (error);

    const auto inputFile = resolvePath (request.input);
    auto input = openInputAudio (inputFile, error);
    if (input == nullptr)
        return fail (error);

    // Read before any output is claimed, so an unreadable state file ends the render early. The
    // block stays empty without a state, and openProcessor then leaves the processor as it was
    // made.
    juce::MemoryBlock startState;
    if (! request.stateIn.empty() && ! readKelvoState (resolvePath (request.stateIn), startState, error))
        return fail (error);

    ClaimedOutputs claimed;
    if (! claimOutputs (request, claimed, error))
        return fail (error);

    auto processor = openProcessor (request, startState, reporter, error);
    if (processor == nullptr)
        return fail (error);

    const auto plan = planOutput (request, *format, *input, reporter);
    auto sink = openEncoder (request, plan, *input, *claimed.output, error);
    if (sink == nullptr)
        return fail (error);

    RenderAnalysis analysis (request, input->channels, input->sampleRate, chunkFramesFor (request.blockSize));
    Processed processed;
    PassProgress progress (reporter, input->sampleRate, mostPasses (request, plan, analysis));
    if (! process (request, *processor, *input, analysis, claimed, *sink, progress, cancel, processed, error))
    {
        // process reports the interruption in its own struct, so it is copied by hand; the later
        // steps write straight to result.interrupted.
        result.interrupted = processed.interrupted;
        return fail (error);
    }
    reportDamage (*input, inputFile, processed.frames, reporter);
    // The last block is done, but the processor must live on: commitOutputs still asks it for its
    // state.
    processor->releaseResources();

    std::optional<Normalization> normalization;
    if (! normalise (request, *input, analysis, claimed, *sink, processed.frames, progress, cancel, normalization, result.interrupted, error))
        return fail (error);
    // Encodes the frames the limiter still holds back. This has to come before finish, which
    // closes the stream.
    if (! sink->flush())
        return fail ("cannot write OUTPUT " + quoted (claimed.output->getTarget()) + ": the writer failed");
    sink->finish(); // finishes the header and closes the stream
    if (normalization && sink->limiter() != nullptr)
        normalization->reached = sink->limiter()->loudness();
    // The sink is passed as its owning pointer because deliver may replace it with a new encoder.
    // The steps below then read the figures of the one that wrote the final file.
    if (! deliver (request, plan, *input, analysis, claimed, sink, processed.frames, progress, cancel, normalization, result.interrupted,
                   error))
        return fail (error);

    if (! commitOutputs (request, *processor, analysis, claimed, *sink, processed.frames, normalization, report, error))
        return fail (error);

    progress.finish (processed.frames);
    reporter.finished();
    result.summary = summarise (*input, plan, processed, *sink, analysis, normalization);
    // A verdict needs figures, so there is none when the output's loudness was not measured.
    if (result.summary.loudnessAfter)
        result.summary.target = judgeTarget (request, *result.summary.loudnessAfter);
    result.ok = true;
    return result;
}

std::string summaryLine (const RenderRequest& request, const RenderSummary& summary)
{
    char gainReduction[48];
    // At full scale the meter cannot show how much more there was, hence "or more".
    if (summary.gainReductionAtFullScale)
        std::snprintf (gainReduction, sizeof (gainReduction), "%.0f dB or more", static_cast<double> (gainReductionMeterRangeDb));
    else
        std::snprintf (gainReduction, sizeof (gainReduction), "%.1f dB", static_cast<double> (summary.largestGainReductionDb));

    char line[512];
    std::snprintf (line, sizeof (line), "%s: %.2f s of audio in %.2f s (%s real time), largest gain reduction %s",
                   printableArgument (request.output).c_str(), summary.audioSeconds(), summary.elapsedSeconds,
                   speedText (summary.audioSeconds(), summary.elapsedSeconds).c_str(), gainReduction);
    std::string text (line);
    if (summary.normalization)
        text += describeNormalization (*summary.normalization);
    if (summary.limiter)
        text += describeLimiting (*summary.limiter);
    if (summary.target)
        text += describeVerdict (*summary.target);
    // Float output reports -1 here and so adds nothing.
    if (summary.clippedSamples > 0)
        text += ", " + std::to_string (summary.clippedSamples) + (summary.clippedSamples == 1 ? " sample" : " samples")
                + " clipped";
    return text;
}
} // namespace kelvo::render
