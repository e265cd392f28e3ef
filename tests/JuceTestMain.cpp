#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>

// Parameters, attachments and editors expect JUCE's message manager to exist.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    // Unit tests open editors but never join a desktop's accessibility bus, whatever the
    // session around them; the tests that want the bus set up their own.
#ifdef _WIN32
    _putenv_s ("KELVO_ACCESSIBILITY", "0");
#else
    setenv ("KELVO_ACCESSIBILITY", "0", 1);
#endif
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
