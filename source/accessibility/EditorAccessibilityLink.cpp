/*
 * Attaches an editor to the process's accessibility bridge on construction and detaches the same
 * editor on destruction, so the component must outlive the link.
 */
#include "accessibility/EditorAccessibilityLink.h"

#include "accessibility/AtspiBridge.h"

namespace kelvo::atspi
{
EditorAccessibilityLink::EditorAccessibilityLink (juce::Component& e) : editor (e)
{
    AtspiBridge::attach (editor);
}

EditorAccessibilityLink::~EditorAccessibilityLink()
{
    AtspiBridge::detach (editor);
}

bool EditorAccessibilityLink::isBridgeActive() noexcept
{
    return AtspiBridge::getInstance() != nullptr;
}
} // namespace kelvo::atspi
