#include "render/batch/Batch.h"

#include "render/batch/BatchPlots.h"
#include "render/files/FileSystem.h"
#include "render/files/Paths.h"
#include "render/files/SystemNames.h"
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

// Each input resolved and looked at once; a file to write is then checked against them by its
// name and its identity (device and inode), whatever path spells it.
struct LookedInputs
{
    std::vector<juce::File> files;
    std::vector<long long> bytes;
    std::set<std::string> paths; // fs::nameKey()s
    std::set<Identity> identities;
};

// False when cancel came first.
bool lookAtInputs (const std::vector<std::string>& inputs, const std::atomic<bool>* cancel, LookedInputs& looked)
{
    // resolvePath asks the system for the working folder every time; here it is asked once.
    const auto here = juce::File::getCurrentWorkingDirectory();
    looked.files.reserve (inputs.size());
    for (const auto& inputPath : inputs)
    {
        if (cancel != nullptr && cancel->load())
            return false;
        looked.files.push_back (here.getChildFile (fs::pathFromBytes (inputPath)));
        looked.paths.insert (fs::nameKey (looked.files.back()));
        const auto facts = look (looked.files.back());
        if (facts.exists)
            looked.identities.insert (facts.identity);
        looked.bytes.push_back (facts.bytes);
    }
    return true;
}

// The batch form's jobs, one input at a time: each refusal is the plan that says why.
class JobPlanner
{
public:
    JobPlanner (const RenderRequest& r, juce::File outputFolder, LookedInputs&& looked)
        : request (r),
          folder (std::move (outputFolder)),
          inputFiles (std::move (looked.files)),
          inputBytes (std::move (looked.bytes)),
          written (std::move (looked.paths), std::move (looked.identities))
    {
        if (! request.format.empty())
            forced = outputFormatNamed (request.format);
    }

    std::optional<BatchPlan> plan (size_t index, std::vector<BatchJob>& jobs)
    {
        const auto& input = inputFiles[index];
        OutputFormat format {};
        if (auto refusal = chooseFormat (index, format))
            return refusal;

        const auto name = input.getFileNameWithoutExtension() + fs::pathFromBytes (request.suffix)
                          + (forced ? juce::String (formatExtension (format)) : input.getFileExtension());
        const auto output = folder.getChildFile (name);

        if (const auto [seen, added] = byOutput.emplace (fs::nameKey (output), index); ! added)
            return refuse (ErrorKind::request, "INPUT " + quoted (inputFiles[seen->second]) + " and INPUT " + quoted (input)
                                                   + " would both write " + quoted (output) + " (use --suffix or separate runs)");
        if (auto refusal = written.claim (output, "the output for INPUT " + quoted (input)))
            return refusal;

        BatchJob job { request.inputs[index], fs::systemPath (output), {}, {}, {}, inputBytes[index] };
        if (auto refusal = claimCompanions (job, output))
            return refusal;
        jobs.push_back (std::move (job));
        return std::nullopt;
    }

    // The report is one file for the batch; like the single form's, it replaces what was there.
    std::optional<BatchPlan> claimReport()
    {
        if (request.report.empty())
            return std::nullopt;
        const auto existingBefore = written.existing.size();
        if (auto refusal = written.claim (resolvePath (request.report), "--report"))
            return refusal;
        written.existing.resize (existingBefore);
        return std::nullopt;
    }

    std::optional<BatchPlan> refuseExisting() const
    {
        const auto& existing = written.existing;
        if (existing.empty() || request.overwrite)
            return std::nullopt;
        return refuse (ErrorKind::failure, quoted (existing.front()) + " already exists"
                                               + (existing.size() > 1 ? " (and " + std::to_string (existing.size() - 1) + " more outputs)"
                                                                      : std::string())
                                               + ": nothing rendered; add --overwrite to replace");
    }

private:
    std::optional<BatchPlan> chooseFormat (size_t index, OutputFormat& chosen) const
    {
        const auto& input = inputFiles[index];
        // The input's own format is read from its name: the name is what the user sees.
        auto format = forced ? forced : outputFormatForPath (request.inputs[index]);
        // A lossy input written in its own format again would lose quality a second time: that
        // takes a choice, not a default.
        if (! forced && format && ! outputFormat (*format).keptByDefault)
            format.reset();
        if (! format)
        {
            const auto extension = input.getFileExtension();
            return refuse (ErrorKind::request, "INPUT " + quoted (input) + ": cannot write "
                                                   + (extension.isEmpty() ? std::string ("a file without an extension")
                                                                          : extension.substring (1).toUpperCase().toStdString())
                                                   + ": choose an output format with --format " + outputFormatChoices());
        }
        if (const auto problem = outputOptionsProblem (*format, request); ! problem.empty())
            return refuse (ErrorKind::request, problem);
        chosen = *format;
        return std::nullopt;
    }

    // Companions lie beside their output, named after it.
    std::optional<BatchPlan> claimCompanions (BatchJob& job, const juce::File& output)
    {
        for (auto [option, suffix, path] : { std::make_tuple ("--meters", &request.meters, &job.meters),
                                             std::make_tuple ("--save-state", &request.stateOut, &job.stateOut),
                                             std::make_tuple ("--plot", &request.plot, &job.plot) })
        {
            if (suffix->empty())
                continue;
            *path = plotPathBesideOutput (job.output, *suffix);
            if (auto refusal = written.claim (juce::File (fs::pathFromBytes (*path)), std::string (option) + " for " + quoted (output)))
                return refusal;
        }
        return std::nullopt;
    }

    const RenderRequest& request;
    const juce::File folder;
    std::optional<OutputFormat> forced;
    std::vector<juce::File> inputFiles;
    std::vector<long long> inputBytes;
    WrittenFiles written;
    std::unordered_map<std::string, size_t> byOutput;
};

// The single form: the files the command line names, checked against each other and INPUT.
BatchPlan planSingle (const RenderRequest& request)
{
    if (const auto problem = writtenFilesProblem (request); ! problem.empty())
        return refuse (ErrorKind::failure, problem);
    BatchPlan plan;
    plan.jobs.push_back ({ request.input, request.output, request.meters, request.stateOut, request.plot, 0 });
    return plan;
}
} // namespace

BatchPlan planBatch (const RenderRequest& request, const std::atomic<bool>* cancel)
{
    if (request.inputs.empty())
        return planSingle (request);

    // A folder that does not exist yet is made once the plan stands, if its parent exists.
    const auto folder = resolvePath (request.outputDir);
    if (folder.existsAsFile())
        return refuse (ErrorKind::request, "--output-dir " + quoted (folder) + " is a file, not a folder");
    if (! fs::isFolder (folder) && ! fs::isFolder (folder.getParentDirectory()))
        return refuse (ErrorKind::request, "--output-dir " + quoted (folder) + " does not exist, and neither does the folder "
                                               + quoted (folder.getParentDirectory()) + " to make it in");

    LookedInputs looked;
    if (! lookAtInputs (request.inputs, cancel, looked))
        return interrupted();
    JobPlanner planner (request, folder, std::move (looked));

    BatchPlan plan;
    plan.jobs.reserve (request.inputs.size());
    for (size_t i = 0; i < request.inputs.size(); ++i)
    {
        if (cancel != nullptr && cancel->load())
            return interrupted();
        if (auto refusal = planner.plan (i, plan.jobs))
            return std::move (*refusal);
    }
    if (auto refusal = planner.claimReport())
        return std::move (*refusal);
    if (auto refusal = planner.refuseExisting())
        return std::move (*refusal);
    if (! folder.isDirectory())
    {
        if (const auto made = folder.createDirectory(); made.failed())
            return refuse (ErrorKind::failure, "--output-dir " + quoted (folder) + " cannot be made: " + made.getErrorMessage().toStdString());
    }
    return plan;
}
} // namespace kelvo::render
