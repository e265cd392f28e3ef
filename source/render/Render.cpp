#include "render/Render.h"

#include "processor/KelvoAudioProcessor.h"
#include "render/Parameters.h"
#include "render/analysis/LevelPlot.h"
#include "render/analysis/LoudnessReport.h"
#include "render/analysis/MetersCsv.h"
#include "render/analysis/RenderAnalysis.h"
#include "render/files/Paths.h"
#include "render/files/PendingFile.h"
#include "render/files/ScratchAudio.h"
#include "render/files/StateFile.h"
#include "render/input/InputAudio.h"
#include "render/output/Dither.h"
#include "render/output/OutputFormats.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace kelvo::render
{
namespace
{
bool writeText (juce::OutputStream& stream, const char* text, size_t length)
{
    return stream.write (text, length);
}

} // namespace

std::string writtenFilesProblem (const RenderRequest& options)
{
    const auto input = resolvePath (options.input);
    std::vector<std::pair<std::string, juce::File>> written { { "OUTPUT", resolvePath (options.output) } };
    for (const auto& [name, path] : { std::make_pair ("--meters", &options.meters), std::make_pair ("--save-state", &options.stateOut),
                                      std::make_pair ("--plot", &options.plot), std::make_pair ("--report", &options.report) })
        if (! path->empty())
            written.push_back ({ name, resolvePath (*path) });

    for (size_t i = 0; i < written.size(); ++i)
    {
        const auto& [name, file] = written[i];
        if (file == input || isSameFile (file, input))
            return name + " " + quoted (file) + " is the same file as INPUT: refusing to overwrite the input";
        for (size_t j = 0; j < i; ++j)
            if (file == written[j].second || isSameFile (file, written[j].second))
                return name + " and " + written[j].first + " name the same file " + quoted (file);
    }
    return {};
}

std::unique_ptr<KelvoAudioProcessor> createProcessor()
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    if (auto* kelvo = dynamic_cast<KelvoAudioProcessor*> (processor.get()))
    {
        processor.release();
        return std::unique_ptr<KelvoAudioProcessor> (kelvo);
    }
    return {};
}

RenderResult render (const RenderRequest& options, Reporter& reporter, const std::atomic<bool>* cancel, PendingFile* report)
{
    RenderResult result;
    const auto fail = [&result] (std::string message) {
        result.error = std::move (message);
        return result;
    };

    const auto format = outputFormatForPath (options.output);
    if (! format)
        return fail ("cannot tell the output format from '" + options.output + "'");

    if (options.blockSize < 1 || options.blockSize > 65536)
        return fail ("the block size must be 1 to 65536, not " + std::to_string (options.blockSize));

    const auto inputFile = resolvePath (options.input);
    const auto outputFile = resolvePath (options.output);

    if (auto problem = writtenFilesProblem (options); ! problem.empty())
        return fail (std::move (problem));

    std::string error;

    auto input = openInputAudio (inputFile, error);
    if (input == nullptr)
        return fail (error);

    juce::MemoryBlock startState;
    if (! options.stateIn.empty() && ! readKelvoState (resolvePath (options.stateIn), startState, error))
        return fail (error);

    // All destinations are claimed before any work, so an unwritable folder fails at once.
    PendingFile outputPending (outputFile);
    if (! outputPending.open (error))
        return fail (error);

    std::unique_ptr<PendingFile> metersPending, statePending, plotPending;
    if (! options.meters.empty())
    {
        metersPending = std::make_unique<PendingFile> (resolvePath (options.meters));
        if (! metersPending->open (error))
            return fail ("--meters: " + error);
    }
    if (! options.stateOut.empty())
    {
        statePending = std::make_unique<PendingFile> (resolvePath (options.stateOut));
        if (! statePending->open (error))
            return fail ("--save-state: " + error);
    }
    if (! options.plot.empty())
    {
        plotPending = std::make_unique<PendingFile> (resolvePath (options.plot));
        if (! plotPending->open (error))
            return fail ("--plot: " + error);
    }

    // --normalize needs the whole output's loudness before the first sample of OUTPUT can be
    // written: the render goes to a scratch file first, and the second pass only applies the gain.
    std::unique_ptr<ScratchAudio> firstPass;
    if (options.normalize)
    {
        firstPass = std::make_unique<ScratchAudio> (outputFile);
        if (! firstPass->open (error))
            return fail ("--normalize: " + error);
    }

    auto processor = createProcessor();
    if (processor == nullptr)
        return fail ("the plug-in factory did not make a Kelvo processor");

    if (startState.getSize() > 0)
        processor->setStateInformation (startState.getData(), static_cast<int> (startState.getSize()));

    for (const auto& warning : applySettings (*processor, options.parameters))
        reporter.settingWarning (warning);

    const int numChannels = input->channels;
    const double sampleRate = input->sampleRate;
    // For the progress display only: the audio ends where the file's audio really ends.
    const long long expectedFrames = std::max (0LL, input->declaredFrames);

    if (numChannels > 2)
        reporter.note ("INPUT has " + std::to_string (numChannels) + " channels: Kelvo compresses channels 1 and 2 and passes 3"
                       + (numChannels > 3 ? "-" + std::to_string (numChannels) : std::string()) + " through unchanged");

    const auto bits = chooseOutputBits (*format, options.bits, input->bits, input->isFloat);
    if (! bits.note.empty())
        reporter.note (bits.note);

    // Float WAV and the encoders without a sample format take the float samples as they are;
    // every other output is integer.
    const auto& outputRow = outputFormat (*format);
    const bool integerOutput = outputRow.hasSampleFormat() && bits.bits != 32;
    const bool dither = integerOutput && (options.dither == "tpdf" || (options.dither.empty() && bits.bits < 24));
    if (options.dither == "tpdf" && ! integerOutput)
        reporter.note ("--dither tpdf: " + std::string (formatName (*format)) + " output is not integer: no dither added");
    std::unique_ptr<IntegerOutput> quantiser;
    if (dither)
        quantiser = std::make_unique<IntegerOutput> (numChannels, bits.bits, true);
    long long clippedSamples = 0;

    auto outputStream = outputPending.createStream();
    const auto title = options.title.empty() ? inputFile.getFileNameWithoutExtension().toStdString() : options.title;
    auto writer = outputRow.open (outputStream.get(), { sampleRate, numChannels, bits.bits, options, title });
    if (writer == nullptr)
        return fail ("cannot write " + std::to_string (numChannels) + " channels at " + juce::String (sampleRate).toStdString() + " Hz as "
                     + (outputRow.monoOrStereoOnly ? std::string (outputRow.name) + " (mono or stereo only)"
                                                   : std::to_string (bits.bits) + "-bit " + outputRow.name));
    outputStream.release(); // the writer owns it now

    std::unique_ptr<juce::OutputStream> metersStream;
    if (metersPending != nullptr)
    {
        metersStream = metersPending->createStream();
        writeText (*metersStream, metersCsvHeader, std::strlen (metersCsvHeader));
    }

    // What a host does: the bus layout for the file (channels from the third on still travel in
    // the buffer, which is how the processor passes them through), then rate, block size, prepare.
    {
        const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (set);
        layout.outputBuses.add (set);
        processor->setBusesLayout (layout);
    }
    processor->setRateAndBufferSizeDetails (sampleRate, options.blockSize);
    processor->prepareToPlay (sampleRate, options.blockSize);

    // Reading and writing in large chunks keeps file I/O cheap even at a block size of 1.
    const int blockSize = options.blockSize;
    const int chunkFrames = blockSize * std::max (1, 65536 / blockSize);
    juce::AudioBuffer<float> chunk (numChannels, chunkFrames);
    std::vector<float*> blockChannels (static_cast<size_t> (numChannels));
    juce::MidiBuffer midi;
    RenderAnalysis analysis (options, numChannels, sampleRate, chunkFrames);

    // The last step for every chunk of OUTPUT: rounding (with dither) or counting what clips, then the writer.
    const auto writeOutput = [&] (juce::AudioBuffer<float>& audio, int frames) {
        if (quantiser != nullptr)
            quantiser->process (audio, frames);
        else if (integerOutput)
            clippedSamples += countClippedSamples (audio, frames);
        return writer->writeFromAudioSampleBuffer (audio, 0, frames);
    };
    const auto outputWriteFailure = [&] {
        const auto why = outputPending.writeError();
        return "cannot write OUTPUT " + quoted (outputFile) + ": " + (why.empty() ? "the writer failed" : why);
    };

    float largestMeter = 0.0f;
    long long blockNumber = 0;
    long long done = 0;
    const double started = juce::Time::getMillisecondCounterHiRes();
    const auto elapsed = [started] { return (juce::Time::getMillisecondCounterHiRes() - started) * 0.001; };

    reporter.progress (0, expectedFrames, 0.0, 0.0);

    for (bool more = true; more;)
    {
        if (cancel != nullptr && cancel->load())
        {
            result.interrupted = true;
            return fail ("interrupted: nothing written");
        }

        const int frames = input->read (chunk, chunkFrames);
        if (frames < 0)
            return fail (describeInput (inputFile) + " is corrupt: " + input->damage() + " after " + std::to_string (done) + " frames");
        more = frames == chunkFrames;
        if (frames == 0)
            break;
        analysis.inputRead (chunk, frames);

        for (int offset = 0; offset < frames; offset += blockSize)
        {
            const int length = std::min (blockSize, frames - offset);
            for (int c = 0; c < numChannels; ++c)
                blockChannels[static_cast<size_t> (c)] = chunk.getWritePointer (c, offset);

            juce::AudioBuffer<float> block (blockChannels.data(), numChannels, length);
            processor->processBlock (block, midi);

            const float gainReduction = processor->gainReductionMeter.load();
            const float output = processor->outputMeter.load();
            largestMeter = std::max (largestMeter, gainReduction);
            // The plot's gain reduction is the processor's own meter, not the difference between
            // input and output level: that difference also holds makeup, auto-gain, input gain
            // and the dry part of the mix, none of which is reduction. The meter is read once per
            // block (a column of the plot spans many blocks and shows their largest) and reads
            // to 24 dB, the plot's full scale.
            analysis.blockProcessed (chunk, offset, length, gainReduction * PlotLayout::reductionRangeDb);

            if (metersStream != nullptr)
            {
                float peak = 0.0f;
                for (int c = 0; c < std::min (numChannels, 2); ++c)
                    peak = std::max (peak, block.getMagnitude (c, 0, length));
                const auto row = metersCsvRow ({ blockNumber, gainReduction, output,
                                                 static_cast<double> (done + offset + length) / sampleRate, peak });
                writeText (*metersStream, row.data(), row.size());
            }
            ++blockNumber;
        }

        analysis.outputReady (chunk, frames);
        if (firstPass != nullptr)
        {
            if (! firstPass->write (chunk, frames))
                return fail ("--normalize: cannot write the first pass beside OUTPUT: " + firstPass->writeError());
        }
        else if (! writeOutput (chunk, frames))
            return fail (outputWriteFailure());

        done += frames;
        reporter.progress (done, std::max (done, expectedFrames), static_cast<double> (done) / sampleRate, elapsed());
    }

    // A stretch the decoder passed over also falls short of the declared length: that is said
    // once, as damage, unless the file is cut short as well.
    if (input->skippedDamage())
        reporter.warning (describeInput (inputFile) + ": its audio is damaged in places: rendered the " + std::to_string (done)
                          + " frames decoded around the damage, with nothing in place of what was lost");
    if (done < input->declaredFrames && (! input->skippedDamage() || input->endsCut()))
        reporter.warning (describeInput (inputFile) + ": its header claims " + std::to_string (input->declaredFrames)
                          + " frames but the file holds only " + std::to_string (done) + ": rendered those");
    else if (input->endsCut())
        reporter.warning (describeInput (inputFile) + ": the file is cut short (its stream stops before its end): rendered the "
                          + std::to_string (done) + " frames it holds");

    processor->releaseResources();

    std::optional<Normalization> normalization;
    if (firstPass != nullptr)
    {
        normalization = decideNormalization (analysis.loudnessAfter(), static_cast<double> (done) / sampleRate, *options.normalize,
                                             options.truePeakMax);
        if (! firstPass->startReading (error))
            return fail ("--normalize: " + error);

        const float gain = normalization->gain();
        for (long long left = done; left > 0;)
        {
            if (cancel != nullptr && cancel->load())
            {
                result.interrupted = true;
                return fail ("interrupted: nothing written");
            }
            const int frames = static_cast<int> (std::min<long long> (chunkFrames, left));
            if (! firstPass->read (chunk, frames))
                return fail ("--normalize: the first pass beside OUTPUT could not be read back");
            if (gain != 1.0f)
                chunk.applyGain (0, frames, gain);
            if (! writeOutput (chunk, frames))
                return fail (outputWriteFailure());
            left -= frames;
        }
        firstPass.reset();
    }

    writer.reset(); // finishes the header and closes the stream
    metersStream.reset();

    if (statePending != nullptr)
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        auto stream = statePending->createStream();
        stream->write (state.getData(), state.getSize());
    }

    if (plotPending != nullptr && ! writePng (*plotPending, analysis.plot (outputFile.getFileName()), error))
        return fail ("--plot: " + error);

    // --report implies measuring loudness; a report without figures is not written.
    if (! analysis.measuresLoudness())
        report = nullptr;
    const auto loudnessAfter = normalization ? normalization->reached : analysis.loudnessAfter();
    if (report != nullptr)
        putLoudnessCsv (*report, { { options.input, options.output, analysis.loudnessBefore(), loudnessAfter, normalization } });

    if (! commitTogether ({ metersPending.get(), statePending.get(), plotPending.get(), report, &outputPending }, error))
        return fail (error);

    reporter.finished();

    auto& summary = result.summary;
    summary.frames = done;
    summary.channels = numChannels;
    summary.sampleRate = sampleRate;
    summary.outputBits = bits.bits;
    summary.elapsedSeconds = elapsed();
    summary.largestGainReductionDb = largestMeter * 24.0f;
    summary.gainReductionAtFullScale = largestMeter >= 1.0f;
    summary.clippedSamples = ! integerOutput ? -1 : quantiser != nullptr ? quantiser->clippedSamples()
                                                                         : clippedSamples;
    summary.dithered = dither;
    summary.normalization = normalization;
    if (analysis.measuresLoudness())
        summary.loudnessBefore = analysis.loudnessBefore();
    if (analysis.measuresLoudness() || normalization)
        summary.loudnessAfter = loudnessAfter;
    result.ok = true;
    return result;
}

std::string summaryLine (const RenderRequest& options, const RenderSummary& summary)
{
    char gainReduction[48];
    std::snprintf (gainReduction, sizeof (gainReduction), summary.gainReductionAtFullScale ? "24 dB or more" : "%.1f dB",
                   static_cast<double> (summary.largestGainReductionDb));

    char line[512];
    std::snprintf (line, sizeof (line), "%s: %.2f s of audio in %.2f s (%s real time), largest gain reduction %s",
                   options.output.c_str(), summary.audioSeconds(), summary.elapsedSeconds,
                   speedText (summary.audioSeconds(), summary.elapsedSeconds).c_str(), gainReduction);
    std::string text (line);
    if (summary.normalization)
        text += describeNormalization (*summary.normalization);
    if (summary.clippedSamples > 0)
        text += ", " + std::to_string (summary.clippedSamples) + (summary.clippedSamples == 1 ? " sample" : " samples")
                + " clipped";
    return text;
}
} // namespace kelvo::render
