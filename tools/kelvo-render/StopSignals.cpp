#include "kelvo-render/StopSignals.h"

#include "kelvo-render/Options.h"

#include <csignal>

#ifdef _WIN32
#include "render/files/WindowsApi.h"
#endif

namespace kelvo::render
{
namespace
{
std::atomic<bool> requested { false };
std::atomic<int> signalNumber { 0 };

static_assert (std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
               "a signal handler may only touch lock-free atomics");

void requestStop (int signal)
{
    int none = 0;
    signalNumber.compare_exchange_strong (none, signal);
    requested.store (true);
}

#ifdef _WIN32
// Windows has no signals from outside; its console events are mapped onto the POSIX ones whose
// exit codes scripts know: Ctrl-C and Ctrl-Break as SIGINT (130), a closed window, a logoff or a
// shutdown as SIGHUP (129).
constexpr int interruptSignal = 2, hangUpSignal = 1;

BOOL WINAPI onConsoleEvent (DWORD event)
{
    switch (event)
    {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            requestStop (interruptSignal);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            requestStop (hangUpSignal);
            // Windows ends the process as soon as this returns (or after a few seconds). Until then
            // the render stops at its next chunk and main() removes the temporary files and returns;
            // the process's exit then ends this thread with the others.
            Sleep (INFINITE);
            return TRUE;
        default:
            return FALSE;
    }
}
#else
// sigaction() takes a C function.
extern "C" void onStopSignal (int signal);
extern "C" void onStopSignal (int signal)
{
    requestStop (signal);
}

void catchUnlessIgnored (int signal)
{
    struct sigaction current
    {
    };
    if (::sigaction (signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN)
        return;

    struct sigaction action
    {
    };
    action.sa_handler = onStopSignal;
    sigemptyset (&action.sa_mask);
    // Reads and writes carry on where the signal found them; the render stops at the next chunk.
    action.sa_flags = SA_RESTART;
    ::sigaction (signal, &action, nullptr);
}
#endif
} // namespace

void catchStopSignals()
{
#ifdef _WIN32
    // A process started with Ctrl-C disabled (start /b, a new process group) is not sent
    // CTRL_C_EVENT at all, so an ignored Ctrl-C stays ignored here too. Writes to a closed pipe
    // fail with an error on Windows rather than a signal: only what is said there is lost.
    SetConsoleCtrlHandler (onConsoleEvent, TRUE);
#else
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
        catchUnlessIgnored (signal);
    std::signal (SIGPIPE, SIG_IGN);
    std::signal (SIGXFSZ, SIG_IGN);
#endif
}

const std::atomic<bool>& stopRequested()
{
    return requested;
}

int stopExitCode()
{
    const int signal = signalNumber.load();
    return signal > 0 ? 128 + signal : exitInterrupted;
}
} // namespace kelvo::render
