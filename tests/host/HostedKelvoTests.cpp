// Kelvo's built VST3 and LV2 bundles as a host sees them, loaded through JUCE's plug-in hosting.

#include "HostedKelvo.h"
#include "HeapInUse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <sstream>

namespace kelvo::host
{
namespace
{
// Every instance is prepared at this rate and every WAV is written with it. The kelvo-render
// command line carries no rate, so renderReference checks that the file it wrote came back at the
// same one.
constexpr double sampleRate = 48000.0;

// Runs each test once per format and gives it a scratch folder of its own. Tests ask traits() for
// what the format can show instead of branching on its name wherever the difference is a property
// of the format.
class HostedKelvo : public ::testing::TestWithParam<Format>
{
protected:
    void SetUp() override
    {
        scratch = newScratchFolder ("kelvo-host-test");
        // A fatal failure here makes GoogleTest skip the test body, so no test writes files
        // without a folder.
        ASSERT_TRUE (scratch.isDirectory());
    }

    void TearDown() override { scratch.deleteRecursively(); }

    Format format() const { return GetParam(); }
    const FormatTraits& traits() const { return traitsOf (GetParam()); }

    // Returns an instance that is ready for processBlock. The layout is set before prepareToPlay
    // because buffers are sized for the layout in force at that moment. The result is null when
    // loading failed, so callers assert on it before use. The channel count passed to createKelvo
    // stays at its default of two, whatever the set.
    std::unique_ptr<juce::AudioPluginInstance> prepared (int blockSize, const juce::AudioChannelSet& set = juce::AudioChannelSet::stereo())
    {
        auto instance = createKelvo (format(), sampleRate, blockSize);
        if (instance != nullptr)
        {
            enableLayout (*instance, set);
            instance->prepareToPlay (sampleRate, blockSize);
        }
        return instance;
    }

    juce::File scratch;
};

// GoogleTest appends this to the test name, so it must be unique per format and hold only letters,
// digits and underscores.
std::string nameOf (const ::testing::TestParamInfo<Format>& info)
{
    return formatName (info.param);
}

// Blocks the calling thread, which must be the message thread, while JUCE delivers window and
// timer messages. Without it, work posted by an editor would not have happened when a test looks
// at the result.
void pumpMessages (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Fails on NaN and on either infinity. A buffer without samples counts as finite.
bool allFinite (const juce::AudioBuffer<float>& audio)
{
    for (int c = 0; c < audio.getNumChannels(); ++c)
        for (int i = 0; i < audio.getNumSamples(); ++i)
            if (! std::isfinite (audio.getSample (c, i)))
                return false;
    return true;
}

// Empty when the two are identical sample for sample; otherwise where and by how much they differ.
std::string differences (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected)
{
    std::ostringstream out;
    // Sizes are compared first, because the loops below index both buffers by the dimensions of
    // the actual one.
    if (actual.getNumChannels() != expected.getNumChannels() || actual.getNumSamples() != expected.getNumSamples())
    {
        out << actual.getNumChannels() << " channels x " << actual.getNumSamples() << " samples, expected "
            << expected.getNumChannels() << " x " << expected.getNumSamples();
        return out.str();
    }

    long long count = 0;
    double largest = 0.0;
    for (int c = 0; c < actual.getNumChannels(); ++c)
        for (int i = 0; i < actual.getNumSamples(); ++i)
        {
            // The comparison is exact, with no tolerance: 0.5 against 0.25 is one difference of
            // 0.25. A NaN is unequal even to another NaN, so it counts as a difference, although
            // std::max leaves the largest value untouched by it.
            const float a = actual.getSample (c, i), e = expected.getSample (c, i);
            if (a == e)
                continue;
            // The counter is raised for every difference, but only the first one sees zero and
            // writes its position. This keeps the message short when a whole buffer is off.
            if (count++ == 0)
                out << "first difference at channel " << c << " sample " << i << ": " << a << " instead of " << e << "; ";
            largest = std::max (largest, std::abs (static_cast<double> (a) - e));
        }
    if (count == 0)
        return {};
    out << count << " samples differ, by up to " << largest;
    return out.str();
}

//==============================================================================
TEST_P (HostedKelvo, IdentifiesItselfWithoutLatencyOrMidiAndWithItsTail)
{
    // Latency and tail are read after prepareToPlay, when the processor knows its sample rate. The
    // tolerance on the tail is one sample, about 0.021 ms at 48 kHz.
    auto instance = prepared (512);
    ASSERT_NE (instance, nullptr);

    EXPECT_EQ (instance->getName(), "Kelvo");
    EXPECT_EQ (instance->getPluginDescription().name, "Kelvo");
    EXPECT_EQ (instance->getLatencySamples(), 0);
    EXPECT_FALSE (instance->acceptsMidi());
    EXPECT_FALSE (instance->producesMidi());
    EXPECT_EQ (instance->hasEditor(), traits().hasEditor);
    // The tail travels in whole samples.
    EXPECT_NEAR (instance->getTailLengthSeconds(), traits().tailSeconds, 1.0 / sampleRate);
}

//==============================================================================
struct ParameterRow
{
    // The identifier the format's parameter ID is derived from in expectedParameterId. It is
    // separate from the displayed name, which is what parameterNamed looks up.
    const char* id;
    const char* name;
    const char* unit;
    // In the plug-in's units, not normalised. They are compared only where the host prints plain
    // numbers; where the plug-in supplies the texts, the strings below are compared instead.
    float minimum, maximum, defaultValue;
    // What the plug-in shows at the ends, at the default and half-way along the control.
    const char *minimumText, *maximumText, *defaultText, *middleText;
};

// Half-way along attack and release is about 20 ms and 203 ms: short times get most of the travel.
const ParameterRow parameterRows[] = {
    { "mode", "Modo", "", 0, 2, 0, "VCA", "FET", "VCA", "Opto" },
    { "input", "Input", "dB", -18, 18, 0, "-18.00 dB", "+18.00 dB", "+0.00 dB", "+0.00 dB" },
    { "threshold", "Umbral", "dB", -60, 0, -18, "-60.00 dB", "+0.00 dB", "-18.00 dB", "-30.00 dB" },
    { "ratio", "Ratio", "", 1, 30, 4, "1:1", "1:inf", "1:4", "1:16" },
    { "attack", "Ataque", "ms", 0.01f, 200, 10, "0.01", "200", "10", "20" },
    { "release", "Release", "ms", 5, 2000, 120, "5", "2000", "120", "203" },
    { "knee", "Knee", "dB", 0, 24, 6, "0.0", "24.0", "6.0", "12.0" },
    { "makeup", "Ganancia", "dB", -6, 24, 0, "-6.00 dB", "+24.00 dB", "+0.00 dB", "+9.00 dB" },
    { "mix", "Mix", "%", 0, 100, 100, "0", "100", "100", "50" },
    { "hpf", "HPF detector", "Hz", 0, 300, 0, "Off", "300", "Off", "150" },
    { "autoRel", "Auto release", "", 0, 1, 0, "Off", "On", "Off", nullptr },
    { "autoGain", "Auto ganancia", "", 0, 1, 0, "Off", "On", "Off", nullptr },
};

// Hosts store automation and sessions under these: a changed one breaks every saved project.
juce::String expectedParameterId (Format format, const char* id)
{
    // For "mix", LV2 gives "sym:mix". For VST3 the hash multiplies by 31 for each character: 109 *
    // 961 + 105 * 31 + 120 = 108124, which the mask leaves as it is because the top bit is already
    // clear.
    if (format == Format::lv2)
        return "sym:" + juce::String (id); // JUCE's prefix for a control port, named by its symbol
    // JUCE's VST3 wrapper hashes the id and clears the sign bit.
    return juce::String (static_cast<juce::uint32> (juce::String (id).hashCode()) & 0x7fffffffu);
}

TEST_P (HostedKelvo, ListsTwelveParametersFollowedOnlyByTheWrappersOwn)
{
    auto instance = prepared (512);
    ASSERT_NE (instance, nullptr);

    // Names are joined into one string before comparing, so a failure prints both whole lists and
    // shows a missing, extra or swapped name at once.
    juce::StringArray expected;
    for (const auto& row : parameterRows)
        expected.add (row.name);

    juce::StringArray actual;
    for (auto* parameter : kelvoParameters (*instance))
        actual.add (parameter->getName (256));

    // When the host sorts parameters itself, both lists are sorted the same way, so the check
    // covers which names exist and leaves their order out.
    if (! traits().keepsParameterOrder)
    {
        expected.sort (false);
        actual.sort (false);
    }
    EXPECT_EQ (actual.joinIntoString (" | "), expected.joinIntoString (" | "));

    // Starts from everything the host lists and takes out Kelvo's names; whatever is left must be
    // exactly the wrapper's additions, in their order. Removal goes by name, so it makes no
    // difference that the expected list may have been sorted above.
    juce::StringArray all;
    for (auto* parameter : instance->getParameters())
        all.add (parameter->getName (256));
    for (const auto& name : expected)
        all.removeString (name);
    EXPECT_EQ (all.joinIntoString (" | "), traits().wrapperParameterNames.joinIntoString (" | "));

    for (const auto& row : parameterRows)
    {
        // getParameterID belongs to the hosted parameter class, not to the base class that
        // parameterNamed returns. The cast gives null both for a missing parameter and for one of
        // another type, and the assertion catches either.
        auto* parameter = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameterNamed (*instance, row.name));
        ASSERT_NE (parameter, nullptr) << row.name;
        EXPECT_EQ (parameter->getParameterID(), expectedParameterId (format(), row.id)) << row.name;
    }
}

TEST_P (HostedKelvo, ShowsEachParametersRangeDefaultAndTexts)
{
    auto instance = prepared (512);
    ASSERT_NE (instance, nullptr);

    for (const auto& row : parameterRows)
    {
        SCOPED_TRACE (row.name);
        auto* found = parameterNamed (*instance, row.name);
        ASSERT_NE (found, nullptr);
        auto& parameter = *found;

        EXPECT_TRUE (parameter.isAutomatable());
        // A fresh instance stands at its defaults.
        EXPECT_EQ (parameter.getValue(), parameter.getDefaultValue());

        // Asks for the text at a given position without moving the control, so the checks on one
        // row leave the instance at its defaults.
        const auto text = [&] (float normalised) { return parameter.getText (normalised, 256); };

        // Three cases follow: the plug-in's own texts, plain numbers for continuous controls, and
        // labels for choices and switches. Only the first has a unit and a half-way text to check.
        if (traits().showsPluginTexts)
        {
            EXPECT_EQ (parameter.getLabel(), juce::String (row.unit));
            EXPECT_EQ (text (0.0f), juce::String (row.minimumText));
            EXPECT_EQ (text (1.0f), juce::String (row.maximumText));
            EXPECT_EQ (text (parameter.getDefaultValue()), juce::String (row.defaultText));
            EXPECT_EQ (parameter.getCurrentValueAsText(), juce::String (row.defaultText));
            // The two switches have no half-way text, so their rows hold null here.
            if (row.middleText != nullptr)
            {
                EXPECT_EQ (text (0.5f), juce::String (row.middleText));
            }
        }
        else if (parameter.getAllValueStrings().isEmpty() && ! parameter.isBoolean())
        {
            // LV2 carries the range in the plug-in's units and hosts print the plain number.
            const auto tolerance = 1.0e-4f * (row.maximum - row.minimum);
            // The tolerance is a ten-thousandth of the range, since the number passes through text
            // and single-precision floats: 0.006 dB for a threshold spanning 60 dB, about 0.2 ms
            // for a release spanning 1995 ms.
            EXPECT_NEAR (text (0.0f).getFloatValue(), row.minimum, tolerance);
            EXPECT_NEAR (text (1.0f).getFloatValue(), row.maximum, tolerance);
            EXPECT_NEAR (text (parameter.getDefaultValue()).getFloatValue(), row.defaultValue, tolerance);
        }
        else
        {
            // Choices and switches are listed by their labels.
            EXPECT_EQ (text (0.0f), juce::String (row.minimumText));
            EXPECT_EQ (text (1.0f), juce::String (row.maximumText));
            EXPECT_EQ (text (parameter.getDefaultValue()), juce::String (row.defaultText));
        }
    }
}

//==============================================================================
struct LayoutRow
{
    juce::AudioChannelSet input, output;
    // The LV2 column is false for mono although the bundle does take mono: that goes through a
    // separate plug-in, while this test loads the stereo one, whose ports are fixed.
    bool acceptedByVst3, acceptedByLv2;
};

TEST_P (HostedKelvo, AcceptsStereoAndMonoButNotSurround)
{
    const LayoutRow rows[] = {
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::stereo(), true, true },
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::mono(), true, false },
        { juce::AudioChannelSet::mono(), juce::AudioChannelSet::stereo(), true, false },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::create5point1(), false, false },
        { juce::AudioChannelSet::stereo(), juce::AudioChannelSet::create5point1(), false, false },
        { juce::AudioChannelSet::create5point1(), juce::AudioChannelSet::stereo(), false, false },
    };

    // Created without prepareToPlay, because the bus layout is changed on this one instance row
    // after row and JUCE expects that to happen while it is not prepared.
    auto instance = createKelvo (format(), sampleRate, 512);
    ASSERT_NE (instance, nullptr);

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.input.getDescription() + " in, " + row.output.getDescription() + " out");
        const bool expected = format() == Format::vst3 ? row.acceptedByVst3 : row.acceptedByLv2;

        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (row.input);
        layout.outputBuses.add (row.output);

        // The query and the actual change must agree: a host may ask first or simply try, and
        // either way gets the same answer.
        EXPECT_EQ (instance->checkBusesLayoutSupported (layout), expected);
        EXPECT_EQ (instance->setBusesLayout (layout), expected);
        if (expected)
        {
            // Input and output are checked separately because they can differ: the mono to stereo
            // row expects one channel in and two out.
            EXPECT_EQ (instance->getMainBusNumInputChannels(), row.input.size());
            EXPECT_EQ (instance->getMainBusNumOutputChannels(), row.output.size());
        }
    }
}

//==============================================================================
struct RenderRow
{
    const char* name;
    // Selects the test signal, the layout and, for LV2, which plug-in of the bundle is loaded.
    int channels;
    // Given to kelvo-render and to the host alike, so both sides cut the signal into the same
    // blocks.
    int blockSize;
    // Must describe the same state as hostSettings; a value changed in only one of them makes the
    // sample comparison fail. Controls named in neither stay at their defaults on both sides.
    juce::StringArray renderOptions;
    // Modes are set by position: the choices run VCA, Opto, FET, so "@0.5" is Opto and "@1" is
    // FET. Continuous controls are typed as text, which also exercises the format's parsing.
    std::vector<Setting> hostSettings;
};

// The same settings twice: as kelvo-render's options and as a host sets them.
const RenderRow renderRows[] = {
    { "defaults", 2, 512, {}, {} },
    { "fet", 2, 512, { "--mode", "fet", "--threshold", "-30", "--ratio", "8" }, { { "Modo", "@1" }, { "Umbral", "-30" }, { "Ratio", "8" } } },
    { "opto_every_control", 2, 512, { "--mode", "opto", "--input", "6", "--threshold", "-24", "--ratio", "3", "--attack", "0.5", "--release", "300", "--knee", "0", "--makeup", "3", "--mix", "50", "--hpf", "120", "--auto-release", "on", "--auto-gain", "on" }, { { "Modo", "@0.5" }, { "Input", "6" }, { "Umbral", "-24" }, { "Ratio", "3" }, { "Ataque", "0.5" }, { "Release", "300" }, { "Knee", "0" }, { "Ganancia", "3" }, { "Mix", "50" }, { "HPF detector", "120" }, { "Auto release", "@1" }, { "Auto ganancia", "@1" } } },
    { "vca_fast_small_blocks", 2, 64, { "--threshold", "-40", "--ratio", "20", "--attack", "0.01", "--release", "5" }, { { "Umbral", "-40" }, { "Ratio", "20" }, { "Ataque", "0.01" }, { "Release", "5" } } },
    // Hosts that set their controls before the first block at a JACK period of 64: FET must act from the first frame.
    { "fet_blocks_of_64", 2, 64, { "--mode", "fet", "--threshold", "-30", "--ratio", "8" }, { { "Modo", "@1" }, { "Umbral", "-30" }, { "Ratio", "8" } } },
    { "mono_fet", 1, 512, { "--mode", "fet", "--threshold", "-36", "--knee", "12" }, { { "Modo", "@1" }, { "Umbral", "-36" }, { "Knee", "12" } } },
};

// The parameter is a format and an index into renderRows. Using the index lets the test body and
// renderRowName reach the same row.
class HostedKelvoRender : public ::testing::TestWithParam<std::tuple<Format, size_t>>
{
protected:
    void SetUp() override
    {
        scratch = newScratchFolder ("kelvo-host-render");
        ASSERT_TRUE (scratch.isDirectory());
    }

    void TearDown() override { scratch.deleteRecursively(); }

    juce::File scratch;
};

// Two seconds, 96000 samples per channel. Mono is the first channel of the stereo signal, not a
// mix of both, so it keeps that channel's samples unchanged.
juce::AudioBuffer<float> inputFor (int channels)
{
    auto stereo = testSignal (sampleRate, static_cast<int> (sampleRate * 2));
    if (channels == 2)
        return stereo;
    juce::AudioBuffer<float> mono (1, stereo.getNumSamples());
    mono.copyFrom (0, 0, stereo, 0, 0, stereo.getNumSamples());
    return mono;
}

// Runs kelvo-render over INPUT and returns what it wrote; fails the test when it cannot.
juce::AudioBuffer<float> renderReference (const juce::File& input, const juce::File& output, int blockSize,
                                          const juce::StringArray& options)
{
    // The output is asked for in 32 bits so that the samples survive the file exactly; a smaller
    // depth would round them and an exact comparison with the host could not hold.
    juce::StringArray command { renderBinary().getFullPathName(), "--quiet", "--bits", "32", "--block", juce::String (blockSize) };
    command.addArray (options);
    command.add (input.getFullPathName());
    command.add (output.getFullPathName());

    juce::ChildProcess render;
    juce::AudioBuffer<float> audio;
    // A failure to start is recorded but does not end the test here, since this function returns a
    // value and fatal assertions need a void one. The caller receives an empty buffer.
    if (! render.start (command))
    {
        ADD_FAILURE() << "cannot start " << command.joinIntoString (" ");
        return audio;
    }
    // The output is read to its end before waiting. A child that fills its pipe while nobody reads
    // would block, and the wait would then run into its limit. The text is also what explains a
    // bad exit code.
    const auto messages = render.readAllProcessOutput();
    EXPECT_TRUE (render.waitForProcessToFinish (60000));
    EXPECT_EQ (render.getExitCode(), 0u) << command.joinIntoString (" ") << "\n"
                                         << messages;

    double rate = 0.0;
    EXPECT_TRUE (readWav (output, audio, rate)) << output.getFullPathName();
    EXPECT_EQ (rate, sampleRate);
    return audio;
}

// What the hosted plug-in makes of INPUT with the given settings, written as a float WAV and read back.
juce::AudioBuffer<float> hostedOutput (Format format, const juce::AudioBuffer<float>& input, int blockSize,
                                       const std::vector<Setting>& settings, const juce::File& wav)
{
    // Loads, lays out, prepares, sets the controls and only then processes. Since the settings
    // arrive after prepareToPlay and before the first block, the very first sample must already be
    // computed with them to match the render. If loading fails, the empty buffer returned differs
    // in size from any real render.
    juce::AudioBuffer<float> audio;
    auto instance = createKelvo (format, sampleRate, blockSize, input.getNumChannels());
    if (instance == nullptr)
        return audio;

    enableLayout (*instance, input.getNumChannels() == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo());
    instance->prepareToPlay (sampleRate, blockSize);
    apply (*instance, settings);

    // A copy, because processing works in place and callers still need the untouched input for the
    // next comparison.
    auto processed = input;
    processInBlocks (*instance, processed, blockSize);
    instance->releaseResources();

    // Going through a file puts the hosted samples on the same path as the render's, so both sides
    // of the comparison come out of readWav.
    double rate = 0.0;
    EXPECT_TRUE (writeFloatWav (wav, processed, sampleRate));
    EXPECT_TRUE (readWav (wav, audio, rate));
    return audio;
}

TEST_P (HostedKelvoRender, OutputEqualsKelvoRenderSampleForSample)
{
    const auto format = std::get<0> (GetParam());
    const auto& row = renderRows[std::get<1> (GetParam())];
    // Skipped, not failed: without mono support in the format there is nothing to compare for this
    // row.
    if (row.channels == 1 && ! traitsOf (format).acceptsMono)
        GTEST_SKIP() << formatName (format) << " declares stereo ports only";

    const auto input = inputFor (row.channels);
    const auto inputFile = scratch.getChildFile ("input.wav");
    // The render reads this file while the host gets the buffer it was written from, so a lossy
    // write would show up as differences between the two.
    ASSERT_TRUE (writeFloatWav (inputFile, input, sampleRate));

    const auto expected = renderReference (inputFile, scratch.getChildFile ("render.wav"), row.blockSize, row.renderOptions);
    const auto actual = hostedOutput (format, input, row.blockSize, row.hostSettings, scratch.getChildFile ("host.wav"));
    // Two empty buffers compare as equal, so without this a render that produced nothing could
    // match a host that produced nothing.
    ASSERT_GT (expected.getNumSamples(), 0);

    EXPECT_EQ (differences (actual, expected), "");
    // Equal to the render but not to the input: the hosted plug-in really compressed.
    EXPECT_NE (differences (actual, input), "");
}

std::string renderRowName (const ::testing::TestParamInfo<std::tuple<Format, size_t>>& info)
{
    // Joins the format's name and the row's, so each row's name must be unique and made of
    // letters, digits and underscores.
    return formatName (std::get<0> (info.param)) + "_" + renderRows[std::get<1> (info.param)].name;
}

// Every format is combined with every row; the end of the range is exclusive. Two formats and six
// rows make twelve tests, and a new row in the table is picked up without a change here.
INSTANTIATE_TEST_SUITE_P (Formats, HostedKelvoRender,
                          ::testing::Combine (::testing::ValuesIn (builtFormats()),
                                              ::testing::Range<size_t> (0, std::size (renderRows))),
                          renderRowName);

// A host offers choices and switches as menus of their labels: each label must select what it names.
TEST_P (HostedKelvo, ChoiceAndSwitchLabelsSelectWhatTheyName)
{
    {
        auto instance = prepared (512);
        ASSERT_NE (instance, nullptr);
        auto* mode = parameterNamed (*instance, "Modo");
        ASSERT_NE (mode, nullptr);
        // Fixes the order of the choices along the control: VCA at 0, Opto at 0.5, FET at 1.
        // Settings such as "@1" in the other tests rely on it.
        EXPECT_EQ (mode->getText (0.0f, 64), juce::String ("VCA"));
        EXPECT_EQ (mode->getText (0.5f, 64), juce::String ("Opto"));
        EXPECT_EQ (mode->getText (1.0f, 64), juce::String ("FET"));
    }

    struct LabelRow
    {
        // The value is the label itself, typed into the value box, and not a position as in
        // renderRows. A label that parsed to the wrong choice would therefore be heard here.
        Setting setting;
        juce::StringArray renderOptions;
    };
    const LabelRow rows[] = {
        { { "Modo", "Opto" }, { "--mode", "opto" } },
        { { "Modo", "FET" }, { "--mode", "fet" } },
        { { "Auto ganancia", "On" }, { "--auto-gain", "on" } },
    };

    const auto input = inputFor (2);
    const auto inputFile = scratch.getChildFile ("input.wav");
    ASSERT_TRUE (writeFloatWav (inputFile, input, sampleRate));

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.setting.name + " " + row.setting.value);
        const auto expected = renderReference (inputFile, scratch.getChildFile ("render.wav"), 512, row.renderOptions);
        // Each row gets a fresh instance with a single setting, so nothing carries over from the
        // row before. The two WAV files are simply written again.
        const auto actual = hostedOutput (format(), input, 512, { row.setting }, scratch.getChildFile ("host.wav"));
        EXPECT_EQ (differences (actual, expected), "") << "choosing " << row.setting.value << " does not give kelvo-render's "
                                                       << row.renderOptions.joinIntoString (" ");
    }
}

//==============================================================================
TEST_P (HostedKelvo, StateSavedByTheHostRestoresInAFreshInstance)
{
    // Every value differs from the control's default. The check further down depends on that, so a
    // new parameter needs a non-default value here too.
    const std::vector<Setting> settings {
        { "Modo", "@1" },
        { "Input", "-4.5" },
        { "Umbral", "-41" },
        { "Ratio", "12" },
        { "Ataque", "3.25" },
        { "Release", "750" },
        { "Knee", "2.5" },
        { "Ganancia", "7" },
        { "Mix", "35" },
        { "HPF detector", "90" },
        { "Auto release", "@1" },
        { "Auto ganancia", "@1" },
    };

    // Declared outside the block below so that they outlive the original instance. It is destroyed
    // before the new one is created, and only the saved bytes link the two.
    juce::MemoryBlock state;
    std::map<juce::String, float> saved;
    {
        auto original = prepared (512);
        ASSERT_NE (original, nullptr);
        apply (*original, settings);
        // A host saves between blocks, after the plug-in has taken the new values.
        juce::AudioBuffer<float> silence (2, 512);
        // A JUCE buffer starts with undefined contents, so it must be cleared to be silence.
        silence.clear();
        processInBlocks (*original, silence, 512);
        original->getStateInformation (state);
        for (auto* parameter : kelvoParameters (*original))
            saved[parameter->getName (256)] = parameter->getValue();
    }
    ASSERT_GT (state.getSize(), 0u);

    const auto input = testSignal (sampleRate, static_cast<int> (sampleRate / 2));

    auto restored = prepared (512);
    ASSERT_NE (restored, nullptr);
    // This instance gets no settings of its own; what it knows comes from the state alone. The
    // state is loaded after prepareToPlay and before the first block.
    restored->setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    auto restoredOutput = input;
    processInBlocks (*restored, restoredOutput, 512);

    for (auto* parameter : kelvoParameters (*restored))
    {
        const auto name = parameter->getName (256);
        SCOPED_TRACE (name);
        // Checked before the lookups below, because indexing a std::map with an unknown name would
        // insert it with the value 0 and compare against that.
        ASSERT_EQ (saved.count (name), 1u);
        // Without this, a plug-in that ignored both the settings and the state would pass, with
        // defaults equal to defaults.
        EXPECT_NE (saved[name], parameter->getDefaultValue()) << "the setting never reached the plug-in";
        EXPECT_NEAR (parameter->getValue(), saved[name], traits().valueRoundTrip);
    }

    // What the plug-in itself restored, heard: the same as an instance given the settings directly.
    auto direct = prepared (512);
    ASSERT_NE (direct, nullptr);
    apply (*direct, settings);
    auto directOutput = input;
    processInBlocks (*direct, directOutput, 512);
    // Parameter values may differ by the format's round-trip tolerance as the host reads them, but
    // the sound must match exactly. This catches a state that updates the host's view and not the
    // processor.
    EXPECT_EQ (differences (restoredOutput, directOutput), "");
}

//==============================================================================
TEST_P (HostedKelvo, SurvivesRepeatedLifecyclesWithoutGrowingTheHeap)
{
    const auto input = testSignal (sampleRate, 8192);

    // One whole life of an instance: load, prepare, set, process 32 blocks, release and destroy.
    // An assertion inside returns from this lambda only, which is why it returns nothing.
    const auto cycle = [&] (int index) {
        auto instance = createKelvo (format(), sampleRate, 256);
        ASSERT_NE (instance, nullptr);
        enableLayout (*instance, juce::AudioChannelSet::stereo());
        instance->prepareToPlay (sampleRate, 256);
        // Even cycles run Opto and odd ones FET, so the memory of both modes is covered. An even
        // number of cycles weighs them equally.
        apply (*instance, { { "Modo", index % 2 == 0 ? "@0.5" : "@1" }, { "Umbral", "-35" } });
        auto audio = input;
        processInBlocks (*instance, audio, 256);
        EXPECT_TRUE (allFinite (audio));
        instance->releaseResources();
        instance.reset();
    };

    // The first instances load the module and fill caches that stay for the life of the process;
    // JUCE's LV2 hosting keeps growing its own tables, less with every instance, for a while.
    for (int i = 0; i < 40; ++i)
        cycle (i);

    // A measure blind to small blocks would pass any leak: a hundred kilobytes held in them must show.
    {
        // The blocks are freed at the end of this scope, before the baseline of the real
        // measurement is taken. The allocator's overhead and the vector's own storage only add to
        // the 100000 bytes, hence a lower bound.
        const auto empty = heapBytesInUse();
        std::vector<std::unique_ptr<char[]>> held;
        for (int i = 0; i < 1000; ++i)
            held.emplace_back (new char[100]);
        // Fatal, because a measure that misses these blocks would make the growth figure below
        // meaningless.
        ASSERT_GE (heapBytesInUse(), empty + 100000u) << "the heap measure does not see what is allocated";
    }

    const auto before = heapBytesInUse();

    constexpr int cycles = 20;
    for (int i = 0; i < cycles; ++i)
        cycle (i);
    const auto after = heapBytesInUse();

    // Each count becomes a double before the subtraction, so a heap that shrank gives a negative
    // growth instead of wrapping round. For example, 40960 bytes more after 20 cycles is 2048 per
    // cycle, which passes; 81920 would be 4096 and fail.
    const double growthPerCycle = (static_cast<double> (after) - static_cast<double> (before)) / cycles;
    RecordProperty ("heapGrowthPerCycle", juce::String (growthPerCycle, 1).toStdString());
    // Far below what one lost processor with its parameters and state tree would leave behind.
    EXPECT_LT (growthPerCycle, 4096.0) << before << " bytes in use before, " << after << " after";
}

//==============================================================================
TEST_P (HostedKelvo, RandomAutomationWhileProcessingKeepsTheOutputFinite)
{
    // The size promised to prepareToPlay; no block handed to the plug-in below may exceed it.
    constexpr int maximumBlock = 512;
    auto instance = prepared (maximumBlock);
    ASSERT_NE (instance, nullptr);
    // Leaves out what the wrapper adds, so the random changes only move Kelvo's own controls.
    const auto parameters = kelvoParameters (*instance);
    ASSERT_EQ (parameters.size(), std::size (parameterRows));

    // Hot input: every setting, including +18 dB in, +24 dB makeup and auto gain, gets to act on it.
    auto source = testSignal (sampleRate, static_cast<int> (sampleRate));
    source.applyGain (1.5f);

    // A fixed seed repeats the same changes and block lengths on every run, so a failure at a
    // given sample count can be reproduced.
    juce::Random random (20240611);
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> block (2, maximumBlock);
    int position = 0;
    long long processed = 0;

    // Counted in samples because the blocks vary in length: six seconds are 288000 samples,
    // roughly 1100 blocks at an average of about 256.
    while (processed < static_cast<long long> (sampleRate * 6))
    {
        for (int changes = random.nextInt (4); changes > 0; --changes)
        {
            auto* parameter = parameters[static_cast<size_t> (random.nextInt (static_cast<int> (parameters.size())))];
            // One change in ten goes to the minimum and one to the maximum. nextFloat stays below
            // 1, so the exact upper end, where the ratio becomes 1:inf, is reached only through
            // the second case.
            const int kind = random.nextInt (10);
            parameter->setValueNotifyingHost (kind == 0 ? 0.0f : kind == 1 ? 1.0f
                                                                           : random.nextFloat());
        }

        // Gives 1 to 512 samples. Adding one rules out an empty block and still allows the full
        // size.
        const int length = 1 + random.nextInt (maximumBlock);
        // Refers to the memory of block without allocating, so the plug-in sees a buffer of
        // exactly this length.
        juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, length);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                view.setSample (c, i, source.getSample (c, (position + i) % source.getNumSamples()));
        position = (position + length) % source.getNumSamples();

        instance->processBlock (view, midi);
        processed += length;

        ASSERT_TRUE (allFinite (view)) << "after " << processed << " samples";
        // Catches an output that is still finite but running away. The limit, 80 dB above full
        // scale, leaves room for input gain, makeup and auto gain together.
        ASSERT_LT (view.getMagnitude (0, length), 1.0e4f) << "after " << processed << " samples";
    }
}

//==============================================================================
TEST_P (HostedKelvo, EditorOpensResizesAndCloses)
{
    if (! traits().hasEditor)
        GTEST_SKIP() << formatName (format()) << ": the bundle names no UI";
    auto instance = prepared (512);
    ASSERT_NE (instance, nullptr);

    // The caller owns the editor. It is declared after the instance and so destroyed before it,
    // also when an assertion leaves the test early; an editor must not outlive its processor.
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    // A host puts the editor in a window of its own, with a title bar.
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar | juce::ComponentPeer::windowIsResizable);
    editor->setVisible (true);
    // Gives the native window and the plug-in's view time to appear and report their size, which
    // the checks below read.
    pumpMessages (300);
    ASSERT_NE (editor->getPeer(), nullptr);

    // The plug-in's own window decides the first size.
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 400);

    struct SizeRow
    {
        int width, height, expectedWidth, expectedHeight;
        // Marks requests outside the range the view accepts. They end at a corrected size only if
        // the format lets the view answer a resize, so they are skipped for the others.
        bool needsNegotiation;
    };
    // The accepted sizes include both limits, 780 x 380 and 1600 x 800. A request beyond them must
    // land on the nearer limit: 400 x 200 becomes 780 x 380, and 2400 x 1400 becomes 1600 x 800.
    const SizeRow sizes[] = {
        { 1200, 600, 1200, 600, false },
        { 780, 380, 780, 380, false },
        { 1600, 800, 1600, 800, false },
        { 400, 200, 780, 380, true },
        { 2400, 1400, 1600, 800, true },
    };

    // Eight blocks, processed in place again for each size. The signal changes from one pass to
    // the next, which is fine as only the editor is checked.
    auto audio = testSignal (sampleRate, 512 * 8);
    for (const auto& size : sizes)
    {
        if (size.needsNegotiation && ! traits().negotiatesEditorSize)
            continue;
        SCOPED_TRACE (std::to_string (size.width) + "x" + std::to_string (size.height));

        editor->setSize (size.width, size.height);
        // The meters keep reading while audio runs.
        processInBlocks (*instance, audio, 512);
        // The resize passes through window messages, so the size is read only after they have been
        // delivered.
        pumpMessages (150);

        EXPECT_EQ (editor->getWidth(), size.expectedWidth);
        EXPECT_EQ (editor->getHeight(), size.expectedHeight);
    }

    // Deleted while on screen, as a host closes its plug-in window. (Taking JUCE's XEmbed host
    // component off the desktop first destroys the window its key proxy still listens on.)
    editor.reset();
    pumpMessages (100);
    // A deleted editor must have signed off from its processor. Otherwise createEditorIfNeeded
    // below would hand back the old pointer instead of making a new editor.
    EXPECT_EQ (instance->getActiveEditor(), nullptr);

    // A second editor on the same instance, as when a host window is closed and reopened.
    editor.reset (instance->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    editor->setVisible (true);
    pumpMessages (150);
    editor.reset();
    pumpMessages (50);
}

// Runs every HostedKelvo test once for each format the build made, with nameOf supplying the
// suffix.
INSTANTIATE_TEST_SUITE_P (Formats, HostedKelvo, ::testing::ValuesIn (builtFormats()), nameOf);
} // namespace
} // namespace kelvo::host
