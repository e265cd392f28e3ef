#pragma once

#include <juce_core/juce_core.h>

#include <string>

// File names as the system spells them, in juce::String, which holds only valid Unicode. On
// POSIX a name is any bytes: a byte that is not part of valid UTF-8 (a Latin-1 "café.wav" from an
// old archive) is held as the character U+DC00 plus the byte, which no valid name contains, and
// turned back into that byte wherever the name goes to the system. Windows' names come as UTF-16
// and need none of this.
namespace kelvo::render::fs
{
// A path from the command line (or from systemPath()) as the name the rest of the code uses.
juce::String pathFromBytes (const std::string&);

// The bytes the system takes for PATH: what pathFromBytes() was given.
std::string systemPath (const juce::String& path);
inline std::string systemPath (const juce::File& file)
{
    return systemPath (file.getFullPathName());
}

// PATH for messages: valid UTF-8, with every byte that was not written as "\xNN".
std::string printablePath (const juce::String& path);

// Whether PATH holds such bytes: JUCE's own file calls, which know nothing of them, cannot
// open it, so reading goes through a ReadableAlias.
bool hasForeignBytes (const juce::String& path);

// A name JUCE's own file calls can open for the file FILE names, while this object lives: FILE
// itself, or where its name holds foreign bytes, the file opened here under /proc/self/fd. What
// messages say of the alias is FILE's name (see nameOf()).
class ReadableAlias
{
public:
    explicit ReadableAlias (const juce::File&);
    ~ReadableAlias();

    const juce::File& get() const noexcept { return alias; }

private:
    juce::File alias;
    int fd = -1;

    JUCE_DECLARE_NON_COPYABLE (ReadableAlias)
};

// The file a live ReadableAlias stands for, or FILE itself.
juce::File nameOf (const juce::File&);
} // namespace kelvo::render::fs
