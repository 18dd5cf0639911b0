#include "CFFCopyClip.h"
#include "FailureFigures.h"

#include "../reading/CFFDemuxer.h"

#include "CBaseException.h"
#include "CPicturesInLine.h"
#include "CSeamsAhead.h"
#include "Failure.h"
#include "FFErrors.h"
#include "ShownPicture.h"
#include "SolvaneFF.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Solvane {

namespace {

// Held sound packets before the first picture: a bound for sources whose
// pictures start long after their sound.
const size_t kMaxHeld = 20000;
// How far a source may end before the clip's end: rounding of stated
// lengths where the clip runs to the file's end, a sound frame where the
// clip's end was chosen.
const int64_t kStatedEndToleranceMs = 100;
const int64_t kChosenEndToleranceMs = 100;

} // namespace

CFFCopyClip::CFFCopyClip(const CopyClipRange& range, bool exact, CKernelSampleCopy* samples,
                         const CKernelSampleCopy* opened)
    : CFFClipRange(range, exact, samples, opened), m_edit(CBitstreamEdit::For(Input()->streams[VideoIndex()]->codecpar))
{}

int64_t CFFCopyClip::FirstPictureMs() const
{
    const AVRational tb = m_input->streams[m_video]->time_base;
    return av_rescale_q(m_firstPicture - ToStream(0, m_video), tb, AVRational{1, 1000});
}

bool CFFCopyClip::Next(std::deque<FF::PacketPtr>& out)
{
    if (m_readAheadLost)
        QB_FAULT(QB_ERR_UNEXPECTED, "the clip's source " + m_range.path + " was read ahead and can't be copied");
    FF::PacketPtr packet = FF::MakePacket();
    while (out.empty()) {
        ReleaseTail(out);
        if (!out.empty())
            break;
        if ((m_videoDone && (m_audio < 0 || m_otherDone || m_eof)) || m_eof) {
            // The clip may have been copied from what was read before the
            // file was cut, while what was read on past it met the cut: the
            // source is at fault, as where the cut falls inside the clip.
            if (ShrunkSinceOpened())
                CheckEnd(true);
            return false;
        }
        const int err = ReadPacket(packet.get());
        auto take = [this, &out](AVPacket* p) { Take(p, out); };
        if (err == AVERROR_EOF) {
            for (auto& order : m_order)
                order.second.End(take);
            m_eof = true;
            if (!m_videoDone) {
                ProcessGop(AV_NOPTS_VALUE, out);
                if (!m_videoDone)
                    CheckEnd();
                m_videoDone = true;
            }
            continue;
        }
        if (err < 0)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceUnreadable, {"file", m_range.path}, {"reading", "RestDamaged"},
                    {"error", AVErrorText(err)});
        // The demuxer's own check of every read: a stray time would give
        // the copy a length its source's data does not have.
        const size_t index = static_cast<size_t>(packet->stream_index);
        if (index >= m_reached.size())
            m_reached.resize(std::max<size_t>(index + 1, m_input->nb_streams), AV_NOPTS_VALUE);
        std::optional<QuentaBased::Failure> stray = StrayTimeFailure(m_input.get(), packet.get(), m_reached[index]);
        if (stray) {
            stray->figures.insert(stray->figures.begin(), {"file", m_range.path});
            throw CBaseException(QB_ERR_MEDIA, QuentaBased::FailureMessage(*stray), __LINE__, __FILE__);
        }
        NotePacketEnd(packet.get(), m_reached[index]);
        const AVStream* st = m_input->streams[packet->stream_index];
        m_decodingTimes.Guess(packet.get(), st);
        // Cues come seconds apart, data samples as their device wrote
        // them: their times stand as they are.
        if (st->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE || st->codecpar->codec_type == AVMEDIA_TYPE_DATA) {
            take(packet.get());
            av_packet_unref(packet.get());
            continue;
        }
        auto order = m_order.find(packet->stream_index);
        if (order == m_order.end()) {
            const AVRational tb = m_input->streams[packet->stream_index]->time_base;
            order =
                m_order.emplace(packet->stream_index, CCopiedPacketOrder(av_rescale_q(1, AVRational{1, 1}, tb))).first;
        }
        order->second.Write(packet.get(), take);
        av_packet_unref(packet.get());
    }
    return true;
}

void CFFCopyClip::Take(AVPacket* packet, std::deque<FF::PacketPtr>& out)
{
    FF::PacketPtr taken = FF::MakePacket();
    av_packet_move_ref(taken.get(), packet);
    const int64_t at = taken->pts != AV_NOPTS_VALUE ? taken->pts : taken->dts;
    if (at != AV_NOPTS_VALUE) {
        const AVRational tb = m_input->streams[taken->stream_index]->time_base;
        m_anyEnd = std::max(m_anyEnd, av_rescale_q(at + std::max<int64_t>(taken->duration, 0), tb,
                                                   m_input->streams[m_video]->time_base));
    }
    if (taken->stream_index == m_video)
        OnVideo(std::move(taken), out);
    else
        OnOther(std::move(taken), out);
}

void CFFCopyClip::OnVideo(FF::PacketPtr packet, std::deque<FF::PacketPtr>& out)
{
    if (packet->pts == AV_NOPTS_VALUE)
        packet->pts = packet->dts;
    if (packet->pts == AV_NOPTS_VALUE)
        packet->pts = m_readEnd != INT64_MIN ? m_readEnd : 0;
    const int64_t duration = packet->duration > 0 ? packet->duration : m_frameTicks;
    m_readEnd = std::max(m_readEnd, packet->pts + duration);
    m_sourceHidesStart = m_sourceHidesStart || (packet->flags & AV_PKT_FLAG_DISCARD) != 0;
    if (m_videoDone)
        return;
    m_edit->Read(*packet);
    const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    if (key && !m_gop.empty())
        ProcessGop(packet->pts, out);
    if (m_videoDone || (m_gop.empty() && !key && m_passKey == kNone))
        return;
    // Once the clip has started and runs to the source's end, every group
    // is copied whole: its pictures go on as they are read, as a stream
    // copy's do, instead of being held until the next key picture. Nothing
    // refers back to a group then, and the packets read stay few.
    if (m_started && m_startGop.empty() && m_toSourceEnd) {
        m_prevGop.clear();
        // A source whose pictures go on past the length it states ends at
        // the first one decoded at or after the out-point, as a copy of a
        // group over the out-point does.
        if (packet->pts >= m_endTs) {
            m_videoDone = true;
            return;
        }
        if (key) {
            m_passKey = packet->pts;
            m_passDropLeading = m_afterSegment || !m_copiedAny;
        }
        EmitOne(*packet, m_passKey, m_passDropLeading, out);
        return;
    }
    m_gop.push_back(std::move(packet));
}

void CFFCopyClip::OnOther(FF::PacketPtr packet, std::deque<FF::PacketPtr>& out)
{
    if (!m_started) {
        if (m_held.size() >= kMaxHeld)
            m_held.erase(m_held.begin());
        m_held.push_back(std::move(packet));
        return;
    }
    Hand(std::move(packet), out);
}

void CFFCopyClip::Hand(FF::PacketPtr packet, std::deque<FF::PacketPtr>& out)
{
    if (!Pass(packet.get()))
        return;
    if (EndsWithPictures()) {
        m_tail.push_back(std::move(packet));
        ReleaseTail(out);
        return;
    }
    out.push_back(std::move(packet));
}

bool CFFCopyClip::EndsWithPictures() const
{
    return !(m_lastOfOutput && m_toSourceEnd);
}

bool CFFCopyClip::BeforePicturesEnd(const AVPacket& packet) const
{
    const int64_t at = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    const AVRational tb = m_input->streams[packet.stream_index]->time_base;
    return av_rescale_q(at, tb, m_input->streams[m_video]->time_base) < m_videoEnd;
}

void CFFCopyClip::ReleaseTail(std::deque<FF::PacketPtr>& out)
{
    // Packets that start before the end of the pictures handed out go on
    // (a sound frame over it whole); once the pictures are done, the rest
    // is left out, and the clip's sound is done.
    size_t kept = 0;
    for (FF::PacketPtr& packet : m_tail) {
        if (BeforePicturesEnd(*packet)) {
            out.push_back(std::move(packet));
        } else if (m_videoDone) {
            if (packet->stream_index == m_audio)
                m_otherDone = true;
        } else {
            m_tail[kept++] = std::move(packet);
        }
    }
    m_tail.resize(kept);
}

bool CFFCopyClip::Pass(AVPacket* packet)
{
    const AVRational vtb = m_input->streams[m_video]->time_base;
    const AVRational tb = m_input->streams[packet->stream_index]->time_base;
    int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    if (pts == AV_NOPTS_VALUE)
        return false;
    const int64_t zero = av_rescale_q(m_zero, vtb, tb);
    const bool toOwnEnd = m_endTs == kNone || (m_lastOfOutput && m_toSourceEnd);
    const int64_t end = toOwnEnd ? kNone : av_rescale_q(m_endTs, vtb, tb);
    if (pts >= end) {
        if (packet->stream_index == m_audio || pts > end + av_rescale_q(2, AVRational{1, 1}, tb))
            m_otherDone = true;
        return false;
    }
    // A sound frame over the cut is kept whole; a clip from the source's
    // start keeps what comes before its first picture (an AAC priming
    // frame, sound that starts early) as a stream copy does, unless it
    // starts at a key picture past that start.
    const bool cut = m_range.startMs > 0 || m_zero > m_startTs;
    if (cut && pts + std::max<int64_t>(packet->duration, 1) <= zero)
        return false;
    // A start the source's edit list hides stays hidden: where the output's
    // own edit list can't hide it again (another container, or a later
    // clip), what ends by the clip's first picture is left out, as at an
    // in-point (the first picture a cut at key pictures keeps may lie past
    // the start the source shows).
    if (m_range.startMs <= 0 && m_sourceHidesStart && !m_hidesStart &&
        pts + std::max<int64_t>(packet->duration, 1) <= zero)
        return false;
    // A cue on screen at the in-point starts with the clip and keeps its
    // end: at a time before the clip's start it would move every stream on.
    if (m_range.startMs > 0 && pts < zero &&
        m_input->streams[packet->stream_index]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) {
        if (packet->duration > 0)
            packet->duration -= zero - pts;
        packet->pts = packet->dts = zero;
    }
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts -= zero;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts -= zero;
    return true;
}

void CFFCopyClip::Start(int64_t zero, std::deque<FF::PacketPtr>& out)
{
    m_started = true;
    m_zero = zero;
    for (FF::PacketPtr& held : m_held)
        Hand(std::move(held), out);
    m_held.clear();
}

void CFFCopyClip::ProcessGop(int64_t nextKey, std::deque<FF::PacketPtr>& out)
{
    if (m_videoDone || m_gop.empty())
        return;
    if (!m_startGop.empty())
        EndStartGop(out);
    else if (!m_started)
        StartGop(nextKey, out);
    else
        CopyGop(out);
    // Kept for the leading pictures of the next group, which refer to it.
    if (!m_gop.empty())
        m_prevGop = std::move(m_gop);
    m_gop.clear();
    if (m_videoDone)
        EndSequence(out);
}

void CFFCopyClip::EndStartGop(std::deque<FF::PacketPtr>& out)
{
    // The group after the cut's one is read: pictures it shows before its
    // key picture (an open group's) are decoded from both and encoded with
    // the rest up to that key picture.
    const int64_t key = m_gop.front()->pts;
    std::vector<AVPacket*> packets;
    for (const auto& p : m_startGop)
        packets.push_back(p.get());
    for (const auto& p : m_gop)
        packets.push_back(p.get());
    // The pictures copied after the encoded ones start with the key picture.
    AVPacket* copied = m_endTs > key ? m_gop.front().get() : nullptr;
    EncodeAgain(packets, m_startFirst, std::min(key, m_endTs), out, copied);
    m_startGop.clear();
    if (m_endTs <= key)
        m_videoDone = true;
    else
        CopyGop(out);
}

void CFFCopyClip::StartGop(int64_t nextKey, std::deque<FF::PacketPtr>& out)
{
    const int64_t g0 = m_gop.front()->pts;
    int64_t last = g0;
    for (const auto& p : m_gop)
        last = std::max(last, p->pts);
    // Wholly before the in-point, or the next key picture is at it.
    if (last < m_startTs || (nextKey != AV_NOPTS_VALUE && nextKey <= m_startTs))
        return;
    if (g0 >= m_startTs || !m_exact) {
        if (g0 < m_startTs)
            return; // the clip starts at the next key picture
        const int64_t leading = m_exact ? FirstLeading(m_startTs) : kNone;
        if (leading != kNone && !m_prevGop.empty()) {
            // The in-point is on the group's leading pictures (an open
            // group's): they are decoded from the group before and encoded.
            m_firstPicture = leading;
            Start(leading, out);
            m_startGop = std::move(m_prevGop);
            m_prevGop.clear();
            m_startFirst = leading;
            EndStartGop(out);
            return;
        }
        // A clip taken from its start, or cut exactly, starts at its
        // in-point: sound before late pictures stays, in step with them. So
        // does one cut at a key picture when no picture lies before its
        // in-point (pictures that start late): there is no earlier key
        // picture to start at, and the sound from the in-point is kept as a
        // copy of the streams keeps it. A clip whose source's edit list
        // shows its start among the pictures of a group, cut at key
        // pictures, starts at the next key picture with all its streams,
        // as a copy of the streams from that key picture does.
        const bool fromStart = m_range.startMs <= 0 && !m_sourceHidesStart;
        const bool atInPoint = fromStart || m_exact || m_prevGop.empty();
        m_firstPicture = g0;
        Start(atInPoint ? m_startTs : g0, out);
        CopyGop(out);
        return;
    }
    int64_t first = INT64_MAX;
    for (const auto& p : m_gop) {
        if (p->pts >= m_startTs)
            first = std::min(first, p->pts);
    }
    m_firstPicture = first;
    Start(first, out);
    if (nextKey != AV_NOPTS_VALUE && m_endTs > std::min(nextKey, last + 1)) {
        // Encoded once the next group is read too: its leading pictures
        // (an open group's) may lie in the range.
        m_startGop = std::move(m_gop);
        m_startFirst = first;
        return;
    }
    EncodeAgain(GopPackets(), first, std::min(nextKey == AV_NOPTS_VALUE ? kNone : nextKey, m_endTs), out);
    m_videoDone = true;
}

void CFFCopyClip::CopyGop(std::deque<FF::PacketPtr>& out)
{
    const int64_t g0 = m_gop.front()->pts;
    if (g0 >= m_endTs) {
        // The out-point is on the group's leading pictures: those before it
        // are decoded from the group before and encoded.
        const int64_t leading =
            m_encodesTail && !m_prevGop.empty() ? FirstLeading(m_zero + m_videoEnd - m_frameTicks / 2) : kNone;
        if (leading != kNone && leading < m_endTs) {
            std::vector<AVPacket*> packets;
            for (const auto& p : m_prevGop)
                packets.push_back(p.get());
            for (const auto& p : m_gop)
                packets.push_back(p.get());
            EncodeAgain(packets, leading, m_endTs, out);
        }
        m_videoDone = true;
        return;
    }
    int64_t last = g0;
    for (const auto& p : m_gop)
        last = std::max(last, p->pts);
    if (last < m_endTs) {
        Emit(m_gop.size(), out);
        // Where runs end their sequence (MPEG-2), a group whose pictures
        // reach the out-point ends the clip here, so that its last packet
        // still ends the sequence.
        if (m_edit->EndsRuns() && m_endTs != kNone && last + m_frameTicks >= m_endTs)
            m_videoDone = true;
        return;
    }
    // The out-point lies in this group: the packets before the first one
    // past it decode by themselves; pictures before the out-point that come
    // after it in decode order are missing from them.
    const int64_t low = std::max(g0, m_zero);
    auto prefix = [&](int64_t bound) {
        size_t n = 0;
        while (n < m_gop.size() && m_gop[n]->pts < bound)
            ++n;
        return n;
    };
    auto missingFrom = [&](size_t n, int64_t bound) {
        int64_t m = kNone;
        for (size_t i = n; i < m_gop.size(); ++i) {
            if (m_gop[i]->pts >= low && m_gop[i]->pts < bound)
                m = std::min(m, m_gop[i]->pts);
        }
        return m;
    };
    const size_t whole = prefix(m_endTs);
    const int64_t missing = missingFrom(whole, m_endTs);
    if (missing == kNone || !m_encodesTail) {
        // Emit hands out pictures only.
        const bool first = !m_copiedAny;
        const size_t handed = out.size();
        Emit(whole, out);
        if (first && out.size() == handed + 1 && m_onlyClip)
            DecodeWhenShown(out);
    } else {
        const size_t before = prefix(missing);
        if (missingFrom(before, missing) == kNone) {
            Emit(before, out);
            EncodeAgain(GopPackets(), missing, m_endTs, out);
        } else {
            EncodeAgain(GopPackets(), low, m_endTs, out);
        }
    }
    m_videoDone = true;
}

void CFFCopyClip::DecodeWhenShown(std::deque<FF::PacketPtr>& out) const
{
    // The output's only picture waits for none after it. Decoded before it
    // is shown, as in its source, the output's edit list, which shows it
    // from its showing time, would start past the end of its media.
    for (auto it = out.rbegin(); it != out.rend(); ++it) {
        if ((*it)->stream_index == m_video) {
            (*it)->dts = (*it)->pts;
            return;
        }
    }
}

void CFFCopyClip::Emit(size_t count, std::deque<FF::PacketPtr>& out)
{
    const int64_t g0 = m_gop.front()->pts;
    // Pictures shown before the group's key picture belong to the group
    // before it: kept after a copied group, dropped after pictures encoded
    // again (which hold them) or at the clip's start.
    const bool dropLeading = m_afterSegment || !m_copiedAny;
    for (size_t i = 0; i < count && i < m_gop.size(); ++i)
        EmitOne(*m_gop[i], g0, dropLeading, out);
}

void CFFCopyClip::EmitOne(const AVPacket& source, int64_t g0, bool dropLeading, std::deque<FF::PacketPtr>& out)
{
    if ((dropLeading && source.pts < g0) || source.pts < m_zero)
        return;
    FF::PacketPtr p = ReferencedPacket(&source);
    const bool restart = (p->flags & AV_PKT_FLAG_KEY) && (m_afterSegment || !m_copiedAny);
    p = m_edit->Copied(std::move(p), restart, m_afterSegment || m_setsAtStart);
    m_afterSegment = false;
    m_copiedAny = true;
    const int64_t duration = p->duration > 0 ? p->duration : m_frameTicks;
    p->pts -= m_zero;
    if (p->dts != AV_NOPTS_VALUE)
        p->dts -= m_zero;
    m_videoEnd = std::max(m_videoEnd, p->pts + duration);
    out.push_back(std::move(p));
}

int64_t CFFCopyClip::FirstLeading(int64_t from) const
{
    const int64_t key = m_gop.front()->pts;
    int64_t first = kNone;
    for (const auto& p : m_gop) {
        if (p->pts < key && p->pts >= from)
            first = std::min(first, p->pts);
    }
    return first;
}

std::vector<AVPacket*> CFFCopyClip::GopPackets() const
{
    std::vector<AVPacket*> packets;
    for (const auto& p : m_gop)
        packets.push_back(p.get());
    return packets;
}

void CFFCopyClip::EncodeAgain(const std::vector<AVPacket*>& packets, int64_t from, int64_t to,
                              std::deque<FF::PacketPtr>& out, AVPacket* copied)
{
    AVStream* st = m_input->streams[m_video];
    if (!m_encoder) {
        m_encoder.reset(new CFFSeamEncoder(st, m_range.path));
        m_encoder->OnPicture([this, st](int64_t pts) {
            if (m_onEncoded)
                m_onEncoded(av_rescale_q(pts - m_zero, st->time_base, AVRational{1, 1000}));
        });
    }
    // The copied pictures before the encoded ones end their sequence, and
    // the encoded ones theirs: see EndSequence.
    EndSequence(out);
    // Pictures encoded after copied ones keep the source's lag between
    // decoding and showing, so that they are decoded after those. Those
    // that start the clip are P pictures in showing order, each decoded
    // when it is shown: the source's lag there (an open group's key
    // picture's, three pictures and more) would decode the clip's first
    // pictures before its start, which players that drop what is decoded
    // before the start (GStreamer behind an MP4 edit list) leave out.
    const bool head = !m_copiedAny;
    const AVPacket* key = packets.front();
    const int64_t delay = !head && key->dts != AV_NOPTS_VALUE && key->pts >= key->dts ? key->pts - key->dts : 0;
    int64_t end = from;
    std::vector<FF::PacketPtr> encoded =
        m_seams ? m_seams->Encode(*m_encoder, m_range.path, packets, from, to, delay, &end, m_scout)
                : m_encoder->Encode(packets, from, to, delay, &end);
    if (head && copied)
        DecodeBefore(encoded, *copied);
    for (FF::PacketPtr& p : encoded) {
        p = m_edit->Encoded(std::move(p));
        p->stream_index = m_video;
        p->pts -= m_zero;
        p->dts -= m_zero;
        out.push_back(std::move(p));
    }
    if (!encoded.empty()) {
        m_videoEnd = std::max(m_videoEnd, end - m_zero);
        m_startsEncoded = m_startsEncoded || head;
        m_afterSegment = true;
        m_copiedAny = true;
        EndSequence(out);
    }
}

void CFFCopyClip::DecodeBefore(std::vector<FF::PacketPtr>& encoded, AVPacket& key) const
{
    // The encoded pictures are decoded when they are shown, a whole picture
    // apart as in the source, the first at the clip's start. The copied key
    // picture after them keeps its own decoding time where that comes after
    // theirs. Where its group's reordering decodes it earlier, it is decoded
    // later instead: a tick after the last encoded picture, at most a tick
    // before the copied packet after it and never after it is shown. Only
    // where that leaves too little room are the last encoded pictures
    // decoded a tick apart before it. Decoding times drawn closer together
    // all along would tell readers that guess the rate from them (the
    // ffmpeg program) another rate, and times before the clip's start lose
    // pictures in players that drop what is decoded before it (VLC behind
    // an MP4 edit list).
    const size_t n = encoded.size();
    if (n == 0 || key.dts == AV_NOPTS_VALUE || encoded.back()->dts < key.dts)
        return;
    int64_t latest = key.pts != AV_NOPTS_VALUE ? key.pts : INT64_MAX;
    for (size_t i = 1; i < m_gop.size(); ++i) {
        // Pictures shown before the key picture are left out after encoded ones.
        const AVPacket& next = *m_gop[i];
        if (next.pts >= key.pts && next.dts != AV_NOPTS_VALUE) {
            latest = std::min(latest, next.dts - 1);
            break;
        }
    }
    key.dts = std::max(key.dts, std::min(encoded.back()->dts + 1, latest));
    for (size_t i = n; i-- > 0;) {
        const int64_t before = (i + 1 < n ? encoded[i + 1]->dts : key.dts) - 1;
        encoded[i]->dts = std::min(encoded[i]->dts, before);
    }
}

void CFFCopyClip::EndSequence(std::deque<FF::PacketPtr>& out) const
{
    // Each run of copied or encoded pictures ends its sequence where the
    // codec wants it (MPEG-2), and so does a clip cut before its source's
    // end (one that runs to the end keeps the source's last packet as it is).
    if (!m_edit->EndsRuns())
        return;
    for (auto it = out.rbegin(); it != out.rend(); ++it) {
        if ((*it)->stream_index != m_video)
            continue;
        FF::PacketPtr ended = m_edit->EndOfRun(**it);
        if (ended)
            *it = std::move(ended);
        return;
    }
}

void CFFCopyClip::CheckEnd(bool toFileEnd) const
{
    AVStream* st = m_input->streams[m_video];
    int64_t expected = toFileEnd ? kNone : m_endTs;
    if (expected == kNone) {
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            expected = ReadEnd((st->start_time != AV_NOPTS_VALUE ? st->start_time : 0) + st->duration);
        else if (m_statedEnd != INT64_MIN)
            expected = m_statedEnd;
        else if (m_input->duration != AV_NOPTS_VALUE && m_input->duration > 0)
            expected = ToStream(m_input->duration / 1000, m_video);
        else
            return;
    }
    const int64_t toleranceMs = m_endTs == kNone || toFileEnd ? kStatedEndToleranceMs : kChosenEndToleranceMs;
    const int64_t tolerance = av_rescale_q(toleranceMs, AVRational{1, 1000}, st->time_base) + 2 * m_frameTicks;
    // Sound that outlasts the pictures reaches the clip's end for them.
    const int64_t read = std::max(m_readEnd, m_anyEnd);
    if (read != INT64_MIN && read + tolerance >= expected)
        return;
    const int64_t origin = ToStream(0, m_video);
    const int64_t reached = read == INT64_MIN ? origin : read;
    QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceCut, {"file", m_range.path},
            {"reached", SecondsFigure(reached - origin, st->time_base)},
            {"stated", SecondsFigure(expected - origin, st->time_base)}, {"whileRead", "1"});
}

} // namespace Solvane
