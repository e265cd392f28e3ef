#pragma once

#include "kelvo-render/Options.h"
#include "processor/ParameterTable.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvo::render
{
// What the options read so far leave for the checks across options, once all are read.
struct ParseState
{
    Options options;
    std::vector<std::string> positional;
    std::optional<double> trueCeiling; // --true-peak-max, which needs --normalize beside it
};

// A command line that cannot be read: one line, without the program name.
struct UsageError
{
    std::string message;
};

// Sets what one option says, or throws UsageError. name is the option as written on the
// command line; value is empty for a switch.
using OptionHandler = void (*) (ParseState&, std::string_view name, const std::string& value);

// Where --help lists an option.
enum class UsageSection
{
    options,
    batch
};

// One option as the command line reads it and as --help and the manual page describe it.
struct OptionRow
{
    const char* name;
    const char* alias;     // a second spelling ("-h"), or null
    const char* valueName; // null: a switch, which takes no value
    // Null: the row describes, for its section, an option an earlier row reads.
    OptionHandler handler;
    // Its lines for --help, which indents all but the first. Null: named with the other
    // options without help text on the section's last line.
    const char* help;
    UsageSection section;
};

// Every option but the parameters' (those come from the parameter table), in --help's order.
const std::vector<OptionRow>& optionTable();

// The row that reads the option so spelt, or null when no option is.
const OptionRow* findOption (std::string_view name);

// "a, b or c", as messages offer a choice.
std::string listOfChoices (const std::vector<std::string>&);

// The parameter that option sets, or null when none does.
const parameters::Parameter* findParameterOption (std::string_view name);

// The parameter's option's reading of a value, in the parameter's own units; throws UsageError.
ParameterSetting parseParameterValue (const parameters::Parameter&, const std::string& text);
} // namespace kelvo::render
