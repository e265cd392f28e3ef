/*
 * Describes the application as a whole, with answers from the server and fixed values instead of a
 * control's handler. One table gives the root the same Accessible members that controls have, so
 * clients can walk from the root into the windows without treating it differently. The other table
 * adds what belongs to the application alone: locale, toolkit, versions and an id. That id is the
 * one property here that can also be written.
 */
#include "kelvo_atspi/protocol/AtspiConstants.h"
#include "kelvo_atspi/server/AtspiObjectServer.h"
#include "kelvo_atspi/server/InterfaceTable.h"
#include "kelvo_atspi/server/Replies.h"

// The application root: the object the registry embeds in the desktop, whose children are the
// windows of the open editors. Its Accessible interface and org.a11y.atspi.Application.
namespace kelvo::atspi
{
using namespace dbus;

namespace
{
// Serves both the plain and the localized role name, so the two always agree.
DBusMessage* rootRoleName (ObjectCall& o)
{
    return o.call.reply ([] (DBusMessageIter& i) { appendString (i, "application"); });
}
} // namespace

// Mirrors accessibleTable member for member, but nothing here may call o.accessible(): the
// children come from rootChildren and the parent is the desktop. A method added to one table
// usually needs its counterpart in the other.
const InterfaceTable& rootAccessibleTable()
{
    static const InterfaceTable table {
        accessibleInterface,
        nullptr,
        {
            { "GetChildAtIndex", [] (ObjectCall& o) {
                 // An unreadable index stays at -1 and ends, like one past the last window, in a
                 // reference made from nullptr.
                 std::int32_t index = -1;
                 o.call.readInt (index);
                 // Held in a local so that the size check and the lookup see the same list.
                 const auto children = o.server.rootChildren();
                 return o.call.reply ([&] (DBusMessageIter& i) {
                     o.server.appendReference (i, index >= 0 && index < (int) children.size() ? children[(size_t) index] : nullptr);
                 });
             } },
            { "GetChildren", [] (ObjectCall& o) {
                 return o.call.reply ([&] (DBusMessageIter& i) {
                     Container a (i, DBUS_TYPE_ARRAY, "(so)");
                     for (auto* child : o.server.rootChildren())
                         o.server.appendReference (*a, child);
                 });
             } },
            { "GetIndexInParent", [] (ObjectCall& o) { return o.call.reply ([] (DBusMessageIter& i) { appendInt (i, -1); }); } },
            { "GetRelationSet", answerEmptyRelationSet },
            { "GetRole", [] (ObjectCall& o) { return o.call.reply ([] (DBusMessageIter& i) { appendUInt (i, role::application); }); } },
            { "GetRoleName", rootRoleName },
            { "GetLocalizedRoleName", rootRoleName },
            { "GetState", [] (ObjectCall& o) { return o.call.reply ([] (DBusMessageIter& i) { appendStates (i, {}); }); } },
            { "GetAttributes", [] (ObjectCall& o) {
                 return o.call.reply ([] (DBusMessageIter& i) {
                     Container a (i, DBUS_TYPE_ARRAY, "{ss}");
                     // Locals are destroyed in reverse order, so the entry closes before the array
                     // that holds it. Swapping the two declarations would not work, since the
                     // entry is opened on the array's iterator.
                     Container e (*a, DBUS_TYPE_DICT_ENTRY, nullptr);
                     appendString (*e, "toolkit");
                     appendString (*e, "JUCE");
                 });
             } },
            { "GetApplication", [] (ObjectCall& o) {
                 return o.call.reply ([&] (DBusMessageIter& i) { o.server.appendRootReference (i); });
             } },
            { "GetInterfaces", answerInterfaces },
        },
        {
            { "Name", [] (DBusMessageIter& i, ObjectCall& o) { variant::string (i, o.server.application().name); } },
            { "Description", [] (DBusMessageIter& i, ObjectCall&) { variant::string (i, ""); } },
            { "Parent", [] (DBusMessageIter& i, ObjectCall& o) {
                 // The root's parent lies outside this process's own tree, so the server writes a
                 // desktop reference here instead of looking up a handler.
                 appendVariant (i, "(so)", [&] (DBusMessageIter& v) { o.server.appendDesktopReference (v); });
             } },
            { "ChildCount", [] (DBusMessageIter& i, ObjectCall& o) { variant::int32 (i, (std::int32_t) o.server.rootChildren().size()); } },
            { "Locale", [] (DBusMessageIter& i, ObjectCall&) { variant::string (i, currentLocale()); } },
            { "AccessibleId", [] (DBusMessageIter& i, ObjectCall&) { variant::string (i, ""); } },
        },
    };
    return table;
}

// Only the Id entry has a third field, the setter; the others give a getter alone and so can only
// be read.
const InterfaceTable& applicationTable()
{
    static const InterfaceTable table {
        applicationInterface,
        nullptr,
        {
            { "GetLocale", [] (ObjectCall& o) { return o.call.reply ([] (DBusMessageIter& i) { appendString (i, currentLocale()); }); } },
            // Everything goes over the accessibility bus; there is no peer-to-peer address.
            { "GetApplicationBusAddress", [] (ObjectCall& o) {
                 return o.call.reply ([] (DBusMessageIter& i) { appendString (i, ""); });
             } },
        },
        {
            { "ToolkitName", [] (DBusMessageIter& i, ObjectCall&) { variant::string (i, "JUCE"); } },
            { "Version", [] (DBusMessageIter& i, ObjectCall& o) { variant::string (i, o.server.application().toolkitVersion); } },
            { "AtspiVersion", [] (DBusMessageIter& i, ObjectCall&) { variant::string (i, "2.1"); } },
            // The registry numbers the applications it knows.
            { "Id", [] (DBusMessageIter& i, ObjectCall& o) { variant::int32 (i, o.server.applicationId()); }, [] (DBusMessageIter& v, ObjectCall& o) {
                  // The setter receives the iterator of the new value. A value that is not an
                  // int32 returns false and leaves the stored id as it was.
                  std::int32_t id = 0;
                  if (! readBasic (v, DBUS_TYPE_INT32, id))
                      return false;
                  // The server keeps the id because the getter above reads it back from there
                  // through applicationId.
                  o.server.setApplicationId (id);
                  return true; } },
        },
    };
    return table;
}
} // namespace kelvo::atspi
