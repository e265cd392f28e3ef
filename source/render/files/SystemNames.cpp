#include "render/files/SystemNames.h"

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
    return c >= escapeBase + 0x80 && c <= escapeBase + 0xff;
}

#ifndef _WIN32
// The length of the valid UTF-8 sequence at TEXT (shortest form, no surrogates, up to U+10FFFF),
// or 0.
size_t validSequence (const unsigned char* text, size_t left)
{
    const unsigned char lead = text[0];
    if (lead < 0x80)
        return 1;
    size_t length = 0;
    juce::juce_wchar value = 0, least = 0;
    if ((lead & 0xe0) == 0xc0)
        length = 2, value = lead & 0x1f, least = 0x80;
    else if ((lead & 0xf0) == 0xe0)
        length = 3, value = lead & 0x0f, least = 0x800;
    else if ((lead & 0xf8) == 0xf0)
        length = 4, value = lead & 0x07, least = 0x10000;
    else
        return 0;
    if (length > left)
        return 0;
    for (size_t i = 1; i < length; ++i)
    {
        if ((text[i] & 0xc0) != 0x80)
            return 0;
        value = (value << 6) | (text[i] & 0x3f);
    }
    if (value < least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
        return 0;
    return length;
}
#endif

std::mutex aliasesLock;
std::map<juce::String, juce::File>& aliases()
{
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
    while (at < bytes.size())
    {
        if (const auto length = validSequence (text + at, bytes.size() - at); length > 0)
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
