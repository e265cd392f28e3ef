/*
 * Gives JUCE's plug-in wrappers their processor; the caller owns the returned object.
 */
#include "processor/KelvoAudioProcessor.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new KelvoAudioProcessor();
}
