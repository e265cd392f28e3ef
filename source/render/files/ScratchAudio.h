#pragma once

#include "render/files/PendingFile.h"
#include "render/files/SystemNames.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <string>

namespace kelvo::render
{
// Rendered audio parked at full float precision in a hidden file beside OUTPUT, to be read
// back once, chunk by chunk, in the sizes it was written in. Memory stays at one chunk however
// long the file; the scratch file is removed when this object goes, whatever happened.
class ScratchAudio
{
public:
    explicit ScratchAudio (const juce::File& beside);

    bool open (std::string& error);
    bool write (const juce::AudioBuffer<float>&, int frames);

    // Ends writing; then read() gives back the chunks in order.
    bool startReading (std::string& error);
    bool read (juce::AudioBuffer<float>&, int frames);

    std::string writeError() const { return file.writeError(); }

private:
    PendingFile file; // never committed: its destructor removes it
    std::unique_ptr<juce::OutputStream> out;
    std::unique_ptr<fs::ReadableAlias> readable; // the name JUCE reads it by
    std::unique_ptr<juce::FileInputStream> in;
};
} // namespace kelvo::render
