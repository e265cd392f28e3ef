#include "engine/Ballistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace
{
struct AttackCase
{
    CompressorMode mode;
    float attackMs, expectedSeconds;
};

class ModeAttackTest : public ::testing::TestWithParam<AttackCase>
{
};

TEST_P (ModeAttackTest, HoldsTheAttackInsideTheCharactersLimits)
{
    const auto& c = GetParam();
    EXPECT_FLOAT_EQ (kelvo::modeAttackSeconds (c.mode, c.attackMs), c.expectedSeconds);
}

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

// After one time constant a step toward a target has covered 1 - 1/e of the distance.
TEST (Ballistics, OneTimeConstantCoversAllButAnEthOfTheDistance)
{
    const float rate = 48000.0f;
    for (const float ms : { 1.0f, 10.0f, 120.0f, 1000.0f })
    {
        const float step = kelvo::releaseStep (ms, rate);
        float e = 10.0f;
        for (int i = 0; i < (int) std::lround (ms * 0.001f * rate); ++i)
            e = kelvo::envelopeStep (e, 0.0f, step);
        // The step is 1 - exp rounded to a float: up to 0.15 % off the exact time at 1000 ms.
        EXPECT_NEAR (e, 10.0f / std::exp (1.0f), 1e-2f) << ms << " ms";
    }
}

TEST (Ballistics, StepsAreHeldAtTheShortestTimes)
{
    EXPECT_EQ (kelvo::releaseStep (0.0f, 48000.0f), kelvo::onePoleStep (0.0001f, 48000.0f));
    EXPECT_EQ (kelvo::attackStep (CompressorMode::VCA, 0.0f, 48000.0f), kelvo::onePoleStep (0.00001f, 48000.0f));
    EXPECT_EQ (kelvo::attackStep (CompressorMode::Opto, 0.0f, 48000.0f), kelvo::onePoleStep (0.001f, 48000.0f));
}

TEST (EnvelopeStep, MovesTowardTheTargetAndNeverBelowZero)
{
    EXPECT_EQ (kelvo::envelopeStep (0.0f, 10.0f, 0.25f), 2.5f);
    EXPECT_EQ (kelvo::envelopeStep (10.0f, 0.0f, 0.5f), 5.0f);
    EXPECT_EQ (kelvo::envelopeStep (4.0f, 4.0f, 0.3f), 4.0f);
    EXPECT_EQ (kelvo::envelopeStep (0.0f, -3.0f, 0.5f), 0.0f);
}

// The fixed-release step chooses by max or min; it must give the bits of the plain choice (attack
// when the target is above, release otherwise, floored at 0 dB) for every envelope and target the
// engine can hold (both at least 0 dB) and steps in [0, 1], whichever of the two is faster, level
// targets and envelopes at 0 included.
TEST (EnvelopeStep, FixedStepGivesTheBitsOfThePlainChoice)
{
    std::uint32_t seed = 777u;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return (float) (seed >> 8) / 16777216.0f; // [0, 1)
    };
    const auto plain = [] (float e, float t, float attack, float release) {
        return kelvo::envelopeStep (e, t, t > e ? attack : release);
    };
    const float steps[] = { 0.0f, 1.7e-4f, 2.1e-3f, 0.3f, 1.0f };
    for (int i = 0; i < 200000; ++i)
    {
        const float scale = i % 3 == 0 ? 0.01f : (i % 3 == 1 ? 30.0f : 800.0f);
        const float e = i % 17 == 0 ? 0.0f : scale * next();
        const float t = i % 13 == 0 ? e : (i % 11 == 0 ? 0.0f : scale * next());
        const float a = i % 7 == 0 ? steps[(size_t) i % 5] : next();
        const float r = i % 5 == 0 ? steps[(size_t) i % 5] : next() * next();
        const float expected = plain (e, t, a, r);
        const float got = a >= r ? kelvo::envelopeStepByOrder<true> (e, t, a, r) : kelvo::envelopeStepByOrder<false> (e, t, a, r);
        ASSERT_EQ (std::memcmp (&got, &expected, sizeof got), 0)
            << "E " << e << " T " << t << " attack " << a << " release " << r << ": " << got << " against " << expected;
    }
}
} // namespace
