#pragma once

// One clip of a lossless output: its source's packets within the clip's
// range, with their times counted from the clip's first picture. The range
// runs from the picture a paused player shows at the in-point to the one it
// shows at the out-point, that one left out (ShownPicture.h). Packets are
// copied as they are; a cut inside a group of pictures either moves to the
// group's next key picture (`exact` false, or no encoder for the codec) or
// has the pictures from the cut to that key picture encoded again
// (CFFSeamEncoder). Sound packets overlapping a cut are kept whole.

#include "../reading/CDecodingTimes.h"
#include "CFFSeamEncoder.h"
#include "CKernelSampleCopy.h"
#include "BitstreamEdit.h"
#include "CopiedPacketOrder.h"
#include "FFOwners.h"

#include <cstdint>
#include <deque>
#include <map>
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

class CFFCopyClip
{
public:
    // Opens the source and chooses its picture, sound and subtitle streams;
    // throws naming the file when it can't. With `samples` the source is
    // read through it, its samples left for the kernel to copy.
    CFFCopyClip(const CopyClipRange& range, bool exact, CKernelSampleCopy* samples = nullptr);

    AVFormatContext* Input() const { return m_input.get(); }
    int VideoIndex() const { return m_video; }
    // The clip's chosen sound stream, and the source's other sound streams.
    int AudioIndex() const { return m_audio; }
    const std::vector<int>& OtherAudioIndexes() const { return m_otherAudio; }
    const std::vector<int>& SubtitleIndexes() const { return m_subtitles; }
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
    // so that nothing of it would be copied. Reads the clip's input: a clip
    // asked this is not copied after (see Scanned).
    int64_t KeptFromMs();
    bool Scanned() const { return m_scanned; }
    // Where the clip's pictures end (ms from its source's start): the start
    // of the picture shown at its out-point, or its source's pictures' end
    // when that comes first.
    int64_t PicturesEndMs() const;
    // Where a copy of the clip surely holds its pictures to: where they
    // end, less those a cut at key pictures may leave out before its
    // out-point (ms from the source's start).
    int64_t KeptToMs() const;
    // The exact cut was asked for, but no encoder here writes the clip's
    // pictures at a cut: it falls back to key pictures.
    bool LacksSeamEncoder() const { return m_exactWanted && !m_exact; }

    // Puts the clip's next packets (source stream index, source time base,
    // times from the clip's first picture) into `out`; false once the clip
    // is done. The first copied key packet gets the stream's parameter sets
    // in band when `setsAtStart`. Throws on a read failure and when the
    // source ends before the clip does.
    bool Next(std::deque<FF::PacketPtr>& out);
    void SetParameterSetsAtStart(bool on) { m_setsAtStart = on; }
    // The output's last clip: where it runs to its source's end, its sound
    // and subtitles run to theirs, past its last picture, as a stream copy's do.
    void SetLastOfOutput(bool on) { m_lastOfOutput = on; }
    // Where the clip's first picture lies in its source (ms from the
    // source's start), once Next has handed out packets.
    int64_t FirstPictureMs() const;
    // Whether the clip's range runs to where its source's pictures end.
    bool ReachesSourceEnd() const { return m_toSourceEnd; }
    // The end of the clip's last picture (video time base, from its first).
    int64_t VideoEnd() const { return m_videoEnd; }

private:
    int64_t ToStream(int64_t ms, int index) const;
    // Where the source's last pictures end, measured from its last
    // packets; INT64_MAX when unknown.
    int64_t LastPictureEnd() const;
    void Seek();
    // Seeks to a key picture at or before `ts` (video time base).
    void SeekBefore(int64_t ts);
    void SeekToStart();
    // Opens the source again, read from its start, with the streams chosen.
    void Reopen();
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
    // One packet read, in decoding order, to the picture or the other streams.
    void Take(AVPacket* packet, std::deque<FF::PacketPtr>& out);
    void OnVideo(FF::PacketPtr packet, std::deque<FF::PacketPtr>& out);
    void OnOther(FF::PacketPtr packet, std::deque<FF::PacketPtr>& out);
    // Whether a sound or subtitle packet lies in the clip; its times then
    // count from the clip's first picture.
    bool Pass(AVPacket* packet);
    void ProcessGop(int64_t nextKey, std::deque<FF::PacketPtr>& out);
    void StartGop(int64_t nextKey, std::deque<FF::PacketPtr>& out);
    void CopyGop(std::deque<FF::PacketPtr>& out);
    void Emit(size_t count, std::deque<FF::PacketPtr>& out);
    // One picture of the group whose key picture shows at `g0`.
    void EmitOne(const AVPacket& source, int64_t g0, bool dropLeading, std::deque<FF::PacketPtr>& out);
    void EndStartGop(std::deque<FF::PacketPtr>& out);
    std::vector<AVPacket*> GopPackets() const;
    // The first of the group's leading pictures (shown before its key
    // picture, an open group's) at or after `from`; INT64_MAX when none is.
    int64_t FirstLeading(int64_t from) const;
    void EncodeAgain(const std::vector<AVPacket*>& packets, int64_t from, int64_t to, std::deque<FF::PacketPtr>& out);
    void Start(int64_t zero, std::deque<FF::PacketPtr>& out);
    void CheckEnd() const;
    void ChooseStreams();
    // The last picture packet in `out` ends its run, where the codec's runs
    // end their sequence (MPEG-2).
    void EndSequence(std::deque<FF::PacketPtr>& out) const;

    CopyClipRange m_range;
    CKernelSampleCopy* m_samples = nullptr; // not owned
    FF::InputFormatPtr m_input;
    int m_video = -1;
    int m_audio = -1;
    std::vector<int> m_otherAudio;
    std::vector<int> m_subtitles;
    std::vector<int> m_data;
    bool m_exactWanted;
    bool m_exact;
    bool m_setsAtStart = false;
    // The in-point and the out-point (video time base; INT64_MAX none): the
    // start of the picture shown at each where the pictures carry times.
    int64_t m_startTs;
    int64_t m_endTs;
    int64_t m_frameTicks = 1;
    // Where the pictures ended when the clip was opened, by the file's last
    // packets, for a file that states no length (picture time base).
    int64_t m_statedEnd = INT64_MIN;
    std::vector<FF::PacketPtr> m_gop;
    // The group of an exact in-point, held until the next group is read.
    std::vector<FF::PacketPtr> m_startGop;
    // The group before the one being read: what an open group's leading
    // pictures refer to.
    std::vector<FF::PacketPtr> m_prevGop;
    int64_t m_startFirst = 0;
    // The group going on as it is read: its key picture's time (INT64_MAX
    // before one is), and whether its leading pictures are dropped.
    int64_t m_passKey = INT64_MAX;
    bool m_passDropLeading = false;
    // Where the source's pictures end (video time base), INT64_MAX unknown.
    int64_t m_pictureEnd = INT64_MAX;
    // Whether the range reaches the end of the source's pictures.
    bool m_toSourceEnd = false;
    // The input was read ahead by KeptFromMs.
    bool m_scanned = false;
    bool m_lastOfOutput = false;
    std::vector<FF::PacketPtr> m_held; // sound and subtitles before the first picture is known
    bool m_started = false;
    bool m_videoDone = false;
    bool m_otherDone = false;
    bool m_eof = false;
    bool m_afterSegment = false;
    bool m_copiedAny = false;
    int64_t m_zero = 0;            // the clip's start on the output (video time base)
    int64_t m_firstPicture = 0;    // the first picture's time (video time base)
    int64_t m_videoEnd = 0;        // from m_zero
    int64_t m_readEnd = INT64_MIN; // the end of the last picture read (video time base)
    int64_t m_anyEnd = INT64_MIN;  // the end of the last packet of any stream read (video time base)
    // What the copy changes in the pictures' packets, by their codec.
    std::unique_ptr<CBitstreamEdit> m_edit;
    // Decoding times where the container stores none (Matroska): B-pictures
    // keep the showing times the source gives them.
    CDecodingTimes m_decodingTimes;
    // Where each stream's packets read so far end (its time base).
    std::vector<int64_t> m_reached;
    // Each stream's packets in decoding order, a stray time put back in line.
    std::map<int, CCopiedPacketOrder> m_order;
    std::unique_ptr<CFFSeamEncoder> m_encoder;
};

} // namespace Solvane
