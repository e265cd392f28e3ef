#pragma once

#include "engine/CompressorSettings.h"

#include <gtest/gtest.h>

#include <tuple>

// Every character with every switch, with and without the detector filter, compressing hard
// (threshold -30 dB): the table of cases for tests that compare two renders bit for bit.
using EngineCase = std::tuple<CompressorMode, bool, bool, float>; // mode, auto release, auto gain, hpf

inline CompressorSettings settingsForCase (const EngineCase& c)
{
    CompressorSettings settings;
    settings.mode = std::get<0> (c);
    settings.autoRelease = std::get<1> (c);
    settings.autoGain = std::get<2> (c);
    settings.hpfHz = std::get<3> (c);
    settings.thresholdDb = -30.0f;
    return settings;
}

inline auto allEngineCases()
{
    return ::testing::Combine (::testing::Values (CompressorMode::VCA, CompressorMode::Opto, CompressorMode::FET),
                               ::testing::Bool(), ::testing::Bool(), ::testing::Values (0.0f, 120.0f));
}
