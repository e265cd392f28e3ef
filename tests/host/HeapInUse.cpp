#include "HeapInUse.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <vector>
#else
#include <malloc.h>
#endif

namespace kelvo::host
{
#ifdef _WIN32
// The C runtime's malloc, which the plug-in's operator new calls as the host's does, takes its
// blocks from a heap of the process: the busy blocks of all of them are what is in use.
std::size_t heapBytesInUse()
{
    std::vector<HANDLE> heaps (16);
    for (;;)
    {
        const DWORD count = GetProcessHeaps (static_cast<DWORD> (heaps.size()), heaps.data());
        if (count <= heaps.size())
        {
            heaps.resize (count);
            break;
        }
        heaps.resize (count); // more heaps than room: ask again with enough
    }

    std::size_t total = 0;
    for (HANDLE heap : heaps)
    {
        if (! HeapLock (heap))
            continue;
        PROCESS_HEAP_ENTRY entry {};
        while (HeapWalk (heap, &entry))
            if ((entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) != 0)
                total += entry.cbData;
        HeapUnlock (heap);
    }
    return total;
}
#else
std::size_t heapBytesInUse()
{
    return mallinfo2().uordblks;
}
#endif
} // namespace kelvo::host
