#pragma once

#include "AtspiClient.h"
#include "AtspiTestSupport.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelvo::atspi::test
{
// A small window of plain JUCE controls, one of each kind the bridge serves differently, on
// the desktop (JUCE makes accessibility handlers only for components on screen), and a server
// for it that no bus is connected to.
class SyntheticTree : public ::testing::Test
{
protected:
    SyntheticTree()
    {
        level.setTitle ("Level");
        level.setRange (-10.0, 10.0, 0.5);
        level.setTextValueSuffix (" dB");
        level.setValue (2.5, juce::dontSendNotification);

        for (auto* choice : { &choiceA, &choiceB })
            choice->setRadioGroupId (7);
        choiceA.setTitle ("Choice A");
        choiceB.setTitle ("Choice B");
        choiceA.setToggleState (true, juce::dontSendNotification);
        toggle.setTitle ("Switch");
        push.setTitle ("Push");
        push.setDescription ("Pushes");
        entry.setTitle ("Entry");
        entry.setText ("hello", false);

        int y = 0;
        for (auto* c : std::initializer_list<juce::Component*> { &level, &choiceA, &choiceB, &toggle, &push, &caption, &entry, &plain })
        {
            c->setBounds (10, y += 30, 200, 24);
            window.addAndMakeVisible (*c);
        }
        // No title of its own: clients must see it named after the application.
        window.setBounds (100, 100, 300, 300);
        window.addToDesktop (0);
        window.setVisible (true);
        server.setConnection (nullptr, ":1.7");
    }

    ~SyntheticTree() override
    {
        window.removeFromDesktop();
        dispatchPendingMessages();
    }

    std::string pathOf (juce::Component& c) { return server.pathOf (*c.getAccessibilityHandler()); }

    juce::Component window;
    juce::Slider level { juce::Slider::LinearHorizontal, juce::Slider::NoTextBox };
    juce::ToggleButton choiceA { "A" }, choiceB { "B" }, toggle { "Switch" };
    juce::TextButton push { "Push" };
    juce::Label caption { "caption", "Caption text" };
    juce::TextEditor entry;
    juce::Component plain; // nameless, childless: nothing for a client to read

    AtspiObjectServer server { { "Synthetic app", "7.0.5", [this] { return std::vector<juce::Component*> { &window }; }, {} } };
    Client client { server };
};
} // namespace kelvo::atspi::test
