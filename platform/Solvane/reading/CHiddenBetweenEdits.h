#pragma once

// An MP4 or MOV whose edit list shows several stretches of its media one
// after another (an editor's cut that kept every sample) has its demuxer
// hand on, about the start of each later stretch, samples flagged hidden:
// the last of the stretch before it, and the sound and pictures a decoder
// takes in before the stretch starts, stamped among the times of the
// stretch before. A player decodes them and shows none; a copy, which
// decodes nothing, leaves them out, or they would play there, out of
// their place. The samples hidden before a stream's first shown one (an
// AAC priming frame, the pictures before an in-point) are no part of this:
// a copy hides them again by its own edit list, as ever.

#include "SolvaneFF.h"

#include <cstdint>
#include <vector>

namespace Solvane {

class CHiddenBetweenEdits
{
public:
    // The streams of `ctx` whose edit list shows several stretches and
    // whose index holds hidden samples after their first shown one; none
    // for a file of another container. Puts the reading position back.
    explicit CHiddenBetweenEdits(const AVFormatContext* ctx);

    // Whether any stream has such samples.
    bool Any() const { return m_any; }
    // Whether `packet` is one of them, to be left out of a copy.
    bool Hidden(const AVPacket* packet) const;

private:
    // Per stream: the decoding time of its first shown sample, where hidden
    // ones follow it (AV_NOPTS_VALUE elsewhere).
    std::vector<int64_t> m_firstShown;
    bool m_any = false;
};

} // namespace Solvane
