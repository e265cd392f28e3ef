#include "kelvo_atspi/protocol/AtspiConstants.h"
#include "kelvo_atspi/server/InterfaceTable.h"

// org.a11y.atspi.Cache: nothing is cached on the client side, it asks for what it needs when it
// needs it.
namespace kelvo::atspi
{
const InterfaceTable& cacheTable()
{
    static const InterfaceTable table {
        cacheInterface,
        nullptr,
        {
            { "GetItems", [] (ObjectCall& o) {
                 return o.call.reply ([] (DBusMessageIter& i) { dbus::Container a (i, DBUS_TYPE_ARRAY, "((so)(so)(so)iiassusau)"); });
             } },
        },
        {},
    };
    return table;
}
} // namespace kelvo::atspi
