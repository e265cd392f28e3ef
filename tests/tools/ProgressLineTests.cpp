#include <gtest/gtest.h>

#include "kelvo-render/BatchConsole.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace kelvo::render;

namespace
{
// What a terminal shows after TEXT, line by line, trailing blanks not seen. It knows "\r", "\n"
// and, when told so, "\033[K"; any other escape would show as text.
std::vector<std::string> screenAfter (const std::string& text, bool knowsEraseLine)
{
    std::vector<std::string> lines (1);
    size_t column = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        auto& line = lines.back();
        if (text[i] == '\r')
            column = 0;
        else if (text[i] == '\n')
        {
            lines.emplace_back();
            column = 0;
        }
        else if (knowsEraseLine && text.compare (i, 3, "\033[K") == 0)
        {
            line.resize (std::min (line.size(), column));
            i += 2;
        }
        else
        {
            if (column < line.size())
                line[column] = text[i];
            else
                line.push_back (text[i]);
            ++column;
        }
    }
    for (auto& line : lines)
        line.erase (line.find_last_not_of (' ') + 1);
    return lines;
}

// Everything a BatchConsole wrote, read back from its stream.
class CapturedConsole
{
public:
    CapturedConsole() : stream (std::tmpfile()) {}
    ~CapturedConsole()
    {
        if (stream != nullptr)
            std::fclose (stream);
    }

    std::FILE* get() const { return stream; }

    std::string text() const
    {
        std::fflush (stream);
        std::rewind (stream);
        std::string all;
        char buffer[4096];
        for (size_t got; (got = std::fread (buffer, 1, sizeof (buffer), stream)) > 0;)
            all.append (buffer, got);
        return all;
    }

private:
    std::FILE* stream;
};

// The progress line is redrawn in place: a shorter line leaves nothing of a longer one, and a
// message wipes it first, whether the terminal erases to the end of a line ("\033[K") or, as
// Windows consoles before 10 do not, the line is padded with spaces instead.
TEST (ProgressLine, RedrawsLeaveNothingOfTheLineBefore)
{
    const std::string longLine = "[#######-----------------------]  25%  0 of 3 files  10x real time  1:15 left";
    const std::string shortLine = "[" + std::string (30, '#') + "] 100%  3 of 3 files";

    for (const bool erasesLines : { true, false })
    {
        CapturedConsole captured;
        ASSERT_NE (captured.get(), nullptr);
        {
            BatchConsole console (captured.get(), true, 3, erasesLines);
            console.progress ({ 0, 3, 0.25, 75.0, 10.0, 1.0 });
            EXPECT_EQ (screenAfter (captured.text(), erasesLines), std::vector<std::string> { longLine }) << erasesLines;

            console.progress ({ 3, 3, 1.0, -1.0, 0.0, 0.0 });
            EXPECT_EQ (screenAfter (captured.text(), erasesLines), std::vector<std::string> { shortLine }) << erasesLines;

            console.progress ({ 1, 3, 0.25, 75.0, 10.0, 1.0 });
            BatchJob job;
            job.input = "a.wav";
            console.message (job, "warning: short", false);
            console.finish ({ 0, 0, true, 1.5, {} });
        }

        const auto text = captured.text();
        EXPECT_EQ (text.find ('\033') == std::string::npos, ! erasesLines) << erasesLines;
        EXPECT_EQ (screenAfter (text, erasesLines),
                   (std::vector<std::string> { "kelvo-render: a.wav: warning: short",
                                               "kelvo-render: 0 of 3 files rendered, 3 stopped or not started (nothing written for them) in 1.50 s",
                                               "" }))
            << erasesLines;
    }
}

TEST (ProgressLine, NoTerminalNoLine)
{
    for (const bool erasesLines : { true, false })
    {
        CapturedConsole captured;
        ASSERT_NE (captured.get(), nullptr);
        {
            BatchConsole console (captured.get(), false, 1, erasesLines);
            console.progress ({ 0, 1, 0.5, 10.0, 1.0, 1.0 });
        }
        EXPECT_EQ (captured.text(), "") << erasesLines;
    }
}
} // namespace
