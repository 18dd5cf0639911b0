#pragma once

// The figures a failure of the media manager carries, written one way.

extern "C" {
#include <libavutil/rational.h>
}

#include <cstdint>
#include <cstdio>
#include <string>

namespace Solvane {

// Seconds as a failure's figure: two decimals, no unit.
inline std::string SecondsFigure(int64_t ms)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(ms) / 1000.0);
    return text;
}

// The same of a time `t` in the time base `tb`.
inline std::string SecondsFigure(int64_t t, AVRational tb)
{
    char text[48];
    std::snprintf(text, sizeof(text), "%.2f", static_cast<double>(t) * av_q2d(tb));
    return text;
}

} // namespace Solvane
