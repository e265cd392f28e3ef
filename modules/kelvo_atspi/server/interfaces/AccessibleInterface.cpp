/*
 * Answers questions about a single control by asking the mapping functions for its role, states
 * and attributes, and the server for references to other objects. The table at the end pairs
 * member and property names with handlers; methods build a whole reply, while properties append
 * one variant to an iterator they are given. Children come from exposedChildren in each place, so
 * the count, the list and the lookup by index agree with one another. Two answers lie outside the
 * unnamed namespace because the application root uses them too.
 */
#include "kelvo_atspi/mapping/AccessibleMapping.h"
#include "kelvo_atspi/protocol/AtspiConstants.h"
#include "kelvo_atspi/server/AtspiObjectServer.h"
#include "kelvo_atspi/server/InterfaceTable.h"
#include "kelvo_atspi/server/Replies.h"

// org.a11y.atspi.Accessible of a control: its place in the tree, role, states, texts.
namespace kelvo::atspi
{
using namespace dbus;

namespace
{
// An index that cannot be read stays at -1 and so takes the same path as one out of range: the
// reply is still sent, with a reference made from nullptr. With three children, 0 to 2 name a
// child, while -1 and 3 do not.
DBusMessage* childAtIndex (ObjectCall& o)
{
    std::int32_t index = -1;
    o.call.readInt (index);
    const auto children = exposedChildren (o.accessible());
    return o.call.reply ([&] (DBusMessageIter& i) {
        o.server.appendReference (i, index >= 0 && index < (int) children.size() ? children[(size_t) index] : nullptr);
    });
}

DBusMessage* children (ObjectCall& o)
{
    return o.call.reply ([&] (DBusMessageIter& i) {
        Container a (i, DBUS_TYPE_ARRAY, "(so)");
        // Each reference goes into the array's own iterator, *a; the outer one must not be written
        // to while the array is open.
        for (auto* child : exposedChildren (o.accessible()))
            o.server.appendReference (*a, child);
    });
}

DBusMessage* roleName (ObjectCall& o)
{
    return o.call.reply ([&] (DBusMessageIter& i) { appendString (i, roleFor (o.accessible()).name); });
}

DBusMessage* attributes (ObjectCall& o)
{
    return o.call.reply ([&] (DBusMessageIter& i) {
        Container a (i, DBUS_TYPE_ARRAY, "{ss}");
        for (const auto& [key, value] : attributesFor (o.accessible()))
        {
            // libdbus wants no signature for a dict entry, since the array's "{ss}" already gives
            // it. The entry closes at the end of each pass, before the next one opens.
            Container e (*a, DBUS_TYPE_DICT_ENTRY, nullptr);
            appendString (*e, utf8 (key));
            appendString (*e, utf8 (value));
        }
    });
}
} // namespace

// Also the root's: the interfaces an object offers are the tables the router found for it.
DBusMessage* answerInterfaces (ObjectCall& o)
{
    return o.call.reply ([&] (DBusMessageIter& i) {
        Container a (i, DBUS_TYPE_ARRAY, "s");
        for (auto* table : o.offered)
            appendString (*a, table->name);
    });
}

DBusMessage* answerEmptyRelationSet (ObjectCall& o)
{
    // The container is opened and closed with nothing in between, which still sends a typed, empty
    // array.
    return o.call.reply ([] (DBusMessageIter& i) { Container a (i, DBUS_TYPE_ARRAY, "(ua(so))"); });
}

// Built on the first call and shared from then on. The nullptr stands where the Action and Text
// tables have a test on the handler; this one sets no such condition.
const InterfaceTable& accessibleTable()
{
    static const InterfaceTable table {
        accessibleInterface,
        nullptr,
        {
            { "GetChildAtIndex", childAtIndex },
            { "GetChildren", children },
            { "GetIndexInParent", [] (ObjectCall& o) {
                 return o.call.reply ([&] (DBusMessageIter& i) { appendInt (i, o.server.indexInParent (o.accessible())); });
             } },
            { "GetRelationSet", answerEmptyRelationSet },
            { "GetRole", [] (ObjectCall& o) {
                 return o.call.reply ([&] (DBusMessageIter& i) { appendUInt (i, roleFor (o.accessible()).id); });
             } },
            { "GetRoleName", roleName },
            { "GetLocalizedRoleName", roleName },
            { "GetState", [] (ObjectCall& o) {
                 return o.call.reply ([&] (DBusMessageIter& i) { appendStates (i, statesFor (o.accessible())); });
             } },
            { "GetAttributes", attributes },
            { "GetApplication", [] (ObjectCall& o) {
                 return o.call.reply ([&] (DBusMessageIter& i) { o.server.appendRootReference (i); });
             } },
            { "GetInterfaces", answerInterfaces },
        },
        {
            { "Name", [] (DBusMessageIter& i, ObjectCall& o) { variant::string (i, utf8 (o.server.nameOf (o.accessible()))); } },
            { "Description", [] (DBusMessageIter& i, ObjectCall& o) { variant::string (i, utf8 (descriptionFor (o.accessible()))); } },
            { "Parent", [] (DBusMessageIter& i, ObjectCall& o) {
                 // The variant's signature has to match what appendParent writes, one "(so)"
                 // reference.
                 appendVariant (i, "(so)", [&] (DBusMessageIter& v) { o.server.appendParent (v, o.accessible()); });
             } },
            { "ChildCount", [] (DBusMessageIter& i, ObjectCall& o) {
                 variant::int32 (i, (std::int32_t) exposedChildren (o.accessible()).size());
             } },
            { "Locale", [] (DBusMessageIter& i, ObjectCall&) { variant::string (i, currentLocale()); } },
            { "AccessibleId", [] (DBusMessageIter& i, ObjectCall& o) { variant::string (i, utf8 (accessibleIdFor (o.accessible()))); } },
        },
    };
    return table;
}
} // namespace kelvo::atspi
