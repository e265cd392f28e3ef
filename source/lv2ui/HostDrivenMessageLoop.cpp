#include "lv2ui/HostDrivenMessageLoop.h"

namespace juce
{
// JUCE's Linux message loop, one message or one ready event source at a time; with true it
// returns false at once when nothing is waiting. JUCE's own plug-in clients drive it the same way.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace kelvo::lv2ui
{
namespace
{
// Enough for everything a burst of input and repaints posts between two turns, and few enough
// that a component re-posting itself forever cannot keep the host's UI thread.
constexpr int messagesPerTurn = 1000;
} // namespace

HostDrivenMessageLoop::HostDrivenMessageLoop()
{
    adoptCallingThread();
}

HostDrivenMessageLoop::~HostDrivenMessageLoop()
{
    adoptCallingThread();
}

void HostDrivenMessageLoop::adoptCallingThread()
{
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
}

void HostDrivenMessageLoop::dispatchPending()
{
    adoptCallingThread();
    for (int i = 0; i < messagesPerTurn; ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            break;
}
} // namespace kelvo::lv2ui
