/*
 * Connects the process's open editors to the accessibility bus through one shared bridge, which
 * lives from the first attached editor to the last detached one. The session bus is asked for the
 * accessibility status, unless the application's switch forces the connection, and then for the
 * address of the accessibility bus. There the bridge says Hello, registers its objects, starts the
 * watches and windows, and embeds itself in the registry. Replies arrive asynchronously, so
 * handlers check a liveness flag and mostly a generation number before acting. A connection is not
 * closed from inside its own dispatch: flags and an async update put that off.
 */
#include "kelvo_atspi/bridge/AtspiBridge.h"

#include "kelvo_atspi/dbus/MessageBuilder.h"
#include "kelvo_atspi/protocol/AtspiConstants.h"

#include <algorithm>
#include <cstdlib>

namespace kelvo::atspi
{
namespace
{
std::unique_ptr<AtspiBridge>& theBridge()
{
    static std::unique_ptr<AtspiBridge> bridge;
    return bridge;
}

// When this runs out libdbus delivers an error reply, so a handler runs even if nobody answers.
constexpr int replyTimeoutMs = 10000;

// Returns a connection the caller must close, or null for an empty address or a failed open. It is
// private because libdbus does not let a user close a shared one, and losing the bus must not exit
// the host process.
DBusConnection* openPrivate (const char* address)
{
    if (address == nullptr || *address == '\0')
        return nullptr;
    DBusError error;
    dbus_error_init (&error);
    auto* connection = dbus_connection_open_private (address, &error);
    dbus_error_free (&error);
    if (connection != nullptr)
        dbus_connection_set_exit_on_disconnect (connection, FALSE);
    return connection;
}

// The loop binding goes first, while the connection it was built on still exists. A private
// connection must be closed before its last reference is dropped. Both arguments end up null, so
// calling this again does nothing.
void closePrivate (DBusConnection*& connection, std::unique_ptr<DBusLoopBinding>& loop)
{
    loop.reset();
    if (connection != nullptr)
    {
        dbus_connection_close (connection);
        dbus_connection_unref (connection);
        connection = nullptr;
    }
}

// Opening a connection by address does not send Hello, unlike libdbus's dbus_bus_get functions, so
// it is sent by hand.
DBusMessage* helloCall()
{
    return dbus_message_new_method_call ("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "Hello");
}

// Error replies, timeouts included, reach the same handlers as good ones, so those that read a
// reply check this first.
bool isReply (DBusMessage& message) { return dbus_message_get_type (&message) == DBUS_MESSAGE_TYPE_METHOD_RETURN; }
} // namespace

AtspiBridge* AtspiBridge::getInstance() noexcept { return theBridge().get(); }

// While activation is off nothing is stored, so the next editor evaluates the environment again.
// Once a bridge exists, its activation and application details stay as the first editor gave them.
void AtspiBridge::attach (juce::Component& editor, const ApplicationInfo& application)
{
    auto& bridge = theBridge();
    if (bridge == nullptr)
    {
        const auto activation = activationFromEnvironment (application.switchVariable);
        if (activation == Activation::off)
            return;
        bridge.reset (new AtspiBridge (activation, application));
        bridge->start();
    }
    bridge->addEditor (editor);
}

// removeEditor also drops entries whose component is already gone, so a deleted editor does not
// keep the bridge alive.
void AtspiBridge::detach (juce::Component& editor)
{
    auto& bridge = theBridge();
    if (bridge == nullptr)
        return;
    bridge->removeEditor (editor);
    if (bridge->editors.empty())
        bridge.reset();
}

AtspiBridge::AtspiBridge (Activation a, const ApplicationInfo& application)
    : activation (a),
      server ({ application.name.toStdString(),
                juce::SystemStats::getJUCEVersion().fromFirstOccurrenceOf ("v", false, false).toStdString(),
                [this] { return windows.topLevelComponents(); },
                [this] (juce::AccessibilityHandler& h) { windows.announceFocus (&h); } })
{
}

AtspiBridge::~AtspiBridge()
{
    *alive = false;
    // An update still queued would otherwise call into a destroyed object.
    cancelPendingUpdate();
    stop();
}

//==============================================================================
bool AtspiBridge::callAsync (DBusConnection& connection, DBusLoopBinding& loop, DBusMessage* call, ReplyHandler onReply)
{
    // Takes over the caller's reference to the message and releases it whether or not sending
    // works. Returns false if there is no message or it cannot be sent, and then onReply never
    // runs.
    if (call == nullptr)
        return false;

    DBusPendingCall* pending = nullptr;
    // On a disconnected connection libdbus reports success but leaves pending null, so both are
    // tested.
    const bool sent = dbus_connection_send_with_reply (&connection, call, &pending, replyTimeoutMs) && pending != nullptr;
    dbus_message_unref (call);
    if (! sent)
        return false;

    // Travels with the pending call and is deleted by libdbus through the free function below. The
    // weak pointer lets a reply notice that the bridge has gone, or is being destroyed, before the
    // handler touches it.
    struct Context
    {
        std::weak_ptr<bool> alive;
        ReplyHandler onReply;
    };

    auto* context = new Context { alive, std::move (onReply) };
    dbus_pending_call_set_notify (
        pending,
        [] (DBusPendingCall* p, void* data) {
            auto* ctx = static_cast<Context*> (data);
            // Stealing the reply passes its ownership here, hence the unref after the handler; a
            // handler must not keep pointers into it.
            if (auto* reply = dbus_pending_call_steal_reply (p))
            {
                if (auto stillAlive = ctx->alive.lock(); stillAlive != nullptr && *stillAlive)
                    ctx->onReply (*reply);
                dbus_message_unref (reply);
            }
        },
        context,
        [] (void* data) { delete static_cast<Context*> (data); });
    // libdbus holds its own reference until the call completes, so this one can go.
    dbus_pending_call_unref (pending);
    loop.flushSoon();
    return true;
}

// If the session bus cannot be opened, the bridge stays in place but idle and only keeps its list
// of editors.
void AtspiBridge::start()
{
    sessionBus = openPrivate (std::getenv ("DBUS_SESSION_BUS_ADDRESS"));
    if (sessionBus == nullptr)
        return;
    sessionLoop = std::make_unique<DBusLoopBinding> (*sessionBus);

    // A bus answers nothing before Hello; its reply needs no handling here.
    callAsync (*sessionBus, *sessionLoop, helloCall(), [] (DBusMessage&) {});

    // A forced bridge never watches the status, so it needs the session bus only until the address
    // reply.
    if (activation == Activation::forced)
    {
        askAddress();
    }
    else
    {
        watchStatus();
        askStatus();
    }
}

void AtspiBridge::watchStatus()
{
    sessionFilterAdded = dbus_connection_add_filter (sessionBus, sessionFilter, this, nullptr);
    if (! sessionFilterAdded)
        return;

    // Sent before the status is asked for, so that no change between the two goes unseen. The
    // bus checks the sender at delivery, so the rule holds also while the launcher is not yet
    // running. No reply is asked for: a pending reply would keep a timeout running.
    auto* call = dbus_message_new_method_call (DBUS_SERVICE_DBUS, DBUS_PATH_DBUS, DBUS_INTERFACE_DBUS, "AddMatch");
    if (call == nullptr)
        return;
    const char* rule = "type='signal',sender='org.a11y.Bus',path='/org/a11y/bus',"
                       "interface='org.freedesktop.DBus.Properties',member='PropertiesChanged',arg0='org.a11y.Status'";
    dbus_message_append_args (call, DBUS_TYPE_STRING, &rule, DBUS_TYPE_INVALID);
    dbus_message_set_no_reply (call, TRUE);
    dbus_connection_send (sessionBus, call, nullptr);
    dbus_message_unref (call);
    sessionLoop->flushSoon();
}

// Answers "not yet handled" even for the signal it uses, so that other filters and handlers still
// see the message.
DBusHandlerResult AtspiBridge::sessionFilter (DBusConnection*, DBusMessage* message, void* data)
{
    if (message != nullptr && dbus_message_is_signal (message, DBUS_INTERFACE_PROPERTIES, "PropertiesChanged")
        && dbus_message_has_path (message, "/org/a11y/bus"))
        static_cast<AtspiBridge*> (data)->statusChanged (readStatus (*message));
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

void AtspiBridge::askStatus()
{
    auto* call = dbus_message_new_method_call ("org.a11y.Bus", "/org/a11y/bus", propertiesInterface, "GetAll");
    const char* interface = "org.a11y.Status";
    dbus_message_append_args (call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_INVALID);

    // Without a launcher to answer, the connection stays to hear from one that starts later.
    callAsync (*sessionBus, *sessionLoop, call, [this] (DBusMessage& reply) {
        if (isReply (reply))
            statusChanged (readStatus (reply));
    });
}

// Reached from the GetAll reply and from signals alike. Both run in the session connection's
// dispatch, so the accessibility connection, being a different one, can be closed here directly.
void AtspiBridge::statusChanged (const StatusReading& reading)
{
    switch (status.update (reading))
    {
        case StatusTracker::Change::connect: askAddress(); break;
        case StatusTracker::Change::disconnect: leaveAccessibilityBus(); break;
        case StatusTracker::Change::none: break;
    }
}

// The generation drops a reply that was overtaken by leaving the bus: asked at 0, status turned
// off makes it 1, and the late address is ignored. The null check keeps a second reply of the same
// generation from opening another connection.
void AtspiBridge::askAddress()
{
    auto* call = dbus_message_new_method_call ("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress");
    callAsync (*sessionBus, *sessionLoop, call, [this, generation = busGeneration] (DBusMessage& reply) {
        const char* address = nullptr;
        if (generation == busGeneration && accessibilityBus == nullptr && isReply (reply)
            && dbus_message_get_args (&reply, nullptr, DBUS_TYPE_STRING, &address, DBUS_TYPE_INVALID))
            connectToAccessibilityBus (address);
        // Done whatever the reply was, since a forced bridge has no further use for the session
        // bus.
        if (activation == Activation::forced)
            closeSessionBus();
    });
}

void AtspiBridge::closeSessionBus()
{
    // Called from a reply, that is from inside the session connection's own dispatch.
    sessionBusDone = true;
    triggerAsyncUpdate();
}

// Runs from the message loop, outside any dispatch. Triggers can merge into one call, so each flag
// is tested on its own.
void AtspiBridge::handleAsyncUpdate()
{
    if (sessionBusDone)
        closePrivate (sessionBus, sessionLoop);

    if (accessibilityBusLost)
    {
        accessibilityBusLost = false;
        // Read before leaving, which clears it.
        const bool wasServing = serving;
        leaveAccessibilityBus();
        // The bus goes when its launcher does; one started anew (the next status call starts
        // it) runs a bus of its own at a new address, with a status of its own. Only after a
        // bus that took the application, so that one refusing it is not asked again and again.
        if (wasServing && sessionFilterAdded && sessionBus != nullptr)
        {
            // Back to both off, so that a reply saying "enabled" counts as a change. With the old
            // flags kept, update would return none and the bridge would never rejoin.
            status = {};
            askStatus();
        }
    }
}

DBusHandlerResult AtspiBridge::accessibilityFilter (DBusConnection*, DBusMessage* message, void* data)
{
    // Called from inside the connection's dispatch: it is closed from the loop instead.
    if (message != nullptr && dbus_message_is_signal (message, DBUS_INTERFACE_LOCAL, "Disconnected"))
    {
        auto* bridge = static_cast<AtspiBridge*> (data);
        bridge->accessibilityBusLost = true;
        bridge->triggerAsyncUpdate();
    }
    return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
}

// If opening fails the pointer stays null, so a later address reply may try again.
void AtspiBridge::connectToAccessibilityBus (const std::string& address)
{
    accessibilityBus = openPrivate (address.c_str());
    if (accessibilityBus == nullptr)
        return;
    accessibilityLoop = std::make_unique<DBusLoopBinding> (*accessibilityBus);
    dbus_connection_add_filter (accessibilityBus, accessibilityFilter, this, nullptr);
    callAsync (*accessibilityBus, *accessibilityLoop, helloCall(), [this, generation = busGeneration] (DBusMessage& reply) {
        if (generation == busGeneration)
            register_ (reply);
    });
}

// The order matters: the name and objects must be in place before Embed announces them, because
// the registry and clients may call back at once. If a step before serving fails, nothing is
// embedded and a lost bus is not asked for again.
void AtspiBridge::register_ (DBusMessage& helloReply)
{
    const char* uniqueName = nullptr;
    if (! isReply (helloReply)
        || ! dbus_message_get_args (&helloReply, nullptr, DBUS_TYPE_STRING, &uniqueName, DBUS_TYPE_INVALID)
        || ! dbus_bus_set_unique_name (accessibilityBus, uniqueName))
        return;

    server.setConnection (accessibilityBus, uniqueName);
    if (! server.registerObjects())
        return;
    serving = true;

    // Covers editors attached while the connection was still being set up; later ones get their
    // watch in addEditor.
    for (auto& editor : editors)
        if (editor != nullptr)
            watches.push_back (std::make_unique<EditorEventWatch> (*editor, server, [this] { windows.syncWindows(); }));
    windows.start();

    // The registry adds the application to the desktop and answers with the desktop's reference.
    auto* call = dbus_message_new_method_call (registryBusName, rootPath, socketInterface, "Embed");
    DBusMessageIter iter;
    dbus_message_iter_init_append (call, &iter);
    // Embed takes one struct, the application's bus name and the path of its root object.
    dbus::appendReference (iter, uniqueName, rootPath);
    callAsync (*accessibilityBus, *accessibilityLoop, call, [this, generation = busGeneration] (DBusMessage& reply) {
        if (generation == busGeneration)
            embedded (reply);
    });
}

// Expects a struct of bus name and object path. Any other reply leaves the desktop unset but does
// not stop the serving.
void AtspiBridge::embedded (DBusMessage& reply)
{
    DBusMessageIter iter, reference;
    if (! isReply (reply) || ! dbus_message_iter_init (&reply, &iter) || dbus_message_iter_get_arg_type (&iter) != DBUS_TYPE_STRUCT)
        return;
    dbus_message_iter_recurse (&iter, &reference);
    const char* busName = nullptr;
    const char* path = nullptr;
    if (dbus::readBasic (reference, DBUS_TYPE_STRING, busName) && dbus::readBasic (reference, DBUS_TYPE_OBJECT_PATH, path))
        server.setDesktop (busName, path);
}

// Works from any stage, connected or not, and leaves the editors list alone so that a later
// connection can watch them again.
void AtspiBridge::leaveAccessibilityBus()
{
    // Disowns replies still on their way from the connection or address request being given up.
    ++busGeneration;
    // A later start tells clients about every window and the focus afresh.
    windows.stop();
    watches.clear();
    // Must come while the server still has its connection, which the next line takes away.
    server.unregisterObjects();
    server.setConnection (nullptr, {});
    serving = false;
    // Closing the connection is what removes the application from the registry's desktop.
    if (accessibilityBus != nullptr)
        dbus_connection_remove_filter (accessibilityBus, accessibilityFilter, this);
    // A loss already noted concerns the connection closed here; left set, the queued update would
    // tear down its successor.
    accessibilityBusLost = false;
    closePrivate (accessibilityBus, accessibilityLoop);
}

void AtspiBridge::stop()
{
    leaveAccessibilityBus();
    if (sessionFilterAdded && sessionBus != nullptr)
        dbus_connection_remove_filter (sessionBus, sessionFilter, this);
    // Filters are removed by the same function and data pointer they were added with, and before
    // the connection closes.
    sessionFilterAdded = false;
    closePrivate (sessionBus, sessionLoop);
}

//==============================================================================
void AtspiBridge::addEditor (juce::Component& editor)
{
    // Kept even when not serving, since register_ builds the watches from this list once the bus
    // accepts the application.
    editors.emplace_back (&editor);
    if (serving)
    {
        watches.push_back (std::make_unique<EditorEventWatch> (editor, server, [this] { windows.syncWindows(); }));
        windows.syncWindows();
    }
}

void AtspiBridge::removeEditor (juce::Component& editor)
{
    for (auto it = watches.begin(); it != watches.end(); ++it)
        if ((*it)->getEditor() == &editor)
        {
            // Erasing invalidates the iterator, so the loop has to end here; an attached editor
            // has one watch.
            watches.erase (it);
            break;
        }
    editors.erase (std::remove_if (editors.begin(), editors.end(),
                                   [&] (const auto& e) { return e == nullptr || e.getComponent() == &editor; }),
                   editors.end());
    if (serving)
        windows.syncWindows();
}

// The pointers are plain and do not follow a component's deletion, so use them at once rather than
// storing them.
std::vector<juce::Component*> AtspiBridge::openEditors() const
{
    std::vector<juce::Component*> open;
    for (const auto& editor : editors)
        if (editor != nullptr)
            open.push_back (editor.getComponent());
    return open;
}
} // namespace kelvo::atspi
