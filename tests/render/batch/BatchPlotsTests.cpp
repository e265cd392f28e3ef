/*
 * Checks that a plot's path is its output's path with the file name's last extension replaced by
 * the suffix, where a dot in a folder name or at the start of the file name begins no extension.
 */
#include <gtest/gtest.h>

#include "render/batch/BatchPlots.h"

using namespace kelvo::render;

namespace
{
TEST (BatchPlots, EachPlotLiesBesideItsOutput)
{
    struct Case
    {
        const char* output;
        const char* suffix;
        const char* plot;
    };
    for (const auto& c : { Case { "out/episode-12.flac", ".png", "out/episode-12.png" },
                           Case { "out/episode-12.flac", "-levels.png", "out/episode-12-levels.png" },
                           Case { "episode.v2.wav", ".png", "episode.v2.png" },
                           Case { "/a.b/episode", ".png", "/a.b/episode.png" },
                           Case { "out/.hidden", ".png", "out/.hidden.png" } })
        EXPECT_EQ (plotPathBesideOutput (c.output, c.suffix), c.plot) << c.output;
}

TEST (BatchPlots, OutputsThatWouldShareAPlotAreNamed)
{
    // other/a.wav shares only its file name with out/a.wav, so the folder keeps their plots apart.
    EXPECT_EQ (sharedPlotError ({ "out/a.wav", "out/b.wav", "other/a.wav" }, ".png"), "");
    const auto error = sharedPlotError ({ "out/a.wav", "out/b.wav", "out/a.flac" }, ".png");
    EXPECT_NE (error.find ("'out/a.wav' and 'out/a.flac'"), std::string::npos) << error;
    EXPECT_NE (error.find ("out/a.png"), std::string::npos) << error;
}
} // namespace
