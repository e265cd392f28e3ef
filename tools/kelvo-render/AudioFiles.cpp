#include "kelvo-render/AudioFiles.h"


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

OutputBits chooseOutputBits (OutputFormat format, std::optional<int> requested, int bitsPerSample, bool isFloat)
{
    if (requested)
        return { *requested, {} };

    const int inputBits = isFloat ? 32 : bitsPerSample;
    const auto describe = [&] { return isFloat ? std::string ("32-bit float") : std::to_string (inputBits) + "-bit"; };

    if (formatStoresBits (format, inputBits) && (inputBits != 32 || isFloat))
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
} // namespace kelvo::render
