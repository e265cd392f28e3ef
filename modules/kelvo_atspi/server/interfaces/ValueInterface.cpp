#include "kelvo_atspi/mapping/AccessibleMapping.h"
#include "kelvo_atspi/protocol/AtspiConstants.h"
#include "kelvo_atspi/server/InterfaceTable.h"
#include "kelvo_atspi/server/Replies.h"

// org.a11y.atspi.Value, for controls with a number behind them: knobs to read and set, meters
// to read. All of it is properties.
namespace kelvo::atspi
{
namespace
{
// Offered only where numericValueOf has a value, so it always has one here.
NumericValue valueOf (ObjectCall& o) { return numericValueOf (o.accessible()).value_or (NumericValue {}); }
} // namespace

const InterfaceTable& valueTable()
{
    static const InterfaceTable table {
        valueInterface,
        [] (const juce::AccessibilityHandler& h) { return numericValueOf (h).has_value(); },
        {},
        {
            { "MinimumValue", [] (DBusMessageIter& i, ObjectCall& o) { variant::real (i, valueOf (o).minimum); } },
            { "MaximumValue", [] (DBusMessageIter& i, ObjectCall& o) { variant::real (i, valueOf (o).maximum); } },
            { "MinimumIncrement", [] (DBusMessageIter& i, ObjectCall& o) { variant::real (i, valueOf (o).increment); } },
            { "CurrentValue", [] (DBusMessageIter& i, ObjectCall& o) { variant::real (i, valueOf (o).current); },
              [] (DBusMessageIter& v, ObjectCall& o) {
                  double newValue = 0.0;
                  return dbus::readBasic (v, DBUS_TYPE_DOUBLE, newValue) && setNumericValue (o.accessible(), newValue);
              } },
            { "Text", [] (DBusMessageIter& i, ObjectCall& o) { variant::string (i, utf8 (valueOf (o).text)); } },
        },
    };
    return table;
}
} // namespace kelvo::atspi
