#pragma once

#include "render/files/SystemNames.h"

#include <juce_core/juce_core.h>

#include <string>

namespace kelvo::render
{
// A path from the command line, relative to the folder the tool was started in.
inline juce::File resolvePath (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (fs::pathFromBytes (path));
}

// A path from the command line as messages print it: bytes that are not UTF-8 as "\xNN".
inline std::string printableArgument (const std::string& path)
{
    return fs::printablePath (fs::pathFromBytes (path));
}

// A file's full path in quotes, as messages name it: bytes of a name that are not UTF-8 as "\xNN".
inline std::string quoted (const juce::File& file)
{
    return "'" + fs::printablePath (fs::nameOf (file).getFullPathName()) + "'";
}
} // namespace kelvo::render
