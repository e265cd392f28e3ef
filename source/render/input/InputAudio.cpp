#include "render/input/InputAudio.h"

#include "render/files/FileSystem.h"
#include "render/input/InputFormats.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kelvo::render
{
std::string limitsProblem (long long claimedChannels, double claimedRate)
{
    char text[160];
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
    return "INPUT '" + file.getFullPathName().toStdString() + "'";
}

std::unique_ptr<InputAudio> openInputAudio (const juce::File& file, std::string& error)
{
    const auto name = describeInput (file);

    if (file.isDirectory())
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

    for (const auto& format : inputFormats())
        if (format.recognises (file))
            return format.open (file, error);
    return {};
}
} // namespace kelvo::render
