/*
 * Compares the desktop's windows, their activity and the focus with what was last announced, and
 * sends events for the differences. A focus change drives it: the window list is brought up to
 * date first, then the active states, then the focused component. While a popup menu is open, a
 * timer looks for its focused item and announces it through the same path, so both sources share
 * one record of the last focus. Starting records the present windows silently; stopping clears the
 * records.
 */
#include "kelvo_atspi/bridge/WindowTracker.h"

#include <algorithm>

namespace kelvo::atspi
{
WindowTracker::WindowTracker (AtspiObjectServer& s, std::function<std::vector<juce::Component*>()> editors)
    : server (s),
      openEditors (std::move (editors))
{
}

// The desktop keeps a plain pointer to this listener, so it has to be taken off before the object
// goes.
WindowTracker::~WindowTracker() { stop(); }

void WindowTracker::start()
{
    if (tracking)
        return;
    tracking = true;
    juce::Desktop::getInstance().addFocusChangeListener (this);
    syncWindows (false);
    // Recording who is active now means that the next focus change announces only windows whose
    // state differs from this.
    for (auto* top : topLevelComponents())
        windowActivity.emplace_back (top, top->getPeer() != nullptr && top->getPeer()->isFocused());
}

void WindowTracker::stop()
{
    if (tracking)
        juce::Desktop::getInstance().removeFocusChangeListener (this);
    tracking = false;
    menuFocusPoll.stopTimer();
    announcedWindows.clear();
    windowActivity.clear();
    focusedComponent = nullptr;
}

std::vector<juce::Component*> WindowTracker::topLevelComponents() const
{
    std::vector<juce::Component*> tops;
    const auto add = [&] (juce::Component* top) {
        // The second pass below meets the editors' windows again on the desktop; the search keeps
        // each window in the list once, at its first place.
        if (top != nullptr && top->isOnDesktop() && top->isVisible() && top->isAccessible()
            && std::find (tops.begin(), tops.end(), top) == tops.end())
            tops.push_back (top);
    };

    // With no editor showing, the list stays empty and the process's other windows are left out as
    // well, so the next sync drops every known window.
    for (auto* editor : openEditors())
        if (editor != nullptr && editor->isShowing())
            add (editor->getTopLevelComponent());

    // While an editor is open, the windows it opens (the standalone app's menus and settings,
    // a host's pop-ups) are this application's too: every JUCE window in the process belongs to it.
    if (! tops.empty())
    {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            add (desktop.getComponent (i));
    }
    return tops;
}

void WindowTracker::syncWindows (bool announce)
{
    const auto tops = topLevelComponents();

    for (auto it = announcedWindows.begin(); it != announcedWindows.end();)
    {
        if (it->first == nullptr || std::find (tops.begin(), tops.end(), it->first.getComponent()) == tops.end())
        {
            // The index is the position in the list as it shrinks. If the first two of three
            // windows are gone, both are announced at index 0, because the second has moved up
            // once the first is erased.
            if (announce)
                server.events().emitRootChildrenChanged (false, (int) (it - announcedWindows.begin()), it->second);
            it = announcedWindows.erase (it);
        }
        else
        {
            ++it;
        }
    }

    for (auto* top : tops)
    {
        const auto known = std::find_if (announcedWindows.begin(), announcedWindows.end(),
                                         [&] (const auto& w) { return w.first.getComponent() == top; });
        if (known != announcedWindows.end())
            continue;
        auto* handler = top->getAccessibilityHandler();
        // Such a window is not recorded, so the next sync tries it again.
        if (handler == nullptr)
            continue;
        const auto path = server.pathOf (*handler);
        // The path is stored with the window because its removal may be announced after the
        // component is deleted, when there is no handler left to ask.
        announcedWindows.emplace_back (top, path);
        if (announce)
            server.events().emitRootChildrenChanged (true, (int) announcedWindows.size() - 1, path);
        // Outside the announce test, so a menu that is already open when tracking starts is
        // followed too.
        if (handler->getRole() == juce::AccessibilityRole::popupMenu)
            menuFocusPoll.startTimer (100);
    }
}

void WindowTracker::MenuFocusPoll::timerCallback()
{
    bool menuOpen = false;
    for (auto* top : tracker.topLevelComponents())
    {
        auto* menu = top->getAccessibilityHandler();
        if (menu == nullptr || menu->getRole() != juce::AccessibilityRole::popupMenu)
            continue;
        menuOpen = true;
        // Comparing with the last announced component keeps a highlight that stays on one item
        // from being announced at each tick. Passing false asks for the item's own focus, not that
        // of something inside it.
        for (auto* item : menu->getChildren())
            if (item->hasFocus (false) && &item->getComponent() != tracker.focusedComponent.getComponent())
                tracker.announceFocus (item);
    }
    // The timer rests until syncWindows() records another popup menu.
    if (! menuOpen)
        stopTimer();
}

void WindowTracker::updateActiveWindows()
{
    const auto tops = topLevelComponents();
    windowActivity.erase (std::remove_if (windowActivity.begin(), windowActivity.end(),
                                          [&] (const auto& w) { return std::find (tops.begin(), tops.end(), w.first.getComponent()) == tops.end(); }),
                          windowActivity.end());

    for (auto* top : tops)
    {
        const bool active = top->getPeer() != nullptr && top->getPeer()->isFocused();
        auto it = std::find_if (windowActivity.begin(), windowActivity.end(), [&] (const auto& w) { return w.first.getComponent() == top; });
        // A new window is stored with the opposite of its real state, so the test below always
        // sees a change. One that opens with the focus is stored as inactive and then announced as
        // activated.
        if (it == windowActivity.end())
            it = windowActivity.insert (windowActivity.end(), { top, ! active });
        if (it->second == active)
            continue;
        it->second = active;
        if (auto* handler = top->getAccessibilityHandler())
        {
            server.events().emitWindowEvent (*handler, active ? "Activate" : "Deactivate");
            server.events().emitStateChanged (*handler, "active", active);
        }
    }
}

void WindowTracker::globalFocusChanged (juce::Component* focused)
{
    if (! tracking)
        return;
    // Menus and dialogs take the focus when they open and give it back when they close.
    syncWindows();
    // Comes after the sync so that a new window is announced before it is reported as active.
    updateActiveWindows();

    juce::AccessibilityHandler* handler = nullptr;
    // Climbs from the focused component to the nearest one that has a handler and is not ignored.
    // With nothing focused the handler stays null, which announceFocus() takes as the focus being
    // gone.
    for (auto* c = focused; c != nullptr && handler == nullptr; c = c->getParentComponent())
        if (auto* h = c->getAccessibilityHandler(); h != nullptr && ! h->isIgnored())
            handler = h;

    // Only what lies in an editor's window is ours to announce.
    if (handler != nullptr)
    {
        const auto tops = topLevelComponents();
        if (std::find (tops.begin(), tops.end(), handler->getComponent().getTopLevelComponent()) == tops.end())
            handler = nullptr;
    }

    announceFocus (handler);
}

void WindowTracker::announceFocus (juce::AccessibilityHandler* handler)
{
    auto* component = handler != nullptr ? &handler->getComponent() : nullptr;
    // Also returns when there is no new focus and the old component has been deleted, since the
    // safe pointer is then null as well.
    if (component == focusedComponent.getComponent())
        return;

    // The old component loses its state before the new one gains it, so clients are not told of
    // two focused objects at once.
    if (auto* previous = focusedComponent.getComponent())
        if (auto* previousHandler = previous->getAccessibilityHandler())
            server.events().emitStateChanged (*previousHandler, "focused", false);

    focusedComponent = component;
    if (handler != nullptr)
    {
        server.events().emitStateChanged (*handler, "focused", true);
        server.events().emitFocus (*handler);
    }
}
} // namespace kelvo::atspi
