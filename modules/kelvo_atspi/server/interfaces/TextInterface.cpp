/*
 * Serves a control's text through a short-lived TextView, which pairs the live text interface with
 * a copy of its content. The methods first read their arguments, returning nullptr if that fails,
 * then make the view and bring offsets into range with clamp and after. Reads of content use the
 * copy, while the selection, caret, bounds and hit tests go to the live interface. The two
 * properties skip the view, as they need no copy of the text.
 */
#include "kelvo_atspi/protocol/AtspiConstants.h"
#include "kelvo_atspi/server/Geometry.h"
#include "kelvo_atspi/server/InterfaceTable.h"
#include "kelvo_atspi/server/Replies.h"

// org.a11y.atspi.Text, for the controls that have a text interface: whole-text and character
// reads, the caret, the selection and where characters are on screen.
namespace kelvo::atspi
{
using namespace dbus;

namespace
{
// The control's text at the moment of the call. Offsets come from any client: they are held
// to the text, without arithmetic that overflows on the way.
struct TextView
{
    // Dereferences the text interface without a check and so relies on the handler having one,
    // which is the condition textTable sets. The members must stay declared in this order, because
    // the copy is read through the reference.
    explicit TextView (ObjectCall& o)
        : text (*o.accessible().getTextInterface()),
          all (text.getText ({ 0, text.getTotalNumCharacters() }))
    {
    }

    // The length itself is a valid result, the place behind the last character. For "abc", -5
    // becomes 0 and 10 becomes 3. Clamping before adding one is what keeps the largest int32 from
    // overflowing in the function below.
    int clamp (int offset) const { return juce::jlimit (0, all.length(), offset); }
    // One past the character at `offset`.
    int after (std::int32_t offset) const { return offset < 0 ? 0 : clamp (clamp (offset) + 1); }

    // In physical pixels, relative to the screen or to the window.
    juce::Rectangle<int> boundsOf (ObjectCall& o, int from, int to, std::uint32_t coordType) const
    {
        // A range can cover several rectangles, one for each line for instance; getBounds joins
        // them into the single one that encloses them all.
        auto bounds = toPhysical (text.getTextBounds ({ from, to }).getBounds());
        // The window's origin is converted to physical pixels before it is subtracted. Text at x
        // 500 in a window at x 400 is then reported at 100.
        if (coordType == (std::uint32_t) CoordType::window)
            bounds -= toPhysical (o.accessible().getComponent().getTopLevelComponent()->getScreenBounds()).getPosition();
        return bounds;
    }

    // Refers to the handler's own interface, so a view must not outlive the call it was made for.
    juce::AccessibilityTextInterface& text;
    // A copy, so its length stays fixed while a call works with offsets into it.
    const juce::String all;
};

// Shared by GetStringAtOffset and GetTextAtOffset. The reply holds the text followed by the range
// it came from, so a client can see what its offset was turned into.
DBusMessage* stringAtOffset (ObjectCall& o)
{
    std::int32_t offset = 0;
    std::uint32_t granularity = 0;
    if (! o.call.readInt (offset) || ! o.call.readUInt (granularity))
        return nullptr;
    // Character granularity gives one character; coarser ones the whole (single-line) text.
    const TextView t (o);
    const bool character = granularity == 0;
    const auto from = character ? t.clamp (offset) : 0;
    // For "abc" with granularity 0, offset 1 gives "b" with 1 and 2, offset 3 gives an empty
    // string with 3 and 3, and -1 gives an empty string with 0 and 0. With a granularity of 1 the
    // answer is "abc" with 0 and 3.
    const auto to = character ? t.after (offset) : t.all.length();
    return o.call.reply ([&] (DBusMessageIter& i) {
        appendString (i, utf8 (t.all.substring (from, to)));
        appendInt (i, from);
        appendInt (i, to);
    });
}

// Takes offsets that are already clamped; the callers do that, since a single character and a
// range find their ends differently.
DBusMessage* answerBounds (ObjectCall& o, const TextView& t, int from, int to, std::uint32_t coordType)
{
    const auto bounds = t.boundsOf (o, from, to, coordType);
    return o.call.reply ([&] (DBusMessageIter& i) {
        appendInt (i, bounds.getX());
        appendInt (i, bounds.getY());
        appendInt (i, bounds.getWidth());
        appendInt (i, bounds.getHeight());
    });
}

DBusMessage* emptyAttributeSet (ObjectCall& o)
{
    return o.call.reply ([] (DBusMessageIter& i) { Container a (i, DBUS_TYPE_ARRAY, "{ss}"); });
}
} // namespace

// The test keeps controls without a text interface from offering this table, and the entries below
// dereference that interface on the strength of it.
const InterfaceTable& textTable()
{
    static const InterfaceTable table {
        textInterface,
        [] (const juce::AccessibilityHandler& h) { return h.getTextInterface() != nullptr; },
        {
            { "GetText", [] (ObjectCall& o) -> DBusMessage* {
                 std::int32_t start = 0, end = 0;
                 // Arguments are read before the view is made, so a malformed call does not fetch
                 // the text.
                 if (! o.call.readInt (start) || ! o.call.readInt (end))
                     return nullptr;
                 const TextView t (o);
                 // A negative end stands for the end of the text: with "hello", 2 and -1 give
                 // "llo". A start at or behind the end gives an empty string.
                 const auto to = end < 0 ? t.all.length() : t.clamp (end);
                 return o.call.reply ([&] (DBusMessageIter& i) { appendString (i, utf8 (t.all.substring (t.clamp (start), to))); });
             } },
            { "GetCharacterAtOffset", [] (ObjectCall& o) -> DBusMessage* {
                 std::int32_t offset = 0;
                 if (! o.call.readInt (offset))
                     return nullptr;
                 const TextView t (o);
                 // The bounds are tested on the raw offset, not a clamped one; otherwise -1 would
                 // return the first character instead of 0.
                 const auto code = offset >= 0 && offset < t.all.length() ? (std::int32_t) t.all[offset] : 0;
                 return o.call.reply ([&] (DBusMessageIter& i) { appendInt (i, code); });
             } },
            { "GetStringAtOffset", stringAtOffset },
            { "GetTextAtOffset", stringAtOffset },
            { "GetNSelections", [] (ObjectCall& o) {
                 // The interface holds one selected range, so the count is 0 or 1.
                 const auto selections = TextView (o).text.getSelection().isEmpty() ? 0 : 1;
                 return o.call.reply ([&] (DBusMessageIter& i) { appendInt (i, selections); });
             } },
            { "GetSelection", [] (ObjectCall& o) -> DBusMessage* {
                 std::int32_t index = 0;
                 if (! o.call.readInt (index))
                     return nullptr;
                 // The temporary view ends with this statement, but the range is held by value and
                 // stays valid for the reply.
                 const auto selection = TextView (o).text.getSelection();
                 return o.call.reply ([&] (DBusMessageIter& i) {
                     appendInt (i, selection.getStart());
                     appendInt (i, selection.getEnd());
                 });
             } },
            { "GetCharacterExtents", [] (ObjectCall& o) -> DBusMessage* {
                 std::int32_t offset = 0;
                 std::uint32_t coordType = 0;
                 if (! o.call.readInt (offset) || ! o.call.readUInt (coordType))
                     return nullptr;
                 const TextView t (o);
                 // From the offset to one past it; an offset at the end of the text leaves an
                 // empty range.
                 return answerBounds (o, t, t.clamp (offset), t.after (offset), coordType);
             } },
            { "GetRangeExtents", [] (ObjectCall& o) -> DBusMessage* {
                 std::int32_t start = 0, end = 0;
                 std::uint32_t coordType = 0;
                 if (! o.call.readInt (start) || ! o.call.readInt (end) || ! o.call.readUInt (coordType))
                     return nullptr;
                 const TextView t (o);
                 return answerBounds (o, t, t.clamp (start), t.clamp (end), coordType);
             } },
            { "GetOffsetAtPoint", [] (ObjectCall& o) -> DBusMessage* {
                 std::int32_t x = 0, y = 0;
                 std::uint32_t coordType = 0;
                 if (! o.call.readInt (x) || ! o.call.readInt (y) || ! o.call.readUInt (coordType))
                     return nullptr;
                 // The client's point becomes a logical screen point first, as the text interface
                 // works in JUCE's coordinates and not in physical pixels.
                 const auto offset = TextView (o).text.getOffsetAtPoint (screenPointFrom (o.accessible(), x, y, coordType));
                 return o.call.reply ([&] (DBusMessageIter& i) { appendInt (i, offset); });
             } },
            { "SetCaretOffset", [] (ObjectCall& o) -> DBusMessage* {
                 std::int32_t offset = 0;
                 if (! o.call.readInt (offset))
                     return nullptr;
                 const TextView t (o);
                 // Start and end are equal, so this moves the caret and drops an existing
                 // selection. An offset beyond the text puts the caret at its end.
                 t.text.setSelection ({ t.clamp (offset), t.clamp (offset) });
                 return o.call.reply ([] (DBusMessageIter& i) { appendBool (i, true); });
             } },
            { "GetAttributes", [] (ObjectCall& o) -> DBusMessage* {
                 std::int32_t offset = 0;
                 if (! o.call.readInt (offset))
                     return nullptr;
                 const auto length = TextView (o).all.length();
                 return o.call.reply ([&] (DBusMessageIter& i) {
                     {
                         // The scope closes the empty array before the integers follow; they
                         // belong next to it in the message, not inside it.
                         Container a (i, DBUS_TYPE_ARRAY, "{ss}");
                     }
                     appendInt (i, 0);
                     // Together with the 0 before it, this tells the client that the answer holds
                     // for the whole text, whichever offset it asked about.
                     appendInt (i, length);
                 });
             } },
            { "GetDefaultAttributes", emptyAttributeSet },
            { "GetDefaultAttributeSet", emptyAttributeSet },
        },
        {
            { "CharacterCount", [] (DBusMessageIter& i, ObjectCall& o) {
                 // Asks the interface for the count directly, without copying the text first.
                 variant::int32 (i, o.accessible().getTextInterface()->getTotalNumCharacters());
             } },
            { "CaretOffset", [] (DBusMessageIter& i, ObjectCall& o) {
                 variant::int32 (i, o.accessible().getTextInterface()->getTextInsertionOffset());
             } },
        },
    };
    return table;
}
} // namespace kelvo::atspi
