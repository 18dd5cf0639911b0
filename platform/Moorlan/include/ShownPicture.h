#pragma once

// Which picture is shown at a time: the one rule of the players, the
// transcode and both lossless cuts, so that an output starts with the
// picture the paused player shows at its in-point.
//
// The picture shown at a time is the one whose display span holds it: the
// last picture that starts at or before it. Times are whole milliseconds,
// as trims, seeks and the players' clocks count them; a picture starts at
// its own time rounded to the nearest millisecond, as every source hands
// its pictures out.

#include <cstdint>

namespace Moorland {

// Whether a picture starting at `pictureMs` may be the one shown at `atMs`:
// it is, unless a later picture starts at or before `atMs` as well.
inline bool StartsByTime(int64_t pictureMs, int64_t atMs)
{
    return pictureMs <= atMs;
}

} // namespace Moorland
