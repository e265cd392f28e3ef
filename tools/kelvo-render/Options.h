#pragma once

#include "KelvoVersion.h"
#include "render/RenderError.h"
#include "render/RenderRequest.h"

#include <optional>
#include <string>
#include <vector>

namespace kelvo::render
{
inline constexpr const char* toolName = "kelvo-render";
inline constexpr const char* toolVersion = kelvo::version;

// Exit codes are part of the interface: scripts tell a bad command line from a failed render.
enum ExitCode
{
    exitOk = 0,
    exitFailure = 1,
    exitUsage = 2,
    // Stopped by a signal: 128 + its number, as shells report it; SIGINT's when none is known.
    exitInterrupted = 130
};

enum class Action
{
    render,
    help,
    version,
    listParams,
    listPresets,
    listTargets
};

// The command line's words as one action and, for a render, its request.
struct Options : RenderRequest
{
    Action action = Action::render;
};

// The exit code for an error of that kind.
int exitCodeFor (ErrorKind);

struct ParseResult
{
    std::optional<Options> options;
    std::string error; // set when options is empty: one line, without the program name
};

// args excludes the program name.
ParseResult parseArguments (const std::vector<std::string>& args);

std::string usageText();

// Strict number parsing: the whole text must be one finite number; no locale, no units.
std::optional<double> parseNumber (const std::string& text);
} // namespace kelvo::render
