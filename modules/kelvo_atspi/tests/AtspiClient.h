/*
 * Lets tests speak to an AtspiObjectServer in real D-Bus messages without a connection: a call is
 * built, handed straight to replyTo, and the answer is wrapped in a Reply. Client::call does this
 * in one go for plain arguments, while a test that needs a variant in the body appends to the
 * message from newCall and then passes it to send. The static readers unpack a Reply and give an
 * empty list for an error. Ownership moves with the messages: send releases the call and Reply
 * releases the answer.
 */
#pragma once

#include "kelvo_atspi/server/AtspiObjectServer.h"

#include <dbus/dbus.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kelvo::atspi::test
{
// A reply (or error) from the server, freed with it.
struct Reply
{
    // Takes over the caller's reference rather than adding one, so the message must not be
    // unreferenced elsewhere.
    explicit Reply (DBusMessage* m) : message (m) {}
    ~Reply()
    {
        if (message != nullptr)
            dbus_message_unref (message);
    }
    // A copy would release the same message a second time; replies are passed around by unique_ptr
    // instead.
    Reply (const Reply&) = delete;

    bool isError() const { return dbus_message_get_type (message) == DBUS_MESSAGE_TYPE_ERROR; }
    std::string errorName() const { return isError() ? dbus_message_get_error_name (message) : ""; }

    DBusMessage* message;
};

// Calls into an object server as a client on the bus would, without a bus.
class Client
{
public:
    explicit Client (AtspiObjectServer& s) : server (s) {}

    // A call as it arrives from a bus: it carries a serial for the reply to answer.
    static DBusMessage* newCall (const std::string& path, const char* interface, const char* member)
    {
        auto* message = dbus_message_new_method_call (nullptr, path.c_str(), interface, member);
        // A connection normally gives out the serial on sending. Nothing is sent here, and libdbus
        // treats zero as no serial, so a non-zero one is set by hand.
        dbus_message_set_serial (message, 7);
        return message;
    }

    // Uses up the message: the caller must not touch or unref it afterwards.
    std::unique_ptr<Reply> send (DBusMessage* message)
    {
        auto reply = std::make_unique<Reply> (server.replyTo (*message));
        dbus_message_unref (message);
        return reply;
    }

    // The arguments are libdbus pairs of a type code and the address of a value, so a string is
    // passed as the address of a char pointer and not as the pointer itself.
    template <typename... Args>
    std::unique_ptr<Reply> call (const std::string& path, const char* interface, const char* member, Args... args)
    {
        auto* message = newCall (path, interface, member);
        // The list must end in DBUS_TYPE_INVALID. A call without arguments skips the append and
        // keeps an empty body.
        if constexpr (sizeof...(args) > 0)
            dbus_message_append_args (message, args..., DBUS_TYPE_INVALID);
        return send (message);
    }

    // Properties.Get of a basic-typed property.
    template <typename T>
    T property (const std::string& path, const char* interface, const char* name, int type)
    {
        const auto reply = call (path, DBUS_INTERFACE_PROPERTIES, "Get", DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name);
        T value {};
        DBusMessageIter iter, variant;
        if (reply->isError() || ! dbus_message_iter_init (reply->message, &iter))
            throw std::runtime_error (std::string ("no property ") + name + ": " + reply->errorName());
        dbus_message_iter_recurse (&iter, &variant);
        // get_basic writes as many bytes as the type in the message takes, whatever it is given,
        // so the type is checked first. T must be the C type that belongs to the type code.
        if (dbus_message_iter_get_arg_type (&variant) != type)
            throw std::runtime_error (std::string ("property of another type: ") + name);
        dbus_message_iter_get_basic (&variant, &value);
        return value;
    }

    std::string stringProperty (const std::string& path, const char* interface, const char* name)
    {
        return property<const char*> (path, interface, name, DBUS_TYPE_STRING);
    }

    // The paths in a reply's first argument, an array of "(so)" references.
    static std::vector<std::string> referencedPaths (const Reply& reply)
    {
        std::vector<std::string> paths;
        DBusMessageIter iter, array;
        if (reply.isError() || ! dbus_message_iter_init (reply.message, &iter) || dbus_message_iter_get_arg_type (&iter) != DBUS_TYPE_ARRAY)
            return paths;
        // An empty array shows DBUS_TYPE_INVALID at once, so the loop body never runs and the list
        // stays empty.
        for (dbus_message_iter_recurse (&iter, &array); dbus_message_iter_get_arg_type (&array) == DBUS_TYPE_STRUCT;
             dbus_message_iter_next (&array))
        {
            DBusMessageIter reference;
            const char* objectPath = nullptr;
            dbus_message_iter_recurse (&array, &reference);
            // Steps over the "s" of "(so)", the bus name, to reach the object path.
            dbus_message_iter_next (&reference);
            dbus_message_iter_get_basic (&reference, &objectPath);
            paths.emplace_back (objectPath);
        }
        return paths;
    }

    // The strings of a reply's first argument, an array of "s".
    static std::vector<std::string> strings (const Reply& reply)
    {
        char** names = nullptr;
        int count = 0;
        std::vector<std::string> result;
        if (! reply.isError()
            && dbus_message_get_args (reply.message, nullptr, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &names, &count, DBUS_TYPE_INVALID))
        {
            // libdbus allocated this array, so its strings are copied into the result before the
            // array is freed.
            result.assign (names, names + count);
            dbus_free_string_array (names);
        }
        return result;
    }

private:
    AtspiObjectServer& server;
};
} // namespace kelvo::atspi::test
