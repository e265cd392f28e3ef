// Planning through the library: what it allows, and that it stops when asked.
#include <gtest/gtest.h>

#include "render/batch/Batch.h"
#include "render/support/RenderTestSupport.h"

#include <unistd.h>

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
// The common start for the tests that touch the disk: a real a.wav, an existing out folder, and
// options that still lack their inputs, which each test adds. With an output folder set, meters
// and plot hold what follows an output's stem, not whole paths.
struct PlanFolder
{
    PlanFolder()
    {
        folder.file ("out").createDirectory();
        writeAudio (folder.file ("a.wav"), makeTestSignal (1, 100, 44100.0), 44100.0, 16);
        options.outputDir = folder.path ("out");
        options.meters = "-meters.csv";
        options.plot = ".png";
    }

    TemporaryFolder folder;
    Options options;
};

TEST (BatchPlan, SingleFormIsOneJobWithTheNamedCompanions)
{
    // There is no --output-dir here, so the words after --meters, --save-state and --plot are
    // whole paths and must reach the job unchanged.
    const auto options = parse ({ "--meters", "m.csv", "--save-state", "s.state", "--plot", "p.png", "in.wav", "out.wav" });
    const auto plan = planBatch (options);
    ASSERT_TRUE (plan.error.empty()) << plan.error;
    ASSERT_EQ (plan.jobs.size(), 1u);
    const auto& job = plan.jobs[0];
    EXPECT_EQ (job.input, "in.wav");
    EXPECT_EQ (job.output, "out.wav");
    EXPECT_EQ (job.meters, "m.csv");
    EXPECT_EQ (job.stateOut, "s.state");
    EXPECT_EQ (job.plot, "p.png");
}

TEST (BatchPlan, HardLinksToOneFileAreSeparateInputsAndCompanionsLieBesideEachOutput)
{
    PlanFolder f;
    // Both names lead to one inode, so a check that compared inputs by file identity alone would
    // take b.wav for a repeat of a.wav.
    ASSERT_EQ (::link (f.folder.path ("a.wav").c_str(), f.folder.path ("b.wav").c_str()), 0);
    f.options.inputs = { f.folder.path ("a.wav"), f.folder.path ("b.wav") };

    const auto plan = planBatch (f.options);
    ASSERT_TRUE (plan.error.empty()) << plan.error;
    ASSERT_EQ (plan.jobs.size(), 2u);
    EXPECT_EQ (plan.jobs[1].output, f.folder.path ("out") + "/b.wav");
    EXPECT_EQ (plan.jobs[1].meters, f.folder.path ("out") + "/b-meters.csv");
    EXPECT_EQ (plan.jobs[1].plot, f.folder.path ("out") + "/b.png");
    EXPECT_TRUE (plan.jobs[1].stateOut.empty());
    EXPECT_EQ (plan.jobs[0].inputBytes, f.folder.file ("a.wav").getSize());
}

TEST (BatchPlan, AnOutputThatIsAHardLinkToAnInputIsRefused)
{
    PlanFolder f;
    // out/a.wav is the path planned for a.wav's output, and here it is the same file as the input.
    // Overwriting is switched on below so that the refusal cannot come from the output merely
    // existing.
    ASSERT_EQ (::link (f.folder.path ("a.wav").c_str(), f.folder.path ("out/a.wav").c_str()), 0);
    f.options.inputs = { f.folder.path ("a.wav") };
    f.options.overwrite = true;
    const auto plan = planBatch (f.options);
    EXPECT_EQ (exitCodeFor (plan.errorKind), exitFailure);
    EXPECT_NE (plan.error.find ("which is an input"), std::string::npos) << plan.error;
}

TEST (BatchPlan, AReportThatIsAnInputIsRefused)
{
    PlanFolder f;
    f.options.inputs = { f.folder.path ("a.wav") };
    f.options.report = f.folder.path ("a.wav");
    const auto plan = planBatch (f.options);
    EXPECT_EQ (exitCodeFor (plan.errorKind), exitFailure);
    EXPECT_NE (plan.error.find ("--report would be"), std::string::npos) << plan.error;
}

TEST (BatchPlan, StopsWhenCancelled)
{
    PlanFolder f;
    f.options.inputs.assign (1000, f.folder.path ("a.wav"));
    std::atomic<bool> cancel { true }; // as if Ctrl-C came while planning
    // The flag is set before the call, so planning has to end with no jobs. An interruption is
    // told by its own flag, with the error left empty.
    const auto plan = planBatch (f.options, &cancel);
    EXPECT_TRUE (plan.interrupted);
    EXPECT_TRUE (plan.jobs.empty());
    EXPECT_TRUE (plan.error.empty()) << plan.error;
}
} // namespace
