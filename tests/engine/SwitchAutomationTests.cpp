#include "OracleComparison.h"

#include <gtest/gtest.h>

namespace
{
// The character, the detector filter and both automatic switches flipped between blocks, each on
// its own period so that every combination and every transition turns up, while the continuous
// settings move too. A mode value outside the list must behave as VCA.
CompressorSettings switchedSettings (int block)
{
    const CompressorMode modes[] = { CompressorMode::VCA, CompressorMode::Opto, CompressorMode::FET, static_cast<CompressorMode> (7) };
    CompressorSettings s;
    s.mode = modes[(block / 2) % 4];
    s.hpfHz = (block / 3) % 2 == 1 ? 120.0f : 0.0f;
    s.autoRelease = (block / 5) % 2 == 1;
    s.autoGain = (block / 7) % 2 == 1;
    s.thresholdDb = -30.0f + (float) (block % 3) * 4.0f;
    s.attackMs = 0.05f + (float) (block % 4) * 6.0f;
    s.releaseMs = 5.0f + (float) (block % 5) * 70.0f;
    s.makeupDb = (block % 11 == 4) ? 3.0f : 0.0f;
    s.mix = (block % 13 == 6) ? 0.5f : 1.0f;
    return s;
}

class EngineFollowsSwitchedSettings : public ::testing::TestWithParam<double>
{
};

TEST_P (EngineFollowsSwitchedSettings, WithinToleranceOfTheReference)
{
    const double sampleRate = GetParam();
    const auto signal = makeProgramme (sampleRate, 1.5);
    for (int channels : { 2, 1 })
    {
        const auto d = compareWithReference (signal, sampleRate, channels, switchedSettings);
        EXPECT_LE (d.worstReductionDb, 0.0005f) << channels << " channel(s)";
        EXPECT_LE (d.worstOutput, d.tolerance) << channels << " channel(s), worst at sample " << d.worstOutputAt;
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, EngineFollowsSwitchedSettings, ::testing::Values (44100.0, 48000.0, 96000.0, 192000.0));
} // namespace
