#include "render/files/PendingFile.h"

#include "render/files/Debris.h"
#include "render/files/FileSystem.h"
#include "render/files/Paths.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace kelvo::render
{
struct PendingFile::Shared
{
    int fd = -1;
    int error = 0; // the first errno of a failed write, seek or sync
    bool streamAlive = false;

    void fail (int e)
    {
        if (error == 0)
            error = e != 0 ? e : EIO;
    }
};

namespace
{
// JUCE's FileOutputStream opens without O_EXCL; this one works on the descriptor created
// exclusively below, and keeps the error the system gave (ENOSPC, EFBIG, EIO) for the message.
class DescriptorStream final : public juce::OutputStream
{
public:
    explicit DescriptorStream (std::shared_ptr<PendingFile::Shared> s) : shared (std::move (s))
    {
        buffer.reserve (bufferSize);
        shared->streamAlive = true;
    }

    ~DescriptorStream() override
    {
        flushBuffer();
        shared->streamAlive = false;
    }

    void flush() override { flushBuffer(); }

    bool setPosition (juce::int64 newPosition) override
    {
        if (! flushBuffer())
            return false;
        if (! fs::seekTo (shared->fd, newPosition))
        {
            shared->fail (errno);
            return false;
        }
        position = newPosition;
        return true;
    }

    juce::int64 getPosition() override { return position + static_cast<juce::int64> (buffer.size()); }

    bool write (const void* data, size_t numBytes) override
    {
        if (shared->error != 0)
            return false;

        if (buffer.size() + numBytes > bufferSize && ! flushBuffer())
            return false;

        if (numBytes >= bufferSize)
            return writeAll (static_cast<const char*> (data), numBytes);

        buffer.insert (buffer.end(), static_cast<const char*> (data), static_cast<const char*> (data) + numBytes);
        return true;
    }

private:
    static constexpr size_t bufferSize = 1 << 16;

    bool flushBuffer()
    {
        if (buffer.empty())
            return shared->error == 0;
        const bool ok = writeAll (buffer.data(), buffer.size());
        buffer.clear();
        return ok;
    }

    bool writeAll (const char* data, size_t numBytes)
    {
        if (shared->error != 0)
            return false;

        while (numBytes > 0)
        {
            const auto written = fs::writeSome (shared->fd, data, numBytes);
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
            {
                shared->fail (written < 0 ? errno : ENOSPC);
                return false;
            }
            data += written;
            numBytes -= static_cast<size_t> (written);
            position += written;
        }
        return true;
    }

    std::shared_ptr<PendingFile::Shared> shared;
    std::vector<char> buffer;
    juce::int64 position = 0;
};

std::string describe (const juce::File& file)
{
    return quoted (file);
}

// The longest start of NAME that is at most ROOM long as the folder counts names. It is cut
// between characters, so that the name stays valid and JUCE spells it back unchanged.
juce::String startThatFits (const juce::String& name, size_t room)
{
    size_t length = 0;
    auto end = name.getCharPointer();
    for (; ! end.isEmpty(); ++end)
    {
        const auto next = length + fs::nameLength (*end);
        if (next > room)
            break;
        length = next;
    }
    return juce::String (name.getCharPointer(), end);
}

// A hidden name beside the target, unique through its owner and its random part. As much of the target's
// name as fits is kept so a user can tell what it belongs to.
juce::File hiddenSibling (const juce::File& target, juce::Random& random, const char* suffix)
{
    const auto folder = target.getParentDirectory();
    const auto tag = temporaryTag (random, suffix);
    const auto limit = fs::nameLimit (folder);
    const auto overhead = 1 + fs::nameLength (tag);
    const auto room = limit > overhead ? limit - overhead : 0;
    return folder.getChildFile ("." + startThatFits (target.getFileName(), room) + tag);
}
} // namespace

PendingFile::PendingFile (juce::File targetFile)
    : target (std::move (targetFile)),
      shared (std::make_shared<Shared>())
{
}

PendingFile::~PendingFile()
{
    if (! committed)
        discard();
}

bool PendingFile::open (std::string& error)
{
    const auto folder = target.getParentDirectory();
    if (! fs::isFolder (folder))
    {
        error = "cannot write " + describe (target) + ": the folder " + describe (folder) + " does not exist";
        return false;
    }
    if (fs::isFolder (target))
    {
        error = "cannot write " + describe (target) + ": it is a folder";
        return false;
    }
    const auto nameLimit = fs::nameLimit (folder);
    if (fs::nameLength (target.getFileName()) > nameLimit)
    {
        error = "cannot write " + describe (target) + ": its name is longer than the folder allows ("
                + std::to_string (nameLimit) + " " + fs::nameLengthUnit() + ")";
        return false;
    }

    // Hidden and unique, in the same folder so that the final rename stays on one file system.
    // A generator of its own: the system's one is shared without a lock, and batches render
    // files on several threads.
    juce::Random random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto candidate = hiddenSibling (target, random, ".tmp");
        const int fd = fs::createNewFile (candidate);
        if (fd >= 0)
        {
            shared->fd = fd;
            temporary = candidate;
            return true;
        }
        if (errno == ENAMETOOLONG)
        {
            error = "cannot write " + describe (target) + ": its path is too long";
            return false;
        }
        if (errno != EEXIST)
        {
            error = "cannot write to the folder " + describe (folder) + ": " + std::strerror (errno);
            return false;
        }
    }

    error = "cannot create a temporary file in " + describe (folder);
    return false;
}

std::unique_ptr<juce::OutputStream> PendingFile::createStream()
{
    jassert (shared->fd >= 0 && ! shared->streamAlive);
    return std::make_unique<DescriptorStream> (shared);
}

bool PendingFile::restart (std::string& error)
{
    jassert (shared->fd >= 0 && ! shared->streamAlive);
    if (fs::truncateTo (shared->fd, 0) && fs::seekTo (shared->fd, 0))
        return true;
    shared->fail (errno);
    error = "cannot write " + describe (target) + " again: " + writeError();
    return false;
}

std::string PendingFile::writeError() const
{
    return shared->error != 0 ? std::string (std::strerror (shared->error)) : std::string();
}

bool PendingFile::commit (std::string& error)
{
    return commitTogether ({ this }, error);
}

bool PendingFile::finish (std::string& error)
{
    jassert (! shared->streamAlive);

    if (shared->fd < 0)
    {
        error = "cannot write " + describe (target) + ": the file was never opened";
        return false;
    }

    if (shared->error == 0 && ! fs::syncFile (shared->fd))
        shared->fail (errno);

    const bool closed = fs::closeFile (shared->fd);
    shared->fd = -1;
    if (! closed)
        shared->fail (errno);

    if (shared->error != 0)
    {
        error = "cannot write " + describe (target) + ": " + writeError();
        return false;
    }
    return true;
}

bool PendingFile::keepPrevious (std::string& error)
{
    // A hard link keeps the old file while the new one takes its name in one step. Folders
    // without hard links (vfat, exFAT, some network mounts, and Windows) get the old file
    // renamed aside instead: the name is empty for a moment, but the old file is never lost.
    juce::Random random;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const auto candidate = hiddenSibling (target, random, ".old");
        if (fs::addHardLink (target, candidate))
        {
            previous = candidate;
            previousMovedAside = false;
            return true;
        }
        if (errno == EEXIST)
            continue;

        if (fs::pathExists (candidate))
            continue;
        if (fs::renameReplacing (target, candidate))
        {
            previous = candidate;
            previousMovedAside = true;
            return true;
        }
        error = "cannot write " + describe (target) + ": the file it replaces cannot be kept aside: " + std::strerror (errno);
        return false;
    }
    error = "cannot write " + describe (target) + ": no free name to keep the file it replaces";
    return false;
}

bool PendingFile::publish (std::string& error)
{
    // A target that exists is kept under a hidden name until every file is in place, so that a
    // later failure can put it back.
    if (fs::isRegularFile (target) && ! keepPrevious (error))
        return false;

    if (! fs::renameReplacing (temporary, target))
    {
        error = "cannot write " + describe (target) + ": " + std::strerror (errno);
        if (previousMovedAside)
        {
            fs::renameReplacing (previous, target);
            previous = juce::File();
            previousMovedAside = false;
        }
        forgetPrevious();
        return false;
    }
    published = true;
    return true;
}

void PendingFile::unpublish()
{
    if (! published)
        return;
    if (previous != juce::File())
        fs::renameReplacing (previous, target);
    else
        fs::removeFile (target);
    previous = juce::File();
    previousMovedAside = false;
    published = false;
}

void PendingFile::forgetPrevious()
{
    if (previous != juce::File())
        fs::removeFile (previous);
    previous = juce::File();
    previousMovedAside = false;
}

bool commitTogether (std::initializer_list<PendingFile*> files, std::string& error)
{
    // Every file is complete on disk before any takes its name; then the names are taken, and a
    // failure on one takes back those already in place.
    for (auto* file : files)
        if (file != nullptr && ! file->finish (error))
            return false;

    std::vector<PendingFile*> done;
    for (auto* file : files)
    {
        if (file == nullptr)
            continue;
        if (! file->publish (error))
        {
            for (auto it = done.rbegin(); it != done.rend(); ++it)
                (*it)->unpublish();
            return false;
        }
        done.push_back (file);
    }

    // The new names are made durable before the old files they replaced are let go.
    std::vector<juce::File> folders;
    for (auto* file : done)
    {
        const auto folder = file->target.getParentDirectory();
        if (std::find (folders.begin(), folders.end(), folder) == folders.end())
            folders.push_back (folder);
    }
    for (const auto& folder : folders)
        fs::syncFolder (folder);

    for (auto* file : done)
    {
        file->forgetPrevious();
        file->committed = true;
    }
    return true;
}

void PendingFile::discard()
{
    if (shared->fd >= 0)
    {
        fs::closeFile (shared->fd);
        shared->fd = -1;
    }
    if (temporary != juce::File())
        fs::removeFile (temporary);
}

bool isSameFile (const juce::File& a, const juce::File& b)
{
    const auto first = fs::lookUp (a), second = fs::lookUp (b);
    return first && second && first->identity == second->identity;
}
} // namespace kelvo::render
