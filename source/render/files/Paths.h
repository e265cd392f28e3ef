#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace kelvo::render
{
// A path from the command line, relative to the folder the tool was started in.
inline juce::File resolvePath (const std::string& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (juce::String::fromUTF8 (path.c_str()));
}

// A file's full path in quotes, as messages name it.
inline std::string quoted (const juce::File& file)
{
    return "'" + file.getFullPathName().toStdString() + "'";
}
} // namespace kelvo::render
