#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace kelvo::render
{
// The processor ignores state it cannot use without a word; a renderer started from the wrong
// file would then quietly render with other settings. So the file is checked first: JUCE's
// binary XML ("VC2!", length, XML) whose root is the processor's PARAMETERS tree.
bool isKelvoState (const void* data, size_t size);

// Reads FILE and checks it is a Kelvo state. The error is one line without the program name.
bool readKelvoState (const juce::File&, juce::MemoryBlock& state, std::string& error);

// Reads a whole file, with the system's reason when it cannot; refuses files over maxBytes.
bool readWholeFile (const juce::File&, juce::MemoryBlock& data, size_t maxBytes, std::string& error);
} // namespace kelvo::render
