#pragma once

#include <cstdio>
#include <cstdlib>

namespace fuzzsupport
{
[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    std::abort();
}
} // namespace fuzzsupport
