#pragma once

#include <cstdint>

// The compression character, stored as the index of the `mode` choice.
// Values other than Opto and FET behave as VCA.
enum class CompressorMode : std::int32_t
{
    VCA = 0,
    Opto = 1,
    FET = 2
};
