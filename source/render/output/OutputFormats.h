#pragma once

#include "render/RenderRequest.h"
#include "render/output/Encoder.h"

#include <array>
#include <optional>
#include <string>

namespace kelvo::render
{
enum class OutputFormat
{
    wav,
    aiff,
    flac,
    ogg,
    mp3,
    opus
};

// Everything the renderer knows about one output format. A new format is one row in
// outputFormats() and one file with its encoder.
struct OutputFormatRow
{
    OutputFormat format;
    const char* option;                    // --format's value
    const char* name;                      // as messages name it
    std::array<const char*, 2> extensions; // recognised case-insensitively; the first is what --format writes
    // The sample formats it stores, in bits (32: IEEE float); none (all 0) for an encoder that
    // takes the float samples and has no sample format to choose.
    std::array<int, 4> sampleBits;
    bool integer32;             // it also stores 32-bit integers, which a 32-bit integer input is written as
    const char* encoderOptions; // the options that tune its encoder, as messages point to them; null: none
    bool monoOrStereoOnly;
    // The batch form writes an input of this format in it again unless --format says otherwise;
    // a lossy format that would lose quality a second time takes a choice, not a default.
    bool keptByDefault;
    // It encodes with loss: what a listener hears is the decoded file, so loudness and true
    // peak are measured on OUTPUT decoded, not on the audio given to the encoder.
    bool lossy;
    OpenEncoder open;
    EncoderChanges changes; // null: the encoder keeps the rate and what it was asked for

    bool hasSampleFormat() const noexcept { return sampleBits[0] != 0; }
    bool storesBits (int bits) const noexcept;
};

// Every output format, in the order --format lists them.
const std::array<OutputFormatRow, 6>& outputFormats();
const OutputFormatRow& outputFormat (OutputFormat);

// From the file name's extension, case-insensitively; empty for anything else.
std::optional<OutputFormat> outputFormatForPath (const std::string& path);
const char* formatName (OutputFormat);
bool formatStoresBits (OutputFormat, int bits);

// --format's value as a format and the extension it writes.
std::optional<OutputFormat> outputFormatNamed (const std::string& name);
const char* formatExtension (OutputFormat);

// --format's values as its usage text lists them: "wav|aiff|flac|ogg|mp3|opus".
std::string outputFormatChoices();

// Empty when --bits, --quality and the encoders' options suit the output format; otherwise the usage error.
std::string outputOptionsProblem (OutputFormat, const RenderRequest&);

struct OutputBits
{
    int bits = 0;
    std::string note;       // set when the input's format could not be kept
    bool integer32 = false; // 32 bits as integers, not float
};

// --bits when given, else the input's depth where the output format has it: float stays float.
OutputBits chooseOutputBits (OutputFormat, std::optional<int> requested, int inputBits, bool inputIsFloat);
} // namespace kelvo::render
