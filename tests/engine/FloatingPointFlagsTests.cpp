#include "EngineCases.h"
#include "TestSignals.h"
#include "engine/CompressorEngine.h"

#include <gtest/gtest.h>

#include <cfenv>

namespace
{
// The exceptions a host may unmask to trap on: any of them raised on the audio thread stops it.
constexpr int trappedExceptions = FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW;

class EngineFloatingPointFlags : public ::testing::TestWithParam<EngineCase>
{
};

// A whole render at the knee's smallest width, the hard knee, raises none of them, in every
// character and switch: levels far below, at and above the threshold, peaks over full scale and
// silence all pass through the curve.
TEST_P (EngineFloatingPointFlags, HardKneeRaisesNoTrappedException)
{
    auto settings = settingsForCase (GetParam());
    settings.kneeDb = 0.0f;

    CompressorEngine engine;
    engine.prepare (48000.0);
    engine.setSettings (settings);
    auto signal = makeProgramme (48000.0, 1.5);
    float* channels[2] = { signal.left.data(), signal.right.data() };

    std::feclearexcept (FE_ALL_EXCEPT);
    engine.process (channels, channels, 2, signal.size());
    const int raised = std::fetestexcept (trappedExceptions);

    EXPECT_EQ (raised & FE_DIVBYZERO, 0) << "division by zero";
    EXPECT_EQ (raised & FE_INVALID, 0) << "invalid operation";
    EXPECT_EQ (raised & FE_OVERFLOW, 0) << "overflow";
}

INSTANTIATE_TEST_SUITE_P (AllModesAndSwitches, EngineFloatingPointFlags, allEngineCases());
} // namespace
