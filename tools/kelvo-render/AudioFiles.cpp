#include "kelvo-render/AudioFiles.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace kelvo::render
{
std::optional<OutputFormat> outputFormatForPath (const std::string& path)
{
    const auto extension = juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (path.c_str()))
                               .getFileExtension()
                               .toLowerCase();
    if (extension == ".wav")
        return OutputFormat::wav;
    if (extension == ".aif" || extension == ".aiff")
        return OutputFormat::aiff;
    if (extension == ".flac")
        return OutputFormat::flac;
    return std::nullopt;
}

const char* formatName (OutputFormat format)
{
    switch (format)
    {
        case OutputFormat::wav: return "WAV";
        case OutputFormat::aiff: return "AIFF";
        case OutputFormat::flac: return "FLAC";
    }
    return "";
}

bool formatStoresBits (OutputFormat format, int bits)
{
    // JUCE writes 32 bits as IEEE float, and only its WAV writer can.
    if (bits == 32)
        return format == OutputFormat::wav;
    return bits == 16 || bits == 24 || (bits == 8 && format != OutputFormat::flac);
}

std::unique_ptr<juce::AudioFormat> createAudioFormat (OutputFormat format)
{
    switch (format)
    {
        case OutputFormat::wav: return std::make_unique<juce::WavAudioFormat>();
        case OutputFormat::aiff: return std::make_unique<juce::AiffAudioFormat>();
        case OutputFormat::flac: return std::make_unique<juce::FlacAudioFormat>();
    }
    return {};
}

OutputBits chooseOutputBits (OutputFormat format, std::optional<int> requested, const juce::AudioFormatReader& input)
{
    if (requested)
        return { *requested, {} };

    const int inputBits = input.usesFloatingPointData ? 32 : static_cast<int> (input.bitsPerSample);
    const auto describe = [&] {
        return input.usesFloatingPointData ? std::string ("32-bit float") : std::to_string (inputBits) + "-bit";
    };

    if (formatStoresBits (format, inputBits) && (inputBits != 32 || input.usesFloatingPointData))
        return { inputBits, {} };

    for (int bits : { 16, 24 })
        if (bits >= inputBits)
            return { bits, std::string ("the input is ") + describe() + ", which " + formatName (format)
                               + " output cannot keep: writing " + std::to_string (bits) + "-bit" };

    if (format == OutputFormat::wav)
        return { 32, {} }; // 32-bit integer input: float keeps its range without clipping

    return { 24, std::string ("the input is ") + describe() + ", which " + formatName (format)
                     + " output cannot keep: writing 24-bit (use .wav for 32-bit float)" };
}

std::unique_ptr<juce::AudioFormatReader> openInput (juce::AudioFormatManager& formats, const juce::File& file, std::string& error)
{
    const auto path = file.getFullPathName().toStdString();

    if (file.isDirectory())
    {
        error = "INPUT '" + path + "' is a folder, not an audio file";
        return {};
    }

    // Asking the system first gives the real reason (missing, no permission) rather than "not audio".
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        error = "cannot read INPUT '" + path + "': " + std::strerror (errno);
        return {};
    }
    ::close (fd);

    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    if (reader == nullptr)
    {
        error = "INPUT '" + path + "' is not a WAV, AIFF or FLAC file that can be read";
        return {};
    }

    if (! (reader->sampleRate > 0.0) || reader->numChannels == 0 || reader->lengthInSamples < 0)
    {
        error = "INPUT '" + path + "' is corrupt: it has no valid sample rate or channel count";
        return {};
    }

    if (const auto complete = checkNotTruncated (file); complete.failed())
    {
        error = "INPUT '" + path + "' is corrupt: " + complete.getErrorMessage().toStdString();
        return {};
    }

    return reader;
}

juce::Result checkNotTruncated (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (in.failedToOpen())
        return juce::Result::fail (in.getStatus().getErrorMessage());

    const auto fileSize = in.getTotalLength();
    char header[12] {};
    if (in.read (header, 12) != 12)
        return juce::Result::ok(); // too short to be either; the readers decide

    const bool riff = std::memcmp (header, "RIFF", 4) == 0 && std::memcmp (header + 8, "WAVE", 4) == 0;
    const bool aiff = std::memcmp (header, "FORM", 4) == 0
                      && (std::memcmp (header + 8, "AIFF", 4) == 0 || std::memcmp (header + 8, "AIFC", 4) == 0);
    if (! riff && ! aiff)
        return juce::Result::ok(); // FLAC, RF64 and others: left to their readers

    const char* const dataChunk = riff ? "data" : "SSND";
    juce::int64 position = 12;

    for (int chunks = 0; chunks < 10000 && position + 8 <= fileSize; ++chunks)
    {
        in.setPosition (position);
        char id[4] {};
        in.read (id, 4);
        const auto size = static_cast<juce::uint32> (riff ? in.readInt() : in.readIntBigEndian());

        if (std::memcmp (id, dataChunk, 4) == 0)
        {
            // Streaming writers leave 0 or 0xffffffff here until they finish: nothing to compare.
            if (size == 0 || size == 0xffffffffu)
                return juce::Result::ok();

            const auto available = fileSize - (position + 8);
            if (available < static_cast<juce::int64> (size))
                return juce::Result::fail ("the audio data is cut off (" + juce::String (available) + " of "
                                           + juce::String (size) + " bytes present)");
            return juce::Result::ok();
        }

        position += 8 + static_cast<juce::int64> (size) + (size & 1u);
    }

    return juce::Result::ok();
}
} // namespace kelvo::render
