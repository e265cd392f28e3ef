#pragma once

#include "render/analysis/LimiterFigures.h"
#include "render/analysis/Loudness.h"
#include "render/analysis/Normalize.h"

#include <optional>

#include <string>
#include <vector>

namespace kelvo::render
{
// One rendered file's loudness, before (INPUT) and after (OUTPUT).
struct LoudnessRow
{
    std::string input, output;
    LoudnessFigures before, after;
    std::optional<Normalization> normalization; // with --normalize
    std::optional<LimiterFigures> limiter;      // with --limit
    std::optional<TargetVerdict> target;        // with --target
    // Lossy output: the format whose decoded file `after` was measured on; null for the rendered audio.
    const char* measuredOn = nullptr;
};

// The header line of --report's CSV, without the line end. With --normalize two columns follow
// the figures: the gain applied and what came of it (target, ceiling, silent, too-short,
// not-measured); the output's figures are then the normalised file's.
// With --limit two more follow, at the end: the limiter's largest reduction and the share of the
// file it reduced, in percent. With --target two more: its name and yes or no (met or missed).
// When any output is lossy, a column says what its figures were measured on (decoded: the
// delivered file decoded; rendered: the audio as rendered), and with --normalize another the
// encoding passes it took.
std::string loudnessCsvHeader (bool normalized = false, bool limited = false, bool targeted = false, bool decoded = false);

// CSV with one row per file, in the order given: names quoted where CSV needs it, figures to
// two decimals (libebur128 resolves finer than EBU's tolerances, and a 0.01 LU step still shows
// up in a comparison), silence as -inf, a measurement libebur128 refused as empty fields.
std::string loudnessCsv (const std::vector<LoudnessRow>&);

class PendingFile;

// Writes the CSV into a file claimed (opened) before the renders began, so that an unwritable
// report fails before any work. putLoudnessCsv leaves the commit to the caller (a single render
// commits its report together with OUTPUT); writeLoudnessCsv commits it: a failed write leaves
// no partial report.
void putLoudnessCsv (PendingFile&, const std::vector<LoudnessRow>&);
bool writeLoudnessCsv (PendingFile&, const std::vector<LoudnessRow>&, std::string& error);

// "before: -18.3 LUFS, LRA 9.1 LU, -0.4 dBTP; after: ..." for the console.
std::string loudnessLine (const LoudnessRow&);
} // namespace kelvo::render
