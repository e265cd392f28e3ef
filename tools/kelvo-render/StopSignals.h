#pragma once

#include <atomic>

namespace kelvo::render
{
// SIGINT, SIGTERM and SIGHUP ask the run to stop between chunks, so that every temporary file is
// removed rather than left behind; one that was ignored when the program started (nohup, a
// background job) stays ignored. SIGPIPE is ignored: a closed stdout or stderr loses what is
// said there, not the render. A file-size limit shows up as a write error with a message, not
// a silent kill. On Windows the console's Ctrl-C and Ctrl-Break stop the run as SIGINT does, and
// closing its window, logging off or shutting down as SIGHUP does.
void catchStopSignals();

// Set by the first of those signals; the renders poll it.
const std::atomic<bool>& stopRequested();

// 128 + the number of the signal that stopped the run (130, 143, 129), as shells report it.
int stopExitCode();
} // namespace kelvo::render
