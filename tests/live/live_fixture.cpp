// Everything the live JACK test needs that is easier with JUCE and Kelvo's own processor than in
// a shell: the test signal, state blobs, the standalone app's settings file (JUCE's XML with its
// own base-64 flavour for binary values), reading parameters back out of either, and comparing a
// recording with a render.
//
//   kelvo_live_fixture signal OUT.wav OUT.f32 FRAMES
//   kelvo_live_fixture state OUT id=value...
//   kelvo_live_fixture settings OUT [--state FILE] [--jack DEVICE] [--unmute]
//   kelvo_live_fixture params (--defaults | --state FILE | --settings FILE)
//   kelvo_live_fixture restyle IN OUT
//   kelvo_live_fixture saved-state SETTINGS OUT
//   kelvo_live_fixture get SETTINGS KEY
//   kelvo_live_fixture compare REC.f32 RENDER.wav TOLERANCE
//
// Exit status 0 on success, 1 on a failed check or bad input (with a message on stderr).

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;

int fail (const juce::String& message)
{
    std::fprintf (stderr, "fixture: %s\n", message.toRawUTF8());
    return 1;
}

std::unique_ptr<juce::AudioProcessor> makeProcessor()
{
    return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
}

juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id)
{
    for (auto* p : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p); ranged != nullptr && ranged->getParameterID() == id)
            return ranged;
    return nullptr;
}

juce::PropertiesFile::Options settingsOptions()
{
    // What the standalone app uses; only the file name differs, and that is given explicitly.
    juce::PropertiesFile::Options options;
    options.applicationName = "Kelvo";
    options.filenameSuffix = ".settings";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    return options;
}

// Deterministic stereo programme material: tone bursts from well below to well above the
// threshold, with different envelopes per side so the linked detector sees both, and a little
// seeded noise so no stretch is exactly periodic. The first frame is non-zero on purpose: it marks
// where the signal starts in a recording.
int writeSignal (const juce::File& wavFile, const juce::File& rawFile, int frames)
{
    juce::AudioBuffer<float> buffer (2, frames);
    juce::Random noise (0x4b656c76);

    const auto envelope = [] (double t, int channel) {
        static const double levels[2][8] = { { 0.05, 0.7, 0.1, 0.9, 0.02, 0.5, 0.25, 0.8 },
                                             { 0.08, 0.3, 0.6, 0.05, 0.9, 0.15, 0.4, 0.02 } };
        const auto segment = std::min (7, static_cast<int> (t / 0.25));
        return levels[channel][segment];
    };

    for (int i = 0; i < frames; ++i)
    {
        const double t = i / sampleRate;
        const float n = noise.nextFloat() * 0.02f - 0.01f;
        buffer.setSample (0, i, static_cast<float> (envelope (t, 0) * std::sin (2.0 * juce::MathConstants<double>::pi * 220.0 * t + 0.3)) + n);
        buffer.setSample (1, i, static_cast<float> (envelope (t, 1) * std::sin (2.0 * juce::MathConstants<double>::pi * 331.0 * t + 1.1)) - n * 0.5f);
    }

    wavFile.deleteFile();
    std::unique_ptr<juce::OutputStream> stream = std::make_unique<juce::FileOutputStream> (wavFile);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, 2, 32, {}, 0));
    if (writer == nullptr)
        return fail ("cannot write " + wavFile.getFullPathName());
    stream.release();
    if (! writer->writeFromAudioSampleBuffer (buffer, 0, frames))
        return fail ("cannot write " + wavFile.getFullPathName());
    writer.reset();

    juce::MemoryBlock raw;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const float sample = buffer.getSample (c, i);
            raw.append (&sample, sizeof (sample));
        }
    if (! rawFile.replaceWithData (raw.getData(), raw.getSize()))
        return fail ("cannot write " + rawFile.getFullPathName());
    return 0;
}

int writeState (const juce::File& out, const juce::StringArray& assignments)
{
    auto processor = makeProcessor();
    for (const auto& assignment : assignments)
    {
        const auto id = assignment.upToFirstOccurrenceOf ("=", false, false);
        const auto value = assignment.fromFirstOccurrenceOf ("=", false, false).getFloatValue();
        auto* parameter = findParameter (*processor, id);
        if (parameter == nullptr || ! assignment.contains ("="))
            return fail ("no parameter to set from '" + assignment + "'");
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
        // A value the range snaps elsewhere would make the test compare against a state it did not ask for.
        if (std::abs (parameter->convertFrom0to1 (parameter->getValue()) - value) > 1.0e-4f)
            return fail (id + " does not take the value " + juce::String (value));
    }

    juce::MemoryBlock blob;
    processor->getStateInformation (blob);
    if (! out.replaceWithData (blob.getData(), blob.getSize()))
        return fail ("cannot write " + out.getFullPathName());
    return 0;
}

int writeSettings (const juce::File& out, const juce::StringArray& args)
{
    out.deleteFile();
    juce::PropertiesFile settings (out, settingsOptions());

    for (int i = 0; i < args.size(); ++i)
    {
        if (args[i] == "--unmute")
            settings.setValue ("shouldMuteInput", false);
        else if (args[i] == "--state" && i + 1 < args.size())
        {
            juce::MemoryBlock blob;
            if (! juce::File (args[++i]).loadFileAsData (blob))
                return fail ("cannot read " + args[i]);
            settings.setValue ("filterState", blob.toBase64Encoding());
        }
        else if (args[i] == "--jack" && i + 1 < args.size())
        {
            // The device set-up as AudioDeviceManager writes it for an explicitly chosen device.
            juce::XmlElement setup ("DEVICESETUP");
            setup.setAttribute ("deviceType", "JACK");
            setup.setAttribute ("audioOutputDeviceName", args[++i]);
            setup.setAttribute ("audioInputDeviceName", args[i]);
            setup.setAttribute ("audioDeviceRate", sampleRate);
            setup.setAttribute ("audioDeviceInChans", "11");
            setup.setAttribute ("audioDeviceOutChans", "11");
            settings.setValue ("audioSetup", &setup);
        }
        else
            return fail ("settings: unexpected argument '" + args[i] + "'");
    }

    if (! settings.save())
        return fail ("cannot write " + out.getFullPathName());
    return 0;
}

bool loadSettings (const juce::File& file, std::unique_ptr<juce::PropertiesFile>& settings)
{
    if (! file.existsAsFile())
        return false;
    settings = std::make_unique<juce::PropertiesFile> (file, settingsOptions());
    return settings->isValidFile();
}

bool loadSavedState (const juce::File& settingsFile, juce::MemoryBlock& blob, juce::String& error)
{
    std::unique_ptr<juce::PropertiesFile> settings;
    if (! loadSettings (settingsFile, settings))
        error = settingsFile.getFullPathName() + " is not a readable settings file";
    else if (! settings->containsKey ("filterState"))
        error = settingsFile.getFullPathName() + " holds no filterState";
    else if (! blob.fromBase64Encoding (settings->getValue ("filterState")) || blob.getSize() == 0)
        error = "the filterState in " + settingsFile.getFullPathName() + " does not decode";
    else
        return true;
    return false;
}

int printParameters (const juce::StringArray& args)
{
    auto processor = makeProcessor();
    juce::MemoryBlock blob;

    if (args.size() == 2 && args[0] == "--state")
    {
        if (! juce::File (args[1]).loadFileAsData (blob))
            return fail ("cannot read " + args[1]);
    }
    else if (args.size() == 2 && args[0] == "--settings")
    {
        juce::String error;
        if (! loadSavedState (juce::File (args[1]), blob, error))
            return fail (error);
    }
    else if (! (args.size() == 1 && args[0] == "--defaults"))
        return fail ("params needs --defaults, --state FILE or --settings FILE");

    if (blob.getSize() > 0)
    {
        // A blob the processor would ignore must not pass for the defaults.
        if (juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize())) == nullptr)
            return fail ("the state is not a readable saved state");
        processor->setStateInformation (blob.getData(), static_cast<int> (blob.getSize()));
    }

    for (auto* p : processor->getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
            std::printf ("%s=%.6g\n", ranged->getParameterID().toRawUTF8(),
                         static_cast<double> (ranged->convertFrom0to1 (ranged->getValue())));
    return 0;
}

// The same state with its XML spread over indented lines: it loads the same, but the processor
// never writes it that way, so a file still holding it was not written back by the app.
int restyleState (const juce::File& in, const juce::File& out)
{
    juce::MemoryBlock blob;
    if (! in.loadFileAsData (blob))
        return fail ("cannot read " + in.getFullPathName());
    const auto xml = juce::AudioProcessor::getXmlFromBinary (blob.getData(), static_cast<int> (blob.getSize()));
    if (xml == nullptr)
        return fail (in.getFullPathName() + " is not a saved state");

    const auto text = xml->toString();
    if (! text.containsChar ('\n'))
        return fail ("the restyled XML is still on one line");
    const auto utf8 = text.toUTF8();
    const auto length = static_cast<juce::uint32> (utf8.sizeInBytes() - 1);

    juce::MemoryOutputStream restyled;
    restyled.write ("VC2!", 4);
    restyled.writeInt (static_cast<int> (length));
    restyled.write (utf8.getAddress(), length);
    restyled.writeByte (0);
    if (! out.replaceWithData (restyled.getData(), restyled.getDataSize()))
        return fail ("cannot write " + out.getFullPathName());
    return 0;
}

int writeSavedState (const juce::File& settingsFile, const juce::File& out)
{
    juce::MemoryBlock blob;
    juce::String error;
    if (! loadSavedState (settingsFile, blob, error))
        return fail (error);
    if (! out.replaceWithData (blob.getData(), blob.getSize()))
        return fail ("cannot write " + out.getFullPathName());
    return 0;
}

int printSetting (const juce::File& file, const juce::String& key)
{
    std::unique_ptr<juce::PropertiesFile> settings;
    if (! loadSettings (file, settings))
        return fail (file.getFullPathName() + " is not a readable settings file");
    if (! settings->containsKey (key))
        return fail (file.getFullPathName() + " has no \"" + key + "\"");
    std::printf ("%s\n", settings->getValue (key).toRawUTF8());
    return 0;
}

// The recording holds the pre-roll, the signal after the loop's latency, and the tail. Both the
// app and the render start from rest and silence keeps the app at rest, so the first non-zero
// sample of the recording is the first sample of the render.
int compare (const juce::File& recordingFile, const juce::File& renderFile, double tolerance)
{
    juce::MemoryBlock raw;
    if (! recordingFile.loadFileAsData (raw) || raw.getSize() % (2 * sizeof (float)) != 0 || raw.getSize() == 0)
        return fail ("cannot read the recording " + recordingFile.getFullPathName());
    const auto* recording = static_cast<const float*> (raw.getData());
    const auto recordedFrames = static_cast<juce::int64> (raw.getSize() / (2 * sizeof (float)));

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (renderFile));
    if (reader == nullptr || reader->numChannels != 2 || reader->lengthInSamples <= 0)
        return fail ("cannot read the render " + renderFile.getFullPathName() + " as stereo audio");
    const auto frames = static_cast<int> (reader->lengthInSamples);
    juce::AudioBuffer<float> render (2, frames);
    reader->read (&render, 0, frames, 0, true, true);

    if (render.getSample (0, 0) == 0.0f && render.getSample (1, 0) == 0.0f)
        return fail ("the render starts with silence, so the recording cannot be aligned by its first sound");

    juce::int64 start = 0;
    while (start < recordedFrames && recording[start * 2] == 0.0f && recording[start * 2 + 1] == 0.0f)
        ++start;
    if (start == recordedFrames)
        return fail ("the recording is silent: no audio came back from the app (is its input muted or not connected?)");
    if (start + frames > recordedFrames)
        return fail ("the recording holds only " + juce::String (recordedFrames - start) + " frames after its first sound, the render "
                     + juce::String (frames));

    double largest = 0.0;
    juce::int64 largestAt = 0, firstBad = -1, badCount = 0;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < 2; ++c)
        {
            const double difference = std::abs (static_cast<double> (recording[(start + i) * 2 + c]) - render.getSample (c, i));
            if (! (difference <= tolerance))
            {
                ++badCount;
                if (firstBad < 0)
                    firstBad = i;
            }
            if (! (difference <= largest))
            {
                largest = difference;
                largestAt = i;
            }
        }

    std::printf ("signal found at frame %lld of the recording; %d frames compared, largest difference %.3g at frame %lld\n",
                 static_cast<long long> (start), frames, largest, static_cast<long long> (largestAt));

    if (badCount > 0)
    {
        const auto at = static_cast<int> (firstBad);
        return fail (juce::String (badCount) + " samples differ by more than " + juce::String (tolerance) + "; first at frame "
                     + juce::String (at) + ": recorded " + juce::String (recording[(start + at) * 2], 9) + " / "
                     + juce::String (recording[(start + at) * 2 + 1], 9) + ", rendered " + juce::String (render.getSample (0, at), 9)
                     + " / " + juce::String (render.getSample (1, at), 9));
    }
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));
    const auto command = args[0];
    args.remove (0);
    const auto cwd = juce::File::getCurrentWorkingDirectory();

    if (command == "signal" && args.size() == 3)
        return writeSignal (cwd.getChildFile (args[0]), cwd.getChildFile (args[1]), args[2].getIntValue());
    if (command == "state" && args.size() >= 1)
        return writeState (cwd.getChildFile (args[0]), juce::StringArray (args.begin() + 1, args.size() - 1));
    if (command == "settings" && args.size() >= 1)
        return writeSettings (cwd.getChildFile (args[0]), juce::StringArray (args.begin() + 1, args.size() - 1));
    if (command == "params")
        return printParameters (args);
    if (command == "restyle" && args.size() == 2)
        return restyleState (cwd.getChildFile (args[0]), cwd.getChildFile (args[1]));
    if (command == "saved-state" && args.size() == 2)
        return writeSavedState (cwd.getChildFile (args[0]), cwd.getChildFile (args[1]));
    if (command == "get" && args.size() == 2)
        return printSetting (cwd.getChildFile (args[0]), args[1]);
    if (command == "compare" && args.size() == 3)
        return compare (cwd.getChildFile (args[0]), cwd.getChildFile (args[1]), args[2].getDoubleValue());

    return fail ("usage: signal OUT.wav OUT.f32 FRAMES | state OUT id=value... | settings OUT [--state FILE] [--jack DEVICE] [--unmute]"
                 " | restyle IN OUT | saved-state SETTINGS OUT"
                 " | params (--defaults | --state FILE | --settings FILE) | get SETTINGS KEY | compare REC.f32 RENDER.wav TOLERANCE");
}
