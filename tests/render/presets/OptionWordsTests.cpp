/*
 * Checks the text that parameter values and choices take on the command line. The value cases look
 * a parameter up in the shared table by id, format a value with optionValueText and compare the
 * result with a literal. The choice names from choiceWords are then checked against
 * optionValueText by index, so the two functions cannot drift apart.
 */
#include <gtest/gtest.h>

#include "processor/ParameterTable.h"
#include "render/presets/OptionWords.h"

#include <string>
#include <vector>

using namespace kelvo::render;

namespace
{
const kelvo::parameters::Parameter& parameter (const char* id)
{
    return kelvo::parameters::table[kelvo::parameters::indexOf (id)];
}

struct ValueCase
{
    const char* id;
    float value;
    const char* text;
};

class OptionValueText : public ::testing::TestWithParam<ValueCase>
{
};

TEST_P (OptionValueText, WritesTheValueAsItsOptionTakesIt)
{
    const auto& c = GetParam();
    EXPECT_EQ (optionValueText (parameter (c.id), c.value), c.text) << c.id << " " << c.value;
}

// Choices round to the nearest index and stay in range: 1.6 becomes 2, 7 stops at 2 and -1 at 0,
// while a switch is already on at 0.5. Numbers keep six significant digits, so 0.1f is written
// without its float error and 1234567 turns to an exponent.
INSTANTIATE_TEST_SUITE_P (
    Values, OptionValueText,
    ::testing::Values (ValueCase { "mode", 0.0f, "vca" }, ValueCase { "mode", 1.0f, "opto" }, ValueCase { "mode", 2.0f, "fet" },
                       ValueCase { "mode", 1.6f, "fet" }, ValueCase { "mode", 7.0f, "fet" }, ValueCase { "mode", -1.0f, "vca" },
                       ValueCase { "autoGain", 1.0f, "on" }, ValueCase { "autoRel", 0.0f, "off" }, ValueCase { "autoRel", 0.5f, "on" },
                       ValueCase { "threshold", -18.0f, "-18" }, ValueCase { "attack", 0.1f, "0.1" },
                       ValueCase { "attack", 0.01f, "0.01" }, ValueCase { "release", 2000.0f, "2000" },
                       ValueCase { "ratio", 1234567.0f, "1.23457e+06" }));

TEST (OptionWords, ChoicesAreTheirNamesInLowerCaseInIndexOrder)
{
    EXPECT_EQ (choiceWords (parameter ("mode")), (std::vector<std::string> { "vca", "opto", "fet" }));
    EXPECT_TRUE (choiceWords (parameter ("ratio")).empty());
    EXPECT_TRUE (choiceWords (parameter ("autoGain")).empty());

    // Each choice's word is what its value is written as, so a written value reads back.
    for (const auto& p : kelvo::parameters::table)
    {
        // Empty for a parameter without choices, which the loop below then passes over.
        const auto words = choiceWords (p);
        for (size_t i = 0; i < words.size(); ++i)
            EXPECT_EQ (optionValueText (p, static_cast<float> (i)), words[i]) << p.id;
    }
}

TEST (OptionWords, LowerCaseChangesOnlyAsciiLetters)
{
    EXPECT_EQ (lowerCase ("Peak Catcher-2"), "peak catcher-2");
    EXPECT_EQ (lowerCase ("FET"), "fet");
    EXPECT_EQ (lowerCase (""), "");
    EXPECT_EQ (lowerCase ("CAF\xc9.WAV"), "caf\xc9.wav"); // a byte past ASCII is left as it is
}
} // namespace
