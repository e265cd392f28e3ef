#include "render/files/OpenFileLimit.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace kelvo::render::fs
{
long long raiseOpenFileLimit()
{
#ifdef _WIN32
    // The files are opened as the C library's descriptors (_wopen), of which its table holds a
    // fixed number: 2048 in msvcrt, 8192 in the Universal CRT. Windows' own handles are not limited so.
#ifdef _UCRT
    return 8192;
#else
    return 2048;
#endif
#else
    rlimit limit {};
    if (::getrlimit (RLIMIT_NOFILE, &limit) != 0)
        return -1;
    if (limit.rlim_cur != limit.rlim_max)
    {
        rlimit raised = limit;
        raised.rlim_cur = limit.rlim_max;
        if (::setrlimit (RLIMIT_NOFILE, &raised) == 0)
            limit = raised;
    }
    return limit.rlim_cur == RLIM_INFINITY ? -1 : static_cast<long long> (limit.rlim_cur);
#endif
}
} // namespace kelvo::render::fs
