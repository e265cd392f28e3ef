#include "HostedKelvo.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace kelvo::host
{
namespace
{
// Test processes that CTest starts side by side ask for folders with the same prefix at the same
// moment; threads do the same here. Each must get a folder of its own, made for it and empty.
TEST (ScratchFolder, CallersAskingAtOnceEachGetTheirOwnNewFolder)
{
    constexpr int threads = 16, perThread = 8;
    std::vector<std::vector<juce::File>> made (threads);
    {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back ([&made, t] {
                for (int i = 0; i < perThread; ++i)
                    made[(size_t) t].push_back (newScratchFolder ("kelvo-host-scratch-test"));
            });
        for (auto& worker : workers)
            worker.join();
    }

    std::set<juce::String> paths;
    for (const auto& folders : made)
        for (const auto& folder : folders)
        {
            EXPECT_TRUE (folder.isDirectory()) << folder.getFullPathName();
            EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << folder.getFullPathName();
            EXPECT_TRUE (paths.insert (folder.getFullPathName()).second) << "handed out twice: " << folder.getFullPathName();
        }
    EXPECT_EQ (paths.size(), (size_t) (threads * perThread));

    for (const auto& path : paths)
        juce::File (path).deleteRecursively();
}
} // namespace
} // namespace kelvo::host
