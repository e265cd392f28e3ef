#pragma once

#include <string>
#include <vector>

namespace kelvo::render
{
// The arguments after the program's name, in UTF-8. POSIX systems hand main() the bytes as they
// were typed; Windows hands it the ANSI code page's version, which loses every character outside
// that page, so there they are read again from the wide command line.
std::vector<std::string> commandLineArguments (int argc, char** argv);

// Flushes and closes standard output. What --help and the listings print is the whole of their
// work, so a write that failed (a full disk, a file-size limit) must not pass for success; false
// with the system's reason when any write or the close failed.
bool finishStandardOutput (std::string& reason);

// The console the run talks to, set up for it and put back as it was when the run ends. Text is
// printed as UTF-8; on Windows the console is told so, and asked to understand "\033[K".
class ConsoleSession
{
public:
    ConsoleSession();
    ~ConsoleSession();

    // Whether stderr is a terminal, where a progress line can be redrawn in place.
    bool stderrIsTerminal() const noexcept { return terminal; }

    // Whether that terminal erases to the end of the line on "\033[K"; consoles that do not
    // (Windows before 10) get the line padded with spaces instead.
    bool stderrErasesLines() const noexcept { return erasesLines; }

private:
    bool terminal = false, erasesLines = false;
#ifdef _WIN32
    // What is put back on Windows.
    unsigned int previousOutputCodePage = 0;
    unsigned long previousErrorMode = 0;
    bool restoreErrorMode = false;
#endif

    ConsoleSession (const ConsoleSession&) = delete;
    ConsoleSession& operator= (const ConsoleSession&) = delete;
};
} // namespace kelvo::render
