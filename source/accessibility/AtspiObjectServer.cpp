/*
 * Answers AT-SPI calls over D-Bus for a tree of JUCE accessibility handlers and sends events about
 * them as signals. A message enters at handleMessage, replyTo picks the target from its path (the
 * cache, the application root or a component found through the registry), and handleRoot or
 * handleObject builds the answer from the live handler. Object paths written into references come
 * from that same registry, so a client can call back on what it was given. Call setConnection
 * before registerObjects, which needs a connection, and unregisterObjects before the connection is
 * replaced. Events leave through emitEvent, which sends nothing until the objects are registered.
 */
#include "accessibility/AtspiObjectServer.h"

#include "accessibility/AccessibleMapping.h"
#include "accessibility/AtspiConstants.h"
#include "accessibility/DBusMessageBuilder.h"

#include <algorithm>
#include <clocale>

namespace kelvo::atspi
{
using namespace dbus;

namespace
{
// Standard D-Bus error names: client libraries tell failures apart by these strings, so they must
// stay exactly as they are.
constexpr const char* unknownObject = "org.freedesktop.DBus.Error.UnknownObject";
constexpr const char* unknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
constexpr const char* unknownProperty = "org.freedesktop.DBus.Error.UnknownProperty";
constexpr const char* invalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";

std::string utf8 (const juce::String& s) { return s.toStdString(); }

std::string locale()
{
    // A null second argument makes setlocale report the current setting without changing it. "C"
    // and "POSIX" name no language, so they are answered as en_US, as is a failed query.
    const char* current = std::setlocale (LC_MESSAGES, nullptr);
    return current != nullptr && std::string (current) != "C" && std::string (current) != "POSIX" ? current : "en_US";
}

// These lists drive GetAll, which writes the key first and does not look at whether a value
// followed. A name added here therefore needs a matching branch in appendObjectProperty or
// appendRootProperty, or the dictionary entry has no value.
const std::vector<std::string> accessibleProperties { "Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId" };
const std::vector<std::string> applicationProperties { "ToolkitName", "Version", "AtspiVersion", "Id" };
const std::vector<std::string> actionProperties { "NActions" };
const std::vector<std::string> valueProperties { "MinimumValue", "MaximumValue", "MinimumIncrement", "CurrentValue", "Text" };
const std::vector<std::string> textProperties { "CharacterCount", "CaretOffset" };

// Returns a reference, so the empty list for an unknown interface is static and outlives the call.
const std::vector<std::string>& propertiesOf (const std::string& interface)
{
    static const std::vector<std::string> none;
    if (interface == accessibleInterface) return accessibleProperties;
    if (interface == applicationInterface) return applicationProperties;
    if (interface == actionInterface) return actionProperties;
    if (interface == valueInterface) return valueProperties;
    if (interface == textInterface) return textProperties;
    return none;
}

// JUCE lays out in logical units while clients work in physical pixels. On a single display at the
// origin with scale 2, a logical 100 by 30 box at (10, 20) becomes 200 by 60 at (20, 40).
juce::Rectangle<int> toPhysical (juce::Rectangle<int> logical)
{
    return juce::Desktop::getInstance().getDisplays().logicalToPhysical (logical);
}

// Inverse of toPhysical, for points that come from a client.
juce::Point<int> toLogical (juce::Point<int> physical)
{
    return juce::Desktop::getInstance().getDisplays().physicalToLogical (physical);
}

// Extents in physical pixels, relative to the screen, the window or the parent.
juce::Rectangle<int> extentsOf (juce::AccessibilityHandler& handler, std::uint32_t coordType)
{
    auto& component = handler.getComponent();
    // Both rectangles are made physical before the subtraction, so no logical offset is mixed with
    // physical pixels. A control at (120, 160) in a window at (100, 100) gets window position (20,
    // 60), and its size is untouched.
    auto bounds = toPhysical (component.getScreenBounds());

    // Other coordinate types, and a parent request on a handler without an accessible parent,
    // leave the screen position as it is.
    if (coordType == (std::uint32_t) CoordType::window)
        bounds -= toPhysical (component.getTopLevelComponent()->getScreenBounds()).getPosition();
    else if (coordType == (std::uint32_t) CoordType::parent)
        if (auto* parent = handler.getParent())
            bounds -= toPhysical (parent->getComponent().getScreenBounds()).getPosition();

    return bounds;
}

// A point given in the client's coordinates, as a logical screen point.
juce::Point<int> screenPointFrom (juce::AccessibilityHandler& handler, int x, int y, std::uint32_t coordType)
{
    // Undoes extentsOf: the origin that was subtracted there is added back here, still in physical
    // pixels, and the sum is converted once at the end. Window point (20, 60) in a window at (100,
    // 100) becomes physical (120, 160). Keep the branches of both functions in step, or hit tests
    // no longer agree with reported extents.
    juce::Point<int> point { x, y };
    auto& component = handler.getComponent();
    if (coordType == (std::uint32_t) CoordType::window)
        point += toPhysical (component.getTopLevelComponent()->getScreenBounds()).getPosition();
    else if (coordType == (std::uint32_t) CoordType::parent)
        if (auto* parent = handler.getParent())
            point += toPhysical (parent->getComponent().getScreenBounds()).getPosition();
    return toLogical (point);
}

void appendExtents (DBusMessageIter& iter, juce::Rectangle<int> r)
{
    // Struct and dictionary entry containers take a null signature in libdbus; arrays and variants
    // need theirs spelled out.
    Container s (iter, DBUS_TYPE_STRUCT, nullptr);
    appendInt (*s, r.getX());
    appendInt (*s, r.getY());
    appendInt (*s, r.getWidth());
    appendInt (*s, r.getHeight());
}

void appendStates (DBusMessageIter& iter, const StateSet& states)
{
    // The states travel as an array of 32-bit words, lowest state numbers first, so the order of
    // bits() is part of the wire format.
    Container a (iter, DBUS_TYPE_ARRAY, "u");
    for (auto word : states.bits())
        appendUInt (*a, word);
}

void appendEmptyProperties (DBusMessageIter& iter)
{
    // An empty array still has to be opened with its element type, because the message signature
    // records it.
    Container a (iter, DBUS_TYPE_ARRAY, "{sv}");
}

// A slider's value box repeats the slider's value text; the slider alone speaks for both.
// Nameless plain components (a resize corner, a content holder) carry nothing to read.
bool isExposed (const juce::AccessibilityHandler* handler)
{
    // Looks at the direct parent component, not the accessible parent. The dynamic_cast also
    // matches classes derived from Slider, and a component without a parent passes this test.
    auto* parent = handler->getComponent().getParentComponent();
    if (dynamic_cast<const juce::Slider*> (parent) != nullptr)
        return false;
    // One of the three is enough. An untitled container of unspecified role stays in the tree as
    // long as it has children, because hiding it would cut them off from clients.
    return handler->getRole() != juce::AccessibilityRole::unspecified || handler->getTitle().isNotEmpty()
           || ! handler->getChildren().empty();
}

// Child counts, child lookups and indices in a parent all go through this filter. Using the raw
// list in one of them would shift the indices: if the second of three children is hidden, the
// third has index 1.
std::vector<juce::AccessibilityHandler*> exposedChildren (const juce::AccessibilityHandler& handler)
{
    // getChildren returns a list of its own, so erasing from it does not touch the component tree.
    auto children = handler.getChildren();
    children.erase (std::remove_if (children.begin(), children.end(), [] (auto* c) { return ! isExposed (c); }), children.end());
    return children;
}

// Lists interface names without their methods or properties.
std::string introspectionFor (const std::vector<std::string>& interfaces)
{
    std::string xml = "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
                      "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n";
    for (const auto& name : interfaces)
        xml += "  <interface name=\"" + name + "\"/>\n";
    // Objects and the root alike answer these two, so they are added here and do not appear in the
    // lists passed in, which also serve GetInterfaces.
    xml += "  <interface name=\"org.freedesktop.DBus.Properties\"/>\n"
           "  <interface name=\"org.freedesktop.DBus.Introspectable\"/>\n</node>\n";
    return xml;
}
} // namespace

// One incoming method call: its header fields as strings, a cursor over its arguments, and helpers
// that build the answer. It refers to the message without owning it, so it must not outlive the
// handling of that message.
struct AtspiObjectServer::Call
{
    // libdbus returns null for a header field that is absent, and a std::string cannot be made
    // from null. The interface may be left out of a method call, so an empty string here is a
    // normal case.
    explicit Call (DBusMessage& m)
        : message (m),
          path (dbus_message_get_path (&m) != nullptr ? dbus_message_get_path (&m) : ""),
          interface (dbus_message_get_interface (&m) != nullptr ? dbus_message_get_interface (&m) : ""),
          member (dbus_message_get_member (&m) != nullptr ? dbus_message_get_member (&m) : "")
    {
        dbus_message_iter_init (&m, &args);
    }

    // A call that names no interface matches on the member alone: "GetRole" without an interface
    // is accepted, while "GetRole" under some other interface is not.
    bool is (const char* iface, const char* name) const
    {
        return member == name && (interface.empty() || interface == iface);
    }

    // The caller owns the returned message. The callback runs before this returns, so the lambdas
    // passed in may capture locals by reference.
    template <typename Fn>
    DBusMessage* reply (Fn&& append)
    {
        auto* r = dbus_message_new_method_return (&message);
        DBusMessageIter iter;
        dbus_message_iter_init_append (r, &iter);
        append (iter);
        return r;
    }

    // Like reply, this hands a new message to the caller, who must send or release it.
    DBusMessage* error (const char* name, const std::string& text)
    {
        return dbus_message_new_error (&message, name, text.c_str());
    }

    // The readers share one cursor, so they must be called in the order of the method's signature.
    // Callers chain them with && behind the member test, which keeps a call meant for another
    // branch from having its arguments consumed.
    bool readInt (std::int32_t& v) { return readBasic (args, DBUS_TYPE_INT32, v); }
    bool readUInt (std::uint32_t& v) { return readBasic (args, DBUS_TYPE_UINT32, v); }
    bool readString (std::string& v) { return dbus::readString (args, v); }

    DBusMessage& message;
    std::string path, interface, member;
    DBusMessageIter args;
};

AtspiObjectServer::AtspiObjectServer (Application app) : application (std::move (app)) {}

// Stores the pointer as it is and registers nothing. A null connection is allowed: replyTo still
// builds answers, and the name is still used in references, so it should be set even then.
void AtspiObjectServer::setConnection (DBusConnection* c, std::string name)
{
    connection = c;
    uniqueName = std::move (name);
}

// Where the application hangs in the accessibility tree. While the path is empty, the root reports
// a null reference as its parent.
void AtspiObjectServer::setDesktop (std::string busName, std::string path)
{
    desktopBusName = std::move (busName);
    desktopPath = std::move (path);
}

namespace
{
// libdbus calls a plain C function; the data pointer is the server that registerObjects passed in.
DBusHandlerResult handleObjectMessage (DBusConnection*, DBusMessage* message, void* data)
{
    return static_cast<AtspiObjectServer*> (data)->handleMessage (*message);
}

// The first slot is the callback for a path being unregistered. It is null because libdbus holds
// only a borrowed pointer to the server, which must therefore stay alive while the paths are
// registered.
const DBusObjectPathVTable objectTable { nullptr, handleObjectMessage, nullptr, nullptr, nullptr, nullptr };
} // namespace

bool AtspiObjectServer::registerObjects()
{
    // Without a connection, or once registered, this just reports the current state, so a repeated
    // call does not register twice.
    if (connection == nullptr || registered)
        return registered;
    // The fallback receives calls for all paths below the prefix, so components need no
    // registration of their own. The cache path is a single object and is registered by itself.
    registered = dbus_connection_register_fallback (connection, accessiblePathPrefix, &objectTable, this)
                 && dbus_connection_register_object_path (connection, cachePath, &objectTable, this);
    return registered;
}

void AtspiObjectServer::unregisterObjects()
{
    // Uses the connection held now, which has to be the one the paths were registered on. Calling
    // this when nothing is registered does nothing.
    if (connection != nullptr && registered)
    {
        // A fallback is removed with the same function as an ordinary path.
        dbus_connection_unregister_object_path (connection, accessiblePathPrefix);
        dbus_connection_unregister_object_path (connection, cachePath);
    }
    registered = false;
}

DBusHandlerResult AtspiObjectServer::handleMessage (DBusMessage& message)
{
    // The reply belongs to this method from here on. It is built even if the caller wants none,
    // because building it is also what carries out requests such as DoAction or Set.
    auto* reply = replyTo (message);
    if (reply == nullptr)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;

    if (connection != nullptr && ! dbus_message_get_no_reply (&message))
        dbus_connection_send (connection, reply, nullptr);
    // Sending takes a reference of its own, so ours is released whether or not the reply was sent.
    dbus_message_unref (reply);
    return DBUS_HANDLER_RESULT_HANDLED;
}

// Returns null for anything but a method call, which lets libdbus offer the message to other
// handlers. A method call gets an answer or an error, and the caller must release it.
DBusMessage* AtspiObjectServer::replyTo (DBusMessage& message)
{
    if (dbus_message_get_type (&message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return nullptr;

    Call call (message);
    DBusMessage* reply = nullptr;

    // The path alone picks the target here; interface and member are judged further down.
    if (call.path == cachePath)
    {
        // Nothing is cached on the client side: it asks for what it needs when it needs it.
        if (call.is (cacheInterface, "GetItems"))
            reply = call.reply ([] (DBusMessageIter& i) { Container a (i, DBUS_TYPE_ARRAY, "((so)(so)(so)iiassusau)"); });
        else
            reply = call.error (unknownMethod, call.member);
    }
    else if (AccessibleObjectRegistry::isRootPath (call.path))
    {
        reply = handleRoot (call);
    }
    else if (auto* component = registry.componentFor (call.path))
    {
        // A component may have no handler. The reply then stays null and ends as the same unknown
        // object error as a path the registry does not know.
        if (auto* handler = component->getAccessibilityHandler())
            reply = handleObject (call, *handler);
    }

    return reply != nullptr ? reply : call.error (unknownObject, "no accessible object at " + call.path);
}

//==============================================================================
std::vector<juce::AccessibilityHandler*> AtspiObjectServer::rootChildren()
{
    // The list is built afresh on each call, so windows that open or close show up without further
    // notice. Null components, components without a handler and repeats are dropped while the
    // order is kept: A, null, B, A gives A, B.
    std::vector<juce::AccessibilityHandler*> children;
    // The callback is optional; calling an empty std::function would throw.
    if (! application.topLevelComponents)
        return children;

    for (auto* top : application.topLevelComponents())
        if (auto* handler = top != nullptr ? top->getAccessibilityHandler() : nullptr)
            if (std::find (children.begin(), children.end(), handler) == children.end())
                children.push_back (handler);
    return children;
}

void AtspiObjectServer::appendReference (DBusMessageIter& iter, juce::AccessibilityHandler* handler)
{
    // "No object" is sent as a reference with the null path, since a D-Bus reply cannot leave the
    // value out.
    if (handler == nullptr)
        dbus::appendReference (iter, uniqueName, nullPath);
    else
        dbus::appendReference (iter, uniqueName, registry.pathFor (handler->getComponent()));
}

void AtspiObjectServer::appendRootReference (DBusMessageIter& iter)
{
    dbus::appendReference (iter, uniqueName, rootPath);
}

void AtspiObjectServer::appendParent (DBusMessageIter& iter, juce::AccessibilityHandler& handler)
{
    if (auto* parent = handler.getParent())
        appendReference (iter, parent);
    else
        appendRootReference (iter); // the windows are the application's children
}

int AtspiObjectServer::indexInParent (juce::AccessibilityHandler& handler)
{
    // Must take the same lists that GetChildAtIndex uses, so that the index leads back to this
    // handler. A handler left out of its parent's exposed children, such as a slider's value box,
    // gets -1.
    const auto siblings = handler.getParent() != nullptr ? exposedChildren (*handler.getParent()) : rootChildren();
    const auto it = std::find (siblings.begin(), siblings.end(), &handler);
    return it != siblings.end() ? (int) (it - siblings.begin()) : -1;
}

// Decides which interfaces an object offers. The answer follows the handler's present state and is
// worked out anew for each call, so an object can gain or lose an interface between two calls.
std::vector<std::string> AtspiObjectServer::interfacesOf (juce::AccessibilityHandler& handler)
{
    std::vector<std::string> interfaces { accessibleInterface, componentInterface };
    if (! actionsFor (handler).empty())
        interfaces.emplace_back (actionInterface);
    if (numericValueOf (handler).has_value())
        interfaces.emplace_back (valueInterface);
    if (handler.getTextInterface() != nullptr)
        interfaces.emplace_back (textInterface);
    return interfaces;
}

//==============================================================================
bool AtspiObjectServer::appendRootProperty (DBusMessageIter& iter, const std::string& interface, const std::string& property)
{
    // These helpers write the value and return true, so each property below fits in one return
    // statement.
    const auto string = [&] (const std::string& s) { appendVariant (iter, "s", [&] (DBusMessageIter& v) { appendString (v, s); }); return true; };
    const auto integer = [&] (std::int32_t n) { appendVariant (iter, "i", [&] (DBusMessageIter& v) { appendInt (v, n); }); return true; };

    // Returns false with nothing written for an unknown name; rootProperty depends on that to turn
    // the result into an error.
    if (interface == accessibleInterface)
    {
        if (property == "Name") return string (application.name);
        if (property == "Description") return string ("");
        if (property == "Locale") return string (locale());
        if (property == "AccessibleId") return string ("");
        // Counted from the same list GetChildren sends, so the two agree.
        if (property == "ChildCount") return integer ((std::int32_t) rootChildren().size());
        if (property == "Parent")
        {
            appendVariant (iter, "(so)", [&] (DBusMessageIter& v)
            {
                // Until setDesktop has supplied a path, the parent is the null reference under our
                // own name.
                if (desktopPath.empty())
                    dbus::appendReference (v, uniqueName, nullPath);
                else
                    dbus::appendReference (v, desktopBusName, desktopPath);
            });
            return true;
        }
    }
    else if (interface == applicationInterface)
    {
        if (property == "ToolkitName") return string ("JUCE");
        if (property == "Version") return string (application.toolkitVersion);
        if (property == "AtspiVersion") return string ("2.1");
        // Reports the number last stored through Set in handleRoot.
        if (property == "Id") return integer (applicationId);
    }
    return false;
}

DBusMessage* AtspiObjectServer::rootProperty (Call& call, const std::string& interface, const std::string& property)
{
    // Starts with an empty reply and appends to it through a second iterator. Whether the property
    // exists is known only after trying, so on failure the unused reply is released and an error
    // takes its place.
    DBusMessage* reply = call.reply ([] (DBusMessageIter&) {});
    DBusMessageIter iter;
    dbus_message_iter_init_append (reply, &iter);
    if (appendRootProperty (iter, interface, property))
        return reply;
    dbus_message_unref (reply);
    return call.error (unknownProperty, interface + "." + property);
}

// Answers for the application itself, the parent of the windows. The Properties and Application
// blocks return in every case; what passes them is matched member by member and ends in an unknown
// method error.
DBusMessage* AtspiObjectServer::handleRoot (Call& call)
{
    const std::vector<std::string> interfaces { accessibleInterface, applicationInterface };

    if (call.interface == propertiesInterface)
    {
        std::string interface, property;
        // The two reads are in signature order: interface first, then property name.
        if (call.member == "Get" && call.readString (interface) && call.readString (property))
            return rootProperty (call, interface, property);

        if (call.member == "GetAll" && call.readString (interface))
            return call.reply ([&] (DBusMessageIter& i)
            {
                Container a (i, DBUS_TYPE_ARRAY, "{sv}");
                for (const auto& name : propertiesOf (interface))
                {
                    // The entry is declared inside the loop so that it closes before the next one
                    // opens. It must hold exactly a key and a variant.
                    Container e (*a, DBUS_TYPE_DICT_ENTRY, nullptr);
                    appendString (*e, name);
                    appendRootProperty (*e, interface, name);
                }
            });

        if (call.member == "Set" && call.readString (interface) && call.readString (property))
        {
            // The registry numbers the applications it knows.
            if (interface == applicationInterface && property == "Id"
                && dbus_message_iter_get_arg_type (&call.args) == DBUS_TYPE_VARIANT)
            {
                DBusMessageIter variant;
                dbus_message_iter_recurse (&call.args, &variant);
                std::int32_t id = 0;
                if (readBasic (variant, DBUS_TYPE_INT32, id))
                {
                    applicationId = id;
                    return call.reply ([] (DBusMessageIter&) {});
                }
            }
            // Reached for any property but Id, and also for an Id whose value could not be read as
            // a 32-bit integer.
            return call.error (invalidArgs, "read-only property");
        }
        return call.error (unknownMethod, call.member);
    }

    if (call.is (introspectableInterface, "Introspect"))
        return call.reply ([&] (DBusMessageIter& i) { appendString (i, introspectionFor (interfaces)); });

    if (call.interface == applicationInterface)
    {
        if (call.member == "GetLocale")
            return call.reply ([] (DBusMessageIter& i) { appendString (i, locale()); });
        // Everything goes over the accessibility bus; there is no peer-to-peer address.
        if (call.member == "GetApplicationBusAddress")
            return call.reply ([] (DBusMessageIter& i) { appendString (i, ""); });
        return call.error (unknownMethod, call.member);
    }

    // Fetched once, so the bounds check and the lookup below work on the same list.
    const auto children = rootChildren();
    if (call.is (accessibleInterface, "GetChildAtIndex"))
    {
        // Starting at -1 keeps an index that was never read out of range.
        std::int32_t index = -1;
        call.readInt (index);
        return call.reply ([&] (DBusMessageIter& i)
        {
            // With two children, indices 0 and 1 give a child, while -1 and 2 give the null
            // reference instead of an error.
            appendReference (i, index >= 0 && index < (int) children.size() ? children[(size_t) index] : nullptr);
        });
    }
    if (call.is (accessibleInterface, "GetChildren"))
        return call.reply ([&] (DBusMessageIter& i)
        {
            Container a (i, DBUS_TYPE_ARRAY, "(so)");
            for (auto* child : children)
                appendReference (*a, child);
        });
    // The same value indexInParent gives when a position cannot be found.
    if (call.is (accessibleInterface, "GetIndexInParent"))
        return call.reply ([] (DBusMessageIter& i) { appendInt (i, -1); });
    if (call.is (accessibleInterface, "GetRelationSet"))
        return call.reply ([] (DBusMessageIter& i) { Container a (i, DBUS_TYPE_ARRAY, "(ua(so))"); });
    if (call.is (accessibleInterface, "GetRole"))
        return call.reply ([] (DBusMessageIter& i) { appendUInt (i, role::application); });
    if (call.is (accessibleInterface, "GetRoleName") || call.is (accessibleInterface, "GetLocalizedRoleName"))
        return call.reply ([] (DBusMessageIter& i) { appendString (i, "application"); });
    if (call.is (accessibleInterface, "GetState"))
        return call.reply ([] (DBusMessageIter& i) { appendStates (i, {}); });
    if (call.is (accessibleInterface, "GetAttributes"))
        return call.reply ([] (DBusMessageIter& i)
        {
            Container a (i, DBUS_TYPE_ARRAY, "{ss}");
            // Locals are destroyed in reverse order, so the entry closes before the array that
            // holds it, as libdbus requires.
            Container e (*a, DBUS_TYPE_DICT_ENTRY, nullptr);
            appendString (*e, "toolkit");
            appendString (*e, "JUCE");
        });
    if (call.is (accessibleInterface, "GetApplication"))
        return call.reply ([&] (DBusMessageIter& i) { appendRootReference (i); });
    if (call.is (accessibleInterface, "GetInterfaces"))
        return call.reply ([&] (DBusMessageIter& i)
        {
            Container a (i, DBUS_TYPE_ARRAY, "s");
            for (const auto& name : interfaces)
                appendString (*a, name);
        });

    return call.error (unknownMethod, call.interface + "." + call.member);
}

//==============================================================================
bool AtspiObjectServer::appendObjectProperty (DBusMessageIter& iter, juce::AccessibilityHandler& handler,
                                              const std::string& interface, const std::string& property)
{
    const auto string = [&] (const std::string& s) { appendVariant (iter, "s", [&] (DBusMessageIter& v) { appendString (v, s); }); return true; };
    const auto integer = [&] (std::int32_t n) { appendVariant (iter, "i", [&] (DBusMessageIter& v) { appendInt (v, n); }); return true; };
    const auto real = [&] (double d) { appendVariant (iter, "d", [&] (DBusMessageIter& v) { appendDouble (v, d); }); return true; };

    // The interface is checked before the property name, so a name asked for under the wrong
    // interface returns false and writes nothing. objectProperty turns that into an error.
    if (interface == accessibleInterface)
    {
        if (property == "Name") return string (utf8 (nameFor (handler)));
        if (property == "Description") return string (utf8 (descriptionFor (handler)));
        if (property == "Locale") return string (locale());
        if (property == "AccessibleId") return string (utf8 (accessibleIdFor (handler)));
        // Counts the exposed children, not all handlers, to agree with GetChildren.
        if (property == "ChildCount") return integer ((std::int32_t) exposedChildren (handler).size());
        if (property == "Parent")
        {
            appendVariant (iter, "(so)", [&] (DBusMessageIter& v) { appendParent (v, handler); });
            return true;
        }
    }
    else if (interface == actionInterface)
    {
        if (property == "NActions") return integer ((std::int32_t) actionsFor (handler).size());
    }
    else if (interface == valueInterface)
    {
        // The value is read once, so the chosen property comes from one consistent snapshot. A
        // handler without a numeric value has none of these properties.
        const auto value = numericValueOf (handler);
        if (! value.has_value())
            return false;
        if (property == "MinimumValue") return real (value->minimum);
        if (property == "MaximumValue") return real (value->maximum);
        if (property == "MinimumIncrement") return real (value->increment);
        if (property == "CurrentValue") return real (value->current);
        if (property == "Text") return string (utf8 (value->text));
    }
    else if (interface == textInterface)
    {
        auto* text = handler.getTextInterface();
        if (text == nullptr)
            return false;
        if (property == "CharacterCount") return integer (text->getTotalNumCharacters());
        if (property == "CaretOffset") return integer (text->getTextInsertionOffset());
    }
    return false;
}

DBusMessage* AtspiObjectServer::objectProperty (Call& call, juce::AccessibilityHandler& handler,
                                                const std::string& interface, const std::string& property)
{
    // Same scheme as rootProperty: try to append, and swap the empty reply for an error if nothing
    // was written.
    DBusMessage* reply = call.reply ([] (DBusMessageIter&) {});
    DBusMessageIter iter;
    dbus_message_iter_init_append (reply, &iter);
    if (appendObjectProperty (iter, handler, interface, property))
        return reply;
    dbus_message_unref (reply);
    return call.error (unknownProperty, interface + "." + property);
}

// Works through the interfaces block by block; a member that no block takes falls to the error at
// the end. A call without an interface tries accessible, component, action and text in that order,
// and the first match wins: a bare "GetAttributes" gets the object's attributes, not those of the
// text.
DBusMessage* AtspiObjectServer::handleObject (Call& call, juce::AccessibilityHandler& handler)
{
    const auto interfaces = interfacesOf (handler);
    // The list holds std::string, so this compares contents and not pointers.
    const auto has = [&] (const char* name) { return std::find (interfaces.begin(), interfaces.end(), name) != interfaces.end(); };

    if (call.interface == propertiesInterface)
    {
        std::string interface, property;
        if (call.member == "Get" && call.readString (interface) && call.readString (property))
            return objectProperty (call, handler, interface, property);

        if (call.member == "GetAll" && call.readString (interface))
            return call.reply ([&] (DBusMessageIter& i)
            {
                Container a (i, DBUS_TYPE_ARRAY, "{sv}");
                // An interface the object does not offer gives an empty dictionary, not an error.
                // The return leaves just the lambda, and the array is still closed on the way out.
                if (! has (interface.c_str()))
                    return;
                for (const auto& name : propertiesOf (interface))
                {
                    Container e (*a, DBUS_TYPE_DICT_ENTRY, nullptr);
                    appendString (*e, name);
                    appendObjectProperty (*e, handler, interface, name);
                }
            });

        if (call.member == "Set" && call.readString (interface) && call.readString (property))
        {
            // CurrentValue is the one property a client can set. Its new value arrives inside a
            // variant, which has to be opened before it can be read.
            if (interface == valueInterface && property == "CurrentValue"
                && dbus_message_iter_get_arg_type (&call.args) == DBUS_TYPE_VARIANT)
            {
                DBusMessageIter variant;
                dbus_message_iter_recurse (&call.args, &variant);
                double newValue = 0.0;
                // An unreadable number and a value that setNumericValue refuses both fall through
                // to the invalid arguments error.
                if (readBasic (variant, DBUS_TYPE_DOUBLE, newValue) && setNumericValue (handler, newValue))
                    return call.reply ([] (DBusMessageIter&) {});
            }
            return call.error (invalidArgs, "cannot set " + interface + "." + property);
        }
        return call.error (unknownMethod, call.member);
    }

    if (call.is (introspectableInterface, "Introspect"))
        return call.reply ([&] (DBusMessageIter& i) { appendString (i, introspectionFor (interfaces)); });

    if (call.interface == accessibleInterface || call.interface.empty())
    {
        if (call.member == "GetChildAtIndex")
        {
            std::int32_t index = -1;
            call.readInt (index);
            const auto children = exposedChildren (handler);
            return call.reply ([&] (DBusMessageIter& i)
            {
                // An index outside the exposed children gives the null reference, as on the root.
                appendReference (i, index >= 0 && index < (int) children.size() ? children[(size_t) index] : nullptr);
            });
        }
        if (call.member == "GetChildren")
            return call.reply ([&] (DBusMessageIter& i)
            {
                Container a (i, DBUS_TYPE_ARRAY, "(so)");
                for (auto* child : exposedChildren (handler))
                    appendReference (*a, child);
            });
        if (call.member == "GetIndexInParent")
            return call.reply ([&] (DBusMessageIter& i) { appendInt (i, indexInParent (handler)); });
        if (call.member == "GetRelationSet")
            return call.reply ([] (DBusMessageIter& i) { Container a (i, DBUS_TYPE_ARRAY, "(ua(so))"); });
        if (call.member == "GetRole")
            return call.reply ([&] (DBusMessageIter& i) { appendUInt (i, roleFor (handler).id); });
        // Both members send the same name; there is no separate translation.
        if (call.member == "GetRoleName" || call.member == "GetLocalizedRoleName")
            return call.reply ([&] (DBusMessageIter& i) { appendString (i, roleFor (handler).name); });
        if (call.member == "GetState")
            return call.reply ([&] (DBusMessageIter& i) { appendStates (i, statesFor (handler)); });
        if (call.member == "GetAttributes")
            return call.reply ([&] (DBusMessageIter& i)
            {
                Container a (i, DBUS_TYPE_ARRAY, "{ss}");
                for (const auto& [key, value] : attributesFor (handler))
                {
                    Container e (*a, DBUS_TYPE_DICT_ENTRY, nullptr);
                    appendString (*e, utf8 (key));
                    appendString (*e, utf8 (value));
                }
            });
        if (call.member == "GetApplication")
            return call.reply ([&] (DBusMessageIter& i) { appendRootReference (i); });
        if (call.member == "GetInterfaces")
            return call.reply ([&] (DBusMessageIter& i)
            {
                Container a (i, DBUS_TYPE_ARRAY, "s");
                for (const auto& name : interfaces)
                    appendString (*a, name);
            });
    }

    if (call.interface == componentInterface || call.interface.empty())
    {
        std::int32_t x = 0, y = 0;
        std::uint32_t coordType = 0;
        // The argument read is part of the condition, here and below. If it fails, no branch
        // matches and the call ends as an unknown method.
        if (call.member == "GetExtents" && call.readUInt (coordType))
            return call.reply ([&] (DBusMessageIter& i) { appendExtents (i, extentsOf (handler, coordType)); });
        if (call.member == "GetPosition" && call.readUInt (coordType))
            return call.reply ([&] (DBusMessageIter& i)
            {
                // Position and size are sent as two separate integers, unlike GetExtents, which
                // wraps its four in a struct.
                const auto r = extentsOf (handler, coordType);
                appendInt (i, r.getX());
                appendInt (i, r.getY());
            });
        if (call.member == "GetSize")
            return call.reply ([&] (DBusMessageIter& i)
            {
                // The coordinate type shifts the position but not the size, so screen coordinates
                // will do and no origin has to be looked up.
                const auto r = extentsOf (handler, (std::uint32_t) CoordType::screen);
                appendInt (i, r.getWidth());
                appendInt (i, r.getHeight());
            });
        if (call.member == "Contains" && call.readInt (x) && call.readInt (y) && call.readUInt (coordType))
        {
            // The point is turned into logical screen units because getScreenBounds, used for the
            // test, is logical too.
            const auto point = screenPointFrom (handler, x, y, coordType);
            return call.reply ([&] (DBusMessageIter& i) { appendBool (i, handler.getComponent().getScreenBounds().contains (point)); });
        }
        if (call.member == "GetAccessibleAtPoint" && call.readInt (x) && call.readInt (y) && call.readUInt (coordType))
        {
            // The child is looked up before the reply is built; if there is none at that point,
            // the null reference is sent.
            auto* child = handler.getChildAt (screenPointFrom (handler, x, y, coordType));
            return call.reply ([&] (DBusMessageIter& i) { appendReference (i, child); });
        }
        if (call.member == "GrabFocus")
        {
            // Focus moves first, so the optional callback runs after the handler has been asked to
            // take it. The answer is true without a check of where the focus ended up.
            handler.grabFocus();
            if (application.focusGrabbed)
                application.focusGrabbed (handler);
            return call.reply ([] (DBusMessageIter& i) { appendBool (i, true); });
        }
        if (call.member == "GetLayer")
            return call.reply ([&] (DBusMessageIter& i)
            {
                // A component with a window of its own reports the window layer, and one inside
                // another component the widget layer.
                appendUInt (i, handler.getComponent().isOnDesktop() ? layerWindow : layerWidget);
            });
        if (call.member == "GetMDIZOrder")
            return call.reply ([] (DBusMessageIter& i) { appendInt16 (i, 0); });
        if (call.member == "GetAlpha")
            return call.reply ([&] (DBusMessageIter& i) { appendDouble (i, (double) handler.getComponent().getAlpha()); });
        // The layout belongs to the editor; clients may not move or resize controls.
        if (call.member == "SetExtents" || call.member == "SetPosition" || call.member == "SetSize"
            || call.member == "ScrollTo" || call.member == "ScrollToPoint")
            return call.reply ([] (DBusMessageIter& i) { appendBool (i, false); });
    }

    // The block is skipped for a handler without actions, so even a direct call to this interface
    // then ends as an unknown method.
    if (has (actionInterface) && (call.interface == actionInterface || call.interface.empty()))
    {
        // A client names an action by its position in this list, so GetActions and DoAction must
        // both use it in the same order.
        const auto actions = actionsFor (handler);
        std::int32_t index = -1;
        // A lambda, because the index is read from the message only later, inside the conditions
        // below.
        const auto valid = [&] { return index >= 0 && index < (int) actions.size(); };

        if (call.member == "GetActions")
            return call.reply ([&] (DBusMessageIter& i)
            {
                Container a (i, DBUS_TYPE_ARRAY, "(sss)");
                for (const auto& action : actions)
                {
                    Container s (*a, DBUS_TYPE_STRUCT, nullptr);
                    appendString (*s, action.name);
                    appendString (*s, utf8 (descriptionFor (handler)));
                    appendString (*s, "");
                }
            });
        if (call.member == "DoAction" && call.readInt (index))
        {
            // The index is checked first, which keeps the lookup in range. With one action, index
            // 0 runs it, while 1 or -1 answers false and runs nothing. The action happens here,
            // before the reply is made.
            const bool done = valid() && handler.getActions().invoke (actions[(size_t) index].type);
            return call.reply ([&] (DBusMessageIter& i) { appendBool (i, done); });
        }
        // An index out of range gets an empty string, not an error.
        if ((call.member == "GetName" || call.member == "GetLocalizedName") && call.readInt (index))
            return call.reply ([&] (DBusMessageIter& i) { appendString (i, valid() ? actions[(size_t) index].name : ""); });
        if (call.member == "GetDescription" && call.readInt (index))
            return call.reply ([&] (DBusMessageIter& i) { appendString (i, valid() ? utf8 (descriptionFor (handler)) : ""); });
        if (call.member == "GetKeyBinding" && call.readInt (index))
            return call.reply ([] (DBusMessageIter& i) { appendString (i, ""); });
    }

    if (auto* text = handler.getTextInterface(); text != nullptr && (call.interface == textInterface || call.interface.empty()))
    {
        // Offsets count characters of this string, not UTF-8 bytes. The text is converted to UTF-8
        // only after it has been cut, so a multi-byte character cannot be split.
        const auto all = text->getText ({ 0, text->getTotalNumCharacters() });
        // Pulls an offset into 0 to length, both included. For "hello", -3 becomes 0 and 9 becomes
        // 5.
        const auto clampOffset = [&] (int offset) { return juce::jlimit (0, all.length(), offset); };
        std::int32_t start = 0, end = 0;
        std::uint32_t granularity = 0, coordType = 0;

        if (call.member == "GetText" && call.readInt (start) && call.readInt (end))
        {
            // A negative end means the end of the text. For "hello", (1, 3) gives "el" and (1, -1)
            // gives "ello"; a start behind the end, as in (4, 2), gives an empty string.
            const auto to = end < 0 ? all.length() : clampOffset (end);
            return call.reply ([&] (DBusMessageIter& i) { appendString (i, utf8 (all.substring (clampOffset (start), to))); });
        }
        if (call.member == "GetCharacterAtOffset" && call.readInt (start))
            return call.reply ([&] (DBusMessageIter& i)
            {
                // Sends the character's code point, or 0 when the offset lies outside the text.
                // The offset equal to the length is already outside.
                appendInt (i, start >= 0 && start < all.length() ? (std::int32_t) all[start] : 0);
            });
        if ((call.member == "GetStringAtOffset" || call.member == "GetTextAtOffset") && call.readInt (start) && call.readUInt (granularity))
        {
            // Character granularity gives one character; coarser ones the whole (single-line) text.
            const bool character = granularity == 0;
            // For "hello" at offset 1, character granularity gives "e" with range 1 to 2, and any
            // other gives "hello" with 0 to 5. At offset 5 both ends clamp to 5, so the result is
            // an empty string with an empty range.
            const auto from = character ? clampOffset (start) : 0;
            const auto to = character ? clampOffset (start + 1) : all.length();
            return call.reply ([&] (DBusMessageIter& i)
            {
                appendString (i, utf8 (all.substring (from, to)));
                appendInt (i, from);
                appendInt (i, to);
            });
        }
        // The text interface holds a single selection range, so the count is 0 or 1. GetSelection
        // sends that same range.
        if (call.member == "GetNSelections")
            return call.reply ([&] (DBusMessageIter& i) { appendInt (i, text->getSelection().isEmpty() ? 0 : 1); });
        if (call.member == "GetSelection" && call.readInt (start))
            return call.reply ([&] (DBusMessageIter& i)
            {
                appendInt (i, text->getSelection().getStart());
                appendInt (i, text->getSelection().getEnd());
            });
        if ((call.member == "GetCharacterExtents" && call.readInt (start) && call.readUInt (coordType))
            || (call.member == "GetRangeExtents" && call.readInt (start) && call.readInt (end) && call.readUInt (coordType)))
        {
            // A single character is treated as the range from its offset to the next, so both
            // members share the code below.
            if (call.member == "GetCharacterExtents")
                end = start + 1;
            // The text may cover several rectangles, for instance over more than one line.
            // getBounds gives the one box around them all.
            auto bounds = toPhysical (text->getTextBounds ({ clampOffset (start), clampOffset (end) }).getBounds());
            if (coordType == (std::uint32_t) CoordType::window)
                bounds -= toPhysical (handler.getComponent().getTopLevelComponent()->getScreenBounds()).getPosition();
            return call.reply ([&] (DBusMessageIter& i)
            {
                appendInt (i, bounds.getX());
                appendInt (i, bounds.getY());
                appendInt (i, bounds.getWidth());
                appendInt (i, bounds.getHeight());
            });
        }
        if (call.member == "GetOffsetAtPoint" && call.readInt (start) && call.readInt (end) && call.readUInt (coordType))
        {
            // Here start and end hold the x and y of the point. They are reused because both are
            // 32-bit integers read in that order.
            const auto point = screenPointFrom (handler, start, end, coordType);
            return call.reply ([&] (DBusMessageIter& i) { appendInt (i, text->getOffsetAtPoint (point)); });
        }
        if (call.member == "SetCaretOffset" && call.readInt (start))
        {
            // An empty selection places the caret without selecting anything. The offset is
            // clamped, so one past the end puts the caret behind the last character.
            text->setSelection ({ clampOffset (start), clampOffset (start) });
            return call.reply ([] (DBusMessageIter& i) { appendBool (i, true); });
        }
        if (call.member == "GetAttributes" && call.readInt (start))
            return call.reply ([&] (DBusMessageIter& i)
            {
                { Container a (i, DBUS_TYPE_ARRAY, "{ss}"); }
                // The braces above close the empty array before these are written. They give the
                // range the attributes apply to, which is the whole text: 0 to 5 for "hello".
                appendInt (i, 0);
                appendInt (i, all.length());
            });
        if (call.member == "GetDefaultAttributes" || call.member == "GetDefaultAttributeSet")
            return call.reply ([] (DBusMessageIter& i) { Container a (i, DBUS_TYPE_ARRAY, "{ss}"); });
    }

    // Collects unknown members, arguments that could not be read, and interfaces this object does
    // not offer.
    return call.error (unknownMethod, call.interface + "." + call.member);
}

//==============================================================================
void AtspiObjectServer::emitEvent (const std::string& path, const char* interface, const char* member,
                                   const std::string& detail, int detail1, int detail2,
                                   const std::function<void (DBusMessageIter&)>& appendAnyData)
{
    // The observer comes before the connection check, so it sees events even with no bus
    // connected. It is not given detail2 or the variant data.
    if (eventObserver)
        eventObserver ({ path, interface, member, detail, detail1 });
    // With the paths unregistered, a client could not call back on the object an event names, so
    // nothing is sent.
    if (connection == nullptr || ! registered)
        return;

    // The body has a fixed order: detail string, two integers, one variant, then a property
    // dictionary. Changing the order or leaving a part out changes the signal's signature.
    auto* signal = dbus_message_new_signal (path.c_str(), interface, member);
    DBusMessageIter iter;
    dbus_message_iter_init_append (signal, &iter);
    appendString (iter, detail);
    appendInt (iter, detail1);
    appendInt (iter, detail2);
    // The callback must append exactly one variant. It runs before emitEvent returns, so it may
    // refer to the caller's locals.
    appendAnyData (iter);
    appendEmptyProperties (iter);
    dbus_connection_send (connection, signal, nullptr);
    // The connection holds its own reference to a queued signal, so ours can go at once.
    dbus_message_unref (signal);
}

namespace
{
// Fills the variant of events that have no data to carry, since that field cannot be left out.
void appendZero (DBusMessageIter& iter)
{
    appendVariant (iter, "i", [] (DBusMessageIter& v) { appendInt (v, 0); });
}
} // namespace

void AtspiObjectServer::emitStateChanged (juce::AccessibilityHandler& handler, const char* stateName, bool on)
{
    // The state's name goes in the detail string and its new value in the first integer, 1 for on
    // and 0 for off.
    emitEvent (pathOf (handler), objectEvents, "StateChanged", stateName, on ? 1 : 0, 0, appendZero);
}

void AtspiObjectServer::emitFocus (juce::AccessibilityHandler& handler)
{
    // Gaining focus is the whole message, so the detail fields stay empty.
    emitEvent (pathOf (handler), focusEvents, "Focus", "", 0, 0, appendZero);
}

void AtspiObjectServer::emitWindowEvent (juce::AccessibilityHandler& handler, const char* member)
{
    // Window events carry the window's name as their data, so a client can announce it without
    // asking back.
    const auto name = utf8 (nameFor (handler));
    emitEvent (pathOf (handler), windowEvents, member, "", 0, 0, [&] (DBusMessageIter& iter)
    {
        appendVariant (iter, "s", [&] (DBusMessageIter& v) { appendString (v, name); });
    });
}

void AtspiObjectServer::emitValueChanged (juce::AccessibilityHandler& handler)
{
    // The variant is just the filler zero and not the new value; a client has to read CurrentValue
    // to learn it.
    emitEvent (pathOf (handler), objectEvents, "PropertyChange", "accessible-value", 0, 0, appendZero);
}

void AtspiObjectServer::emitNameChanged (juce::AccessibilityHandler& handler)
{
    // Unlike a value change, a name change carries the new name in the event itself.
    const auto name = utf8 (nameFor (handler));
    emitEvent (pathOf (handler), objectEvents, "PropertyChange", "accessible-name", 0, 0, [&] (DBusMessageIter& iter)
    {
        appendVariant (iter, "s", [&] (DBusMessageIter& v) { appendString (v, name); });
    });
}

// Takes the child's path instead of its handler, so a removal can still be reported when the
// component is gone. The caller must have kept the path and the index from before.
void AtspiObjectServer::emitRootChildrenChanged (bool added, int index, const std::string& childPath)
{
    // The event comes from the root. A second window being added goes out as "add" with 1 in the
    // first integer and a reference to that window as the data.
    emitEvent (rootPath, objectEvents, "ChildrenChanged", added ? "add" : "remove", index, 0, [&] (DBusMessageIter& iter)
    {
        appendVariant (iter, "(so)", [&] (DBusMessageIter& v) { dbus::appendReference (v, uniqueName, childPath); });
    });
}
} // namespace kelvo::atspi
