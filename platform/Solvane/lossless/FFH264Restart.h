#pragma once

// Copied H.264 pictures that follow pictures of another encoder, or start a
// clip, without an IDR picture: an open group starts at an I picture of a
// recovery point, whose frame numbers go on from pictures that are no longer
// there, and whose parameter sets can't be taken up by a decoder but at an
// IDR picture. That I picture is made an IDR one, the frame numbers of the
// pictures copied after it counted from it, and its sequence parameter set
// allows the gaps its left-out leading pictures leave.

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "FFH264Sets.h"

#include <cstdint>
#include <map>
#include <string>

namespace Solvane {

class CH264Restart
{
public:
    // `lengthSize` as the stream's packets have it (0: start codes).
    CH264Restart(const AVCodecParameters* par, int lengthSize);

    // Whether a copy restarting at `packet` needs it made an IDR picture: it
    // holds I slices of a picture that is no IDR one.
    bool NeedsIdr(const AVPacket* packet);
    // The packet of a restart made an IDR picture, and the frame numbers of
    // later pictures counted from it; an empty string when it can't be read.
    std::string MakeIdr(const AVPacket* packet);
    // A packet copied after a restart, its frame numbers counted from the
    // restart; empty when nothing changes.
    std::string Renumber(const AVPacket* packet);
    // A sequence parameter set as a restart's pictures need it: the leading
    // pictures of the open group, left out, leave gaps in the frame numbers,
    // which the set then allows; the unit unchanged when it can't be read.
    std::string AllowingGaps(const std::string& unit) const;
    // Pictures of another encoder come next: the numbers start over at the
    // next restart.
    void Reset() { m_active = false; }
    // Whether the pictures copied now follow a restart made an IDR picture.
    bool Active() const { return m_active; }

private:
    using Sequence = H264Sets::Sequence;
    using Picture = H264Sets::Picture;
    void Learn(const std::string& unit);
    std::string Rewrite(const AVPacket* packet, bool toIdr);
    bool RewriteSlice(const std::string& unit, bool toIdr, std::string& out);
    int SliceFrameNum(const std::string& unit);

    int m_lengthSize = 0;
    std::map<int, Sequence> m_sequences;
    std::map<int, Picture> m_pictures;
    bool m_active = false;
    uint32_t m_shift = 0; // subtracted from the source's frame numbers
};

} // namespace Solvane
