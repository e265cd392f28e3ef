/*
 * Answers one call on a handler's text by trying the member names in turn. The whole text is
 * fetched once at the start, and the branches that read or mark text hold the client's offsets to
 * its length. A branch is taken only when the name matches and its arguments can be read; it then
 * builds the reply and returns it. A call that no branch takes ends in nullptr.
 */
#include "kelvo_atspi/protocol/AtspiConstants.h"
#include "kelvo_atspi/server/ServerSupport.h"

// The Text interface, for the handlers that have one: whole-text and character reads, the
// caret, the selection and where characters are on screen.
namespace kelvo::atspi
{
using namespace dbus;

DBusMessage* AtspiObjectServer::handleText (Call& call, juce::AccessibilityHandler& handler, juce::AccessibilityTextInterface& textOfHandler)
{
    auto* text = &textOfHandler;
    const auto all = text->getText ({ 0, text->getTotalNumCharacters() });
    // The upper limit is the length itself, not the last index, because a caret or a range end may
    // stand behind the last character.
    const auto clampOffset = [&] (int offset) { return juce::jlimit (0, all.length(), offset); };
    // Offsets come from any client: one past the character at `offset`, without overflowing.
    const auto afterOffset = [&] (std::int32_t offset) { return offset < 0 ? 0 : clampOffset (clampOffset (offset) + 1); };
    std::int32_t start = 0, end = 0;
    std::uint32_t granularity = 0, coordType = 0;

    if (call.member == "GetText" && call.readInt (start) && call.readInt (end))
    {
        // A negative end means the end of the text: for "hello", 1 and -1 give "ello", and an end
        // of 99 is cut to 5.
        const auto to = end < 0 ? all.length() : clampOffset (end);
        return call.reply ([&] (DBusMessageIter& i) { appendString (i, utf8 (all.substring (clampOffset (start), to))); });
    }
    if (call.member == "GetCharacterAtOffset" && call.readInt (start))
        return call.reply ([&] (DBusMessageIter& i) {
            // The range check comes before the lookup, so an offset outside the text, the length
            // included, is answered with 0.
            appendInt (i, start >= 0 && start < all.length() ? (std::int32_t) all[start] : 0);
        });
    if ((call.member == "GetStringAtOffset" || call.member == "GetTextAtOffset") && call.readInt (start) && call.readUInt (granularity))
    {
        // Character granularity gives one character; coarser ones the whole (single-line) text.
        const bool character = granularity == 0;
        const auto from = character ? clampOffset (start) : 0;
        // For "abc", offset 1 gives the range 1 to 2, "b"; offset 3 gives 3 to 3, an empty string.
        const auto to = character ? afterOffset (start) : all.length();
        return call.reply ([&] (DBusMessageIter& i) {
            appendString (i, utf8 (all.substring (from, to)));
            appendInt (i, from);
            appendInt (i, to);
        });
    }
    if (call.member == "GetNSelections")
        return call.reply ([&] (DBusMessageIter& i) { appendInt (i, text->getSelection().isEmpty() ? 0 : 1); });
    if (call.member == "GetSelection" && call.readInt (start))
        return call.reply ([&] (DBusMessageIter& i) {
            appendInt (i, text->getSelection().getStart());
            appendInt (i, text->getSelection().getEnd());
        });
    if ((call.member == "GetCharacterExtents" && call.readInt (start) && call.readUInt (coordType))
        || (call.member == "GetRangeExtents" && call.readInt (start) && call.readInt (end) && call.readUInt (coordType)))
    {
        const auto to = call.member == "GetCharacterExtents" ? afterOffset (start) : clampOffset (end);
        auto bounds = toPhysical (text->getTextBounds ({ clampOffset (start), to }).getBounds());
        // Both rectangles are in physical pixels before the subtraction, so a scaled display does
        // not mix units.
        if (coordType == (std::uint32_t) CoordType::window)
            bounds -= toPhysical (handler.getComponent().getTopLevelComponent()->getScreenBounds()).getPosition();
        return call.reply ([&] (DBusMessageIter& i) {
            appendInt (i, bounds.getX());
            appendInt (i, bounds.getY());
            appendInt (i, bounds.getWidth());
            appendInt (i, bounds.getHeight());
        });
    }
    if (call.member == "GetOffsetAtPoint" && call.readInt (start) && call.readInt (end) && call.readUInt (coordType))
    {
        // For this call start and end hold the point's x and y, not text offsets.
        const auto point = screenPointFrom (handler, start, end, coordType);
        return call.reply ([&] (DBusMessageIter& i) { appendInt (i, text->getOffsetAtPoint (point)); });
    }
    if (call.member == "SetCaretOffset" && call.readInt (start))
    {
        // An empty range places the caret without selecting anything.
        text->setSelection ({ clampOffset (start), clampOffset (start) });
        return call.reply ([] (DBusMessageIter& i) { appendBool (i, true); });
    }
    if (call.member == "GetAttributes" && call.readInt (start))
        return call.reply ([&] (DBusMessageIter& i) {
            {
                // The inner braces close the array before the two integers are appended behind it.
                Container a (i, DBUS_TYPE_ARRAY, "{ss}");
            }
            appendInt (i, 0);
            appendInt (i, all.length());
        });
    if (call.member == "GetDefaultAttributes" || call.member == "GetDefaultAttributeSet")
        return call.reply ([] (DBusMessageIter& i) { Container a (i, DBUS_TYPE_ARRAY, "{ss}"); });
    return nullptr;
}
} // namespace kelvo::atspi
