#include "editor/EditorAccessibilityLink.h"

// Linux alone needs the bridge, and only Linux builds the module: elsewhere JUCE speaks the
// platform's own accessibility API (UI Automation on Windows) and this link does nothing.
#if JUCE_MODULE_AVAILABLE_kelvo_atspi
#include <kelvo_atspi/kelvo_atspi.h>
#endif

namespace kelvo::atspi
{
#if JUCE_MODULE_AVAILABLE_kelvo_atspi
namespace
{
// Screen readers list the application under the plug-in's name; KELVO_ACCESSIBILITY=1 joins the
// accessibility bus whatever the desktop's status says, 0 never does.
ApplicationInfo kelvoApplication() { return { JucePlugin_Name, "KELVO_ACCESSIBILITY" }; }
} // namespace
#endif

EditorAccessibilityLink::EditorAccessibilityLink (juce::Component& e) : editor (e)
{
#if JUCE_MODULE_AVAILABLE_kelvo_atspi
    AtspiBridge::attach (editor, kelvoApplication());
#endif
}

EditorAccessibilityLink::~EditorAccessibilityLink()
{
#if JUCE_MODULE_AVAILABLE_kelvo_atspi
    AtspiBridge::detach (editor);
#endif
}

bool EditorAccessibilityLink::isBridgeActive() noexcept
{
#if JUCE_MODULE_AVAILABLE_kelvo_atspi
    return AtspiBridge::getInstance() != nullptr;
#else
    return false;
#endif
}
} // namespace kelvo::atspi
