#pragma once

// Lossless cutting of one job: the clips of the source (a timeline's edit
// description, or one file with the job record's trim range) are written
// into the destination by copying their packets, each cut at the exact
// picture or at the next key picture as the job profile says.

#include <cstddef>
#include <cstdint>
#include <string>

class IProfile;

namespace Moorland {

struct ConvertTaskInfo2;

// What a lossless output can't copy of its clips, or where its cuts fall
// back: a kind and its figures.
enum class LosslessNoticeKind : int32_t {
    // The output's container can't hold the clips' sound: it is left out.
    SoundLeftOut = 1,
    // The container can't hold the clips' subtitles: they are left out.
    SubtitlesLeftOut = 2,
    // No encoder here for the pictures at a cut: the clips start at their
    // next key picture.
    CutsAtNextKeyPicture = 3,
    // The container keeps the clip's turn only as a "rotate" tag, which
    // other players don't read.
    TurnKeptAsTag = 4,
    // The container can't hold a sound track other than the clip's chosen
    // one: it is left out.
    OtherSoundLeftOut = 5,
    // The container can't hold the clips' chapters: they are left out.
    ChaptersLeftOut = 6,
    // The container keeps no turn at all: the clip plays unturned.
    TurnLeftOut = 7,
    // A later clip of a join has a sound or subtitle track the first clip
    // has none of its codec for: it is left out.
    JoinedTrackLeftOut = 8,
    // The container can't hold a file attached to a clip (a font of its
    // subtitles): it is left out. The notice's codec is the file's name.
    AttachedFileLeftOut = 9,
    // The container can't hold a data track of a clip (a camera's
    // telemetry, a phone's timed metadata, a timecode track): it is left
    // out. The notice's codec is the track's kind ("tmcd", "gpmd").
    DataTrackLeftOut = 10,
    // A packet remux copies one picture and one sound stream of its source,
    // and its attached files: what else the source holds is left out,
    // whatever the container could hold. The notice's codec and language
    // are the track's (a data track's kind, "tmcd" or "gpmd", for its codec).
    RemuxPicturesLeftOut = 11,
    RemuxSoundLeftOut = 12,
    RemuxSubtitlesLeftOut = 13,
    RemuxDataTrackLeftOut = 14,
    RemuxChaptersLeftOut = 15,
    // The container can't state that a clip's sound starts after its
    // pictures (AVI): the sound plays that much early. The notice's
    // degrees hold how late it starts, in ms.
    SoundLateNotHeld = 16,
    // The same for pictures that start after the sound: they show early.
    PicturesLateNotHeld = 17,
    // A clip of a join whose sound runs on past its pictures' end, not the
    // last: the next clip follows its pictures, and its sound after them
    // is left out. The notice's degrees hold how long that is, in ms.
    SoundPastPicturesLeftOut = 18,
};

// One notice, the same record from the check that finds it through the
// job's plan to the row that puts it into words.
struct LosslessNotice
{
    LosslessNoticeKind kind = LosslessNoticeKind::SoundLeftOut;
    std::string container{}; // the output's container as users know it ("MP4", "M2TS")
    std::string codec{};     // the codec left out (an attached file's name); "" for a cut
    std::string language{};  // of the track left out; "" when the source states none
    std::string clip{};      // the clip the notice is about; "" when it is about them all
    int32_t degrees = 0;     // the turn left out, 0-359; a late start's ms
};

// One clip of a lossless output measured: what the copy handed the
// container and what the finished file holds of it, against the plan made
// before anything was written. Times in milliseconds.
struct LosslessClipMeasure
{
    int64_t picturesGiven = 0; // pictures the copy wrote of the clip
    int64_t picturesHeld = 0;  // pictures the file shows within the clip's span
    // The clip's first sound against its first picture as the copy gave it
    // (where it placed it on the output). Only where `sound` is 1.
    int64_t soundGivenOffsetMs = 0;
    // Where the file holds the start of the clip's sound the plan keeps,
    // against the clip's first picture: the place of its first frame, less
    // how far that frame begins before the planned start by the source's
    // own times (a frame kept whole over the cut), or after it (one left
    // out where the clip before overlaps it). Only where `sound` is 1.
    int64_t soundHeldOffsetMs = 0;
    int64_t soundFrameMs = 0; // one frame of the clip's sound
    int64_t pictureMs = 0;    // one picture of the clip
    int32_t sound = 0;        // 1: the clip gave sound and the file holds some of it
    int32_t soundLost = 0;    // 1: the clip gave sound the file holds none of
    // The pictures the clip's range was planned to give before anything was
    // written (its kept span in whole pictures of its rate, 0 where the rate
    // is unknown; fewer where its times leap): a clip the copy lost holds
    // none of them.
    int64_t picturesPlanned = 0;
    // The clip's chosen sound as planned before anything was written, from
    // its source's own times (only where `soundPlanned` is 1): its start
    // against the clip's first picture (the source's offset after the
    // trim), and how long it lasts within the clip's range (to the sound's
    // own end for the output's last clip where it runs to its source's end).
    int64_t soundPlannedOffsetMs = 0;
    int64_t soundPlannedMs = 0;
    // How long the file holds the clip's own sound, from the planned start
    // to the end of its last frame (silence filling a gap after it left
    // out); -1 where the file's frames can't be told apart by clip.
    int64_t soundHeldMs = -1;
    // The clip's longest sound packet (several frames in a program or
    // transport stream's), which a cut keeps whole.
    int64_t soundPacketMs = 0;
    int32_t soundPlanned = 0; // 1: the plan knows the clip's sound
    // 1: the planned span runs to the sound's own end as its file states
    // it (not to a cut the copy makes), which may fall a packet of several
    // frames short of the last one's end (a program or transport stream's):
    // no more than the least it lasts.
    int32_t soundPlannedToOwnEnd = 0;
    // The clip's subtitle cues on one subtitle track (only in a track's
    // measure of `stream` 2): those the plan keeps (the source's cues that
    // overlap the clip's kept range), those the file holds within the
    // clip's span, and the planned cue held furthest from its place: its
    // planned time against the clip's first picture and how far off the
    // file holds it (to the nearest cue of the track; INT64_MAX where the
    // track holds none).
    int64_t cuesPlanned = 0;
    int64_t cuesHeld = 0;
    int64_t cuePlannedMs = 0;
    int64_t cueDriftMs = 0;
    // The output track the measure is about (from 1, as the file lists
    // them), and its kind: 0 the clip's pictures and chosen sound (GetClipMeasure),
    // 1 another sound track, 2 a subtitle track (GetClipTrackMeasure).
    int32_t track = 0;
    int32_t stream = 0;
};
static_assert(sizeof(LosslessClipMeasure) == 144, "a clip's measure is 144 bytes");
static_assert(offsetof(LosslessClipMeasure, picturesPlanned) == 56, "the planned pictures follow the sound's flags");
static_assert(offsetof(LosslessClipMeasure, soundPlanned) == 96, "the sound's flags follow its spans");
static_assert(offsetof(LosslessClipMeasure, cuesPlanned) == 104, "the subtitle cues follow the sound's flags");
static_assert(offsetof(LosslessClipMeasure, track) == 136, "the track and its kind close the measure");

class IAccurateTrimManager
{
public:
    virtual bool OpenFile() = 0;
    virtual bool CloseFile() = 0;
    virtual bool SetTaskInfo(ConvertTaskInfo2* record) = 0;
    virtual void Release() = 0;
    // The record keeps no addresses of the worker: the source address, the
    // importer name (may be null) and the job profile come this way, before
    // SetTaskInfo.
    virtual bool SetSource(const char* address, const char* importerName, IProfile* profile) = 0;

    // The trim step by step, for a caller that watches the job record (pause,
    // cancel, progress) between steps: one packet copied, or the pictures at
    // a cut encoded again. 1: more to do; 0: everything is written; -1: failed,
    // the reason in the thread's last-error record.
    virtual int WriteNext() = 0;
    // Milliseconds written of the output's whole length (pictures encoded
    // again at a cut count once they go to the encoder), its bytes so far,
    // and how much of the written file CloseFile has read back to measure
    // it (0 to 1). Any pointer may be null.
    virtual void GetProgress(int64_t* writtenMs, int64_t* lengthMs, uint64_t* bytes, double* readBack) = 0;
    // `call` is called with `context` on the caller's thread as one long
    // call goes (OpenFile and WriteNext encoding pictures again at a cut,
    // CloseFile reading the written file back): GetProgress has moved on
    // then, and the caller may write its figures. Null: none. Set before
    // OpenFile.
    virtual void SetProgressCall(void (*call)(void* context), void* context) = 0;
    // Checks the source against the destination's container before anything
    // is written (SetSource first; no record needed): false with the reason
    // recorded when the output can't be made. A profile whose "remux" is 1
    // (the packet remux of one file) is checked as that job copies: its
    // notices name every track, the chapters and the attached files the
    // remux leaves out, and a turn its container can't hold refuses it.
    virtual bool Check() = 0;
    // After Check or OpenFile: what the output leaves out or where a cut
    // falls back, `*count` notices (0 when nothing), as data that whoever
    // shows them puts into words. Owned by the manager, valid until its next
    // Check or OpenFile.
    virtual const LosslessNotice* GetNotices(uint32_t* count) = 0;
    // After Check: the facts the check judged the clip-th clip on (in the
    // order of the source's clips), as one text; null past the last clip.
    // Owned by the manager, valid until its next Check or OpenFile.
    virtual const char* GetClipFacts(uint32_t clip) = 0;
    // After a Check that passed: the plan the job takes as its input (the
    // text of LosslessCheckPlan.h: the source's clips, the files as they were
    // before the check read them, the verdict); null otherwise. Owned by the
    // manager, valid until its next Check or OpenFile.
    virtual const char* GetPlan() = 0;
    // Once everything is written: how long the output's pictures and its
    // chosen sound must last (ms), each from its own first to its own last
    // time. The pictures: the clips' ranges, each from where its copy
    // starts (its in-point, or its first key picture where the cut is made
    // at key pictures) to where its pictures end, less the pictures held
    // back for reordering that such a cut may leave out before its
    // out-point; the sound: what the clips gave of it within their ranges.
    // -1 for a stream the output holds none of.
    virtual void GetPlannedLength(int64_t* videoMs, int64_t* audioMs) = 0;
    // Once everything is written: the clip-th clip (in the timeline's
    // order) as the copy handed it to the container and as the finished
    // file holds it, read back; false past the last clip or before the
    // file is written.
    virtual bool GetClipMeasure(uint32_t clip, LosslessClipMeasure* measure) = 0;
    // Once everything is written: the clip-th clip's n-th other track kept
    // in the output (its sound tracks other than the chosen one, then its
    // subtitle tracks, in the source's order), each measured as the file
    // holds it against the plan; false past the last one, past the last
    // clip or before the file is written.
    virtual bool GetClipTrackMeasure(uint32_t clip, uint32_t n, LosslessClipMeasure* measure) = 0;

protected:
    virtual ~IAccurateTrimManager() = default;
};

} // namespace Moorland
