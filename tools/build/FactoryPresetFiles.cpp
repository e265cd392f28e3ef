// Build step: turns the factory preset table into every form a host or the app loads.
//   kelvo-factory-presets TABLE LV2_BUNDLE OUTPUT_DIR
// writes, for each preset, the state blob Kelvo's processor saves with those values
// (OUTPUT_DIR/state/NAME.state, what "Load a saved state..." opens), a VST3 preset
// (OUTPUT_DIR/vst3/NAME.vstpreset) and an LV2 preset in the bundle (presets.ttl, listed in
// manifest.ttl). Each blob comes from the processor itself, so every form restores exactly the
// values kelvo-render --preset sets.

#include "Lv2Turtle.h"
#include "lv2/PluginUris.h"
#include "lv2/StateString.h"
#include "render/presets/Presets.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdio>
#include <memory>

namespace
{
using kelvo::render::Preset;

struct Failure
{
    juce::String message;
};

juce::RangedAudioParameter& parameterWithId (juce::AudioProcessor& processor, const std::string& id)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (ranged->paramID.toStdString() == id)
                return *ranged;
    throw Failure { "Kelvo has no parameter '" + juce::String (id) + "'" };
}

// The processor's saved state after a fresh instance is set to the preset's values, as a host sets them.
juce::MemoryBlock stateOf (const Preset& preset)
{
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    for (const auto& value : preset.values)
    {
        auto& parameter = parameterWithId (*processor, value.parameterId);
        parameter.setValueNotifyingHost (parameter.convertTo0to1 (value.value));

        // A value the range had to move is a typo in the table: refuse it rather than ship it.
        const auto& range = parameter.getNormalisableRange();
        const auto tolerance = std::max (range.interval * 0.5f, 1.0e-4f * (range.end - range.start));
        if (std::abs (parameter.convertFrom0to1 (parameter.getValue()) - value.value) > tolerance)
            throw Failure { "preset '" + juce::String (preset.name) + "': " + juce::String (value.parameterId) + " "
                            + juce::String (value.value) + " is outside " + juce::String (range.start) + ".."
                            + juce::String (range.end) };
    }

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    return state;
}

// JUCE's VST3 wrapper saves the processor's blob followed by its own data (the bypass switch), a
// 64-bit length and "JUCEPrivateData"; its setState strips exactly that before the processor sees
// the blob. The component chunk carries the same, so a host stores it back unchanged.
juce::MemoryBlock vst3ComponentState (const juce::MemoryBlock& processorState)
{
    const char* identifier = "JUCEPrivateData";
    juce::MemoryOutputStream out;
    out.write (processorState.getData(), processorState.getSize());
    out.writeInt64 (0);
    const auto privateStart = out.getDataSize();
    juce::ValueTree privateData (identifier);
    privateData.setProperty ("Bypass", juce::var (false), nullptr);
    privateData.writeToStream (out);
    out.writeInt64 (static_cast<juce::int64> (out.getDataSize() - privateStart));
    out << identifier;
    return out.getMemoryBlock();
}

// A .vstpreset: "VST3", version 1, the component's class id as 32 hex digits, the offset of the
// chunk list; the component state; then the list with its one "Comp" entry (offset and size).
juce::MemoryBlock vstPresetFile (const juce::MemoryBlock& componentState)
{
    // JUCE's VST3 wrapper declares its component class as these four words.
    const juce::uint32 classWords[] = { 0xABCDEF01u, 0x9182FAEBu, JucePlugin_ManufacturerCode, JucePlugin_PluginCode };
    juce::String classId;
    for (auto word : classWords)
        classId << juce::String::toHexString (static_cast<juce::int64> (word)).paddedLeft ('0', 8).toUpperCase();
    jassert (classId.length() == 32);

    constexpr juce::int64 headerSize = 4 + 4 + 32 + 8;
    const auto listOffset = headerSize + static_cast<juce::int64> (componentState.getSize());

    juce::MemoryOutputStream out;
    out.write ("VST3", 4);
    out.writeInt (1);
    out.write (classId.toRawUTF8(), 32);
    out.writeInt64 (listOffset);
    out.write (componentState.getData(), componentState.getSize());
    out.write ("List", 4);
    out.writeInt (1);
    out.write ("Comp", 4);
    out.writeInt64 (headerSize);
    out.writeInt64 (static_cast<juce::int64> (componentState.getSize()));
    return out.getMemoryBlock();
}

juce::String presetUri (const Preset& preset)
{
    return juce::String (kelvo::lv2::stereoUri) + "/presets/" + juce::String (kelvo::render::presetStem (preset));
}

void writeFile (const juce::File& file, const void* data, size_t size)
{
    if (! file.getParentDirectory().createDirectory() || ! file.replaceWithData (data, size))
        throw Failure { "cannot write " + file.getFullPathName() };
}

void writeText (const juce::File& file, const juce::String& text)
{
    writeFile (file, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// The manifest names each preset and the plug-ins it applies to, so hosts list them without
// reading presets.ttl; earlier runs' entries are replaced, so the step can run again.
juce::String manifestWithPresets (const juce::String& manifest, const std::vector<Preset>& presets)
{
    const juce::String marker ("# Factory presets");
    juce::String result = manifest.upToFirstOccurrenceOf (marker, false, false).trimEnd() + "\n\n";

    const juce::String presetData (kelvo::lv2::turtle::Bundle().presetData);
    result << marker << ": the values are in " << presetData << ".\n\n";
    for (const auto& preset : presets)
        result << "<" << presetUri (preset) << ">\n"
               << "\ta pset:Preset ;\n"
               << "\tlv2:appliesTo <" << kelvo::lv2::stereoUri << "> , <" << kelvo::lv2::monoUri << "> ;\n"
               << "\trdfs:label \"" << preset.name << "\" ;\n"
               << "\trdfs:seeAlso <" << presetData << "> .\n\n";
    return result.trimEnd() + "\n";
}

// Each preset carries its values twice over, for the two kinds of host: as port values, which
// every host applies (jalv's console, ffmpeg-style hosts without state), and as the processor's
// state, in the form the plug-in saves and restores, so a host that restores state gets exactly
// the blob the processor made.
juce::String presetsTtl (const std::vector<Preset>& presets, const std::vector<juce::MemoryBlock>& states)
{
    juce::String ttl;
    ttl << "@prefix lv2:   <http://lv2plug.in/ns/lv2core#> .\n"
        << "@prefix pset:  <http://lv2plug.in/ns/ext/presets#> .\n"
        << "@prefix rdfs:  <http://www.w3.org/2000/01/rdf-schema#> .\n"
        << "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n\n";
    for (size_t i = 0; i < presets.size(); ++i)
    {
        const auto& state = states[i];
        ttl << "<" << presetUri (presets[i]) << ">\n"
            << "\ta pset:Preset ;\n"
            << "\tlv2:appliesTo <" << kelvo::lv2::stereoUri << "> , <" << kelvo::lv2::monoUri << "> ;\n"
            << "\trdfs:label \"" << presets[i].name << "\" ;\n"
            << "\tlv2:port ";
        const auto& values = presets[i].values;
        for (size_t v = 0; v < values.size(); ++v)
            ttl << (v == 0 ? "[\n" : " , [\n") << "\t\tlv2:symbol \"" << values[v].parameterId << "\" ;\n"
                << "\t\tpset:value " << kelvo::lv2::turtle::number (values[v].value) << "\n\t]";
        ttl << " ;\n"
            << "\tstate:state [\n"
            << "\t\t<" << kelvo::lv2::stateStringKey << "> \""
            << kelvo::lv2::encodeStateString (static_cast<const std::uint8_t*> (state.getData()), state.getSize()) << "\"\n"
            << "\t] .\n\n";
    }
    return ttl.trimEnd() + "\n";
}

void run (const juce::File& tableFile, const juce::File& bundle, const juce::File& outputDir)
{
    const auto table = kelvo::render::parsePresetTable (tableFile.loadFileAsString().toStdString());
    if (! table.error.empty())
        throw Failure { tableFile.getFullPathName() + ": " + juce::String (table.error) };

    std::vector<juce::MemoryBlock> states;
    for (const auto& preset : table.presets)
    {
        states.push_back (stateOf (preset));
        const auto& state = states.back();
        writeFile (outputDir.getChildFile ("state").getChildFile (juce::String (preset.name) + ".state"), state.getData(), state.getSize());
        const auto vstPreset = vstPresetFile (vst3ComponentState (state));
        writeFile (outputDir.getChildFile ("vst3").getChildFile (juce::String (preset.name) + ".vstpreset"), vstPreset.getData(), vstPreset.getSize());
    }

    const auto manifest = bundle.getChildFile ("manifest.ttl");
    if (! manifest.existsAsFile())
        throw Failure { "no manifest.ttl in " + bundle.getFullPathName() };
    writeText (bundle.getChildFile (kelvo::lv2::turtle::Bundle().presetData), presetsTtl (table.presets, states));
    writeText (manifest, manifestWithPresets (manifest.loadFileAsString(), table.presets));
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s TABLE LV2_BUNDLE OUTPUT_DIR\n", argv[0]);
        return 2;
    }

    // The parameters' value tree runs a timer, and timers need JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI juceRuntime;
    try
    {
        run (juce::File (argv[1]), juce::File (argv[2]), juce::File (argv[3]));
    }
    catch (const Failure& failure)
    {
        std::fprintf (stderr, "%s: %s\n", argv[0], failure.message.toRawUTF8());
        return 1;
    }
    return 0;
}
