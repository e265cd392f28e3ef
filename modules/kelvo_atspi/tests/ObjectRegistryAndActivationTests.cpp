/*
 * Tests two independent pieces that need neither a bus nor a server: the registry that gives
 * components their object paths and finds them again, and the decision whether to start at all.
 * Registry tests use bare JUCE components, and the activation test passes its settings as plain
 * strings, so the environment of the test run has no influence.
 */
#include "kelvo_atspi/bridge/Activation.h"
#include "kelvo_atspi/mapping/AccessibleObjectRegistry.h"

#include <gtest/gtest.h>

#include <memory>

namespace atspi = kelvo::atspi;

namespace
{
//==============================================================================
TEST (AtspiObjectRegistry, PathsAreStableUniqueAndNeverReused)
{
    atspi::AccessibleObjectRegistry registry;
    auto first = std::make_unique<juce::Component>();
    juce::Component second;

    const auto firstPath = registry.pathFor (*first);
    // A search limited to position 0 makes this a starts-with test; the rest of the path is left
    // open.
    EXPECT_EQ (firstPath.rfind ("/org/a11y/atspi/accessible/", 0), 0u);
    EXPECT_EQ (registry.pathFor (*first), firstPath);
    EXPECT_NE (registry.pathFor (second), firstPath);
    EXPECT_EQ (registry.componentFor (firstPath), first.get());
    EXPECT_EQ (registry.componentFor (registry.pathFor (second)), &second);

    // The registry is not told of the deletion; it has to notice by itself that the old path now
    // leads nowhere.
    first.reset();
    EXPECT_EQ (registry.componentFor (firstPath), nullptr);
    // A component born at the same address is a new object to clients.
    auto third = std::make_unique<juce::Component>();
    EXPECT_NE (registry.pathFor (*third), firstPath);
    EXPECT_EQ (registry.componentFor (firstPath), nullptr);
}

TEST (AtspiObjectRegistry, ForeignAndMalformedPathsFindNothing)
{
    atspi::AccessibleObjectRegistry registry;
    juce::Component component;
    // Gives the registry one live entry, so that a badly parsed path has something to find by
    // mistake.
    registry.pathFor (component);

    // "1x" must not be read as 1, and the last number has 24 digits, more than 64 bits can hold,
    // so it must not wrap round to a valid one.
    for (const auto* path : { "/org/a11y/atspi/accessible/root", "/org/a11y/atspi/accessible/", "/org/a11y/atspi/accessible/1x",
                              "/org/a11y/atspi/accessible/99", "/org/a11y/atspi/null", "/org/a11y/atspi/accessible/-1",
                              "/org/a11y/atspi/accessible/123456789012345678901234" })
        EXPECT_EQ (registry.componentFor (path), nullptr) << path;
    EXPECT_TRUE (atspi::AccessibleObjectRegistry::isRootPath ("/org/a11y/atspi/accessible/root"));
}

//==============================================================================
TEST (AtspiActivation, OnlyWithASessionBusAndNotSwitchedOff)
{
    using A = atspi::Activation;
    const char* bus = "unix:path=/run/user/1000/bus";
    const struct
    {
        const char* address;
        const char* setting;
        A expected;
    } cases[] = {
        { nullptr, nullptr, A::off },
        { nullptr, "1", A::off }, // forcing cannot conjure a bus
        { "", "1", A::off },
        { bus, nullptr, A::askBus },
        { bus, "", A::askBus },
        { bus, "1", A::forced },
        { bus, "0", A::off },
    };
    // Streaming a null char pointer is undefined, so missing values are replaced by a word.
    for (const auto& c : cases)
        EXPECT_EQ (atspi::decideActivation (c.address, c.setting), c.expected)
            << (c.address ? c.address : "(none)") << " " << (c.setting ? c.setting : "(unset)");
}
} // namespace
