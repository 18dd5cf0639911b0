#pragma once

// The one demuxer of the media manager. Every source (decoding, packets,
// multi-stream) and the exporter's stream copy read files through it, so the
// end of a file, a failure and a seek mean the same thing everywhere.
//
// What a user of it may rely on:
// - Construction opens and probes the file and throws a CBaseException whose
//   text carries the real cause (missing, empty, a folder, no media, too many
//   open files …). Every long FFmpeg call checks a stop flag through the
//   interrupt callback: Stop() from any thread makes the running and every
//   later call fail with "Stopped".
// - Use() lists the streams wanted; the demuxer itself drops the others.
// - Read() answers Packet, End or Failed. End is only the real end of the
//   data: an I/O error, a remainder the demuxer cannot read, or data that
//   stops well short of what the file's own header promises (a cut file) is
//   Failed, with an error (file, time reached, FFmpeg's text) kept until the
//   next seek. Packets read before the failure were all handed out.
// - Seek() moves to a key frame at or before a time; SeekWithBackoff() is the
//   one policy for coming again from earlier when the landing is too late.
// - FFmpeg's own messages about this file go to the log naming the file.

#include "CBaseException.h"
#include "CStoredOrderTimes.h"
#include "CTimeRestarts.h"
#include "FFOwners.h"
#include "Failure.h"
#include "SolvaneFF.h"

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Solvane {

// The length of a stream as its container states it (its time base), from
// the stream's own header, count or tag; AV_NOPTS_VALUE when the container
// says none (a guess from the bit rate is none).
int64_t PromisedDuration(const AVFormatContext* ctx, const AVStream* st);
// Whether the stream's promised length is where it ends on the file's
// clock, not how long it lasts: ASF's one play length of the file, and
// Matroska's length tag as the ffmpeg program writes it. The
// statistics tags mkvmerge writes hold the stream's own length instead,
// from its first to its last time, as does a length the container states;
// the ffmpeg program copies those along but writes its own length tag.
bool StatedLengthIsEnd(const AVFormatContext* ctx, const AVStream* st);

// Whether the format's header states a length before the data is written
// (WAV, AIFF, ASF): such a length may fall short of the data or exceed it.
bool HeaderLengthIsGuess(const AVFormatContext* ctx);

// An AVI's stream header may state where its stream starts (a recording
// whose sound or pictures begin late): FFmpeg stamps the stream's packets
// from there on, yet gives the stream the start 0. Gives each such stream
// the time of its first packet as its start, and the file the length its
// streams then reach, so that every reader of the file (decoding, copies,
// trims, the library's facts) sees the same start. Refuses a file whose
// times are damaged anywhere (RefuseDamagedPacketTimes), or whose headers
// place its data past its end. Call it on every context opened on a file,
// after its streams were read.
void TakeHeaderStarts(AVFormatContext* ctx);

// A program stream (a DVD's VOB) stamps a picture only where a packet of
// the stream starts with it: the reader is asked to give every other
// picture the showing time its decoding order implies, as the ffmpeg
// program does when asked (-fflags +genpts). Call it on every context
// opened on a file, before its packets are read.
void AskEveryPictureATime(AVFormatContext* ctx);

// Whether packets read after a byte seek carry the times of their place in
// the file (Matroska, FLV, Ogg, MPEG streams), not times counted from the
// place reading began.
bool TimesSurviveByteSeek(const AVFormatContext* ctx);

// What tells that a file's data stops well before the length its header
// states (a cut download or copy, or one that took its room at full size
// and holds only zeros from where it stopped, which the failure names): a
// FailureKind::SourceCut with where the data ends and the length its
// header states, or a SourceTimesDamaged where its times step back before
// its end; none when it reaches its end or a cheap look can't tell. Looks
// only at the index and the last stretch of the file's data, never
// decodes. The look goes through the reader's bytes and puts them back
// (ProbedBytes.h); where the last packets must be read by a demuxer and no
// second one over those bytes is had, it moves the read position, and then
// sets *moved.
using CutFound = std::optional<QuentaBased::Failure>;
CutFound DataCutShort(AVFormatContext* ctx, bool* moved = nullptr);

// Where stream `i` ends as its header states (MP4 and MOV, Matroska, FLV),
// in ms from the stream's start; -1 when it states nothing.
int64_t HeaderEndMs(const AVFormatContext* ctx, unsigned i);

// The check of every reader of a file's packets: a packet stamped far past
// where its header says its stream ends, leaping from the times read before
// it (`reached`, the end of its stream's packets read so far, its time
// base; AV_NOPTS_VALUE when none was), or far before its start (a stray
// time, a damaged offset table). Answers the damage as a failure of its
// stream's times (the file not yet named), or nothing when they are not
// damaged, so that no job is given a length the data does not have.
std::optional<QuentaBased::Failure> StrayTimeFailure(const AVFormatContext* ctx, const AVPacket* packet,
                                                     int64_t reached);
// Moves `reached` on to the end of `packet`, when that lies later.
void NotePacketEnd(const AVPacket* packet, int64_t& reached);

class CFFDemuxer
{
public:
    enum class ReadResult { Packet, End, Failed };

    // Opens the file `path` names; with `io`, reads it through `io`
    // instead (a file already open: the caller's, kept while this lives).
    explicit CFFDemuxer(const std::string& path, AVIOContext* io = nullptr);
    ~CFFDemuxer();
    CFFDemuxer(const CFFDemuxer&) = delete;
    CFFDemuxer& operator=(const CFFDemuxer&) = delete;

    const std::string& Path() const { return m_path; }
    AVFormatContext* Context() const { return m_ctx.get(); }
    unsigned StreamCount() const { return m_ctx->nb_streams; }
    // Throws when the index is not a stream of the file (it changed since
    // it was probed).
    AVStream* Stream(int index) const;

    // Streams read from now on; the others are discarded.
    void Use(const std::vector<int>& indexes);
    // Sets the movie start (AV_TIME_BASE units) times are counted from in
    // error texts.
    void SetOrigin(int64_t origin) { m_origin = origin; }
    // Where each stream ended when its file was opened (its time base, one
    // entry a stream, AV_NOPTS_VALUE unknown): found from the last packets
    // of a file that states no length of its own. The end of the data is
    // measured against it as against a length the header states.
    void SetStatedEnds(const std::vector<int64_t>& ends) { m_statedEnds = ends; }
    int64_t Origin() const { return m_origin; }
    // Whether stream `index` is sound whose times count its bytes (an AVI
    // stream stored by its bytes): they place its frames only on average
    // (CFramePlacer::FollowOn).
    bool SoundCountedByBytes(int index) const
    {
        return index >= 0 && static_cast<size_t>(index) < m_countedByBytes.size() &&
               m_countedByBytes[static_cast<size_t>(index)];
    }

    ReadResult Read(AVPacket* packet);
    bool Failed() const { return m_failed; }
    // Throws the recorded failure; nothing when there is none.
    void ThrowIfFailed() const;

    // Moves to the key frame of stream `index` at or before `ts` (its time
    // base), or with `fromFileStart` to the start of the file: of every
    // stream read, also of one stored ahead of stream `index`. Clears a
    // recorded failure. Throws when the file can't seek at all.
    void Seek(int index, int64_t ts, bool fromFileStart, uint32_t ms);

    // The back-off policy of every seek: `tryOnce(backoffMs, fromFileStart)`
    // seeks `backoffMs` before the target and answers whether the landing
    // was good; a late landing is tried again 1, 4 and 16 s earlier, and at
    // last from the file start, whose landing is always taken.
    static void SeekWithBackoff(uint32_t ms, const std::function<bool(int64_t, bool)>& tryOnce);

    // Any thread: makes FFmpeg's running and later calls on this file give up.
    void Stop() { m_stop.store(true); }
    bool Stopped() const { return m_stop.load(); }
    // FFmpeg's calls on this file give up (as after a stop) once the
    // calling thread has spent `seconds` of processor time from now in
    // them, or ten times as long has passed (a stalled disk); 0 lifts the
    // limit. A look at a file's end that only damage makes long must not
    // hold the one who waits for it, and a busy machine gets as far in the
    // file as a quiet one.
    void GiveUpAfter(double seconds);

private:
    static int Interrupt(void* opaque);
    // Opens the file and reads its streams' descriptions.
    FF::InputFormatPtr OpenContext();
    // Opens the file again, to be read from its start with the streams used.
    void ReadFromStart();
    // Fails the reading with a FailureKind::SourceUnreadable; `what` is its
    // "reading" figure: "Stopped", "RestDamaged", "NotToTheEnd".
    void Fail(const std::string& what, int err);
    // Fails it with `failure`, to which the file, the time reached and
    // FFmpeg's error text are added.
    void Fail(QuentaBased::Failure failure, int err);
    // The end of the data: true when it is really the end of the file.
    bool EndIsReal();
    // Where stream `i` ends as its file stated it when it was opened, in ms
    // from the stream's start; -1 when it stated nothing.
    int64_t StatedEndMs(unsigned i) const;
    // A stray time (StrayTimeFailure): fails the read naming it.
    bool StrayTime(const AVPacket* packet);
    // Damaged transport streams announce new streams while they are read:
    // the per-stream records grow with them, and a stream that came late
    // is not read.
    void FollowStreams();
    // Finds a stream of pictures stamped in stored order, which Read times
    // again from its headers.
    void FindStoredOrderTimes();
    // Finds the AVI sound streams stored by their bytes (SoundCountedByBytes).
    void FindSoundCountedByBytes();

    std::string m_path;
    AVIOContext* m_io = nullptr;
    FF::InputFormatPtr m_ctx;
    // Contexts read from before the file was opened again (ReadFromStart).
    std::vector<FF::InputFormatPtr> m_retired;
    std::atomic<bool> m_stop{false};
    std::atomic<int64_t> m_giveUpAt{0};     // processor time of m_giveUpClock, ns; 0: never
    std::atomic<int64_t> m_giveUpWallAt{0}; // steady clock, ns
    std::atomic<clockid_t> m_giveUpClock{CLOCK_THREAD_CPUTIME_ID};
    std::vector<bool> m_used;
    std::vector<int64_t> m_reached; // per stream: end of the last packet read (its time base)
    std::vector<int64_t> m_statedEnds;
    int64_t m_origin = 0;
    // MPEG-1 or MPEG-2 pictures stamped in stored order: timed again as
    // read (every seek goes to the file's start), in the stream m_storedOrderStream.
    std::unique_ptr<CStoredOrderTimes> m_storedOrder;
    int m_storedOrderStream = -1;
    // A clock that restarts at flagged places, followed into one as read
    // (every seek goes to the file's start).
    std::unique_ptr<CTimeRestarts> m_restarts;
    std::vector<bool> m_countedByBytes; // per stream
    bool m_failed = false;
    std::unique_ptr<CBaseException> m_error;
};

} // namespace Solvane
