#pragma once

// The player's threads' shared measures, and where they report trouble.

#include "Basilvo/QuentaLogger.h"

#include <chrono>
#include <cstddef>

namespace Pellino {

// How far the reader reads ahead of the clock, and its bounds in pictures
// and sound blocks: enough for the sound device's buffer, little memory.
constexpr double READ_AHEAD_MS = 1000;
constexpr size_t MIN_PICTURES = 3;
constexpr size_t MAX_PICTURES = 40;
// Queued pictures hold at most about this many bytes: a second of 4K
// pictures would be most of a gigabyte, each buffer of it fresh pages to
// fault in while the queue first fills; HD pictures stay within the count.
constexpr size_t MAX_PICTURE_BYTES = size_t(192) << 20;
constexpr size_t MAX_SOUNDS = 600;
// Seeks and steps wait this long for their picture before they give up.
constexpr auto SHOW_WAIT = std::chrono::seconds(20);
// A reader this many pictures behind the clock has the source leave out
// pictures nothing is decoded from, until it is this many ahead again.
constexpr double CATCH_UP_BEHIND = 2;
constexpr double CATCH_UP_AHEAD = 8;
// A reader fewer than this many pictures ahead of the clock while playing
// has the source decode its B pictures without their loop filter, until it is
// the second figure ahead again (a queue of 4K pictures holds about seven):
// the step before leaving pictures out, which keeps every picture, a little
// blockier. Paused, the picture on screen is decoded again whole.
constexpr double LIGHTER_AHEAD_BELOW = 3;
constexpr double LIGHTER_AHEAD_ABOVE = 6;
// A reader this far behind the clock is beyond what leaving out pictures
// makes up: when the source's next key picture is due already, it goes on
// from there, and the pictures before it, which would only be shown late or
// dropped, are not decoded.
constexpr double SKIP_TO_KEY_BEHIND_MS = 1000;
// Pictures kept from before the one on screen, for the frame strip.
constexpr size_t BEHIND_CACHE = 16;
// The longest the clock waits at a start for the device's first report.
constexpr auto DEVICE_HOLD = std::chrono::milliseconds(600);

inline void LogWarning(const char* what)
{
    if (IQuentaLogger* logger = GetQuentaLogger())
        logger->Log(LOG_WARN, "Pellino", what, nullptr, 0);
}

} // namespace Pellino
