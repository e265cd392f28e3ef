/*
 * Formats one block's meter readings as a CSV line: the raw meters and the time first, then the
 * gain reduction mapped to decibels and the peak as 20 log10.
 */
#include "render/analysis/MetersCsv.h"

#include "engine/MeterMapping.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelvo::render
{
std::string metersCsvRow (const MetersRow& row)
{
    const double gainReductionDb = gainReductionDbOfMeterValue (static_cast<double> (row.gainReduction));

    char outputDb[32];
    // Zero, negative and NaN peaks fail both comparisons and print -inf; positive infinity prints
    // inf. A peak of 0.5 prints -6.020600.
    if (row.outputPeak > 0.0f && std::isfinite (row.outputPeak))
        std::snprintf (outputDb, sizeof (outputDb), "%.6f", 20.0 * std::log10 (static_cast<double> (row.outputPeak)));
    else
        std::snprintf (outputDb, sizeof (outputDb), "%s", row.outputPeak > 0.0f ? "inf" : "-inf");

    char line[192];
    const int size = std::snprintf (line, sizeof (line), "%lld,%.9g,%.9g,%.7f,%.6f,%s\n", row.block,
                                    static_cast<double> (row.gainReduction), static_cast<double> (row.output), row.seconds,
                                    gainReductionDb, outputDb);
    return std::string (line, static_cast<size_t> (std::max (0, size)));
}
} // namespace kelvo::render
