#pragma once

// A multi-stream export: several chosen streams of one movie, each encoded
// by its own settings in the profile or copied unchanged, into one output.

#include "CheckedCalls.h"
#include "HeldTracks.h"
#include "IAVImporter.h"
#include "IAVSource.h"
#include "MultiUtils.h"
#include "StreamStatist.h"
#include "SteadyTime.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CMultiProfile;

namespace Moorland {

class CJobContext;
class IAVExporter;
class IMultiMuxer2;

class CMultiStreamJob
{
public:
    explicit CMultiStreamJob(CJobContext& job);
    // Throws on a failure; state 5 at the end unless cancelled.
    void DoMultiExportExecute();

private:
    // The stream items of the address, else one per stream of the profile.
    void ChooseItems();
    // One stream item per stream of the multi-stream profile, in its order.
    void ItemsFromProfile(::CMultiProfile& multi);
    // Hands the copied streams' headers and sound formats, every stream's
    // facts, the attached files and the chapters within the range to the
    // muxer, and plans what the output holds of them (`movie`: the source's).
    void GiveStreamHeaders(IAVSource2* source, IMultiMuxer2* muxer, MovieInfo* movie);
    // Fails the job where the output lacks a track, a chapter or the
    // timecode its plan keeps, or holds one its plan leaves out, as the
    // finished file reads back.
    void CheckTracks();
    // Adds item `item`'s track to the plan, with the facts its source gives
    // (null: none), and a chapter of the source as the muxer keeps it
    // within `fromMs` to `toMs` (-1: the end).
    void PlanTrack(int item, const StreamFacts* facts, MovieInfo* movie);
    void PlanChapter(const MovieChapter& chapter, int64_t fromMs, int64_t toMs);
    // Fails where the output's chapters (`held`, their titles in `titles`)
    // are not the planned ones, each within a few milliseconds.
    void CheckChapters(const std::vector<MovieChapter>& held, const std::vector<std::string>& titles);
    // Fails the job when the output lacks any of its picture and sound or
    // holds less than the source gives (the movie's streams promise), as
    // `writer` wrote them where it knows, else (no writer: the timecode
    // step wrote the file anew) as the file reads back.
    void CheckOutput(MovieInfo* movie, IAVExporter* writer);
    // Whether every chosen stream is copied, none encoded.
    bool CopiesEveryStream() const;
    // Whether the first picture stream is copied: a trimmed copy then starts
    // at the key picture at or before the range's start.
    bool CopiesPictures() const;
    // One pass over the source into the muxer.
    void DoMultiExport(IAVSource2* source, IMultiMuxer2* muxer, int pass, int passCount);
    // Fills the subtitle pre-read queue with the source's copied subtitle
    // packets, until the end of the source or a cancel.
    void DoPreReadSubtitle(IAVSource2* source, int baseIndex);
    // Where a pass's pictures and sound got to against the job's range: one
    // stray time moves neither.
    struct PassRange
    {
        PassRange(int32_t startMs, int32_t length) : start100ns(int64_t(startMs) * 10000), lengthMs(length) {}
        int64_t start100ns;
        int32_t lengthMs; // -1: to the end
        CSteadyTime video{1000}, audio{1000};
        int64_t firstMs = INT64_MIN;
        bool copiedVideoStarted = false; // a copied key picture was taken
        bool copiedVideoEnded = false;   // copied pictures got past the range
        bool copiesPictures = false;     // the first picture stream is copied
    };
    // Notes a frame read for the statistics and the range, and sets the
    // copied packets' times: false when the frame stays out of the output
    // (before the first key picture, or outside the range).
    bool TakeFrame(const FrameInfo& info, CAVStatist& statist, PassRange& range, bool& copiedTaken, int64_t* reachedMs);
    // Whether a data track's packet lies within the job's range.
    bool WithinRange(const FrameInfo& info, const PassRange& range) const;
    // The subtitles due now: made-up fillers, and in pre-read mode the queued
    // packets the statistics let through.
    void WriteDueSubtitles(CAVStatist& statist, IMultiMuxer2* muxer, int subtitles);

    // What the output is to hold besides its streams' lengths: a track per
    // stream item, in their order (a copied one in its source's codec, each
    // with the language and title its container keeps), the source's
    // chapters within the range on the output's clock, and the timecode of
    // the pictures where the container writes a timecode track of it, and
    // the source's data tracks the container holds.
    struct PlannedChapter
    {
        int64_t startMs = 0;
        int64_t endMs = 0;
        std::string title;
    };
    struct Plan
    {
        std::string muxer;
        std::vector<std::string> profileLanguages; // by item, "" none
        std::vector<PlannedTrack> tracks;
        std::vector<PlannedChapter> chapters;
        std::string timecode;
        std::vector<std::string> dataTracks; // by their kind ("gpmd")
    };

    CJobContext& m_job;
    Plan m_plan;
    std::unique_ptr<SMItemInfo[]> m_items;
    int m_itemCount = 0;
    // The last time of each copied subtitle stream: they never go back.
    std::vector<int64_t> m_lastSubtitleTime;
    // Subtitles read ahead of the other streams; the mode is off at the
    // start of every job.
    CPreReadSubtitle m_preRead;
    bool m_preReadSubtitle = false;
};

} // namespace Moorland
