#pragma once

#include <cstdint>

namespace kelvo::render::fs
{
// Which process made a file, as far as a later process can check it: the id alone is reused,
// so the time the process started goes with it, and the machine, so that runs on machines
// sharing a folder never judge each other's processes.
struct ProcessStamp
{
    std::uint64_t id = 0;
    std::uint64_t started = 0; // in the system's own units; 0 where it cannot be read
    std::uint32_t machine = 0; // a hash of the host's name
};

ProcessStamp thisProcess();

// False only when it is certain that the process has ended: it is this machine's, and no
// process has its id, or the one that has it started at another time.
bool mayStillRun (const ProcessStamp&);
} // namespace kelvo::render::fs
