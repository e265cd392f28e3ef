// The factory presets as hosts load them: VST3 hosts open the .vstpreset files, LV2 hosts find the
// presets in the bundle (JUCE's LV2 hosting lists them as programs and restores them through
// lilv); either way the plug-in must sound exactly as kelvo-render --preset does.

#include "HostedKelvo.h"
#include "render/presets/Presets.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kelvo::host
{
namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;

std::vector<render::Preset> tablePresets()
{
    const auto table = render::parsePresetTable (juce::File (KELVO_PRESET_TABLE).loadFileAsString().toStdString());
    EXPECT_EQ (table.error, "");
    return table.presets;
}

// The Windows build has no LV2 build to write them: it is given its Linux build's (CMakeLists.txt).
juce::File builtPresets() { return juce::File (KELVO_PRESETS_DIR); }

// Where the .vstpreset files are: the build's, or the folder the package installed them in.
juce::File vst3Presets()
{
    const char* installed = std::getenv ("KELVO_HOST_VST3_PRESETS");
    return installed != nullptr && *installed != 0 ? juce::File (installed) : builtPresets().getChildFile ("vst3");
}

class HostedPresets : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        scratch = newScratchFolder ("kelvo-host-presets");
        ASSERT_TRUE (scratch.isDirectory());
        input = testSignal (sampleRate, static_cast<int> (sampleRate * 2));
        inputFile = scratch.getChildFile ("input.wav");
        ASSERT_TRUE (writeFloatWav (inputFile, input, sampleRate));
    }

    void TearDown() override { scratch.deleteRecursively(); }

    // kelvo-render's output for the preset, as 32-bit float.
    juce::AudioBuffer<float> rendered (const render::Preset& preset)
    {
        const auto output = scratch.getChildFile (juce::String (render::presetStem (preset)) + "-render.wav");
        const juce::StringArray command { renderBinary().getFullPathName(), "--quiet", "--bits", "32", "--block", juce::String (blockSize),
                                          "--preset", preset.name, inputFile.getFullPathName(), output.getFullPathName() };
        juce::ChildProcess render;
        juce::AudioBuffer<float> audio;
        if (! render.start (command))
        {
            ADD_FAILURE() << "cannot start " << command.joinIntoString (" ");
            return audio;
        }
        const auto messages = render.readAllProcessOutput();
        EXPECT_TRUE (render.waitForProcessToFinish (60000));
        EXPECT_EQ (render.getExitCode(), 0u) << command.joinIntoString (" ") << "\n"
                                             << messages;
        double rate = 0.0;
        EXPECT_TRUE (readWav (output, audio, rate)) << output.getFullPathName();
        return audio;
    }

    // The test signal through a prepared instance that the caller has set to the preset.
    juce::AudioBuffer<float> processed (juce::AudioPluginInstance& instance)
    {
        auto audio = input;
        processInBlocks (instance, audio, blockSize);
        instance.releaseResources();
        return audio;
    }

    std::unique_ptr<juce::AudioPluginInstance> prepared()
    {
        auto instance = createKelvo (GetParam(), sampleRate, blockSize);
        if (instance != nullptr)
        {
            enableLayout (*instance, juce::AudioChannelSet::stereo());
            instance->prepareToPlay (sampleRate, blockSize);
        }
        return instance;
    }

    juce::File scratch, inputFile;
    juce::AudioBuffer<float> input;
};

// Loads the preset as a host of the format does; false when the format does not offer it.
bool loadPreset (Format format, juce::AudioPluginInstance& instance, const render::Preset& preset)
{
    if (format == Format::vst3)
    {
        juce::MemoryBlock file;
        const auto path = vst3Presets().getChildFile (juce::String (preset.name) + ".vstpreset");
        if (! path.loadFileAsData (file))
            return false;
        // What a VST3 host does with a .vstpreset: the wrapper's own preset loading.
        struct PresetLoader : juce::ExtensionsVisitor
        {
            explicit PresetLoader (const juce::MemoryBlock& d) : data (d) {}
            void visitVST3Client (const VST3Client& client) override { loaded = client.setPreset (data); }
            const juce::MemoryBlock& data;
            bool loaded = false;
        };
        PresetLoader loader (file);
        instance.getExtensions (loader);
        return loader.loaded;
    }

    for (int i = 0; i < instance.getNumPrograms(); ++i)
        if (instance.getProgramName (i) == juce::String (preset.name))
        {
            instance.setCurrentProgram (i);
            return true;
        }
    return false;
}

// Empty when the two are equal sample for sample; otherwise the first difference and how many.
std::string sampleDifferences (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    if (actual.getNumChannels() != expected.getNumChannels() || actual.getNumSamples() != expected.getNumSamples())
        return "sizes differ";
    long long count = 0;
    std::string first;
    for (int c = 0; c < actual.getNumChannels(); ++c)
        for (int i = 0; i < actual.getNumSamples(); ++i)
            if (actual.getSample (c, i) != expected.getSample (c, i) && count++ == 0)
                first = "channel " + std::to_string (c) + " sample " + std::to_string (i) + ": " + std::to_string (actual.getSample (c, i))
                        + " instead of " + std::to_string (expected.getSample (c, i)) + "; ";
    return count == 0 ? std::string() : first + std::to_string (count) + " samples differ";
}

TEST (HostedPresetFiles, EveryPresetOfTheTableIsBuiltInEachForm)
{
    const auto presets = tablePresets();
    ASSERT_GE (presets.size(), 6u);
    for (const auto& preset : presets)
    {
        SCOPED_TRACE (preset.name);
        EXPECT_TRUE (builtPresets().getChildFile ("vst3").getChildFile (juce::String (preset.name) + ".vstpreset").existsAsFile());
        EXPECT_TRUE (builtPresets().getChildFile ("state").getChildFile (juce::String (preset.name) + ".state").existsAsFile());
    }
    EXPECT_EQ (builtPresets().getChildFile ("vst3").findChildFiles (juce::File::findFiles, false, "*.vstpreset").size(), static_cast<int> (presets.size()));
}

TEST_P (HostedPresets, ListsTheFactoryPresetsAndNothingElse)
{
    if (GetParam() != Format::lv2)
        GTEST_SKIP() << "VST3 hosts find the presets as files, not in the plug-in";
    auto instance = prepared();
    ASSERT_NE (instance, nullptr);

    juce::StringArray listed, expected;
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        listed.add (instance->getProgramName (i));
    for (const auto& preset : tablePresets())
        expected.add (preset.name);
    listed.sort (true);
    expected.sort (true);
    EXPECT_EQ (listed.joinIntoString (" | "), expected.joinIntoString (" | "));
}

TEST_P (HostedPresets, EachPresetSoundsAsKelvoRenderWithThatPreset)
{
    for (const auto& preset : tablePresets())
    {
        SCOPED_TRACE (preset.name);
        const auto expected = rendered (preset);
        ASSERT_GT (expected.getNumSamples(), 0);

        auto instance = prepared();
        ASSERT_NE (instance, nullptr);
        ASSERT_TRUE (loadPreset (GetParam(), *instance, preset)) << formatName (GetParam()) << " cannot load the preset";
        const auto actual = processed (*instance);

        EXPECT_EQ (sampleDifferences (actual, expected), "");
        // The render itself differs from the input, so the preset really compressed.
        EXPECT_NE (sampleDifferences (expected, input), "");
    }
}

INSTANTIATE_TEST_SUITE_P (Formats, HostedPresets, ::testing::ValuesIn (builtFormats()),
                          [] (const auto& testCase) { return formatName (testCase.param); });
} // namespace
} // namespace kelvo::host
