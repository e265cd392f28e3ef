/*
 * Holds the rules that tie output formats to file extensions, display names, sample depths and
 * command-line options. A path or a format name is first turned into an OutputFormat, and the
 * other functions branch on that value. formatStoresBits is the shared rule on depths:
 * outputOptionsProblem uses it to refuse a requested depth, and chooseOutputBits to decide whether
 * the input's own depth can stay. The functions keep no state, and problems come back as text or
 * empty values.
 */
#include "render/output/AudioFiles.h"

namespace kelvo::render
{
std::optional<OutputFormat> outputFormatForPath (const std::string& path)
{
    // The unchecked factory is used because the path may be relative, which juce::File's ordinary
    // constructor asserts against.
    const auto extension = juce::File::createFileWithoutCheckingPath (juce::String::fromUTF8 (path.c_str()))
                               .getFileExtension()
                               .toLowerCase();
    if (extension == ".wav")
        return OutputFormat::wav;
    if (extension == ".aif" || extension == ".aiff")
        return OutputFormat::aiff;
    if (extension == ".flac")
        return OutputFormat::flac;
    if (extension == ".ogg")
        return OutputFormat::ogg;
    if (extension == ".mp3")
        return OutputFormat::mp3;
    if (extension == ".opus")
        return OutputFormat::opus;
    return std::nullopt;
}

std::optional<OutputFormat> outputFormatNamed (const std::string& name)
{
    // Borrows the extension lookup by making up a file name: "flac" becomes "x.flac". So "aif" and
    // "aiff" both give AIFF, and case does not matter.
    return outputFormatForPath ("x." + name);
}

const char* formatExtension (OutputFormat format)
{
    switch (format)
    {
        case OutputFormat::wav: return ".wav";
        case OutputFormat::aiff: return ".aiff";
        case OutputFormat::flac: return ".flac";
        case OutputFormat::ogg: return ".ogg";
        case OutputFormat::mp3: return ".mp3";
        case OutputFormat::opus: return ".opus";
    }
    return "";
}

// Returns the first problem found, so the order of the checks decides which message the user sees
// when several options clash.
std::string outputOptionsProblem (OutputFormat format, const RenderRequest& options)
{
    // With both MP3 options set, the message names --mp3-bitrate.
    if (format != OutputFormat::mp3 && (options.mp3Bitrate || options.mp3Vbr))
        return std::string (options.mp3Bitrate ? "--mp3-bitrate" : "--mp3-vbr") + " applies to MP3 output only, not " + formatName (format);
    if (format != OutputFormat::opus && options.opusBitrate)
        return std::string ("--opus-bitrate applies to Opus output only, not ") + formatName (format);
    // The MP3 and Opus options have been matched to their formats by now, so only --bits and
    // --quality are left to check.
    if (format == OutputFormat::opus)
    {
        if (options.bits)
            return "--bits does not apply to Opus output, which has no sample format to choose (see --opus-bitrate)";
        if (options.quality)
            return "--quality applies to Ogg Vorbis output only, not Opus (see --opus-bitrate)";
        return {};
    }
    if (format == OutputFormat::mp3)
    {
        if (options.bits)
            return "--bits does not apply to MP3 output, which has no sample format to choose (see --mp3-bitrate, --mp3-vbr)";
        if (options.quality)
            return "--quality applies to Ogg Vorbis output only, not MP3 (see --mp3-bitrate, --mp3-vbr)";
        return {};
    }
    if (format == OutputFormat::ogg)
    {
        if (options.bits)
            return "--bits does not apply to Ogg Vorbis output, which has no sample format to choose (see --quality)";
        return {};
    }
    // Only WAV, AIFF and FLAC get this far, the formats for which --bits can mean something.
    if (options.quality)
        return std::string ("--quality applies to Ogg Vorbis output only, not ") + formatName (format);
    if (options.bits && ! formatStoresBits (format, *options.bits))
        return std::string ("--bits ") + std::to_string (*options.bits) + " cannot be written as " + formatName (format)
               + " (32-bit float output needs .wav; " + formatName (format) + " takes 16 or 24)";
    return {};
}

const char* formatName (OutputFormat format)
{
    switch (format)
    {
        case OutputFormat::wav: return "WAV";
        case OutputFormat::aiff: return "AIFF";
        case OutputFormat::flac: return "FLAC";
        case OutputFormat::ogg: return "Ogg Vorbis";
        case OutputFormat::mp3: return "MP3";
        case OutputFormat::opus: return "Opus";
    }
    // Reached only by a value outside the enumeration, as the switch covers every named one.
    return "";
}

bool formatStoresBits (OutputFormat format, int bits)
{
    if (format == OutputFormat::ogg || format == OutputFormat::mp3 || format == OutputFormat::opus)
        return false;
    // JUCE writes 32 bits as IEEE float, and only its WAV writer can.
    if (bits == 32)
        return format == OutputFormat::wav;
    // 8-bit is accepted for WAV and AIFF but not FLAC; other depths such as 12 or 20 are refused
    // for every format.
    return bits == 16 || bits == 24 || (bits == 8 && format != OutputFormat::flac);
}

// Callers must expect null: MP3 and Opus have no juce::AudioFormat here.
std::unique_ptr<juce::AudioFormat> createAudioFormat (OutputFormat format)
{
    switch (format)
    {
        case OutputFormat::wav: return std::make_unique<juce::WavAudioFormat>();
        case OutputFormat::aiff: return std::make_unique<juce::AiffAudioFormat>();
        case OutputFormat::flac: return std::make_unique<juce::FlacAudioFormat>();
        case OutputFormat::ogg: return std::make_unique<juce::OggVorbisAudioFormat>();
        case OutputFormat::mp3: return {};  // written by createMp3Writer
        case OutputFormat::opus: return {}; // written by createOpusWriter
    }
    return {};
}

OutputBits chooseOutputBits (OutputFormat format, std::optional<int> requested, int bitsPerSample, bool isFloat)
{
    // Taken as it stands, without a note; whether the format can store it is checked in
    // outputOptionsProblem.
    if (requested)
        return { *requested, {} };
    if (format == OutputFormat::ogg || format == OutputFormat::mp3 || format == OutputFormat::opus)
        return { 16, {} }; // the encoder takes floats: the figure is only what JUCE's writer asks for

    // Float input counts as 32-bit whatever depth was reported for it.
    const int inputBits = isFloat ? 32 : bitsPerSample;
    const auto describe = [&] { return isFloat ? std::string ("32-bit float") : std::to_string (inputBits) + "-bit"; };

    // 32-bit integer input is held back even for WAV, because 32 bits there means float and the
    // samples would change type.
    if (formatStoresBits (format, inputBits) && (inputBits != 32 || isFloat))
        return { inputBits, {} };

    // The smallest depth that loses nothing: 8-bit input to FLAC becomes 16, 20-bit input becomes
    // 24. 32-bit input matches neither and falls through.
    for (int bits : { 16, 24 })
        if (bits >= inputBits)
            return { bits, std::string ("the input is ") + describe() + ", which " + formatName (format)
                               + " output cannot keep: writing " + std::to_string (bits) + "-bit" };

    if (format == OutputFormat::wav)
        return { 32, {} }; // 32-bit integer input: float keeps its range without clipping

    // What is left is 32-bit input, float or integer, bound for AIFF or FLAC; it loses precision,
    // so the note points to WAV.
    return { 24, std::string ("the input is ") + describe() + ", which " + formatName (format)
                     + " output cannot keep: writing 24-bit (use .wav for 32-bit float)" };
}
} // namespace kelvo::render
