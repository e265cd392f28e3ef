/*
 * Writes a run's id, start time and machine into the names of its temporary files, and reads them
 * back to clear up after runs that have ended. temporaryTag and ownerOfTemporary must agree on
 * marker, field order and widths: a change to one alone leaves files unrecognised or credited to
 * the wrong run. removeDebris passes over names that do not parse, then deletes the plain files
 * whose owner can no longer be running.
 */
#include "render/files/Debris.h"

#include "render/files/FileSystem.h"
#include "render/files/Paths.h"

#include <cstdio>
#include <cstring>

namespace kelvo::render
{
namespace
{
constexpr const char* marker = ".kelvo-render-";
constexpr const char* debrisSuffix = ".tmp";

// Read once, on first use, so every tag this process makes carries the same stamp.
const fs::ProcessStamp& ownStamp()
{
    static const auto stamp = fs::thisProcess();
    return stamp;
}

bool isHex (const juce::String& text, int minLength, int maxLength)
{
    return text.length() >= minLength && text.length() <= maxLength && text.containsOnly ("0123456789abcdef");
}

std::string megabytes (long long bytes)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%.1f MB", static_cast<double> (bytes) / 1.0e6);
    return text;
}
} // namespace

juce::String temporaryTag (juce::Random& random, const char* suffix)
{
    const auto& stamp = ownStamp();
    // The id is decimal, the other fields hex. Without the padding a machine of 0x1a2b would give
    // 4 digits and fail the parser's exact 8. A suffix other than ".tmp" gives a name that
    // ownerOfTemporary rejects, so removeDebris leaves that file alone.
    return marker + juce::String (static_cast<juce::int64> (stamp.id)) + "-" + juce::String::toHexString (static_cast<juce::int64> (stamp.started))
           + "-" + juce::String::toHexString (static_cast<int> (stamp.machine)).paddedLeft ('0', 8) + "-"
           + juce::String::toHexString (random.nextInt()).paddedLeft ('0', 8) + suffix;
}

std::optional<fs::ProcessStamp> ownerOfTemporary (const juce::String& fileName)
{
    if (! fileName.startsWithChar ('.') || ! fileName.endsWith (debrisSuffix))
        return std::nullopt;
    // The last marker counts, as the text before it may contain the same characters; at 0 nothing
    // precedes the marker, and the name is rejected.
    const auto at = fileName.lastIndexOf (marker);
    if (at <= 0)
        return std::nullopt;
    const auto tag = fileName.substring (at + static_cast<int> (std::strlen (marker)), fileName.length() - static_cast<int> (std::strlen (debrisSuffix)));
    juce::StringArray fields;
    fields.addTokens (tag, "-", "");
    if (fields.size() != 4 || ! fields[0].containsOnly ("0123456789") || fields[0].isEmpty() || fields[0].length() > 10
        || ! isHex (fields[1], 1, 16) || ! isHex (fields[2], 8, 8) || ! isHex (fields[3], 8, 8))
        return std::nullopt;

    fs::ProcessStamp stamp;
    stamp.id = static_cast<std::uint64_t> (fields[0].getLargeIntValue());
    stamp.started = static_cast<std::uint64_t> (fields[1].getHexValue64());
    stamp.machine = static_cast<std::uint32_t> (fields[2].getHexValue64());
    return stamp;
}

std::string removeDebris (const std::vector<juce::File>& folders)
{
    int files = 0;
    long long bytes = 0;
    std::vector<juce::File> where;
    for (const auto& folder : folders)
    {
        bool removedHere = false;
        for (const auto& name : fs::namesIn (folder))
        {
            const auto owner = ownerOfTemporary (name);
            if (! owner)
                continue;
            const auto file = folder.getChildFile (name);
            // Only a plain file, never what a link with such a name points to.
            if (! fs::isPlainFile (file) || fs::mayStillRun (*owner))
                continue;
            const auto facts = fs::lookUp (file);
            // Taken before the removal, while there is still a file to measure; a failed lookup
            // adds 0 bytes but does not stop the removal.
            const auto size = facts ? facts->bytes : 0;
            if (fs::removeFile (file))
            {
                ++files;
                bytes += size;
                removedHere = true;
            }
        }
        if (removedHere)
            where.push_back (folder);
    }
    if (files == 0)
        return {};
    return "removed " + std::to_string (files) + (files == 1 ? " temporary file (" : " temporary files (") + megabytes (bytes) + ") left in "
           + quoted (where.front()) + (where.size() > 1 ? " and " + std::to_string (where.size() - 1) + " more folders" : std::string())
           + " by runs that ended before removing them";
}
} // namespace kelvo::render
