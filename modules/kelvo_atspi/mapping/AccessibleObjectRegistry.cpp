/*
 * Hands out numbered object paths for components and resolves them again. Two maps work as a pair:
 * ids leads from a component's address to its number, components from the number to a SafePointer
 * that turns null when the component is deleted. Dead entries are cleared only when a lookup runs
 * into one.
 */
#include "kelvo_atspi/mapping/AccessibleObjectRegistry.h"

#include "kelvo_atspi/protocol/AtspiConstants.h"

namespace kelvo::atspi
{
namespace
{
const std::string prefix = std::string (accessiblePathPrefix) + "/";
}

std::string AccessibleObjectRegistry::pathFor (const juce::Component& component)
{
    // A new component may sit at the address of a deleted one: drop the dead entries first.
    if (auto it = ids.find (&component); it != ids.end())
    {
        // An equal address alone proves nothing; the SafePointer is null if the component that got
        // this number is gone.
        if (components[it->second].getComponent() == &component)
            return prefix + std::to_string (it->second);
        forgetDeletedComponents();
    }

    const auto id = nextId++;
    components.emplace (id, juce::Component::SafePointer<juce::Component> (const_cast<juce::Component*> (&component)));
    ids[&component] = id;
    return prefix + std::to_string (id);
}

juce::Component* AccessibleObjectRegistry::componentFor (const std::string& path)
{
    if (path.compare (0, prefix.size(), prefix) != 0 || path.size() == prefix.size())
        return nullptr;

    const auto digits = path.substr (prefix.size());
    // Eighteen digits always fit into 64 bits, so stoull cannot throw below. "root" fails the
    // digit test.
    if (digits.find_first_not_of ("0123456789") != std::string::npos || digits.size() > 18)
        return nullptr;

    const auto it = components.find (std::stoull (digits));
    if (it == components.end())
        return nullptr;

    if (auto* component = it->second.getComponent())
        return component;

    forgetDeletedComponents();
    return nullptr;
}

bool AccessibleObjectRegistry::isRootPath (const std::string& path)
{
    return path == rootPath;
}

void AccessibleObjectRegistry::forgetDeletedComponents()
{
    for (auto it = components.begin(); it != components.end();)
    {
        if (it->second.getComponent() == nullptr)
        {
            // Searched by number, because the deleted component's address can no longer be read
            // from its SafePointer.
            for (auto idIt = ids.begin(); idIt != ids.end(); ++idIt)
                if (idIt->second == it->first)
                {
                    ids.erase (idIt);
                    break;
                }
            it = components.erase (it);
        }
        else
        {
            ++it;
        }
    }
}
} // namespace kelvo::atspi
