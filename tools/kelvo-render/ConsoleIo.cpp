#include "kelvo-render/ConsoleIo.h"

#ifdef _WIN32
#include "render/files/WindowsApi.h"

#include <shellapi.h>

#include <cstdio>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif
#else
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kelvo::render
{
bool finishStandardOutput (std::string& reason)
{
    // errno is left as it is: a write that failed while printing set it, and flushing may not try again.
    bool written = std::fflush (stdout) == 0 && std::ferror (stdout) == 0;
#ifndef _WIN32
    // Some file systems (NFS) report a failed write only when the file is closed. Windows keeps
    // the stream: the console session still flushes it when the run ends.
    written = std::fclose (stdout) == 0 && written;
#endif
    if (! written)
        reason = std::strerror (errno != 0 ? errno : EIO);
    return written;
}

#ifdef _WIN32
namespace
{
std::string utf8From (const wchar_t* text)
{
    const int bytes = WideCharToMultiByte (CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1)
        return {};
    std::string converted (static_cast<size_t> (bytes), '\0');
    WideCharToMultiByte (CP_UTF8, 0, text, -1, converted.data(), bytes, nullptr, nullptr);
    converted.pop_back(); // the terminating zero
    return converted;
}
} // namespace

std::vector<std::string> commandLineArguments (int argc, char** argv)
{
    int count = 0;
    if (wchar_t** wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        std::vector<std::string> arguments;
        for (int i = 1; i < count; ++i)
            arguments.push_back (utf8From (wide[i]));
        LocalFree (wide);
        return arguments;
    }
    return { argv + (argc > 0 ? 1 : 0), argv + argc };
}

ConsoleSession::ConsoleSession()
{
    // Zero when the process has no console: its output then goes to files or pipes as the
    // UTF-8 bytes they are.
    previousOutputCodePage = GetConsoleOutputCP();
    if (previousOutputCodePage != 0)
        SetConsoleOutputCP (CP_UTF8);

    // Only a console has a mode: a pipe, a file or NUL (which _isatty takes for a terminal)
    // gets no progress line.
    const HANDLE error = GetStdHandle (STD_ERROR_HANDLE);
    DWORD mode = 0;
    terminal = error != nullptr && error != INVALID_HANDLE_VALUE && GetConsoleMode (error, &mode) != 0;
    if (! terminal)
        return;

    erasesLines = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
    if (! erasesLines && SetConsoleMode (error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0)
    {
        erasesLines = true;
        previousErrorMode = mode;
        restoreErrorMode = true;
    }
}

ConsoleSession::~ConsoleSession()
{
    // What the C library still holds is written while the console still reads UTF-8.
    std::fflush (stdout);
    std::fflush (stderr);
    if (restoreErrorMode)
        SetConsoleMode (GetStdHandle (STD_ERROR_HANDLE), previousErrorMode);
    if (previousOutputCodePage != 0)
        SetConsoleOutputCP (previousOutputCodePage);
}

#else

std::vector<std::string> commandLineArguments (int argc, char** argv)
{
    return { argv + (argc > 0 ? 1 : 0), argv + argc };
}

ConsoleSession::ConsoleSession()
    : terminal (::isatty (STDERR_FILENO) != 0),
      erasesLines (true)
{
}

ConsoleSession::~ConsoleSession() = default;

#endif
} // namespace kelvo::render
