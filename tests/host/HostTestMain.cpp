#include "HostedKelvo.h"

#ifndef _WIN32
#include "BareDisplay.h"
#endif

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// The hosted plug-ins and their editors need a message thread: this one.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
#ifndef _WIN32
    const kelvo::host::BareDisplay display;
#endif
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
        kelvo::host::shutDownHosting();
    }
    return result;
}
