#include "PrivateDisplay.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace kelvo::lv2ui::test
{
PrivateDisplay::PrivateDisplay()
{
    int pipeEnds[2];
    if (pipe (pipeEnds) != 0)
        return;

    server = fork();
    if (server == 0)
    {
        // The server goes with the test, however the test ends, and keeps none of its output
        // streams open (a pipe reading the test's output would wait for it).
        prctl (PR_SET_PDEATHSIG, SIGTERM);
        const int quiet = open ("/dev/null", O_WRONLY);
        dup2 (quiet, STDOUT_FILENO);
        dup2 (quiet, STDERR_FILENO);
        close (pipeEnds[0]);
        const auto fd = std::to_string (pipeEnds[1]);
        execlp ("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
                static_cast<char*> (nullptr));
        _exit (127);
    }
    close (pipeEnds[1]);
    if (server < 0)
    {
        close (pipeEnds[0]);
        return;
    }

    // Xvfb writes the display's number once it accepts connections.
    std::string number;
    char c = 0;
    while (read (pipeEnds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close (pipeEnds[0]);
    if (! number.empty())
        displayName = ":" + number;
}

PrivateDisplay::~PrivateDisplay()
{
    if (server > 0)
    {
        kill (server, SIGTERM);
        waitpid (server, nullptr, 0);
    }
}
} // namespace kelvo::lv2ui::test
