/*
 * Walks an editor's component tree once, adds listeners to its controls and turns their callbacks
 * into AT-SPI events sent through the server. Toggle states and names are kept as last announced,
 * so a callback that brings nothing new sends nothing; slider values are passed on without such a
 * check. When the editor itself is moved or shown, the owner's callback is run instead. The
 * destructor takes the listeners off again and skips components that are already deleted.
 */
#include "kelvo_atspi/bridge/EditorEventWatch.h"

namespace kelvo::atspi
{
EditorEventWatch::EditorEventWatch (juce::Component& editorToWatch, AtspiObjectServer& s, std::function<void()> windowsChanged)
    : editor (&editorToWatch),
      server (s),
      windowsMayHaveChanged (std::move (windowsChanged))
{
    editorToWatch.addComponentListener (this);
    watch (editorToWatch);
}

EditorEventWatch::~EditorEventWatch()
{
    for (auto& slider : sliders)
        if (slider != nullptr)
            slider->removeListener (this);
    for (auto& toggle : toggles)
        if (toggle.button != nullptr)
            toggle.button->getToggleStateValue().removeListener (this);
    for (auto& component : named)
        if (component != nullptr)
        {
            component->removeComponentListener (this);
            if (auto* label = dynamic_cast<juce::Label*> (component.getComponent()))
                label->removeListener (this);
        }
    // Also covers an editor that is itself a slider: watch() returns before adding it to the named
    // list, so the loop above does not reach it.
    if (editor != nullptr)
        editor->removeComponentListener (this);
}

void EditorEventWatch::watch (juce::Component& component)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (&component))
    {
        slider->addListener (this);
        sliders.emplace_back (slider);
        return; // its value box is part of the slider's value, not an object of its own
    }

    if (auto* button = dynamic_cast<juce::Button*> (&component))
    {
        button->getToggleStateValue().addListener (this);
        // The present state counts as announced, so the first event is for the first real change.
        toggles.push_back ({ button, button->getToggleState() });
    }

    if (&component != editor.getComponent())
        component.addComponentListener (this);
    if (auto* label = dynamic_cast<juce::Label*> (&component))
        label->addListener (this);
    named.emplace_back (&component);
    // A component with no handler at this point starts from an empty name, so its first non-empty
    // name counts as a change.
    if (auto* handler = component.getAccessibilityHandler())
        lastNames[&component] = server.nameOf (*handler);

    for (auto* child : component.getChildren())
        watch (*child);
}

void EditorEventWatch::sliderValueChanged (juce::Slider* slider)
{
    if (auto* handler = slider->getAccessibilityHandler())
        server.events().emitValueChanged (*handler);
}

void EditorEventWatch::valueChanged (juce::Value& value)
{
    // Value listeners are called later, coalesced: compare with what was last announced.
    for (auto& toggle : toggles)
    {
        // The value passed in may be a copy of the one listened to, so it is matched by its source
        // and not by its address.
        if (toggle.button == nullptr || ! toggle.button->getToggleStateValue().refersToSameSourceAs (value))
            continue;
        const bool checked = toggle.button->getToggleState();
        // A button switched on and off again before this call is back at its announced state, and
        // no event goes out.
        if (checked == toggle.checked)
            continue;
        toggle.checked = checked;
        if (auto* handler = toggle.button->getAccessibilityHandler())
            server.events().emitStateChanged (*handler, "checked", checked);
    }
}

void EditorEventWatch::nameMayHaveChanged (juce::Component& component)
{
    auto* handler = component.getAccessibilityHandler();
    if (handler == nullptr)
        return;
    const auto name = server.nameOf (*handler);
    auto& last = lastNames[&component];
    if (name == last)
        return;
    last = name;
    server.events().emitNameChanged (*handler);
}

void EditorEventWatch::componentNameChanged (juce::Component& component) { nameMayHaveChanged (component); }
void EditorEventWatch::labelTextChanged (juce::Label* label) { nameMayHaveChanged (*label); }

void EditorEventWatch::componentParentHierarchyChanged (juce::Component& component)
{
    // JUCE reports a move of the editor to its children's listeners too; without this test one
    // move would be passed on many times.
    if (&component == editor.getComponent() && windowsMayHaveChanged)
        windowsMayHaveChanged();
}

void EditorEventWatch::componentVisibilityChanged (juce::Component& component)
{
    if (&component == editor.getComponent() && windowsMayHaveChanged)
        windowsMayHaveChanged();
}
} // namespace kelvo::atspi
