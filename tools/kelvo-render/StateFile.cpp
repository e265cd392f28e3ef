/*
 * Loads a saved state into memory and accepts it only if it parses as the expected parameters. The
 * bytes come in through a plain descriptor read, bounded by a caller's limit, and are then judged
 * by content rather than by file name. On failure each reader returns false with a reason in the
 * error string, and the output block may already hold bytes that must not be used.
 */
#include "kelvo-render/StateFile.h"

#include "processor/StateBlob.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvo::render
{
namespace
{
// A state holds twelve short PARAM elements; anything near this size is something else.
constexpr size_t maxStateBytes = 1 << 20;
} // namespace

bool isKelvoState (const void* data, size_t size)
{
    // The order matters: null and size are ruled out before memcmp touches four bytes. Eight bytes
    // is the tag and length alone, so 8 fails and 9 goes on to the parser. The upper bound also
    // keeps the cast to int below lossless.
    if (data == nullptr || size <= 8 || size > maxStateBytes || std::memcmp (data, "VC2!", 4) != 0)
        return false;

    return parametersXmlFromState (data, static_cast<int> (size)) != nullptr;
}

bool readWholeFile (const juce::File& file, juce::MemoryBlock& data, size_t maxBytes, std::string& error)
{
    const auto path = file.getFullPathName().toStdString();
    const int fd = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
    {
        error = "cannot read '" + path + "': " + std::strerror (errno);
        return false;
    }

    struct stat info
    {
    };
    // Opening a directory for reading can succeed, so the type is checked on the open descriptor,
    // which also ties the size below to the file actually read.
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode))
    {
        ::close (fd);
        error = "'" + path + "' is not a regular file";
        return false;
    }

    if (static_cast<size_t> (info.st_size) > maxBytes)
    {
        ::close (fd);
        error = "'" + path + "' is too large (" + std::to_string (info.st_size) + " bytes)";
        return false;
    }

    data.setSize (static_cast<size_t> (info.st_size));
    size_t done = 0;
    // One read may return fewer bytes than asked, so the loop continues from what is done. An
    // empty file skips it and succeeds with an empty block.
    while (done < data.getSize())
    {
        const auto got = ::read (fd, static_cast<char*> (data.getData()) + done, data.getSize() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            // The message is built before close, which could overwrite errno.
            error = "cannot read '" + path + "': " + (got < 0 ? std::strerror (errno) : "the file got shorter while reading");
            ::close (fd);
            return false;
        }
        done += static_cast<size_t> (got);
    }

    ::close (fd);
    return true;
}

bool readKelvoState (const juce::File& file, juce::MemoryBlock& state, std::string& error)
{
    const auto path = file.getFullPathName().toStdString();
    const auto notAState = "--state '" + path + "' is not a Kelvo state file (expected what Kelvo's \"Save current state...\" writes)";

    if (file.existsAsFile() && file.getSize() > static_cast<juce::int64> (maxStateBytes))
    {
        error = notAState;
        return false;
    }

    std::string readError;
    if (! readWholeFile (file, state, maxStateBytes, readError))
    {
        error = "--state: " + readError;
        return false;
    }

    if (! isKelvoState (state.getData(), state.getSize()))
    {
        error = notAState;
        return false;
    }

    return true;
}
} // namespace kelvo::render
