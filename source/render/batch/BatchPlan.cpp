#include "render/batch/Batch.h"

#include "render/batch/BatchPlots.h"
#include "render/files/FileSystem.h"
#include "render/files/Paths.h"
#include "render/output/OutputFormats.h"

#include <set>
#include <unordered_map>
#include <utility>

namespace kelvo::render
{
namespace
{
BatchPlan refuse (ErrorKind kind, std::string message)
{
    BatchPlan plan;
    plan.errorKind = kind;
    plan.error = std::move (message);
    return plan;
}

BatchPlan interrupted()
{
    BatchPlan plan;
    plan.interrupted = true;
    return plan;
}

using Identity = fs::FileIdentity;

// One look per file: whether it exists, what it is, and how large.
struct Looked
{
    bool exists = false;
    Identity identity {};
    long long bytes = 0;
};

Looked look (const juce::File& file)
{
    Looked looked;
    if (const auto facts = fs::lookUp (file))
    {
        looked.exists = true;
        looked.identity = facts->identity;
        looked.bytes = facts->bytes;
    }
    return looked;
}

// Every file the batch would write, with what writes it, as messages name it.
class WrittenFiles
{
public:
    WrittenFiles (std::set<std::string> inputPathsToAvoid, std::set<Identity> inputsToAvoid)
        : inputPaths (std::move (inputPathsToAvoid)),
          inputs (std::move (inputsToAvoid))
    {
    }

    // Empty when `file` is free to be written by `writer`; otherwise the refusal.
    std::optional<BatchPlan> claim (const juce::File& file, const std::string& writer)
    {
        const auto path = fs::nameKey (file);
        if (const auto [where, added] = owners.emplace (path, writer); ! added)
            return refuse (ErrorKind::request, where->second + " and " + writer + " would both write " + quoted (file) + " (use a --suffix or other names)");

        const auto looked = look (file);
        if (inputPaths.count (path) > 0 || (looked.exists && inputs.count (looked.identity) > 0))
            return refuse (ErrorKind::failure, writer + " would be " + quoted (file) + ", which is an input: refusing to overwrite it (use --suffix or another --output-dir)");
        if (looked.exists)
            existing.push_back (file);
        return std::nullopt;
    }

    std::vector<juce::File> existing;

private:
    std::set<std::string> inputPaths; // fs::nameKey()s, as are owners' keys
    std::set<Identity> inputs;
    std::unordered_map<std::string, std::string> owners;
};
} // namespace

BatchPlan planBatch (const RenderRequest& options, const std::atomic<bool>* cancel)
{
    const auto cancelled = [cancel] { return cancel != nullptr && cancel->load(); };

    if (options.inputs.empty())
    {
        if (const auto problem = writtenFilesProblem (options); ! problem.empty())
            return refuse (ErrorKind::failure, problem);
        BatchPlan plan;
        plan.jobs.push_back ({ options.input, options.output, options.meters, options.stateOut, options.plot, 0 });
        return plan;
    }

    const auto folder = resolvePath (options.outputDir);
    if (! folder.isDirectory())
        return refuse (ErrorKind::failure, "--output-dir " + quoted (folder) + " is not an existing folder");

    std::optional<OutputFormat> forced;
    if (! options.format.empty())
        forced = outputFormatNamed (options.format);

    // Each input is resolved and looked at once; a file to write is then checked against them
    // by its name and its identity (device and inode), whatever path spells it.
    // resolvePath asks the system for the working folder every time; here it is asked once.
    const auto here = juce::File::getCurrentWorkingDirectory();
    std::vector<juce::File> inputFiles;
    std::vector<long long> inputBytes;
    std::set<std::string> inputPaths;
    std::set<Identity> inputIdentities;
    inputFiles.reserve (options.inputs.size());
    for (const auto& inputPath : options.inputs)
    {
        if (cancelled())
            return interrupted();
        inputFiles.push_back (here.getChildFile (juce::String::fromUTF8 (inputPath.c_str())));
        inputPaths.insert (fs::nameKey (inputFiles.back()));
        const auto looked = look (inputFiles.back());
        if (looked.exists)
            inputIdentities.insert (looked.identity);
        inputBytes.push_back (looked.bytes);
    }

    WrittenFiles written (std::move (inputPaths), std::move (inputIdentities));
    std::unordered_map<std::string, size_t> byOutput;
    BatchPlan plan;
    plan.jobs.reserve (options.inputs.size());

    for (size_t i = 0; i < options.inputs.size(); ++i)
    {
        if (cancelled())
            return interrupted();

        const auto& inputPath = options.inputs[i];
        const auto& input = inputFiles[i];
        const auto extension = input.getFileExtension();

        // The input's own format is read from its name: the name is what the user sees.
        auto format = forced ? forced : outputFormatForPath (inputPath);
        // A lossy input written in its own format again would lose quality a second time: that
        // takes a choice, not a default.
        if (! forced && format && ! outputFormat (*format).keptByDefault)
            format.reset();
        if (! format)
            return refuse (ErrorKind::request, "INPUT " + quoted (input) + ": cannot write "
                                          + (extension.isEmpty() ? std::string ("a file without an extension")
                                                                 : extension.substring (1).toUpperCase().toStdString())
                                          + ": choose an output format with --format " + outputFormatChoices());
        if (const auto problem = outputOptionsProblem (*format, options); ! problem.empty())
            return refuse (ErrorKind::request, problem);

        const auto name = input.getFileNameWithoutExtension() + juce::String::fromUTF8 (options.suffix.c_str())
                          + (forced ? juce::String (formatExtension (*format)) : extension);
        const auto output = folder.getChildFile (name);
        const auto outputPath = output.getFullPathName().toStdString();

        if (const auto [seen, added] = byOutput.emplace (fs::nameKey (output), i); ! added)
            return refuse (ErrorKind::request, "INPUT " + quoted (inputFiles[seen->second]) + " and INPUT " + quoted (input)
                                          + " would both write " + quoted (output) + " (use --suffix or separate runs)");

        if (auto refusal = written.claim (output, "the output for INPUT " + quoted (input)))
            return std::move (*refusal);

        BatchJob job { inputPath, outputPath, {}, {}, {}, inputBytes[i] };
        // Companions lie beside their output, named after it.
        for (auto [option, suffix, path] : { std::make_tuple ("--meters", &options.meters, &job.meters),
                                             std::make_tuple ("--save-state", &options.stateOut, &job.stateOut),
                                             std::make_tuple ("--plot", &options.plot, &job.plot) })
        {
            if (suffix->empty())
                continue;
            *path = plotPathBesideOutput (outputPath, *suffix);
            if (auto refusal = written.claim (juce::File (juce::String::fromUTF8 (path->c_str())), std::string (option) + " for " + quoted (output)))
                return std::move (*refusal);
        }
        plan.jobs.push_back (std::move (job));
    }

    // The report is one file for the batch; like the single form's, it replaces what was there.
    if (! options.report.empty())
    {
        const auto existingBefore = written.existing.size();
        if (auto refusal = written.claim (resolvePath (options.report), "--report"))
            return std::move (*refusal);
        written.existing.resize (existingBefore);
    }

    const auto& existing = written.existing;
    if (! existing.empty() && ! options.overwrite)
        return refuse (ErrorKind::failure, quoted (existing.front()) + " already exists"
                                        + (existing.size() > 1 ? " (and " + std::to_string (existing.size() - 1) + " more outputs)" : std::string())
                                        + ": nothing rendered; add --overwrite to replace");
    return plan;
}
} // namespace kelvo::render
