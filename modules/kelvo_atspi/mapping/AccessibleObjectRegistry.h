#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <string>

namespace kelvo::atspi
{
// Gives every component that a client has seen a stable D-Bus object path, and finds the
// component again from the path. Paths are never reused: a client holding the path of a
// component that has gone gets "unknown object", never another control.
class AccessibleObjectRegistry
{
public:
    // "/org/a11y/atspi/accessible/<n>"; the same component always gets the same path.
    std::string pathFor (const juce::Component& component);

    // nullptr for the application root, unknown paths and components that were deleted.
    juce::Component* componentFor (const std::string& path);

    static bool isRootPath (const std::string& path);

    size_t size() const noexcept { return components.size(); }

private:
    void forgetDeletedComponents();

    std::map<std::uint64_t, juce::Component::SafePointer<juce::Component>> components;
    std::map<const juce::Component*, std::uint64_t> ids;
    std::uint64_t nextId = 1;
};
} // namespace kelvo::atspi
