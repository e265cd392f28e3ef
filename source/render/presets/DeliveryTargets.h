#pragma once

#include <string>
#include <vector>

namespace kelvo::render
{
// A named delivery target: what a platform or a station checks a file against, and the settings
// that bring a file there. --target NAME sets them; an option given explicitly overrides.
struct DeliveryTarget
{
    const char* name;
    double loudnessLufs; // --normalize
    double toleranceLu;  // how far from it the file may land and still meet the target
    double truePeakMaxDbtp;
    bool limiter;  // --limit
    int lossyKbps; // MP3's and Opus' bitrate unless --mp3-bitrate, --mp3-vbr or --opus-bitrate says otherwise
    const char* what;
};

const std::vector<DeliveryTarget>& deliveryTargets();
const DeliveryTarget* findDeliveryTarget (const std::string& name);

// The table for --list-targets, one line a target under a header line.
std::string describeDeliveryTargets();
} // namespace kelvo::render
