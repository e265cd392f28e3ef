#include "kelvo-render/OptionTable.h"
#include "kelvo-render/Options.h"

#include "processor/ParameterTable.h"

#include <algorithm>
#include <iterator>

// --help, written from the option table and the parameter table: what an option is called,
// what value it takes and what it does are stated once, where the option is read.
namespace kelvo::render
{
namespace
{
const char* const introduction = R"(Usage: kelvo-render [options] INPUT OUTPUT
       kelvo-render [options] INPUT... --output-dir DIR

Runs Kelvo's compressor over audio files, exactly as a host would.

Formats:
  read   WAV, AIFF, W64, CAF, FLAC, Ogg Vorbis, Ogg Opus, MP3, AAC and ALAC in
         M4A/MP4/MOV, ADTS AAC (.aac) (recognised by their content; Opus
         decodes at 48000 Hz, whatever the original rate)
  write  WAV, AIFF, FLAC, Ogg Vorbis, MP3, Opus (.wav, .aif/.aiff, .flac, .ogg,
         .mp3, .opus)
Inputs may have 1 to 64 channels at 8000 to 768000 Hz; anything else is
refused before it is read. Sample rate and channels are kept: mono is
compressed alone, stereo linked, and channels from the third on pass through
unchanged. Only the audio INPUT really holds is rendered: when its header
claims more (a cut-off file), a warning says so; of a damaged Ogg, MP3, FLAC
or AAC file, the audio decoded around the damage is rendered, with a warning
and nothing in place of what was lost.

)";

const char* const exitStatus = R"(
Exit status: 0 done, 1 render failed (nothing written; with --output-dir: at
least one file failed, after all were tried), 2 bad command line,
129, 130, 143 stopped by SIGHUP, SIGINT (Ctrl-C) or SIGTERM between chunks
(files not finished are not written; a signal ignored at start, as under
nohup, stays ignored).
)";

struct Section
{
    UsageSection section;
    const char* heading;
    const char* closing; // lines after the options, or empty
};

const Section sections[] {
    { UsageSection::options, "Options:\n", "" },
    { UsageSection::batch, "Many files (--output-dir):\n",
      "  A file that fails does not stop the others; nothing is written for it.\n"
      "  Two jobs that would write the same file are refused before anything runs,\n"
      "  and so are existing outputs, plots, meters and states (unless --overwrite).\n" },
};

constexpr size_t indent = 2;
constexpr size_t helpColumn = 22; // where an option's help text starts

// Pads text with spaces up to column.
void padTo (std::string& text, size_t column)
{
    const auto lineStart = text.rfind ('\n') + 1; // npos + 1 is 0
    const auto used = text.size() - lineStart;
    text.append (column > used ? column - used : 0, ' ');
}

// "  --name VALUE    help" with the help's further lines under its first; a name too long
// for the column puts all of the help on the lines below.
std::string describe (const OptionRow& row)
{
    std::string text (indent, ' ');
    text += row.name;
    if (row.valueName != nullptr)
        text += std::string (" ") + row.valueName;
    if (text.size() >= helpColumn)
        text += "\n";
    for (const char* line = row.help; *line != '\0';)
    {
        padTo (text, helpColumn);
        const char* end = line;
        while (*end != '\0' && *end != '\n')
            ++end;
        text.append (line, end);
        text += "\n";
        line = *end == '\n' ? end + 1 : end;
    }
    return text;
}

// The parameter options, one line for each run of parameters of one kind (five numbers at
// most to a line), lined up at the columns they fit.
std::string describeParameters()
{
    constexpr size_t columns[] { indent, 14, 30 };
    constexpr size_t perLine = 5;
    constexpr size_t gap = 2;

    std::string text = "Parameters (see --list-params for ranges and defaults):\n";
    std::string line;
    size_t onLine = 0;
    const parameters::Parameter* previous = nullptr;
    for (const auto& p : parameters::table)
    {
        if (previous != nullptr && (previous->kind != p.kind || onLine == perLine))
        {
            text += line + "\n";
            line.clear();
            onLine = 0;
        }
        const auto earliest = line.empty() ? indent : line.size() + gap;
        const auto column = std::find_if (std::begin (columns), std::end (columns), [&] (size_t c) { return c >= earliest; });
        line.append ((column == std::end (columns) ? earliest : *column) - line.size(), ' ');
        line += std::string (p.option) + " " + p.optionValue;
        ++onLine;
        previous = &p;
    }
    text += line + "\n";
    text += "  Values outside a parameter's range are clamped, with a warning.\n\n";
    return text;
}

std::string describeSection (const Section& section)
{
    std::string text = section.heading;
    std::string withoutHelp; // "-h, --help, --version"
    for (const auto& row : optionTable())
    {
        if (row.section != section.section)
            continue;
        if (row.help != nullptr)
        {
            text += describe (row);
            continue;
        }
        for (const auto* name : { row.alias, row.name })
            if (name != nullptr)
                withoutHelp += (withoutHelp.empty() ? "" : ", ") + std::string (name);
    }
    if (! withoutHelp.empty())
        text += std::string (indent, ' ') + withoutHelp + "\n";
    return text + section.closing;
}
} // namespace

std::string usageText()
{
    std::string text = introduction + describeParameters();
    for (size_t i = 0; i < std::size (sections); ++i)
        text += (i == 0 ? "" : "\n") + describeSection (sections[i]);
    return text + exitStatus;
}
} // namespace kelvo::render
