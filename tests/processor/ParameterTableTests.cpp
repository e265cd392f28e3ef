/*
 * Holds the parameters a processor registers with JUCE against the rows of the table they are
 * built from, then checks the table's lookups by themselves. The first test builds a processor and
 * compares index by index, in real units, before casting to the JUCE class that matches the row's
 * kind. The other two need no processor: they call the lookups on the table and compare the
 * answers with its own rows.
 */
#include "processor/ParameterTable.h"
#include "processor/KelvoAudioProcessor.h"

#include <gtest/gtest.h>

namespace
{
namespace parameters = kelvo::parameters;

// The layout is a walk over the table: every row, whatever its kind, becomes the host's parameter
// at its index with the row's id, name, range, default and unit. A row the walk drops, reorders or
// half-reads (a choice's names, a switch that starts on) shows here before a host sees it.
TEST (ParameterTable, EveryRowIsTheHostsParameterAtItsIndex)
{
    KelvoAudioProcessor processor;
    const auto& hosted = processor.getParameters();
    // Fatal, because the loop counts table rows: a surplus hosted parameter would go unseen, and a
    // missing one would come back from the JUCE array as null.
    ASSERT_EQ ((size_t) hosted.size(), parameters::count);

    for (size_t i = 0; i < parameters::count; ++i)
    {
        const auto& row = parameters::table[i];
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (hosted[(int) i]);
        ASSERT_NE (parameter, nullptr) << row.id;

        EXPECT_EQ (parameter->paramID, row.id);
        EXPECT_EQ (parameter->getName (100), row.name) << row.id;
        EXPECT_EQ (parameter->getLabel(), parameters::unitLabel (row.unit)) << row.id;
        const auto& range = parameter->getNormalisableRange();
        EXPECT_EQ (range.start, row.minimum) << row.id;
        EXPECT_EQ (range.end, row.maximum) << row.id;
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getDefaultValue()), row.defaultValue) << row.id;
        // A new processor must also stand at its default, not just report it. Both values are
        // normalised, so they go back through the range, and the float comparison allows for
        // rounding.
        EXPECT_FLOAT_EQ (parameter->convertFrom0to1 (parameter->getValue()), row.defaultValue) << row.id;

        switch (row.kind)
        {
            case parameters::Kind::choice:
            {
                auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter);
                ASSERT_NE (choice, nullptr) << row.id;
                // The counts must agree first, since k indexes both lists.
                ASSERT_EQ ((size_t) choice->choices.size(), parameters::choiceCount (row)) << row.id;
                for (size_t k = 0; k < parameters::choiceCount (row); ++k)
                    EXPECT_EQ (choice->choices[(int) k], row.choices[k]) << row.id << " " << k;
                break;
            }
            case parameters::Kind::toggle:
                EXPECT_NE (dynamic_cast<juce::AudioParameterBool*> (parameter), nullptr) << row.id;
                break;
            case parameters::Kind::number:
                EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (parameter), nullptr) << row.id;
                EXPECT_EQ (range.interval, row.interval) << row.id;
                EXPECT_EQ (range.skew, row.skew) << row.id;
                break;
        }
    }
}

TEST (ParameterTable, IndicesByNameFindTheirRows)
{
    // A duplicate id fails here too: the lookup gives one index for both rows, so one of them does
    // not match.
    for (size_t i = 0; i < parameters::count; ++i)
        EXPECT_EQ (parameters::indexOf (parameters::table[i].id), i);
    // The count doubles as "not found", so a result must be compared with it before it indexes the
    // table.
    EXPECT_EQ (parameters::indexOf ("Threshold"), parameters::count); // ids are case-sensitive
    EXPECT_EQ (parameters::indexOf (""), parameters::count);
    EXPECT_STREQ (parameters::table[parameters::index::threshold].id, "threshold");
    EXPECT_STREQ (parameters::table[parameters::index::autoGain].id, "autoGain");
}
TEST (ParameterTable, ChoiceNamesAreTheRowsOwnAndEmptyForOtherKinds)
{
    const auto mode = parameters::choiceNames (parameters::table[parameters::index::mode]);
    ASSERT_EQ (mode.size(), parameters::modeNames.size());
    for (size_t k = 0; k < mode.size(); ++k)
        EXPECT_STREQ (mode[k], parameters::modeNames[k]);

    for (const auto& row : parameters::table)
    {
        if (row.kind != parameters::Kind::choice)
        {
            EXPECT_EQ (parameters::choiceNames (row).size(), 0u) << row.id;
        }
    }
}
} // namespace
