#pragma once

#include <string>
#include <vector>

namespace kelvo::render
{
// In the batch form each output gets its own plot beside it: --plot's value is appended to the
// output's name without its extension, so "--plot .png" puts "episode-12.png" beside
// "episode-12.flac" and "--plot -levels.png" puts "episode-12-levels.png" there.
std::string plotPathBesideOutput (const std::string& outputPath, const std::string& plotSuffix);

// Outputs that differ only in their extension (episode.wav and episode.flac) would share one
// plot: the error names them; empty when every output's plot is its own.
std::string sharedPlotError (const std::vector<std::string>& outputPaths, const std::string& plotSuffix);
} // namespace kelvo::render
