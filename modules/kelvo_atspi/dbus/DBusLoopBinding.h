#pragma once

#include <dbus/dbus.h>
#include <juce_events/juce_events.h>

#include <map>
#include <memory>
#include <vector>

namespace kelvo::atspi
{
// Runs one libdbus connection on JUCE's message thread: its sockets are watched through
// LinuxEventLoop::registerFdCallback (the same loop a plug-in host drives), its timeouts are
// juce::Timers, and queued messages are dispatched from the loop, never from a wait.
class DBusLoopBinding : private juce::AsyncUpdater
{
public:
    explicit DBusLoopBinding (DBusConnection& connection);
    ~DBusLoopBinding() override;

    // Sends what libdbus could not write at once; call after queueing messages.
    void flushSoon() { triggerAsyncUpdate(); }

private:
    struct TimeoutTimer;

    static dbus_bool_t addWatch (DBusWatch*, void*);
    static void removeWatch (DBusWatch*, void*);
    static void toggleWatch (DBusWatch*, void*);
    static dbus_bool_t addTimeout (DBusTimeout*, void*);
    static void removeTimeout (DBusTimeout*, void*);
    static void toggleTimeout (DBusTimeout*, void*);
    static void dispatchStatusChanged (DBusConnection*, DBusDispatchStatus, void*);

    void updateFdRegistration (int fd);
    void handleFdReady (int fd);
    void dispatchAll();
    void handleAsyncUpdate() override;

    DBusConnection& connection;
    std::vector<DBusWatch*> watches;
    std::map<DBusTimeout*, std::unique_ptr<TimeoutTimer>> timeouts;
    std::map<int, short> registeredFds; // fd -> poll events it is registered for
    bool dispatching = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (DBusLoopBinding)
    JUCE_DECLARE_NON_COPYABLE (DBusLoopBinding)
};
} // namespace kelvo::atspi
