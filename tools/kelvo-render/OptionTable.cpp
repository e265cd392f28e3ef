/*
 * Maps option spellings to handlers that check a value's text and store the result in ParseState,
 * and keeps each option's help text beside its handler. readOption looks a name up with findOption
 * first and calls the row's handler; only when no row matches does it try findParameterOption and
 * parseParameterValue, so a row here hides a parameter option of the same spelling. Handlers judge
 * one value at a time and report a bad one by throwing UsageError, which parseArguments turns into
 * its error message. Conditions that depend on several options mostly wait for completeRequest,
 * because options may come in any order. The small readers at the top are shared by the handlers,
 * so their messages keep one wording.
 */
#include "kelvo-render/OptionTable.h"

#include "render/analysis/LevelPlot.h"
#include "render/output/Mp3Output.h"
#include "render/output/OutputFormats.h"
#include "render/presets/DeliveryTargets.h"
#include "render/presets/FactoryPresets.h"
#include "render/presets/OptionWords.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace kelvo::render
{
namespace
{
// Reads the whole text as a decimal int or gives nothing: "12k", " 12" and "1.5" are refused, not
// cut short. A leading minus is read, but a leading plus is not, unlike in parseNumber.
std::optional<int> parseInteger (const std::string& text)
{
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars (text.data(), end, value);
    // from_chars stops quietly at the first character it cannot use, so ptr must have reached the
    // end. A number too large for int shows up in ec.
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

// The range a whole-number option accepts, as its message names it.
struct WholeNumbers
{
    // Both ends are accepted values.
    int lowest, highest;
    // The unit and the note appear only in the message. They carry their own leading space, so an
    // empty one leaves no gap.
    const char* unit = "";       // " of kbit/s"
    const char* lowestNote = ""; // " (best)"
};

// With { 6, 256, " of kbit/s" } the text "5" gives "--opus-bitrate must be a whole number of
// kbit/s from 6 to 256, not '5'". Text that is no integer gets the same message as one out of
// range.
int wholeNumber (std::string_view name, const std::string& text, WholeNumbers range)
{
    const auto number = parseInteger (text);
    if (! number || *number < range.lowest || *number > range.highest)
        throw UsageError { std::string (name) + " must be a whole number" + range.unit + " from " + std::to_string (range.lowest)
                           + range.lowestNote + " to " + std::to_string (range.highest) + ", not '" + text + "'" };
    return *number;
}

// A word from a short list, in any case; the list as "a, b or c" in the message.
std::string oneOf (std::string_view name, const std::string& text, const std::vector<std::string>& words)
{
    // Only the user's text is lowered, so the words in the list must be lower case themselves or
    // they can never match. The lowered word is what callers get: "TPDF" is stored as "tpdf".
    const auto wanted = lowerCase (text);
    if (std::find (words.begin(), words.end(), wanted) != words.end())
        return wanted;
    throw UsageError { std::string (name) + " must be " + listOfChoices (words) + ", not '" + text + "'" };
}

// "WxH" within the sizes a plot can be drawn at.
void parsePlotSize (const std::string& text, Options& options)
{
    // Lowering first lets "1200X400" through as well. The position found is then used on the
    // original text.
    const auto x = lowerCase (text).find ('x');
    // Without the npos test, text with no x would be taken whole for the width, and x + 1 would
    // wrap to 0 and take it whole for the height too: "500" would pass as 500x500. For "1200x400",
    // x is 4, so the parts are "1200" and "400"; for "800x600x2" the height part is "600x2", which
    // parseInteger refuses.
    const auto width = x == std::string::npos ? std::nullopt : parseInteger (text.substr (0, x));
    const auto height = x == std::string::npos ? std::nullopt : parseInteger (text.substr (x + 1));
    if (! width || ! height || *width < minimumPlotSize.width || *width > maximumPlotSize.width
        || *height < minimumPlotSize.height || *height > maximumPlotSize.height)
        throw UsageError { "--plot-size must be WIDTHxHEIGHT from " + std::to_string (minimumPlotSize.width) + "x"
                           + std::to_string (minimumPlotSize.height) + " to " + std::to_string (maximumPlotSize.width) + "x"
                           + std::to_string (maximumPlotSize.height) + ", not '" + text + "'" };
    // Both numbers are stored only after both have passed, so a refused size leaves the options as
    // they were.
    options.plotWidth = *width;
    options.plotHeight = *height;
}

// --normalize and --true-peak-max: decibels from lowest to 0.
double level (std::string_view name, const std::string& text, const char* what, double lowest)
{
    // parseNumber gives only finite values. The range test below relies on that, since a NaN would
    // be neither under lowest nor over 0 and would slip through.
    const auto number = parseNumber (text);
    // Both ends are allowed. The message shows lowest cut to an int, so it should stay a whole
    // number of decibels, as -70.0 and -30.0 are, for the text to match the test.
    if (! number || *number < lowest || *number > 0.0)
        throw UsageError { std::string (name) + " needs " + what + " from " + std::to_string (static_cast<int> (lowest)) + " to 0, not '"
                           + text + "'" };
    return *number;
}

// Called by both MP3 rate handlers after each has stored its value, so the second of the two
// throws whichever order they come in. Giving the same option twice does not throw; the later
// value replaces the earlier one.
void refuseBothMp3Rates (const Options& options)
{
    if (options.mp3Bitrate && options.mp3Vbr)
        throw UsageError { "--mp3-bitrate and --mp3-vbr exclude each other: constant or variable bitrate" };
}

// Asks isMp3Bitrate about every rate from 1 to 320 and lists those it accepts in rising order. The
// handler tests with the same function, so the message cannot offer a rate that is then refused.
std::string mp3BitrateList()
{
    std::string list;
    for (int kbps = 1; kbps <= 320; ++kbps)
        if (isMp3Bitrate (kbps))
            list += (list.empty() ? "" : ", ") + std::to_string (kbps);
    return list;
}

// How a parameter's option reads its value, in the parameter's own units.
float parameterValue (const parameters::Parameter& p, const std::string& text)
{
    // Choices and switches return from inside the switch; only a number goes on to the code after
    // it.
    switch (p.kind)
    {
        case parameters::Kind::choice:
        {
            const auto words = choiceWords (p);
            const auto word = oneOf (p.option, text, words);
            // A choice's value is its place in the list, counted from 0, so the third word gives
            // 2.0. oneOf has already thrown for a word outside the list, so the search finds one.
            // Reordering the words would change what each stands for.
            return static_cast<float> (std::find (words.begin(), words.end(), word) - words.begin());
        }
        case parameters::Kind::toggle:
            return oneOf (p.option, text, { "on", "off" }) == "on" ? 1.0f : 0.0f;
        case parameters::Kind::number:
            break;
    }

    // The parameter's own range is not checked here, so a number outside it is returned as given.
    const auto number = parseNumber (text);
    // Beyond float's range the parameter's clamp would still apply, but the value named in the
    // warning would be "inf": refuse those as not being numbers a user meant.
    if (! number || std::abs (*number) > 1.0e30)
        throw UsageError { std::string (p.option) + " needs a number, not '" + text + "'" };
    return static_cast<float> (*number);
}

// --format's values, from the table of output formats.
std::vector<std::string> formatOptions()
{
    // Built from the same table that outputFormats() gives the rest of the program, so a new row
    // there is accepted by --format without a change here. Its option word must be lower case for
    // oneOf to match it.
    std::vector<std::string> names;
    for (const auto& row : outputFormats())
        names.push_back (row.option);
    return names;
}

// parseArguments returns as soon as the action is no longer render, so later arguments are not
// read and completeRequest does not run. An error in an earlier argument has already been thrown
// by then and wins.
void setAction (ParseState& state, Action action) { state.options.action = action; }
} // namespace

std::string listOfChoices (const std::vector<std::string>& words)
{
    std::string list;
    // The first word is tested for before the last, so a single word gets no " or " in front of
    // it. Two words give "on or off", three "16, 24 or 32", and an empty list an empty string.
    for (size_t i = 0; i < words.size(); ++i)
        list += (i == 0 ? "" : i + 1 == words.size() ? " or "
                                                     : ", ")
                + words[i];
    return list;
}

// Built once, on the first call, and kept until the program ends, so pointers to its rows, as
// findOption returns them, stay valid.
const std::vector<OptionRow>& optionTable()
{
    using S = UsageSection;
    // The --format row keeps a bare pointer into this string, so it has to be static too and come
    // before the rows.
    static const std::string formatChoices = outputFormatChoices();
    // Handlers must capture nothing, or they would not convert to the plain function pointer in
    // OptionRow. A null value name makes readOption refuse "--name=value" and pass an empty
    // string. --true-peak-max goes to ParseState instead of Options, so completeRequest can tell a
    // ceiling the user gave from a default or a target's. --jobs starts at 1 because
    // completeRequest takes 0 to mean it was not given.
    static const std::vector<OptionRow> rows {
        { "--state", nullptr, "FILE", [] (auto& s, auto, const auto& v) { s.options.stateIn = v; },
          "start from a saved Kelvo state; parameter options override it", S::options },
        { "--preset", nullptr, "NAME",
          [] (auto& s, auto, const auto& v) {
              // completeRequest looks the stored name up again and dereferences the result without
              // a null test, so an unknown name has to be stopped here.
              const auto* preset = findPreset (factoryPresets(), v);
              if (preset == nullptr)
                  throw UsageError { "no factory preset '" + v + "' (--list-presets lists them)" };
              s.options.preset = preset->name;
          },
          "start from a factory preset instead; parameter options\n"
          "override it",
          S::options },
        { "--list-presets", nullptr, nullptr, [] (auto& s, auto, const auto&) { setAction (s, Action::listPresets); },
          "list the factory presets with the options they stand for", S::options },
        { "--save-state", nullptr, "FILE", [] (auto& s, auto, const auto& v) { s.options.stateOut = v; }, "write the resulting state",
          S::options },
        { "--block", nullptr, "N", [] (auto& s, auto n, const auto& v) { s.options.blockSize = wholeNumber (n, v, { 1, 65536 }); },
          "block size, 1..65536, default 512", S::options },
        { "--bits", nullptr, "16|24|32",
          [] (auto& s, auto, const auto& v) {
              // Only the number is checked at this point: --bits may stand before OUTPUT, when the
              // format is not yet known.
              const auto bits = parseInteger (v);
              if (! bits || (*bits != 16 && *bits != 24 && *bits != 32))
                  throw UsageError { "--bits must be 16, 24 or 32, not '" + v + "'" };
              s.options.bits = *bits;
          },
          "output sample format, 32 = 32-bit float (.wav and .aiff\n"
          "only); default: the input's (float stays float where the\n"
          "format allows; Ogg Vorbis, Opus and MP3 input: 24)",
          S::options },
        { "--normalize", nullptr, "LUFS",
          [] (auto& s, auto n, const auto& v) { s.options.normalize = level (n, v, "a loudness in LUFS", -70.0); },
          "after the render, one constant gain brings OUTPUT's\n"
          "integrated loudness (EBU R 128) to LUFS, e.g. -16, -23;\n"
          "two passes, memory bounded; without --limit, when the\n"
          "gain would put the true peak over the ceiling it stops\n"
          "there, and the file's line and --report say so",
          S::options },
        { "--true-peak-max", nullptr, "DBTP", [] (auto& s, auto n, const auto& v) { s.trueCeiling = level (n, v, "a true peak in dBTP", -30.0); },
          "that ceiling, default -1.0", S::options },
        { "--limit", nullptr, nullptr, [] (auto& s, auto, const auto&) { s.options.limit = true; },
          "a true-peak limiter after --normalize's gain (or alone)\n"
          "holds OUTPUT's true peak under the ceiling, so the gain\n"
          "reaches the target: 5 ms look-ahead, 200 ms release,\n"
          "peaks read at 4x oversampling as BS.1770-4 reads them\n"
          "and at 8x, 0.3 dB headroom;\n"
          "the output stays aligned and as long as the input, and\n"
          "is unchanged where nothing nears the ceiling; after\n"
          "--normalize it limits again at a corrected gain until\n"
          "OUTPUT is on target (the loudness it took off made up)",
          S::options },
        { "--target", nullptr, "NAME",
          [] (auto& s, auto, const auto& v) {
              if (findDeliveryTarget (v) == nullptr)
                  throw UsageError { "no delivery target '" + v + "' (--list-targets lists them)" };
              // Stored only after the lookup succeeds, as completeRequest dereferences the same
              // lookup. The target's values are not copied into the options here, since explicit
              // options that come later must still win over them.
              s.options.target = v;
          },
          "a named delivery target: its loudness (--normalize), its\n"
          "ceiling (--true-peak-max), --limit and its MP3 and Opus\n"
          "bitrate; options given explicitly override it. The file's\n"
          "line and --report say whether OUTPUT meets its tolerance\n"
          "and ceiling; a miss is reported, not a failure",
          S::options },
        { "--strict", nullptr, nullptr, [] (auto& s, auto, const auto&) { s.options.strict = true; },
          "with --target: exit status 1 when a file misses it", S::options },
        { "--list-targets", nullptr, nullptr, [] (auto& s, auto, const auto&) { setAction (s, Action::listTargets); },
          "list the named delivery targets", S::options },
        { "--mp3-bitrate", nullptr, "KBPS",
          [] (auto& s, auto, const auto& v) {
              const auto kbps = parseInteger (v);
              if (! kbps || ! isMp3Bitrate (*kbps))
                  throw UsageError { "--mp3-bitrate must be one of " + mp3BitrateList() + ", not '" + v + "'" };
              s.options.mp3Bitrate = *kbps;
              // Has to follow the assignment above, or the check would not see this option's own
              // value.
              refuseBothMp3Rates (s.options);
          },
          "MP3 output at a constant bitrate (32..320); default 64\n"
          "for mono, 128 for stereo",
          S::options },
        { "--mp3-vbr", nullptr, "Q",
          [] (auto& s, auto n, const auto& v) {
              // The empty unit is there only to reach the fourth field: 12 gives "must be a whole
              // number from 0 (best) to 9, not '12'".
              s.options.mp3Vbr = wholeNumber (n, v, { 0, 9, "", " (best)" });
              refuseBothMp3Rates (s.options);
          },
          "MP3 output at variable bitrate, quality 0 (best)..9", S::options },
        { "--opus-bitrate", nullptr, "KBPS",
          [] (auto& s, auto n, const auto& v) { s.options.opusBitrate = wholeNumber (n, v, { 6, 256, " of kbit/s" }); },
          "Opus output bitrate, 6..256; default 32 for mono, 64 for\n"
          "stereo. Opus runs at 48 kHz: other rates are resampled,\n"
          "the original rate is kept in the header",
          S::options },
        { "--title", nullptr, "TEXT", [] (auto& s, auto, const auto& v) { s.options.title = v; },
          "the MP3's or Opus file's title tag; default INPUT's name", S::options },
        { "--dither", nullptr, "none|tpdf", [] (auto& s, auto n, const auto& v) { s.options.dither = oneOf (n, v, { "none", "tpdf" }); },
          "for integer output: tpdf adds triangular dither of +-1\n"
          "step before rounding (reproducible: the same input and\n"
          "options give the same file); default tpdf under 24 bits,\n"
          "none otherwise. Clipped samples are counted and reported.",
          S::options },
        { "--quality", nullptr, "Q", [] (auto& s, auto n, const auto& v) { s.options.quality = wholeNumber (n, v, { 0, 10 }); },
          "Ogg Vorbis output quality, 0..10, default 5", S::options },
        { "--meters", nullptr, "FILE", [] (auto& s, auto, const auto& v) { s.options.meters = v; },
          "CSV of the two meters after every block:\n"
          "block,gainReduction,output (0..1, 9 significant digits),\n"
          "then seconds (the block's end), gain_reduction_db (the\n"
          "meter's 0..24 dB) and output_db (the block's peak, dBFS)",
          S::options },
        { "--loudness", nullptr, nullptr, [] (auto& s, auto, const auto&) { s.options.loudness = true; },
          "print integrated loudness (LUFS), loudness range (LU) and\n"
          "true peak (dBTP) of INPUT and OUTPUT, per EBU R 128",
          S::options },
        { "--report", nullptr, "FILE", [] (auto& s, auto, const auto& v) { s.options.report = v; },
          "the same figures as CSV, one row per file (implies measuring)", S::options },
        { "--plot", nullptr, "FILE.png",
          [] (auto& s, auto, const auto& v) {
              s.options.plot = v;
              // Lowered for the test alone, so "Take.PNG" passes and keeps its spelling. The
              // length is tested first because size() - 4 would wrap round for a shorter name, and
              // compare would throw std::out_of_range, which parseArguments does not catch.
              const auto lower = lowerCase (v);
              // ".png" alone is a name only in the batch form, where it is added to each output's.
              if (lower.size() < 4 || lower.compare (lower.size() - 4, 4, ".png") != 0)
                  throw UsageError { "--plot writes PNG: its file name must end in .png, not '" + v + "'" };
          },
          "picture of input level, output level and gain reduction\n"
          "over time",
          S::options },
        { "--plot-size", nullptr, "WxH", [] (auto& s, auto, const auto& v) { parsePlotSize (v, s.options); },
          "its size in pixels, default 1200x400", S::options },
        { "--quiet", nullptr, nullptr, [] (auto& s, auto, const auto&) { s.options.quiet = true; }, "no progress display", S::options },
        { "--list-params", nullptr, nullptr, [] (auto& s, auto, const auto&) { setAction (s, Action::listParams); },
          "list the twelve parameters", S::options },
        { "--help", "-h", nullptr, [] (auto& s, auto, const auto&) { setAction (s, Action::help); }, nullptr, S::options },
        { "--version", nullptr, nullptr, [] (auto& s, auto, const auto&) { setAction (s, Action::version); }, nullptr, S::options },

        { "--output-dir", nullptr, "DIR",
          [] (auto& s, auto, const auto& v) {
              // An empty folder is how completeRequest recognises the single form, so
              // "--output-dir=" would otherwise be taken as if the option were absent.
              if (v.empty())
                  throw UsageError { "--output-dir needs a folder" };
              s.options.outputDir = v;
          },
          "render every INPUT into DIR under its own name", S::batch },
        { "--suffix", nullptr, "TEXT",
          [] (auto& s, auto, const auto& v) {
              // The suffix becomes part of a file name; a slash in it would name another folder
              // instead.
              if (v.find ('/') != std::string::npos)
                  throw UsageError { "--suffix cannot contain '/', not '" + v + "'" };
              s.options.suffix = v;
          },
          "add TEXT to each name: a.wav -> DIR/aTEXT.wav", S::batch },
        { "--format", nullptr, formatChoices.c_str(),
          [] (auto& s, auto n, const auto& v) { s.options.format = oneOf (n, v, formatOptions()); },
          "output format; default: each input's own (MP3 and Opus\n"
          "input need one)",
          S::batch },
        { "--jobs", nullptr, "N", [] (auto& s, auto n, const auto& v) { s.options.jobs = wholeNumber (n, v, { 1, 1024 }); },
          "files rendered at once, default: one per processor core;\n"
          "each file comes out exactly as a single render would",
          S::batch },
        { "--overwrite", nullptr, nullptr, [] (auto& s, auto, const auto&) { s.options.overwrite = true; },
          "replace outputs that exist (otherwise nothing starts)", S::batch },
        { "--plot", nullptr, "TEXT.png", nullptr,
          "a picture beside each output: TEXT.png is added to the\n"
          "output's name without its extension (--plot .png:\n"
          "DIR/a.png beside DIR/a.flac)",
          S::batch },
        { "--meters", nullptr, "TEXT", nullptr,
          "the meters' CSV beside each output, named the same way\n"
          "(--meters -meters.csv: DIR/a-meters.csv)",
          S::batch },
        { "--save-state", nullptr, "TEXT", nullptr,
          "each file's resulting state beside it, named the same way\n"
          "(--save-state .state: DIR/a.state)",
          S::batch },
        { "--report", nullptr, "FILE", nullptr, "one CSV row per file rendered", S::batch },
    };
    return rows;
}

// Names must match exactly, including case; abbreviations are not recognised.
const OptionRow* findOption (std::string_view name)
{
    // Must stay a reference: the pointer returned below would dangle if it pointed into a local
    // copy.
    const auto& rows = optionTable();
    const auto row = std::find_if (rows.begin(), rows.end(), [&] (const OptionRow& r) {
        // Rows without a handler are passed over, so "--plot" finds the row that can read it and
        // not the one that only describes its batch form. The alias is tested for null before the
        // comparison, because a string_view cannot be made from a null pointer.
        return r.handler != nullptr && (name == r.name || (r.alias != nullptr && name == r.alias));
    });
    return row == rows.end() ? nullptr : &*row;
}

const parameters::Parameter* findParameterOption (std::string_view name)
{
    const auto& table = parameters::table;
    // Compares the whole option as typed, dashes included, so parameter.option must hold them too.
    const auto p = std::find_if (table.begin(), table.end(), [&] (const auto& parameter) { return name == parameter.option; });
    return p == table.end() ? nullptr : &*p;
}

ParameterSetting parseParameterValue (const parameters::Parameter& p, const std::string& text)
{
    // The text is kept as typed beside the number read from it. readOption appends these settings
    // in command-line order, and completeRequest puts a preset's settings in front of them.
    return { p.option, p.id, parameterValue (p, text), text };
}
} // namespace kelvo::render
