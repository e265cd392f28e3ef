#include "kelvo-render/Batch.h"
#include "kelvo-render/BatchConsole.h"
#include "kelvo-render/BatchLoudness.h"
#include "kelvo-render/FactoryPresets.h"
#include "kelvo-render/LoudnessReport.h"
#include "kelvo-render/Options.h"
#include "kelvo-render/Parameters.h"
#include "kelvo-render/Paths.h"
#include "kelvo-render/PendingFile.h"
#include "kelvo-render/Progress.h"
#include "kelvo-render/Render.h"
#include "processor/KelvoAudioProcessor.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace
{
std::atomic<bool> interruptRequested { false };

extern "C" void onInterrupt (int)
{
    interruptRequested.store (true);
}

int usageError (const std::string& message)
{
    std::fprintf (stderr, "%s: %s (see %s --help)\n", kelvo::render::toolName, message.c_str(), kelvo::render::toolName);
    return kelvo::render::exitUsage;
}
} // namespace

int main (int argc, char** argv)
{
    using namespace kelvo::render;

    const auto parsed = parseArguments ({ argv + 1, argv + argc });
    if (! parsed.options)
        return usageError (parsed.error);

    const auto& options = *parsed.options;

    if (options.action == Action::help)
    {
        std::fputs (usageText().c_str(), stdout);
        return exitOk;
    }
    if (options.action == Action::version)
    {
        std::printf ("%s %s\n", toolName, toolVersion);
        return exitOk;
    }
    if (options.action == Action::listPresets)
    {
        std::fputs (describePresets().c_str(), stdout);
        return exitOk;
    }

    // The parameters' value tree runs a timer, and timers need JUCE's message manager.
    juce::ScopedJuceInitialiser_GUI juceRuntime;

    if (options.action == Action::listParams)
    {
        const auto processor = createProcessor();
        if (processor == nullptr)
        {
            std::fprintf (stderr, "%s: the plug-in factory did not make a Kelvo processor\n", toolName);
            return exitFailure;
        }
        std::fputs (describeParameters (*processor).c_str(), stdout);
        return exitOk;
    }

    // Ctrl-C stops between chunks, so the temporary files are removed rather than left behind.
    std::signal (SIGINT, onInterrupt);
    std::signal (SIGTERM, onInterrupt);
    // A file-size limit then shows up as a write error with a message, not a silent kill.
    std::signal (SIGXFSZ, SIG_IGN);

    // The report is claimed before the render, so an unwritable one fails before any work.
    std::unique_ptr<PendingFile> reportPending;
    if (! options.report.empty())
    {
        std::string error;
        reportPending = std::make_unique<PendingFile> (resolvePath (options.report));
        if (! reportPending->open (error))
        {
            std::fprintf (stderr, "%s: --report: %s\n", toolName, error.c_str());
            return exitFailure;
        }
    }

    const bool showProgress = ! options.quiet && ::isatty (STDERR_FILENO) != 0;

    if (! options.inputs.empty())
    {
        const auto plan = planBatch (options);
        if (! plan.error.empty())
            return plan.exitCode == exitUsage ? usageError (plan.error)
                                              : (std::fprintf (stderr, "%s: %s\n", toolName, plan.error.c_str()), plan.exitCode);

        BatchConsole console (stderr, showProgress, options);
        BatchLoudness loudness (console, stdout, options.loudness, plan.jobs);
        const auto outcome = runBatch (options, plan.jobs, loudness, &interruptRequested);
        console.finish (outcome, static_cast<int> (plan.jobs.size()));
        if (outcome.interrupted)
            return exitInterrupted;

        // One row per file rendered; a failed file has no output and so no row.
        std::string error;
        if (reportPending != nullptr && ! writeLoudnessCsv (*reportPending, loudness.rows(), error))
        {
            std::fprintf (stderr, "%s: --report: %s\n", toolName, error.c_str());
            return exitFailure;
        }
        return outcome.failed > 0 ? exitFailure : exitOk;
    }

    ConsoleReporter reporter (stderr, showProgress);
    // The single form's report appears together with OUTPUT, or neither does.
    const auto result = render (options, reporter, &interruptRequested, reportPending.get());
    reporter.finished();

    if (! result.ok)
    {
        std::fprintf (stderr, "%s: %s\n", toolName, result.error.c_str());
        return result.interrupted ? exitInterrupted : exitFailure;
    }

    std::fprintf (stderr, "%s\n", summaryLine (options, result.summary).c_str());

    if (options.loudness && result.summary.loudnessBefore && result.summary.loudnessAfter)
        std::printf ("%s\n", loudnessLine ({ options.input, options.output, *result.summary.loudnessBefore, *result.summary.loudnessAfter }).c_str());
    return exitOk;
}
