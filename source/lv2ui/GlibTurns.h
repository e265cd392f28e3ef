#pragma once

#include <functional>
#include <thread>

namespace kelvo::lv2ui
{
// More turns of JUCE's loop where the host's UI thread runs a GLib main loop (GTK hosts, and Qt
// hosts with GLib's event dispatcher), between the host's idle calls. Hosts call idle about 30
// times a second, which is plenty for painting, but a screen reader's calls wait for the next
// turn each, and speaking one control takes dozens of them: with a turn every few milliseconds
// Orca speaks at once instead of after a second.
//
// GLib is looked up in the process, never linked: without it, or when its default loop runs on
// another thread than the one the host calls the UI on, nothing changes.
class GlibTurns
{
public:
    explicit GlibTurns (std::function<void()> turn);
    ~GlibTurns();

    bool isActive() const noexcept { return sourceId != 0; }

private:
    static int onTimeout (void* self);

    std::function<void()> turn;
    const std::thread::id uiThread = std::this_thread::get_id();
    unsigned int sourceId = 0;

    GlibTurns (const GlibTurns&) = delete;
    GlibTurns& operator= (const GlibTurns&) = delete;
};
} // namespace kelvo::lv2ui
