/*
 * Stamps the running process with a hash of its host name, its id and its start time, and later
 * judges from such a stamp whether that process may still be running. Both sides use the same
 * helpers, so the values compare directly. Doubt counts as running: false needs evidence from this
 * machine that the process has ended or that its id now belongs to another.
 */
#include "render/files/ProcessStamp.h"

#include <string>

#ifdef _WIN32
#include "render/files/WindowsApi.h"
#else
#include <cerrno>
#include <csignal>
#include <fstream>
#include <iterator>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace kelvo::render::fs
{
namespace
{
// FNV-1a: stable across runs and builds, which std::hash is not required to be.
std::uint32_t hashOf (const std::string& text)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : text)
        hash = (hash ^ static_cast<unsigned char> (c)) * 16777619u;
    return hash;
}

#ifdef _WIN32
std::string hostName()
{
    char name[MAX_COMPUTERNAME_LENGTH + 1] {};
    DWORD length = sizeof (name);
    return GetComputerNameA (name, &length) != 0 ? std::string (name, length) : std::string();
}

std::uint64_t creationTime (HANDLE process)
{
    FILETIME created {}, exited {}, kernel {}, user {};
    if (GetProcessTimes (process, &created, &exited, &kernel, &user) == 0)
        return 0;
    return (static_cast<std::uint64_t> (created.dwHighDateTime) << 32) | created.dwLowDateTime;
}
#else
std::string hostName()
{
    char name[256] {};
    return ::gethostname (name, sizeof (name) - 1) == 0 ? std::string (name) : std::string();
}

// The start time in clock ticks since boot, field 22 of /proc/PID/stat; the fields are counted
// after the command name's closing parenthesis, as the name itself may hold spaces and parentheses.
std::uint64_t startTimeOf (std::uint64_t pid)
{
    std::ifstream in ("/proc/" + std::to_string (pid) + "/stat");
    const std::string stat ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    const auto nameEnd = stat.rfind (')');
    if (nameEnd == std::string::npos)
        return 0;
    size_t at = nameEnd + 1;
    // With "7 (a b) S 1 ..." the search starts at the space before S, and 19 steps take it to the
    // space before field 22.
    for (int field = 3; field < 22 && at != std::string::npos; ++field) // at: the space before field 3
        at = stat.find (' ', at + 1);
    if (at == std::string::npos)
        return 0;
    try
    {
        return std::stoull (stat.substr (at + 1));
    }
    catch (...)
    {
        return 0;
    }
}
#endif
} // namespace

ProcessStamp thisProcess()
{
    ProcessStamp stamp;
    stamp.machine = hashOf (hostName());
#ifdef _WIN32
    stamp.id = GetCurrentProcessId();
    stamp.started = creationTime (GetCurrentProcess());
#else
    stamp.id = static_cast<std::uint64_t> (::getpid());
    stamp.started = startTimeOf (stamp.id);
#endif
    return stamp;
}

bool mayStillRun (const ProcessStamp& stamp)
{
    // An id can only be looked up on its own host, so a stamp from another counts as running.
    if (stamp.machine != hashOf (hostName()))
        return true;
#ifdef _WIN32
    const HANDLE process = OpenProcess (PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD> (stamp.id));
    if (process == nullptr)
        return GetLastError() != ERROR_INVALID_PARAMETER; // that error: no process has the id
    DWORD exitCode = 0;
    // An ended process can still be opened while a handle to it remains, so opening it proves
    // nothing.
    const bool ended = GetExitCodeProcess (process, &exitCode) != 0 && exitCode != STILL_ACTIVE;
    const auto started = creationTime (process);
    CloseHandle (process);
    return ! ended && (stamp.started == 0 || started == 0 || started == stamp.started);
#else
    // kill() takes 0 and negative ids as process groups, so only positive ids that fit may reach
    // it.
    if (stamp.id == 0 || stamp.id > static_cast<std::uint64_t> (INT32_MAX))
        return true;
    // Signal 0 only tests the id; EPERM would mean that the process exists.
    if (::kill (static_cast<pid_t> (stamp.id), 0) != 0 && errno == ESRCH)
        return false;
    const auto started = startTimeOf (stamp.id);
    // A start time of 0 is unknown and proves nothing; two known times that differ mean the id was
    // reused.
    return stamp.started == 0 || started == 0 || started == stamp.started;
#endif
}
} // namespace kelvo::render::fs
