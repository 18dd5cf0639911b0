#pragma once

#include "SolvaneFF.h"

#include <cstdint>

namespace Solvane {

// MPEG-1 and MPEG-2 pictures whose times a writer stamped in the order they
// are stored instead of the order they are shown (VLC's transport stream
// writer, given an elementary stream): an I or P picture carries a time at
// or before the B-pictures stored after it, which are shown before it. A
// decoder or an encoder fed those times puts pictures out of place or
// refuses them. Their times are given again from the pictures' own headers:
// a group of pictures numbers its pictures in showing order (the temporal
// reference), so each shows at its group's first stored place plus its
// number, one picture's span apart from the stream's first shown picture.
// Whether a file is stamped so is PicturesStampedAsStored's to say
// (PacketTimes.h). Times counted from the stream's start hold only for
// pictures read on from it: a reader of such a file seeks to its start.
class CStoredOrderTimes
{
public:
    // `first`: the time of the stream's first shown picture; `ticks`: one
    // picture's span (both in the stream's time base).
    CStoredOrderTimes(int64_t first, int64_t ticks) : m_first(first), m_ticks(ticks) {}

    // The stream is read again from its first picture.
    void Restart();
    // Gives the next stored picture's packet its showing time, and a
    // decoding time one picture's span before its stored place.
    void Retime(AVPacket* packet);

private:
    int64_t m_first;
    int64_t m_ticks;
    int64_t m_read = 0;       // pictures read since the stream's start
    int64_t m_groupStart = 0; // the stored place of the group's first picture
    bool m_groupHeaders = false;
};

} // namespace Solvane
