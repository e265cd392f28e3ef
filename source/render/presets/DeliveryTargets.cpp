/*
 * Holds the delivery targets in one table, finds them by name and lists them as text. The table is
 * built on first use and lives until the program ends, so pointers into it stay valid.
 */
#include "render/presets/DeliveryTargets.h"

#include <cstdio>

namespace kelvo::render
{
const std::vector<DeliveryTarget>& deliveryTargets()
{
    static const std::vector<DeliveryTarget> table {
        { "podcast", -16.0, 1.0, -1.0, true, 128, "podcast platforms' recommended loudness" },
        { "ebu-r128", -23.0, 0.5, -1.0, true, 256, "EBU R 128 broadcast (programme delivery)" },
        { "atsc-a85", -24.0, 2.0, -2.0, true, 256, "ATSC A/85 television (LKFS)" },
        { "streaming", -14.0, 1.0, -1.0, true, 256, "music streaming services' playback level" },
    };
    return table;
}

const DeliveryTarget* findDeliveryTarget (const std::string& name)
{
    // The name must match exactly, case included; an unknown one gives null.
    for (const auto& target : deliveryTargets())
        if (name == target.name)
            return &target;
    return nullptr;
}

std::string describeDeliveryTargets()
{
    std::string out = "name       loudness           true peak  limiter  lossy kbit/s\n";
    for (const auto& t : deliveryTargets())
    {
        // The column widths match the header line above, so change both together. snprintf cuts a
        // row that would not fit, its newline included.
        char line[256];
        std::snprintf (line, sizeof (line), "%-10s %6.1f LUFS +-%.1f  %5.1f dBTP  %-7s  %-12d %s\n", t.name, t.loudnessLufs, t.toleranceLu,
                       t.truePeakMaxDbtp, t.limiter ? "on" : "off", t.lossyKbps, t.what);
        out += line;
    }
    return out;
}
} // namespace kelvo::render
