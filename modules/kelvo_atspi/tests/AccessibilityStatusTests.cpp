/*
 * Checks the two steps that decide whether to be on the accessibility bus: readStatus turns one
 * D-Bus message into a reading, and StatusTracker turns a run of readings into connect, disconnect
 * or nothing. The tracker test feeds readings written by hand to one tracker per sequence, so
 * state carries from step to step but not between sequences. The reading test builds libdbus
 * messages in memory from a table, with no connection involved. In both, an empty optional means
 * that the message did not tell of the property, which is not the same as false.
 */
#include "kelvo_atspi/bridge/AccessibilityStatus.h"
#include "kelvo_atspi/dbus/MessageBuilder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace atspi = kelvo::atspi;
namespace dbus = kelvo::atspi::dbus;

namespace
{
using Change = atspi::StatusTracker::Change;
// An unset flag leaves the tracker's last known value in place. After { true, unset }, { unset,
// true }, { unset, false } the first flag still counts as on, so nothing is disconnected until {
// false, unset } arrives.
constexpr auto unset = std::nullopt;

std::string describe (const std::optional<bool>& value) { return value ? (*value ? "true" : "false") : "-"; }

//==============================================================================
// Each step is one reading (a GetAll reply or a PropertiesChanged signal) and what it must cause.
TEST (AtspiStatusTracker, JoinsWhenEitherTurnsOnAndLeavesOnlyWhenBothAreOff)
{
    struct Step
    {
        std::optional<bool> isEnabled, screenReader;
        Change expected;
    };
    // The wanted state is the OR of the two flags, and a change is expected where that OR flips.
    // For { true, true }, { false, unset }, { unset, false } the flags go true/true, false/true,
    // false/false: connect, none, disconnect.
    const std::vector<std::vector<Step>> sequences = {
        { { false, false, Change::none }, { true, unset, Change::connect }, { false, unset, Change::disconnect } },
        { { false, false, Change::none }, { unset, true, Change::connect }, { unset, false, Change::disconnect } },
        // Already on when the application starts.
        { { true, false, Change::connect }, { true, false, Change::none } },
        { { false, true, Change::connect } },
        // One of the two going off while the other stays on keeps the bus.
        { { true, true, Change::connect }, { false, unset, Change::none }, { unset, false, Change::disconnect } },
        { { true, unset, Change::connect }, { unset, true, Change::none }, { unset, false, Change::none }, { false, unset, Change::disconnect } },
        // A signal that names neither (another property changed) changes nothing.
        { { unset, unset, Change::none }, { true, unset, Change::connect }, { unset, unset, Change::none } },
        // Repeated readings are not changes.
        { { false, unset, Change::none }, { false, false, Change::none }, { true, true, Change::connect }, { true, true, Change::none }, { false, false, Change::disconnect }, { false, false, Change::none }, { true, unset, Change::connect } },
    };

    for (size_t s = 0; s < sequences.size(); ++s)
    {
        // A fresh tracker starts out as not connected, which is why a first reading of { false,
        // false } must cause nothing while a first { true, false } must connect.
        atspi::StatusTracker tracker;
        for (size_t i = 0; i < sequences[s].size(); ++i)
        {
            const auto& step = sequences[s][i];
            // update changes the tracker, so it runs exactly once per step. EXPECT rather than
            // ASSERT lets the later steps run after a mismatch, though they then build on a state
            // that may already differ.
            EXPECT_EQ (tracker.update ({ step.isEnabled, step.screenReader }), step.expected)
                << "sequence " << s << ", step " << i << ": IsEnabled " << describe (step.isEnabled)
                << ", ScreenReaderEnabled " << describe (step.screenReader);
        }
    }
}

//==============================================================================
// A property as the status service sends it: a name and a variant, normally boolean.
struct Property
{
    const char* name;
    int type; // DBUS_TYPE_BOOLEAN, or another to check it is ignored
    // For a type other than boolean this is sent as the integer 1 or 0, so a reader that skipped
    // the type check could take it for a real flag.
    bool on;
};

// Writes the "a{sv}" dictionary that a GetAll reply and a PropertiesChanged signal have in common.
// An empty list still writes an empty array, so the message keeps its signature.
void appendProperties (DBusMessageIter& iter, const std::vector<Property>& properties)
{
    dbus::Container array (iter, DBUS_TYPE_ARRAY, "{sv}");
    for (const auto& p : properties)
    {
        // The entry lives for one turn of the loop, so it ends before the next one is opened in
        // the same array; libdbus needs containers to be strictly nested.
        dbus::Container entry (*array, DBUS_TYPE_DICT_ENTRY, nullptr);
        dbus::appendString (*entry, p.name);
        // Whatever other type is named, the value goes out as an INT32; the type serves here as a
        // choice between boolean and not boolean.
        if (p.type == DBUS_TYPE_BOOLEAN)
            dbus::appendVariant (*entry, "b", [&] (DBusMessageIter& v) { dbus::appendBool (v, p.on); });
        else
            dbus::appendVariant (*entry, "i", [&] (DBusMessageIter& v) { dbus::appendInt (v, p.on ? 1 : 0); });
    }
}

// One row of the reading test: what goes into the message, then what must be read from it. Replies
// use neither member nor interface, so those rows leave both null.
struct MessageCase
{
    const char* what;
    int messageType;       // a GetAll reply, a signal or something else
    const char* member;    // the signal's member
    const char* interface; // the first argument of a signal: whose properties changed
    std::vector<Property> properties;
    std::optional<bool> isEnabled, screenReader;
};

// Returns a message that the caller owns and must unref. The body is "a{sv}" for a reply,
// "sa{sv}as" for a signal and "sa{sv}" for the rest.
DBusMessage* build (const MessageCase& c)
{
    DBusMessage* message = nullptr;
    if (c.messageType == DBUS_MESSAGE_TYPE_SIGNAL)
        message = dbus_message_new_signal ("/org/a11y/bus", DBUS_INTERFACE_PROPERTIES, c.member);
    else if (c.messageType == DBUS_MESSAGE_TYPE_METHOD_CALL)
        message = dbus_message_new_method_call ("org.a11y.Bus", "/org/a11y/bus", DBUS_INTERFACE_PROPERTIES, "Set");
    else
        message = dbus_message_new (c.messageType);

    DBusMessageIter iter;
    dbus_message_iter_init_append (message, &iter);
    // A GetAll reply holds the dictionary alone, since the caller knows which interface it asked
    // about. A signal has to name it first, and the method call and the error copy that layout to
    // look much like a signal.
    if (c.messageType != DBUS_MESSAGE_TYPE_METHOD_RETURN)
        dbus::appendString (iter, c.interface);
    appendProperties (iter, c.properties);
    // PropertiesChanged ends with the names of properties that changed without their value being
    // sent. None are listed, but the array must be there for the signature to be right.
    if (c.messageType == DBUS_MESSAGE_TYPE_SIGNAL)
        dbus::Container invalidated (iter, DBUS_TYPE_ARRAY, "s");
    return message;
}

TEST (AtspiStatusReading, OnlyTheStatusBooleansOfARepliedGetAllOrOfTheStatusSignal)
{
    constexpr int reply = DBUS_MESSAGE_TYPE_METHOD_RETURN, signal = DBUS_MESSAGE_TYPE_SIGNAL;
    const char* changed = "PropertiesChanged";
    const char* status = "org.a11y.Status";
    const Property enabledOn { "IsEnabled", DBUS_TYPE_BOOLEAN, true }, enabledOff { "IsEnabled", DBUS_TYPE_BOOLEAN, false };
    const Property readerOn { "ScreenReaderEnabled", DBUS_TYPE_BOOLEAN, true };
    const Property readerOff { "ScreenReaderEnabled", DBUS_TYPE_BOOLEAN, false };

    // The rows that expect unset twice mostly carry a perfectly readable "IsEnabled" of true, so
    // they pass only if the message is turned down for its kind, member, interface or value type.
    const MessageCase cases[] = {
        { "GetAll, both", reply, nullptr, nullptr, { enabledOff, readerOn }, false, true },
        { "GetAll, one", reply, nullptr, nullptr, { enabledOn }, true, unset },
        { "GetAll, empty", reply, nullptr, nullptr, {}, unset, unset },
        { "signal, IsEnabled", signal, changed, status, { enabledOn }, true, unset },
        { "signal, ScreenReaderEnabled", signal, changed, status, { readerOff }, unset, false },
        { "signal, both", signal, changed, status, { enabledOn, readerOn }, true, true },
        { "signal, unknown property beside", signal, changed, status, { { "Other", DBUS_TYPE_BOOLEAN, true }, readerOn }, unset, true },
        { "signal, not a boolean", signal, changed, status, { { "IsEnabled", DBUS_TYPE_INT32, true } }, unset, unset },
        { "signal of another interface", signal, changed, "org.a11y.Bus", { enabledOn, readerOn }, unset, unset },
        { "another signal", signal, "Changed", status, { enabledOn }, unset, unset },
        { "a method call", DBUS_MESSAGE_TYPE_METHOD_CALL, nullptr, status, { enabledOn }, unset, unset },
        { "an error", DBUS_MESSAGE_TYPE_ERROR, nullptr, status, { enabledOn }, unset, unset },
    };

    for (const auto& c : cases)
    {
        auto* message = build (c);
        ASSERT_NE (message, nullptr) << c.what;
        // The reading holds plain optional booleans, so the message can be released before the
        // comparison, and a failed expectation does not leak it.
        const auto reading = atspi::readStatus (*message);
        dbus_message_unref (message);
        EXPECT_EQ (reading.isEnabled, c.isEnabled) << c.what;
        EXPECT_EQ (reading.screenReaderEnabled, c.screenReader) << c.what;
    }
}
} // namespace
