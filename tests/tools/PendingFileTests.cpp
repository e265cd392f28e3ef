/*
 * Checks that several pending files take their final names as one step. Each test opens its files,
 * writes them through their streams and hands them to commitTogether, then looks at what the
 * folder holds. The pending files live in an inner scope, so they are destroyed before the folder
 * is listed and a leftover temporary would show up.
 */
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "kelvo-render/PendingFile.h"

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
// The text goes out unchanged: no UTF-16, no byte order mark, and the null line ending leaves
// newlines as they are.
void writeText (PendingFile& file, const char* text)
{
    auto stream = file.createStream();
    stream->writeText (text, false, false, nullptr);
}

// OUTPUT and its companions appear together or not at all: when the last one cannot take its
// name, the ones already in place are taken back and what their names held before returns.
TEST (PendingFiles, AllOrNoneTakeTheirNames)
{
    for (const bool companionExisted : { false, true })
    {
        TemporaryFolder folder;
        if (companionExisted)
        {
            ASSERT_TRUE (folder.file ("meters.csv").replaceWithText ("earlier meters"));
        }

        {
            // The meters come first in the commit below, so the failure of out.wav comes when
            // there is already something to take back.
            PendingFile meters (folder.file ("meters.csv")), output (folder.file ("out.wav"));
            std::string error;
            ASSERT_TRUE (meters.open (error)) << error;
            ASSERT_TRUE (output.open (error)) << error;
            writeText (meters, "new meters");
            writeText (output, "new output");

            // A folder appearing under OUTPUT's name makes its rename fail, even for root.
            ASSERT_TRUE (folder.file ("out.wav").getChildFile ("x").create());

            EXPECT_FALSE (commitTogether ({ &meters, &output }, error));
            EXPECT_NE (error.find ("out.wav"), std::string::npos) << error;
        }
        // The out.wav listed here is the folder made above, not a rendered file.
        EXPECT_EQ (folder.listing(), companionExisted ? (std::vector<std::string> { "meters.csv", "out.wav" })
                                                      : (std::vector<std::string> { "out.wav" }));
        if (companionExisted)
            EXPECT_EQ (folder.file ("meters.csv").loadFileAsString(), "earlier meters");
        else
            EXPECT_FALSE (folder.file ("meters.csv").exists());
    }
}

TEST (PendingFiles, TogetherTheyReplaceWhatWasThereAndLeaveNothingElse)
{
    TemporaryFolder folder;
    // Only out.wav exists beforehand, so one commit covers both replacing a file and creating one.
    ASSERT_TRUE (folder.file ("out.wav").replaceWithText ("earlier output"));

    {
        PendingFile meters (folder.file ("meters.csv")), output (folder.file ("out.wav"));
        std::string error;
        ASSERT_TRUE (meters.open (error) && output.open (error)) << error;
        writeText (meters, "new meters");
        writeText (output, "new output");
        // The null entry is passed over and does not make the commit fail.
        ASSERT_TRUE (commitTogether ({ &meters, nullptr, &output }, error)) << error;
    }

    EXPECT_EQ (folder.file ("out.wav").loadFileAsString(), "new output");
    EXPECT_EQ (folder.file ("meters.csv").loadFileAsString(), "new meters");
    EXPECT_EQ (folder.listing(), (std::vector<std::string> { "meters.csv", "out.wav" }));
}
} // namespace
