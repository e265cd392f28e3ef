#include <gtest/gtest.h>

#include "render/files/PendingFile.h"
#include "render/support/RenderTestSupport.h"

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace kelvo::render;
using namespace kelvo::render::test;

namespace
{
// While set, link() fails as it does on vfat and exFAT.
std::atomic<bool> hardLinksFail { false };

struct ScopedFolderWithoutHardLinks
{
    ScopedFolderWithoutHardLinks() { hardLinksFail = true; }
    ~ScopedFolderWithoutHardLinks() { hardLinksFail = false; }
};
} // namespace

// Replaces the C library's link() for this test program, kelvo-render's library included.
extern "C" int link (const char* from, const char* to)
{
    if (hardLinksFail)
    {
        errno = EPERM;
        return -1;
    }
    return static_cast<int> (::syscall (SYS_linkat, AT_FDCWD, from, AT_FDCWD, to, 0));
}

namespace
{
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
    ASSERT_TRUE (folder.file ("out.wav").replaceWithText ("earlier output"));

    {
        PendingFile meters (folder.file ("meters.csv")), output (folder.file ("out.wav"));
        std::string error;
        ASSERT_TRUE (meters.open (error) && output.open (error)) << error;
        writeText (meters, "new meters");
        writeText (output, "new output");
        ASSERT_TRUE (commitTogether ({ &meters, nullptr, &output }, error)) << error;
    }

    EXPECT_EQ (folder.file ("out.wav").loadFileAsString(), "new output");
    EXPECT_EQ (folder.file ("meters.csv").loadFileAsString(), "new meters");
    EXPECT_EQ (folder.listing(), (std::vector<std::string> { "meters.csv", "out.wav" }));
}
} // namespace

namespace
{
// Without hard links the old files are renamed aside instead: a failure later in the same
// commit still brings every one of them back, and a commit that succeeds leaves no backup.
TEST (PendingFiles, WithoutHardLinksTheOldFilesStillComeBack)
{
    const ScopedFolderWithoutHardLinks noLinks;
    for (const bool lastFails : { true, false })
    {
        TemporaryFolder folder;
        ASSERT_TRUE (folder.file ("meters.csv").replaceWithText ("earlier meters"));
        ASSERT_TRUE (folder.file ("state.kelvostate").replaceWithText ("earlier state"));

        {
            PendingFile meters (folder.file ("meters.csv")), state (folder.file ("state.kelvostate")),
                output (folder.file ("out.wav"));
            std::string error;
            ASSERT_TRUE (meters.open (error) && state.open (error) && output.open (error)) << error;
            writeText (meters, "new meters");
            writeText (state, "new state");
            writeText (output, "new output");
            if (lastFails)
            {
                ASSERT_TRUE (folder.file ("out.wav").getChildFile ("x").create());
            }

            EXPECT_EQ (commitTogether ({ &meters, &state, &output }, error), ! lastFails) << error;
        }

        EXPECT_EQ (folder.listing(), (std::vector<std::string> { "meters.csv", "out.wav", "state.kelvostate" })) << lastFails;
        EXPECT_EQ (folder.file ("meters.csv").loadFileAsString().toStdString(), lastFails ? "earlier meters" : "new meters");
        EXPECT_EQ (folder.file ("state.kelvostate").loadFileAsString().toStdString(), lastFails ? "earlier state" : "new state");
    }
}

// The hidden temporary and the kept old file fit the folder's name limit whatever the target's
// length, and a name that cannot fit is reported as such.
TEST (PendingFiles, LongNamesFitTheFolderAndTooLongOnesAreNamed)
{
    const std::string e = "\xc3\xa9"; // two bytes, one character: names are cut between characters
    std::string accented;
    for (int i = 0; i < 125; ++i)
        accented += e;

    const struct
    {
        std::string name;
        bool linksWork;
    } cases[] = {
        { std::string (246, 'a') + ".wav", true }, // 250 bytes
        { std::string (251, 'b') + ".wav", true }, // 255 bytes, the limit
        { std::string (251, 'c') + ".wav", false },
        { accented + ".wav", true },        // 254 bytes
        { "x" + accented + ".wav", false }, // 255 bytes
    };
    for (const auto& c : cases)
    {
        ASSERT_LE (c.name.size(), 255u);
        hardLinksFail = ! c.linksWork;
        TemporaryFolder folder;
        const auto target = folder.file ("").getChildFile (juce::String::fromUTF8 (c.name.c_str()));
        ASSERT_EQ (target.getFileName().getNumBytesAsUTF8(), c.name.size());
        for (const auto* text : { "first", "second" }) // the second replaces an existing file
        {
            PendingFile file (target);
            std::string error;
            ASSERT_TRUE (file.open (error)) << c.name.size() << " bytes: " << error;
            writeText (file, text);
            ASSERT_TRUE (file.commit (error)) << c.name.size() << " bytes: " << error;
        }
        hardLinksFail = false;
        EXPECT_EQ (folder.listing(), std::vector<std::string> { c.name }) << c.name.size() << " bytes";
        EXPECT_EQ (target.loadFileAsString(), "second");
    }

    TemporaryFolder folder;
    PendingFile tooLong (folder.file ((std::string (252, 'd') + ".wav").c_str())); // 256 bytes
    std::string error;
    EXPECT_FALSE (tooLong.open (error));
    EXPECT_NE (error.find ("name is longer than the folder allows (255 bytes)"), std::string::npos) << error;
    EXPECT_EQ (folder.listing(), std::vector<std::string> {});
}
} // namespace

// An encoder's next pass writes the file again from its start: nothing of the longer first pass
// may stay behind the shorter second one.
TEST (PendingFiles, ARestartedFileHoldsOnlyWhatCameAfter)
{
    TemporaryFolder folder;
    PendingFile output (folder.file ("out.mp3"));
    std::string error;
    ASSERT_TRUE (output.open (error)) << error;
    writeText (output, "the first pass, which is the longer of the two");
    ASSERT_TRUE (output.restart (error)) << error;
    writeText (output, "second");
    ASSERT_TRUE (output.commit (error)) << error;
    EXPECT_EQ (folder.file ("out.mp3").loadFileAsString(), "second");
    EXPECT_EQ (folder.listing(), (std::vector<std::string> { "out.mp3" }));
}
