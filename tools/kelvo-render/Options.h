#pragma once

#include "KelvoVersion.h"

#include <optional>
#include <string>
#include <vector>

namespace kelvo::render
{
inline constexpr const char* toolName = "kelvo-render";
inline constexpr const char* toolVersion = kelvo::version;

// Exit codes are part of the interface: scripts tell a bad command line from a failed render.
enum ExitCode
{
    exitOk = 0,
    exitFailure = 1,
    exitUsage = 2,
    // Stopped by a signal: 128 + its number, as shells report it; SIGINT's when none is known.
    exitInterrupted = 130
};

enum class Action
{
    render,
    help,
    version,
    listParams,
    listPresets
};

// How a command-line option maps onto one of the processor's parameters.
struct ParameterOption
{
    enum class Kind
    {
        number,
        mode,
        onOff
    };

    const char* option;
    const char* parameterId;
    Kind kind;
    const char* valueName;
};

const std::vector<ParameterOption>& parameterOptions();

// One parameter value from the command line, in the parameter's own units: decibels, ratio,
// milliseconds, percent, hertz, the mode's choice index, or 0/1 for a switch.
struct ParameterSetting
{
    std::string option;
    std::string parameterId;
    float value = 0.0f;
    std::string text;
};

inline constexpr int defaultOggQuality = 5;

struct Options
{
    Action action = Action::render;
    std::string input, output;

    // The batch form: several inputs rendered into one folder. inputs is empty in the single form.
    std::vector<std::string> inputs;
    std::string outputDir, suffix;
    std::string format; // wav, aiff, flac or ogg; empty: each input's own
    int jobs = 0;       // files rendered at once; 0: one per processor core
    bool overwrite = false;
    std::optional<int> quality;            // Ogg Vorbis, 0..10
    std::optional<int> mp3Bitrate, mp3Vbr; // kbit/s, constant; or VBR quality 0..9
    std::optional<int> opusBitrate;        // kbit/s
    std::string title;                     // MP3 and Opus tag; empty: INPUT's name without its extension

    std::vector<ParameterSetting> parameters; // command-line order; a later one wins
    std::string preset;                       // a factory preset's name; its values come first in parameters
    std::string stateIn, stateOut, meters;
    int blockSize = 512;
    std::optional<int> bits;         // unset: follow the input file
    std::optional<double> normalize; // LUFS: one constant gain after the render brings the output there
    double truePeakMax = -1.0;       // dBTP: the ceiling that gain stops at
    std::string dither;              // none or tpdf; empty: tpdf for integer output under 24 bits
    bool quiet = false;
    bool loudness = false; // print loudness before and after
    std::string report;    // CSV of the loudness figures (implies measuring them)
    std::string plot;      // PNG of the levels and the gain reduction over time
    int plotWidth = 1200, plotHeight = 400;
};

struct ParseResult
{
    std::optional<Options> options;
    std::string error; // set when options is empty: one line, without the program name
};

// args excludes the program name.
ParseResult parseArguments (const std::vector<std::string>& args);

std::string usageText();

// Strict number parsing: the whole text must be one finite number; no locale, no units.
std::optional<double> parseNumber (const std::string& text);
} // namespace kelvo::render
