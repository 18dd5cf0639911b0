#pragma once

// Where a clip of a lossless output lies in its source: the source opened,
// its picture, sound, subtitle and data streams chosen, and the clip's in-
// and out-point moved to the pictures a paused player shows there
// (ShownPicture.h), found by reading ahead from a seek. Reading the packets
// out is CFFCopyClip's.

#include "CFFSeamEncoder.h"
#include "CH264KeyParser.h"
#include "CKernelSampleCopy.h"
#include "CPicturesInLine.h"
#include "../reading/CHiddenBetweenEdits.h"
#include "../reading/CStoredOrderTimes.h"
#include "../reading/CTimeRestarts.h"
#include "FFOwners.h"

#include <climits>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Solvane {

struct CopyClipRange
{
    std::string path;
    int64_t startMs = 0;
    int64_t endMs = -1; // -1: to the end of the source
    // The source's streams the clip plays (stream indexes): -2 the best
    // one, -1 none (sound only).
    int videoStream = -2;
    int audioStream = -2;
};

// A subtitle cue of a clip's source: its stream, and where it starts and
// ends (ms from the source's start, as KeptFromMs).
struct SourceCue
{
    int index = -1;
    int64_t fromMs = 0;
    int64_t toMs = 0;
};

// Whether a subtitle packet puts text on screen: a timed text sample of
// none (QuickTime's, filling the time between cues) is no cue.
bool CarriesText(const AVPacket& packet, AVCodecID codec);

class CFFClipRange
{
public:
    // Opens the source and chooses its picture, sound and subtitle streams;
    // throws naming the file when it can't. With `samples` the source is
    // read through it (as it is, until LeaveSamplesUnread); else, with
    // `opened` (the job's one opening of the clip's file), through a
    // duplicate of its descriptor: the file the job opened, whatever now
    // bears its name. Without either the file is opened by its name.
    CFFClipRange(const CopyClipRange& range, bool exact, CKernelSampleCopy* samples = nullptr,
                 const CKernelSampleCopy* opened = nullptr);
    // From here on the source's samples read through `samples` are left
    // for the kernel to copy.
    void LeaveSamplesUnread();
    // Whether the source is read through `samples`.
    bool ReadsThrough(const CKernelSampleCopy* samples) const { return samples && m_samples == samples; }

    AVFormatContext* Input() const { return m_input.get(); }
    int VideoIndex() const { return m_video; }
    // The clip's chosen sound stream, and the source's other sound streams.
    int AudioIndex() const { return m_audio; }
    const std::vector<int>& OtherAudioIndexes() const { return m_otherAudio; }
    const std::vector<int>& SubtitleIndexes() const { return m_subtitles; }
    // The chosen sound stream (when there is one), the other sound streams,
    // then the subtitles: the order the copy lays out their tracks in.
    std::vector<int> SoundAndSubtitleIndexes() const;
    // The source's data tracks (a camera's telemetry, a phone's timed
    // metadata, a timecode track).
    const std::vector<int>& DataIndexes() const { return m_data; }
    // Whether a cut of the clip falls back to the next key picture for want
    // of an encoder (a clip that is not cut needs none).
    bool FallsBack() const;
    // Milliseconds the clip lasts by its range and its source's length.
    int64_t ExpectedMs() const;
    // Where a copy of the clip starts (ms from its source's start), read
    // from the source before anything is copied: the picture shown at its
    // in-point where the pictures at a cut are encoded again, else its
    // range's first key picture; -1 when the range holds no key picture,
    // so that nothing of it would be copied. What it reads of the clip's
    // input is kept for the copy, which reads it first (ReadPacket), up to
    // a bound: past it the clip must be opened again (ReadAheadLost).
    int64_t KeptFromMs();
    // Where the clip's time in the output counts from (ms from its
    // source's start), once KeptFromMs has found where its copy starts:
    // there, or before it where the copy keeps what comes before its first
    // picture (a clip from its source's start whose pictures start late).
    int64_t ClockFromMs() const { return m_clockFromMs; }
    bool ReadAheadLost() const { return m_readAheadLost; }
    // Where the picture shown at the clip's in-point lies (ms from its
    // source's start), the stream's first where the in-point lies before
    // it: the start of an exact cut.
    int64_t InPointPictureMs() const;
    // The bytes of the packets KeptFromMs keeps for the copy.
    size_t ReadAheadBytes() const { return m_readAheadLost ? 0 : m_readAheadBytes; }
    // Where the clip's pictures end (ms from its source's start): the start
    // of the picture shown at its out-point, or its source's pictures' end
    // when that comes first.
    int64_t PicturesEndMs() const;
    // Where a copy of the clip surely holds its pictures to: where they
    // end, less those a cut at key pictures with no encoder for the clip's
    // pictures may leave out before its out-point (ms from the source's
    // start).
    int64_t KeptToMs() const;
    // As KeptToMs, but where only the file's length is stated (which sound
    // may outlast the pictures by), to where the pictures' last packets end.
    int64_t PicturesKeptToMs() const;
    // The exact cut was asked for, but no encoder here writes the clip's
    // pictures at a cut: it falls back to key pictures.
    bool LacksSeamEncoder() const { return m_exactWanted && !m_exact; }

    // Whether the clip's range runs to where its source's pictures end.
    bool ReachesSourceEnd() const { return m_toSourceEnd; }
    // Where the clip's chosen sound starts and ends in its source (ms from
    // the source's start, as KeptFromMs), as the file states them; false
    // where the clip has no sound or its file states no end of it but its
    // own length.
    bool SoundSpanMs(int64_t* firstMs, int64_t* endMs) const { return SoundSpanMs(m_audio, firstMs, endMs); }
    // The same for the source's sound stream `index`.
    bool SoundSpanMs(int index, int64_t* firstMs, int64_t* endMs) const;
    // The cues of the clip's subtitle streams that start before `toMs` (ms
    // from its source's start; INT64_MAX: to the file's end), read from
    // where a copy of the clip starts reading (a seek to its in-point) by a
    // reader of its own, before anything is copied.
    std::vector<SourceCue> SubtitleCues(int64_t toMs) const;

protected:
    static constexpr int64_t kNone = INT64_MAX;

    int64_t ToStream(int64_t ms, int index) const;
    // Where the source's last pictures end, measured from its last
    // packets; INT64_MAX when unknown.
    int64_t LastPictureEnd() const;
    void Seek();
    // Seeks to a key picture at or before `ts` (video time base), by the
    // sources' own seek and back-off.
    void SeekBefore(int64_t ts);
    // One entry a stream of the input: whether the copy reads it.
    std::vector<bool> StreamsRead() const;
    // The clip's file opened by a reader of its own for its subtitle cues:
    // its pictures and the streams `isCue` names read, the others left;
    // null where it finds other streams than the clip's reader. It reads
    // through `again`, a duplicate of the job's descriptor of the file
    // (where it has one), which must outlive it.
    FF::InputFormatPtr OpenCueReading(const std::function<bool(int)>& isCue,
                                      std::unique_ptr<CKernelSampleCopy>& again) const;
    void SeekToStart();
    // Opens the source again, read from its start, with the streams chosen.
    void Reopen();
    // For a copy that may go to the kernel: its H.264 pictures read without
    // the demuxer's parser, where CH264KeyParser flags them as it would.
    void ParseKeysHere();
    // Reads on from a seek to the first key picture: whether it lies at or
    // before `ts` (the seek then was far enough back).
    bool FirstKeyAtOrBefore(int64_t ts);
    // Moves the in- and out-point to the pictures shown there.
    void TakeShownPictures();
    // The time (video time base) of the picture a paused player shows at
    // `ms` of the source, by ShownPicture.h's rule on the times the copy
    // gives the pictures (a stray one put in line); INT64_MAX when no
    // picture's span holds it or the pictures carry no times. Reads the
    // input from a seek before it.
    int64_t ShownAt(int64_t ms);
    void ChooseStreams();
    // The source's next packet, the ones KeptFromMs read first; 0 or an
    // FFmpeg error, as av_read_frame.
    int ReadPacket(AVPacket* packet);
    // The source's next packet as av_read_frame gives it, its pictures timed
    // again where the source stamped them in stored order.
    int ReadSource(AVPacket* packet);
    // Pictures read on from where the source stands, through ReadSource.
    CPicturesInLine PicturesFromHere(std::function<void(const AVPacket*)> read = nullptr);
    // Where the source stamps its pictures in stored order, times them
    // again as read, from its start.
    void FindStoredOrderTimes();
    // Where the source's clock restarts at flagged places, follows them
    // into one clock as read, from its start.
    void FindTimeRestarts();
    // Whether the source's file holds fewer bytes now than when the clip
    // opened it (it was cut while read).
    bool ShrunkSinceOpened() const;
    // Per stream, where it ended by the source's last packets
    // (CFFMediaFile::StatedEnds), read from the file the job opened.
    std::vector<int64_t> OpenedEnds() const;
    // Where a file states only its whole length and the reading of every
    // packet at the open found its streams end well before it: sets
    // m_statedEnd there.
    void TakeDataEndOverFileLength();
    // Whether FFmpeg worked the source's length out from the times it met
    // (a transport or program stream states none): that length reaches as
    // far as one time stamped astray.
    bool TimesGaveLength() const;
    // `end` (video time base), a stream's length by FFmpeg, where the
    // pictures of a whole clip of such a source end: no later than the
    // reading of every packet found them to end when the clip was opened.
    int64_t ReadEnd(int64_t end) const;
    // What the clip reads its source through: the kernel copy's reader,
    // else its own duplicate of the job's opening; null where it opened
    // the file by its name.
    CKernelSampleCopy* Reader() const { return m_samples ? m_samples : m_reader.get(); }

    CopyClipRange m_range;
    CKernelSampleCopy* m_samples = nullptr; // not owned
    // The clip's own reading of the job's opening of its file; it outlives
    // the input read through it.
    std::unique_ptr<CKernelSampleCopy> m_reader;
    FF::InputFormatPtr m_input;
    int m_video = -1;
    int m_audio = -1;
    std::vector<int> m_otherAudio;
    std::vector<int> m_subtitles;
    std::vector<int> m_data;
    bool m_exactWanted;
    bool m_exact;
    // Pictures before an out-point that decode after a picture past it are
    // encoded again, in either cut: the clip holds every picture up to its
    // out-point. False where no encoder here writes the clip's pictures.
    bool m_encodesTail = false;
    // The in-point and the out-point (video time base; INT64_MAX none): the
    // start of the picture shown at each where the pictures carry times.
    int64_t m_startTs;
    int64_t m_endTs;
    int64_t m_frameTicks = 1;
    // Where the pictures ended when the clip was opened, by the file's last
    // packets, for a file that states no length or whose length FFmpeg
    // worked out from its times (picture time base).
    int64_t m_statedEnd = INT64_MIN;
    // Where the source's pictures end (video time base), INT64_MAX unknown.
    int64_t m_pictureEnd = INT64_MAX;
    // m_pictureEnd is the file's stated length, not the pictures' own.
    bool m_pictureEndIsFiles = false;
    // Whether the range reaches the end of the source's pictures.
    bool m_toSourceEnd = false;
    // What KeptFromMs read of the input, and how its last read ended (0:
    // at a packet); lost where it held more than the bound.
    std::deque<FF::PacketPtr> m_readAhead;
    size_t m_readAheadBytes = 0;
    int64_t m_clockFromMs = 0; // ClockFromMs
    int m_readAheadEnd = 0;
    // Set where the source's pictures carry times in stored order: they are
    // timed again as read, from the file's start (a seek by those times
    // would land anywhere).
    std::unique_ptr<CStoredOrderTimes> m_storedOrder;
    // Set where the source's clock restarts at flagged places: its times
    // follow them into one clock as read, from the file's start.
    std::unique_ptr<CTimeRestarts> m_restarts;
    // Set where the source's edit list hides samples between the stretches
    // it shows: they are read and left out.
    std::unique_ptr<CHiddenBetweenEdits> m_hidden;
    // Set where a whole copy reads the pictures without the demuxer's
    // parser and flags them here (CH264KeyParser).
    std::unique_ptr<CH264KeyParser> m_keys;
    bool m_readAheadLost = false;
    bool m_samplesUnread = false;
    int64_t m_openedBytes = -1; // the file's size when it was opened
};

} // namespace Solvane
