#pragma once

namespace kelvo::render::fs
{
// Raises this process's soft limit on open files to its hard limit, which any process may do,
// and returns the limit then in force: the most descriptors the process may hold at once (on
// Windows, the C library's fixed number). Negative when there is no limit.
long long raiseOpenFileLimit();
} // namespace kelvo::render::fs
