#include "kelvo-render/BatchConsole.h"
#include "kelvo-render/BatchLoudness.h"
#include "kelvo-render/ConsoleIo.h"
#include "kelvo-render/Options.h"
#include "kelvo-render/StopSignals.h"
#include "processor/KelvoAudioProcessor.h"
#include "render/Parameters.h"
#include "render/Render.h"
#include "render/batch/Batch.h"
#include "render/files/Paths.h"
#include "render/files/PendingFile.h"
#include "render/presets/DeliveryTargets.h"
#include "render/presets/FactoryPresets.h"

#include <cstdio>

namespace
{
int usageError (const std::string& message)
{
    std::fprintf (stderr, "%s: %s (see %s --help)\n", kelvo::render::toolName, message.c_str(), kelvo::render::toolName);
    return kelvo::render::exitUsage;
}

// What was printed reached standard output, or the run fails saying why.
int finishPrinting()
{
    std::string reason;
    if (kelvo::render::finishStandardOutput (reason))
        return kelvo::render::exitOk;
    std::fprintf (stderr, "%s: cannot write to standard output: %s\n", kelvo::render::toolName, reason.c_str());
    return kelvo::render::exitFailure;
}
} // namespace

int main (int argc, char** argv)
{
    using namespace kelvo::render;

    const ConsoleSession terminal;
    const auto parsed = parseArguments (commandLineArguments (argc, argv));
    if (! parsed.options)
        return usageError (parsed.error);

    const auto& options = *parsed.options;

    if (options.action == Action::help)
    {
        std::fputs (usageText().c_str(), stdout);
        return finishPrinting();
    }
    if (options.action == Action::version)
    {
        std::printf ("%s %s\n", toolName, toolVersion);
        return finishPrinting();
    }
    if (options.action == Action::listPresets)
    {
        std::fputs (describePresets().c_str(), stdout);
        return finishPrinting();
    }

    if (options.action == Action::listTargets)
    {
        std::fputs (describeDeliveryTargets().c_str(), stdout);
        return finishPrinting();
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
        std::fputs (parameterListing().c_str(), stdout);
        return finishPrinting();
    }

    catchStopSignals();
    const auto* stop = &stopRequested();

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

    // The single form is a batch of one: one plan, one render path, one display.
    const auto plan = planBatch (options, stop);
    if (plan.interrupted)
        return stopExitCode();
    if (! plan.error.empty())
        return plan.errorKind == ErrorKind::request ? usageError (plan.error)
                                                    : (std::fprintf (stderr, "%s: %s\n", toolName, plan.error.c_str()), exitCodeFor (plan.errorKind));

    const bool showProgress = ! options.quiet && terminal.stderrIsTerminal();
    BatchConsole console (stderr, showProgress, static_cast<int> (plan.jobs.size()), terminal.stderrErasesLines());
    BatchLoudness loudness (console, stdout, options.loudness);
    const auto outcome = runBatch (options, plan.jobs, loudness, stop, reportPending.get());
    console.finish (outcome);

    if (outcome.interrupted)
        return stopExitCode();
    if (! outcome.reportError.empty())
    {
        std::fprintf (stderr, "%s: --report: %s\n", toolName, outcome.reportError.c_str());
        return exitFailure;
    }
    if (outcome.failed > 0)
        return exitFailure;
    return options.strict && outcome.missedTargets > 0 ? exitFailure : exitOk;
}
