#pragma once

#include "kelvo_atspi/server/AtspiObjectServer.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kelvo::atspi
{
// Turns what happens in one open editor into AT-SPI events. JUCE's own accessibility
// notifications do nothing on Linux, so the events come from the controls' listeners: a
// slider's value (dragged, typed, automated or restored, it always passes through the
// slider), a button's toggle state, a component's name, and where the editor is shown.
class EditorEventWatch : private juce::Slider::Listener,
                         private juce::Value::Listener,
                         private juce::ComponentListener,
                         private juce::Label::Listener
{
public:
    // windowsMayHaveChanged: the editor was put into a window, taken out, shown or hidden.
    EditorEventWatch (juce::Component& editor, AtspiObjectServer& server, std::function<void()> windowsMayHaveChanged);
    ~EditorEventWatch() override;

    juce::Component* getEditor() const { return editor.getComponent(); }

private:
    void sliderValueChanged (juce::Slider*) override;
    void valueChanged (juce::Value&) override;
    void componentNameChanged (juce::Component&) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentVisibilityChanged (juce::Component&) override;
    void labelTextChanged (juce::Label*) override;

    void watch (juce::Component& component);
    void nameMayHaveChanged (juce::Component& component);

    struct ToggleState
    {
        juce::Component::SafePointer<juce::Button> button;
        bool checked;
    };

    juce::Component::SafePointer<juce::Component> editor;
    AtspiObjectServer& server;
    std::vector<juce::Component::SafePointer<juce::Slider>> sliders;
    std::vector<ToggleState> toggles;
    std::vector<juce::Component::SafePointer<juce::Component>> named;
    std::map<const juce::Component*, juce::String> lastNames;
    std::function<void()> windowsMayHaveChanged;
};
} // namespace kelvo::atspi
