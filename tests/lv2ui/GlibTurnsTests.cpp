// The extra turns of JUCE's loop in hosts that run GLib: GLib linked into this test as a GTK host
// has it, its default loop iterated here as the host's UI thread iterates it.

#include "lv2ui/GlibTurns.h"

#include <gtest/gtest.h>

#include <glib.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kelvo::lv2ui
{
namespace
{
void iterateDefaultLoop (std::chrono::milliseconds howLong)
{
    const auto end = std::chrono::steady_clock::now() + howLong;
    while (std::chrono::steady_clock::now() < end)
    {
        g_main_context_iteration (nullptr, FALSE);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
}

TEST (GlibTurns, TurnOftenWhileTheHostsLoopRunsAndStopWithTheUi)
{
    int turns = 0;
    {
        GlibTurns extra ([&turns] { ++turns; });
        ASSERT_TRUE (extra.isActive());
        iterateDefaultLoop (std::chrono::milliseconds (200));
        // Far more often than a host's 30 idle calls a second (6 in this time).
        EXPECT_GT (turns, 20);
    }
    const int whenClosed = turns;
    iterateDefaultLoop (std::chrono::milliseconds (50));
    EXPECT_EQ (turns, whenClosed) << "a turn after the UI closed";
}

// A GLib loop on another thread than the UI's gets no turns: JUCE's message thread stays the one
// the host calls the UI on.
TEST (GlibTurns, GiveNoTurnsOnAnotherThread)
{
    std::atomic<int> turns { 0 };
    GlibTurns extra ([&turns] { ++turns; });
    std::thread other ([] { iterateDefaultLoop (std::chrono::milliseconds (100)); });
    other.join();
    EXPECT_EQ (turns.load(), 0);
}
} // namespace
} // namespace kelvo::lv2ui
