/*
 * Finds the function that answers a method call on one object and runs it. route narrows the given
 * tables to the interfaces this object offers, then tries the standard property and introspection
 * methods, and then the method tables in order. The narrowed list travels in ObjectCall, so
 * property access and introspection work from the same set of interfaces as method lookup. The
 * answer is handed back unsent.
 */
#include "kelvo_atspi/server/Routing.h"

#include "kelvo_atspi/protocol/AtspiConstants.h"

namespace kelvo::atspi
{
namespace
{
// Returns nullptr for an interface the object does not offer, even if other objects of its kind
// do, because only the narrowed list is searched.
const InterfaceTable* findInterface (const std::vector<const InterfaceTable*>& offered, const std::string& name)
{
    for (auto* table : offered)
        if (name == table->name)
            return table;
    return nullptr;
}

DBusMessage* getProperty (ObjectCall& object)
{
    auto& call = object.call;
    std::string interface, name;
    // The reads follow the order on the wire, and the second happens only if the first succeeded.
    if (! call.readString (interface) || ! call.readString (name))
        return call.error (errors::invalidArgs, "Get takes an interface and a property name");

    const auto* table = findInterface (object.offered, interface);
    // An interface that is not offered and a name missing from its table both end as nullptr, and
    // so get the same error.
    const auto* property = table != nullptr ? table->findProperty (name) : nullptr;
    if (property == nullptr)
        return call.error (errors::unknownProperty, interface + "." + name);
    return call.reply ([&] (DBusMessageIter& i) { property->read (i, object); });
}

DBusMessage* getAllProperties (ObjectCall& object)
{
    auto& call = object.call;
    std::string interface;
    if (! call.readString (interface))
        return call.error (errors::invalidArgs, "GetAll takes an interface name");

    // An interface the object does not offer has no properties.
    const auto* table = findInterface (object.offered, interface);
    // The array is opened before the null test, so an interface that is not offered gives a valid
    // empty dictionary. Get answers the same case with an error.
    return call.reply ([&] (DBusMessageIter& i) {
        dbus::Container a (i, DBUS_TYPE_ARRAY, "{sv}");
        if (table == nullptr)
            return;
        for (const auto& property : table->properties)
        {
            // Each entry is a key followed by one variant, so read must append exactly one value.
            // The entry's lifetime ends with each pass, before the next one opens.
            dbus::Container e (*a, DBUS_TYPE_DICT_ENTRY, nullptr);
            dbus::appendString (*e, property.name);
            property.read (*e, object);
        }
    });
}

DBusMessage* setProperty (ObjectCall& object)
{
    auto& call = object.call;
    std::string interface, name;
    if (! call.readString (interface) || ! call.readString (name))
        return call.error (errors::invalidArgs, "Set takes an interface, a property name and a value");

    const auto* table = findInterface (object.offered, interface);
    const auto* property = table != nullptr ? table->findProperty (name) : nullptr;
    // The checks run from left to right: the property must exist before its write is looked at,
    // and the argument must be a variant before it can be recursed into.
    if (property != nullptr && property->write != nullptr && dbus_message_iter_get_arg_type (&call.args) == DBUS_TYPE_VARIANT)
    {
        DBusMessageIter variant;
        dbus_message_iter_recurse (&call.args, &variant);
        if (property->write (variant, object))
            return call.reply ([] (DBusMessageIter&) {});
    }
    // Unknown and read-only properties, a value that is not a variant and a value that write
    // refused all get this one error.
    return call.error (errors::invalidArgs, "cannot set " + interface + "." + name);
}

// Lists interface names only, without their methods or properties. The two standard interfaces are
// added by hand because they have no InterfaceTable.
std::string introspectionOf (const std::vector<const InterfaceTable*>& offered)
{
    std::string xml = "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\" "
                      "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n";
    for (auto* table : offered)
        xml += std::string ("  <interface name=\"") + table->name + "\"/>\n";
    xml += "  <interface name=\"org.freedesktop.DBus.Properties\"/>\n"
           "  <interface name=\"org.freedesktop.DBus.Introspectable\"/>\n</node>\n";
    return xml;
}

DBusMessage* introspect (ObjectCall& object)
{
    return object.call.reply ([&] (DBusMessageIter& i) { dbus::appendString (i, introspectionOf (object.offered)); });
}

// The methods of the standard interfaces every object has.
struct StandardMethod
{
    const char* interface;
    const char* member;
    DBusMessage* (*answer) (ObjectCall&);
    bool answersUnnamed; // also to a call that names no interface
};

// Only Introspect is matched without an interface. An unnamed "Get" passes this list by and is
// looked up in the offered tables instead.
const StandardMethod standardMethods[] = {
    { propertiesInterface, "Get", getProperty, false },
    { propertiesInterface, "GetAll", getAllProperties, false },
    { propertiesInterface, "Set", setProperty, false },
    { introspectableInterface, "Introspect", introspect, true },
};
} // namespace

DBusMessage* route (AtspiObjectServer& server, MethodCall& call, juce::AccessibilityHandler* handler,
                    const std::vector<const InterfaceTable*>& tables)
{
    std::vector<const InterfaceTable*> offered;
    // A table with an offeredBy test needs a handler to test. With a null handler only the tables
    // without one remain, and the test is never called on a null pointer.
    for (auto* table : tables)
        if (table->offeredBy == nullptr || (handler != nullptr && table->offeredBy (*handler)))
            offered.push_back (table);
    ObjectCall object { server, call, handler, offered };

    // These come before the tables, so an unnamed Introspect gets the standard answer even if a
    // table had a method of that name.
    for (const auto& standard : standardMethods)
        if (call.member == standard.member && (call.interface == standard.interface || (call.interface.empty() && standard.answersUnnamed)))
            return standard.answer (object);

    for (auto* table : offered)
    {
        // A named interface limits the search to its own table, so nullptr from that method leads
        // to the error below. Only unnamed calls can move on to another table.
        if (! call.interface.empty() && call.interface != table->name)
            continue;
        if (const auto* method = table->findMethod (call.member))
            if (auto* reply = method->answer (object))
                return reply;
    }
    return call.error (errors::unknownMethod, call.interface + "." + call.member);
}
} // namespace kelvo::atspi
