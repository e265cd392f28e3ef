// The command line's option table: how every row is read, --help written from it, and the
// manual page held to it.
#include <gtest/gtest.h>

#include "kelvo-render/OptionTable.h"
#include "kelvo-render/Options.h"
#include "processor/ParameterTable.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace kelvo::render;

namespace
{
// Uses EXPECT because ASSERT cannot be used in a function that returns a value. A file that cannot
// be opened fails the test and gives an empty string, so the caller's comparisons run on. Binary
// mode keeps the bytes as they are for exact comparison.
std::string readFile (const char* path)
{
    std::ifstream in (path, std::ios::binary);
    EXPECT_TRUE (in) << path;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Every spelling of every option the command line reads.
std::set<std::string> tableOptions()
{
    std::set<std::string> names;
    for (const auto& row : optionTable())
    {
        names.insert (row.name);
        if (row.alias != nullptr)
            names.insert (row.alias);
    }
    // Parameter options live in a table of their own, so both tables are needed for the full set.
    for (const auto& p : kelvo::parameters::table)
        names.insert (p.option);
    return names;
}

// Writes a parameter's default as a user would type it: a mode's name in lower case, on or off, or
// a number. The text must parse back to exactly the same float, and %g keeps six significant
// digits, so a default that needs more would fail the test that uses this.
std::string parameterValueText (const kelvo::parameters::Parameter& p)
{
    if (p.kind == kelvo::parameters::Kind::choice)
    {
        std::string name = kelvo::parameters::modeNames[static_cast<size_t> (p.defaultValue)];
        // tolower is undefined for negative values other than EOF, which a plain char may hold,
        // hence the cast to unsigned char.
        for (auto& c : name)
            c = static_cast<char> (std::tolower (static_cast<unsigned char> (c)));
        return name;
    }
    if (p.kind == kelvo::parameters::Kind::toggle)
        return p.defaultValue >= 0.5f ? "on" : "off";
    char text[32];
    std::snprintf (text, sizeof (text), "%g", static_cast<double> (p.defaultValue));
    return text;
}

TEST (RenderOptionTable, EveryOptionAskedForItsValueOrRefusingOne)
{
    for (const auto& row : optionTable())
    {
        // A row without a handler only describes an option, so its name is checked to be found and
        // the parsing checks are skipped.
        if (row.handler == nullptr)
        {
            EXPECT_NE (findOption (row.name), nullptr) << row.name << " is described but read by no row";
            continue;
        }
        for (const auto* name : { row.name, row.alias })
        {
            if (name == nullptr)
                continue;
            const std::string option (name);
            // Compares addresses: name and alias must both lead to this very row, not to another
            // with the same content.
            EXPECT_EQ (findOption (option), &row) << option;
            if (row.valueName != nullptr)
            {
                // The option stands last, so no argument is left that could be taken as its value.
                EXPECT_EQ (parseArguments ({ "in.wav", "out.wav", option }).error, option + " needs a value");
            }
            else if (option.rfind ("--", 0) == 0)
            {
                // Only the long spelling is tried with "=1"; a short alias such as -h is passed
                // over.
                EXPECT_EQ (parseArguments ({ option + "=1", "in.wav", "out.wav" }).error, option + " takes no value");
            }
        }
    }
}

// Uses the "--option=value" form with each default, then the bare option at the end of the line,
// where its value is missing.
TEST (RenderOptionTable, EveryParameterOptionSetsItsParameter)
{
    for (const auto& p : kelvo::parameters::table)
    {
        const auto text = parameterValueText (p);
        const auto parsed = parseArguments ({ std::string (p.option) + "=" + text, "in.wav", "out.wav" });
        ASSERT_TRUE (parsed.options) << p.option << ": " << parsed.error;
        // Exactly one setting: parameters that were not named must not appear in the list.
        ASSERT_EQ (parsed.options->parameters.size(), 1u) << p.option;
        const auto& setting = parsed.options->parameters.front();
        EXPECT_EQ (setting.parameterId, p.id);
        EXPECT_EQ (setting.option, p.option);
        EXPECT_EQ (setting.value, p.defaultValue) << p.option << " " << text;
        EXPECT_EQ (setting.text, text);

        EXPECT_EQ (parseArguments ({ "in.wav", "out.wav", p.option }).error, std::string (p.option) + " needs a value");
        EXPECT_EQ (findOption (p.option), nullptr) << p.option << " is read from the parameter table, not the option table";
    }
}

TEST (RenderOptionTable, HelpIsTheTextKelvoRenderHasAlwaysPrinted)
{
    EXPECT_EQ (usageText(), readFile (KELVO_EXPECTED_HELP));
}

// The headings of the page's tagged paragraphs that name an option, as one would type them:
// ".BI \-\-block " N"" is "--block N", ".BR \-h ", " \-\-help" is "-h, --help".
std::vector<std::string> manualPageOptionHeadings (const std::string& page)
{
    std::vector<std::string> headings;
    std::istringstream lines (page);
    bool afterTag = false;
    for (std::string line; std::getline (lines, line);)
    {
        // Looks at the flag left by the previous line before it is updated below, so only a .B,
        // .BI or .BR line directly after .TP counts.
        const bool heading = afterTag && line.size() > 3 && line[0] == '.' && line[1] == 'B';
        afterTag = line == ".TP";
        if (! heading)
            continue;
        // The macro's arguments, quoted or not, joined as the alternating fonts print them.
        std::string text;
        bool quoted = false;
        // Without a space there are no arguments: find gives npos and the loop does not run.
        // Unquoted spaces only separate arguments and are dropped, while quoted ones are kept, so
        // \-\-block " N" is joined to \-\-block N.
        for (size_t i = line.find (' '); i < line.size(); ++i)
        {
            if (line[i] == '"')
                quoted = ! quoted;
            else if (line[i] != ' ' || quoted)
                text += line[i];
        }
        text = std::regex_replace (text, std::regex (R"(\\-)"), "-");
        // Tagged paragraphs about something other than an option do not start with a hyphen and
        // are left out.
        if (text.rfind ("-", 0) == 0)
            headings.push_back (text);
    }
    return headings;
}

TEST (RenderOptionTable, ManualPageDescribesTheOptionsAsTheTableDoesInItsOrder)
{
    std::vector<std::string> expected;
    // The page must list the parameters first and then the option table, each in table order, with
    // an alias before the long name.
    for (const auto& p : kelvo::parameters::table)
        expected.push_back (std::string (p.option) + " " + p.optionValue);
    for (const auto& row : optionTable())
        expected.push_back ((row.alias != nullptr ? std::string (row.alias) + ", " : std::string()) + row.name
                            + (row.valueName != nullptr ? std::string (" ") + row.valueName : std::string()));

    const auto headings = manualPageOptionHeadings (readFile (KELVO_RENDER_MANUAL_PAGE));
    EXPECT_EQ (headings.size(), expected.size());
    // Runs over the shorter list so that a missing or extra heading is still located, and stops at
    // the first mismatch because every later entry could be shifted by it.
    for (size_t i = 0; i < std::min (headings.size(), expected.size()); ++i)
        ASSERT_EQ (headings[i], expected[i]) << "the manual page's option " << i + 1;
}

TEST (RenderOptionTable, ManualPageDocumentsEveryOptionAndNoOther)
{
    // troff writes a hyphen as \- and switches fonts with \fB, \fI, \fR and \fP.
    auto page = std::regex_replace (readFile (KELVO_RENDER_MANUAL_PAGE), std::regex (R"(\\-)"), "-");
    // Font switches have to go before the search: in "\fB--ratio" the letter B would stand right
    // before the hyphens, and the pattern below rejects an option that follows a letter.
    page = std::regex_replace (page, std::regex (R"(\\f[BIRP])"), "");

    std::set<std::string> documented;
    // The second group is the option; the first is the character before it, which must not be a
    // letter, digit or hyphen. -h is the only short option recognised, so a new short alias must
    // be added here or it will be reported as undocumented.
    const std::regex option (R"((^|[^A-Za-z0-9-])(--[a-z][a-z0-9-]*|-h)(?![A-Za-z0-9-]))");
    for (auto match = std::sregex_iterator (page.begin(), page.end(), option); match != std::sregex_iterator(); ++match)
        documented.insert ((*match)[2]);

    const auto table = tableOptions();
    // Checked in both directions, so neither an undocumented option nor one that lingers in the
    // page after its removal gets through.
    for (const auto& name : table)
        EXPECT_TRUE (documented.count (name)) << name << " is read but kelvo-render(1) does not document it";
    for (const auto& name : documented)
        EXPECT_TRUE (table.count (name)) << "kelvo-render(1) documents " << name << ", which the command line does not read";
}
} // namespace
