#pragma once

namespace kelvo::render::fs
{
// Raises this process's soft limit on open files to its hard limit, which any process may do,
// and returns the limit then in force: the most descriptors the process may hold at once.
// Negative where the system sets no such limit that a run could reach (Windows' handles).
long long raiseOpenFileLimit();
} // namespace kelvo::render::fs
