/*
 * Turns the limiter's figures for one file into the tail of a status line, beginning with a comma
 * so it can follow other text.
 */
#include "render/analysis/LimiterFigures.h"

#include <cstdio>

namespace kelvo::render
{
std::string describeLimiting (const LimiterFigures& f)
{
    char text[160];
    // Exactly 0 means no reduction; 0.004 dB still counts and prints as 0.00.
    if (f.largestReductionDb == 0.0)
        std::snprintf (text, sizeof (text), ", limiter at %.1f dBTP: no reduction needed", f.ceilingDb);
    else
        std::snprintf (text, sizeof (text), ", limited to %.1f dBTP: largest reduction %.2f dB, on %.2f%% of the file", f.ceilingDb,
                       f.largestReductionDb, 100.0 * f.limitedShare);
    if (f.encodings > 1)
        return text + ("; " + std::to_string (f.encodings) + " encoding passes");
    return text;
}
} // namespace kelvo::render
