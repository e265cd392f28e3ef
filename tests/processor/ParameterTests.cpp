/*
 * Pins what a host and a user see of the processor's parameters: their order, ranges, defaults,
 * displayed text, typed text, and how values are snapped and clamped. The helpers reach them by id
 * through the processor's apvts; one writes in real units by the host's route and another reads
 * back the raw value that the write updated. Ranges, defaults and texts are spelled out as
 * literals, so a change to the parameter table shows up as a failure instead of moving the
 * expectation with it. The last test plays audio to show that two processors share no settings.
 */
#include "processor/KelvoAudioProcessor.h"
#include "processor/ParameterIds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Throws on an unknown id, so a misspelt one fails the test with its name instead of being
// dereferenced as null.
juce::RangedAudioParameter& parameter (KelvoAudioProcessor& p, const char* id)
{
    auto* param = p.apvts.getParameter (id);
    if (param == nullptr)
        throw std::runtime_error (std::string ("no parameter ") + id);
    return *param;
}

// Reads the value in real units, not normalised. The id must exist, because the pointer is
// dereferenced unchecked.
float valueOf (KelvoAudioProcessor& p, const char* id)
{
    return p.apvts.getRawParameterValue (id)->load();
}

// Takes real units. JUCE's convertTo0to1 clamps and snaps to the range before normalising, so an
// out-of-range value is already legal when it reaches the parameter.
void setValue (KelvoAudioProcessor& p, const char* id, float value)
{
    auto& param = parameter (p, id);
    param.setValueNotifyingHost (param.convertTo0to1 (value));
}

// An interval of 0 means a continuous range and a skew of 1 a linear one; a skew below 1 gives the
// low end more of the travel.
struct FloatRow
{
    const char* id;
    const char* name;
    float start, end, interval, skew, defaultValue;
    const char* label;
};

const FloatRow floatRows[] = {
    { "input", "Input", -18.0f, 18.0f, 0.0f, 1.0f, 0.0f, "dB" },
    { "threshold", "Umbral", -60.0f, 0.0f, 0.0f, 1.0f, -18.0f, "dB" },
    { "ratio", "Ratio", 1.0f, 30.0f, 0.0f, 1.0f, 4.0f, "" },
    { "attack", "Ataque", 0.01f, 200.0f, 0.001f, 0.3f, 10.0f, "ms" },
    { "release", "Release", 5.0f, 2000.0f, 0.5f, 0.3f, 120.0f, "ms" },
    { "knee", "Knee", 0.0f, 24.0f, 0.0f, 1.0f, 6.0f, "dB" },
    { "makeup", "Ganancia", -6.0f, 24.0f, 0.0f, 1.0f, 0.0f, "dB" },
    { "mix", "Mix", 0.0f, 100.0f, 0.0f, 1.0f, 100.0f, "%" },
    { "hpf", "HPF detector", 0.0f, 300.0f, 1.0f, 1.0f, 0.0f, "Hz" },
};

// A host may address parameters by index, so inserting or moving one would shift those after it.
// The ids come from the shared list, but the names are literals in the same order, so both must
// change together.
TEST (Parameters, TwelveInHostIndexOrder)
{
    KelvoAudioProcessor p;
    const auto& params = p.getParameters();
    // Fatal, because the loop reads twelve names and ids whatever the processor holds.
    ASSERT_EQ (params.size(), 12);
    const char* names[] = { "Modo", "Input", "Umbral", "Ratio", "Ataque", "Release", "Knee",
                            "Ganancia", "Mix", "HPF detector", "Auto release", "Auto ganancia" };
    for (int i = 0; i < 12; ++i)
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->paramID, kelvo::ids::all[i]) << i;
        EXPECT_EQ (withId->getVersionHint(), 0) << i;
        EXPECT_EQ (params[i]->getName (100), names[i]) << i;
        EXPECT_TRUE (params[i]->isAutomatable()) << i;
        EXPECT_FALSE (params[i]->isMetaParameter()) << i;
        EXPECT_EQ (params[i]->getCategory(), juce::AudioProcessorParameter::genericParameter) << i;
    }
}

TEST (Parameters, FloatRangesDefaultsAndLabels)
{
    KelvoAudioProcessor p;
    for (const auto& row : floatRows)
    {
        auto* param = dynamic_cast<juce::AudioParameterFloat*> (&parameter (p, row.id));
        ASSERT_NE (param, nullptr) << row.id;
        EXPECT_EQ (param->getName (100), row.name);
        EXPECT_EQ (param->range.start, row.start) << row.id;
        EXPECT_EQ (param->range.end, row.end) << row.id;
        EXPECT_EQ (param->range.interval, row.interval) << row.id;
        EXPECT_EQ (param->range.skew, row.skew) << row.id;
        EXPECT_FALSE (param->range.symmetricSkew) << row.id;
        EXPECT_NEAR (param->get(), row.defaultValue, 1e-4f) << row.id;
        // JUCE's AudioParameterFloat overrides getDefaultValue privately, so the call goes through
        // the base class. The result is normalised and needs the range to turn it back into real
        // units.
        EXPECT_FLOAT_EQ (param->convertFrom0to1 (static_cast<juce::AudioProcessorParameter*> (param)->getDefaultValue()), row.defaultValue) << row.id;
        EXPECT_EQ (param->getLabel(), row.label) << row.id;
    }
}

TEST (Parameters, ChoiceAndSwitches)
{
    KelvoAudioProcessor p;
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (&parameter (p, "mode"));
    ASSERT_NE (mode, nullptr);
    // The order of the names gives the mode its number: 0 is VCA, 1 is Opto and 2 is FET, the
    // values the other tests set.
    EXPECT_EQ (mode->choices, (juce::StringArray { "VCA", "Opto", "FET" }));
    EXPECT_EQ (mode->getIndex(), 0);
    EXPECT_EQ (mode->getCurrentValueAsText(), "VCA");

    for (const char* id : { "autoRel", "autoGain" })
    {
        auto* toggle = dynamic_cast<juce::AudioParameterBool*> (&parameter (p, id));
        ASSERT_NE (toggle, nullptr) << id;
        EXPECT_FALSE (toggle->get()) << id;
        EXPECT_EQ (toggle->getLabel(), "") << id;
    }
}

// The skewed time knobs put the short times over most of the travel.
TEST (Parameters, SkewedTravel)
{
    // With a skew of 0.3, the middle of the travel is start + (end - start) * 0.5^(1/0.3), and
    // that power is about 0.0992. For attack this gives 0.01 + 199.99 * 0.0992, about 19.85 ms;
    // for release, 5 + 1995 * 0.0992, about 203 ms. In the other direction, the 10 ms default sits
    // at (9.99 / 199.99)^0.3, about 0.41.
    KelvoAudioProcessor p;
    auto& attack = parameter (p, "attack");
    auto& release = parameter (p, "release");
    EXPECT_NEAR (attack.convertFrom0to1 (0.5f), 19.9f, 0.1f);
    EXPECT_NEAR (release.convertFrom0to1 (0.5f), 203.0f, 1.0f);
    EXPECT_NEAR (attack.getDefaultValue(), 0.41f, 0.01f);
    EXPECT_NEAR (release.getDefaultValue(), 0.42f, 0.01f);
}

// The value is in real units and the text must match exactly, sign and unit included.
struct TextCase
{
    const char* id;
    float value;
    const char* text;
};

class ValueText : public ::testing::TestWithParam<TextCase>
{
};

// getText formats whatever normalised value it is given, so the parameter itself is never moved.
TEST_P (ValueText, ShowsTheValueAsTheProductWrites)
{
    KelvoAudioProcessor p;
    const auto& c = GetParam();
    auto& param = parameter (p, c.id);
    EXPECT_EQ (param.getText (param.convertTo0to1 (c.value), 0), c.text) << c.id << " " << c.value;
}

// The rows sit around the places where the format changes. Attack has two decimals at 0.099 (0.10)
// but none at 0.2 (0). Ratio rounds to a whole number, 29.4 to 1:29 and 29.6 to 1:30, and "inf" is
// kept for 30 itself. Input shows a plus sign even at zero, and the filter reads Off at 0.
INSTANTIATE_TEST_SUITE_P (
    Texts, ValueText,
    ::testing::Values (TextCase { "input", 0.0f, "+0.00 dB" }, TextCase { "input", -18.0f, "-18.00 dB" },
                       TextCase { "input", 18.0f, "+18.00 dB" }, TextCase { "threshold", -60.0f, "-60.00 dB" },
                       TextCase { "threshold", -18.0f, "-18.00 dB" }, TextCase { "makeup", -6.0f, "-6.00 dB" },
                       TextCase { "makeup", 24.0f, "+24.00 dB" }, TextCase { "ratio", 1.0f, "1:1" },
                       TextCase { "ratio", 4.0f, "1:4" }, TextCase { "ratio", 2.4f, "1:2" },
                       TextCase { "ratio", 29.4f, "1:29" }, TextCase { "ratio", 29.6f, "1:30" },
                       TextCase { "ratio", 30.0f, "1:inf" }, TextCase { "attack", 0.01f, "0.01" },
                       TextCase { "attack", 0.05f, "0.05" }, TextCase { "attack", 0.099f, "0.10" },
                       TextCase { "attack", 0.2f, "0" }, TextCase { "attack", 0.6f, "1" },
                       TextCase { "attack", 10.0f, "10" }, TextCase { "attack", 200.0f, "200" },
                       TextCase { "release", 5.0f, "5" }, TextCase { "release", 120.0f, "120" },
                       TextCase { "release", 2000.0f, "2000" }, TextCase { "knee", 0.0f, "0.0" },
                       TextCase { "knee", 6.0f, "6.0" }, TextCase { "mix", 0.0f, "0" },
                       TextCase { "mix", 100.0f, "100" }, TextCase { "hpf", 0.0f, "Off" },
                       TextCase { "hpf", 1.0f, "1" }, TextCase { "hpf", 80.0f, "80" },
                       TextCase { "hpf", 300.0f, "300" }, TextCase { "mode", 1.0f, "Opto" },
                       TextCase { "mode", 2.0f, "FET" }));

// The expected value is in real units, after clamping to the range and snapping to its interval.
struct ParseCase
{
    const char* id;
    const char* text;
    float expected;
};

class TextToValue : public ::testing::TestWithParam<ParseCase>
{
};

// getValueForText answers with a normalised value, so the comparison brings it back to real units;
// the tolerance covers the rounding of that trip through a skewed range.
TEST_P (TextToValue, ReadsTypedTextClampedAndSnapped)
{
    KelvoAudioProcessor p;
    const auto& c = GetParam();
    auto& param = parameter (p, c.id);
    EXPECT_NEAR (param.convertFrom0to1 (param.getValueForText (c.text)), c.expected, 1e-4f) << c.id << " '" << c.text << "'";
}

INSTANTIATE_TEST_SUITE_P (
    Parsing, TextToValue,
    ::testing::Values (ParseCase { "ratio", "1:8", 8.0f }, ParseCase { "ratio", "8:1", 8.0f },
                       ParseCase { "ratio", "8", 8.0f }, ParseCase { "ratio", " 1 : 12 ", 12.0f },
                       ParseCase { "ratio", "1:inf", 30.0f }, ParseCase { "ratio", "inf", 30.0f },
                       ParseCase { "ratio", "1:1", 1.0f }, ParseCase { "ratio", "1:500", 30.0f },
                       ParseCase { "ratio", "0.5", 1.0f }, ParseCase { "threshold", "-12 dB", -12.0f },
                       ParseCase { "threshold", "-90", -60.0f }, ParseCase { "hpf", "Off", 0.0f },
                       ParseCase { "hpf", "12.4", 12.0f }, ParseCase { "attack", "0.0123", 0.012f },
                       ParseCase { "release", "7.3", 7.5f }, ParseCase { "mix", "250", 100.0f },
                       ParseCase { "makeup", "+3.50 dB", 3.5f }));

// The tolerance is half of the last digit shown: a knee of 2.34 reads 2.3, which is 0.04 away and
// within 0.05.
struct RoundTripRow
{
    const char* id;
    std::vector<float> values;
    float tolerance; // what the displayed text rounds away
};

// Every float parameter reads its own text back as the value shown, within the display's rounding.
TEST (Parameters, TextRoundTripsForEveryFloatParameter)
{
    // Attack takes the tolerance of its whole-number text, which is wide for its shortest times;
    // the Texts table checks the exact wording of those.
    const RoundTripRow rows[] = {
        { "input", { -18.0f, -7.25f, 0.0f, 3.33f, 18.0f }, 0.005f },
        { "threshold", { -60.0f, -41.17f, -18.0f, -0.5f, 0.0f }, 0.005f },
        { "ratio", { 1.0f, 2.0f, 4.0f, 8.0f, 12.3f, 29.0f, 30.0f }, 0.5f },
        { "attack", { 0.01f, 0.05f, 0.099f, 0.5f, 10.0f, 37.4f, 200.0f }, 0.5f },
        { "release", { 5.0f, 7.5f, 120.0f, 999.5f, 2000.0f }, 0.5f },
        { "knee", { 0.0f, 2.34f, 6.0f, 24.0f }, 0.05f },
        { "makeup", { -6.0f, 0.0f, 11.11f, 24.0f }, 0.005f },
        { "mix", { 0.0f, 33.3f, 50.0f, 100.0f }, 0.5f },
        { "hpf", { 0.0f, 1.0f, 80.0f, 300.0f }, 0.5f },
    };
    KelvoAudioProcessor p;
    for (const auto& row : rows)
    {
        auto& param = parameter (p, row.id);
        for (float v : row.values)
        {
            // The reference is the value after snapping, which is what the parameter can hold.
            // Comparing with v itself would count the interval's step as a display error.
            const float snapped = param.convertFrom0to1 (param.convertTo0to1 (v));
            const auto text = param.getText (param.convertTo0to1 (v), 0);
            const float back = param.convertFrom0to1 (param.getValueForText (text));
            EXPECT_NEAR (back, snapped, row.tolerance) << row.id << " " << v << " -> '" << text << "'";
        }
    }
}

// The first four writes are in real units and are clamped or snapped on the way in. The last two
// hand over normalised values outside 0 to 1, which the parameter must clamp itself: 1.7 ends at
// the top ratio, 30, and -1 at the lowest input gain, -18.
TEST (Parameters, SnapAndClampValuesFromTheHost)
{
    KelvoAudioProcessor p;
    setValue (p, "attack", 0.0123f);
    EXPECT_NEAR (valueOf (p, "attack"), 0.012f, 1e-6f);
    setValue (p, "release", 7.3f);
    EXPECT_FLOAT_EQ (valueOf (p, "release"), 7.5f);
    setValue (p, "hpf", 12.4f);
    EXPECT_FLOAT_EQ (valueOf (p, "hpf"), 12.0f);
    setValue (p, "threshold", 10.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "threshold"), 0.0f);
    parameter (p, "ratio").setValueNotifyingHost (1.7f);
    EXPECT_FLOAT_EQ (valueOf (p, "ratio"), 30.0f);
    parameter (p, "input").setValueNotifyingHost (-1.0f);
    EXPECT_FLOAT_EQ (valueOf (p, "input"), -18.0f);
}

// Two instances in one host, played block by block in turn on one thread, with different
// settings and one of them automated: each must sound exactly as it does alone. Shared state
// anywhere between the parameters and the audio (a cached parameter pointer, settings or scratch
// kept in statics) makes one instance hear the other's settings.
TEST (Parameters, EachInstanceHearsOnlyItsOwn)
{
    struct Setting
    {
        int block; // set before this block is processed
        const char* id;
        float value;
    };
    // The lists share no id except mode, so a leaked setting would replace a default in the other
    // instance. Changes at blocks 3, 4 and 5 also move one instance while the other holds still.
    const std::vector<Setting> first = { { 0, "threshold", -40.0f }, { 0, "ratio", 8.0f }, { 0, "attack", 1.0f }, { 3, "threshold", -10.0f }, { 5, "mode", 2.0f } };
    const std::vector<Setting> second = { { 0, "mode", 1.0f }, { 0, "autoRel", 1.0f }, { 0, "hpf", 120.0f }, { 4, "makeup", 6.0f } };
    constexpr int blocks = 8, blockSize = 480;

    // Samples are numbered across blocks, so the sine runs on without a break. The level steps
    // through 0.05, 0.5 and 0.95 every 700 samples, which is not a multiple of the block size, so
    // steps fall inside blocks: the first is at sample 220 of block 1. The right channel is one
    // radian ahead, so the two sides differ.
    const auto inputBlock = [] (int block) {
        juce::AudioBuffer<float> buffer (2, blockSize);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                const int n = block * blockSize + i;
                const float level = 0.05f + 0.9f * (float) ((n / 700) % 3) / 2.0f;
                buffer.setSample (c, i, level * (float) std::sin (0.031 * n + c));
            }
        return buffer;
    };
    const auto applyFor = [] (KelvoAudioProcessor& p, const std::vector<Setting>& settings, int block) {
        for (const auto& s : settings)
            if (s.block == block)
                setValue (p, s.id, s.value);
    };
    juce::MidiBuffer midi;
    // Each reference run has its own processor, destroyed on return, so neither is alive when the
    // pair below plays.
    const auto playAlone = [&] (const std::vector<Setting>& settings) {
        KelvoAudioProcessor p;
        p.prepareToPlay (48000.0, blockSize);
        std::vector<juce::AudioBuffer<float>> out;
        for (int b = 0; b < blocks; ++b)
        {
            applyFor (p, settings, b);
            out.push_back (inputBlock (b));
            p.processBlock (out.back(), midi);
        }
        return out;
    };
    const auto firstAlone = playAlone (first), secondAlone = playAlone (second);

    KelvoAudioProcessor a, b;
    a.prepareToPlay (48000.0, blockSize);
    b.prepareToPlay (48000.0, blockSize);
    bool outputsDiffer = false;
    for (int block = 0; block < blocks; ++block)
    {
        // Both instances get their settings before either processes, so the second one's writes
        // come between the first one's settings and its audio. Anything shared would be
        // overwritten at that point.
        applyFor (a, first, block);
        applyFor (b, second, block);
        auto outA = inputBlock (block), outB = inputBlock (block);
        a.processBlock (outA, midi);
        b.processBlock (outB, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < blockSize; ++i)
            {
                // Equality is exact because the same code runs on the same input and settings. The
                // fatal check stops at the first wrong sample instead of reporting thousands.
                ASSERT_EQ (outA.getSample (c, i), firstAlone[(size_t) block].getSample (c, i)) << "block " << block;
                ASSERT_EQ (outB.getSample (c, i), secondAlone[(size_t) block].getSample (c, i)) << "block " << block;
                outputsDiffer = outputsDiffer || outA.getSample (c, i) != outB.getSample (c, i);
            }
    }
    EXPECT_TRUE (outputsDiffer); // otherwise the settings above test nothing
}
} // namespace
