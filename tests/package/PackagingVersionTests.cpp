// The packaging files type the version where their formats want it; each must say what
// project() declares, or a release ships two versions.
#include "KelvoVersion.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

namespace
{
struct VersionMention
{
    const char* file;    // below the source tree
    const char* pattern; // its first group is the version
    // A changelog or a release list keeps the older versions below the newest one.
    bool firstOnly;
};

const VersionMention mentions[] = {
    { "packaging/debian/changelog", R"re(^kelvo \(([0-9.]+)-[0-9]+\))re", true },
    { "packaging/man/kelvo.1", R"re(^\.TH .* "Kelvo ([0-9.]+)")re", false },
    { "packaging/man/kelvo-render.1", R"re(^\.TH .* "Kelvo ([0-9.]+)")re", false },
    { "packaging/audio.murel.kelvo.metainfo.xml", R"re(<release version="([0-9.]+)")re", true },
    { "README.md", R"re(kelvo_([0-9.]+)-[0-9]+_amd64\.deb)re", false },
    { "README.md", R"re(Kelvo-([0-9.]+)-win64)re", false },
    { "scripts/package", R"re(kelvo_([0-9.]+)-[0-9]+_amd64\.deb)re", false },
};

void PrintTo (const VersionMention& mention, std::ostream* out)
{
    *out << mention.file << " " << mention.pattern;
}

std::string readFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class PackagingVersion : public testing::TestWithParam<VersionMention>
{
};

TEST_P (PackagingVersion, EveryMentionIsTheProjectsVersion)
{
    const auto path = std::string (KELVO_SOURCE_DIR) + "/" + GetParam().file;
    const auto text = readFile (path);
    ASSERT_FALSE (text.empty()) << "cannot read " << path;

    const std::regex pattern (GetParam().pattern, std::regex::ECMAScript | std::regex::multiline);
    int found = 0;
    for (auto match = std::sregex_iterator (text.begin(), text.end(), pattern); match != std::sregex_iterator(); ++match)
    {
        ++found;
        EXPECT_EQ ((*match)[1].str(), kelvo::version) << path << ": " << (*match)[0].str();
        if (GetParam().firstOnly)
            break;
    }
    // The first release's entry or page header is always there: a pattern that finds nothing
    // has gone stale, not passed.
    EXPECT_GT (found, 0) << path << " no longer mentions the version as " << GetParam().pattern;
}

INSTANTIATE_TEST_SUITE_P (Files, PackagingVersion, testing::ValuesIn (mentions));
} // namespace
