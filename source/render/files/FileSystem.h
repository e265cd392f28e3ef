#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The few file-system calls kelvo-render makes itself rather than through juce::File, because it
// needs what JUCE does not give: creation that fails on a taken name, the system's own reason for
// a failure, syncs, renames that replace, hard links and file identities. This is the one place
// that knows the system underneath:
// - paths reach it as the system spells them: UTF-8 bytes on POSIX, UTF-16 through the wide
//   calls on Windows, so that any name a user can type works;
// - files are always binary (Windows' default text mode turns "\n" into "\r\n" on the way out
//   and stops reading at the first 0x1A);
// - a failure leaves its reason in errno, so messages come from std::strerror everywhere.
namespace kelvo::render::fs
{
// Descriptors -------------------------------------------------------------------------------

// Creates FILE for writing; fails with EEXIST when the name is taken. Returns -1 on failure.
int createNewFile (const juce::File&);

// Opens FILE for reading. Returns -1 on failure.
int openForReading (const juce::File&);

// As read() and write(): the bytes moved, 0 at the end of the file, -1 on failure.
long long readSome (int fd, void* data, size_t bytes);
long long writeSome (int fd, const void* data, size_t bytes);

bool seekTo (int fd, long long position);
// Cuts the file to `length` bytes (the position stays where it was).
bool truncateTo (int fd, long long length);

// Waits until what was written is on the disk.
bool syncFile (int fd);

bool closeFile (int fd);

struct OpenFileFacts
{
    bool regular = false;
    long long bytes = 0;
};
std::optional<OpenFileFacts> factsOf (int fd);

// Names ------------------------------------------------------------------------------------

// Whether anything has this name; a symbolic link counts, whatever it points to.
bool pathExists (const juce::File&);

// What the name leads to, following links (juce::File's own calls cannot take every POSIX name).
bool isFolder (const juce::File&);
bool isRegularFile (const juce::File&);

// A regular file under this very name, not a link to one.
bool isPlainFile (const juce::File&);

// The names of the entries in FOLDER, every one as pathFromBytes() gives it.
std::vector<juce::String> namesIn (const juce::File& folder);

// Gives FROM's file the name TO, replacing the file TO named, in one step.
bool renameReplacing (const juce::File& from, const juce::File& to);

// A second name for EXISTING's file. Fails where hard links are not to be had; the caller then
// renames instead.
bool addHardLink (const juce::File& existing, const juce::File& newName);

bool removeFile (const juce::File&);

// Makes the names just given or taken in FOLDER survive a power cut where the system needs to be
// asked; it cannot fail in a way that changes what the caller does.
void syncFolder (const juce::File& folder);

// The longest file name FOLDER takes, counted in the units of nameLength().
size_t nameLimit (const juce::File& folder);

// A name's length as the system's limit counts it: UTF-8 bytes on POSIX, UTF-16 units on Windows.
size_t nameLength (juce::juce_wchar character);
size_t nameLength (const juce::String& name);

// What nameLength() counts, for messages: "bytes" or "characters".
const char* nameLengthUnit();

// A key that is the same for two paths exactly when the system takes them for one name: the
// path itself on POSIX, the path in lower case on Windows, whose file systems ignore letter case.
std::string nameKey (const juce::File&);

// Identities --------------------------------------------------------------------------------

// What tells one file from another however a path spells it (links, "..", hard links, letter
// case where the system ignores it): device and inode on POSIX, volume serial number and file
// index on Windows.
struct FileIdentity
{
    std::uint64_t volume = 0, file = 0;

    bool operator== (const FileIdentity& other) const { return volume == other.volume && file == other.file; }
    bool operator!= (const FileIdentity& other) const { return ! (*this == other); }
    bool operator<(const FileIdentity& other) const
    {
        return volume != other.volume ? volume < other.volume : file < other.file;
    }
};

struct PathFacts
{
    FileIdentity identity;
    long long bytes = 0;
};

// What the path leads to, following links; empty when nothing is there.
std::optional<PathFacts> lookUp (const juce::File&);
} // namespace kelvo::render::fs
