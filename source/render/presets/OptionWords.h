#pragma once

#include "processor/ParameterTable.h"

#include <string>
#include <vector>

namespace kelvo::render
{
// The words kelvo-render's options, the preset files and --list-params use for values: lower
// case, whatever case they were typed or named in.
std::string lowerCase (std::string text);

// A number as the options, the presets and the listings write it (printf's %g).
std::string numberText (float value);

// A choice parameter's choices as its option takes them.
std::vector<std::string> choiceWords (const parameters::Parameter&);

// The value as the parameter's option would be given it: a choice's word, on or off, or the number.
std::string optionValueText (const parameters::Parameter&, float value);
} // namespace kelvo::render
