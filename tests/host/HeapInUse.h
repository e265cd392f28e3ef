#pragma once

#include <cstddef>

namespace kelvo::host
{
// Bytes the process's allocator has handed out and not yet got back, the plug-in's included:
// what a lost allocation adds to.
std::size_t heapBytesInUse();
} // namespace kelvo::host
