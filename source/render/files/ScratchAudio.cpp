/*
 * Parks float samples in a file beside another and hands them back, going through open(), the
 * writes, startReading() and the reads in that order. The samples are stored raw with no sizes, so
 * the reader must ask for the same channel counts and frames as were written.
 */
#include "render/files/ScratchAudio.h"

namespace kelvo::render
{
ScratchAudio::ScratchAudio (const juce::File& beside)
    : file (beside.getSiblingFile (beside.getFileName() + ".first-pass"))
{
}

bool ScratchAudio::open (std::string& error)
{
    if (! file.open (error))
        return false;
    out = file.createStream();
    return true;
}

bool ScratchAudio::write (const juce::AudioBuffer<float>& audio, int frames)
{
    // Channel after channel within each chunk: no interleaving, and read() takes the chunk
    // back the same way.
    const auto bytes = static_cast<size_t> (frames) * sizeof (float);
    for (int c = 0; c < audio.getNumChannels(); ++c)
        if (! out->write (audio.getReadPointer (c), bytes))
            return false;
    return true;
}

bool ScratchAudio::startReading (std::string& error)
{
    // Must come before writeError() is asked, so that a failure on the last buffered bytes is
    // still reported rather than read back as short audio.
    out.reset(); // flushes
    if (const auto why = file.writeError(); ! why.empty())
    {
        error = "cannot write the first pass beside OUTPUT: " + why;
        return false;
    }
    readable = std::make_unique<fs::ReadableAlias> (file.getTemporaryFile());
    in = std::make_unique<juce::FileInputStream> (readable->get());
    if (in->failedToOpen())
    {
        error = "cannot read back the first pass: " + in->getStatus().getErrorMessage().toStdString();
        return false;
    }
    return true;
}

bool ScratchAudio::read (juce::AudioBuffer<float>& audio, int frames)
{
    // 512 frames make 2048 bytes per channel; a shorter read fails the chunk, though the channels
    // before it are already overwritten.
    const auto bytes = static_cast<int> (static_cast<size_t> (frames) * sizeof (float));
    for (int c = 0; c < audio.getNumChannels(); ++c)
        if (in->read (audio.getWritePointer (c), bytes) != bytes)
            return false;
    return true;
}
} // namespace kelvo::render
