#include "render/files/FileSystem.h"

#include "render/files/SystemNames.h"

#include <algorithm>
#include <cerrno>
#include <climits>

#ifdef _WIN32
#include "render/files/WindowsApi.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <vector>
#else
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace kelvo::render::fs
{
size_t nameLength (const juce::String& name)
{
    size_t length = 0;
    for (auto c = name.getCharPointer(); ! c.isEmpty(); ++c)
        length += nameLength (*c);
    return length;
}

#ifdef _WIN32
namespace
{
// The wide path the system takes; the string lives until the end of the caller's statement.
const wchar_t* widePath (const juce::String& path)
{
    return path.toWideCharPointer();
}

// Windows' own calls report GetLastError(); the C library's reasons are what the messages use,
// so the common ones are translated as the C library itself does for _wopen and the like.
int errnoFromWindows (DWORD error)
{
    switch (error)
    {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return ENOENT;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
        case ERROR_CURRENT_DIRECTORY:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_NOT_SAME_DEVICE:
            return EXDEV;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_INVALID_HANDLE:
            return EBADF;
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER:
            return EINVAL;
        default:
            return EIO;
    }
}

bool failWithLastError()
{
    errno = errnoFromWindows (GetLastError());
    return false;
}

// The C library's calls move at most INT_MAX bytes at once.
unsigned int chunkOf (size_t bytes)
{
    return static_cast<unsigned int> (std::min<size_t> (bytes, INT_MAX));
}
} // namespace

int createNewFile (const juce::File& file)
{
    // _O_NOINHERIT keeps the file out of child processes, as O_CLOEXEC does; without _S_IWRITE
    // the file would be created read-only.
    return ::_wopen (widePath (file.getFullPathName()), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                     _S_IREAD | _S_IWRITE);
}

int openForReading (const juce::File& file)
{
    return ::_wopen (widePath (file.getFullPathName()), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

long long readSome (int fd, void* data, size_t bytes)
{
    return ::_read (fd, data, chunkOf (bytes));
}

long long writeSome (int fd, const void* data, size_t bytes)
{
    return ::_write (fd, data, chunkOf (bytes));
}

bool seekTo (int fd, long long position)
{
    return ::_lseeki64 (fd, position, SEEK_SET) >= 0;
}

bool truncateTo (int fd, long long length)
{
    return ::_chsize_s (fd, length) == 0;
}

bool syncFile (int fd)
{
    const auto handle = reinterpret_cast<HANDLE> (::_get_osfhandle (fd));
    if (handle == INVALID_HANDLE_VALUE)
    {
        errno = EBADF;
        return false;
    }
    return FlushFileBuffers (handle) != 0 || failWithLastError();
}

bool closeFile (int fd)
{
    return ::_close (fd) == 0;
}

std::optional<OpenFileFacts> factsOf (int fd)
{
    struct _stat64 info
    {
    };
    if (::_fstat64 (fd, &info) != 0)
        return std::nullopt;
    return OpenFileFacts { (info.st_mode & _S_IFMT) == _S_IFREG, static_cast<long long> (info.st_size) };
}

bool pathExists (const juce::File& file)
{
    // The attributes of a link itself, not of what it points to.
    return GetFileAttributesW (widePath (file.getFullPathName())) != INVALID_FILE_ATTRIBUTES;
}

bool isFolder (const juce::File& file)
{
    return file.isDirectory();
}

bool isRegularFile (const juce::File& file)
{
    return file.existsAsFile();
}

bool isPlainFile (const juce::File& file)
{
    return file.existsAsFile() && ! file.isSymbolicLink();
}

std::vector<juce::String> namesIn (const juce::File& folder)
{
    std::vector<juce::String> names;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
        names.push_back (entry.getFile().getFileName());
    return names;
}

bool renameReplacing (const juce::File& from, const juce::File& to)
{
    // rename() onto an existing file fails on Windows; this replaces it, and returns only once
    // the new name is on the disk.
    return MoveFileExW (widePath (from.getFullPathName()), widePath (to.getFullPathName()),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               != 0
           || failWithLastError();
}

bool addHardLink (const juce::File&, const juce::File&)
{
    // NTFS has hard links, but FAT, exFAT and many network shares do not: the old file is
    // renamed aside on every Windows volume, one way that is the same for all of them.
    errno = ENOSYS;
    return false;
}

bool removeFile (const juce::File& file)
{
    const auto path = file.getFullPathName();
    if (DeleteFileW (widePath (path)) != 0)
        return true;

    // POSIX removes a read-only file like any other (the folder's permission is what counts);
    // Windows refuses until the attribute is cleared. Without this, replacing a read-only file
    // would leave the copy kept aside behind.
    const DWORD failure = GetLastError();
    const DWORD attributes = GetFileAttributesW (widePath (path));
    if (failure == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0
        && SetFileAttributesW (widePath (path), attributes & ~static_cast<DWORD> (FILE_ATTRIBUTE_READONLY)) != 0
        && DeleteFileW (widePath (path)) != 0)
        return true;

    errno = errnoFromWindows (failure);
    return false;
}

void syncFolder (const juce::File&)
{
    // Windows cannot open a folder to sync it; MOVEFILE_WRITE_THROUGH has already waited for
    // every rename.
}

size_t nameLimit (const juce::File& folder)
{
    // The limit is the volume's (255 on NTFS, FAT32 and exFAT), found from its root.
    const auto path = folder.getFullPathName();
    std::vector<wchar_t> root (static_cast<size_t> (path.length()) + 2);
    DWORD limit = 0;
    if (GetVolumePathNameW (widePath (path), root.data(), static_cast<DWORD> (root.size()))
        && GetVolumeInformationW (root.data(), nullptr, 0, nullptr, &limit, nullptr, nullptr, 0) && limit > 0)
        return static_cast<size_t> (limit);
    return 255;
}

size_t nameLength (juce::juce_wchar character)
{
    return character >= 0x10000 ? 2 : 1; // a surrogate pair
}

const char* nameLengthUnit()
{
    return "characters";
}

std::string nameKey (const juce::File& file)
{
    return file.getFullPathName().toLowerCase().toStdString();
}

std::optional<PathFacts> lookUp (const juce::File& file)
{
    // Opened for its attributes only, sharing everything, so that no other program's use of the
    // file gets in the way; FILE_FLAG_BACKUP_SEMANTICS lets folders be opened too.
    const HANDLE handle = CreateFileW (widePath (file.getFullPathName()), FILE_READ_ATTRIBUTES,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return std::nullopt;

    BY_HANDLE_FILE_INFORMATION info {};
    const bool known = GetFileInformationByHandle (handle, &info) != 0;
    CloseHandle (handle);
    if (! known)
        return std::nullopt;

    PathFacts facts;
    facts.identity.volume = info.dwVolumeSerialNumber;
    facts.identity.file = static_cast<std::uint64_t> (info.nFileIndexHigh) << 32 | info.nFileIndexLow;
    facts.bytes = static_cast<long long> (static_cast<std::uint64_t> (info.nFileSizeHigh) << 32 | info.nFileSizeLow);
    return facts;
}

#else

int createNewFile (const juce::File& file)
{
    return ::open (systemPath (file).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
}

int openForReading (const juce::File& file)
{
    return ::open (systemPath (file).c_str(), O_RDONLY | O_CLOEXEC);
}

long long readSome (int fd, void* data, size_t bytes)
{
    return ::read (fd, data, bytes);
}

long long writeSome (int fd, const void* data, size_t bytes)
{
    return ::write (fd, data, bytes);
}

bool seekTo (int fd, long long position)
{
    return ::lseek (fd, static_cast<off_t> (position), SEEK_SET) >= 0;
}

bool truncateTo (int fd, long long length)
{
    return ::ftruncate (fd, static_cast<off_t> (length)) == 0;
}

bool syncFile (int fd)
{
    return ::fsync (fd) == 0;
}

bool closeFile (int fd)
{
    return ::close (fd) == 0;
}

std::optional<OpenFileFacts> factsOf (int fd)
{
    struct stat info
    {
    };
    if (::fstat (fd, &info) != 0)
        return std::nullopt;
    return OpenFileFacts { S_ISREG (info.st_mode), static_cast<long long> (info.st_size) };
}

bool pathExists (const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat (systemPath (file).c_str(), &info) == 0;
}

bool isFolder (const juce::File& file)
{
    struct stat info
    {
    };
    return ::stat (systemPath (file).c_str(), &info) == 0 && S_ISDIR (info.st_mode);
}

bool isRegularFile (const juce::File& file)
{
    struct stat info
    {
    };
    return ::stat (systemPath (file).c_str(), &info) == 0 && S_ISREG (info.st_mode);
}

bool isPlainFile (const juce::File& file)
{
    struct stat info
    {
    };
    return ::lstat (systemPath (file).c_str(), &info) == 0 && S_ISREG (info.st_mode);
}

std::vector<juce::String> namesIn (const juce::File& folder)
{
    std::vector<juce::String> names;
    if (DIR* dir = ::opendir (systemPath (folder).c_str()))
    {
        while (const dirent* entry = ::readdir (dir))
            if (std::strcmp (entry->d_name, ".") != 0 && std::strcmp (entry->d_name, "..") != 0)
                names.push_back (pathFromBytes (entry->d_name));
        ::closedir (dir);
    }
    return names;
}

bool renameReplacing (const juce::File& from, const juce::File& to)
{
    return std::rename (systemPath (from).c_str(), systemPath (to).c_str()) == 0;
}

bool addHardLink (const juce::File& existing, const juce::File& newName)
{
    return ::link (systemPath (existing).c_str(), systemPath (newName).c_str()) == 0;
}

bool removeFile (const juce::File& file)
{
    return ::unlink (systemPath (file).c_str()) == 0;
}

void syncFolder (const juce::File& folder)
{
    // A file system that cannot sync a folder has nothing more to give.
    const int fd = ::open (systemPath (folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync (fd);
    ::close (fd);
}

size_t nameLimit (const juce::File& folder)
{
    const long limit = ::pathconf (systemPath (folder).c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<size_t> (limit) : static_cast<size_t> (NAME_MAX);
}

size_t nameLength (juce::juce_wchar character)
{
    // A byte of a name that is not UTF-8 is one byte to the system, whatever holds it here.
    return hasForeignBytes (juce::String::charToString (character)) ? 1 : juce::CharPointer_UTF8::getBytesRequiredFor (character);
}

const char* nameLengthUnit()
{
    return "bytes";
}

std::string nameKey (const juce::File& file)
{
    return systemPath (file);
}

std::optional<PathFacts> lookUp (const juce::File& file)
{
    struct stat info
    {
    };
    if (::stat (systemPath (file).c_str(), &info) != 0)
        return std::nullopt;

    PathFacts facts;
    facts.identity.volume = static_cast<std::uint64_t> (info.st_dev);
    facts.identity.file = static_cast<std::uint64_t> (info.st_ino);
    facts.bytes = static_cast<long long> (info.st_size);
    return facts;
}

#endif
} // namespace kelvo::render::fs
