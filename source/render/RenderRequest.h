#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kelvo::render
{
// One parameter value, in the parameter's own units: decibels, ratio, milliseconds, percent,
// hertz, the mode's choice index, or 0/1 for a switch. option and text name it in messages.
struct ParameterSetting
{
    std::string option;
    std::string parameterId;
    float value = 0.0f;
    std::string text;
};

inline constexpr int defaultOggQuality = 5;

// Everything one run renders: the input (or inputs), the outputs and their companion files,
// the parameter values, and the encoding and analysis settings. Names of options appear in
// the comments because messages name the settings by the option that sets them.
struct RenderRequest
{
    std::string input, output;

    // The batch form: several inputs rendered into one folder. inputs is empty in the single form.
    std::vector<std::string> inputs;
    std::string outputDir, suffix;
    std::string format; // wav, aiff, flac, ogg, mp3 or opus; empty: each input's own
    int jobs = 0;       // files rendered at once; 0: one per processor core
    bool overwrite = false;
    std::optional<int> quality;            // Ogg Vorbis, 0..10
    std::optional<int> mp3Bitrate, mp3Vbr; // kbit/s, constant; or VBR quality 0..9
    std::optional<int> opusBitrate;        // kbit/s
    std::string title;                     // MP3 and Opus tag; empty: INPUT's name without its extension

    std::vector<ParameterSetting> parameters; // in order given; a later one wins
    std::string preset;                       // a factory preset's name; its values come first in parameters
    std::string stateIn, stateOut, meters;
    int blockSize = 512;
    std::optional<int> bits;         // unset: follow the input file
    std::optional<double> normalize; // LUFS: one constant gain after the render brings the output there
    double truePeakMax = -1.0;       // dBTP: the ceiling that gain stops at (or --limit holds the true peak under)
    bool limit = false;              // --limit: a true-peak limiter after that gain, at truePeakMax
    // --target: the named target each file is judged against, by the target's own figures
    // (whatever options changed the settings), and its lossy bitrate where none is given.
    std::string target;
    double targetLufs = 0.0, targetToleranceLu = 0.0, targetTruePeakMaxDbtp = 0.0;
    std::optional<int> targetLossyKbps;
    bool strict = false; // --strict: a file that misses the target fails the run
    std::string dither;  // none or tpdf; empty: tpdf for integer output under 24 bits
    bool quiet = false;
    bool loudness = false; // measure loudness before and after
    std::string report;    // CSV of the loudness figures (implies measuring them)
    std::string plot;      // PNG of the levels and the gain reduction over time
    int plotWidth = 1200, plotHeight = 400;
};
} // namespace kelvo::render
