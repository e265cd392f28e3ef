/*
 * Loads a file into memory within a size limit and decides whether its bytes are a usable state.
 * readKelvoState() passes the file through readWholeFile() and then isKelvoState(), and turns
 * either failure into one line for the --state option. Only a true result means the block holds a
 * complete, parsed state.
 */
#include "render/files/StateFile.h"

#include "processor/StateBlob.h"
#include "render/files/FileSystem.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cerrno>
#include <cstring>

namespace kelvo::render
{
namespace
{
// A state holds twelve short PARAM elements; anything near this size is something else.
constexpr size_t maxStateBytes = 1 << 20;
} // namespace

bool isKelvoState (const void* data, size_t size)
{
    // Eight bytes are the magic and the length alone, with no XML after them. The upper limit also
    // keeps the cast to int below from overflowing.
    if (data == nullptr || size <= 8 || size > maxStateBytes || std::memcmp (data, "VC2!", 4) != 0)
        return false;

    return parametersXmlFromState (data, static_cast<int> (size)) != nullptr;
}

bool readWholeFile (const juce::File& file, juce::MemoryBlock& data, size_t maxBytes, std::string& error)
{
    const auto path = file.getFullPathName().toStdString();
    const auto notRegular = "'" + path + "' is not a regular file";
    const int fd = fs::openForReading (file);
    if (fd < 0)
    {
        // Windows opens no folder as a file at all; POSIX does, and the check below finds it.
        error = file.isDirectory() ? notRegular : "cannot read '" + path + "': " + std::strerror (errno);
        return false;
    }

    // Asked of the open descriptor, not of the name, so the answer holds for the very file that is
    // read below.
    const auto info = fs::factsOf (fd);
    if (! info || ! info->regular)
    {
        fs::closeFile (fd);
        error = notRegular;
        return false;
    }

    // Checked before the block is sized, so the limit bounds the allocation too; a file of exactly
    // maxBytes passes.
    if (static_cast<size_t> (info->bytes) > maxBytes)
    {
        fs::closeFile (fd);
        error = "'" + path + "' is too large (" + std::to_string (info->bytes) + " bytes)";
        return false;
    }

    data.setSize (static_cast<size_t> (info->bytes));
    size_t done = 0;
    // A read may return less than asked for, so each goes on where the last ended. An empty file
    // skips the loop and succeeds with an empty block.
    while (done < data.getSize())
    {
        const auto got = fs::readSome (fd, static_cast<char*> (data.getData()) + done, data.getSize() - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
        {
            // The message is built before the file is closed, as closing may change errno.
            error = "cannot read '" + path + "': " + (got < 0 ? std::strerror (errno) : "the file got shorter while reading");
            fs::closeFile (fd);
            return false;
        }
        done += static_cast<size_t> (got);
    }

    fs::closeFile (fd);
    return true;
}

bool readKelvoState (const juce::File& file, juce::MemoryBlock& state, std::string& error)
{
    const auto path = file.getFullPathName().toStdString();
    const auto notAState = "--state '" + path + "' is not a Kelvo state file (expected what Kelvo's \"Save current state...\" writes)";

    // Catches an oversized file early, so that it is reported as no state file rather than as too
    // large.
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
