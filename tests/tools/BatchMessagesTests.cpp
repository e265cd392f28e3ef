// What a batch says about each file: a note about one file is said for every file it is true of,
// with the file's name; a warning about the settings once for the batch.
#include <gtest/gtest.h>

#include "render/support/RenderTestSupport.h"

using namespace kelvo::render::test;

namespace
{
size_t occurrences (const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + part.size()))
        ++count;
    return count;
}

TEST (BatchMessages, FileNotesForEveryFileSettingWarningsOnce)
{
    TemporaryFolder folder;
    folder.file ("out").createDirectory();
    for (const char* name : { "a.wav", "b.wav" })
        writeAudio (folder.file (name), makeTestSignal (3, 4800, 48000.0), 48000.0, 24);

    RunSettings inFolder;
    inFolder.workingDirectory = folder.get().getFullPathName().toStdString();
    const auto result = runTool ({ "--ratio", "99", "--jobs", "1", "a.wav", "b.wav", "--output-dir", "out" }, inFolder);
    ASSERT_EQ (result.exitCode, 0) << result.err;

    EXPECT_EQ (occurrences (result.err, "--ratio 99 is outside"), 1u) << result.err;
    EXPECT_EQ (occurrences (result.err, "3 channels"), 2u) << result.err;
    EXPECT_NE (result.err.find ("kelvo-render: a.wav: note: INPUT has 3 channels"), std::string::npos) << result.err;
    EXPECT_NE (result.err.find ("kelvo-render: b.wav: note: INPUT has 3 channels"), std::string::npos) << result.err;
}
} // namespace
