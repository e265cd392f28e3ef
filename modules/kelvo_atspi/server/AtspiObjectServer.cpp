#include "kelvo_atspi/server/AtspiObjectServer.h"

#include "kelvo_atspi/protocol/AtspiConstants.h"
#include "kelvo_atspi/server/ServerSupport.h"

#include <algorithm>
#include <clocale>

namespace kelvo::atspi
{
using namespace dbus;

AtspiObjectServer::AtspiObjectServer (Application app) : application (std::move (app)) {}

void AtspiObjectServer::setConnection (DBusConnection* c, std::string name)
{
    connection = c;
    uniqueName = std::move (name);
}

juce::String AtspiObjectServer::nameOf (const juce::AccessibilityHandler& handler) const
{
    return nameFor (handler, juce::String (application.name));
}

void AtspiObjectServer::setDesktop (std::string busName, std::string path)
{
    desktopBusName = std::move (busName);
    desktopPath = std::move (path);
}

namespace
{
DBusHandlerResult handleObjectMessage (DBusConnection*, DBusMessage* message, void* data)
{
    return static_cast<AtspiObjectServer*> (data)->handleMessage (*message);
}

const DBusObjectPathVTable objectTable { nullptr, handleObjectMessage, nullptr, nullptr, nullptr, nullptr };
} // namespace

bool AtspiObjectServer::registerObjects()
{
    if (connection == nullptr || registered)
        return registered;
    registered = dbus_connection_register_fallback (connection, accessiblePathPrefix, &objectTable, this)
                 && dbus_connection_register_object_path (connection, cachePath, &objectTable, this);
    return registered;
}

void AtspiObjectServer::unregisterObjects()
{
    if (connection != nullptr && registered)
    {
        dbus_connection_unregister_object_path (connection, accessiblePathPrefix);
        dbus_connection_unregister_object_path (connection, cachePath);
    }
    registered = false;
}

DBusHandlerResult AtspiObjectServer::handleMessage (DBusMessage& message)
{
    auto* reply = replyTo (message);
    if (reply == nullptr)
        return DBUS_HANDLER_RESULT_NOT_YET_HANDLED;

    if (connection != nullptr && ! dbus_message_get_no_reply (&message))
        dbus_connection_send (connection, reply, nullptr);
    dbus_message_unref (reply);
    return DBUS_HANDLER_RESULT_HANDLED;
}

DBusMessage* AtspiObjectServer::replyTo (DBusMessage& message)
{
    if (dbus_message_get_type (&message) != DBUS_MESSAGE_TYPE_METHOD_CALL)
        return nullptr;

    Call call (message);
    DBusMessage* reply = nullptr;

    if (call.path == cachePath)
    {
        // Nothing is cached on the client side: it asks for what it needs when it needs it.
        if (call.is (cacheInterface, "GetItems"))
            reply = call.reply ([] (DBusMessageIter& i) { Container a (i, DBUS_TYPE_ARRAY, "((so)(so)(so)iiassusau)"); });
        else
            reply = call.error (errors::unknownMethod, call.member);
    }
    else if (AccessibleObjectRegistry::isRootPath (call.path))
    {
        reply = handleRoot (call);
    }
    else if (auto* component = registry.componentFor (call.path))
    {
        if (auto* handler = component->getAccessibilityHandler())
            reply = handleObject (call, *handler);
    }

    return reply != nullptr ? reply : call.error (errors::unknownObject, "no accessible object at " + call.path);
}

//==============================================================================
std::vector<juce::AccessibilityHandler*> AtspiObjectServer::rootChildren()
{
    std::vector<juce::AccessibilityHandler*> children;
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
    const auto siblings = handler.getParent() != nullptr ? exposedChildren (*handler.getParent()) : rootChildren();
    const auto it = std::find (siblings.begin(), siblings.end(), &handler);
    return it != siblings.end() ? (int) (it - siblings.begin()) : -1;
}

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
//==============================================================================
bool AtspiObjectServer::appendObjectProperty (DBusMessageIter& iter, juce::AccessibilityHandler& handler,
                                              const std::string& interface, const std::string& property)
{
    const auto string = [&] (const std::string& s) { appendVariant (iter, "s", [&] (DBusMessageIter& v) { appendString (v, s); }); return true; };
    const auto integer = [&] (std::int32_t n) { appendVariant (iter, "i", [&] (DBusMessageIter& v) { appendInt (v, n); }); return true; };
    const auto real = [&] (double d) { appendVariant (iter, "d", [&] (DBusMessageIter& v) { appendDouble (v, d); }); return true; };

    if (interface == accessibleInterface)
    {
        if (property == "Name")
            return string (utf8 (nameOf (handler)));
        if (property == "Description")
            return string (utf8 (descriptionFor (handler)));
        if (property == "Locale")
            return string (currentLocale());
        if (property == "AccessibleId")
            return string (utf8 (accessibleIdFor (handler)));
        if (property == "ChildCount")
            return integer ((std::int32_t) exposedChildren (handler).size());
        if (property == "Parent")
        {
            appendVariant (iter, "(so)", [&] (DBusMessageIter& v) { appendParent (v, handler); });
            return true;
        }
    }
    else if (interface == actionInterface)
    {
        if (property == "NActions")
            return integer ((std::int32_t) actionsFor (handler).size());
    }
    else if (interface == valueInterface)
    {
        const auto value = numericValueOf (handler);
        if (! value.has_value())
            return false;
        if (property == "MinimumValue")
            return real (value->minimum);
        if (property == "MaximumValue")
            return real (value->maximum);
        if (property == "MinimumIncrement")
            return real (value->increment);
        if (property == "CurrentValue")
            return real (value->current);
        if (property == "Text")
            return string (utf8 (value->text));
    }
    else if (interface == textInterface)
    {
        auto* text = handler.getTextInterface();
        if (text == nullptr)
            return false;
        if (property == "CharacterCount")
            return integer (text->getTotalNumCharacters());
        if (property == "CaretOffset")
            return integer (text->getTextInsertionOffset());
    }
    return false;
}

DBusMessage* AtspiObjectServer::objectProperty (Call& call, juce::AccessibilityHandler& handler,
                                                const std::string& interface, const std::string& property)
{
    DBusMessage* reply = call.reply ([] (DBusMessageIter&) {});
    DBusMessageIter iter;
    dbus_message_iter_init_append (reply, &iter);
    if (appendObjectProperty (iter, handler, interface, property))
        return reply;
    dbus_message_unref (reply);
    return call.error (errors::unknownProperty, interface + "." + property);
}

DBusMessage* AtspiObjectServer::handleObject (Call& call, juce::AccessibilityHandler& handler)
{
    const auto interfaces = interfacesOf (handler);
    const auto has = [&] (const char* name) { return std::find (interfaces.begin(), interfaces.end(), name) != interfaces.end(); };

    if (call.interface == propertiesInterface)
    {
        std::string interface, property;
        if (call.member == "Get" && call.readString (interface) && call.readString (property))
            return objectProperty (call, handler, interface, property);

        if (call.member == "GetAll" && call.readString (interface))
            return call.reply ([&] (DBusMessageIter& i) {
                Container a (i, DBUS_TYPE_ARRAY, "{sv}");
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
            if (interface == valueInterface && property == "CurrentValue"
                && dbus_message_iter_get_arg_type (&call.args) == DBUS_TYPE_VARIANT)
            {
                DBusMessageIter variant;
                dbus_message_iter_recurse (&call.args, &variant);
                double newValue = 0.0;
                if (readBasic (variant, DBUS_TYPE_DOUBLE, newValue) && setNumericValue (handler, newValue))
                    return call.reply ([] (DBusMessageIter&) {});
            }
            return call.error (errors::invalidArgs, "cannot set " + interface + "." + property);
        }
        return call.error (errors::unknownMethod, call.member);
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
            return call.reply ([&] (DBusMessageIter& i) {
                appendReference (i, index >= 0 && index < (int) children.size() ? children[(size_t) index] : nullptr);
            });
        }
        if (call.member == "GetChildren")
            return call.reply ([&] (DBusMessageIter& i) {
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
        if (call.member == "GetRoleName" || call.member == "GetLocalizedRoleName")
            return call.reply ([&] (DBusMessageIter& i) { appendString (i, roleFor (handler).name); });
        if (call.member == "GetState")
            return call.reply ([&] (DBusMessageIter& i) { appendStates (i, statesFor (handler)); });
        if (call.member == "GetAttributes")
            return call.reply ([&] (DBusMessageIter& i) {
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
            return call.reply ([&] (DBusMessageIter& i) {
                Container a (i, DBUS_TYPE_ARRAY, "s");
                for (const auto& name : interfaces)
                    appendString (*a, name);
            });
    }

    if (call.interface == componentInterface || call.interface.empty())
    {
        std::int32_t x = 0, y = 0;
        std::uint32_t coordType = 0;
        if (call.member == "GetExtents" && call.readUInt (coordType))
            return call.reply ([&] (DBusMessageIter& i) { appendExtents (i, extentsOf (handler, coordType)); });
        if (call.member == "GetPosition" && call.readUInt (coordType))
            return call.reply ([&] (DBusMessageIter& i) {
                const auto r = extentsOf (handler, coordType);
                appendInt (i, r.getX());
                appendInt (i, r.getY());
            });
        if (call.member == "GetSize")
            return call.reply ([&] (DBusMessageIter& i) {
                const auto r = extentsOf (handler, (std::uint32_t) CoordType::screen);
                appendInt (i, r.getWidth());
                appendInt (i, r.getHeight());
            });
        if (call.member == "Contains" && call.readInt (x) && call.readInt (y) && call.readUInt (coordType))
        {
            const auto point = screenPointFrom (handler, x, y, coordType);
            return call.reply ([&] (DBusMessageIter& i) { appendBool (i, handler.getComponent().getScreenBounds().contains (point)); });
        }
        if (call.member == "GetAccessibleAtPoint" && call.readInt (x) && call.readInt (y) && call.readUInt (coordType))
        {
            auto* child = handler.getChildAt (screenPointFrom (handler, x, y, coordType));
            return call.reply ([&] (DBusMessageIter& i) { appendReference (i, child); });
        }
        if (call.member == "GrabFocus")
        {
            handler.grabFocus();
            if (application.focusGrabbed)
                application.focusGrabbed (handler);
            return call.reply ([] (DBusMessageIter& i) { appendBool (i, true); });
        }
        if (call.member == "GetLayer")
            return call.reply ([&] (DBusMessageIter& i) {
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

    if (has (actionInterface) && (call.interface == actionInterface || call.interface.empty()))
    {
        const auto actions = actionsFor (handler);
        std::int32_t index = -1;
        const auto valid = [&] { return index >= 0 && index < (int) actions.size(); };

        if (call.member == "GetActions")
            return call.reply ([&] (DBusMessageIter& i) {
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
            const bool done = valid() && handler.getActions().invoke (actions[(size_t) index].type);
            return call.reply ([&] (DBusMessageIter& i) { appendBool (i, done); });
        }
        if ((call.member == "GetName" || call.member == "GetLocalizedName") && call.readInt (index))
            return call.reply ([&] (DBusMessageIter& i) { appendString (i, valid() ? actions[(size_t) index].name : ""); });
        if (call.member == "GetDescription" && call.readInt (index))
            return call.reply ([&] (DBusMessageIter& i) { appendString (i, valid() ? utf8 (descriptionFor (handler)) : ""); });
        if (call.member == "GetKeyBinding" && call.readInt (index))
            return call.reply ([] (DBusMessageIter& i) { appendString (i, ""); });
    }

    if (auto* text = handler.getTextInterface(); text != nullptr && (call.interface == textInterface || call.interface.empty()))
        if (auto* reply = handleText (call, handler, *text))
            return reply;

    return call.error (errors::unknownMethod, call.interface + "." + call.member);
}
} // namespace kelvo::atspi
