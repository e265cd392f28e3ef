#pragma once

#include "render/files/ProcessStamp.h"

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

namespace kelvo::render
{
// Temporary files carry their run in their names, so that what a killed run left (SIGKILL, the
// OOM killer, a power cut: nothing of the run could clean up) can be told from a live run's
// files and from anything else, and removed by a later run in the same folder.

// The end of a temporary file's hidden name: ".kelvo-render-", the owning run's process id, start
// time and machine, a random part, then SUFFIX (".tmp"): ".kelvo-render-4242-1a2b3c-9f8e7d6c-0123abcd.tmp".
juce::String temporaryTag (juce::Random&, const char* suffix);

// The run a file name says made it, when the name is unmistakably a temporary file's.
std::optional<fs::ProcessStamp> ownerOfTemporary (const juce::String& fileName);

// Removes the temporary files in FOLDERS whose run has certainly ended. Returns one line for the
// run ("removed 2 temporary files (148.0 MB) left in '...' by runs that ended before removing
// them"), empty when none.
std::string removeDebris (const std::vector<juce::File>& folders);
} // namespace kelvo::render
