/*
 * Drives the AT-SPI object server of a real editor with D-Bus messages that never cross a bus: a
 * test builds a method call, the server makes the reply, and the test unpacks it. The fixtures
 * stack up: the activation test uses the plain editor fixture, AtspiServer adds the server with a
 * client calling it directly, and AtspiEditorEvents adds an observer and a watch that record what
 * changing controls announce. Object paths tie the sides together: pathOf gives a component's
 * path, and later calls address the component by it. The editor must be on the desktop first,
 * because paths come from handlers.
 */
#include "EditorTestSupport.h"

#include "editor/EditorAccessibilityLink.h"
#include "engine/MeterMapping.h"
#include "kelvo_atspi/bridge/Activation.h"
#include "kelvo_atspi/bridge/EditorEventWatch.h"
#include "kelvo_atspi/mapping/AccessibleMapping.h"
#include "kelvo_atspi/protocol/AtspiConstants.h"
#include "kelvo_atspi/server/AtspiObjectServer.h"
#include "kelvo_atspi/tests/AtspiClient.h"
#include "processor/ParameterIds.h"

#include <dbus/dbus.h>

#include <limits>
#include <utility>

using namespace kelvo::test;
using kelvo::atspi::test::Reply;
namespace atspi = kelvo::atspi;

namespace
{
// Sets environment variables for one test and puts the old values back.
class ScopedEnvironment
{
public:
    // A null value removes the variable instead of setting it. Calling this twice for one name is
    // fine, as each call saves what it found.
    void set (const char* name, const char* value)
    {
        const char* old = std::getenv (name);
        // The old value is copied into a string here because the pointer from getenv may stop
        // being valid once setenv runs. An empty optional means the variable did not exist, which
        // differs from an empty value.
        saved.emplace_back (name, old != nullptr ? std::optional<std::string> (old) : std::nullopt);
        if (value != nullptr)
            setenv (name, value, 1);
        else
            unsetenv (name);
    }

    ~ScopedEnvironment()
    {
        // Backwards, so that the oldest saved value wins: with "x" set to "1" and then "2", the
        // list holds "x", "1", and restoring "1" first leaves "x" at the end.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it)
        {
            if (it->second)
                setenv (it->first.c_str(), it->second->c_str(), 1);
            else
                unsetenv (it->first.c_str());
        }
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

using AtspiActivationInEditor = EditorFixture;

TEST_F (AtspiActivationInEditor, AnEditorWithoutSessionBusOrWithAccessibilityOffCreatesNothing)
{
    // Each row leaves a single reason to stay inactive: the first asks for accessibility but has
    // no bus address, the second has an address but is switched off.
    const struct
    {
        const char* address;
        const char* setting;
    } cases[] = {
        { nullptr, "1" },
        { "unix:path=/nonexistent/kelvo-test-bus", "0" },
    };
    for (const auto& c : cases)
    {
        // Declared inside the loop, so one row's variables are put back before the next row
        // starts, and after its editor has been closed.
        ScopedEnvironment environment;
        environment.set ("DBUS_SESSION_BUS_ADDRESS", c.address);
        // The test program's main sets this to "0", so the first row has to raise it to "1";
        // otherwise the missing address would not be what is tested.
        environment.set ("KELVO_ACCESSIBILITY", c.setting);

        openEditor();
        EXPECT_FALSE (atspi::EditorAccessibilityLink::isBridgeActive()) << (c.address ? c.address : "(no bus)");
        // Closing the editor runs the other half of its life cycle, which must not start a bridge
        // either.
        editor.reset();
        EXPECT_FALSE (atspi::EditorAccessibilityLink::isBridgeActive());
    }
}

//==============================================================================
// The protocol layer without a bus: method calls in, replies out.
class AtspiServer : public EditorFixture,
                    protected kelvo::atspi::test::Client
{
protected:
    // The client's calls go to the fixture's server, made with the fixture below.
    AtspiServer() : Client (server) {}

    void SetUp() override
    {
        openEditor();
        editor->addToDesktop (0);
        editor->setVisible (true);
        // No connection, just a bus name for the server to put into the object references it
        // returns; childPaths checks that the same name comes back.
        server.setConnection (nullptr, ":1.42");
    }

    void TearDown() override
    {
        editor->removeFromDesktop();
        EditorFixture::TearDown();
    }

    // GetChildren answers with an array of structs, each holding a bus name and an object path.
    // The iterators go down one level at a time: message, array, struct.
    std::vector<std::string> childPaths (const std::string& path)
    {
        const auto reply = call (path, atspi::accessibleInterface, "GetChildren");
        std::vector<std::string> paths;
        DBusMessageIter iter, array;
        dbus_message_iter_init (reply->message, &iter);
        // At the end of the array the type is no longer a struct, so an empty array skips the loop
        // and gives an empty list.
        for (dbus_message_iter_recurse (&iter, &array); dbus_message_iter_get_arg_type (&array) == DBUS_TYPE_STRUCT;
             dbus_message_iter_next (&array))
        {
            DBusMessageIter reference;
            const char* busName = nullptr;
            const char* objectPath = nullptr;
            dbus_message_iter_recurse (&array, &reference);
            dbus_message_iter_get_basic (&reference, &busName);
            dbus_message_iter_next (&reference);
            dbus_message_iter_get_basic (&reference, &objectPath);
            EXPECT_STREQ (busName, ":1.42");
            // The string belongs to the reply message, so it is copied before the reply is
            // released.
            paths.emplace_back (objectPath);
        }
        return paths;
    }

    // The handler is dereferenced unchecked: the component has to be accessible and inside the
    // editor's window.
    std::string pathOf (juce::Component& c) { return server.pathOf (*c.getAccessibilityHandler()); }
    juce::Slider& sliderOf (Child knob) { return dynamic_cast<juce::Slider&> (*child (knob).getChildComponent (0)); }

    juce::Component* focusGrabbedOn = nullptr;
    // The server is built before SetUp opens the editor. The window list is therefore a callback
    // that reads the editor pointer when asked, not a fixed list. The second callback notes which
    // component a client moved the focus to.
    atspi::AtspiObjectServer server { { "Kelvo", "7.0.5", [this] { return std::vector<juce::Component*> { editor.get() }; },
                                        [this] (juce::AccessibilityHandler& h) { focusGrabbedOn = &h.getComponent(); } } };
};

TEST_F (AtspiServer, TheRootIsTheApplicationWithTheEditorWindowAsChild)
{
    const std::string root = atspi::rootPath;
    EXPECT_EQ (stringProperty (root, atspi::accessibleInterface, "Name"), "Kelvo");
    EXPECT_EQ (stringProperty (root, atspi::applicationInterface, "ToolkitName"), "JUCE");
    EXPECT_EQ (stringProperty (root, atspi::applicationInterface, "AtspiVersion"), "2.1");
    EXPECT_EQ (property<std::int32_t> (root, atspi::accessibleInterface, "ChildCount", DBUS_TYPE_INT32), 1);
    // The editor must have the same path whether it is reached from the root or through its own
    // handler, or clients would see two objects.
    EXPECT_EQ (childPaths (root), std::vector<std::string> { pathOf (*editor) });

    const auto role = call (root, atspi::accessibleInterface, "GetRole");
    std::uint32_t roleId = 0;
    ASSERT_TRUE (dbus_message_get_args (role->message, nullptr, DBUS_TYPE_UINT32, &roleId, DBUS_TYPE_INVALID));
    EXPECT_EQ (roleId, atspi::role::application);
}

TEST_F (AtspiServer, TheEditorListsEveryControlOnceAndNothingNameless)
{
    const auto paths = childPaths (pathOf (*editor));
    std::vector<std::string> names;
    for (const auto& path : paths)
        names.push_back (stringProperty (path, atspi::accessibleInterface, "Name"));

    // Counting instead of searching also catches duplicates. "Kelvo" here is a child of the
    // editor, not the editor window of the same name.
    for (const auto* expected : { "Kelvo", "compresor transparente", "Mode VCA", "Mode OPTO", "Mode FET", "Input", "Umbral", "Ratio",
                                  "Ataque", "Release", "Knee", "Ganancia", "Mix", "HPF det", "Auto release", "Auto gain",
                                  "Gain reduction", "Output level" })
        EXPECT_EQ (std::count (names.begin(), names.end(), expected), 1) << expected;
    // Neither empty frames nor the knobs' value boxes and captions show up as objects of their own.
    EXPECT_EQ (std::count (names.begin(), names.end(), ""), 0);
    // The list above has 18 names, each found once, so a total of 18 leaves no room for an
    // unexpected object. The knobs count once because MKnob's frame has the ignored role and its
    // caption label is not accessible.
    EXPECT_EQ (names.size(), 18u);

    // Each child knows its place.
    for (size_t i = 0; i < paths.size(); ++i)
    {
        // The index has to agree with the position in GetChildren, since clients combine the two
        // to walk between siblings.
        const auto reply = call (paths[i], atspi::accessibleInterface, "GetIndexInParent");
        std::int32_t index = -1;
        ASSERT_TRUE (dbus_message_get_args (reply->message, nullptr, DBUS_TYPE_INT32, &index, DBUS_TYPE_INVALID));
        EXPECT_EQ (index, (int) i) << names[i];
    }
}

TEST_F (AtspiServer, AKnobsValueIsReadAndSetThroughProperties)
{
    const auto umbral = pathOf (sliderOf (thresholdKnob));
    EXPECT_EQ (stringProperty (umbral, atspi::valueInterface, "Text"), "-18.00 dB");
    EXPECT_DOUBLE_EQ (property<double> (umbral, atspi::valueInterface, "MinimumValue", DBUS_TYPE_DOUBLE), -60.0);
    EXPECT_DOUBLE_EQ (property<double> (umbral, atspi::valueInterface, "MaximumValue", DBUS_TYPE_DOUBLE), 0.0);

    // Built by hand because Set takes a variant: the arguments are the interface, the property
    // name and the new value wrapped with its type.
    auto* message = newCall (umbral, "org.freedesktop.DBus.Properties", "Set");
    DBusMessageIter iter, variant;
    dbus_message_iter_init_append (message, &iter);
    const char* interface = atspi::valueInterface;
    const char* name = "CurrentValue";
    const double newValue = -30.0;
    dbus_message_iter_append_basic (&iter, DBUS_TYPE_STRING, &interface);
    dbus_message_iter_append_basic (&iter, DBUS_TYPE_STRING, &name);
    dbus_message_iter_open_container (&iter, DBUS_TYPE_VARIANT, "d", &variant);
    dbus_message_iter_append_basic (&variant, DBUS_TYPE_DOUBLE, &newValue);
    // The variant must be closed before the message is used; until then the message is incomplete.
    dbus_message_iter_close_container (&iter, &variant);
    const Reply set (server.replyTo (*message));
    // The message from newCall stays the test's own, so its reference is dropped once the reply
    // exists.
    dbus_message_unref (message);

    EXPECT_FALSE (set.isError()) << set.errorName();
    EXPECT_NEAR (processor.apvts.getRawParameterValue (kelvo::ids::threshold)->load(), -30.0f, 1e-3f);
    // Reading the text again shows that the set reached the slider too, not just the parameter.
    EXPECT_EQ (stringProperty (umbral, atspi::valueInterface, "Text"), "-30.00 dB");
}

// A meter's Value: the text a client reads carries the unit; the numbers are the bar's share.
TEST_F (AtspiServer, MetersServeTheirLevelsWithUnits)
{
    processor.gainReductionMeter = kelvo::gainReductionMeterValue (6.2f);
    processor.outputMeter = kelvo::outputMeterValue (juce::Decibels::decibelsToGain (-12.4f));
    // Runs one tick by hand, so the two values stored above reach the meters without waiting for
    // the timer. The call goes through the Timer base, where timerCallback is public.
    static_cast<juce::Timer&> (*editor).timerCallback();

    // The shares are worked out from the scales: 6.2 of 24 dB is about 0.258, and -12.4 lies 47.6
    // above -60, which is about 0.793 of 60 dB. Meter::getLevelText goes back the other way: -60 +
    // 0.793 * 60 gives -12.4.
    const struct
    {
        Child meter;
        const char* text;
        double share;
    } cases[] = {
        { reductionMeter, "6.2 dB", 6.2 / 24.0 },
        { outputLevelMeter, "-12.4 dBFS", 47.6 / 60.0 },
    };
    for (const auto& c : cases)
    {
        const auto path = pathOf (child (c.meter));
        EXPECT_EQ (stringProperty (path, atspi::valueInterface, "Text"), c.text);
        // The meter keeps its level as a float, so the share is compared with a small tolerance.
        // The maximum below is the fixed end of the 0..1 range and has to be exact.
        EXPECT_NEAR (property<double> (path, atspi::valueInterface, "CurrentValue", DBUS_TYPE_DOUBLE), c.share, 1e-5) << c.text;
        EXPECT_DOUBLE_EQ (property<double> (path, atspi::valueInterface, "MaximumValue", DBUS_TYPE_DOUBLE), 1.0) << c.text;

        // Screen readers look for a value's words in the "valuetext" attribute first.
        const auto attributes = atspi::attributesFor (*child (c.meter).getAccessibilityHandler());
        EXPECT_NE (std::find (attributes.begin(), attributes.end(), std::make_pair (juce::String ("valuetext"), juce::String (c.text))),
                   attributes.end())
            << c.text;
    }
}

TEST_F (AtspiServer, DoActionPressesAModeButton)
{
    const auto fet = pathOf (modeButton (2));
    EXPECT_EQ (stringProperty (fet, atspi::accessibleInterface, "Name"), "Mode FET");
    EXPECT_EQ (property<std::int32_t> (fet, atspi::actionInterface, "NActions", DBUS_TYPE_INT32), 1);

    // NActions is 1, so index 0 is the only one there is.
    std::int32_t index = 0;
    const auto reply = call (fet, atspi::actionInterface, "DoAction", DBUS_TYPE_INT32, &index);
    dbus_bool_t done = FALSE;
    ASSERT_TRUE (dbus_message_get_args (reply->message, nullptr, DBUS_TYPE_BOOLEAN, &done, DBUS_TYPE_INVALID));
    EXPECT_TRUE (done);
    dispatchPendingMessages(); // the click is delivered like a real one

    EXPECT_EQ ((int) processor.apvts.getRawParameterValue (kelvo::ids::mode)->load(), 2);
    // Both ends of the change are checked: the pressed button is on and the first one is off, as
    // in a radio group.
    EXPECT_TRUE (modeButton (2).getToggleState());
    EXPECT_FALSE (modeButton (0).getToggleState());
}

TEST_F (AtspiServer, GrabFocusReachesControlsThatTakeNoKeyboardFocus)
{
    // A meter never has the keyboard focus, yet a screen reader may move to it to hear it.
    auto& meter = child (reductionMeter);
    const auto reply = call (pathOf (meter), atspi::componentInterface, "GrabFocus");
    dbus_bool_t accepted = FALSE;
    ASSERT_TRUE (dbus_message_get_args (reply->message, nullptr, DBUS_TYPE_BOOLEAN, &accepted, DBUS_TYPE_INVALID));
    EXPECT_TRUE (accepted);
    // Two separate effects: the server's callback got the meter, and the meter's own handler now
    // reports itself focused, although the keyboard focus is not involved.
    EXPECT_EQ (focusGrabbedOn, &meter);
    EXPECT_TRUE (meter.getAccessibilityHandler()->getCurrentState().isFocused());
}

TEST_F (AtspiServer, InterfacesDependOnTheControl)
{
    const auto interfacesOf = [&] (juce::Component& c) {
        const auto reply = call (pathOf (c), atspi::accessibleInterface, "GetInterfaces");
        char** names = nullptr;
        int count = 0;
        std::vector<std::string> result;
        if (dbus_message_get_args (reply->message, nullptr, DBUS_TYPE_ARRAY, DBUS_TYPE_STRING, &names, &count, DBUS_TYPE_INVALID))
        {
            // libdbus allocates the array, so the names are copied out and the array is freed. An
            // error reply skips this block and returns an empty list, which fails the comparison.
            result.assign (names, names + count);
            dbus_free_string_array (names);
        }
        return result;
    };
    using V = std::vector<std::string>;
    // The order counts as well: the two interfaces common to these controls come first, then the
    // one for a value or for actions. The label has neither.
    EXPECT_EQ (interfacesOf (sliderOf (mixKnob)), (V { atspi::accessibleInterface, atspi::componentInterface, atspi::valueInterface }));
    EXPECT_EQ (interfacesOf (modeButton (0)), (V { atspi::accessibleInterface, atspi::componentInterface, atspi::actionInterface }));
    EXPECT_EQ (interfacesOf (child (titleLabel)), (V { atspi::accessibleInterface, atspi::componentInterface }));
}

TEST_F (AtspiServer, UnknownObjectsAndMethodsAreErrorsNotCrashes)
{
    auto doomed = std::make_unique<juce::ToggleButton> ("gone");
    doomed->setAccessible (true);
    editor->addAndMakeVisible (*doomed);
    // The path has to be taken while the button still exists, because it comes from the button's
    // handler.
    const auto path = pathOf (*doomed);
    // Destroying a JUCE component also removes it from its parent, so the editor keeps no pointer
    // to it. The client still holds the path, and using it must end in an error reply.
    doomed.reset();

    EXPECT_EQ (call (path, atspi::accessibleInterface, "GetRole")->errorName(), "org.freedesktop.DBus.Error.UnknownObject");
    EXPECT_EQ (call ("/org/a11y/atspi/accessible/4242", atspi::accessibleInterface, "GetRole")->errorName(),
               "org.freedesktop.DBus.Error.UnknownObject");
    // Here the object exists and the method does not, so the error name differs from the two
    // above.
    EXPECT_EQ (call (pathOf (child (titleLabel)), atspi::accessibleInterface, "NoSuchMethod")->errorName(),
               "org.freedesktop.DBus.Error.UnknownMethod");
    // A knob has no actions: the Action interface is not there to call.
    std::int32_t index = 0;
    EXPECT_TRUE (call (pathOf (sliderOf (mixKnob)), atspi::actionInterface, "DoAction", DBUS_TYPE_INT32, &index)->isError());
}

// Offsets, indexes and coordinates come from any client on the bus: the extremes of int32 are
// answered like any other value out of range, with no arithmetic that overflows on the way.
TEST_F (AtspiServer, ExtremeOffsetsAndCoordinatesAreAnsweredSafely)
{
    juce::TextEditor box;
    box.setText ("Umbral", false);
    box.setBounds (20, 20, 120, 24);
    editor->addAndMakeVisible (box);
    // A position away from the origin makes window and screen coordinates differ, so conversions
    // have a real offset to add to the extreme values.
    editor->setTopLeftPosition (40, 30);
    const auto path = pathOf (box);
    const auto text = atspi::textInterface;
    const std::uint32_t characters = 0, window = (std::uint32_t) atspi::CoordType::window;
    constexpr std::int32_t most = std::numeric_limits<std::int32_t>::max(), least = std::numeric_limits<std::int32_t>::min();

    // The text has 6 characters, at offsets 0 to 5. Anything below 0 gives an empty range at 0,
    // and anything from 6 up gives an empty range at 6; 5 is the last offset with a character, "l"
    // at 5..6.
    const struct
    {
        std::int32_t offset;
        const char* character;
        std::int32_t from, to;
    } offsets[] = {
        { most, "", 6, 6 },
        { least, "", 0, 0 },
        { -1, "", 0, 0 },
        { 0, "U", 0, 1 },
        { 5, "l", 5, 6 },
        { 6, "", 6, 6 },
    };
    for (const auto& o : offsets)
    {
        auto offset = o.offset;
        const auto reply = call (path, text, "GetStringAtOffset", DBUS_TYPE_INT32, &offset, DBUS_TYPE_UINT32, &characters);
        const char* string = nullptr;
        std::int32_t from = -1, to = -1;
        ASSERT_TRUE (dbus_message_get_args (reply->message, nullptr, DBUS_TYPE_STRING, &string, DBUS_TYPE_INT32, &from,
                                            DBUS_TYPE_INT32, &to, DBUS_TYPE_INVALID))
            << o.offset << " " << reply->errorName();
        EXPECT_STREQ (string, o.character) << o.offset;
        EXPECT_EQ (from, o.from) << o.offset;
        EXPECT_EQ (to, o.to) << o.offset;

        const auto character = call (path, text, "GetCharacterAtOffset", DBUS_TYPE_INT32, &offset);
        std::int32_t code = -1;
        ASSERT_TRUE (dbus_message_get_args (character->message, nullptr, DBUS_TYPE_INT32, &code, DBUS_TYPE_INVALID));
        // With no character at the offset the code is 0; at offset 0 it is that of "U", 85.
        EXPECT_EQ (code, *o.character == 0 ? 0 : (std::int32_t) *o.character) << o.offset;

        // What matters for these two calls is that they answer without an error; the returned
        // rectangle and caret position are not checked.
        EXPECT_FALSE (call (path, text, "GetCharacterExtents", DBUS_TYPE_INT32, &offset, DBUS_TYPE_UINT32, &window)->isError());
        EXPECT_FALSE (call (path, text, "SetCaretOffset", DBUS_TYPE_INT32, &offset)->isError());
    }

    // Clamped to the text, the first pair becomes 0..6 and gives the whole word. The reversed pair
    // and the pair beyond the end give an empty string, which is why the expectation depends on
    // the start alone.
    for (auto [start, end] : { std::pair { least, most }, std::pair { most, least }, std::pair { most, most } })
    {
        const auto reply = call (path, text, "GetText", DBUS_TYPE_INT32, &start, DBUS_TYPE_INT32, &end);
        const char* string = nullptr;
        ASSERT_TRUE (dbus_message_get_args (reply->message, nullptr, DBUS_TYPE_STRING, &string, DBUS_TYPE_INVALID));
        EXPECT_STREQ (string, start == least ? "Umbral" : "");
        EXPECT_FALSE (call (path, text, "GetRangeExtents", DBUS_TYPE_INT32, &start, DBUS_TYPE_INT32, &end,
                            DBUS_TYPE_UINT32, &window)
                          ->isError());
    }

    // Points far off every screen, in window and parent coordinates, which add positions.
    for (const std::uint32_t coordType : { 0u, 1u, 2u })
        for (auto [x, y] : { std::pair { most, most }, std::pair { least, least }, std::pair { most, least } })
        {
            const auto contains = call (path, atspi::componentInterface, "Contains", DBUS_TYPE_INT32, &x,
                                        DBUS_TYPE_INT32, &y, DBUS_TYPE_UINT32, &coordType);
            dbus_bool_t inside = TRUE;
            ASSERT_TRUE (dbus_message_get_args (contains->message, nullptr, DBUS_TYPE_BOOLEAN, &inside, DBUS_TYPE_INVALID));
            EXPECT_FALSE (inside) << x << ", " << y << " in coordinates " << coordType;
            // Asked of the editor and not the text box, since the lookup starts at a container and
            // searches its children.
            EXPECT_FALSE (call (pathOf (*editor), atspi::componentInterface, "GetAccessibleAtPoint", DBUS_TYPE_INT32, &x,
                                DBUS_TYPE_INT32, &y, DBUS_TYPE_UINT32, &coordType)
                              ->isError());
            EXPECT_FALSE (call (path, text, "GetOffsetAtPoint", DBUS_TYPE_INT32, &x, DBUS_TYPE_INT32, &y,
                                DBUS_TYPE_UINT32, &coordType)
                              ->isError());
        }

    // The box ends with the test body while the editor lives on until TearDown, so it is taken out
    // first.
    editor->removeChildComponent (&box);
}
} // namespace

namespace
{
//==============================================================================
// What the controls' own listeners turn into events, whatever moved them.
class AtspiEditorEvents : public AtspiServer
{
protected:
    void SetUp() override
    {
        // The base comes first, because the watch needs an open editor and a server that has its
        // bus name.
        AtspiServer::SetUp();
        server.setEventObserver ([this] (const atspi::AtspiObjectServer::EventRecord& e) {
            // One string for an event keeps the expectations short: "StateChanged:checked:1@Mode
            // FET" is the member, the detail, its number and the control's name.
            events.push_back (e.member + ":" + e.detail + ":" + std::to_string (e.detail1) + "@" + nameAt (e.path));
        });
        watch = std::make_unique<atspi::EditorEventWatch> (*editor, server, [this] { ++windowChecks; });
    }

    void TearDown() override
    {
        // The watch was built on the editor and the server, so it goes before the base takes the
        // editor off the desktop.
        watch.reset();
        AtspiServer::TearDown();
    }

    std::string nameAt (const std::string& path)
    {
        // Goes back from path to component when the event arrives, so a renamed control is
        // recorded under its new name. A path without a component or handler gives "?" instead of
        // a null dereference.
        auto* component = server.objects().componentFor (path);
        auto* handler = component != nullptr ? component->getAccessibilityHandler() : nullptr;
        return handler != nullptr ? handler->getTitle().toStdString() : "?";
    }

    std::vector<std::string> events;
    int windowChecks = 0;
    std::unique_ptr<atspi::EditorEventWatch> watch;
};

TEST_F (AtspiEditorEvents, AutomationAndLoadedStateMoveKnobsAndButtonsAudibly)
{
    // As a host automates: from the parameter, not from the editor.
    auto& threshold = parameter (kelvo::ids::threshold);
    // setValueNotifyingHost expects the normalised 0..1 value, so the decibels are converted
    // first. The event is expected straight away, without dispatching messages.
    threshold.setValueNotifyingHost (threshold.convertTo0to1 (-24.0f));
    EXPECT_EQ (events, (std::vector<std::string> { "PropertyChange:accessible-value:0@Umbral" }));

    // As a loaded state does: mode FET and auto release on. Toggle states are reported once
    // settled, so the order among the buttons is the buttons' order.
    events.clear();
    // Edits a copy and swaps it in whole, so both changes arrive together, as with a saved
    // session. The state holds plain values, so 2 is the mode's index and not a normalised number;
    // the null pointers mean no undo manager.
    auto state = processor.apvts.copyState();
    state.getChildWithProperty ("id", kelvo::ids::mode).setProperty ("value", 2, nullptr);
    state.getChildWithProperty ("id", kelvo::ids::autoRel).setProperty ("value", 1, nullptr);
    processor.apvts.replaceState (state);
    // Toggle states are reported from a later message, so the queue must run before the events are
    // counted.
    dispatchPendingMessages();

    const auto has = [&] (const char* e) { return std::count (events.begin(), events.end(), e) == 1; };
    EXPECT_TRUE (has ("StateChanged:checked:0@Mode VCA"));
    EXPECT_TRUE (has ("StateChanged:checked:1@Mode FET"));
    EXPECT_TRUE (has ("StateChanged:checked:1@Auto release"));
    // Three changes in total: VCA off, FET on, auto release on. A report from Mode OPTO, or from a
    // passing state on the way, would raise the count. rfind with position 0 tests for the prefix.
    EXPECT_EQ (std::count_if (events.begin(), events.end(), [] (const std::string& e) { return e.rfind ("StateChanged", 0) == 0; }), 3)
        << ::testing::PrintToString (events);
}

TEST_F (AtspiEditorEvents, NamesAreAnnouncedOnlyWhenTheyChange)
{
    // A label is named by the text it shows.
    auto& label = child<juce::Label> (subtitleLabel);
    label.setText ("otra cosa", juce::sendNotificationSync);
    // The same text again must add no second event, nor must setting a name the button already
    // has; the comparison below allows exactly one.
    label.setText ("otra cosa", juce::sendNotificationSync);
    modeButton (0).setName ("Mode VCA"); // unchanged
    EXPECT_EQ (events, (std::vector<std::string> { "PropertyChange:accessible-name:0@otra cosa" }));
}

TEST_F (AtspiEditorEvents, TheEditorLeavingItsWindowIsNoticed)
{
    juce::Component window;
    const auto before = windowChecks;
    // Gives the editor a parent, which takes it off the desktop and so out of its own window.
    window.addAndMakeVisible (*editor);
    // The count has to rise, but not by a fixed amount, since one move may be noticed more than
    // once.
    EXPECT_GT (windowChecks, before);
    window.removeChildComponent (editor.get());
}
} // namespace
