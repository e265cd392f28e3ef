/*
 * Formats audio time over wall-clock time as a multiple of real time: 60 s in 5 s gives "12x".
 */
#include "render/Progress.h"

#include <cstdio>

namespace kelvo::render
{
std::string speedText (double audioSeconds, double elapsedSeconds)
{
    if (elapsedSeconds <= 0.0)
        return "-";
    char text[32];
    const double speed = audioSeconds / elapsedSeconds;
    std::snprintf (text, sizeof (text), speed >= 10.0 ? "%.0fx" : "%.1fx", speed);
    return text;
}
} // namespace kelvo::render
