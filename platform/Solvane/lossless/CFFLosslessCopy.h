#pragma once

// A lossless output: the clips of a timeline, each with its range, written
// one after the other into one file by copying their compressed packets
// (CFFCopyClip), with continuous times. The first clip's streams make the
// output's: its picture stream with its display matrix, language and the
// rest of its description, its sound, subtitle and data streams where the
// container holds them (a timecode track is written by the container's
// muxer from the picture stream's timecode). A later clip's track goes on
// the output's next one of its codec; one that finds none gets a track of
// its own, after the first clip's, which holds nothing before that clip (a
// clip without a track leaves its stretch of it empty). Every later clip
// must have pictures of the same codec and size.

#include "AttachedFiles.h"
#include "BitstreamEdit.h"
#include "CCopyTarget.h"
#include "CFFCopyClip.h"
#include "CFFOutputFile.h"
#include "CH264SetIds.h"
#include "CKernelSampleCopy.h"
#include "CLosslessChapters.h"
#include "CParameterSetList.h"
#include "CSeamsAhead.h"
#include "Failure.h"
#include "IAccurateTrimManager.h"
#include "LosslessCheckPlan.h"
#include "LosslessClipFacts.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Solvane {

class CFFLosslessCopy
{
public:
    CFFLosslessCopy(std::vector<CopyClipRange> clips, const LosslessTarget& target);
    ~CFFLosslessCopy();

    // Opens every clip and checks it against the container and the first
    // clip; throws with the reason when the output can't be made, and notes
    // what the output leaves out or where a cut falls back. The first clip
    // stays open for Begin, which copies from it as it is.
    void Check();
    // The check of a packet remux of the one clip's file instead (its
    // streams chosen as the remux chooses them, -2 the movie's first of a
    // kind): notes every track, the chapters and the attached files the
    // remux leaves out; throws when its container can't hold the turn of
    // the pictures. Nothing is written by this object afterwards.
    void CheckRemux();
    const std::vector<Moorland::LosslessNotice>& Notices() const { return m_notices; }
    // The facts each clip was judged on, in the clips' order, after Check.
    const std::vector<std::string>& Facts() const { return m_facts; }
    // The facts each clip must still have (in the clips' order; "" for a
    // clip that may have any): Check refuses a clip whose file now holds
    // other ones, as a source that changed.
    void ExpectFacts(std::vector<std::string> facts) { m_expectedFacts = std::move(facts); }
    // The decisions the last Check made, as the task's plan carries them
    // to its job.
    Moorland::PlannedCopy Planned() const;
    // Takes a plan's decisions (of the clips as they are, unchanged since
    // it was made) instead of a Check: each clip is opened for its copy and
    // nothing is judged again. Refuses a clip whose file holds none of a
    // stream the plan keeps as a source that changed, by its name.
    void TakePlan(const Moorland::PlannedCopy& plan);
    // A clip's source file `path` as the caller already opened it: the
    // check and the copy of every clip of that file read it through
    // duplicates of its descriptor, and never open its name again.
    void ReadSourceThrough(const std::string& path, std::unique_ptr<CKernelSampleCopy> opened)
    {
        m_opened[path] = std::move(opened);
    }
    // Milliseconds the output's pictures last by the clips' ranges, each
    // from where its copy starts (its in-point, or its first key picture
    // where the cut falls back to one) to where its pictures end (less the
    // pictures a cut at key pictures may leave out before its out-point).
    int64_t LengthMs() const { return m_lengthMs; }
    // How long the copy's pictures last by its plan (sound may outlast them).
    int64_t PicturesMs() const { return m_picturesMs; }
    // Milliseconds of the chosen sound the clips gave within their ranges,
    // each clip's from its first to its last sound written; -1 when the
    // output holds none. Known once every clip is written.
    int64_t SoundGivenMs() const;

    // Creates the file and writes its header.
    void Begin();
    // Writes the next packet; false once every clip is written.
    bool Step();
    // Writes the trailer (only with `success`) and closes the file.
    void End(bool success);
    // Milliseconds of pictures written (or encoded again at a cut, ready to
    // be), and the file's bytes so far.
    int64_t WrittenMs() const { return std::max(m_writtenMs, m_encodedMs); }
    // How much of the written file End has read back to measure it, 0 to 1.
    double ReadBack() const { return m_readBack; }
    // Called as one long step goes: each picture decoded or encoded again
    // at a cut, and every few packets of the written file read back. The figures
    // above have moved on then.
    void OnProgress(std::function<void()> call) { m_onProgress = std::move(call); }
    uint64_t Bytes() const;
    // After End(true): each clip as written and as the file read back holds
    // it, in the clips' order.
    const std::vector<Moorland::LosslessClipMeasure>& Measures() const { return m_measures; }
    // After End(true): each clip's other tracks kept in the output (its
    // sound tracks other than the chosen one, then its subtitle tracks), each
    // as the file read back holds it, in the clips' order.
    const std::vector<std::vector<Moorland::LosslessClipMeasure>>& TrackMeasures() const { return m_trackMeasures; }

private:
    struct OutStream
    {
        int index = -1;            // in the output
        AVRational timeBase{1, 1}; // of the packets handed over
        AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
        int64_t lastDts = INT64_MIN;
        int64_t lastEnd = INT64_MIN;
        int64_t playedEnd = INT64_MIN; // where the last sound frame's samples end
        // How far the clip's sound moves on past what the one before gave;
        // INT64_MIN until its first frame.
        int64_t soundShift = INT64_MIN;
        int64_t packets = 0; // handed to the container
    };

    // One sound track of a clip as it was handed to the container (ms on
    // the output).
    struct SoundWritten
    {
        int64_t packets = 0;
        int64_t firstMs = INT64_MIN; // before the seam moved it
        int64_t frameMs = 0;
        // Each of its packets' time, before the seam moved it; INT64_MIN
        // for silence filling a gap after it.
        std::vector<int64_t> times;
        // Its first frame on the clip's own clock, as the clip read it from
        // its source (ms from its first picture): which of the source's
        // frames the copy gave first, wherever it placed them.
        int64_t firstReadMs = INT64_MIN;
        int64_t longestMs = 0; // its longest packet
    };
    // One clip as it was handed to the container (ms on the output).
    struct ClipWritten
    {
        int64_t pictures = 0;
        int64_t firstPictureMs = INT64_MAX;
        int64_t lastPictureMs = INT64_MIN;
        // Its first picture on the clip's own clock, as read from its source.
        int64_t firstPictureReadMs = INT64_MAX;
        // Its sound, by the output stream (in m_streams) each track went
        // to; the chosen sound's is `soundOut`'s (-1 none).
        std::map<int, SoundWritten> sound;
        int soundOut = -1;
        // The sound and subtitle packets it handed each output stream, the
        // silence after it included: where each clip's lie in a track.
        std::vector<int64_t> packetsOn;
        const SoundWritten* Chosen() const
        {
            const auto found = sound.find(soundOut);
            return found == sound.end() ? nullptr : &found->second;
        }
    };
    // The clip's chosen sound as the plan keeps it (LosslessClipMeasure).
    struct PlannedSound
    {
        bool known = false;
        bool toOwnEnd = false;
        int64_t offsetMs = 0;
        int64_t spanMs = 0;
    };
    // One of a clip's sound or subtitle streams as the plan keeps it.
    struct PlannedTrack
    {
        int source = -1; // the clip's stream index
        bool chosen = false;
        AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
        AVCodecID codec = AV_CODEC_ID_NONE;
        PlannedSound sound; // a sound track's
        // A subtitle track's cues the clip keeps: where each starts on the
        // output, against the clip's first picture.
        std::vector<int64_t> cuesMs;
    };

    void AddStream(AVStream* source);
    // Keeps the description of a later clip's track that gets its own.
    void KeepLaterTrack(const AVStream* source);
    // A sound frame of the written file: its packet's time (the track's
    // time base), the samples before it in the packet, whether it is the
    // packet's first.
    struct HeldFrame
    {
        int64_t packetTime = 0;
        int64_t samples = 0;
        bool first = true;
    };
    // One track of the written file as it reads back: its kind, the packets
    // it holds, and the times of its pictures or sound frames.
    struct HeldTrack
    {
        AVMediaType type = AVMEDIA_TYPE_UNKNOWN;
        AVCodecID codec = AV_CODEC_ID_NONE;
        AVRational timeBase{1, 1000};
        int64_t packets = 0;
        std::vector<int64_t> times; // ms: each picture's; each sound frame's once timed
        // Sound: its frames, and whether the file states a packet's time.
        std::vector<HeldFrame> frames;
        bool statesTimes = true;
        int rate = 0;
        int64_t primingMs = 0;
        std::vector<bool> stated; // whether the file states each timed frame's time
        // Times the sound frames, by `writtenRate` where the reader found no rate.
        void TimeSound(int writtenRate);
        static HeldTrack Of(const AVStream* st);
    };
    // One sound track of the written file as the clips' sound is measured
    // in it: its frames, how far the container moved them all, whether its
    // frames are told apart one for one with the packets written, and the
    // next clip's first frame.
    struct SoundHeld
    {
        HeldTrack* track = nullptr;
        int64_t base = 0;
        bool oneForOne = false;
        size_t next = 0;
    };
    std::vector<HeldTrack> ReadHeld();
    // The written file's tracks as its header lists them, each with the
    // packets its index counts (a copy in the kernel: its samples go unread).
    std::vector<HeldTrack> ListHeld() const;
    // The written file's track that each output stream (m_streams) is: the
    // next of its kind in the file's order, as a reader lists them (a
    // transport stream's by its program, FLV's as it meets them). Fails the
    // copy where a planned track is absent, or holds nothing though packets
    // were handed to it (OutputShort, missing=Track), or where the file holds
    // a picture, sound or subtitle track that was not planned (OutputLong,
    // extra=Track); a timecode or chapter track and attached files are the
    // container's own.
    std::vector<size_t> CheckTracksHeld(const std::vector<HeldTrack>& held) const;
    // The clip's chosen sound as the copy is to keep it, before anything is
    // written (`last`: the output's last clip).
    static PlannedSound PlanSound(const CFFCopyClip& clip, int index, const CopyClipRange& range, int64_t keptFrom,
                                  bool exact, bool last);
    // The clip's sound and subtitle streams as the copy is to keep them,
    // before anything is written: the chosen sound first, then the other
    // sound tracks, then the subtitles, in the source's order, each of a
    // codec the container holds.
    std::vector<PlannedTrack> PlanTracks(const CFFCopyClip& clip, const CopyClipRange& range, int64_t keptFrom,
                                         bool last) const;
    // Reads the written file back and measures every clip in it.
    void MeasureWritten();
    // The output stream (in m_streams) each clip's planned track (in the
    // order of m_plannedTracks) is joined onto, worked out as the copy
    // joins tracks: the next of its codec; -1 where the output holds none.
    std::vector<std::vector<int>> ClipTracks() const;
    // Each output stream's track in the written file (`held`, by `place`)
    // as the clips' sound is measured in it; empty for a stream of no sound.
    // `counted`: its readers count the frames from the file's start; `moved`:
    // how far the container moved the pictures.
    std::vector<SoundHeld> HeldSound(std::vector<HeldTrack>& held, const std::vector<size_t>& place,
                                     const std::vector<std::vector<int>>& tracks, bool counted, int64_t moved) const;
    // The clip's sound `s` as the file holds it, from its `first` frame of
    // its track (`oneForOne`: one frame read back a packet written), its
    // times from `zero` (the clip's first picture held), against the plan.
    void MeasureClipSound(const ClipWritten& w, const SoundWritten& s, const PlannedSound& planned,
                          const HeldTrack& sound, size_t first, bool oneForOne, int64_t zero,
                          Moorland::LosslessClipMeasure& m) const;
    // The clip's planned cues against the cues of the subtitle track `cues`
    // as the file holds them; the clip's span on the output runs from
    // `zero` (its first picture held) to `end` (the next clip's).
    static void MeasureClipCues(const PlannedTrack& planned, const HeldTrack& cues, int64_t zero, int64_t end,
                                Moorland::LosslessClipMeasure& m);
    // The clip's other tracks (m_trackMeasures) as the file holds them.
    void MeasureOtherTracks(size_t clip, const std::vector<int>& tracks, const std::vector<SoundHeld>& sound,
                            const std::vector<HeldTrack>& held, const std::vector<size_t>& place, int64_t zero,
                            int64_t end, const Moorland::LosslessClipMeasure& clipMeasure);
    // Hands a packet of output stream `out` (in m_streams) to the container.
    void HandOver(int out, AVPacket* packet);
    // Hands the last picture packet, held back until the end, to the
    // container, decoded late enough that the pictures' decoding spans as
    // long as their showing does.
    void HandOverLastPicture();
    // Writes whole frames of silence in the output stream `out` (in
    // m_streams) from where its sound ends to about `first`, the current
    // clip's first sound frame after a gap, of its stream `source`; how far
    // that frame moves to follow them on (the stream's time base), 0 where
    // no silence can be made.
    int64_t FillWithSilence(int out, int source, const AVPacket& first);
    void CheckFirstClip(CFFCopyClip& clip);
    // The first clip's pictures, which every later clip must match.
    void DescribeFirstClip(const CFFCopyClip& clip);
    // Forgets the last plan, and opens the kernel's copy of a whole clip
    // where it may copy one.
    void ClearPlan();
    // The index-th clip opened for its copy, and kept open for it while
    // the bounds of open files and of what they read ahead allow.
    std::unique_ptr<CFFCopyClip> OpenForCopy(size_t index);
    void KeepForCopy(size_t index, std::unique_ptr<CFFCopyClip> clip, size_t& keptClips, size_t& keptBytes);
    // Adds the index-th clip, which nothing of would be copied, and why to
    // a ClipsNotKept failure.
    void NameNotKept(QuentaBased::Failure& failure, size_t index, const CFFCopyClip& clip,
                     const std::string& codec) const;
    void MakeForms();
    // Counts the current clip's pictures encoded again as reached.
    void WatchEncoding();
    void OpenClip(size_t index);
    void EndClip();
    void Write(FF::PacketPtr packet);
    // Whether the opened first clip is a whole copy whose samples the
    // kernel copies (CKernelSampleCopy); FABLECUT_KERNEL_COPY=0 says never.
    bool CopiesInKernel() const;
    // Begin and Step themselves. Where a copy in the kernel meets a picture
    // with parameter sets of its own, Begin and Step begin the copy again
    // without the kernel (BeginWithoutKernel).
    void BeginCopy();
    bool StepCopy();
    void BeginWithoutKernel();
    // The job's one opening of the source file `path`, made on first need;
    // null where the file can't be opened (a clip opening it by its name
    // then meets the reason).
    const CKernelSampleCopy* Opened(const std::string& path);

    std::vector<CopyClipRange> m_clips;
    LosslessTarget m_target;
    CCopyTarget m_container;
    // A whole copy's samples moved by the kernel; it outlives the clip
    // that reads through it and the file written through it. The check
    // reads a whole clip's source through it already, as it is.
    std::unique_ptr<CKernelSampleCopy> m_kernel;
    bool m_kernelCopies = false;
    // Each source file as the job opened it, by its name: every clip of the
    // file, the kernel copy and each look at the file read it through a
    // duplicate of this one descriptor.
    std::map<std::string, std::unique_ptr<CKernelSampleCopy>> m_opened;
    // The kernel's copy met pictures with parameter sets of their own.
    bool m_setsInPictures = false;
    std::unique_ptr<CFFCopyClip> m_clip;
    // The first clip as the check opened it, until the copy begins with it.
    std::unique_ptr<CFFCopyClip> m_firstClip;
    // The later clips as the check opened them, each until the copy comes
    // to it (null: opened again then), within a bound of open files and of
    // what they read ahead.
    std::vector<std::unique_ptr<CFFCopyClip>> m_checkedClips;
    size_t m_nextClip = 0;
    std::unique_ptr<CFFOutputFile> m_out;
    std::vector<OutStream> m_streams; // output streams in order: pictures, sound, subtitles, data
    std::vector<int> m_map;           // the current clip's stream index -> m_streams index, -1 none
    std::deque<FF::PacketPtr> m_queue;
    int64_t m_offset = 0;        // where the current clip starts (the output picture
                                 // stream's time base)
    bool m_endedEncoded = false; // the clip before the current one ended with
                                 // pictures encoded again
    int64_t m_lengthMs = 0;
    int64_t m_picturesMs = 0;
    int64_t m_writtenMs = 0;
    int64_t m_encodedMs = 0;
    double m_readBack = 0;
    std::function<void()> m_onProgress;
    // The chosen sound's output stream (in m_streams, -1 none), the sound
    // the clips written so far gave, and the current clip's first and last
    // sound (ms on the output).
    int m_soundOut = -1;
    int64_t m_soundGivenMs = 0;
    int64_t m_clipSoundFirstMs = INT64_MIN;
    int64_t m_clipSoundEndMs = INT64_MIN;
    bool m_editLists = false; // the container hides what starts before 0
    // Where the container takes the pictures' length from their decoding
    // times (QuickTime's family) and the output's first pictures were
    // encoded again, the last picture packet handed over is held until the
    // next one or the end; the first picture packet's decoding and showing
    // times and the end of the pictures shown so far.
    bool m_holdsLastPicture = false;
    FF::PacketPtr m_heldPicture;
    int64_t m_firstPictureDts = AV_NOPTS_VALUE;
    int64_t m_firstPicturePts = AV_NOPTS_VALUE;
    int64_t m_picturesEnd = AV_NOPTS_VALUE;
    // Its readers count the sound frame after frame from the file's start,
    // whatever times it was written with (AVI).
    bool m_soundCounted = false;
    std::vector<ClipWritten> m_written;
    // The pictures each clip's range was planned to give by the check (its
    // kept span in whole pictures of its stream's rate; 0 where the rate
    // is unknown), in the clips' order.
    std::vector<int64_t> m_plannedPictures;
    std::vector<std::vector<PlannedTrack>> m_plannedTracks;
    std::vector<Moorland::LosslessClipMeasure> m_measures;
    std::vector<std::vector<Moorland::LosslessClipMeasure>> m_trackMeasures;
    std::vector<Moorland::LosslessNotice> m_notices;
    std::vector<std::string> m_facts;
    std::vector<std::string> m_expectedFacts;
    // The first clip's pictures, which every later clip must match.
    AVCodecID m_videoCodec = AV_CODEC_ID_NONE;
    int m_width = 0;
    int m_height = 0;
    std::string m_videoHeader;
    // Pictures of H.264 or HEVC written with start codes (the container's
    // form, or that of clips joined from different containers), with every
    // clip's parameter sets in the stream's description.
    bool m_startCodes = false;
    CParameterSetList m_videoSets;
    // H.264 pictures of several encoders (clips joined, pictures encoded
    // again at a cut) in MP4 or QuickTime: every set under an id of its own,
    // all of them in the description once the file is written.
    std::unique_ptr<CH264SetIds> m_setIds;
    // Consecutive IDR pictures of the output with ids of their own.
    std::unique_ptr<CH264IdrIds> m_idrIds;
    // The current clip's streams turned into the output's packet form.
    std::map<int, std::unique_ptr<CBitstreamEdit>> m_forms;
    // The tracks later clips bring that the first clip has none for, as
    // those clips describe them (a context that only holds their streams).
    FF::OutputFormatPtr m_laterTracks;
    CLosslessChapters m_chapters;
    // Every clip's attached files (fonts of its subtitles), each once, where
    // the container holds them.
    std::vector<AttachedFileCopy> m_attachedFiles;
    // The later clips' streams that got tracks of their own and the
    // attached files kept, each by its clip, as a plan holds them.
    struct KeptParts
    {
        std::vector<Moorland::PlannedClipPart> laterTracks;
        std::vector<Moorland::PlannedClipPart> attachedFiles;
    } m_keptParts;
    // The seams of the later clips, encoded ahead of the copy; stopped
    // before the files it reads through are closed.
    std::unique_ptr<CSeamsAhead> m_seamsAhead;
};

} // namespace Solvane
