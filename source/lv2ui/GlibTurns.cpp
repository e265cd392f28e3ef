#include "lv2ui/GlibTurns.h"

#include <dlfcn.h>

namespace kelvo::lv2ui
{
namespace
{
// GLib's own signatures, spelled out so that the UI needs neither its headers nor its library.
using SourceFunction = int (*) (void*);
using AddTimeout = unsigned int (*) (int priority, unsigned int interval, SourceFunction, void* data, void (*notify) (void*));
using RemoveSource = int (*) (unsigned int id);

constexpr int defaultIdlePriority = 200; // G_PRIORITY_DEFAULT_IDLE: after the host's own events
constexpr unsigned int intervalMs = 4;

template <typename Function>
Function lookUp (const char* name)
{
    return reinterpret_cast<Function> (dlsym (RTLD_DEFAULT, name));
}
} // namespace

GlibTurns::GlibTurns (std::function<void()> t) : turn (std::move (t))
{
    if (auto addTimeout = lookUp<AddTimeout> ("g_timeout_add_full"))
        sourceId = addTimeout (defaultIdlePriority, intervalMs, onTimeout, this, nullptr);
}

GlibTurns::~GlibTurns()
{
    if (sourceId != 0)
        if (auto removeSource = lookUp<RemoveSource> ("g_source_remove"))
            removeSource (sourceId);
}

int GlibTurns::onTimeout (void* data)
{
    auto& self = *static_cast<GlibTurns*> (data);
    // JUCE's message thread is the thread the host calls the UI on: a loop on any other thread
    // gets no turns (the source stays, doing nothing, until the UI closes).
    if (std::this_thread::get_id() == self.uiThread)
        self.turn();
    return 1; // G_SOURCE_CONTINUE
}
} // namespace kelvo::lv2ui
