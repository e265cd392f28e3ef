#include "HostedKelvo.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The hosted plug-ins and their editors need a message thread: this one.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    const int result = RUN_ALL_TESTS();
    kelvo::host::shutDownHosting();
    return result;
}
