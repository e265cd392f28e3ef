/*
 * Checks presets from their text form to the command line. parsePresetTable turns text into named
 * lists of parameter values or a single error with its line number, findPreset and presetStem deal
 * with their names, and the presets compiled in are checked for completeness. The last cases go
 * through parseArguments, where a preset becomes the first part of the list of settings and
 * explicit options follow it.
 */
#include <gtest/gtest.h>

#include "kelvo-render/Options.h"
#include "processor/ParameterIds.h"
#include "render/presets/FactoryPresets.h"
#include "render/presets/Presets.h"

#include <string>
#include <vector>

using namespace kelvo::render;

namespace
{
// Twelve lines that set each parameter once, so a header in front makes a complete preset of 13
// lines. The ON in capitals checks that words are read without regard to case.
const std::string wholePreset = "mode = fet\ninput = 0\nthreshold = -8\nratio = 20\nattack = 0.1\nrelease = 50\n"
                                "knee = 0\nmakeup = 0\nmix = 100\nhpf = 0\nautoRel = off\nautoGain = ON\n";

TEST (PresetTable, ReadsNamesAndEveryValueInParameterOrder)
{
    const auto table = parsePresetTable ("# comment\n\n[Peak Catcher]  # trailing comment\n" + wholePreset + "[Second-2]\n" + wholePreset);
    ASSERT_EQ (table.error, "");
    ASSERT_EQ (table.presets.size(), 2u);
    EXPECT_EQ (table.presets[0].name, "Peak Catcher");
    EXPECT_EQ (table.presets[1].name, "Second-2");

    const auto& values = table.presets[0].values;
    ASSERT_EQ (values.size(), std::size (kelvo::ids::all));
    // In the order of ids::all. Choices and switches are held as numbers: fet is index 2, off is 0
    // and ON is 1.
    const float expected[] = { 2, 0, -8, 20, 0.1f, 50, 0, 0, 100, 0, 0, 1 };
    for (size_t i = 0; i < values.size(); ++i)
    {
        EXPECT_EQ (values[i].parameterId, kelvo::ids::all[i]);
        EXPECT_EQ (values[i].value, expected[i]) << values[i].parameterId;
    }
}

TEST (PresetTable, RefusesWhatWouldMakeABrokenOrAmbiguousPreset)
{
    struct Case
    {
        std::string text, error;
    };
    const std::string withoutHpf = wholePreset.substr (0, wholePreset.find ("hpf")) + "autoRel = off\nautoGain = on\n";
    const std::vector<Case> cases {
        { "", "line 1: no presets" },
        { "[A]\n" + withoutHpf, "line 13: preset 'A' does not set hpf" },
        { "[A]\n" + withoutHpf + "[B]\n" + wholePreset, "line 13: preset 'A' does not set hpf" },
        { "[A]\n" + wholePreset + "ratio = 3\n", "line 14: 'ratio' is set twice in preset 'A'" },
        { "[A]\n" + wholePreset + "[a]\n" + wholePreset, "line 14: a second preset named 'a'" },
        { "[Drum Bus]\n" + wholePreset + "[drum-bus]\n" + wholePreset, "line 14: a second preset named 'drum-bus'" },
        { "[A/B]\n", "line 1: 'A/B' is not a preset name (letters, digits, spaces and hyphens, at most 64)" },
        { "[A\n", "line 1: a preset's name goes in brackets: '[Name]'" },
        { "ratio = 3\n", "line 1: a value before the first '[Name]'" },
        { "[A]\nspeed = 3\n", "line 2: Kelvo has no parameter 'speed'" },
        { "[A]\nratio = 3:1\n", "line 2: '3:1' is not a value for 'ratio'" },
        { "[A]\nratio = inf\n", "line 2: 'inf' is not a value for 'ratio'" },
        { "[A]\nmode = tube\n", "line 2: 'tube' is not a value for 'mode'" },
        { "[A]\nautoRel = 1\n", "line 2: '1' is not a value for 'autoRel'" },
        { "[A]\nratio 3\n", "line 2: expected 'id = value' or '[Name]', not 'ratio 3'" },
    };
    for (const auto& c : cases)
    {
        const auto table = parsePresetTable (c.text);
        EXPECT_EQ (table.error, c.error) << c.text;
        // One error discards everything, even a complete preset such as [B] in the third case.
        EXPECT_TRUE (table.presets.empty()) << c.text;
    }
}

TEST (PresetTable, FindsByNameOrStemWithoutRegardToCase)
{
    const auto presets = parsePresetTable ("[Mix Bus Glue]\n" + wholePreset).presets;
    ASSERT_EQ (presets.size(), 1u);
    EXPECT_EQ (presetStem (presets[0]), "mix-bus-glue");
    // The result points into the vector passed in, so presets has to outlive it.
    for (const auto* name : { "Mix Bus Glue", "mix bus glue", "MIX-BUS-GLUE" })
        EXPECT_EQ (findPreset (presets, name), &presets[0]) << name;
    // A part of the name, a stem without its hyphens and an empty name find nothing.
    for (const auto* name : { "Mix Bus", "mixbusglue", "" })
        EXPECT_EQ (findPreset (presets, name), nullptr) << name;
}

TEST (FactoryPresets, SixToEightCompletePresetsAreCompiledIn)
{
    const auto& presets = factoryPresets();
    EXPECT_GE (presets.size(), 6u);
    EXPECT_LE (presets.size(), 8u);
    for (const auto& preset : presets)
        EXPECT_EQ (preset.values.size(), std::size (kelvo::ids::all)) << preset.name;

    const auto listing = describePresets();
    // Two spaces end the name, so one that merely begins a longer name does not pass for it.
    for (const auto& preset : presets)
        EXPECT_NE (listing.find (preset.name + "  "), std::string::npos) << listing;
    EXPECT_NE (listing.find ("--mode fet"), std::string::npos) << listing;
}

TEST (RenderOptions, PresetComesFirstSoParameterOptionsOverrideIt)
{
    const auto& preset = factoryPresets().front();
    const auto parsed = parseArguments ({ "--threshold", "-3", "--preset", presetStem (preset), "in.wav", "out.wav", "--mix", "40" });
    ASSERT_TRUE (parsed.options) << parsed.error;
    const auto& settings = parsed.options->parameters;
    EXPECT_EQ (parsed.options->preset, preset.name);

    // Overridden values are kept and not replaced: 12 from the preset and 2 options make 14, with
    // threshold there twice, at its place in the preset and at index 12.
    ASSERT_EQ (settings.size(), preset.values.size() + 2);
    for (size_t i = 0; i < preset.values.size(); ++i)
    {
        EXPECT_EQ (settings[i].parameterId, preset.values[i].parameterId);
        EXPECT_EQ (settings[i].value, preset.values[i].value);
    }
    // Applied in order, so the options given on the command line win wherever they stand.
    EXPECT_EQ (settings[preset.values.size()].parameterId, "threshold");
    EXPECT_EQ (settings[preset.values.size()].value, -3.0f);
    EXPECT_EQ (settings.back().parameterId, "mix");
}

TEST (RenderOptions, PresetErrorsAndListing)
{
    struct Case
    {
        std::vector<std::string> args;
        std::string error;
    };
    const std::vector<Case> cases {
        { { "--preset", "Nope", "in.wav", "out.wav" }, "no factory preset 'Nope' (--list-presets lists them)" },
        { { "--preset", factoryPresets().front().name, "--state", "a.state", "in.wav", "out.wav" }, "--preset and --state both give the starting point: use one" },
        { { "in.wav", "out.wav", "--preset" }, "--preset needs a value" },
        { { "--list-presets=x" }, "--list-presets takes no value" },
    };
    for (const auto& c : cases)
    {
        const auto parsed = parseArguments (c.args);
        EXPECT_FALSE (parsed.options);
        EXPECT_EQ (parsed.error, c.error);
    }

    // Listing needs no input or output file.
    const auto listing = parseArguments ({ "--list-presets" });
    ASSERT_TRUE (listing.options) << listing.error;
    EXPECT_EQ (listing.options->action, Action::listPresets);
}
} // namespace
