/*
 * Carries out the steps of a render. Audio is read in chunks, run through the processor block by
 * block, and sent either straight to the encoder or to a scratch file that is read back once for
 * each writing of OUTPUT. The steps share the claimed files, the sink and the progress counter,
 * and a failing step fills the error text and returns false or null. Order matters: files are
 * claimed before the encoder opens, a sink is flushed and finished before its file is decoded for
 * measuring, and the commit comes last.
 */
#include "render/RenderSteps.h"

#include "engine/MeterMapping.h"
#include "processor/KelvoAudioProcessor.h"
#include "render/Parameters.h"
#include "render/Render.h"
#include "render/analysis/LevelPlot.h"
#include "render/analysis/LoudnessReport.h"
#include "render/analysis/MetersCsv.h"
#include "render/analysis/RenderAnalysis.h"
#include "render/files/Paths.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace kelvo::render
{
namespace
{
// Claims one companion file; its error names the option that asked for it.
bool claim (const std::string& path, const char* option, std::unique_ptr<PendingFile>& pending, std::string& error)
{
    // An empty path means the option was not given. The pointer stays null, and later steps test
    // for that null to skip the file.
    if (path.empty())
        return true;
    pending = std::make_unique<PendingFile> (resolvePath (path));
    if (pending->open (error))
        return true;
    error = std::string (option) + ": " + error;
    return false;
}

// Sets both the flag and the message, so a caller only has to return false. A null cancel means
// the render cannot be interrupted.
bool cancelled (const std::atomic<bool>* cancel, bool& interrupted, std::string& error)
{
    if (cancel == nullptr || ! cancel->load())
        return false;
    interrupted = true;
    error = "interrupted: nothing written";
    return true;
}

// What a host does before the first block: the bus layout for the file (channels from the third
// on still travel in the buffer, which is how the processor passes them through), then rate,
// block size, prepare.
void prepareProcessor (KelvoAudioProcessor& processor, int numChannels, double sampleRate, int blockSize)
{
    const auto set = numChannels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    processor.setBusesLayout (layout);
    // JUCE's prepareToPlay does not store the rate and block size itself, so they are set first
    // for code that asks the processor for them.
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

// --normalize counts as given even at 0 LUFS, since only the presence of the value is tested.
// --limit alone needs the scratch file just for lossy output: a limited WAV is written directly, a
// limited MP3 is not.
bool keepsFirstPass (const RenderRequest& request)
{
    const auto format = outputFormatForPath (request.output);
    return request.normalize || (request.limit && format && outputFormat (*format).lossy);
}

// The option a first-pass error names.
std::string firstPassOption (const RenderRequest& request)
{
    // When both options are given, errors name --normalize.
    return request.normalize ? "--normalize: " : "--limit: ";
}

std::string outputWriteFailure (const PendingFile& output)
{
    // Prefers the file's own reason and falls back to a general one when it has none.
    const auto why = output.writeError();
    return "cannot write OUTPUT " + quoted (output.getTarget()) + ": " + (why.empty() ? "the writer failed" : why);
}
} // namespace

const OutputFormatRow* checkRequest (const RenderRequest& request, std::string& error)
{
    // The first failing check is the one reported. The last branch assigns an empty string when no
    // files collide, which clears any earlier text and lets the return value depend on error
    // alone. The lower block size limit also keeps chunkFramesFor from dividing by zero.
    const auto format = outputFormatForPath (request.output);
    if (! format)
        error = "cannot tell the output format from '" + printableArgument (request.output) + "'";
    else if (request.blockSize < 1 || request.blockSize > 65536)
        error = "the block size must be 1 to 65536, not " + std::to_string (request.blockSize);
    else
        error = writtenFilesProblem (request);
    return error.empty() ? &outputFormat (*format) : nullptr;
}

bool claimOutputs (const RenderRequest& request, ClaimedOutputs& claimed, std::string& error)
{
    claimed.output = std::make_unique<PendingFile> (resolvePath (request.output));
    if (! claimed.output->open (error))
        return false;
    if (! claim (request.meters, "--meters", claimed.meters, error) || ! claim (request.stateOut, "--save-state", claimed.state, error)
        || ! claim (request.plot, "--plot", claimed.plot, error))
        return false;

    // --normalize needs the whole output's loudness before the first sample of OUTPUT can be
    // written: the render goes to a scratch file first, and the second pass only applies the gain.
    // A lossy file limited is encoded again from it when encoding put its true peak over the ceiling.
    if (keepsFirstPass (request))
    {
        // The scratch file is created in relation to OUTPUT's target. Whether firstPass is null
        // later tells process and normalise which way the audio goes.
        claimed.firstPass = std::make_unique<ScratchAudio> (claimed.output->getTarget());
        if (! claimed.firstPass->open (error))
        {
            error = firstPassOption (request) + error;
            return false;
        }
    }
    return true;
}

std::unique_ptr<KelvoAudioProcessor> openProcessor (const RenderRequest& request, const juce::MemoryBlock& startState,
                                                    Reporter& reporter, std::string& error)
{
    auto processor = createProcessor();
    if (processor == nullptr)
    {
        error = "the plug-in factory did not make a Kelvo processor";
        return {};
    }

    // The state goes in before the settings, so options override the values it holds; in the other
    // order the state would replace them.
    if (startState.getSize() > 0)
        processor->setStateInformation (startState.getData(), static_cast<int> (startState.getSize()));

    for (const auto& warning : applySettings (*processor, request.parameters))
        reporter.settingWarning (warning);
    return processor;
}

OutputPlan planOutput (const RenderRequest& request, const OutputFormatRow& format, const InputAudio& input, Reporter& reporter)
{
    const int numChannels = input.channels;
    // Three channels read "passes 3 through unchanged", six read "passes 3-6 through unchanged".
    if (numChannels > 2)
        reporter.note ("INPUT has " + std::to_string (numChannels) + " channels: Kelvo compresses channels 1 and 2 and passes 3"
                       + (numChannels > 3 ? "-" + std::to_string (numChannels) : std::string()) + " through unchanged");

    const auto bits = chooseOutputBits (format.format, request.bits, input.bits, input.isFloat);
    if (! bits.note.empty())
        reporter.note (bits.note);

    OutputPlan plan;
    plan.format = &format;
    plan.bits = bits.bits;
    // Float WAV and the encoders without a sample format take the float samples as they are;
    // every other output is integer.
    plan.integer = format.hasSampleFormat() && (bits.bits != 32 || bits.integer32);
    // 32 bits can mean float or integer samples, so the depth alone does not tell them apart and
    // this flag travels with it.
    plan.integer32 = bits.integer32;
    // Asking for tpdf dithers integer output of any depth. With nothing asked, 16-bit is dithered
    // and 24-bit is not, and "none" matches neither test.
    plan.dither = plan.integer && (request.dither == "tpdf" || (request.dither.empty() && bits.bits < 24));
    if (request.dither == "tpdf" && ! plan.integer)
        reporter.note ("--dither tpdf: " + std::string (format.name) + " output is not integer: no dither added");
    if (format.changes != nullptr)
        for (const auto& change : format.changes ({ input.sampleRate, numChannels, plan.bits, request, {} }))
            reporter.note (change);
    return plan;
}

OutputSink::OutputSink (std::unique_ptr<juce::AudioFormatWriter> w, const OutputPlan& plan, int numChannels) : writer (std::move (w))
{
    // No quantiser means the writer gets the float samples as they are and clippedSamples returns
    // -1.
    if (plan.integer)
        quantiser = std::make_unique<IntegerOutput> (numChannels, plan.bits, plan.dither);
}

void OutputSink::limitTruePeaks (int numChannels, double sampleRate, double ceilingDb)
{
    // Replaces a limiter set earlier, so it has to be called before the first write: a new limiter
    // knows nothing of the frames the old one held.
    limiting = std::make_unique<DeliveryLimiter> (numChannels, sampleRate, ceilingDb);
}

bool OutputSink::write (juce::AudioBuffer<float>& audio, int frames)
{
    // The limiter works in the caller's buffer and returns where its finished frames begin. If it
    // returns 64 for a chunk of 65536 frames, 65472 are encoded now and the rest come out later;
    // if it returns the whole length, encode has nothing to do.
    const int offset = limiting != nullptr ? limiting->process (audio, frames) : 0;
    return encode (audio, offset, frames - offset);
}

bool OutputSink::flush()
{
    if (limiting == nullptr)
        return true;
    // Without this step the file would lack the frames the limiter was still holding. Call it
    // once, after the last write.
    const int frames = limiting->flush (tail);
    return encode (tail, 0, frames);
}

bool OutputSink::encode (juce::AudioBuffer<float>& audio, int offset, int frames)
{
    if (frames <= 0)
        return true;
    // Refers to the caller's samples without copying them, so quantising changes the caller's
    // buffer. Whoever needs the audio as it was must read it before calling write.
    juce::AudioBuffer<float> part (audio.getArrayOfWritePointers(), audio.getNumChannels(), offset, frames);
    if (quantiser != nullptr)
        quantiser->process (part, frames);
    return writer->writeFromAudioSampleBuffer (part, 0, frames);
}

long long OutputSink::clippedSamples() const noexcept
{
    return quantiser != nullptr ? quantiser->clippedSamples() : -1;
}

std::unique_ptr<OutputSink> openEncoder (const RenderRequest& request, const OutputPlan& plan, const InputAudio& input,
                                         PendingFile& output, std::string& error)
{
    const auto& format = *plan.format;
    // The stream is handed to the format as a plain pointer and stays owned here until a writer
    // exists. If opening fails, this pointer still deletes it; after success it must be released,
    // or it would be deleted twice.
    auto stream = output.createStream();
    const auto title = request.title.empty() ? fs::printablePath (resolvePath (request.input).getFileNameWithoutExtension()) : request.title;
    auto writer = format.open (stream.get(), { input.sampleRate, input.channels, plan.bits, request, title, plan.integer32 });
    if (writer == nullptr)
    {
        error = "cannot write " + std::to_string (input.channels) + " channels at " + juce::String (input.sampleRate).toStdString() + " Hz as "
                + (format.monoOrStereoOnly ? std::string (format.name) + " (mono or stereo only)"
                                           : std::to_string (plan.bits) + "-bit " + format.name);
        return {};
    }
    stream.release(); // the writer owns it now
    auto sink = std::make_unique<OutputSink> (std::move (writer), plan, input.channels);
    // Starts at the ceiling asked for. deliver sets another limiter over this one when a later
    // pass needs a different ceiling.
    if (request.limit)
        sink->limitTruePeaks (input.channels, input.sampleRate, request.truePeakMax);
    return sink;
}

int chunkFramesFor (int blockSize) noexcept
{
    // A whole number of blocks, so only the last block of a file can be short. A block of 512
    // gives 65536 frames, 1000 gives 65000, and 40000 gives a single block of 40000.
    return blockSize * std::max (1, 65536 / blockSize);
}

namespace
{
// Runs chunks through the processor in place, block by block as a host calls it, and reads the
// meters after every block for the analysis, --meters and the summary.
class BlockRunner
{
public:
    BlockRunner (KelvoAudioProcessor& p, RenderAnalysis& a, juce::OutputStream* meters, int channels, int block, double rate)
        : processor (p),
          analysis (a),
          metersStream (meters),
          numChannels (channels),
          blockSize (block),
          sampleRate (rate),
          blockChannels (static_cast<size_t> (channels))
    {
    }

    // framesBefore: the frames of the input before this chunk, for the meters' timestamps.
    void run (juce::AudioBuffer<float>& chunk, int frames, long long framesBefore)
    {
        for (int offset = 0; offset < frames; offset += blockSize)
        {
            const int length = std::min (blockSize, frames - offset);
            // The pointers lead into the chunk itself, so the processor overwrites the chunk and
            // no audio is copied.
            for (int c = 0; c < numChannels; ++c)
                blockChannels[static_cast<size_t> (c)] = chunk.getWritePointer (c, offset);

            juce::AudioBuffer<float> block (blockChannels.data(), numChannels, length);
            processor.processBlock (block, midi);

            const float gainReduction = processor.gainReductionMeter.load();
            // Stays in the meter's own scale and is kept across chunks; summarise converts it to
            // decibels at the end.
            largestMeter = std::max (largestMeter, gainReduction);
            // The plot's gain reduction is the processor's own meter, not the difference between
            // input and output level: that difference also holds makeup, auto-gain, input gain
            // and the dry part of the mix, none of which is reduction. The meter is read once per
            // block (a column of the plot spans many blocks and shows their largest) and reads
            // to its full scale, the plot's.
            analysis.blockProcessed (chunk, offset, length, gainReductionDbOfMeterValue (gainReduction));

            // The time is that of the block's end: at 48000 Hz the first block of 512 frames is
            // stamped about 0.0107 s.
            if (metersStream != nullptr)
                writeMetersRow (block, gainReduction, static_cast<double> (framesBefore + offset + length) / sampleRate);
            // Counts on from chunk to chunk, as one runner serves the whole file.
            ++blockNumber;
        }
    }

    float largestMeter = 0.0f;

private:
    void writeMetersRow (const juce::AudioBuffer<float>& block, float gainReduction, double seconds)
    {
        // Measured after processing, over the first two channels at most, so channels that merely
        // pass through do not affect the row.
        float peak = 0.0f;
        for (int c = 0; c < std::min (numChannels, 2); ++c)
            peak = std::max (peak, block.getMagnitude (c, 0, block.getNumSamples()));
        const auto row = metersCsvRow ({ blockNumber, gainReduction, processor.outputMeter.load(), seconds, peak });
        metersStream->write (row.data(), row.size());
    }

    KelvoAudioProcessor& processor;
    RenderAnalysis& analysis;
    juce::OutputStream* metersStream;
    const int numChannels, blockSize;
    const double sampleRate;
    // Sized once for all channels and refilled for each block, so the loop allocates nothing for
    // it.
    std::vector<float*> blockChannels;
    juce::MidiBuffer midi;
    long long blockNumber = 0;
};
} // namespace

bool process (const RenderRequest& request, KelvoAudioProcessor& processor, InputAudio& input, RenderAnalysis& analysis,
              ClaimedOutputs& claimed, OutputSink& sink, PassProgress& progress, const std::atomic<bool>* cancel, Processed& processed,
              std::string& error)
{
    const int numChannels = input.channels;
    const double sampleRate = input.sampleRate;
    // For the progress display only: the audio ends where the file's audio really ends.
    const long long expectedFrames = std::max (0LL, input.declaredFrames);

    std::unique_ptr<juce::OutputStream> metersStream;
    if (claimed.meters != nullptr)
    {
        // The stream belongs to this function and is closed on each way out, before commitOutputs
        // handles the file.
        metersStream = claimed.meters->createStream();
        metersStream->write (metersCsvHeader, std::strlen (metersCsvHeader));
    }

    prepareProcessor (processor, numChannels, sampleRate, request.blockSize);
    BlockRunner blocks (processor, analysis, metersStream.get(), numChannels, request.blockSize, sampleRate);

    const int chunkFrames = chunkFramesFor (request.blockSize);
    juce::AudioBuffer<float> chunk (numChannels, chunkFrames);
    // An alias, so the caller's frame count is up to date even when the loop returns early.
    long long& done = processed.frames;
    // Taken after the processor is prepared, so the elapsed time leaves out opening and preparing.
    processed.startedMs = juce::Time::getMillisecondCounterHiRes();
    progress.start (processed.startedMs);
    progress.report (0, expectedFrames);

    for (bool more = true; more;)
    {
        if (cancelled (cancel, processed.interrupted, error))
            return false;

        const int frames = input.read (chunk, chunkFrames);
        // A negative count is damage that ends the render, unlike 0, which is a plain end of the
        // audio.
        if (frames < 0)
        {
            error = describeInput (resolvePath (request.input)) + " is corrupt: " + input.damage() + " after " + std::to_string (done)
                    + " frames";
            return false;
        }
        // A short read marks the end. A file of exactly 131072 frames with chunks of 65536 takes
        // two full reads and a third that returns 0, which the next test catches before an empty
        // chunk is processed.
        more = frames == chunkFrames;
        if (frames == 0)
            break;

        // The analysis has to see the input before the processor overwrites the chunk, and the
        // output before the sink limits and quantises the same buffer.
        analysis.inputRead (chunk, frames);
        blocks.run (chunk, frames, done);
        processed.largestMeter = blocks.largestMeter;
        analysis.outputReady (chunk, frames);

        // The scratch file gets the audio ahead of gain, limiter and quantiser, so each later pass
        // starts from the same samples and corrections do not pile up.
        if (claimed.firstPass != nullptr)
        {
            if (! claimed.firstPass->write (chunk, frames))
            {
                error = firstPassOption (request) + "cannot write the first pass beside OUTPUT: " + claimed.firstPass->writeError();
                return false;
            }
        }
        else if (! sink.write (chunk, frames))
        {
            error = outputWriteFailure (*claimed.output);
            return false;
        }

        done += frames;
        // The total grows once the file proves longer than declared: with 100 frames declared and
        // 150 read, this reports 150 of 150.
        progress.report (done, std::max (done, expectedFrames));
    }
    // Counted only for a completed render; the failures above return without it.
    progress.nextPass();
    return true;
}

void reportDamage (const InputAudio& input, const juce::File& inputFile, long long done, Reporter& reporter)
{
    const auto name = describeInput (inputFile);
    // A stretch the decoder passed over also falls short of the declared length: that is said
    // once, as damage, unless the file is cut short as well.
    if (input.skippedDamage())
        reporter.warning (name + ": its audio is damaged in places: rendered the " + std::to_string (done)
                          + " frames decoded around the damage, with nothing in place of what was lost");
    // At most one of these three warnings is given, the most specific first. A negative declared
    // length, meaning none is known, can never count as falling short.
    if (! input.stopsEarly().empty())
        reporter.warning (name + ": " + input.stopsEarly() + ": rendered the " + std::to_string (done) + " frames before it");
    else if (done < input.declaredFrames && (! input.skippedDamage() || input.endsCut()))
        reporter.warning (name + ": its header claims " + std::to_string (input.declaredFrames) + " frames but the file holds only "
                          + std::to_string (done) + ": rendered those");
    else if (input.endsCut())
        reporter.warning (name + ": the file is cut short (its stream stops before its end): rendered the " + std::to_string (done)
                          + " frames it holds");
    if (! input.lengthDamaged().empty())
        reporter.warning (name + ": " + input.lengthDamaged() + ": rendered all " + std::to_string (done) + " frames decoded");
    // A length field left unwritten (0 by a recorder that stopped) or a damaged end position: the
    // audio the file really holds is rendered, all of it.
    if (input.declaredFrames >= 0 && done > input.declaredFrames)
        reporter.warning (name + ": its header claims " + std::to_string (input.declaredFrames) + " frames but the file holds "
                          + std::to_string (done) + ": rendered all of them");
}

namespace
{
// One pass from the first pass's scratch file to OUTPUT's encoder, at one gain.
bool writeFirstPass (const RenderRequest& request, const InputAudio& input, ClaimedOutputs& claimed, OutputSink& sink, long long frames,
                     float gain, PassProgress& progress, const std::atomic<bool>* cancel, bool& interrupted, std::string& error)
{
    // Each pass starts here, because deliver may have the same scratch file read several times.
    if (! claimed.firstPass->startReading (error))
    {
        error = firstPassOption (request) + error;
        return false;
    }

    const int chunkFrames = chunkFramesFor (request.blockSize);
    juce::AudioBuffer<float> chunk (input.channels, chunkFrames);
    for (long long left = frames; left > 0;)
    {
        if (cancelled (cancel, interrupted, error))
            return false;
        // The last chunk takes what is left: 100000 frames in chunks of 65536 are read as 65536
        // and then 34464.
        const int n = static_cast<int> (std::min<long long> (chunkFrames, left));
        if (! claimed.firstPass->read (chunk, n))
        {
            error = firstPassOption (request) + "the first pass beside OUTPUT could not be read back";
            return false;
        }
        // The chunk is freshly read each time, so the gain is applied once per pass. At exactly 1
        // the samples are left untouched.
        if (gain != 1.0f)
            chunk.applyGain (0, n, gain);
        if (! sink.write (chunk, n))
        {
            error = outputWriteFailure (*claimed.output);
            return false;
        }
        left -= n;
        progress.report (frames - left, frames);
    }
    progress.nextPass();
    return true;
}

// OUTPUT as written so far, decoded by the renderer's own decoders and measured chunk by chunk.
bool measureDecoded (const juce::File& encoded, int chunkFrames, long long frames, double sampleRate, PassProgress& progress,
                     LoudnessFigures& figures, std::string& error)
{
    // Opens the encoded file separately from the writer, so the sink must have been finished
    // first. The caller adds OUTPUT's name to the error.
    auto audio = openInputAudio (encoded, error);
    if (audio == nullptr)
        return false;
    // The meter follows the decoded file's own channels and rate, which may differ from what went
    // into the encoder.
    LoudnessMeter meter (audio->channels, audio->sampleRate);
    juce::AudioBuffer<float> chunk (audio->channels, chunkFrames);
    // Opus decodes at 48 kHz whatever OUTPUT's rate: its frames are counted at OUTPUT's.
    const double frameRatio = audio->sampleRate > 0.0 ? sampleRate / audio->sampleRate : 1.0;
    for (long long decoded = 0;;)
    {
        const int n = audio->read (chunk, chunkFrames);
        if (n < 0)
        {
            error = audio->damage();
            return false;
        }
        if (n > 0)
            meter.add (chunk.getArrayOfReadPointers(), n);
        decoded += n;
        // For OUTPUT at 44100 Hz decoded at 48000 Hz, 48000 decoded frames count as 44100. The
        // minimum keeps extra frames from the decoder from passing the total.
        progress.report (std::min (frames, static_cast<long long> (static_cast<double> (decoded) * frameRatio)), frames);
        if (n < chunkFrames)
            break;
    }
    progress.nextPass();
    figures = meter.figures();
    return true;
}
} // namespace

bool normalise (const RenderRequest& request, const InputAudio& input, RenderAnalysis& analysis, ClaimedOutputs& claimed,
                OutputSink& sink, long long frames, PassProgress& progress, const std::atomic<bool>* cancel,
                std::optional<Normalization>& normalization, bool& interrupted, std::string& error)
{
    // Without a scratch file process has already sent the audio to the encoder, so there is
    // nothing left to write.
    if (claimed.firstPass == nullptr)
        return true;

    // Decided from the loudness of the whole render. With --limit alone the optional stays empty
    // and the pass below runs at gain 1.
    if (request.normalize)
        normalization = decideNormalization (analysis.loudnessAfter(), static_cast<double> (frames) / input.sampleRate, *request.normalize,
                                             request.truePeakMax, request.limit);
    return writeFirstPass (request, input, claimed, sink, frames, normalization ? normalization->gain() : 1.0f, progress, cancel, interrupted,
                           error);
}

namespace
{
// What one pass from the first pass to OUTPUT is given.
struct PassSettings
{
    // Stays 0 with --limit alone, where only the ceiling can change.
    double gainDb = 0.0;
    double limiterCeilingDb = 0.0;
};

// The settings of the next pass after OUTPUT measured `measured`; empty when it is delivered as it is.
std::optional<PassSettings> nextPass (const RenderRequest& request, const std::optional<Normalization>& normalization, bool limited,
                                      const LoudnessFigures& measured, const std::optional<DeliveredPass>& previous, const PassSettings& current)
{
    if (! normalization)
    {
        // --limit alone: the gain stays; only a ceiling that encoding overshot comes down.
        const double ceiling = limiterCeilingFor (request.truePeakMax, measured, current.limiterCeilingDb);
        // An unchanged ceiling would only produce the same file again, so the passes end here.
        if (! limited || ceiling == current.limiterCeilingDb)
            return std::nullopt;
        return PassSettings { current.gainDb, ceiling };
    }
    // The previous pass is empty the first time round. Both corrections may return no gain, which
    // means OUTPUT is kept as written.
    const auto gainDb = limited ? correctedLimitedGainDb (*normalization, measured, previous, current.limiterCeilingDb)
                                : correctedGainDb (*normalization, measured, previous);
    if (! gainDb)
        return std::nullopt;
    return PassSettings { *gainDb, limited ? limiterCeilingFor (request.truePeakMax, measured, current.limiterCeilingDb)
                                           : current.limiterCeilingDb };
}

// Whether OUTPUT, as written once, is measured again and perhaps written again: lossy output is
// measured decoded when its loudness is wanted, and encoded again to correct the gain or the
// limiter's ceiling; lossless output only when the limiter, after the normalising gain, took
// loudness off with the peaks, so that the gain falls short of the target.
bool measuresDelivered (const OutputPlan& plan, const RenderAnalysis& analysis, const std::optional<Normalization>& normalization,
                        bool limited)
{
    if (plan.format->lossy)
        return analysis.measuresLoudness() || normalization || limited;
    return normalization && limited;
}
} // namespace

bool deliver (const RenderRequest& request, const OutputPlan& plan, const InputAudio& input, RenderAnalysis& analysis,
              ClaimedOutputs& claimed, std::unique_ptr<OutputSink>& sink, long long frames, PassProgress& progress,
              const std::atomic<bool>* cancel, std::optional<Normalization>& normalization, bool& interrupted, std::string& error)
{
    // Noted before the loop because the sink is destroyed and rebuilt inside it.
    const bool limited = sink->limiter() != nullptr;
    if (! measuresDelivered (plan, analysis, normalization, limited))
    {
        // No further pass will read the scratch file, so it is given up before the commit.
        claimed.firstPass.reset();
        return true;
    }

    const bool lossy = plan.format->lossy;
    const int chunkFrames = chunkFramesFor (request.blockSize);
    std::optional<DeliveredPass> previous;
    // Must match what OUTPUT was first written with, namely normalise's gain and openEncoder's
    // ceiling, since the first correction is worked out from these settings and the figures they
    // produced.
    PassSettings settings { normalization ? normalization->gainDb : 0.0, request.truePeakMax };
    for (int pass = 1;; ++pass)
    {
        // Lossless output is what the limiter let through, which it measured on the way.
        LoudnessFigures measured = limited ? sink->limiter()->loudness() : LoudnessFigures {};
        if (lossy)
        {
            // Reads the temporary file, as OUTPUT does not have its final name yet.
            if (! measureDecoded (claimed.output->getTemporaryFile(), chunkFrames, frames, input.sampleRate, progress, measured, error))
            {
                error = "cannot measure OUTPUT " + quoted (claimed.output->getTarget()) + " decoded: " + error;
                return false;
            }
            analysis.deliveredMeasured (measured, plan.format->name);
        }
        // Another pass needs a scratch file to write from and must stay within the pass limit. A
        // lossy file that only has its loudness measured has no scratch file, so it is decoded
        // once and kept.
        const auto next = claimed.firstPass != nullptr && pass < maxDeliveredPasses
                              ? nextPass (request, normalization, limited, measured, previous, settings)
                              : std::nullopt;
        if (! next)
        {
            // Records the figures finally reached and the number of writings taken. The format
            // name is null for lossless output, which was not decoded.
            if (normalization)
                settleDelivered (*normalization, measured, lossy ? plan.format->name : nullptr, pass,
                                 limiterFlattened (*normalization, measured, previous, settings.limiterCeilingDb));
            analysis.deliveredPasses (pass);
            break;
        }

        // Keeps the settings that produced these figures before they are overwritten, so the next
        // correction can compare two passes.
        previous = DeliveredPass { settings.gainDb, measured, settings.limiterCeilingDb };
        settings = *next;
        // writeFirstPass below takes its gain from the normalization, not from settings, so both
        // have to change together.
        if (normalization)
            normalization->gainDb = settings.gainDb;
        // The old writer owns a stream on the temporary file and has to go before that file is
        // started again.
        sink.reset();
        if (! claimed.output->restart (error))
            return false;
        sink = openEncoder (request, plan, input, *claimed.output, error);
        // openEncoder has just attached a limiter at the requested ceiling. This puts the
        // corrected one in its place before any frame is written.
        if (sink != nullptr && limited)
            sink->limitTruePeaks (input.channels, input.sampleRate, settings.limiterCeilingDb);
        if (sink == nullptr
            || ! writeFirstPass (request, input, claimed, *sink, frames, normalization ? normalization->gain() : 1.0f, progress, cancel,
                                 interrupted, error))
            return false;
        // Flushed and then finished, so the next turn of the loop measures a complete file.
        if (! sink->flush())
        {
            error = outputWriteFailure (*claimed.output);
            return false;
        }
        sink->finish();
    }
    claimed.firstPass.reset();
    return true;
}

int mostPasses (const RenderRequest& request, const OutputPlan& plan, const RenderAnalysis& analysis) noexcept
{
    // One render, then a writing and a decoding for each delivered pass: a maximum of 3 delivered
    // passes would make 7. Without a scratch file the render itself writes OUTPUT, and only a
    // decoding to measure it can follow.
    if (plan.format->lossy)
        return keepsFirstPass (request) ? 1 + 2 * maxDeliveredPasses : (analysis.measuresLoudness() ? 2 : 1);
    // Lossless output is not decoded, so each delivered pass counts once. --normalize alone takes
    // two passes, the render and one writing.
    if (request.normalize)
        return 1 + (request.limit ? maxDeliveredPasses : 1);
    return 1;
}

RenderSummary summarise (const InputAudio& input, const OutputPlan& plan, const Processed& processed, const OutputSink& sink,
                         const RenderAnalysis& analysis, const std::optional<Normalization>& normalization)
{
    RenderSummary summary;
    summary.frames = processed.frames;
    summary.channels = input.channels;
    summary.sampleRate = input.sampleRate;
    summary.outputBits = plan.bits;
    // Read when the summary is made, after the commit, so it covers every pass and not just the
    // render.
    summary.elapsedSeconds = (juce::Time::getMillisecondCounterHiRes() - processed.startedMs) * 0.001;
    summary.largestGainReductionDb = gainReductionDbOfMeterValue (processed.largestMeter);
    // Tests the raw meter value, whose full scale is 1.
    summary.gainReductionAtFullScale = processed.largestMeter >= 1.0f;
    summary.clippedSamples = sink.clippedSamples();
    summary.dithered = plan.dither;
    summary.normalization = normalization;
    summary.limiter = limiterFigures (sink, analysis, normalization, processed.frames);
    if (analysis.measuresLoudness())
        summary.loudnessBefore = analysis.loudnessBefore();
    // Normalising and limiting measure the output anyway, so its loudness is given even when no
    // measurement was asked for. The input's loudness above is given only on request.
    if (analysis.measuresLoudness() || normalization || sink.limiter() != nullptr)
    {
        summary.loudnessAfter = deliveredLoudness (sink, analysis, normalization);
        summary.loudnessMeasuredOn = analysis.measuredOn();
    }
    return summary;
}

LoudnessFigures deliveredLoudness (const OutputSink& sink, const RenderAnalysis& analysis, const std::optional<Normalization>& normalization)
{
    // A lossy file's own figures, decoded, come before what went into its encoder.
    if (analysis.measuredOn() != nullptr)
        return normalization ? normalization->reached : analysis.loudnessAfter();
    // For output that was not decoded, what left the limiter is what was written, so its figures
    // come before the analysis, which saw the audio ahead of it.
    if (sink.limiter() != nullptr)
        return sink.limiter()->loudness();
    return normalization ? normalization->reached : analysis.loudnessAfter();
}

std::optional<LimiterFigures> limiterFigures (const OutputSink& sink, const RenderAnalysis& analysis,
                                              const std::optional<Normalization>& normalization, long long frames)
{
    if (sink.limiter() == nullptr)
        return std::nullopt;
    // Needs the frame count of the whole file, so it is meaningful only once the render is over.
    auto figures = sink.limiter()->figures (frames);
    // With --normalize the passes are the normalisation's, and said with it.
    if (! normalization)
        figures.encodings = analysis.passes();
    return figures;
}

bool commitOutputs (const RenderRequest& request, KelvoAudioProcessor& processor, const RenderAnalysis& analysis,
                    ClaimedOutputs& claimed, const OutputSink& sink, long long frames, const std::optional<Normalization>& normalization,
                    PendingFile* report, std::string& error)
{
    if (claimed.state != nullptr)
    {
        juce::MemoryBlock state;
        // Taken after the render, so it holds the settings as applied. The stream closes at the
        // end of this block, before the commit.
        processor.getStateInformation (state);
        auto stream = claimed.state->createStream();
        stream->write (state.getData(), state.getSize());
    }

    if (claimed.plot != nullptr && ! writePng (*claimed.plot, analysis.plot (claimed.output->getTarget().getFileName()), error))
    {
        error = "--plot: " + error;
        return false;
    }

    // --report implies measuring loudness; a report without figures is not written.
    if (! analysis.measuresLoudness())
        report = nullptr;
    if (report != nullptr)
    {
        const auto delivered = deliveredLoudness (sink, analysis, normalization);
        LoudnessRow row { request.input, request.output, analysis.loudnessBefore(), delivered, normalization, {}, judgeTarget (request, delivered) };
        row.limiter = limiterFigures (sink, analysis, normalization, frames);
        row.measuredOn = analysis.measuredOn();
        putLoudnessCsv (*report, { row });
    }

    // Files that were not asked for are null in this list. Everything is committed in one call, so
    // companion files do not appear under their names ahead of a failed OUTPUT.
    return commitTogether ({ claimed.meters.get(), claimed.state.get(), claimed.plot.get(), report, claimed.output.get() }, error);
}
} // namespace kelvo::render
