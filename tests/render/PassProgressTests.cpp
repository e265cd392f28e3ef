// A file's progress runs over every pass its audio takes, and never goes back: a render that
// writes OUTPUT several times from its first pass still shows it moving while it does.
#include <gtest/gtest.h>

#include "render/PassProgress.h"
#include "render/Render.h"
#include "render/support/RenderTestSupport.h"

#include <algorithm>

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
struct Call
{
    long long done, total;
    double audioSeconds;
    double share() const { return total > 0 ? static_cast<double> (done) / static_cast<double> (total) : 0.0; }
};

class RecordingReporter : public Reporter
{
public:
    void progress (long long done, long long total, double audioSeconds, double) override { calls.push_back ({ done, total, audioSeconds }); }
    std::vector<Call> calls;
};

TEST (PassProgress, EachPassIsItsShareOfTheFile)
{
    RecordingReporter reporter;
    PassProgress progress (reporter, 1000.0, 4);
    progress.report (500, 1000); // half the render
    progress.nextPass();
    progress.report (1000, 1000); // all of the first writing
    progress.nextPass();
    progress.finish (1000); // no more passes needed
    ASSERT_EQ (reporter.calls.size(), 3u);
    const struct
    {
        long long done, total;
        double audioSeconds;
    } expected[] = { { 500, 4000, 0.125 }, { 2000, 4000, 0.5 }, { 4000, 4000, 1.0 } };
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (reporter.calls[i].done, expected[i].done);
        EXPECT_EQ (reporter.calls[i].total, expected[i].total);
        EXPECT_DOUBLE_EQ (reporter.calls[i].audioSeconds, expected[i].audioSeconds);
    }

    // More passes than planned stay in the last one's share rather than passing the end.
    RecordingReporter over;
    PassProgress fewer (over, 1000.0, 2);
    for (int pass = 0; pass < 4; ++pass)
    {
        fewer.report (1000, 1000);
        fewer.nextPass();
    }
    for (const auto& call : over.calls)
        EXPECT_LE (call.done, call.total);
}

struct RenderCase
{
    const char* name;
    const char* output;
    std::vector<std::string> options;
    bool laterPasses; // progress is still reported after the render's own pass
};

void PrintTo (const RenderCase& c, std::ostream* os)
{
    *os << c.name;
}

class RenderProgress : public ::testing::TestWithParam<RenderCase>
{
};

TEST_P (RenderProgress, MovesForwardToTheEndThroughEveryPass)
{
    const auto& c = GetParam();
    TemporaryFolder folder;
    constexpr double rate = 48000.0;
    constexpr int frames = 8 * 48000; // several chunks for every pass
    writeAudio (folder.file ("in.wav"), makeTestSignal (2, frames, rate), rate, 24);
    std::vector<std::string> args { folder.path ("in.wav"), folder.path (c.output) };
    args.insert (args.end(), c.options.begin(), c.options.end());

    RecordingReporter reporter;
    const auto result = render (parse (args), reporter);
    ASSERT_TRUE (result.ok) << result.error;
    ASSERT_GE (reporter.calls.size(), 2u);

    for (size_t i = 1; i < reporter.calls.size(); ++i)
    {
        EXPECT_GE (reporter.calls[i].share(), reporter.calls[i - 1].share()) << "call " << i;
        EXPECT_GE (reporter.calls[i].audioSeconds, reporter.calls[i - 1].audioSeconds) << "call " << i;
    }
    const auto& last = reporter.calls.back();
    EXPECT_EQ (last.done, last.total);
    EXPECT_NEAR (last.audioSeconds, frames / rate, 1e-9);

    // The render's own pass is the first share of the work; later reports belong to the passes after it.
    const double renderShare = static_cast<double> (frames) / static_cast<double> (reporter.calls.back().total);
    const auto between = std::count_if (reporter.calls.begin(), reporter.calls.end(), [renderShare] (const Call& call) {
        return call.share() > renderShare + 1e-9 && call.share() < 1.0;
    });
    EXPECT_EQ (between > 0, c.laterPasses) << between << " reports after the render's pass";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Outputs, RenderProgress, ::testing::Values (
    RenderCase { "PlainWav",         "out.wav",  {},                                    false },
    RenderCase { "NormalisedFlac",   "out.flac", { "--normalize", "-16" },              true },
    RenderCase { "LimitedWav",       "out.wav",  { "--target", "streaming" },           true },
    RenderCase { "NormalisedMp3",    "out.mp3",  { "--normalize", "-16" },              true },
    RenderCase { "MeasuredOpus",     "out.opus", { "--loudness" },                      true },
    RenderCase { "LimitedOpus",      "out.opus", { "--limit", "--makeup", "12" },       true }),
    [] (const auto& testCase) { return std::string (testCase.param.name); });
// clang-format on
} // namespace
