#pragma once

#include "editor/EditorAccessibilityLink.h"
#include "lv2ui/EmbeddedEditor.h"
#include "lv2ui/GlibTurns.h"
#include "lv2ui/HostDrivenMessageLoop.h"
#include "lv2ui/HostFeatures.h"
#include "lv2ui/PortConnection.h"
#include "processor/KelvoAudioProcessor.h"

#include <memory>

namespace kelvo::lv2ui
{
// One open UI: Kelvo's editor on a processor of its own, which never processes audio and stands
// for the plug-in, whose ports it follows and sets.
class KelvoLv2Ui
{
public:
    // Null without a parent window to embed in.
    static std::unique_ptr<KelvoLv2Ui> create (LV2UI_Write_Function, LV2UI_Controller, const LV2_Feature* const* features);
    ~KelvoLv2Ui();

    void* widget() const { return window->window(); }
    void portEvent (std::uint32_t port, std::uint32_t bufferSize, std::uint32_t format, const void* buffer);
    int idle();
    int resize (int width, int height);

private:
    KelvoLv2Ui (LV2UI_Write_Function, LV2UI_Controller, const HostFeatures&);

    // Declared first, so that JUCE is up before the rest is made and down after it is gone.
    HostDrivenMessageLoop loop;
    KelvoAudioProcessor model;
    PortConnection ports;
    std::unique_ptr<EmbeddedEditor> window;
    // Made last and gone first: no turn comes while the rest is made or taken down. They are for
    // screen readers: while no assistive technology listens, the host's idle calls are enough.
    GlibTurns extraTurns { [this] {
        if (kelvo::atspi::EditorAccessibilityLink::isBridgeActive())
            loop.dispatchPending();
    } };

    JUCE_DECLARE_NON_COPYABLE (KelvoLv2Ui)
};
} // namespace kelvo::lv2ui
