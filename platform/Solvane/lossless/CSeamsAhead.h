#pragma once

// The pictures encoded again at the cuts of a lossless output of many
// clips, encoded ahead of the copy on the processors it leaves idle. Each
// seam depends only on its own source pictures, so scouts read the later
// clips on threads of their own, each through its own opening of the
// clip's file, as the copy will, and encode the seams they meet; the copy,
// meeting the same seam, takes what a scout encoded instead of encoding it
// again (or waits for the scout encoding it). A seam is taken only where
// the copy asks for exactly the pictures, range and lag the scout encoded:
// the output is the same as where the copy encodes every seam itself.

#include "CFFClipRange.h"
#include "CFFSeamEncoder.h"
#include "FFOwners.h"

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Solvane {

class CSeamsAhead
{
public:
    // Scouts `clips` from the second on (the copy begins with the first),
    // each opened through `opened` (the job's opening of its file, or null),
    // on up to `threads` threads, at most that many clips ahead of the copy.
    CSeamsAhead(const std::vector<CopyClipRange>& clips, bool exact, std::vector<const CKernelSampleCopy*> opened,
                unsigned threads);
    // Stops the scouts; a seam being encoded is finished first.
    ~CSeamsAhead();
    CSeamsAhead(const CSeamsAhead&) = delete;
    CSeamsAhead& operator=(const CSeamsAhead&) = delete;

    // The scouts for an output of these clips on this machine: threads for
    // the processors the process may use, less the copy's own; none where
    // the clips hold no cut to encode again or one processor is all there is.
    static std::unique_ptr<CSeamsAhead> For(const std::vector<CopyClipRange>& clips, bool exact,
                                            std::vector<const CKernelSampleCopy*> opened);

    // The copy has come to clip `index`.
    void Reached(size_t index);

    // CFFSeamEncoder::Encode of the seam, by `encoder` (of the clip's
    // file `path`) or taken from a scout. `scout`: asked by a scout, which
    // gives the seam up where the copy or another scout has it already.
    std::vector<FF::PacketPtr> Encode(CFFSeamEncoder& encoder, const std::string& path,
                                      const std::vector<AVPacket*>& packets, int64_t from, int64_t to, int64_t delay,
                                      int64_t* end, bool scout);

private:
    enum class SeamState {
        Encoding, // by a scout
        Ready,    // encoded by a scout, not yet taken
        Failed,   // the scout's encoding failed: the copy meets the failure itself
        Taken,    // the copy has it, or encodes it itself
    };
    struct Seam
    {
        SeamState state = SeamState::Encoding;
        std::vector<FF::PacketPtr> packets;
        int64_t end = 0;
    };

    void Scout();
    void ScoutClip(size_t index);
    bool Stopping();

    std::vector<CopyClipRange> m_clips;
    bool m_exact;
    std::vector<const CKernelSampleCopy*> m_opened;
    size_t m_window;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stop = false;
    size_t m_reached = 0;
    size_t m_nextScouted = 1;
    std::map<std::string, Seam> m_seams;
    std::vector<std::thread> m_threads;
};

} // namespace Solvane
