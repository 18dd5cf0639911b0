#pragma once

// One clip of a lossless output: its source's packets within the clip's
// range, with their times counted from the clip's first picture. The range
// runs from the picture a paused player shows at the in-point to the one it
// shows at the out-point, that one left out (ShownPicture.h). Packets are
// copied as they are; a cut inside a group of pictures either moves to the
// group's next key picture (`exact` false, or no encoder for the codec) or
// has the pictures from the cut to that key picture encoded again
// (CFFSeamEncoder). At the out-point the pictures before it that decode
// after one past it are encoded again in either cut, so that the clip holds
// every picture up to its out-point. Sound packets overlapping a cut are
// kept whole; the clip's sound ends where its pictures do (the output's
// last clip's may run to its own end).

#include "../reading/CDecodingTimes.h"
#include "CFFClipRange.h"
#include "CFFSeamEncoder.h"
#include "BitstreamEdit.h"
#include "CopiedPacketOrder.h"
#include "FFOwners.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Solvane {

class CSeamsAhead;

class CFFCopyClip : public CFFClipRange
{
public:
    // Opens the clip as CFFClipRange does.
    CFFCopyClip(const CopyClipRange& range, bool exact, CKernelSampleCopy* samples = nullptr,
                const CKernelSampleCopy* opened = nullptr);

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
    // The output hides what starts before the clip's first picture (an
    // edit list of the output's first clip): sound the source's edit list
    // hides there is kept, to be hidden again, as a stream copy does.
    void SetHidesStart(bool on) { m_hidesStart = on; }
    // The output's only clip: where it holds a single picture, that picture
    // is decoded when it is shown.
    void SetOnlyClipOfOutput(bool on) { m_onlyClip = on; }
    // Called as Next decodes and encodes pictures again at a cut, with how
    // far that got (ms from the clip's first picture).
    void OnEncodedPicture(std::function<void(int64_t ms)> call) { m_onEncoded = std::move(call); }
    // The clip's seams are encoded through `seams`: taken from what its
    // scouts encoded ahead, or, for a scout (`scout`), encoded for the copy.
    void SetSeams(CSeamsAhead* seams, bool scout)
    {
        m_seams = seams;
        m_scout = scout;
    }
    // Where the clip's first picture lies in its source (ms from the
    // source's start), once Next has handed out packets.
    int64_t FirstPictureMs() const;
    // The end of the clip's last picture (video time base, from its first).
    int64_t VideoEnd() const { return m_videoEnd; }
    // Whether the clip's last pictures were encoded again: the next clip's
    // first key picture then carries its parameter sets.
    bool EndsEncoded() const { return m_afterSegment; }
    // Whether the clip's first pictures were encoded again (an exact cut
    // inside a group), once Next has handed them out.
    bool StartsEncoded() const { return m_startsEncoded; }

private:
    // One packet read, in decoding order, to the picture or the other streams.
    void Take(AVPacket* packet, std::deque<FF::PacketPtr>& out);
    void OnVideo(FF::PacketPtr packet, std::deque<FF::PacketPtr>& out);
    void OnOther(FF::PacketPtr packet, std::deque<FF::PacketPtr>& out);
    // Whether a sound or subtitle packet lies in the clip; its times then
    // count from the clip's first picture.
    bool Pass(AVPacket* packet);
    // A sound or subtitle packet of the clip's range to `out`, or held
    // until the pictures reach it.
    void Hand(FF::PacketPtr packet, std::deque<FF::PacketPtr>& out);
    // Whether the clip's sound and subtitles end where its pictures do:
    // all but the output's last clip where that runs to its source's end.
    bool EndsWithPictures() const;
    // Whether a passed packet starts before the end of the pictures
    // handed out so far.
    bool BeforePicturesEnd(const AVPacket& packet) const;
    // Hands out the held packets that start before the pictures' end; once
    // the pictures are done, leaves out the rest.
    void ReleaseTail(std::deque<FF::PacketPtr>& out);
    void ProcessGop(int64_t nextKey, std::deque<FF::PacketPtr>& out);
    void StartGop(int64_t nextKey, std::deque<FF::PacketPtr>& out);
    void CopyGop(std::deque<FF::PacketPtr>& out);
    void Emit(size_t count, std::deque<FF::PacketPtr>& out);
    // The last picture packet in `out`, the output's only picture, is
    // decoded at its showing time.
    void DecodeWhenShown(std::deque<FF::PacketPtr>& out) const;
    // One picture of the group whose key picture shows at `g0`.
    void EmitOne(const AVPacket& source, int64_t g0, bool dropLeading, std::deque<FF::PacketPtr>& out);
    void EndStartGop(std::deque<FF::PacketPtr>& out);
    std::vector<AVPacket*> GopPackets() const;
    // The first of the group's leading pictures (shown before its key
    // picture, an open group's) at or after `from`; INT64_MAX when none is.
    int64_t FirstLeading(int64_t from) const;
    // Encodes the pictures of `packets` shown in [from, to) to `out`.
    // `copied` is the key picture of m_gop, copied after them in the clip
    // (null: none is).
    void EncodeAgain(const std::vector<AVPacket*>& packets, int64_t from, int64_t to, std::deque<FF::PacketPtr>& out,
                     AVPacket* copied = nullptr);
    // Encoded pictures that start the clip, decoded when shown, are decoded
    // before the copied key picture `key` that follows them, which may be
    // decoded later than in its source for that.
    void DecodeBefore(std::vector<FF::PacketPtr>& encoded, AVPacket& key) const;
    void Start(int64_t zero, std::deque<FF::PacketPtr>& out);
    // Fails the copy as cut where the data ended before the clip's end;
    // with `toFileEnd`, before its file's stated end (the data ended while
    // the copy read on past the clip, which it reaches only where the file
    // ends there).
    void CheckEnd(bool toFileEnd = false) const;
    // The last picture packet in `out` ends its run, where the codec's runs
    // end their sequence (MPEG-2).
    void EndSequence(std::deque<FF::PacketPtr>& out) const;

    bool m_setsAtStart = false;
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
    bool m_lastOfOutput = false;
    bool m_hidesStart = false;
    bool m_onlyClip = false;
    bool m_sourceHidesStart = false;   // pictures the source's edit list hides were read
    std::vector<FF::PacketPtr> m_held; // sound and subtitles before the first picture is known
    // Sound and subtitles passed, held until the pictures reach them.
    std::vector<FF::PacketPtr> m_tail;
    bool m_started = false;
    bool m_videoDone = false;
    bool m_otherDone = false;
    bool m_eof = false;
    bool m_afterSegment = false;
    bool m_copiedAny = false;
    bool m_startsEncoded = false;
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
    std::function<void(int64_t ms)> m_onEncoded;
    CSeamsAhead* m_seams = nullptr;
    bool m_scout = false;
};

} // namespace Solvane
