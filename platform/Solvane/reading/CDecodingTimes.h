#pragma once

// Decoding times for packets whose container gives none (Matroska's pictures
// with B-frames, raw streams), as the ffmpeg program makes them: the first
// picture's showing time less the stream's reordering delay, then one
// picture's length after the one before. Sound decodes when it shows. The
// pictures of a raw HEVC stream, which hold no time at all, are also shown
// where their order in the stream puts them (CPictureOrder).

#include "CPictureOrder.h"

#include <cstdint>
#include <map>
#include <memory>

extern "C" {
#include <libavformat/avformat.h>
}

namespace Solvane {

class CDecodingTimes
{
public:
    // Gives `packet` (of `st`) a decoding time when it has none.
    void Guess(AVPacket* packet, const AVStream* st);
    // After a seek: the next packets start anew.
    void Clear()
    {
        m_next.clear();
        m_order.clear();
    }

private:
    // A picture of a raw stream, without any time, `step` long: both its
    // times from its place in the stream; false when it can't be placed.
    bool PlaceRaw(AVPacket* packet, const AVStream* st, int64_t step);

    std::map<int, int64_t> m_next; // stream index -> the next packet's decoding time
    std::map<int, std::unique_ptr<CPictureOrder>> m_order;
};

} // namespace Solvane
