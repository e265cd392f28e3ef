#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <string>
#include <vector>

namespace kelvo::host
{
enum class Format
{
    vst3,
    lv2
};

// What each format lets a host see of the same processor. The differences are the formats' own:
// LV2 has fixed ports, no tail, no size negotiation, no value-to-text call and no parameter order.
struct FormatTraits
{
    Format format;
    const char* name;
    bool keepsParameterOrder;                // JUCE's LV2 hosting lists parameters sorted by their URIs
    float valueRoundTrip;                    // how far a restored value may lie from the saved one
    bool showsPluginTexts;                   // VST3 asks the plug-in for texts; LV2 hosts print the number
    bool acceptsMono;                        // takes mono in and out (LV2: through the bundle's mono plug-in)
    double tailSeconds;                      // LV2 has no tail
    bool negotiatesEditorSize;               // VST3 asks the view to constrain a resize; LV2 just resizes
    bool hasEditor;                          // the LV2 editor is a UI of its own in the bundle
    juce::StringArray wrapperParameterNames; // added by the format wrapper (or its host) after Kelvo's own
};

const FormatTraits& traitsOf (Format);
std::string formatName (Format);

// The formats the build made and the harness hosts: the Windows build has no LV2 bundle.
std::vector<Format> builtFormats();

// Loads the built bundle. Fails the calling test (and returns null) when the bundle cannot be loaded.
// For one channel, the LV2 bundle's mono plug-in; every other plug-in takes mono as a layout.
std::unique_ptr<juce::AudioPluginInstance> createKelvo (Format, double sampleRate, int blockSize, int channels = 2);

// Releases the formats' hosting state; called once before JUCE shuts down.
void shutDownHosting();

// Kelvo's parameters as a host lists them: everything except what the wrapper adds.
std::vector<juce::AudioProcessorParameter*> kelvoParameters (juce::AudioPluginInstance&);
juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance&, const juce::String& name);

// Sets a parameter the way a host's generic editor does: "@0.5" moves the control to that
// normalised position; any other value is typed into the value box, so the format's own text
// parsing and range decide the normalised value.
struct Setting
{
    juce::String name;
    juce::String value;
};
void apply (juce::AudioPluginInstance&, const std::vector<Setting>&);

void enableLayout (juce::AudioPluginInstance&, const juce::AudioChannelSet&);

// Runs the whole buffer through the instance in blocks of at most blockSize, in place.
void processInBlocks (juce::AudioPluginInstance&, juce::AudioBuffer<float>&, int blockSize);

// A loud, dynamic, deterministic stereo signal: bursts of tone over noise, channels different.
juce::AudioBuffer<float> testSignal (double sampleRate, int numSamples);

// A new, empty folder under the temporary folder that no other test process can pick: tests of
// this harness run in parallel, one process each.
juce::File newScratchFolder (const juce::String& prefix);

bool writeFloatWav (const juce::File&, const juce::AudioBuffer<float>&, double sampleRate);
bool readWav (const juce::File&, juce::AudioBuffer<float>&, double& sampleRate);

juce::File renderBinary();
// What a host is given to load the VST3: the bundle on Linux, the DLL inside it on Windows.
juce::File vst3Plugin();
#if JUCE_PLUGINHOST_LV2
juce::File lv2Bundle();
#endif
juce::String lv2Uri();
} // namespace kelvo::host
