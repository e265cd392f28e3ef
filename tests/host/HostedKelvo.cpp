/*
 * Loads the built plug-ins through JUCE's hosting classes and gives tests the means to run them:
 * parameter settings, a stereo signal, block processing and float WAV files. The first createKelvo
 * call builds one shared Hosting object, which scans the bundles; later calls make instances from
 * the descriptions it found. Bundle paths come from build definitions unless an environment
 * variable overrides them, and as the scan result is kept, an override must be in place before
 * that first call. shutDownHosting drops the shared object.
 */
#include "HostedKelvo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>

namespace kelvo::host
{
namespace
{
const FormatTraits vst3Traits { Format::vst3, "VST3", true, 0.0f, true, true, 0.3, true, true, { "Bypass" } };
// Kelvo's LV2 plug-in has control ports in host index order and no bypass port of its own; mono
// is a plug-in of its own in the bundle (its own URI), which createKelvo loads for one channel. Its
// UI is a shared object of its own in the bundle, which the host opens as the editor.
const FormatTraits lv2Traits { Format::lv2, "LV2", true, 0.0f, false, true, 0.0, false, true, {} };

#if JUCE_PLUGINHOST_LV2
// Sets HOME for the lifetime of the object. JUCE's LV2 hosting scans ~/.lv2 when it starts, and
// lilv keeps the first bundle it finds for a URI: a Kelvo installed there would be tested instead
// of the one just built.
class ScopedHome
{
public:
    explicit ScopedHome (const juce::File& home)
    {
        // Copied before setenv runs, which may invalidate the pointer getenv returned.
        if (const char* current = std::getenv ("HOME"))
            previous = current;
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    ~ScopedHome()
    {
        // An empty value stands for a HOME that was not set, so the variable is removed rather
        // than left behind as an empty string.
        if (previous.isNotEmpty())
            ::setenv ("HOME", previous.toRawUTF8(), 1);
        else
            ::unsetenv ("HOME");
    }

private:
    juce::String previous;
};
#endif

struct Hosting
{
    Hosting()
    {
        auto* vst3 = new juce::VST3PluginFormat();
        // The manager takes ownership of the format; the raw pointer stays usable because the
        // manager lives as long as this object.
        formats.addFormat (vst3);
        vst3->findAllTypesForFile (found[Format::vst3], vst3Plugin().getFullPathName());

#if JUCE_PLUGINHOST_LV2
        const auto emptyHome = newScratchFolder ("kelvo-host-home");
        juce::LV2PluginFormat* lv2 = nullptr;
        {
            // HOME need only point at the empty folder while the constructor scans, so this scope
            // puts it back straight afterwards.
            const ScopedHome home (emptyHome);
            lv2 = new juce::LV2PluginFormat();
        }
        emptyHome.deleteRecursively();
        formats.addFormat (lv2);
        // The search path names the folder that holds the bundle, not the bundle itself. This has
        // to come before the two lookups below, which go by URI and find only what has been
        // loaded.
        lv2->searchPathsForPlugins (juce::FileSearchPath (lv2Bundle().getParentDirectory().getFullPathName()), false, false);
        lv2->findAllTypesForFile (found[Format::lv2], KELVO_LV2_URI);
        lv2->findAllTypesForFile (foundLv2Mono, KELVO_LV2_URI "#mono");
#endif
    }

    juce::AudioPluginFormatManager formats;
    std::map<Format, juce::OwnedArray<juce::PluginDescription>> found;
    juce::OwnedArray<juce::PluginDescription> foundLv2Mono; // the LV2 bundle's mono plug-in
};

// Handing out the pointer itself, not the object, lets shutDownHosting destroy the object before
// static destruction.
std::unique_ptr<Hosting>& hostingInstance()
{
    static std::unique_ptr<Hosting> instance;
    return instance;
}

Hosting& hosting()
{
    auto& instance = hostingInstance();
    if (instance == nullptr)
        instance = std::make_unique<Hosting>();
    return *instance;
}
} // namespace

const FormatTraits& traitsOf (Format format)
{
    return format == Format::vst3 ? vst3Traits : lv2Traits;
}

std::string formatName (Format format)
{
    return traitsOf (format).name;
}

std::vector<Format> builtFormats()
{
#if JUCE_PLUGINHOST_LV2
    return { Format::vst3, Format::lv2 };
#else
    return { Format::vst3 };
#endif
}

// The package test points the harness at what the package installed instead of the build.
juce::File builtOrOverridden (const char* variable, const char* built)
{
    // A variable set to an empty string counts as not set. The value must be an absolute path, as
    // juce::File expects.
    const char* override = std::getenv (variable);
    return juce::File (override != nullptr && *override != 0 ? override : built);
}

juce::File renderBinary() { return builtOrOverridden ("KELVO_HOST_RENDER", KELVO_RENDER_BINARY); }
juce::File vst3Plugin() { return builtOrOverridden ("KELVO_HOST_VST3", KELVO_VST3_PLUGIN); }
#if JUCE_PLUGINHOST_LV2
juce::File lv2Bundle()
{
    return builtOrOverridden ("KELVO_HOST_LV2", KELVO_LV2_BUNDLE);
}
#endif
juce::String lv2Uri()
{
    return KELVO_LV2_URI;
}

std::unique_ptr<juce::AudioPluginInstance> createKelvo (Format format, double sampleRate, int blockSize, int channels)
{
    auto& host = hosting();
    // Only a channel count of exactly 1 in LV2 picks the mono plug-in; VST3 uses the same
    // description for every count.
    const auto& descriptions = format == Format::lv2 && channels == 1 ? host.foundLv2Mono : host.found[format];
    // None means the scan failed to find the plug-in, and several would make the choice ambiguous.
    // Either way the test is marked as failed but runs on, so callers must check for null.
    if (descriptions.size() != 1)
    {
        ADD_FAILURE() << formatName (format) << ": expected one plug-in in the built bundle, found " << descriptions.size();
        return {};
    }

    juce::String error;
    auto instance = host.formats.createPluginInstance (*descriptions[0], sampleRate, blockSize, error);
    if (instance == nullptr)
        ADD_FAILURE() << formatName (format) << ": cannot create the plug-in: " << error;
    return instance;
}

void shutDownHosting()
{
    // Must run while JUCE is still initialised and after the instances made from it are gone. A
    // later createKelvo would build and scan anew.
    hostingInstance().reset();
}

std::vector<juce::AudioProcessorParameter*> kelvoParameters (juce::AudioPluginInstance& instance)
{
    std::vector<juce::AudioProcessorParameter*> result;
    // Where the instance reports no bypass parameter, the comparison is with null and nothing is
    // left out.
    for (auto* parameter : instance.getParameters())
        if (parameter != instance.getBypassParameter())
            result.push_back (parameter);
    return result;
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& instance, const juce::String& name)
{
    for (auto* parameter : instance.getParameters())
        if (parameter->getName (256) == name)
            return parameter;
    return nullptr;
}

void apply (juce::AudioPluginInstance& instance, const std::vector<Setting>& settings)
{
    for (const auto& setting : settings)
    {
        auto* parameter = parameterNamed (instance, setting.name);
        if (parameter == nullptr)
        {
            // Marks the test as failed but still applies the remaining settings.
            ADD_FAILURE() << "no parameter named " << setting.name;
            continue;
        }
        // "@0.5" is a position on the control, anything else is typed into the host's value box.
        const auto value = setting.value.startsWithChar ('@') ? setting.value.substring (1).getFloatValue()
                                                              : parameter->getValueForText (setting.value);
        parameter->setValueNotifyingHost (value);
    }
}

void enableLayout (juce::AudioPluginInstance& instance, const juce::AudioChannelSet& set)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (set);
    layout.outputBuses.add (set);
    // A refused layout ends only this function, with a fatal failure recorded; the caller carries
    // on.
    ASSERT_TRUE (instance.setBusesLayout (layout)) << set.getDescription();
}

void processInBlocks (juce::AudioPluginInstance& instance, juce::AudioBuffer<float>& audio, int blockSize)
{
    juce::MidiBuffer midi;
    for (int start = 0; start < audio.getNumSamples(); start += blockSize)
    {
        // The last block may be shorter: 1000 samples in blocks of 256 end with one of 232. Each
        // block refers to the caller's samples, so the output replaces the input in place.
        const int length = std::min (blockSize, audio.getNumSamples() - start);
        juce::AudioBuffer<float> block (audio.getArrayOfWritePointers(), audio.getNumChannels(), start, length);
        instance.processBlock (block, midi);
        midi.clear();
    }
}

juce::AudioBuffer<float> testSignal (double sampleRate, int numSamples)
{
    juce::AudioBuffer<float> audio (2, numSamples);
    // The fixed seed gives the same noise on every call, so separately made signals can be
    // compared sample by sample.
    juce::Random random (0x6b656c76);
    const double twoPi = juce::MathConstants<double>::twoPi;
    // Loud and quiet stretches of unequal length, so attack, release and the auto modes all act.
    const int segment = static_cast<int> (sampleRate * 0.17);

    for (int i = 0; i < numSamples; ++i)
    {
        // At 48000 Hz a segment is 8160 samples: samples 0 to 8159 have level 0.9, the next 8160
        // have 0.05, the next 0.3, and then the cycle repeats.
        const int section = i / segment;
        const float level = (section % 3 == 0) ? 0.9f : (section % 3 == 1 ? 0.05f : 0.3f);
        const double t = i / sampleRate;
        const float rumble = 0.2f * static_cast<float> (std::sin (twoPi * 35.0 * t));
        const float noise = 0.02f * (random.nextFloat() * 2.0f - 1.0f);
        // Peaks can pass full scale, up to about 0.9 + 0.2 + 0.02 = 1.12. The channels share the
        // rumble but get the noise with opposite signs.
        audio.setSample (0, i, level * static_cast<float> (std::sin (twoPi * 220.0 * t)) + rumble + noise);
        audio.setSample (1, i, level * 0.7f * static_cast<float> (std::sin (twoPi * 331.0 * t + 0.4)) + rumble - noise);
    }
    return audio;
}

juce::File newScratchFolder (const juce::String& prefix)
{
    // The random part keeps parallel runs apart; removing the folder is left to the caller.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix + "-" + juce::Uuid().toString());
    folder.createDirectory();
    return folder;
}

bool writeFloatWav (const juce::File& file, const juce::AudioBuffer<float>& audio, double sampleRate)
{
    // FileOutputStream appends to an existing file, so an old one has to go first.
    file.deleteFile();
    auto stream = std::make_unique<juce::FileOutputStream> (file);
    if (! stream->openedOk())
        return false;

    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (stream.get(), sampleRate, static_cast<unsigned int> (audio.getNumChannels()), 32, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream only once it has been created, so ownership is given up here and
    // not earlier; on the failure path above, the stream is still freed.
    stream.release();
    return writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
}

bool readWav (const juce::File& file, juce::AudioBuffer<float>& audio, double& sampleRate)
{
    juce::WavAudioFormat wav;
    // The reader takes over the stream, and true has it deleted when the data cannot be opened as
    // WAV. In that case audio and sampleRate keep their old values.
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return false;

    sampleRate = reader->sampleRate;
    audio.setSize (static_cast<int> (reader->numChannels), static_cast<int> (reader->lengthInSamples));
    return reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
}
} // namespace kelvo::host
