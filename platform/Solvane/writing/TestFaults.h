#pragma once

// The tests' door to a muxer that leaves out or adds to what it was given,
// so that a job's end check can be seen to catch it: the environment
// variable `door` holds "<fault>[:<n>]". Unset in every real run.

#include <cstdlib>
#include <string>

namespace Solvane {

// Whether the door names `fault` (and, where `n` is 0 or more, that `n`).
inline bool TestFault(const char* door, const char* fault, int n = -1)
{
    const char* text = std::getenv(door);
    if (!text)
        return false;
    const std::string value(text);
    const size_t colon = value.find(':');
    if (value.substr(0, colon) != fault)
        return false;
    return n < 0 || (colon != std::string::npos && std::atoi(text + colon + 1) == n);
}

} // namespace Solvane
