#pragma once

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace juce
{
// Part of juce_events on Linux, not declared in its public headers: runs queued messages.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace kelvo::atspi::test
{
// Delivers every message already posted (posted clicks, async updates) without waiting.
inline void dispatchPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}
} // namespace kelvo::atspi::test
