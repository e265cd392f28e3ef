/*
 * Drives the object server from the client's side over a synthetic window of controls, covering
 * the tree, the offered interfaces, call routing, properties and actions. Each test sends D-Bus
 * calls through the fixture's client and compares the replies with the controls' own state or with
 * a table of expectations. The helpers turn replies into paths or key sets, with failures as text
 * that no correct answer contains. Button actions take effect through the message queue, so their
 * results are read after it has been run.
 */
#include "SyntheticTree.h"

#include "kelvo_atspi/protocol/AtspiConstants.h"

#include <cstring>
#include <optional>
#include <set>

namespace kelvo::atspi::test
{
namespace
{
constexpr const char* unknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* unknownObject = "org.freedesktop.DBus.Error.UnknownObject";
constexpr const char* unknownProperty = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr const char* invalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

using ObjectServer = SyntheticTree;

// The path of the one "(so)" reference a reply holds.
std::string referencedPath (const Reply& reply)
{
    // The outer type is checked before going in, because recursing into something that is not a
    // container is an error in libdbus. The text returned otherwise cannot equal a real path, so a
    // comparison fails with a readable message.
    DBusMessageIter iter, reference;
    const char* path = nullptr;
    if (reply.isError() || ! dbus_message_iter_init (reply.message, &iter) || dbus_message_iter_get_arg_type (&iter) != DBUS_TYPE_STRUCT)
        return "(no reference)";
    dbus_message_iter_recurse (&iter, &reference);
    // The bus name comes first in the pair; the path is the second member.
    dbus_message_iter_next (&reference);
    dbus_message_iter_get_basic (&reference, &path);
    return path;
}

TEST_F (ObjectServer, TheTreeShowsEveryControlOnceNamedAndNothingNameless)
{
    const std::string root = rootPath;
    EXPECT_EQ (client.stringProperty (root, accessibleInterface, "Name"), "Synthetic app");
    const auto windows = Client::referencedPaths (*client.call (root, accessibleInterface, "GetChildren"));
    // ASSERT, because the rest of the test indexes windows[0].
    ASSERT_EQ (windows, std::vector<std::string> { pathOf (window) });
    // A window with no title of its own is named after the application it belongs to.
    EXPECT_EQ (client.stringProperty (windows[0], accessibleInterface, "Name"), "Synthetic app");

    std::vector<std::string> names;
    const auto controls = Client::referencedPaths (*client.call (windows[0], accessibleInterface, "GetChildren"));
    for (const auto& path : controls)
        names.push_back (client.stringProperty (path, accessibleInterface, "Name"));
    // Comparing the whole list in order catches a missing control, a repeated one, a nameless
    // extra and a wrong order at once.
    EXPECT_EQ (names, (std::vector<std::string> { "Level", "Choice A", "Choice B", "Switch", "Push", "Caption text", "Entry" }));
    EXPECT_EQ (client.property<std::int32_t> (windows[0], accessibleInterface, "ChildCount", DBUS_TYPE_INT32), (int) names.size());

    // Goes both ways for each control: the child must report position i, and asking the window for
    // child i must lead back to the same path.
    for (size_t i = 0; i < controls.size(); ++i)
    {
        // Starts at a value that is no valid index, so an untouched variable cannot pass for
        // position 0.
        std::int32_t index = -1;
        const auto reply = client.call (controls[i], accessibleInterface, "GetIndexInParent");
        ASSERT_TRUE (dbus_message_get_args (reply->message, nullptr, DBUS_TYPE_INT32, &index, DBUS_TYPE_INVALID));
        EXPECT_EQ (index, (int) i) << names[i];
        std::int32_t childIndex = (std::int32_t) i;
        EXPECT_EQ (referencedPath (*client.call (windows[0], accessibleInterface, "GetChildAtIndex", DBUS_TYPE_INT32, &childIndex)),
                   controls[i]);
    }
}

TEST_F (ObjectServer, EachControlOffersTheInterfacesOfWhatItIs)
{
    using V = std::vector<std::string>;
    // The lists are compared in order, so each row also fixes the sequence in which an object
    // names its interfaces. The caption is the plain case, with nothing beyond Accessible and
    // Component.
    const struct
    {
        std::string path;
        V interfaces;
    } cases[] = {
        { pathOf (level), { accessibleInterface, componentInterface, valueInterface } },
        { pathOf (push), { accessibleInterface, componentInterface, actionInterface } },
        { pathOf (toggle), { accessibleInterface, componentInterface, actionInterface } },
        { pathOf (entry), { accessibleInterface, componentInterface, textInterface } },
        { pathOf (caption), { accessibleInterface, componentInterface } },
        { rootPath, { accessibleInterface, applicationInterface } },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (Client::strings (*client.call (c.path, accessibleInterface, "GetInterfaces")), c.interfaces) << c.path;

        // Introspection tells of the same interfaces, and of the two every object has.
        const auto reply = client.call (c.path, introspectableInterface, "Introspect");
        const char* xml = "";
        ASSERT_TRUE (dbus_message_get_args (reply->message, nullptr, DBUS_TYPE_STRING, &xml, DBUS_TYPE_INVALID)) << c.path;
        // The XML is expected to list the offered interfaces in the same order, followed by the
        // two common ones.
        auto expected = c.interfaces;
        expected.insert (expected.end(), { propertiesInterface, introspectableInterface });
        std::vector<std::string> named;
        // Each turn finds the next marker, moves past it and takes the text up to the closing
        // quote, so interface name="org.a11y.atspi.Value" gives org.a11y.atspi.Value. The search
        // goes on from there until strstr returns null, which ends the loop.
        for (const char* at = xml; (at = std::strstr (at, "interface name=\"")) != nullptr;)
        {
            at += std::strlen ("interface name=\"");
            named.emplace_back (at, std::strchr (at, '"'));
        }
        EXPECT_EQ (named, expected) << c.path;
    }
}

TEST_F (ObjectServer, EachCallGoesToTheTableOfTheInterfaceItNames)
{
    const auto slider = pathOf (level), button = pathOf (push), text = pathOf (entry);
    const std::string none;
    // A member is matched together with its arguments, so GetExtents without its UINT32 is as
    // unknown as a member that does not exist. The same rule decides GetAttributes on the entry:
    // without an argument it is answered when no interface is named, but not when Text is.
    const struct
    {
        std::string path;
        std::string interface; // empty: the call names none
        const char* member;
        std::optional<std::uint32_t> argument; // one UINT32, for the calls that take one
        const char* error;                     // nullptr: answered
    } cases[] = {
        { slider, accessibleInterface, "GetRole", {}, nullptr },
        { slider, none, "GetRole", {}, nullptr },                     // the first offered interface that has it
        { slider, valueInterface, "GetRole", {}, unknownMethod },     // a member of another interface
        { slider, actionInterface, "GetActions", {}, unknownMethod }, // an interface it does not offer
        { button, actionInterface, "GetActions", {}, nullptr },
        { slider, componentInterface, "GetExtents", {}, unknownMethod }, // its argument missing
        { slider, componentInterface, "GetExtents", 0u, nullptr },
        { text, textInterface, "GetCharacterCount", {}, unknownMethod },
        { text, none, "GetAttributes", {}, nullptr }, // Accessible's, which takes no offset
        { text, textInterface, "GetAttributes", {}, unknownMethod },
        { rootPath, applicationInterface, "GetLocale", {}, nullptr },
        { rootPath, componentInterface, "GetExtents", 0u, unknownMethod },
        { cachePath, cacheInterface, "GetItems", {}, nullptr },
        { cachePath, accessibleInterface, "GetRole", {}, unknownMethod },
        { slider, propertiesInterface, "Frobnicate", {}, unknownMethod },
        { "/org/a11y/atspi/accessible/9999", accessibleInterface, "GetRole", {}, unknownObject },
    };
    for (const auto& c : cases)
    {
        auto* message = Client::newCall (c.path, c.interface.empty() ? nullptr : c.interface.c_str(), c.member);
        // Tests whether there is an argument and not its value, so 0u is still sent. libdbus needs
        // the address of the number inside the optional.
        if (c.argument)
            dbus_message_append_args (message, DBUS_TYPE_UINT32, &*c.argument, DBUS_TYPE_INVALID);
        const auto reply = client.send (message);
        // errorName is empty for a normal reply, so an empty string stands for answered.
        EXPECT_EQ (reply->errorName(), c.error != nullptr ? c.error : "") << c.interface << "." << c.member << " on " << c.path;
    }
}

// Properties.GetAll's keys.
std::set<std::string> keysOf (const Reply& reply)
{
    // A set, because the order of the properties in the dictionary does not matter to a client.
    std::set<std::string> keys;
    DBusMessageIter iter, array;
    // An error becomes a key of its own. Otherwise it would look like an empty dictionary, and the
    // rows that expect no keys would pass on a failed call.
    if (reply.isError() || ! dbus_message_iter_init (reply.message, &iter))
        return { "(error " + reply.errorName() + ")" };
    for (dbus_message_iter_recurse (&iter, &array); dbus_message_iter_get_arg_type (&array) == DBUS_TYPE_DICT_ENTRY;
         dbus_message_iter_next (&array))
    {
        DBusMessageIter entry;
        const char* key = nullptr;
        dbus_message_iter_recurse (&array, &entry);
        dbus_message_iter_get_basic (&entry, &key);
        keys.insert (key);
    }
    return keys;
}

TEST_F (ObjectServer, GetAllAnswersEveryPropertyOfAnOfferedInterfaceAndNothingOfOthers)
{
    using S = std::set<std::string>;
    // Asking for an interface the object does not offer must give an empty dictionary and not an
    // error, as for Value on the push button and Component on the root.
    const struct
    {
        std::string path;
        const char* interface;
        S keys;
    } cases[] = {
        { pathOf (level), accessibleInterface, { "Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId" } },
        { pathOf (level), valueInterface, { "MinimumValue", "MaximumValue", "MinimumIncrement", "CurrentValue", "Text" } },
        { pathOf (push), actionInterface, { "NActions" } },
        { pathOf (entry), textInterface, { "CharacterCount", "CaretOffset" } },
        { pathOf (push), valueInterface, {} },
        { rootPath, applicationInterface, { "ToolkitName", "Version", "AtspiVersion", "Id" } },
        { rootPath, componentInterface, {} },
    };
    for (const auto& c : cases)
    {
        // libdbus reads a string argument through the address of a char pointer, hence the local
        // variable.
        const char* interface = c.interface;
        EXPECT_EQ (keysOf (*client.call (c.path, propertiesInterface, "GetAll", DBUS_TYPE_STRING, &interface)), c.keys)
            << c.interface << " on " << c.path;
    }
    EXPECT_EQ (client.stringProperty (pathOf (level), valueInterface, "Text"), "2.5 dB");
    EXPECT_EQ (client.stringProperty (pathOf (push), accessibleInterface, "Description"), "Pushes");
    EXPECT_EQ (client.property<std::int32_t> (pathOf (entry), textInterface, "CharacterCount", DBUS_TYPE_INT32), 5);
}

// Properties.Set with a value of one basic type.
template <typename T>
std::unique_ptr<Reply> setProperty (Client& client, const std::string& path, const char* interface, const char* name, int type,
                                    const char* signature, T value)
{
    // The body is "ssv". dbus_message_append_args cannot write a variant, so it is put together
    // with iterators.
    auto* message = Client::newCall (path, propertiesInterface, "Set");
    DBusMessageIter iter, variant;
    dbus_message_iter_init_append (message, &iter);
    dbus_message_iter_append_basic (&iter, DBUS_TYPE_STRING, &interface);
    dbus_message_iter_append_basic (&iter, DBUS_TYPE_STRING, &name);
    // The signature, the type code and T describe the same type and must agree, for example "d",
    // DBUS_TYPE_DOUBLE and double.
    dbus_message_iter_open_container (&iter, DBUS_TYPE_VARIANT, signature, &variant);
    dbus_message_iter_append_basic (&variant, type, &value);
    dbus_message_iter_close_container (&iter, &variant);
    return client.send (message);
}

TEST_F (ObjectServer, OnlyWritablePropertiesCanBeSetAndOnlyWithTheirType)
{
    const auto slider = pathOf (level);
    EXPECT_EQ (setProperty (client, slider, valueInterface, "CurrentValue", DBUS_TYPE_DOUBLE, "d", 5.0)->errorName(), "");
    EXPECT_DOUBLE_EQ (level.getValue(), 5.0);
    // The property is writable, but its setter reads nothing except a double, so the INT32 is
    // refused before it gets to the slider.
    EXPECT_EQ (setProperty (client, slider, valueInterface, "CurrentValue", DBUS_TYPE_INT32, "i", 3)->errorName(), invalidArgs);
    // Text and Name have no setter, so even a well-formed value is refused. The push button below
    // has no Value interface at all, and the error is the same.
    EXPECT_EQ (setProperty (client, slider, valueInterface, "Text", DBUS_TYPE_DOUBLE, "d", 1.0)->errorName(), invalidArgs);
    EXPECT_EQ (setProperty (client, slider, accessibleInterface, "Name", DBUS_TYPE_DOUBLE, "d", 1.0)->errorName(), invalidArgs);
    EXPECT_EQ (setProperty (client, pathOf (push), valueInterface, "CurrentValue", DBUS_TYPE_DOUBLE, "d", 1.0)->errorName(), invalidArgs);
    // Still the 5.0 set at the start: none of the refused calls, which carried 3 and 1.0, has
    // moved the slider.
    EXPECT_DOUBLE_EQ (level.getValue(), 5.0);

    // The registry numbers the application.
    EXPECT_EQ (setProperty (client, rootPath, applicationInterface, "Id", DBUS_TYPE_INT32, "i", 42)->errorName(), "");
    EXPECT_EQ (client.property<std::int32_t> (rootPath, applicationInterface, "Id", DBUS_TYPE_INT32), 42);

    const char* interface = accessibleInterface;
    const char* missing = "NoSuchProperty";
    // Reading a property that does not exist has its own error, unlike the refused writes above.
    EXPECT_EQ (client.call (slider, propertiesInterface, "Get", DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &missing)->errorName(),
               unknownProperty);
}

TEST_F (ObjectServer, ActionsPressAndToggleTheControls)
{
    // Index 0, the first action of a control; a variable because libdbus takes its address. The
    // lambda below uses it too.
    std::int32_t first = 0;
    const auto names = [&] (juce::Component& c) {
        const auto reply = client.call (pathOf (c), actionInterface, "GetName", DBUS_TYPE_INT32, &first);
        const char* name = "";
        dbus_message_get_args (reply->message, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
        // Copies the text while the reply that owns it is still alive.
        return std::string (name);
    };
    EXPECT_EQ (names (push), "press");
    EXPECT_EQ (names (toggle), "toggle");
    // A radio choice offers "press" where the switch offers "toggle", although both are buttons
    // with an on and off state.
    EXPECT_EQ (names (choiceB), "press");

    for (auto* c : std::initializer_list<juce::Component*> { &toggle, &choiceB })
    {
        // No interface is named, so this also shows that DoAction is found among the ones the
        // control offers.
        const auto reply = client.call (pathOf (*c), nullptr, "DoAction", DBUS_TYPE_INT32, &first);
        // Starts as the opposite of what is expected, as does the TRUE further down, so a value
        // that was never written cannot pass.
        dbus_bool_t done = FALSE;
        ASSERT_TRUE (dbus_message_get_args (reply->message, nullptr, DBUS_TYPE_BOOLEAN, &done, DBUS_TYPE_INVALID));
        EXPECT_TRUE (done);
    }
    // DoAction answers before the click has taken effect, so the queue has to be run before the
    // states are read.
    dispatchPendingMessages();
    EXPECT_TRUE (toggle.getToggleState());
    EXPECT_TRUE (choiceB.getToggleState());
    // Nothing was sent to this button: choosing B turned it off through their radio group.
    EXPECT_FALSE (choiceA.getToggleState());

    // An index past the last action is not a D-Bus error; the call is answered normally, with
    // false.
    std::int32_t past = 5;
    const auto reply = client.call (pathOf (push), actionInterface, "DoAction", DBUS_TYPE_INT32, &past);
    dbus_bool_t done = TRUE;
    ASSERT_TRUE (dbus_message_get_args (reply->message, nullptr, DBUS_TYPE_BOOLEAN, &done, DBUS_TYPE_INVALID));
    EXPECT_FALSE (done);
}
} // namespace
} // namespace kelvo::atspi::test
