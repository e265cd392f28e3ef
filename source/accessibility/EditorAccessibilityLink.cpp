#include "accessibility/EditorAccessibilityLink.h"

// Linux alone needs the bridge: elsewhere JUCE speaks the platform's own accessibility API.
#if JUCE_LINUX
#include "accessibility/AtspiBridge.h"
#endif

namespace kelvo::atspi
{
EditorAccessibilityLink::EditorAccessibilityLink (juce::Component& e) : editor (e)
{
#if JUCE_LINUX
    AtspiBridge::attach (editor);
#endif
}

EditorAccessibilityLink::~EditorAccessibilityLink()
{
#if JUCE_LINUX
    AtspiBridge::detach (editor);
#endif
}

bool EditorAccessibilityLink::isBridgeActive() noexcept
{
#if JUCE_LINUX
    return AtspiBridge::getInstance() != nullptr;
#else
    return false;
#endif
}
} // namespace kelvo::atspi
