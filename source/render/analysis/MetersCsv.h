#pragma once

#include <string>

namespace kelvo::render
{
// --meters: one row per block. The first three columns are the processor's two meters as they
// always were, so existing readers keep working; the rest put them in units a plot can use.
inline constexpr const char* metersCsvHeader = "block,gainReduction,output,seconds,gain_reduction_db,output_db\n";

struct MetersRow
{
    long long block = 0;
    float gainReduction = 0.0f; // the meter, 0..1 for 0..24 dB
    float output = 0.0f;        // the meter, 0..1 for -60..0 dBFS
    double seconds = 0.0;       // the end of the block, when the meters are read
    float outputPeak = 0.0f;    // the block's largest output sample magnitude on channels 1 and 2
};

// One line, with its newline. gain_reduction_db is the meter's reading in decibels (its scale
// ends at 24 dB); output_db is the block's own peak in dBFS, not limited to the meter's range,
// and "-inf" for a silent block.
std::string metersCsvRow (const MetersRow&);
} // namespace kelvo::render
