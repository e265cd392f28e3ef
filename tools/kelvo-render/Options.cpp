#include "kelvo-render/Options.h"

#include "kelvo-render/OptionTable.h"
#include "render/files/Paths.h"
#include "render/output/OutputFormats.h"
#include "render/presets/DeliveryTargets.h"
#include "render/presets/FactoryPresets.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace kelvo::render
{
namespace
{
// One option and its value: "--name value", "--name=value" or a switch alone.
void readOption (ParseState& state, const std::vector<std::string>& args, size_t& i)
{
    const auto& arg = args[i];
    std::string name = arg;
    std::optional<std::string> inlineValue;
    if (const auto eq = arg.find ('='); arg.rfind ("--", 0) == 0 && eq != std::string::npos)
    {
        name = arg.substr (0, eq);
        inlineValue = arg.substr (eq + 1);
    }

    const auto* row = findOption (name);
    const bool takesValue = row == nullptr || row->valueName != nullptr;
    const auto value = [&]() -> std::string {
        if (inlineValue)
            return *inlineValue;
        if (i + 1 >= args.size())
            throw UsageError { name + " needs a value" };
        return args[++i];
    };

    if (row == nullptr)
    {
        // Not in the option table: one of the parameters' options, or none at all.
        const auto* parameter = findParameterOption (name);
        if (parameter == nullptr)
            throw UsageError { "unknown option '" + name + "'" };
        state.options.parameters.push_back (parseParameterValue (*parameter, value()));
        return;
    }
    if (! takesValue && inlineValue)
        throw UsageError { name + " takes no value" };
    row->handler (state, name, takesValue ? value() : std::string());
}

// The output formats' extensions as a list: ".wav, .aif, .aiff, ... or .opus", a format's
// shorter spelling first.
std::string outputExtensions()
{
    std::vector<std::string> extensions;
    for (const auto& row : outputFormats())
    {
        const auto first = extensions.size();
        for (const auto* extension : row.extensions)
            if (extension != nullptr)
                extensions.push_back (extension);
        std::stable_sort (extensions.begin() + static_cast<std::ptrdiff_t> (first), extensions.end(),
                          [] (const std::string& a, const std::string& b) { return a.size() < b.size(); });
    }
    return listOfChoices (extensions);
}

// The checks across options, once all are read, and the inputs and outputs they leave.
void completeRequest (ParseState& state)
{
    auto& options = state.options;
    const auto& positional = state.positional;

    // A preset is a starting point like --state: every parameter option overrides it.
    if (! options.preset.empty())
    {
        if (! options.stateIn.empty())
            throw UsageError { "--preset and --state both give the starting point: use one" };
        auto settings = presetSettings (*findPreset (factoryPresets(), options.preset));
        options.parameters.insert (options.parameters.begin(), settings.begin(), settings.end());
    }

    // A named target is a starting point too: what an option gives explicitly wins, in any order.
    if (! options.target.empty())
    {
        const auto& target = *findDeliveryTarget (options.target);
        if (! options.normalize)
            options.normalize = target.loudnessLufs;
        if (! state.trueCeiling)
            options.truePeakMax = target.truePeakMaxDbtp;
        options.limit = options.limit || target.limiter;
        options.targetLufs = target.loudnessLufs;
        options.targetToleranceLu = target.toleranceLu;
        options.targetTruePeakMaxDbtp = target.truePeakMaxDbtp;
        options.targetLossyKbps = target.lossyKbps;
    }
    else if (options.strict)
        throw UsageError { "--strict fails a run on a missed --target, which is not given" };

    if (state.trueCeiling)
    {
        if (! options.normalize && ! options.limit)
            throw UsageError { "--true-peak-max is the ceiling for --normalize or --limit, neither of which is given" };
        options.truePeakMax = *state.trueCeiling;
    }

    if (! options.outputDir.empty())
    {
        if (positional.empty())
            throw UsageError { "missing INPUT: give one or more files to render into --output-dir" };
        options.inputs = positional;
        // Companion values are added to each output's name, so they name no folder.
        for (const auto& [option, value] : { std::make_pair ("--meters", &options.meters), std::make_pair ("--save-state", &options.stateOut),
                                             std::make_pair ("--plot", &options.plot) })
            if (value->find ('/') != std::string::npos)
                throw UsageError { std::string (option) + " with --output-dir is added to each output's name and cannot contain '/', not '"
                                   + *value + "'" };
        // The rest depends on each input's name and is checked when the batch is planned.
        return;
    }

    // --overwrite is accepted here too: the single form replaces OUTPUT anyway.
    if (! options.suffix.empty() || ! options.format.empty() || options.jobs != 0)
        throw UsageError { "--suffix, --format and --jobs go with --output-dir" };

    if (positional.size() < 2)
        throw UsageError { positional.empty() ? "missing INPUT and OUTPUT" : "missing OUTPUT (or --output-dir DIR)" };
    if (positional.size() > 2)
        throw UsageError { "too many arguments: expected INPUT and OUTPUT, got '" + positional[2]
                           + "' as well (several inputs need --output-dir DIR)" };

    options.input = positional[0];
    options.output = positional[1];

    // A bare ".png" is the batch form's suffix; one file's picture needs a name of its own.
    if (const auto slash = options.plot.find_last_of ('/');
        ! options.plot.empty() && options.plot.size() - (slash == std::string::npos ? 0 : slash + 1) <= 4)
        throw UsageError { "--plot needs a file name, not only '" + options.plot + "' (a suffix is for --output-dir)" };

    // Both checks need nothing but the command line, so they are usage errors.
    const auto format = outputFormatForPath (options.output);
    if (! format)
        throw UsageError { "cannot tell the output format from '" + printableArgument (options.output) + "': use " + outputExtensions() };
    if (const auto problem = outputOptionsProblem (*format, options); ! problem.empty())
        throw UsageError { problem };
}
} // namespace

// Works on a view of the text so that one leading plus sign can be dropped, which from_chars
// itself would not take. "+3.5" gives 3.5, "-18" gives -18, and "+-3" and "3dB" give nothing.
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
    // The finite check is still needed after the test of the first character: "-inf" begins with a
    // permitted minus sign and from_chars would accept it. Something like "1e999" fails earlier,
    // through ec.
    if (ec != std::errc() || ptr != end || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

ParseResult parseArguments (const std::vector<std::string>& args)
{
    ParseState state;

    try
    {
        bool optionsEnded = false;
        for (size_t i = 0; i < args.size(); ++i)
        {
            const auto& arg = args[i];
            if (optionsEnded || arg.size() < 2 || arg[0] != '-')
                state.positional.push_back (arg);
            else if (arg == "--")
                optionsEnded = true;
            else
                readOption (state, args, i);

            // --help and the other questions are answered whatever else the line holds.
            if (state.options.action != Action::render)
                return { state.options, {} };
        }
        completeRequest (state);
    }
    catch (const UsageError& error)
    {
        return { std::nullopt, error.message };
    }

    return { state.options, {} };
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
