#include "AtspiTestSupport.h"

#include "kelvo_atspi/dbus/DBusLoopBinding.h"

#include <dbus/dbus.h>

#include <poll.h>
#include <thread>

using namespace kelvo::atspi::test;

namespace
{
// A peer-to-peer D-Bus server in this process whose listening socket is watched by JUCE's loop
// too, so both ends of a connection run on the message thread, as the accessibility bus does.
class LoopbackServer
{
public:
    LoopbackServer()
    {
        DBusError error;
        dbus_error_init (&error);
        server = dbus_server_listen ("unix:tmpdir=/tmp", &error);
        dbus_error_free (&error);
        if (server == nullptr)
            return;
        dbus_server_set_watch_functions (server, addWatch, removeWatch, toggleWatch, this, nullptr);
        dbus_server_set_new_connection_function (server, accepted, this, nullptr);
    }

    ~LoopbackServer()
    {
        peerLoop.reset();
        if (peer != nullptr)
        {
            dbus_connection_close (peer);
            dbus_connection_unref (peer);
        }
        if (server != nullptr)
        {
            dbus_server_disconnect (server);
            dbus_server_set_watch_functions (server, nullptr, nullptr, nullptr, nullptr, nullptr);
            dbus_server_unref (server);
        }
    }

    std::string address() const
    {
        auto* text = dbus_server_get_address (server);
        std::string result (text);
        dbus_free (text);
        return result;
    }

    DBusServer* server = nullptr;
    DBusConnection* peer = nullptr;
    std::unique_ptr<kelvo::atspi::DBusLoopBinding> peerLoop;
    int callsAnswered = 0, callsSwallowed = 0;
    static constexpr const char* neverAnswered = "NeverAnswered";

private:
    // The listening socket is watched while its watch is enabled, and never after it is gone.
    static dbus_bool_t addWatch (DBusWatch* watch, void* data)
    {
        static_cast<LoopbackServer*> (data)->update (watch, dbus_watch_get_enabled (watch));
        return TRUE;
    }
    static void removeWatch (DBusWatch* watch, void* data) { static_cast<LoopbackServer*> (data)->update (watch, false); }
    static void toggleWatch (DBusWatch* watch, void* data) { addWatch (watch, data); }

    void update (DBusWatch* watch, bool wanted)
    {
        const bool registered = std::find (watched.begin(), watched.end(), watch) != watched.end();
        if ((dbus_watch_get_flags (watch) & DBUS_WATCH_READABLE) == 0 || wanted == registered)
            return;
        if (wanted)
        {
            juce::LinuxEventLoop::registerFdCallback (
                dbus_watch_get_unix_fd (watch),
                [watch] (int) { dbus_watch_handle (watch, DBUS_WATCH_READABLE); }, POLLIN);
            watched.push_back (watch);
        }
        else
        {
            juce::LinuxEventLoop::unregisterFdCallback (dbus_watch_get_unix_fd (watch));
            watched.erase (std::find (watched.begin(), watched.end(), watch));
        }
    }

    std::vector<DBusWatch*> watched;

    static void accepted (DBusServer*, DBusConnection* connection, void* data)
    {
        auto& self = *static_cast<LoopbackServer*> (data);
        dbus_connection_ref (connection);
        self.peer = connection;
        self.peerLoop = std::make_unique<kelvo::atspi::DBusLoopBinding> (*connection);
        dbus_connection_add_filter (connection, answer, data, nullptr);
    }

    // Answers every method call with its own member name, except those it swallows, as a hung
    // peer would.
    static DBusHandlerResult answer (DBusConnection* connection, DBusMessage* message, void* data)
    {
        if (dbus_message_get_type (message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
            return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;
        if (std::string (dbus_message_get_member (message)) == neverAnswered)
        {
            ++static_cast<LoopbackServer*> (data)->callsSwallowed;
            return DBUS_HANDLER_RESULT_HANDLED;
        }
        auto* reply = dbus_message_new_method_return (message);
        const char* member = dbus_message_get_member (message);
        dbus_message_append_args (reply, DBUS_TYPE_STRING, &member, DBUS_TYPE_INVALID);
        dbus_connection_send (connection, reply, nullptr);
        dbus_message_unref (reply);
        ++static_cast<LoopbackServer*> (data)->callsAnswered;
        return DBUS_HANDLER_RESULT_HANDLED;
    }
};

// Runs the message loop until the condition holds; gives up after a generous bound, so a
// fault shows as a failure rather than a hang. Nothing here measures time.
template <typename Condition>
bool runLoopUntil (Condition condition)
{
    for (int i = 0; i < 5000 && ! condition(); ++i)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    return condition();
}

// Sends a call whose reply (or error) lands in `replies` as its text or error name.
bool sendCall (DBusConnection* client, kelvo::atspi::DBusLoopBinding& loop, const char* member,
               int replyTimeoutMs, std::vector<std::string>& replies)
{
    auto* call = dbus_message_new_method_call (nullptr, "/atspi/test", "org.atspi.Test", member);
    DBusPendingCall* pending = nullptr;
    const bool sent = dbus_connection_send_with_reply (client, call, &pending, replyTimeoutMs) && pending != nullptr;
    dbus_message_unref (call);
    if (! sent)
        return false;
    dbus_pending_call_set_notify (
        pending, [] (DBusPendingCall* p, void* data) {
            auto* reply = dbus_pending_call_steal_reply (p);
            const char* text = "";
            if (dbus_message_get_type (reply) == DBUS_MESSAGE_TYPE_METHOD_RETURN)
                dbus_message_get_args (reply, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID);
            else
                text = dbus_message_get_error_name (reply);
            static_cast<std::vector<std::string>*> (data)->emplace_back (text);
            dbus_message_unref (reply);
        },
        &replies, nullptr);
    dbus_pending_call_unref (pending);
    loop.flushSoon();
    return true;
}

DBusConnection* connectTo (const LoopbackServer& server)
{
    DBusError error;
    dbus_error_init (&error);
    auto* client = dbus_connection_open_private (server.address().c_str(), &error);
    dbus_error_free (&error);
    return client;
}

TEST (DBusLoopBinding, CallsAndRepliesTravelThroughTheMessageLoopWithoutWaiting)
{
    LoopbackServer server;
    ASSERT_NE (server.server, nullptr);
    auto* client = connectTo (server);
    ASSERT_NE (client, nullptr);

    std::vector<std::string> replies;
    {
        kelvo::atspi::DBusLoopBinding clientLoop (*client);

        // Three calls queued at once: sending returns at once, replies come from the loop.
        for (const auto* member : { "First", "Second", "Third" })
            ASSERT_TRUE (sendCall (client, clientLoop, member, 5000, replies));
        EXPECT_TRUE (replies.empty()); // nothing was waited for

        EXPECT_TRUE (runLoopUntil ([&] { return replies.size() == 3; }));
        EXPECT_EQ (replies, (std::vector<std::string> { "First", "Second", "Third" }));
        EXPECT_EQ (server.callsAnswered, 3);
    }

    dbus_connection_close (client);
    dbus_connection_unref (client);
}

// A hung peer: libdbus gives up on the reply when its time-out fires, and in doing so removes
// that very time-out from the loop, while the loop is running its timer.
TEST (DBusLoopBinding, AnUnansweredCallEndsInATimeOutError)
{
    LoopbackServer server;
    ASSERT_NE (server.server, nullptr);
    auto* client = connectTo (server);
    ASSERT_NE (client, nullptr);

    std::vector<std::string> replies;
    {
        kelvo::atspi::DBusLoopBinding clientLoop (*client);
        ASSERT_TRUE (sendCall (client, clientLoop, LoopbackServer::neverAnswered, 20, replies));
        ASSERT_TRUE (sendCall (client, clientLoop, LoopbackServer::neverAnswered, 40, replies));

        EXPECT_TRUE (runLoopUntil ([&] { return replies.size() == 2; }));
        EXPECT_EQ (replies, (std::vector<std::string> { DBUS_ERROR_NO_REPLY, DBUS_ERROR_NO_REPLY }));
        EXPECT_EQ (server.callsSwallowed, 2);

        // The connection still works after its time-outs are gone.
        ASSERT_TRUE (sendCall (client, clientLoop, "After", 5000, replies));
        EXPECT_TRUE (runLoopUntil ([&] { return replies.size() == 3; }));
        EXPECT_EQ (replies.back(), "After");
    }

    dbus_connection_close (client);
    dbus_connection_unref (client);
}

// The binding may go away with a call still waiting for its reply: its timer goes with it and
// never fires into the freed binding.
TEST (DBusLoopBinding, GoingAwayWithACallPendingLeavesNoTimerBehind)
{
    LoopbackServer server;
    ASSERT_NE (server.server, nullptr);
    auto* client = connectTo (server);
    ASSERT_NE (client, nullptr);

    std::vector<std::string> replies;
    {
        auto clientLoop = std::make_unique<kelvo::atspi::DBusLoopBinding> (*client);
        ASSERT_TRUE (sendCall (client, *clientLoop, LoopbackServer::neverAnswered, 20, replies));
        EXPECT_TRUE (runLoopUntil ([&] { return server.callsSwallowed == 1; }));
        clientLoop.reset();

        // Well past the time-out: nothing fires, and nothing is dispatched without a loop.
        int spins = 0;
        runLoopUntil ([&] { return ++spins > 200; });
        EXPECT_TRUE (replies.empty());
    }

    dbus_connection_close (client);
    dbus_connection_unref (client);
}
} // namespace
