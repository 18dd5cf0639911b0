#pragma once

#include "SolvaneFF.h"

#include <cstdint>

namespace Solvane {

// The start codes of MPEG-1 and MPEG-2 video that tell the pictures' order.
constexpr uint8_t kMpegPictureStart = 0x00;
constexpr uint8_t kMpegSequenceStart = 0xB3;
constexpr uint8_t kMpegGroupStart = 0xB8;

// Calls `seen(code, temporalReference, type)` for each start code of the
// MPEG-1 or MPEG-2 video bytes `d`, in their order, while it returns true:
// a picture's temporal reference and type (1 I, 2 P, 3 B), 0 for the others.
template <typename Seen> void ScanMpegStarts(const uint8_t* d, int size, Seen seen)
{
    for (int i = 0; d && i + 5 < size; ++i) {
        if (d[i] != 0 || d[i + 1] != 0 || d[i + 2] != 1)
            continue;
        const uint8_t code = d[i + 3];
        const bool picture = code == kMpegPictureStart;
        if (!seen(code, picture ? (d[i + 4] << 2) | (d[i + 5] >> 6) : 0, picture ? (d[i + 5] >> 3) & 7 : 0))
            return;
        i += 3;
    }
}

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
