/*
 * Formats loudness results as a CSV report and as console lines. loudnessCsv first scans all rows
 * to see which optional column groups are needed, has loudnessCsvHeader name them, then writes
 * each row with the same groups in the same order. A row lacking a group's data still writes its
 * separators, so the columns stay aligned. The CSV goes into a PendingFile, committed here only by
 * writeLoudnessCsv.
 */
#include "render/analysis/LoudnessReport.h"

#include "render/files/PendingFile.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace kelvo::render
{
namespace
{
std::string csvField (const std::string& text)
{
    // Only a comma, quote or line break forces quoting; other names pass unchanged.
    if (text.find_first_of (",\"\r\n") == std::string::npos)
        return text;

    std::string quoted = "\"";
    for (const char c : text)
    {
        // Quotes inside a quoted field are doubled: a "b", c becomes "a ""b"", c".
        if (c == '"')
            quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

std::string csvNumber (double value)
{
    if (std::isinf (value))
        return value < 0 ? "-inf" : "inf";
    char text[32];
    std::snprintf (text, sizeof (text), "%.2f", value);
    return text;
}

std::string csvFigures (const LoudnessFigures& f)
{
    // Empty fields: a spreadsheet then shows no figure rather than a plausible 0.
    if (f.refused)
        return ",,";
    // Three fields with no leading comma; the caller puts the separator in front.
    return csvNumber (f.integratedLufs) + "," + csvNumber (f.rangeLu) + "," + csvNumber (f.truePeakDbtp);
}
} // namespace

std::string loudnessCsvHeader (bool normalized, bool limited, bool targeted, bool decoded)
{
    // The order of these groups must match the order in which loudnessCsv appends them, or figures
    // end up under the wrong heading.
    return std::string ("input,output,input_integrated_lufs,input_range_lu,input_true_peak_dbtp,"
                        "output_integrated_lufs,output_range_lu,output_true_peak_dbtp")
           + (normalized ? ",normalize_gain_db,normalize_result" : "") + (limited ? ",limit_largest_reduction_db,limit_share_percent" : "")
           + (targeted ? ",target,target_met" : "") + (decoded ? ",output_measured" : "")
           + (decoded && normalized ? ",normalize_passes" : "");
}

std::string loudnessCsv (const std::vector<LoudnessRow>& rows)
{
    // One row with a value is enough to give the whole table the column.
    const bool normalized = std::any_of (rows.begin(), rows.end(), [] (const auto& row) { return row.normalization.has_value(); });
    const bool limited = std::any_of (rows.begin(), rows.end(), [] (const auto& row) { return row.limiter.has_value(); });
    const bool targeted = std::any_of (rows.begin(), rows.end(), [] (const auto& row) { return row.target.has_value(); });
    const bool decoded = std::any_of (rows.begin(), rows.end(), [] (const auto& row) { return row.measuredOn != nullptr; });
    std::string csv = loudnessCsvHeader (normalized, limited, targeted, decoded) + "\n";
    for (const auto& row : rows)
    {
        csv += csvField (row.input) + "," + csvField (row.output) + "," + csvFigures (row.before) + "," + csvFigures (row.after);
        // The fallback's two commas are two empty fields here, because the leading separator is
        // part of this group, unlike in csvFigures.
        if (normalized)
            csv += row.normalization ? "," + csvNumber (row.normalization->gainDb) + "," + normalizationOutcomeName (row.normalization->outcome)
                                     : std::string (",,");
        // The share is stored as a fraction: 0.013 is written as 1.30.
        if (limited)
            csv += row.limiter ? "," + csvNumber (row.limiter->largestReductionDb) + "," + csvNumber (100.0 * row.limiter->limitedShare)
                               : std::string (",,");
        if (targeted)
            csv += row.target ? "," + csvField (row.target->name) + "," + (row.target->met ? "yes" : "no") : std::string (",,");
        // Never empty: a row without measuredOn reads "rendered".
        if (decoded)
            csv += row.measuredOn != nullptr ? ",decoded" : ",rendered";
        // Passes come last and need both groups; a row without normalization adds a single comma
        // for its one empty field.
        if (decoded && normalized)
            csv += row.normalization ? "," + std::to_string (row.normalization->passes) : std::string (",");
        csv += "\n";
    }
    return csv;
}

void putLoudnessCsv (PendingFile& pending, const std::vector<LoudnessRow>& rows)
{
    const auto csv = loudnessCsv (rows);
    auto stream = pending.createStream();
    stream->write (csv.data(), csv.size());
}

bool writeLoudnessCsv (PendingFile& pending, const std::vector<LoudnessRow>& rows, std::string& error)
{
    putLoudnessCsv (pending, rows);
    // The result is commit's own, and commit also receives error.
    return pending.commit (error);
}

std::string loudnessLine (const LoudnessRow& row)
{
    // With measuredOn set to "MP3" the second half begins "; after (the decoded MP3) ", otherwise
    // just "; after ".
    const auto after = row.measuredOn != nullptr ? "; after (the decoded " + std::string (row.measuredOn) + ") " : std::string ("; after ");
    return row.output + ": loudness before " + describeLoudness (row.before) + after + describeLoudness (row.after);
}
} // namespace kelvo::render
