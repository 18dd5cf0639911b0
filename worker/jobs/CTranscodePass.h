#pragma once

// One pass of a transcode: frames read from the source go to the encoding
// muxer, on this thread or through a frame queue to an encoding thread,
// until the end of the source, the trim end, a cancel or a byte limit.
// Used by the direct transcode and by each part of a split.

#include "CAVEncodingThread.h"

#include <cstdint>

namespace Moorland {

class CJobContext;
class IAVSource;
class IEncodingMuxer;
class IRawAudioFrame;
class IRawVideoFrame;

class CTranscodePass
{
public:
    static const uint64_t kNoLimit = ~uint64_t(0);

    // What earlier parts of a split wrote: counted into the progress figures.
    // And where the job's range starts on the source's clock (ms), taken in
    // the first part: every part's trim end counts from there.
    struct Carried
    {
        uint64_t bytes = 0;
        uint32_t ms = 0;
        int rangeFirstMs = kUnknownMs;
    };
    static const int kUnknownMs = -2147483647 - 1;

    CTranscodePass(CJobContext& job, IAVSource* source, int videoId, int audioId, IEncodingMuxer* muxer);

    // Runs pass `pass` of `passCount`, beginning the muxer's writing
    // itself. Throws on a failure; a cancel ends the pass without one. With a
    // byte limit the pass ends once the output reached it and its streams
    // are level (each handed on up to where the other's last frame starts,
    // or ended); the output's bytes and milliseconds are then added to
    // `carried`, which the next part of a split starts from.
    void DoExport(int pass, int passCount, uint64_t byteLimit = kNoLimit, Carried* carried = nullptr);
    // Whether the last run handed any frame to its output (a part begun at
    // the source's end or past the range reads none).
    bool ReadFrames() const { return m_readFrames; }
    // Whether the last run ended at the end of the job's range: a split has
    // no further part then.
    bool RangeEnded() const { return m_rangeEnded; }

private:
    // The frame loop; throws on a failure.
    void Loop(int pass, int passCount, uint64_t byteLimit, Carried* carried, CFramesQueue* queue,
              CAVEncodingThread* thread);
    // Hands the frames of one read to the output, the earlier one first: the
    // first frame written sets where a later part of a split starts.
    void HandOver(IRawVideoFrame* video, IRawAudioFrame* audio, CFramesQueue* queue, CAVEncodingThread* thread);

    CJobContext& m_job;
    IAVSource* m_source;
    int m_videoId;
    int m_audioId;
    IEncodingMuxer* m_muxer;
    bool m_readFrames = false;
    bool m_rangeEnded = false;
};

} // namespace Moorland
