#include "lv2ui/EmbeddedEditor.h"

namespace kelvo::lv2ui
{
EmbeddedEditor::EmbeddedEditor (std::unique_ptr<juce::AudioProcessorEditor> e, void* parentWindow, const LV2UI_Resize* r)
    : editor (std::move (e)),
      hostResize (r)
{
    setName ("Kelvo");
    setOpaque (true);
    addAndMakeVisible (*editor);
    setSize (editor->getWidth(), editor->getHeight());
    // No title bar, no border: a child window of the host's, which the host places and sizes.
    addToDesktop (0, parentWindow);
    setVisible (true);
    editor->addComponentListener (this);
    followEditor();
}

EmbeddedEditor::~EmbeddedEditor()
{
    editor->removeComponentListener (this);
    removeFromDesktop();
}

int EmbeddedEditor::resizeFromHost (int width, int height)
{
    if (width <= 0 || height <= 0)
        return 1;
    setSize (width, height);
    return 0;
}

void EmbeddedEditor::resized()
{
    // The host sized the window (or asked to): the editor takes what its limits allow of it,
    // and the host is not told again what it just decided.
    const juce::ScopedValueSetter<bool> fromHost (followingHost, true);
    editor->setBoundsConstrained (getLocalBounds());
}

void EmbeddedEditor::paint (juce::Graphics& g)
{
    // Only where the host made the window larger than the editor can be.
    g.fillAll (juce::Colours::black);
}

void EmbeddedEditor::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    if (wasResized && ! followingHost)
        followEditor();
}

void EmbeddedEditor::followEditor()
{
    // A host that takes size requests sizes the window itself, and the editor then follows the
    // window: resizing it here as well would race the host's answers to earlier requests (a drag
    // of the corner makes many), and an answer arriving late would leave the editor at its size.
    if (hostResize != nullptr && hostResize->ui_resize != nullptr && isOnDesktop())
    {
        hostResize->ui_resize (hostResize->handle, editor->getWidth(), editor->getHeight());
        return;
    }
    const juce::ScopedValueSetter<bool> fromEditor (followingHost, true);
    setSize (editor->getWidth(), editor->getHeight());
}
} // namespace kelvo::lv2ui
