/*
 * Changes the synthetic controls directly, as the application would, and checks which
 * accessibility events come out. The fixture puts an EditorEventWatch on the window and an
 * observer on the server, which writes each event as one line of text into a shared list. Tests
 * clear that list, make a change, run the queued messages and compare. A separate counter records
 * the watch's calls about the window's place and visibility.
 */
#include "SyntheticTree.h"

#include "kelvo_atspi/bridge/EditorEventWatch.h"

namespace kelvo::atspi::test
{
namespace
{
// What the controls' own listeners turn into events, whatever moved the controls.
class EventWatch : public SyntheticTree
{
protected:
    EventWatch()
    {
        server.setEventObserver ([this] (const AtspiObjectServer::EventRecord& e) {
            // The name is looked up when the event arrives, so a renamed label is recorded under
            // its new name. A path without a live component gives "?".
            auto* component = server.objects().componentFor (e.path);
            const auto name = component != nullptr ? server.nameOf (*component->getAccessibilityHandler()).toStdString() : "?";
            events.push_back (e.member + ":" + e.detail + ":" + std::to_string (e.detail1) + "@" + name);
        });
    }

    std::vector<std::string> events;
    int windowChecks = 0;
    // Declared last, so it is built after the window, server and counter it uses and destroyed
    // before them.
    EditorEventWatch watch { window, server, [this] { ++windowChecks; } };
};

// The rows run in order on the same controls and rely on each other: setting the slider to -4.0 is
// silent the second time because the row before already put it there.
TEST_F (EventWatch, ValuesStatesAndNamesAreAnnouncedOnceWhenTheyChange)
{
    using V = std::vector<std::string>;
    const struct
    {
        const char* what;
        std::function<void()> change;
        V expected;
    } cases[] = {
        { "a slider moved", [this] { level.setValue (-4.0); }, { "PropertyChange:accessible-value:0@Level" } },
        { "a slider set to its value", [this] { level.setValue (-4.0); }, {} },
        { "a switch turned on", [this] { toggle.setToggleState (true, juce::sendNotification); }, { "StateChanged:checked:1@Switch" } },
        // A radio group's change is two: the one going off and the one coming on, in the buttons' order.
        { "the other choice made", [this] { choiceB.setToggleState (true, juce::sendNotification); }, { "StateChanged:checked:0@Choice A", "StateChanged:checked:1@Choice B" } },
        { "a label's text changed", [this] { caption.setText ("Other text", juce::sendNotificationSync); }, { "PropertyChange:accessible-name:0@Other text" } },
        { "a label given the same text", [this] { caption.setText ("Other text", juce::sendNotificationSync); }, {} },
        { "a control renamed to its name", [this] { push.setName ("Push"); }, {} },
    };
    for (const auto& c : cases)
    {
        events.clear();
        c.change();
        dispatchPendingMessages(); // toggle states are reported once settled
        EXPECT_EQ (events, c.expected) << c.what;
    }
}

TEST_F (EventWatch, TheWatchedComponentLeavingOrJoiningAWindowIsNoticed)
{
    juce::Component holder;
    // The checks ask for a growing count and not an exact one, as one change to the component tree
    // may be reported more than once.
    const auto before = windowChecks;
    holder.addAndMakeVisible (window);
    EXPECT_GT (windowChecks, before);
    const auto added = windowChecks;
    window.setVisible (false);
    EXPECT_GT (windowChecks, added);
    holder.removeChildComponent (&window);
}
} // namespace
} // namespace kelvo::atspi::test
