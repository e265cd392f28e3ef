#include "editor/TabIntoEditor.h"

TabIntoEditor::TabIntoEditor (juce::Component& e) : editor (e)
{
    editor.addComponentListener (this);
    listenTo (editor.getTopLevelComponent());
}

TabIntoEditor::~TabIntoEditor()
{
    listenTo (nullptr);
    editor.removeComponentListener (this);
}

void TabIntoEditor::componentParentHierarchyChanged (juce::Component&)
{
    listenTo (editor.getTopLevelComponent());
}

void TabIntoEditor::listenTo (juce::Component* newTopLevel)
{
    if (newTopLevel == &editor)
        newTopLevel = nullptr; // an editor on its own is its own focus container already

    if (newTopLevel == topLevel.getComponent())
        return;
    if (auto* old = topLevel.getComponent())
        old->removeKeyListener (this);
    topLevel = newTopLevel;
    if (newTopLevel != nullptr)
        newTopLevel->addKeyListener (this);
}

bool TabIntoEditor::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Key listeners of the window hear every key that its focused descendants leave alone:
    // act only when the window itself has the focus, JUCE moves it between controls.
    auto* window = topLevel.getComponent();
    if (window == nullptr || juce::Component::getCurrentlyFocusedComponent() != window
        || key.getKeyCode() != juce::KeyPress::tabKey || ! editor.isShowing())
        return false;

    auto traverser = editor.createKeyboardFocusTraverser();
    const auto controls = traverser != nullptr ? traverser->getAllComponents (&editor) : std::vector<juce::Component*> {};
    if (controls.empty())
        return false;

    (key.getModifiers().isShiftDown() ? controls.back() : controls.front())->grabKeyboardFocus();
    return true;
}
