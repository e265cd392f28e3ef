#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A window that holds the keyboard focus itself (as the standalone window does when it is
// activated) passes Tab to no one: JUCE moves focus only between siblings of the focused
// component, and a window has none. This sends Tab and Shift-Tab from the window into the
// editor, to its first or last control, so the keyboard alone reaches every control.
class TabIntoEditor : private juce::KeyListener,
                      private juce::ComponentListener
{
public:
    explicit TabIntoEditor (juce::Component& editor);
    ~TabIntoEditor() override;

    bool keyPressed (const juce::KeyPress& key, juce::Component*) override;

private:
    void componentParentHierarchyChanged (juce::Component&) override;
    void listenTo (juce::Component* newTopLevel);

    juce::Component& editor;
    juce::Component::SafePointer<juce::Component> topLevel;
};
