/*
 * Gives clients the geometry of a control, finds what lies at a point and moves the focus.
 * Outgoing rectangles come from extentsOf in physical pixels; incoming points take the opposite
 * way through readPoint, which makes them logical screen points that JUCE can compare with its own
 * bounds. Methods whose arguments cannot be read return nullptr and send no answer of their own.
 * Requests to move, resize or scroll are answered with false.
 */
#include "kelvo_atspi/protocol/AtspiConstants.h"
#include "kelvo_atspi/server/AtspiObjectServer.h"
#include "kelvo_atspi/server/Geometry.h"
#include "kelvo_atspi/server/InterfaceTable.h"
#include "kelvo_atspi/server/Replies.h"

#include <optional>

// org.a11y.atspi.Component: where a control is, what lies at a point, and the focus.
namespace kelvo::atspi
{
using namespace dbus;

namespace
{
// A client's point: x, y and their coordinate type, or nothing when the arguments do not fit.
std::optional<juce::Point<int>> readPoint (ObjectCall& o)
{
    std::int32_t x = 0, y = 0;
    std::uint32_t coordType = 0;
    // The order of the reads is the order of the arguments on the wire, and the first failure
    // stops the rest.
    if (! o.call.readInt (x) || ! o.call.readInt (y) || ! o.call.readUInt (coordType))
        return std::nullopt;
    return screenPointFrom (o.accessible(), x, y, coordType);
}

// Leaves the arguments unread, so one function can serve methods with different signatures.
DBusMessage* refuse (ObjectCall& o)
{
    return o.call.reply ([] (DBusMessageIter& i) { appendBool (i, false); });
}
} // namespace

const InterfaceTable& componentTable()
{
    static const InterfaceTable table {
        componentInterface,
        nullptr,
        {
            { "GetExtents", [] (ObjectCall& o) -> DBusMessage* {
                 std::uint32_t coordType = 0;
                 if (! o.call.readUInt (coordType))
                     return nullptr;
                 return o.call.reply ([&] (DBusMessageIter& i) { appendExtents (i, extentsOf (o.accessible(), coordType)); });
             } },
            { "GetPosition", [] (ObjectCall& o) -> DBusMessage* {
                 std::uint32_t coordType = 0;
                 if (! o.call.readUInt (coordType))
                     return nullptr;
                 // Worked out before the reply is begun, so both coordinates come from one
                 // rectangle.
                 const auto r = extentsOf (o.accessible(), coordType);
                 return o.call.reply ([&] (DBusMessageIter& i) {
                     appendInt (i, r.getX());
                     appendInt (i, r.getY());
                 });
             } },
            { "GetSize", [] (ObjectCall& o) {
                 // The call carries no coordinate type. Screen is as good as another here, because
                 // the origin affects the position and not the width or height.
                 const auto r = extentsOf (o.accessible(), (std::uint32_t) CoordType::screen);
                 return o.call.reply ([&] (DBusMessageIter& i) {
                     appendInt (i, r.getWidth());
                     appendInt (i, r.getHeight());
                 });
             } },
            { "Contains", [] (ObjectCall& o) -> DBusMessage* {
                 const auto point = readPoint (o);
                 if (! point)
                     return nullptr;
                 // Both sides are logical screen coordinates. The right and bottom edges lie
                 // outside: a control at x 10 with width 20 contains 29 but not 30.
                 const bool inside = o.accessible().getComponent().getScreenBounds().contains (*point);
                 return o.call.reply ([&] (DBusMessageIter& i) { appendBool (i, inside); });
             } },
            { "GetAccessibleAtPoint", [] (ObjectCall& o) -> DBusMessage* {
                 const auto point = readPoint (o);
                 if (! point)
                     return nullptr;
                 // May be nullptr when nothing is found at the point; appendReference is handed
                 // that as it is.
                 auto* child = o.accessible().getChildAt (*point);
                 return o.call.reply ([&] (DBusMessageIter& i) { o.server.appendReference (i, child); });
             } },
            { "GrabFocus", [] (ObjectCall& o) {
                 // The focus is moved first, so focusGrabbed, which is optional, is told after the
                 // request has been made. The reply is true whether or not a callback is set.
                 o.accessible().grabFocus();
                 if (o.server.application().focusGrabbed)
                     o.server.application().focusGrabbed (o.accessible());
                 return o.call.reply ([] (DBusMessageIter& i) { appendBool (i, true); });
             } },
            { "GetLayer", [] (ObjectCall& o) {
                 // A component that has its own desktop window is reported in the window layer,
                 // one inside another component in the widget layer.
                 const auto layer = o.accessible().getComponent().isOnDesktop() ? layerWindow : layerWidget;
                 return o.call.reply ([&] (DBusMessageIter& i) { appendUInt (i, layer); });
             } },
            { "GetMDIZOrder", [] (ObjectCall& o) { return o.call.reply ([] (DBusMessageIter& i) { appendInt16 (i, 0); }); } },
            { "GetAlpha", [] (ObjectCall& o) {
                 // JUCE gives a float, but D-Bus has only the double as a floating-point type.
                 const auto alpha = (double) o.accessible().getComponent().getAlpha();
                 return o.call.reply ([&] (DBusMessageIter& i) { appendDouble (i, alpha); });
             } },
            // The layout belongs to the application; clients may not move or resize controls.
            { "SetExtents", refuse },
            { "SetPosition", refuse },
            { "SetSize", refuse },
            { "ScrollTo", refuse },
            { "ScrollToPoint", refuse },
        },
        {},
    };
    return table;
}
} // namespace kelvo::atspi
