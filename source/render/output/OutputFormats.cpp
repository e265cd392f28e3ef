/*
 * Answers questions about output formats from one table: which format a path or a name means, how
 * it is labelled, which options suit it and which sample format to write. Lookups by format go
 * through outputFormat(), and a name is looked up as if it were a file's extension.
 * outputOptionsProblem has to run before chooseOutputBits, which returns a requested depth without
 * checking it against the format.
 */
#include "render/output/OutputFormats.h"

#include "render/files/SystemNames.h"

#include "render/output/JuceEncoders.h"
#include "render/output/Mp3Output.h"
#include "render/output/OpusOutput.h"
#include "render/output/WavOutput.h"

namespace kelvo::render
{
// The row count is part of the return type, so a new row changes the 6 here and in the header.
// hasSampleFormat() looks at the first depth alone, so a format with sample depths must not start
// with 0. The first extension is the option with a dot before it, which lets outputFormatNamed
// work through extensions.
const std::array<OutputFormatRow, 6>& outputFormats()
{
    using F = OutputFormat;
    // clang-format off
    static const std::array<OutputFormatRow, 6> table { {
        // format   option  name          extensions             sample bits       int32  encoder's options          mono/stereo kept   lossy  encoder            its changes
        { F::wav,  "wav",  "WAV",        { ".wav", nullptr },   { 8, 16, 24, 32 }, true,  nullptr,                    false,      true,  false, openWavEncoder,    nullptr },
        { F::aiff, "aiff", "AIFF",       { ".aiff", ".aif" },   { 8, 16, 24, 32 }, false, nullptr,                    false,      true,  false, openAiffEncoder,   nullptr },
        { F::flac, "flac", "FLAC",       { ".flac", nullptr },  { 16, 24, 0, 0 },  false, nullptr,                    false,      true,  false, openFlacEncoder,   nullptr },
        { F::ogg,  "ogg",  "Ogg Vorbis", { ".ogg", nullptr },   { 0, 0, 0, 0 },    false, "--quality",                false,      true,  true,  openVorbisEncoder, nullptr },
        { F::mp3,  "mp3",  "MP3",        { ".mp3", nullptr },   { 0, 0, 0, 0 },    false, "--mp3-bitrate, --mp3-vbr", true,       false, true,  openMp3Encoder,    mp3EncoderChanges },
        { F::opus, "opus", "Opus",       { ".opus", nullptr },  { 0, 0, 0, 0 },    false, "--opus-bitrate",           true,       false, true,  openOpusEncoder,   nullptr },
    } };
    // clang-format on
    return table;
}

const OutputFormatRow& outputFormat (OutputFormat format)
{
    for (const auto& row : outputFormats())
        if (row.format == format)
            return row;
    // Each enumerator has a row, so only a value outside the enum gets here; a reference has to be
    // returned, and it is WAV's.
    return outputFormats().front();
}

bool OutputFormatRow::storesBits (int wanted) const noexcept
{
    // Zeros only fill up the array, so they are passed over: FLAC's { 16, 24, 0, 0 } does not
    // store 0 bits.
    for (const int stored : sampleBits)
        if (stored != 0 && stored == wanted)
            return true;
    return false;
}

std::optional<OutputFormat> outputFormatForPath (const std::string& path)
{
    // The unchecked form accepts relative names such as "x.wav", on which JUCE's File constructor
    // asserts. "take.FLAC" gives ".flac".
    const auto extension = juce::File::createFileWithoutCheckingPath (fs::pathFromBytes (path))
                               .getFileExtension()
                               .toLowerCase();
    for (const auto& row : outputFormats())
        for (const auto* known : row.extensions)
            if (known != nullptr && extension == known)
                return row.format;
    return std::nullopt;
}

std::optional<OutputFormat> outputFormatNamed (const std::string& name)
{
    // "mp3" is looked up as "x.mp3", so case does not matter here either, and "aif" names AIFF as
    // well as "aiff" does.
    return outputFormatForPath ("x." + name);
}

const char* formatExtension (OutputFormat format)
{
    return outputFormat (format).extensions[0];
}

const char* formatName (OutputFormat format)
{
    return outputFormat (format).name;
}

bool formatStoresBits (OutputFormat format, int bits)
{
    return outputFormat (format).storesBits (bits);
}

std::string outputFormatChoices()
{
    std::string text;
    for (const auto& row : outputFormats())
        text += (text.empty() ? "" : "|") + std::string (row.option);
    return text;
}

// Reports the first problem found: another encoder's options, then --bits and --quality, which are
// worded by whether the format has sample depths.
std::string outputOptionsProblem (OutputFormat format, const RenderRequest& request)
{
    const auto& row = outputFormat (format);
    const auto onlyFor = [&row] (const char* option, OutputFormat owner) {
        return std::string (option) + " applies to " + formatName (owner) + " output only, not " + row.name;
    };

    if (format != OutputFormat::mp3 && (request.mp3Bitrate || request.mp3Vbr))
        return onlyFor (request.mp3Bitrate ? "--mp3-bitrate" : "--mp3-vbr", OutputFormat::mp3);
    if (format != OutputFormat::opus && request.opusBitrate)
        return onlyFor ("--opus-bitrate", OutputFormat::opus);
    // Kept for later because the message gets a pointer to the encoder's own options when the
    // format has no sample depths.
    const bool qualityElsewhere = request.quality && format != OutputFormat::ogg;

    if (! row.hasSampleFormat())
    {
        // encoderOptions must not be null here, since appending a null pointer to a std::string is
        // undefined. The three rows without sample depths each name theirs; a new one must as
        // well.
        const auto see = std::string (" (see ") + row.encoderOptions + ")";
        if (request.bits)
            return std::string ("--bits does not apply to ") + row.name + " output, which has no sample format to choose" + see;
        if (qualityElsewhere)
            return onlyFor ("--quality", OutputFormat::ogg) + see;
        return {};
    }
    if (qualityElsewhere)
        return onlyFor ("--quality", OutputFormat::ogg);
    if (request.bits && ! row.storesBits (*request.bits))
        return std::string ("--bits ") + std::to_string (*request.bits) + " cannot be written as " + row.name
               + " (32-bit float output needs .wav or .aiff; " + row.name + " takes 16 or 24)";
    return {};
}

// Tries the cases from exact to lossy, so their order matters: the request, the input's own
// format, 32-bit integers, the next depth up, then 32-bit float and last 24 bits. A requested 32
// means float, as integer32 stays false.
OutputBits chooseOutputBits (OutputFormat format, std::optional<int> requested, int bitsPerSample, bool isFloat)
{
    const auto& row = outputFormat (format);
    if (requested)
        return { *requested, {} };
    if (! row.hasSampleFormat())
        return { 16, {} }; // the encoder takes floats: the figure is only what JUCE's writer asks for

    const int inputBits = isFloat ? 32 : bitsPerSample;
    const auto describe = [&] { return isFloat ? std::string ("32-bit float") : std::to_string (inputBits) + "-bit"; };

    // In sampleBits 32 means float, so a 32-bit integer input must not match here: 24-bit input to
    // WAV stays 24, 32-bit integers go on to the next test.
    if (row.storesBits (inputBits) && (inputBits != 32 || isFloat))
        return { inputBits, {} };
    if (inputBits == 32 && row.integer32)
        return { 32, {}, true };

    // The smallest depth that loses nothing: 8-bit input to FLAC is written as 16, 20-bit input to
    // WAV as 24. The note tells the user of the change.
    for (int bits : { 16, 24 })
        if (bits >= inputBits)
            return { bits, std::string ("the input is ") + describe() + ", which " + row.name + " output cannot keep: writing "
                               + std::to_string (bits) + "-bit" };

    if (row.storesBits (32))
        return { 32, {} }; // 32-bit integer input: float keeps its range without clipping

    return { 24, std::string ("the input is ") + describe() + ", which " + row.name
                     + " output cannot keep: writing 24-bit (use .wav or .aiff for 32-bit float)" };
}
} // namespace kelvo::render
