/*
 * Picks the decoder for an input file. openInputAudio turns away folders and files the system will
 * not open, then gives the file to the first row of the format table that recognises it. The two
 * helpers word the messages.
 */
#include "render/input/InputAudio.h"

#include "render/files/FileSystem.h"
#include "render/files/Paths.h"
#include "render/input/InputFormats.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kelvo::render
{
std::string limitsProblem (long long claimedChannels, double claimedRate)
{
    char text[160];
    // The rate test is a negated range check, so NaN, which fails both comparisons, is refused
    // too. Channels go first: 65 channels at 4000 Hz reports only the channels.
    if (claimedChannels < 1 || claimedChannels > maxInputChannels)
        std::snprintf (text, sizeof (text), "its header claims %lld channels (kelvo-render takes 1 to %d)", claimedChannels,
                       maxInputChannels);
    else if (! (claimedRate >= minInputSampleRate && claimedRate <= maxInputSampleRate))
        std::snprintf (text, sizeof (text), "its header claims a sample rate of %.10g Hz (kelvo-render takes %.0f to %.0f Hz)",
                       claimedRate, minInputSampleRate, maxInputSampleRate);
    else
        return {};
    return text;
}

std::string describeInput (const juce::File& file)
{
    return "INPUT " + quoted (file);
}

std::unique_ptr<InputAudio> openInputAudio (const juce::File& file, std::string& error)
{
    const auto name = describeInput (file);

    if (fs::isFolder (file))
    {
        error = name + " is a folder, not an audio file";
        return {};
    }

    // Asking the system first gives the real reason (missing, no permission) rather than "not audio".
    const int fd = fs::openForReading (file);
    if (fd < 0)
    {
        error = "cannot read " + name + ": " + std::strerror (errno);
        return {};
    }
    fs::closeFile (fd);

    // The readers open the file through JUCE, which cannot take every POSIX name.
    auto readable = std::make_unique<fs::ReadableAlias> (file);
    for (const auto& format : inputFormats())
        if (format.recognises (readable->get()))
        {
            // The first match is final: if its open fails, no later row is tried.
            auto input = format.open (readable->get(), error);
            // The alias would otherwise end with this function, while the reader still needs the
            // name.
            if (input != nullptr)
                input->keepReadable (std::move (readable));
            return input;
        }
    return {};
}
} // namespace kelvo::render
