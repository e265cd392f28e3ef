/*
 * Checks how the report and plot options are parsed, without rendering anything. A successful
 * parse yields a filled options value, and a mistake yields none, with an error text that must
 * quote the offending option or value. Accepted and refused sizes together mark out the permitted
 * range.
 */
#include <gtest/gtest.h>

#include "kelvo-render/Options.h"

#include <string>
#include <vector>

using namespace kelvo::render;

namespace
{
TEST (ReportOptions, OffUnlessAskedFor)
{
    const auto parsed = parseArguments ({ "in.wav", "out.wav" });
    // Fatal, because the next lines dereference the options.
    ASSERT_TRUE (parsed.options) << parsed.error;
    EXPECT_FALSE (parsed.options->loudness);
    EXPECT_TRUE (parsed.options->report.empty());
    EXPECT_TRUE (parsed.options->plot.empty());
    EXPECT_EQ (parsed.options->plotWidth, 1200);
    EXPECT_EQ (parsed.options->plotHeight, 400);
}

// Values may follow as a separate argument or after an equals sign. The .PNG extension and the X
// between the sizes are accepted in upper case.
TEST (ReportOptions, EveryOptionInBothSpellings)
{
    const auto parsed = parseArguments ({ "--loudness", "--report", "r.csv", "--plot=Levels.PNG", "--plot-size", "640X480", "in.wav",
                                          "out.wav" });
    ASSERT_TRUE (parsed.options) << parsed.error;
    const auto& o = *parsed.options;
    EXPECT_TRUE (o.loudness);
    EXPECT_EQ (o.report, "r.csv");
    EXPECT_EQ (o.plot, "Levels.PNG");
    EXPECT_EQ (o.plotWidth, 640);
    EXPECT_EQ (o.plotHeight, 480);

    // A bare extension is a valid plot name here because --output-dir is given and each output
    // supplies the stem.
    const auto batch = parseArguments ({ "--plot", ".png", "a.wav", "--output-dir", "out" });
    ASSERT_TRUE (batch.options) << batch.error;
    EXPECT_EQ (batch.options->plot, ".png");

    // Only the first equals sign matters to these values, and a space inside one is kept. The
    // height of 4000 is the largest accepted, as 4001 is refused below.
    const auto inline_ = parseArguments ({ "--report=a b.csv", "--plot-size=10000x4000", "in.wav", "out.wav" });
    ASSERT_TRUE (inline_.options) << inline_.error;
    EXPECT_EQ (inline_.options->report, "a b.csv");
    EXPECT_EQ (inline_.options->plotWidth, 10000);
}

TEST (ReportOptions, MistakesAreUsageErrorsNamingTheOption)
{
    struct Case
    {
        std::vector<std::string> args;
        // Text the error must contain; it also labels a failing case.
        const char* mentions;
    };
    // Each size fails for one reason: 399x400 is too narrow, as a height of 400 is the default,
    // and 1200x4001 is too tall, as 1200 is the default width. A bare .png is refused without
    // --output-dir, and so is one with only a folder before it.
    for (const auto& c : { Case { { "--loudness=yes", "in.wav", "out.wav" }, "--loudness" },
                           Case { { "in.wav", "out.wav", "--report" }, "--report needs a value" },
                           Case { { "--plot", "levels.jpg", "in.wav", "out.wav" }, "levels.jpg" },
                           Case { { "--plot", "levels.png.txt", "in.wav", "out.wav" }, "levels.png.txt" },
                           Case { { "--plot", ".png", "in.wav", "out.wav" }, "--output-dir" },
                           Case { { "--plot", "plots/.PNG", "in.wav", "out.wav" }, "plots/.PNG" },
                           Case { { "--plot-size", "1200", "in.wav", "out.wav" }, "--plot-size" },
                           Case { { "--plot-size", "1200x", "in.wav", "out.wav" }, "--plot-size" },
                           Case { { "--plot-size", "399x400", "in.wav", "out.wav" }, "399x400" },
                           Case { { "--plot-size", "1200x4001", "in.wav", "out.wav" }, "1200x4001" },
                           Case { { "--plot-size", "-800x400", "in.wav", "out.wav" }, "-800x400" },
                           Case { { "--plot-size", "800x400x2", "in.wav", "out.wav" }, "800x400x2" } })
    {
        const auto parsed = parseArguments (c.args);
        EXPECT_FALSE (parsed.options.has_value()) << c.mentions;
        EXPECT_NE (parsed.error.find (c.mentions), std::string::npos) << parsed.error;
    }
}
} // namespace
