#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <lv2/ui/ui.h>

#include <memory>

namespace kelvo::lv2ui
{
// The editor in a window of its own inside the host's window, the size of the editor. Sizes go
// both ways: when the user resizes the editor from its corner, the window follows and the host
// is told; when the host resizes the window, the editor follows within its own limits.
class EmbeddedEditor : public juce::Component,
                       private juce::ComponentListener
{
public:
    EmbeddedEditor (std::unique_ptr<juce::AudioProcessorEditor> editor, void* parentWindow, const LV2UI_Resize* hostResize);
    ~EmbeddedEditor() override;

    // The window the host is given as the UI's widget.
    void* window() const { return getWindowHandle(); }

    // The host's request for a new size, through the UI's own resize interface.
    int resizeFromHost (int width, int height);

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void followEditor();

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    const LV2UI_Resize* const hostResize;
    bool followingHost = false;

    JUCE_DECLARE_NON_COPYABLE (EmbeddedEditor)
};
} // namespace kelvo::lv2ui
