#pragma once

namespace kelvo::render
{
// What kind of thing went wrong, so that a caller can tell a request that cannot be rendered as
// asked (the command line maps it to its usage exit code) from files or audio that failed.
enum class ErrorKind
{
    none,
    request,
    failure
};
} // namespace kelvo::render
