/*
 * Translates one JUCE accessibility handler into what an AT-SPI2 client reads: role, states,
 * texts, value, actions and visible children. Each answer is worked out from the handler and its
 * component at the moment of the call, and nothing is kept between calls. Numbers pass through one
 * gate, numericInterfaceOf, so the read-only state, the value text, reading and setting agree on
 * which controls have a value. isExposed does the same for the tree. Only setNumericValue changes
 * a control.
 */
#include "kelvo_atspi/mapping/AccessibleMapping.h"

#include "kelvo_atspi/protocol/AtspiConstants.h"

#include <algorithm>
#include <cmath>

namespace kelvo::atspi
{
RoleInfo roleFor (juce::AccessibilityRole r)
{
    using R = juce::AccessibilityRole;
    // There is no default label, so a compiler that checks switches over enums can point out a
    // role JUCE adds later.
    switch (r)
    {
        case R::button: return { role::pushButton, "push button" };
        // JUCE's toggle button is a tick box: a check box to screen readers.
        case R::toggleButton: return { role::checkBox, "check box" };
        case R::radioButton: return { role::radioButton, "radio button" };
        case R::comboBox: return { role::comboBox, "combo box" };
        case R::image: return { role::image, "image" };
        case R::slider: return { role::slider, "slider" };
        case R::label:
        case R::staticText: return { role::label, "label" };
        case R::editableText: return { role::entry, "entry" };
        case R::menuItem: return { role::menuItem, "menu item" };
        case R::menuBar: return { role::menuBar, "menu bar" };
        case R::popupMenu: return { role::popupMenu, "popup menu" };
        case R::table: return { role::table, "table" };
        case R::tableHeader:
        case R::column: return { role::tableColumnHeader, "table column header" };
        case R::row: return { role::tableRow, "table row" };
        case R::cell: return { role::tableCell, "table cell" };
        case R::hyperlink: return { role::link, "link" };
        case R::list: return { role::list, "list" };
        case R::listItem: return { role::listItem, "list item" };
        case R::tree: return { role::tree, "tree" };
        case R::treeItem: return { role::treeItem, "tree item" };
        case R::progressBar: return { role::progressBar, "progress bar" };
        case R::dialogWindow: return { role::dialog, "dialog" };
        case R::window:
        case R::splashScreen: return { role::window, "window" };
        case R::scrollBar: return { role::scrollBar, "scroll bar" };
        case R::tooltip: return { role::toolTip, "tool tip" };
        case R::group:
        case R::ignored:
        case R::unspecified: break;
    }
    // Reached by the three roles above and by a value that no case names, so a client still gets a
    // usable container role instead of role::invalid.
    return { role::panel, "panel" };
}

RoleInfo roleFor (const juce::AccessibilityHandler& handler)
{
    const auto r = handler.getRole();
    // Only a component with its own native window is on the desktop. Dialogs, tooltips and popup
    // menus keep their own role there, and anything else becomes a frame: a window role gives
    // frame (23) on the desktop but window (69) when embedded in another component.
    if (handler.getComponent().isOnDesktop() && r != juce::AccessibilityRole::dialogWindow
        && r != juce::AccessibilityRole::tooltip && r != juce::AccessibilityRole::popupMenu)
        return { role::frame, "frame" };
    return roleFor (r);
}

StateSet statesFor (const juce::AccessibilityHandler& handler)
{
    StateSet states;
    const auto& component = handler.getComponent();
    const auto juceState = handler.getCurrentState();

    // JUCE has one answer where AT-SPI has two states, so both are set together. isEnabled is also
    // false when a parent is disabled.
    if (component.isEnabled())
    {
        states.set (state::enabled);
        states.set (state::sensitive);
    }
    if (component.isVisible())
        states.set (state::visible);
    // Visible is the component's own flag, while showing also needs its parents to be on screen
    // and the control to lie within them. A button on a hidden page is visible but not showing.
    if (component.isShowing() && handler.isVisibleWithinParent())
        states.set (state::showing);

    // These states belong to windows. getPeer on a child returns the peer of the window it sits
    // in, so without this test the controls inside a focused window would read as active too.
    if (component.isOnDesktop())
    {
        if (auto* peer = component.getPeer(); peer != nullptr && peer->isFocused())
            states.set (state::active);
        if (auto* window = dynamic_cast<const juce::ResizableWindow*> (&component); window != nullptr && window->isResizable())
            states.set (state::resizable);
    }

    if (juceState.isFocusable())
        states.set (state::focusable);
    if (juceState.isFocused())
        states.set (state::focused);
    if (juceState.isCheckable())
        states.set (state::checkable);
    if (juceState.isChecked())
        states.set (state::checked);
    if (juceState.isSelectable())
        states.set (state::selectable);
    if (juceState.isSelected())
        states.set (state::selected);
    if (juceState.isMultiSelectable())
        states.set (state::multiSelectable);
    if (juceState.isExpandable())
        states.set (state::expandable);
    if (juceState.isExpanded())
        states.set (state::expanded);
    // Asked for separately instead of being inferred from a missing expanded state, because a
    // control that cannot expand is neither.
    if (juceState.isCollapsed())
        states.set (state::collapsed);

    // Text is looked at before value, so the numeric test below runs only for a handler without a
    // text interface. has_value there also proves that getValueInterface is not null, which is why
    // it is dereferenced without a check.
    if (auto* text = handler.getTextInterface())
    {
        if (! text->isReadOnly())
        {
            states.set (state::editable);
            states.set (state::singleLine);
        }
    }
    else if (numericValueOf (handler).has_value() && handler.getValueInterface()->isReadOnly())
    {
        // A meter: a value to read, not to set. A button's on/off text is its checked state.
        states.set (state::readOnly);
    }

    return states;
}

juce::String nameFor (const juce::AccessibilityHandler& handler, const juce::String& unnamedWindow)
{
    auto title = handler.getTitle();
    // Only windows go on to the fallbacks. A child control with an empty title stays nameless even
    // if its component has a name; that name can still show up through accessibleIdFor.
    if (title.isNotEmpty() || ! handler.getComponent().isOnDesktop())
        return title;

    title = handler.getComponent().getName();
    return title.isNotEmpty() ? title : unnamedWindow;
}

juce::String descriptionFor (const juce::AccessibilityHandler& handler)
{
    const auto description = handler.getDescription();
    return description.isNotEmpty() ? description : handler.getHelp();
}

std::vector<std::pair<juce::String, juce::String>> attributesFor (const juce::AccessibilityHandler& handler)
{
    // The toolkit entry is there for each control, so the list is never empty. Help, tooltip and
    // id are added only when they have text, the value text whenever the control has a number.
    std::vector<std::pair<juce::String, juce::String>> attributes { { "toolkit", "JUCE" } };

    // Sent even when descriptionFor has already fallen back to the same help text.
    if (const auto help = handler.getHelp(); help.isNotEmpty())
        attributes.emplace_back ("help-text", help);

    // getTooltip is not a const method, hence the const_cast; the component is only read. The cast
    // goes sideways from Component to the tooltip base class and gives nullptr for a component
    // without it.
    if (auto* client = dynamic_cast<juce::SettableTooltipClient*> (&const_cast<juce::Component&> (handler.getComponent())))
        if (const auto tip = client->getTooltip(); tip.isNotEmpty())
            attributes.emplace_back ("tooltip", tip);

    // Screen readers speak a value from this text, as for ARIA's aria-valuetext, rather than
    // printing the bare number: "-18.00 dB" and "1:4" instead of "-18.0" and "4.0".
    if (const auto value = numericValueOf (handler))
        attributes.emplace_back ("valuetext", value->text);

    if (const auto id = accessibleIdFor (handler); id.isNotEmpty())
        attributes.emplace_back ("id", id);

    return attributes;
}

juce::String accessibleIdFor (const juce::AccessibilityHandler& handler)
{
    const auto& component = handler.getComponent();
    // The result may be empty, and two components with the same ID or name share it, so it does
    // not identify a control the way its object path does.
    return component.getComponentID().isNotEmpty() ? component.getComponentID() : component.getName();
}

namespace
{
// A slider's value box repeats the slider's value text; the slider alone speaks for both.
// Nameless plain components (a resize corner, a content holder) carry nothing to read.
bool isExposed (const juce::AccessibilityHandler* handler)
{
    auto* parent = handler->getComponent().getParentComponent();
    // Tested before role and title, so neither brings a slider's child back.
    if (dynamic_cast<const juce::Slider*> (parent) != nullptr)
        return false;
    // One of the three is enough. A nameless holder with two buttons inside is kept for its
    // children, since dropping it would cut both buttons off from the tree.
    return handler->getRole() != juce::AccessibilityRole::unspecified || handler->getTitle().isNotEmpty()
           || ! handler->getChildren().empty();
}
} // namespace

std::vector<juce::AccessibilityHandler*> exposedChildren (const juce::AccessibilityHandler& handler)
{
    auto children = handler.getChildren();
    // remove_if keeps the order of those that stay, and indexInParent counts positions in this
    // list: from A, a resize corner and B, A and B remain and B has index 1. A dropped handler is
    // not replaced by its own children.
    children.erase (std::remove_if (children.begin(), children.end(), [] (auto* c) { return ! isExposed (c); }), children.end());
    return children;
}

namespace
{
juce::AccessibilityValueInterface* numericInterfaceOf (const juce::AccessibilityHandler& handler)
{
    auto* value = handler.getValueInterface();
    // A text value interface has no number of its own, and a range that is not valid gives no
    // limits to report or clamp to.
    if (value == nullptr || dynamic_cast<juce::AccessibilityTextValueInterface*> (value) != nullptr
        || ! value->getRange().isValid())
        return nullptr;
    return value;
}
} // namespace

std::optional<NumericValue> numericValueOf (const juce::AccessibilityHandler& handler)
{
    auto* value = numericInterfaceOf (handler);
    if (value == nullptr)
        return std::nullopt;

    const auto range = value->getRange();
    // The values must follow the order of the fields in NumericValue. The first four are all
    // doubles, so a swap would still compile.
    return NumericValue { range.getMinimumValue(), range.getMaximumValue(), range.getInterval(),
                          value->getCurrentValue(), value->getCurrentValueAsString() };
}

bool setNumericValue (juce::AccessibilityHandler& handler, double newValue)
{
    auto* value = numericInterfaceOf (handler);
    // NaN has to be refused here because it fails both comparisons in jlimit and would come out
    // unchanged. Infinities are refused too, not clamped to an end of the range.
    if (value == nullptr || value->isReadOnly() || ! std::isfinite (newValue))
        return false;

    const auto range = value->getRange();
    // With a range of 0 to 10, a request for 12.5 sets 10 and still returns true. The interval is
    // not applied here.
    value->setValue (juce::jlimit (range.getMinimumValue(), range.getMaximumValue(), newValue));
    return true;
}

std::vector<ActionInfo> actionsFor (const juce::AccessibilityHandler& handler)
{
    using T = juce::AccessibilityActionType;
    const auto& actions = handler.getActions();
    const auto role = handler.getRole();
    std::vector<ActionInfo> result;

    // Skips actions the handler does not have, so the result may be empty.
    const auto add = [&] (T type, const char* name) {
        if (actions.contains (type))
            result.push_back ({ type, name });
    };

    // The order counts, as AT-SPI clients pick an action by its index. With both actions present,
    // a toggle button gives toggle, press and a plain button press, toggle. The two role tests
    // exclude each other, so toggle is never listed twice.
    if (role == juce::AccessibilityRole::toggleButton)
        add (T::toggle, "toggle");
    add (T::press, "press");
    // A radio button is selected, never switched off by hand.
    if (role != juce::AccessibilityRole::toggleButton && role != juce::AccessibilityRole::radioButton)
        add (T::toggle, "toggle");
    add (T::showMenu, "show menu");
    return result;
}
} // namespace kelvo::atspi
