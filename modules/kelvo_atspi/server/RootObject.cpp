/*
 * Answers the D-Bus calls made on the application root. handleRoot tries the properties interface
 * first, then introspection, then the application interface and last the accessible one, and
 * replies with an error when nothing matches. Get and GetAll both take their values from
 * appendRootProperty. The id stored by a Set is the one a later Get of Id returns.
 */
#include "kelvo_atspi/protocol/AtspiConstants.h"
#include "kelvo_atspi/server/ServerSupport.h"

// The application root: the object the registry embeds in the desktop, whose children are the
// windows of the open editors.
namespace kelvo::atspi
{
using namespace dbus;

// Appends one variant and returns true, or returns false with the iterator untouched when the
// interface and property are not known here. rootProperty relies on that to choose between a reply
// and an error.
bool AtspiObjectServer::appendRootProperty (DBusMessageIter& iter, const std::string& interface, const std::string& property)
{
    const auto string = [&] (const std::string& s) { appendVariant (iter, "s", [&] (DBusMessageIter& v) { appendString (v, s); }); return true; };
    const auto integer = [&] (std::int32_t n) { appendVariant (iter, "i", [&] (DBusMessageIter& v) { appendInt (v, n); }); return true; };

    if (interface == accessibleInterface)
    {
        if (property == "Name")
            return string (application.name);
        if (property == "Description")
            return string ("");
        if (property == "Locale")
            return string (currentLocale());
        if (property == "AccessibleId")
            return string ("");
        if (property == "ChildCount")
            return integer ((std::int32_t) rootChildren().size());
        if (property == "Parent")
        {
            // While no desktop path is known, the parent is given as this application's own bus
            // name with the null path, so the property still has its "(so)" type.
            appendVariant (iter, "(so)", [&] (DBusMessageIter& v) {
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
        if (property == "ToolkitName")
            return string ("JUCE");
        if (property == "Version")
            return string (application.toolkitVersion);
        if (property == "AtspiVersion")
            return string ("2.1");
        if (property == "Id")
            return integer (applicationId);
    }
    return false;
}

DBusMessage* AtspiObjectServer::rootProperty (Call& call, const std::string& interface, const std::string& property)
{
    // Whether the property exists is known only after trying to append it, so an empty reply is
    // made first and filled through a second iterator. On failure that reply must be released
    // before the error takes its place, or it would leak.
    DBusMessage* reply = call.reply ([] (DBusMessageIter&) {});
    DBusMessageIter iter;
    dbus_message_iter_init_append (reply, &iter);
    if (appendRootProperty (iter, interface, property))
        return reply;
    dbus_message_unref (reply);
    return call.error (errors::unknownProperty, interface + "." + property);
}

DBusMessage* AtspiObjectServer::handleRoot (Call& call)
{
    // Introspect and GetInterfaces both use this list, so they name the same interfaces.
    const std::vector<std::string> interfaces { accessibleInterface, applicationInterface };

    if (call.interface == propertiesInterface)
    {
        std::string interface, property;
        // The member is compared before anything is read, because reading moves the position in
        // the arguments. A Get must not use up strings that a later branch needs.
        if (call.member == "Get" && call.readString (interface) && call.readString (property))
            return rootProperty (call, interface, property);

        if (call.member == "GetAll" && call.readString (interface))
            return call.reply ([&] (DBusMessageIter& i) {
                Container a (i, DBUS_TYPE_ARRAY, "{sv}");
                for (const auto& name : propertiesOf (interface))
                {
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
                // The value of a Set is wrapped in a variant, so it is read through an iterator of
                // its own. The type check above has to come first, since libdbus can recurse only
                // into container types.
                dbus_message_iter_recurse (&call.args, &variant);
                std::int32_t id = 0;
                if (readBasic (variant, DBUS_TYPE_INT32, id))
                {
                    // After a Set of Id to 7, Get returns 7.
                    applicationId = id;
                    return call.reply ([] (DBusMessageIter&) {});
                }
            }
            // Id also ends here when its value is not a variant holding an int32.
            return call.error (errors::invalidArgs, "read-only property");
        }
        // A Get, GetAll or Set whose string arguments cannot be read also reaches this line and is
        // answered as an unknown method.
        return call.error (errors::unknownMethod, call.member);
    }

    if (call.is (introspectableInterface, "Introspect"))
        return call.reply ([&] (DBusMessageIter& i) { appendString (i, introspectionFor (interfaces)); });

    if (call.interface == applicationInterface)
    {
        if (call.member == "GetLocale")
            return call.reply ([] (DBusMessageIter& i) { appendString (i, currentLocale()); });
        // Everything goes over the accessibility bus; there is no peer-to-peer address.
        if (call.member == "GetApplicationBusAddress")
            return call.reply ([] (DBusMessageIter& i) { appendString (i, ""); });
        // Returning here keeps calls on the application interface away from the accessible methods
        // below, and spares them collecting the children.
        return call.error (errors::unknownMethod, call.member);
    }

    // The list is taken once, so the range check and the lookup in GetChildAtIndex work on the
    // same children.
    const auto children = rootChildren();
    if (call.is (accessibleInterface, "GetChildAtIndex"))
    {
        // Starting from -1 puts a call without a readable index on the same path as one out of
        // range. With two children, 0 and 1 select a child, while -1 and 2 pass nullptr to
        // appendReference. The test for negative values must come before the cast to size_t, which
        // would turn -1 into a huge index.
        std::int32_t index = -1;
        call.readInt (index);
        return call.reply ([&] (DBusMessageIter& i) {
            appendReference (i, index >= 0 && index < (int) children.size() ? children[(size_t) index] : nullptr);
        });
    }
    if (call.is (accessibleInterface, "GetChildren"))
        return call.reply ([&] (DBusMessageIter& i) {
            Container a (i, DBUS_TYPE_ARRAY, "(so)");
            for (auto* child : children)
                appendReference (*a, child);
        });
    if (call.is (accessibleInterface, "GetIndexInParent"))
        return call.reply ([] (DBusMessageIter& i) { appendInt (i, -1); });
    // The array is empty but still needs its full element signature, as D-Bus types an array even
    // when it has no elements.
    if (call.is (accessibleInterface, "GetRelationSet"))
        return call.reply ([] (DBusMessageIter& i) { Container a (i, DBUS_TYPE_ARRAY, "(ua(so))"); });
    if (call.is (accessibleInterface, "GetRole"))
        return call.reply ([] (DBusMessageIter& i) { appendUInt (i, role::application); });
    if (call.is (accessibleInterface, "GetRoleName") || call.is (accessibleInterface, "GetLocalizedRoleName"))
        return call.reply ([] (DBusMessageIter& i) { appendString (i, "application"); });
    if (call.is (accessibleInterface, "GetState"))
        return call.reply ([] (DBusMessageIter& i) { appendStates (i, {}); });
    if (call.is (accessibleInterface, "GetAttributes"))
        return call.reply ([] (DBusMessageIter& i) {
            Container a (i, DBUS_TYPE_ARRAY, "{ss}");
            // The entry is declared after the array and so is destroyed before it, which keeps the
            // containers closing from the inside out, as libdbus requires.
            Container e (*a, DBUS_TYPE_DICT_ENTRY, nullptr);
            appendString (*e, "toolkit");
            appendString (*e, "JUCE");
        });
    if (call.is (accessibleInterface, "GetApplication"))
        return call.reply ([&] (DBusMessageIter& i) { appendRootReference (i); });
    if (call.is (accessibleInterface, "GetInterfaces"))
        return call.reply ([&] (DBusMessageIter& i) {
            Container a (i, DBUS_TYPE_ARRAY, "s");
            for (const auto& name : interfaces)
                appendString (*a, name);
        });

    return call.error (errors::unknownMethod, call.interface + "." + call.member);
}
} // namespace kelvo::atspi
