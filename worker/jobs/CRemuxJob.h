#pragma once

// A packet remux: the source's compressed packets written unchanged into
// the profile's container, from the first key frame at the trim start.

#include "CheckedCalls.h"
#include "IAVImporter.h"
#include "HeldTracks.h"
#include "IAVSource.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Moorland {

class CJobContext;
class CJobProfile;
class INoEncodingMuxer;

class CRemuxJob
{
public:
    CRemuxJob(CJobContext& job, CJobProfile& profile);
    // Throws on a failure, a Cancelled failure after a cancel; state 5 at the end.
    void Run();

private:
    // The packet loop into the muxer.
    // A further sound or subtitle stream copied beside the chosen two.
    struct FurtherStream
    {
        int out; // its output stream
    };
    // `furtherOut`: the further streams copied, by source stream id.
    void DoReMux(IAVCompressedSource* source, int videoId, int videoOut, int audioId, int audioOut,
                 const std::map<int, FurtherStream>& furtherOut, INoEncodingMuxer* muxer, bool editLists);
    // The source time (100 ns) that is the output's 0: the in-point, or
    // where `hidesLeadIn` (an edit list hides what lies before 0) the start
    // of the first picture shown from it.
    int64_t TimeZero(IAVCompressedSource* source, bool hidesLeadIn) const;
    // Whether a further stream's packet read from the range's start lies
    // in the job's range.
    bool FurtherInRange(ICompressedFrame* packet) const;
    // Whether a packet lies in the job's range; `videoEnded` and
    // `audioEnded` are set once the pictures or the sound got past it.
    bool InRange(bool video, ICompressedFrame* packet, bool& videoEnded, bool& audioEnded) const;

    // A track the output is to hold: its kind and its source's codec.
    // Fails the job where the output lacks a track it copied or holds one
    // it left out (a data track among them), as the finished file reads back.
    void CheckTracks(const std::vector<PlannedTrack>& planned, const std::string& muxer) const;

    CJobContext& m_job;
    CJobProfile& m_profile;
    int64_t m_frameTicks = 400000; // one picture (100 ns ticks), 25 a second unless told
};

} // namespace Moorland
