#include "kelvo-render/Options.h"

#include "render/output/OutputFormats.h"
#include "render/presets/FactoryPresets.h"
#include "render/analysis/LevelPlot.h"
#include "render/output/Mp3Output.h"
#include "processor/ParameterIds.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace kelvo::render
{
namespace
{
std::string lowerCase (std::string text)
{
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return static_cast<char> (std::tolower (c)); });
    return text;
}

std::optional<int> parseInteger (const std::string& text)
{
    int value = 0;
    const auto* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars (text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

struct Failure
{
    std::string message;
};

// "WxH" within the sizes a plot can be drawn at.
void parsePlotSize (const std::string& text, Options& options)
{
    const auto x = lowerCase (text).find ('x');
    const auto width = x == std::string::npos ? std::nullopt : parseInteger (text.substr (0, x));
    const auto height = x == std::string::npos ? std::nullopt : parseInteger (text.substr (x + 1));
    if (! width || ! height || *width < minimumPlotSize.width || *width > maximumPlotSize.width
        || *height < minimumPlotSize.height || *height > maximumPlotSize.height)
        throw Failure { "--plot-size must be WIDTHxHEIGHT from " + std::to_string (minimumPlotSize.width) + "x"
                        + std::to_string (minimumPlotSize.height) + " to " + std::to_string (maximumPlotSize.width) + "x"
                        + std::to_string (maximumPlotSize.height) + ", not '" + text + "'" };
    options.plotWidth = *width;
    options.plotHeight = *height;
}

ParameterSetting parseParameterValue (const ParameterOption& p, const std::string& text)
{
    ParameterSetting setting { p.option, p.parameterId, 0.0f, text };

    switch (p.kind)
    {
        case ParameterOption::Kind::mode:
        {
            static const char* const names[] = { "vca", "opto", "fet" };
            const auto wanted = lowerCase (text);
            for (int i = 0; i < 3; ++i)
                if (wanted == names[i])
                {
                    setting.value = static_cast<float> (i);
                    return setting;
                }
            throw Failure { std::string ("--mode must be vca, opto or fet, not '") + text + "'" };
        }

        case ParameterOption::Kind::onOff:
        {
            const auto wanted = lowerCase (text);
            if (wanted == "on" || wanted == "off")
            {
                setting.value = wanted == "on" ? 1.0f : 0.0f;
                return setting;
            }
            throw Failure { std::string (p.option) + " must be on or off, not '" + text + "'" };
        }

        case ParameterOption::Kind::number:
            break;
    }

    const auto number = parseNumber (text);
    // Beyond float's range the parameter's clamp would still apply, but the value named in the
    // warning would be "inf": refuse those as not being numbers a user meant.
    if (! number || std::abs (*number) > 1.0e30)
        throw Failure { std::string (p.option) + " needs a number, not '" + text + "'" };

    setting.value = static_cast<float> (*number);
    return setting;
}
} // namespace

const std::vector<ParameterOption>& parameterOptions()
{
    using Kind = ParameterOption::Kind;
    static const std::vector<ParameterOption> table {
        { "--mode", ids::mode, Kind::mode, "vca|opto|fet" },
        { "--input", ids::input, Kind::number, "DB" },
        { "--threshold", ids::threshold, Kind::number, "DB" },
        { "--ratio", ids::ratio, Kind::number, "N" },
        { "--attack", ids::attack, Kind::number, "MS" },
        { "--release", ids::release, Kind::number, "MS" },
        { "--knee", ids::knee, Kind::number, "DB" },
        { "--makeup", ids::makeup, Kind::number, "DB" },
        { "--mix", ids::mix, Kind::number, "PERCENT" },
        { "--hpf", ids::hpf, Kind::number, "HZ" },
        { "--auto-release", ids::autoRel, Kind::onOff, "on|off" },
        { "--auto-gain", ids::autoGain, Kind::onOff, "on|off" },
    };
    return table;
}

std::optional<double> parseNumber (const std::string& text)
{
    std::string_view digits (text);
    if (! digits.empty() && digits.front() == '+')
        digits.remove_prefix (1);
    // from_chars would take "inf" and "nan"; a leading sign after '+' is no number either.
    if (digits.empty() || ! (std::isdigit (static_cast<unsigned char> (digits.front())) || digits.front() == '.' || (digits.front() == '-' && text.front() != '+')))
        return std::nullopt;

    double value = 0.0;
    const auto* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars (digits.data(), end, value);
    if (ec != std::errc() || ptr != end || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

ParseResult parseArguments (const std::vector<std::string>& args)
{
    Options options;
    std::vector<std::string> positional;
    std::optional<double> trueCeiling;

    try
    {
        bool optionsEnded = false;

        for (size_t i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];

            if (optionsEnded || arg.size() < 2 || arg[0] != '-')
            {
                positional.push_back (arg);
                continue;
            }

            if (arg == "--")
            {
                optionsEnded = true;
                continue;
            }

            std::string name = arg;
            std::optional<std::string> inlineValue;
            if (const auto eq = arg.find ('='); arg.rfind ("--", 0) == 0 && eq != std::string::npos)
            {
                name = arg.substr (0, eq);
                inlineValue = arg.substr (eq + 1);
            }

            const auto flag = [&] {
                if (inlineValue)
                    throw Failure { name + " takes no value" };
            };
            const auto value = [&]() -> std::string {
                if (inlineValue)
                    return *inlineValue;
                if (i + 1 >= args.size())
                    throw Failure { name + " needs a value" };
                return args[++i];
            };

            if (name == "--help" || name == "-h")
            {
                flag();
                options.action = Action::help;
                return { options, {} };
            }
            if (name == "--version")
            {
                flag();
                options.action = Action::version;
                return { options, {} };
            }
            if (name == "--list-params")
            {
                flag();
                options.action = Action::listParams;
                return { options, {} };
            }
            if (name == "--list-presets")
            {
                flag();
                options.action = Action::listPresets;
                return { options, {} };
            }
            if (name == "--preset")
            {
                const auto text = value();
                const auto* preset = findPreset (factoryPresets(), text);
                if (preset == nullptr)
                    throw Failure { "no factory preset '" + text + "' (--list-presets lists them)" };
                options.preset = preset->name;
                continue;
            }
            if (name == "--quiet")
            {
                flag();
                options.quiet = true;
                continue;
            }
            if (name == "--state")
            {
                options.stateIn = value();
                continue;
            }
            if (name == "--save-state")
            {
                options.stateOut = value();
                continue;
            }
            if (name == "--meters")
            {
                options.meters = value();
                continue;
            }
            if (name == "--loudness")
            {
                flag();
                options.loudness = true;
                continue;
            }
            if (name == "--report")
            {
                options.report = value();
                continue;
            }
            if (name == "--plot")
            {
                options.plot = value();
                const auto lower = lowerCase (options.plot);
                // ".png" alone is a name only in the batch form, where it is added to each output's.
                if (lower.size() < 4 || lower.compare (lower.size() - 4, 4, ".png") != 0)
                    throw Failure { "--plot writes PNG: its file name must end in .png, not '" + options.plot + "'" };
                continue;
            }
            if (name == "--plot-size")
            {
                parsePlotSize (value(), options);
                continue;
            }
            if (name == "--block")
            {
                const auto text = value();
                const auto block = parseInteger (text);
                if (! block || *block < 1 || *block > 65536)
                    throw Failure { "--block must be a whole number from 1 to 65536, not '" + text + "'" };
                options.blockSize = *block;
                continue;
            }
            if (name == "--output-dir")
            {
                options.outputDir = value();
                if (options.outputDir.empty())
                    throw Failure { "--output-dir needs a folder" };
                continue;
            }
            if (name == "--suffix")
            {
                options.suffix = value();
                if (options.suffix.find ('/') != std::string::npos)
                    throw Failure { "--suffix cannot contain '/', not '" + options.suffix + "'" };
                continue;
            }
            if (name == "--format")
            {
                const auto text = value();
                options.format = lowerCase (text);
                if (options.format != "wav" && options.format != "aiff" && options.format != "flac" && options.format != "ogg"
                    && options.format != "mp3" && options.format != "opus")
                    throw Failure { "--format must be wav, aiff, flac, ogg, mp3 or opus, not '" + text + "'" };
                continue;
            }
            if (name == "--jobs")
            {
                const auto text = value();
                const auto jobs = parseInteger (text);
                if (! jobs || *jobs < 1 || *jobs > 1024)
                    throw Failure { "--jobs must be a whole number from 1 to 1024, not '" + text + "'" };
                options.jobs = *jobs;
                continue;
            }
            if (name == "--overwrite")
            {
                flag();
                options.overwrite = true;
                continue;
            }
            if (name == "--quality")
            {
                const auto text = value();
                const auto quality = parseInteger (text);
                if (! quality || *quality < 0 || *quality > 10)
                    throw Failure { "--quality must be a whole number from 0 to 10, not '" + text + "'" };
                options.quality = *quality;
                continue;
            }
            if (name == "--normalize" || name == "--true-peak-max")
            {
                const auto text = value();
                const auto number = parseNumber (text);
                const bool target = name == "--normalize";
                const double lowest = target ? -70.0 : -30.0;
                if (! number || *number < lowest || *number > 0.0)
                    throw Failure { name + (target ? " needs a loudness in LUFS" : " needs a true peak in dBTP") + " from "
                                    + std::to_string (static_cast<int> (lowest)) + " to 0, not '" + text + "'" };
                (target ? options.normalize : trueCeiling) = *number;
                continue;
            }
            if (name == "--mp3-bitrate" || name == "--mp3-vbr")
            {
                const auto text = value();
                const auto number = parseInteger (text);
                if (name == "--mp3-bitrate")
                {
                    if (! number || ! isMp3Bitrate (*number))
                        throw Failure { "--mp3-bitrate must be one of 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, not '" + text + "'" };
                    options.mp3Bitrate = *number;
                }
                else
                {
                    if (! number || *number < 0 || *number > 9)
                        throw Failure { "--mp3-vbr must be a whole number from 0 (best) to 9, not '" + text + "'" };
                    options.mp3Vbr = *number;
                }
                if (options.mp3Bitrate && options.mp3Vbr)
                    throw Failure { "--mp3-bitrate and --mp3-vbr exclude each other: constant or variable bitrate" };
                continue;
            }
            if (name == "--opus-bitrate")
            {
                const auto text = value();
                const auto kbps = parseInteger (text);
                if (! kbps || *kbps < 6 || *kbps > 256)
                    throw Failure { "--opus-bitrate must be a whole number of kbit/s from 6 to 256, not '" + text + "'" };
                options.opusBitrate = *kbps;
                continue;
            }
            if (name == "--title")
            {
                options.title = value();
                continue;
            }
            if (name == "--dither")
            {
                const auto text = value();
                options.dither = lowerCase (text);
                if (options.dither != "none" && options.dither != "tpdf")
                    throw Failure { "--dither must be none or tpdf, not '" + text + "'" };
                continue;
            }
            if (name == "--bits")
            {
                const auto text = value();
                const auto bits = parseInteger (text);
                if (! bits || (*bits != 16 && *bits != 24 && *bits != 32))
                    throw Failure { "--bits must be 16, 24 or 32, not '" + text + "'" };
                options.bits = *bits;
                continue;
            }

            const auto& table = parameterOptions();
            const auto match = std::find_if (table.begin(), table.end(), [&] (const auto& p) { return name == p.option; });
            if (match == table.end())
                throw Failure { "unknown option '" + name + "'" };

            options.parameters.push_back (parseParameterValue (*match, value()));
        }

        // A preset is a starting point like --state: every parameter option overrides it.
        if (! options.preset.empty())
        {
            if (! options.stateIn.empty())
                throw Failure { "--preset and --state both give the starting point: use one" };
            auto settings = presetSettings (*findPreset (factoryPresets(), options.preset));
            options.parameters.insert (options.parameters.begin(), settings.begin(), settings.end());
        }

        if (trueCeiling)
        {
            if (! options.normalize)
                throw Failure { "--true-peak-max is the ceiling for --normalize, which is not given" };
            options.truePeakMax = *trueCeiling;
        }

        if (! options.outputDir.empty())
        {
            if (positional.empty())
                throw Failure { "missing INPUT: give one or more files to render into --output-dir" };
            options.inputs = positional;
            // Companion values are added to each output's name, so they name no folder.
            for (const auto& [option, value] : { std::make_pair ("--meters", &options.meters), std::make_pair ("--save-state", &options.stateOut),
                                                 std::make_pair ("--plot", &options.plot) })
                if (value->find ('/') != std::string::npos)
                    throw Failure { std::string (option) + " with --output-dir is added to each output's name and cannot contain '/', not '"
                                    + *value + "'" };
            // The rest depends on each input's name and is checked when the batch is planned.
            return { options, {} };
        }

        if (! options.suffix.empty() || ! options.format.empty() || options.jobs != 0 || options.overwrite)
            throw Failure { "--suffix, --format, --jobs and --overwrite go with --output-dir" };

        if (positional.size() < 2)
            throw Failure { positional.empty() ? "missing INPUT and OUTPUT" : "missing OUTPUT (or --output-dir DIR)" };
        if (positional.size() > 2)
            throw Failure { "too many arguments: expected INPUT and OUTPUT, got '" + positional[2]
                            + "' as well (several inputs need --output-dir DIR)" };

        options.input = positional[0];
        options.output = positional[1];

        // A bare ".png" is the batch form's suffix; one file's picture needs a name of its own.
        if (const auto slash = options.plot.find_last_of ('/'); ! options.plot.empty()
                                                                && options.plot.size() - (slash == std::string::npos ? 0 : slash + 1) <= 4)
            throw Failure { "--plot needs a file name, not only '" + options.plot + "' (a suffix is for --output-dir)" };

        // Both checks need nothing but the command line, so they are usage errors.
        const auto format = outputFormatForPath (options.output);
        if (! format)
            throw Failure { "cannot tell the output format from '" + options.output + "': use .wav, .aif, .aiff, .flac, .ogg, .mp3 or .opus" };
        if (const auto problem = outputOptionsProblem (*format, options); ! problem.empty())
            throw Failure { problem };
    }
    catch (const Failure& failure)
    {
        return { std::nullopt, failure.message };
    }

    return { options, {} };
}

std::string usageText()
{
    return R"(Usage: kelvo-render [options] INPUT OUTPUT
       kelvo-render [options] INPUT... --output-dir DIR

Runs Kelvo's compressor over audio files, exactly as a host would.

Formats:
  read   WAV, AIFF, FLAC, Ogg Vorbis, Ogg Opus, MP3 (recognised by their
         content; Opus decodes at 48000 Hz, whatever the original rate)
  write  WAV, AIFF, FLAC, Ogg Vorbis, MP3, Opus (.wav, .aif/.aiff, .flac, .ogg,
         .mp3, .opus)
Inputs may have 1 to 64 channels at 8000 to 768000 Hz (WAV and AIFF of 8, 16,
24 or 32 bits); anything else is refused before it is read. Sample rate and
channels are kept: mono is compressed alone, stereo linked, and channels from
the third on pass through unchanged. Only the audio INPUT really holds is
rendered: when its header claims more (a cut-off file), a warning says so;
of a damaged Ogg or MP3 file, the audio decoded around the damage is rendered,
with a warning and nothing in place of what was lost.

Parameters (see --list-params for ranges and defaults):
  --mode vca|opto|fet
  --input DB  --threshold DB  --ratio N  --attack MS  --release MS
  --knee DB   --makeup DB     --mix PERCENT  --hpf HZ
  --auto-release on|off       --auto-gain on|off
  Values outside a parameter's range are clamped, with a warning.

Options:
  --state FILE        start from a saved Kelvo state; parameter options override it
  --preset NAME       start from a factory preset instead; parameter options
                      override it
  --list-presets      list the factory presets with the options they stand for
  --save-state FILE   write the resulting state
  --block N           block size, 1..65536, default 512
  --bits 16|24|32     output sample format, 32 = 32-bit float (.wav only);
                      default: the input's (float stays float where the format
                      allows; Ogg Vorbis, Opus and MP3 input: 24)
  --normalize LUFS    after the render, one constant gain brings OUTPUT's
                      integrated loudness (EBU R 128) to LUFS, e.g. -16, -23;
                      two passes, memory bounded; no limiter: when the gain
                      would put the true peak over the ceiling it stops
                      there, and the file's line and --report say so
  --true-peak-max DBTP
                      that ceiling, default -1.0
  --mp3-bitrate KBPS  MP3 output at a constant bitrate (32..320); default 64
                      for mono, 128 for stereo
  --mp3-vbr Q         MP3 output at variable bitrate, quality 0 (best)..9
  --opus-bitrate KBPS Opus output bitrate, 6..256; default 32 for mono, 64 for
                      stereo. Opus runs at 48 kHz: other rates are resampled,
                      the original rate is kept in the header
  --title TEXT        the MP3's or Opus file's title tag; default INPUT's name
  --dither none|tpdf  for integer output: tpdf adds triangular dither of +-1
                      step before rounding (reproducible: the same input and
                      options give the same file); default tpdf under 24 bits,
                      none otherwise. Clipped samples are counted and reported.
  --quality Q         Ogg Vorbis output quality, 0..10, default 5
  --meters FILE       CSV of the two meters after every block:
                      block,gainReduction,output (0..1, 9 significant digits),
                      then seconds (the block's end), gain_reduction_db (the
                      meter's 0..24 dB) and output_db (the block's peak, dBFS)
  --loudness          print integrated loudness (LUFS), loudness range (LU) and
                      true peak (dBTP) of INPUT and OUTPUT, per EBU R 128
  --report FILE       the same figures as CSV, one row per file (implies measuring)
  --plot FILE.png     picture of input level, output level and gain reduction
                      over time
  --plot-size WxH     its size in pixels, default 1200x400
  --quiet             no progress display
  --list-params       list the twelve parameters
  -h, --help, --version

Many files (--output-dir):
  --output-dir DIR    render every INPUT into DIR under its own name
  --suffix TEXT       add TEXT to each name: a.wav -> DIR/aTEXT.wav
  --format wav|aiff|flac|ogg|mp3|opus
                      output format; default: each input's own (MP3 and Opus
                      input need one)
  --jobs N            files rendered at once, default: one per processor core;
                      each file comes out exactly as a single render would
  --overwrite         replace outputs that exist (otherwise nothing starts)
  --plot TEXT.png     a picture beside each output: TEXT.png is added to the
                      output's name without its extension (--plot .png:
                      DIR/a.png beside DIR/a.flac)
  --meters TEXT       the meters' CSV beside each output, named the same way
                      (--meters -meters.csv: DIR/a-meters.csv)
  --save-state TEXT   each file's resulting state beside it, named the same way
                      (--save-state .state: DIR/a.state)
  --report FILE       one CSV row per file rendered
  A file that fails does not stop the others; nothing is written for it.
  Two jobs that would write the same file are refused before anything runs,
  and so are existing outputs, plots, meters and states (unless --overwrite).

Exit status: 0 done, 1 render failed (nothing written; with --output-dir: at
least one file failed, after all were tried), 2 bad command line,
129, 130, 143 stopped by SIGHUP, SIGINT (Ctrl-C) or SIGTERM between chunks
(files not finished are not written; a signal ignored at start, as under
nohup, stays ignored).
)";
}
int exitCodeFor (ErrorKind kind)
{
    switch (kind)
    {
        case ErrorKind::none: return exitOk;
        case ErrorKind::request: return exitUsage;
        case ErrorKind::failure: break;
    }
    return exitFailure;
}
} // namespace kelvo::render
