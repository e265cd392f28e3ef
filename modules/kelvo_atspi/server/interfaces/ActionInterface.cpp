/*
 * Turns the list that actionsFor gives for a control into numbered actions that clients can list,
 * describe and invoke. Methods on one action go through readAction, which fetches the list afresh
 * and checks the index against it. Arguments that cannot be read lead to nullptr instead of a
 * reply, whereas an index out of range gets a normal reply with an empty string or false.
 */
#include "kelvo_atspi/mapping/AccessibleMapping.h"
#include "kelvo_atspi/protocol/AtspiConstants.h"
#include "kelvo_atspi/server/InterfaceTable.h"
#include "kelvo_atspi/server/Replies.h"

#include <optional>

// org.a11y.atspi.Action, for controls that can be pressed, toggled or opened.
namespace kelvo::atspi
{
using namespace dbus;

namespace
{
// The action a call names by its index, or nothing for an index out of range.
struct IndexedAction
{
    // Keeps two failures apart: false means no index could be read, true with an empty action
    // means the index named nothing.
    bool argumentsFit;
    std::optional<ActionInfo> action;
};

IndexedAction readAction (ObjectCall& o)
{
    std::int32_t index = -1;
    if (! o.call.readInt (index))
        return { false, std::nullopt };
    const auto actions = actionsFor (o.accessible());
    // With two actions, 0 and 1 pass, while -1 and 2 give an empty action. The sign is tested
    // before the cast to size_t below.
    if (index < 0 || index >= (int) actions.size())
        return { true, std::nullopt };
    return { true, actions[(size_t) index] };
}

// A method on one action that answers with a string.
template <typename TextOf>
DBusMessage* answerText (ObjectCall& o, TextOf textOf)
{
    const auto indexed = readAction (o);
    if (! indexed.argumentsFit)
        return nullptr;
    // textOf runs only when there is an action, so it may use its argument without a check.
    const auto text = indexed.action ? textOf (o, *indexed.action) : std::string();
    return o.call.reply ([&] (DBusMessageIter& i) { appendString (i, text); });
}

DBusMessage* actionName (ObjectCall& o)
{
    return answerText (o, [] (ObjectCall&, const ActionInfo& a) { return std::string (a.name); });
}
} // namespace

const InterfaceTable& actionTable()
{
    // The test offers this interface only to controls with at least one action.
    static const InterfaceTable table {
        actionInterface,
        [] (const juce::AccessibilityHandler& h) { return ! actionsFor (h).empty(); },
        {
            { "GetActions", [] (ObjectCall& o) {
                 // Read once before the loop, as the description belongs to the control and is the
                 // same for each of its actions.
                 const auto description = utf8 (descriptionFor (o.accessible()));
                 return o.call.reply ([&] (DBusMessageIter& i) {
                     Container a (i, DBUS_TYPE_ARRAY, "(sss)");
                     for (const auto& action : actionsFor (o.accessible()))
                     {
                         Container s (*a, DBUS_TYPE_STRUCT, nullptr);
                         appendString (*s, action.name);
                         appendString (*s, description);
                         appendString (*s, "");
                     }
                 });
             } },
            { "DoAction", [] (ObjectCall& o) -> DBusMessage* {
                 const auto indexed = readAction (o);
                 if (! indexed.argumentsFit)
                     return nullptr;
                 // The && keeps invoke from running without an action, and its result becomes the
                 // answer. The action runs before the reply is built.
                 const bool done = indexed.action && o.accessible().getActions().invoke (indexed.action->type);
                 return o.call.reply ([&] (DBusMessageIter& i) { appendBool (i, done); });
             } },
            { "GetName", actionName },
            { "GetLocalizedName", actionName },
            { "GetDescription", [] (ObjectCall& o) {
                 return answerText (o, [] (ObjectCall& c, const ActionInfo&) { return utf8 (descriptionFor (c.accessible())); });
             } },
            { "GetKeyBinding", [] (ObjectCall& o) {
                 return answerText (o, [] (ObjectCall&, const ActionInfo&) { return std::string(); });
             } },
        },
        {
            { "NActions", [] (DBusMessageIter& i, ObjectCall& o) { variant::int32 (i, (std::int32_t) actionsFor (o.accessible()).size()); } },
        },
    };
    return table;
}
} // namespace kelvo::atspi
