/*
 * Checks the envelope arithmetic against values worked out by hand: how automatic release scales
 * with gain reduction, how each mode limits its attack time, and how one step moves the envelope.
 * The functions are called directly, without an engine or audio, and the first two checks run once
 * per row of their tables.
 */
#include "engine/Ballistics.h"

#include <gtest/gtest.h>

namespace
{
struct FactorCase
{
    float envelopeDb, targetDb, expected;
};

class AutoReleaseFactorTest : public ::testing::TestWithParam<FactorCase> {};

TEST_P (AutoReleaseFactorTest, ScalesTheReleaseWithGainReduction)
{
    const auto& c = GetParam();
    EXPECT_NEAR (kelvo::autoReleaseFactor (c.envelopeDb, c.targetDb), c.expected, 1e-5f)
        << "envelope " << c.envelopeDb << " target " << c.targetDb;
}

// The rows fit a line from 2 at 0 dB down to 0.5 at 20 dB and flat beyond, so 10 dB gives 2 -
// 0.075 * 10 = 1.25. A target 0.05 dB away multiplies that by 2.2; one 0.2 dB away does not.
INSTANTIATE_TEST_SUITE_P (
    Factors, AutoReleaseFactorTest,
    ::testing::Values (FactorCase { 0.0f, 5.0f, 2.0f },
                       FactorCase { 10.0f, 0.0f, 1.25f },
                       FactorCase { 20.0f, 0.0f, 0.5f },
                       FactorCase { 35.0f, 0.0f, 0.5f },
                       FactorCase { 0.0f, 0.0f, 2.0f * 2.2f },       // target within 0.1 dB
                       FactorCase { 10.0f, 10.05f, 1.25f * 2.2f },
                       FactorCase { 20.0f, 19.95f, 0.5f * 2.2f },
                       FactorCase { 10.0f, 10.2f, 1.25f }));

struct AttackCase
{
    CompressorMode mode;
    float attackMs, expectedSeconds;
};

class ModeAttackTest : public ::testing::TestWithParam<AttackCase> {};

TEST_P (ModeAttackTest, HoldsTheAttackInsideTheCharactersLimits)
{
    const auto& c = GetParam();
    EXPECT_FLOAT_EQ (kelvo::modeAttackSeconds (c.mode, c.attackMs), c.expectedSeconds);
}

// Opto raises 0.01 ms to 1 ms and FET cuts 200 ms to 30 ms, while VCA lets 200 ms through. The
// cast 7 gets the same result as VCA.
INSTANTIATE_TEST_SUITE_P (
    Modes, ModeAttackTest,
    ::testing::Values (AttackCase { CompressorMode::VCA, 0.01f, 0.00001f },
                       AttackCase { CompressorMode::VCA, 200.0f, 0.2f },
                       AttackCase { CompressorMode::Opto, 0.01f, 0.001f },
                       AttackCase { CompressorMode::Opto, 50.0f, 0.05f },
                       AttackCase { CompressorMode::FET, 0.001f, 0.00001f },
                       AttackCase { CompressorMode::FET, 200.0f, 0.03f },
                       AttackCase { CompressorMode::FET, 10.0f, 0.01f },
                       AttackCase { static_cast<CompressorMode> (7), 0.01f, 0.00001f }));

TEST (EnvelopeStep, MovesTowardTheTargetAndNeverBelowZero)
{
    EXPECT_FLOAT_EQ (kelvo::envelopeStep (0.0f, 10.0f, 0.75f), 2.5f);
    EXPECT_FLOAT_EQ (kelvo::envelopeStep (10.0f, 0.0f, 0.5f), 5.0f);
    // Half way from 0 to -3 is -1.5, so the floor gives this 0.
    EXPECT_EQ (kelvo::envelopeStep (0.0f, -3.0f, 0.5f), 0.0f);
}
} // namespace
