/*
 * Carries file names between the system's bytes and juce::String, and lends JUCE a name it can
 * open where the real one holds foreign bytes. pathFromBytes() makes the escape characters that
 * systemPath() and printablePath() later resolve. ReadableAlias enters its /proc name in a table
 * shared with nameOf(), which looks up the real file for it; one mutex guards that table.
 */
#include "render/files/SystemNames.h"

#include "processor/Utf8.h"
#include "render/files/FileSystem.h"

#include <map>
#include <mutex>

namespace kelvo::render::fs
{
namespace
{
constexpr juce::juce_wchar escapeBase = 0xdc00;

bool isEscape (juce::juce_wchar c)
{
    // Starts at 0x80 because a lower byte is ASCII, which is valid UTF-8 by itself.
    return c >= escapeBase + 0x80 && c <= escapeBase + 0xff;
}

std::mutex aliasesLock;
std::map<juce::String, juce::File>& aliases()
{
    // Built on first use; callers hold aliasesLock for as long as they use the table.
    static std::map<juce::String, juce::File> table;
    return table;
}
} // namespace

juce::String pathFromBytes (const std::string& bytes)
{
#ifdef _WIN32
    return juce::String::fromUTF8 (bytes.c_str(), static_cast<int> (bytes.size()));
#else
    juce::String path;
    const auto* text = reinterpret_cast<const unsigned char*> (bytes.data());
    size_t at = 0, runStart = 0;
    const auto flushRun = [&] {
        if (at > runStart)
            path += juce::String::fromUTF8 (bytes.data() + runStart, static_cast<int> (at - runStart));
    };
    // For the bytes "caf", 0xE9, ".wav" the run 0 to 3 is flushed at the bad byte, U+DCE9 is
    // added, and a new run starts at 4, which the flush after the loop adds.
    while (at < bytes.size())
    {
        if (const auto length = utf8SequenceLength (text + at, bytes.size() - at); length > 0)
        {
            at += length;
            continue;
        }
        flushRun();
        path += juce::String::charToString (escapeBase + text[at]);
        runStart = ++at;
    }
    flushRun();
    return path;
#endif
}

std::string systemPath (const juce::String& path)
{
    if (! hasForeignBytes (path))
        return path.toStdString();
    std::string bytes;
    for (auto c = path.getCharPointer(); ! c.isEmpty(); ++c)
    {
        if (isEscape (*c))
            bytes += static_cast<char> (*c - escapeBase);
        else
            bytes += juce::String::charToString (*c).toStdString();
    }
    return bytes;
}

std::string printablePath (const juce::String& path)
{
    if (! hasForeignBytes (path))
        return path.toStdString();
    std::string text;
    for (auto c = path.getCharPointer(); ! c.isEmpty(); ++c)
    {
        if (isEscape (*c))
            text += "\\x" + juce::String::toHexString (static_cast<int> (*c - escapeBase)).paddedLeft ('0', 2).toStdString();
        else
            text += juce::String::charToString (*c).toStdString();
    }
    return text;
}

bool hasForeignBytes (const juce::String& path)
{
    for (auto c = path.getCharPointer(); ! c.isEmpty(); ++c)
        if (isEscape (*c))
            return true;
    return false;
}

ReadableAlias::ReadableAlias (const juce::File& file) : alias (file)
{
    if (! hasForeignBytes (file.getFullPathName()))
        return;
    // When this fails, alias stays the original file and fd stays -1, so the destructor has
    // nothing to undo.
    fd = openForReading (file);
    if (fd < 0)
        return;
    alias = juce::File ("/proc/self/fd/" + juce::String (fd));
    const std::lock_guard<std::mutex> lock (aliasesLock);
    aliases()[alias.getFullPathName()] = file;
}

ReadableAlias::~ReadableAlias()
{
    if (fd < 0)
        return;
    {
        // The entry goes before the descriptor is closed: once closed, its number can be given to
        // another alias, whose entry this would then erase.
        const std::lock_guard<std::mutex> lock (aliasesLock);
        aliases().erase (alias.getFullPathName());
    }
    closeFile (fd);
}

juce::File nameOf (const juce::File& file)
{
    const std::lock_guard<std::mutex> lock (aliasesLock);
    const auto found = aliases().find (file.getFullPathName());
    return found != aliases().end() ? found->second : file;
}
} // namespace kelvo::render::fs
