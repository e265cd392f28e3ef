#include "kelvo_atspi/dbus/DBusLoopBinding.h"

#include <algorithm>
#include <poll.h>

namespace kelvo::atspi
{
struct DBusLoopBinding::TimeoutTimer : juce::Timer
{
    TimeoutTimer (DBusLoopBinding& b, DBusTimeout& t) : binding (b),
                                                        timeout (t) {}

    void timerCallback() override
    {
        // Handling a timeout may remove it (a reply time-out always does), and removeTimeout
        // destroys this timer: take what is needed first and touch no member afterwards. The
        // weak reference also covers a binding that goes away while libdbus runs.
        const juce::WeakReference<DBusLoopBinding> owner (&binding);
        dbus_timeout_handle (&timeout);
        if (auto* stillThere = owner.get())
            stillThere->triggerAsyncUpdate();
    }

    void update()
    {
        if (dbus_timeout_get_enabled (&timeout))
            startTimer (std::max (1, dbus_timeout_get_interval (&timeout)));
        else
            stopTimer();
    }

    DBusLoopBinding& binding;
    DBusTimeout& timeout;
};

DBusLoopBinding::DBusLoopBinding (DBusConnection& c) : connection (c)
{
    dbus_connection_set_watch_functions (&connection, addWatch, removeWatch, toggleWatch, this, nullptr);
    dbus_connection_set_timeout_functions (&connection, addTimeout, removeTimeout, toggleTimeout, this, nullptr);
    dbus_connection_set_dispatch_status_function (&connection, dispatchStatusChanged, this, nullptr);
    triggerAsyncUpdate();
}

DBusLoopBinding::~DBusLoopBinding()
{
    cancelPendingUpdate();
    dbus_connection_set_dispatch_status_function (&connection, nullptr, nullptr, nullptr);
    // libdbus hands every watch and timeout back through the old remove functions.
    dbus_connection_set_watch_functions (&connection, nullptr, nullptr, nullptr, nullptr, nullptr);
    dbus_connection_set_timeout_functions (&connection, nullptr, nullptr, nullptr, nullptr, nullptr);

    for (const auto& [fd, events] : registeredFds)
        juce::LinuxEventLoop::unregisterFdCallback (fd);
    registeredFds.clear();
    timeouts.clear();
}

dbus_bool_t DBusLoopBinding::addWatch (DBusWatch* watch, void* data)
{
    auto& self = *static_cast<DBusLoopBinding*> (data);
    self.watches.push_back (watch);
    self.updateFdRegistration (dbus_watch_get_unix_fd (watch));
    return TRUE;
}

void DBusLoopBinding::removeWatch (DBusWatch* watch, void* data)
{
    auto& self = *static_cast<DBusLoopBinding*> (data);
    self.watches.erase (std::remove (self.watches.begin(), self.watches.end(), watch), self.watches.end());
    self.updateFdRegistration (dbus_watch_get_unix_fd (watch));
}

void DBusLoopBinding::toggleWatch (DBusWatch* watch, void* data)
{
    static_cast<DBusLoopBinding*> (data)->updateFdRegistration (dbus_watch_get_unix_fd (watch));
}

dbus_bool_t DBusLoopBinding::addTimeout (DBusTimeout* timeout, void* data)
{
    auto& self = *static_cast<DBusLoopBinding*> (data);
    auto timer = std::make_unique<TimeoutTimer> (self, *timeout);
    timer->update();
    self.timeouts[timeout] = std::move (timer);
    return TRUE;
}

void DBusLoopBinding::removeTimeout (DBusTimeout* timeout, void* data)
{
    static_cast<DBusLoopBinding*> (data)->timeouts.erase (timeout);
}

void DBusLoopBinding::toggleTimeout (DBusTimeout* timeout, void* data)
{
    auto& self = *static_cast<DBusLoopBinding*> (data);
    if (auto it = self.timeouts.find (timeout); it != self.timeouts.end())
        it->second->update();
}

void DBusLoopBinding::dispatchStatusChanged (DBusConnection*, DBusDispatchStatus status, void* data)
{
    // Called from inside libdbus: dispatching here would re-enter it, so do it from the loop.
    if (status == DBUS_DISPATCH_DATA_REMAINS)
        static_cast<DBusLoopBinding*> (data)->triggerAsyncUpdate();
}

void DBusLoopBinding::updateFdRegistration (int fd)
{
    // JUCE keeps one callback per descriptor, so the read and write watches of a socket share
    // one registration whose poll events are the union of the enabled watches.
    short events = 0;
    for (auto* watch : watches)
    {
        if (dbus_watch_get_unix_fd (watch) != fd || ! dbus_watch_get_enabled (watch))
            continue;
        const auto flags = dbus_watch_get_flags (watch);
        if ((flags & DBUS_WATCH_READABLE) != 0)
            events |= POLLIN;
        if ((flags & DBUS_WATCH_WRITABLE) != 0)
            events |= POLLOUT;
    }

    const auto it = registeredFds.find (fd);
    const short current = it != registeredFds.end() ? it->second : 0;
    if (events == current)
        return;

    if (it != registeredFds.end())
    {
        juce::LinuxEventLoop::unregisterFdCallback (fd);
        registeredFds.erase (it);
    }
    if (events != 0)
    {
        juce::LinuxEventLoop::registerFdCallback (
            fd, [this] (int readyFd) { handleFdReady (readyFd); }, events);
        registeredFds[fd] = events;
    }
}

void DBusLoopBinding::handleFdReady (int fd)
{
    // Handling a watch may add or remove watches: work on a copy and re-check each one.
    const auto current = watches;
    for (auto* watch : current)
    {
        if (std::find (watches.begin(), watches.end(), watch) == watches.end())
            continue;
        if (dbus_watch_get_unix_fd (watch) != fd || ! dbus_watch_get_enabled (watch))
            continue;
        dbus_watch_handle (watch, dbus_watch_get_flags (watch) & (DBUS_WATCH_READABLE | DBUS_WATCH_WRITABLE));
    }
    triggerAsyncUpdate();
}

void DBusLoopBinding::dispatchAll()
{
    if (dispatching)
        return;
    const juce::ScopedValueSetter<bool> guard (dispatching, true);

    // Writes what is queued without waiting (a zero timeout), then hands every complete
    // incoming message to its handler.
    dbus_connection_read_write (&connection, 0);
    while (dbus_connection_dispatch (&connection) == DBUS_DISPATCH_DATA_REMAINS)
    {
    }
}

void DBusLoopBinding::handleAsyncUpdate()
{
    dispatchAll();
}
} // namespace kelvo::atspi
