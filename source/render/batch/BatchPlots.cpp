/*
 * Derives an output's plot path by putting a suffix in place of its extension, and reports the
 * first two outputs that would share one.
 */
#include "render/batch/BatchPlots.h"

#include <map>

namespace kelvo::render
{
std::string plotPathBesideOutput (const std::string& outputPath, const std::string& plotSuffix)
{
    const auto slash = outputPath.find_last_of ('/');
    const auto nameStart = slash == std::string::npos ? 0 : slash + 1;
    // The last dot may belong to a folder: in "mix.v2/take" it is at 3, before nameStart at 7, so
    // the whole path is kept as the stem.
    const auto dot = outputPath.find_last_of ('.');
    // A leading dot names a hidden file, not an extension.
    const auto stemEnd = dot == std::string::npos || dot <= nameStart ? outputPath.size() : dot;
    return outputPath.substr (0, stemEnd) + plotSuffix;
}

std::string sharedPlotError (const std::vector<std::string>& outputPaths, const std::string& plotSuffix)
{
    std::map<std::string, std::string> owners;
    for (const auto& output : outputPaths)
    {
        const auto plot = plotPathBesideOutput (output, plotSuffix);
        const auto [where, added] = owners.emplace (plot, output);
        if (! added)
            return "--plot: '" + where->second + "' and '" + output + "' would both be drawn to '" + plot + "'";
    }
    return {};
}
} // namespace kelvo::render
