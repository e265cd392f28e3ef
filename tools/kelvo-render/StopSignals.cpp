/*
 * Turns termination signals into a flag that running work can poll, and remembers which signal
 * came first for the exit status. The handler only stores to two atomics, so everything else
 * happens in normal program flow.
 */
#include "kelvo-render/StopSignals.h"

#include "kelvo-render/Options.h"

#include <csignal>

namespace kelvo::render
{
namespace
{
std::atomic<bool> requested { false };
std::atomic<int> signalNumber { 0 };

static_assert (std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
               "a signal handler may only touch lock-free atomics");

extern "C" void onStopSignal (int signal)
{
    int none = 0;
    // The exchange succeeds only while the number is still 0: SIGINT followed by SIGTERM keeps 2,
    // giving exit code 130. It precedes the flag, so whoever sees the flag set also finds the
    // number.
    signalNumber.compare_exchange_strong (none, signal);
    requested.store (true);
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
} // namespace

void catchStopSignals()
{
    for (const int signal : { SIGINT, SIGTERM, SIGHUP })
        catchUnlessIgnored (signal);
    std::signal (SIGPIPE, SIG_IGN);
    std::signal (SIGXFSZ, SIG_IGN);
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
