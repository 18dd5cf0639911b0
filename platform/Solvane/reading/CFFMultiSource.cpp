/*
 * Reads several streams of one movie through a single demuxer and hands them out as one queue of
 * decoded frames and copied packets. ReadFrame takes the front of the queue and, when it is empty,
 * has Fill call ReadOne until a packet yields something; a packet goes to its item's decoder or is
 * queued as a new reference. Seek repeats SeekOnce, which resets this shared state and then reads
 * ahead to judge where the demuxer landed, leaving what it read in the queue for ReadFrame. An
 * entry's number is its place in the requested list, with data tracks numbered after those items,
 * so the order of m_items must not change once built.
 */
#include "CFFMultiSource.h"

#include "CSeekLanding.h"
#include "ShownPicture.h"

#include "AttachedFiles.h"
#include "CopiedStreamFacts.h"
#include "CopiedTracks.h"
#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "Failure.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Solvane {

// The order of steps matters: stream ids are resolved first, then the demuxer gets the movie's
// origin and the streams in use, and last the decoders are opened from its streams. A kept probe
// demuxer is taken here, so a second source from the same file opens its own.
CFFMultiSource::CFFMultiSource(std::shared_ptr<CFFMediaFile> file, const FFMovie& movie,
                               const std::vector<MultiItem>& items, const DecoderChoice& decoder)
    : m_file(std::move(file)), m_ffMovie(&movie)
{
    if (items.empty())
        QB_FAULT(QB_ERR_BAD_PARAM, "No video or audio streams");
    for (const MultiItem& wanted : items) {
        Item item;
        item.wanted = wanted;
        // The id must belong to a stream of the wanted type; a video id asked for as audio gives
        // -1 and ends in the fault below.
        item.index =
            CFFMediaFile::StreamIndexOf(movie, wanted.streamId, static_cast<Moorland::StreamType>(wanted.type));
        if (item.index < 0)
            QB_FAULT(QB_ERR_BAD_PARAM, "Bad stream id");
        m_items.push_back(std::move(item));
    }
    // The file opened once: the reader that probed it, where it is kept.
    m_demux = m_file->TakeProbedDemuxer();
    if (!m_demux)
        m_demux.reset(new CFFDemuxer(m_file->Path()));
    m_hidden = CHiddenBetweenEdits(m_demux->Context());
    m_demux->SetOrigin(movie.origin);
    m_demux->SetStatedEnds(m_file->StatedEnds());
    m_packet = FF::MakePacket();
    std::vector<int> used;
    // A skipped item keeps its place in m_items, so the numbers the caller sees still match its
    // request, but its stream is not asked of the demuxer.
    for (const Item& item : m_items) {
        if (!item.wanted.skip)
            used.push_back(item.index);
    }
    m_demux->Use(used);
    for (Item& item : m_items) {
        const AVStream* st = m_demux->Stream(item.index);
        item.tb = st->time_base;
        // The origin is kept in the stream's own units, so later conversions need no second time
        // base: 1400000 microseconds become 126000 in a 1/90000 time base.
        item.origin = av_rescale_q(movie.origin, AV_TIME_BASE_Q, st->time_base);
        const bool video = item.wanted.type == Moorland::StreamTypeVideo;
        const AVRational rate = m_file->PictureRate(st);
        // How long one picture is shown, rounded to whole milliseconds: 25/1 gives 40, 30000/1001
        // gives 33. Without a known rate the field keeps its default.
        if (rate.num > 0)
            item.frameMs = static_cast<unsigned>(av_rescale(1000, rate.den, rate.num));
        item.placer.Init(item.tb, video ? rate : AVRational{0, 1}, !video, item.origin);
        if (m_demux->SoundCountedByBytes(item.index))
            item.placer.FollowOn();
        // Subtitles get no decoder even when compression was not asked for; like copied streams
        // they leave as packets. From here on, a null dec on an item that isn't skipped means
        // "copied".
        if (!item.wanted.compress && !item.wanted.skip && item.wanted.type != Moorland::StreamTypeSubtitle)
            OpenDecoder(item, decoder);
    }
}

void CFFMultiSource::OpenDecoder(Item& item, const DecoderChoice& decoder)
{
    item.dec.reset(new CFFDecoder(m_demux->Stream(item.index), decoder, m_file->Path()));
}

// Drops both the queue and the pictures held back by a seek; a held picture left over from an
// earlier try would otherwise be shown ahead of the new position.
void CFFMultiSource::ClearPending()
{
    for (Item& item : m_items)
        item.held.reset();
    m_pending.clear();
}

// Moves every picture or sound block the item's decoder has ready to the queue.
void CFFMultiSource::Drain(int itemIndex)
{
    // The item must have a decoder. Each round needs a fresh frame because Arrive takes ownership
    // of the last one.
    CFFDecoder& dec = *m_items[static_cast<size_t>(itemIndex)].dec;
    for (;;) {
        FF::FramePtr frame = FF::MakeFrame();
        if (dec.Receive(frame.get()) != CFFDecoder::Result::Frame)
            return;
        Arrive(itemIndex, std::move(frame));
    }
}

// Outside a seek a frame is queued as it comes and is given its time in ReadFrame. During a seek
// it is placed at once, since its time decides whether it is dropped, held or queued.
void CFFMultiSource::Arrive(int itemIndex, FF::FramePtr frame)
{
    Item& item = m_items[static_cast<size_t>(itemIndex)];
    const bool first = !item.seen;
    item.seen = true;
    if (!item.seeking || !m_landing) {
        m_pending.push_back(Pending{itemIndex, nullptr, std::move(frame)});
        return;
    }
    CSeekLanding& landing = *m_landing;
    const bool video = item.wanted.type == Moorland::StreamTypeVideo;
    const bool timed = frame->best_effort_timestamp != AV_NOPTS_VALUE || frame->pts != AV_NOPTS_VALUE;
    // A landing at the file's start is exempt: there a frame without a time can still be placed,
    // as it is known what comes before it, namely nothing.
    if (!timed && !item.placer.HasPrevious() && !landing.FromFileStart()) {
        if (!video) {
            // Sound without times can't be judged: it starts at the landing.
            item.seeking = false;
            m_pending.push_back(Pending{itemIndex, nullptr, std::move(frame)});
            return;
        }
        // Nothing to place the picture after: the landing can't be trusted.
        landing.UnplacedPicture();
        return;
    }
    // Placed now and kept on the frame, so that it keeps this place when handed out.
    frame->best_effort_timestamp = item.placer.Place(frame.get());
    if (video) {
        // The picture shown at the target is the last one starting at or
        // before it, in the milliseconds the reader sees.
        // Only the leading picture stream judges the landing.
        const int64_t ms = ToMs(frame->best_effort_timestamp, item.tb, item.origin);
        // At most one picture is held, and each later one that still qualifies replaces it. With a
        // target of 1000 ms and pictures at 960, 1000 and 1040, 960 is held, then 1000; 1040
        // releases 1000 and follows it into the queue.
        if (itemIndex == m_lead ? landing.PictureAtOrBefore(ms) : Moorland::StartsByTime(ms, landing.TargetMs())) {
            item.held = std::move(frame);
            return;
        }
        if (item.held)
            m_pending.push_back(Pending{itemIndex, nullptr, std::move(item.held)});
        // Ends the seek for this item, so its later pictures go straight to the queue. If nothing
        // was held, output starts with this picture although it begins after the target.
        item.seeking = false;
        m_pending.push_back(Pending{itemIndex, nullptr, std::move(frame)});
        return;
    }
    // The first block since the seek shows where the sound landed. The landing gets the stream's
    // own start beside it, or 0 when none is stated, so that sound which simply begins late can be
    // told from a late landing.
    if (first) {
        const AVStream* st = m_demux->Stream(item.index);
        landing.FirstSound(To100ns(frame->best_effort_timestamp, item.tb, item.origin),
                           st->start_time != AV_NOPTS_VALUE ? To100ns(st->start_time, item.tb, item.origin) : 0);
    }
    // Sound: from the block that holds the target.
    if (landing.SoundBeforeTarget(To100ns(item.placer.Next(), item.tb, item.origin)))
        return;
    item.seeking = false;
    m_pending.push_back(Pending{itemIndex, nullptr, std::move(frame)});
}

// Reads one packet and passes it to whatever wants it. True doesn't mean the queue grew, as a
// decoder may need more packets first; false doesn't mean it is empty, as the last call may have
// queued frames the decoders still held. Callers have to look at m_pending themselves.
bool CFFMultiSource::ReadOne()
{
    if (m_ended)
        return false;
    if (m_demux->Read(m_packet.get()) != CFFDemuxer::ReadResult::Packet) {
        // The end, or damage the demuxer cannot read past (it keeps the
        // failure): the decoders give what they still hold first.
        m_ended = true;
        // The decoder is drained before the held picture is queued, because a drained picture may
        // still replace or release it. Clearing `seeking` then lets a seek that waits for this
        // item finish.
        for (size_t i = 0; i < m_items.size(); ++i) {
            if (m_items[i].dec) {
                m_items[i].dec->Send(nullptr);
                Drain(static_cast<int>(i));
            }
            // A picture held for a target past the last one is that last one.
            if (m_items[i].held)
                m_pending.push_back(Pending{static_cast<int>(i), nullptr, std::move(m_items[i].held)});
            m_items[i].seeking = false;
        }
        return false;
    }
    {
        const AVStream* st = m_demux->Stream(m_packet->stream_index);
        // Decoding times are preferred because they follow the order of reading, while the display
        // times of reordered pictures jump back and forth. A packet without either time leaves
        // m_readMs as it was.
        const int64_t ts = m_packet->dts != AV_NOPTS_VALUE ? m_packet->dts : m_packet->pts;
        if (ts != AV_NOPTS_VALUE)
            m_readMs = ToMs(ts, st->time_base, av_rescale_q(m_demux->Origin(), AV_TIME_BASE_Q, st->time_base));
    }
    // Data tracks are numbered after the items: with two items, the first data track's packets are
    // queued as number 2.
    for (size_t d = 0; d < m_data.size(); ++d) {
        if (m_data[d].index != m_packet->stream_index)
            continue;
        FF::PacketPtr copy(av_packet_clone(m_packet.get()));
        if (!copy)
            throw std::bad_alloc();
        m_pending.push_back(Pending{static_cast<int>(m_items.size() + d), std::move(copy), nullptr});
    }
    // The loop goes on after a match, since the constructor lets two items name the same stream,
    // such as one decoded and one copied; each then gets the packet.
    for (size_t i = 0; i < m_items.size(); ++i) {
        Item& item = m_items[i];
        if (item.index != m_packet->stream_index || item.wanted.skip)
            continue;
        if (item.dec) {
            item.dec->Send(m_packet.get());
            Drain(static_cast<int>(i));
        } else if (!EndsBeforeCopiedStart(item, m_packet.get()) && !m_hidden.Hidden(m_packet.get())) {
            // A new reference is queued because m_packet is emptied below for the next read.
            FF::PacketPtr copy(av_packet_clone(m_packet.get()));
            if (!copy)
                throw std::bad_alloc();
            m_pending.push_back(Pending{static_cast<int>(i), std::move(copy), nullptr});
        }
    }
    av_packet_unref(m_packet.get());
    return true;
}

// Tests the queue again after a failed read, so the frames that came out of the decoders at the
// end are still handed out.
bool CFFMultiSource::Fill()
{
    while (m_pending.empty()) {
        if (!ReadOne() && m_pending.empty())
            return false;
    }
    return true;
}

bool CFFMultiSource::ReadFrame(Moorland::FrameInfo* info, int, int)
{
    return QB_GUARDED(false, {
        if (!info)
            QB_FAULT(QB_ERR_BAD_POINTER, "Bad pointer");
        info->frame = nullptr;
        if (!Fill()) {
            // Reached once the queue is empty, so whatever was read before the damage has been
            // handed out by the time the failure is thrown.
            m_demux->ThrowIfFailed();
            // The real end: a reader checking the record finds no failure.
            GetQuentaException()->Clear();
            return false;
        }
        Pending next = std::move(m_pending.front());
        m_pending.pop_front();
        if (static_cast<size_t>(next.item) >= m_items.size()) {
            // Must come before m_items is indexed: a data track's number lies past its end.
            HandOutData(info, next);
            return true;
        }
        Item& item = m_items[static_cast<size_t>(next.item)];
        info->streamIndex = next.item;
        info->type = item.wanted.type;
        info->compressed = next.packet != nullptr;
        if (next.packet) {
            // Runs before the times are converted, as the decoding time is read from this same
            // packet just below.
            m_decodingTimes.Guess(next.packet.get(), m_demux->Stream(item.index));
            const int64_t pts = To100ns(next.packet->pts, item.tb, item.origin);
            const int64_t dts = To100ns(next.packet->dts, item.tb, item.origin);
            m_outPacket.Assign(next.packet.get(), pts, dts, item.tb);
            // The frame points at a member that the next packet overwrites, so the caller must be
            // done with it before reading on. The same holds for sound blocks.
            info->frame = static_cast<Moorland::ICompressedFrame*>(&m_outPacket);
            return true;
        }
        AVFrame* f = next.frame.get();
        const int64_t ts = item.placer.Place(f);
        if (item.wanted.type == Moorland::StreamTypeVideo) {
            const int64_t ms = ToMs(ts, item.tb, item.origin);
            // As the stream description has it: the container's aspect first.
            AVStream* st = m_demux->Stream(item.index);
            AVRational sar = PictureAspect(m_demux->Context(), st, f);
            info->frame = m_picture.Show(f, static_cast<int>(ms), item.frameMs, sar, false, StreamOrientation(st));
        } else {
            m_outAudio.Assign(f, ToQuentaSampleFormat(static_cast<AVSampleFormat>(f->format)),
                              To100ns(ts, item.tb, item.origin));
            info->frame = static_cast<Moorland::IRawAudioFrame*>(&m_outAudio);
        }
        return true;
    });
}

// One try of a seek: false when the landing is late (CSeekLanding), so that
// the caller tries again from earlier.
bool CFFMultiSource::SeekOnce(uint32_t ms, int64_t backoffMs, bool fromFileStart)
{
    // The first picture stream leads, or the first item when there is none: the demuxer seeks by
    // this stream and the landing is judged on its pictures.
    Item* lead = &m_items.front();
    for (Item& item : m_items) {
        if (item.wanted.type == Moorland::StreamTypeVideo) {
            lead = &item;
            break;
        }
    }
    // The backoff moves the place to seek to, not the target: for 10000 ms with a backoff of 2000
    // the position is 8000, while the target passed last stays 10000.
    m_demux->Seek(lead->index, FromMs(static_cast<int64_t>(ms) - backoffMs, lead->tb, lead->origin), fromFileStart, ms);
    ClearPending();
    m_decodingTimes.Clear();
    // Decoders must be flushed and placers must forget, or frames and times from before the seek
    // would be taken for the new landing. Copied items are not marked as seeking, for they have no
    // frames to judge.
    for (Item& item : m_items) {
        if (item.dec)
            item.dec->Flush();
        item.placer.Forget();
        item.seen = false;
        item.seeking = item.dec != nullptr;
    }
    m_ended = false;
    // Both values must be cleared before the first read: an old reading position would end the
    // wait for sound too early, and an old copied start would make ReadOne drop sound packets.
    m_readMs = kNoTime;
    m_copiedStart = AV_NOPTS_VALUE;
    m_landing.reset(new CSeekLanding(ms, backoffMs, fromFileStart));
    m_lead = static_cast<int>(lead - m_items.data());
    const CSeekLanding& landing = *m_landing;
    // Decoded frames tell where the demuxer landed; packets copied as read
    // can't be judged and start at the landing. Reading goes on until the
    // leading picture stream has found the target and every decoded sound
    // stream has shown its first block (as far as sound may lie from its
    // pictures).
    auto judging = [&]() {
        for (const Item& item : m_items) {
            if (!item.dec || !item.seeking)
                continue;
            if (&item == lead && item.wanted.type == Moorland::StreamTypeVideo)
                return true;
            // A decoded item that has shown nothing yet is waited for, but just until reading has
            // gone so far past the target that its sound is no longer expected; a silent stream
            // would otherwise have the file read to its end.
            if (!item.seen && (m_readMs == kNoTime || landing.SoundStillAwaited(m_readMs)))
                return true;
        }
        return false;
    };
    // ReadOne stands last, so no packet is read once the landing is settled or known to be late.
    while (judging() && !landing.Late() && ReadOne()) {
    }
    if (lead->dec && lead->wanted.type == Moorland::StreamTypeVideo && !lead->seen)
        m_landing->NoPicture();
    // Copied pictures start at a key picture: the one at or before the
    // target must lie after the landing, whatever the container's seek
    // found, and a landing from the file's start leaves the groups before it out.
    if (!lead->dec && !lead->wanted.skip && lead->wanted.type == Moorland::StreamTypeVideo &&
        CopiedKeyAfter(m_lead, ms) && !fromFileStart)
        return false;
    // Needs the copied start that CopiedKeyAfter has just set, so it can't run earlier.
    JudgeCopiedSound();
    return !landing.Late();
}

// Finds the first timed packet of each copied sound stream and reports it to the landing together
// with the start of the copied pictures. Does nothing when no such start is set, as when the lead
// is decoded.
void CFFMultiSource::JudgeCopiedSound()
{
    if (m_copiedStart == AV_NOPTS_VALUE)
        return;
    const Item& lead = m_items[static_cast<size_t>(m_lead)];
    const int64_t from = To100ns(m_copiedStart, lead.tb, lead.origin);
    for (size_t i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        if (item.dec || item.wanted.skip || item.wanted.type != Moorland::StreamTypeAudio)
            continue;
        const AVPacket* first = nullptr;
        for (size_t looked = 0; !first;) {
            if (looked >= m_pending.size()) {
                // The reading position is tested before reading on. Stopping when ReadOne fails
                // misses no sound packet, because at the end it queues decoded frames and no
                // packets.
                if ((m_readMs != kNoTime && !m_landing->SoundStillAwaited(m_readMs)) || !ReadOne())
                    break;
                continue;
            }
            const Pending& p = m_pending[looked++];
            if (p.item == static_cast<int>(i) && p.packet && p.packet->pts != AV_NOPTS_VALUE)
                first = p.packet.get();
        }
        if (!first)
            continue;
        const AVStream* st = m_demux->Stream(item.index);
        m_landing->FirstCopiedSound(
            To100ns(first->pts, item.tb, item.origin),
            st->start_time != AV_NOPTS_VALUE ? To100ns(st->start_time, item.tb, item.origin) : 0, from);
    }
}

// True means the landing is late: no key picture at or before `ms` was found. With `ms` 5000 and
// keys at 2000, 4000 and 6000, the copy is cut to start at 2000, then at 4000, and a decoding time
// past 5000 ends the search with false. The queue is cut even on a landing from the file's start,
// so SeekOnce calls this before it tests fromFileStart.
bool CFFMultiSource::CopiedKeyAfter(int item, uint32_t ms)
{
    const Item& lead = m_items[static_cast<size_t>(item)];
    bool keyFound = false;
    // A key picture decoded after `ms` is shown after it too: the last key
    // picture at or before `ms` is known once the pictures are decoded past it.
    for (size_t looked = 0;; ++looked) {
        while (looked >= m_pending.size()) {
            if (!ReadOne())
                return !keyFound; // the end: the last key picture read starts the copy
        }
        const Pending& p = m_pending[looked];
        if (p.item != item || !p.packet)
            continue;
        const int64_t shown = p.packet->pts != AV_NOPTS_VALUE ? p.packet->pts : p.packet->dts;
        const int64_t decoded = p.packet->dts != AV_NOPTS_VALUE ? p.packet->dts : p.packet->pts;
        // A picture without a time (a raw stream) can't be placed: the
        // landing is taken as it is.
        if (shown == AV_NOPTS_VALUE)
            return false;
        if ((p.packet->flags & AV_PKT_FLAG_KEY) &&
            Moorland::StartsByTime(ToMs(shown, lead.tb, lead.origin), static_cast<int64_t>(ms))) {
            // The queue is rebuilt here, so `p` is no longer valid; the search goes on behind the
            // key's new place.
            looked = StartCopiesAtKey(item, shown);
            keyFound = true;
            continue;
        }
        if (ToMs(decoded, lead.tb, lead.origin) > static_cast<int64_t>(ms))
            return !keyFound;
    }
}

// Cuts the queue so that the copy begins with this key picture, and returns the key's index in the
// shortened queue.
size_t CFFMultiSource::StartCopiesAtKey(int item, int64_t shown)
{
    // Set before the queue is filtered, because EndsBeforeCopiedStart compares against it; ReadOne
    // then applies the same test to sound packets read later.
    m_copiedStart = shown;
    // Copied pictures of `item` read before its key picture belong to
    // earlier groups; decoded frames go by the landing's own rules.
    auto key = std::find_if(m_pending.begin(), m_pending.end(), [&](const Pending& p) {
        return p.item == item && p.packet && (p.packet->flags & AV_PKT_FLAG_KEY) &&
               (p.packet->pts != AV_NOPTS_VALUE ? p.packet->pts : p.packet->dts) == shown;
    });
    std::deque<Pending> kept;
    size_t keyAt = 0;
    for (auto it = m_pending.begin(); it != m_pending.end(); ++it) {
        if (it->packet && ((it < key && it->item == item) ||
                           EndsBeforeCopiedStart(m_items[static_cast<size_t>(it->item)], it->packet.get())))
            continue;
        // The size before the push is the key's new index: a key third in the queue with both
        // entries before it dropped ends up at 0.
        if (it == key)
            keyAt = kept.size();
        kept.push_back(std::move(*it));
    }
    m_pending = std::move(kept);
    return keyAt;
}

// Sound that overlaps the first copied picture is kept. With that picture at 1 s and sound at
// 48000 per second, a block of 1024 from 46976 ends at exactly 48000 and is dropped, while one
// from 47000 ends at 48024 and stays. The origins are left out, as both times count on the same
// movie's clock.
bool CFFMultiSource::EndsBeforeCopiedStart(const Item& item, const AVPacket* packet) const
{
    if (m_copiedStart == AV_NOPTS_VALUE || item.wanted.type != Moorland::StreamTypeAudio ||
        packet->pts == AV_NOPTS_VALUE)
        return false;
    const int64_t end = SafeAdd(packet->pts, std::max<int64_t>(packet->duration, 0));
    return av_compare_ts(end, item.tb, m_copiedStart, m_items[static_cast<size_t>(m_lead)].tb) <= 0;
}

// Looks ahead for the earliest display time from `ms` on among the copied lead pictures. What it
// reads stays queued, so ReadFrame still hands it out. A decoded lead gives COMPRESSED_NO_TIME.
int64_t CFFMultiSource::GetFirstShownFrom(uint32_t ms)
{
    return QB_GUARDED(Moorland::COMPRESSED_NO_TIME, {
        if (m_lead < 0 || m_items[static_cast<size_t>(m_lead)].dec)
            return Moorland::COMPRESSED_NO_TIME;
        const Item& lead = m_items[static_cast<size_t>(m_lead)];
        const int64_t from = FromMs(ms, lead.tb, lead.origin);
        // A picture read is shown before at most the stream's reordering
        // delay of those read after it: the first shown from `ms` is known
        // once that many more have been read since it was found.
        const int settle = std::max(m_demux->Stream(lead.index)->codecpar->video_delay, 4) + 1;
        int64_t first = AV_NOPTS_VALUE;
        int since = 0;
        for (size_t looked = 0; since < settle; ++looked) {
            // One read may queue nothing, so reading repeats until there is an entry to look at or
            // the file ends.
            bool more = true;
            while (more && looked >= m_pending.size())
                more = ReadOne();
            if (looked >= m_pending.size())
                break;
            const Pending& p = m_pending[looked];
            if (p.item != m_lead || !p.packet)
                continue;
            const int64_t pts = p.packet->pts;
            if (pts == AV_NOPTS_VALUE)
                break;
            // With `from` at 3000 and pictures read as 6000, 4000, 5000, the first is taken, 4000
            // replaces it and restarts the count, and 5000 counts one. With a stated delay of 2,
            // five pictures in a row must fail to be earlier before the answer stands.
            if (pts >= from && (first == AV_NOPTS_VALUE || pts < first)) {
                first = pts;
                since = 0;
            } else if (first != AV_NOPTS_VALUE) {
                ++since;
            }
        }
        return first == AV_NOPTS_VALUE ? Moorland::COMPRESSED_NO_TIME : To100ns(first, lead.tb, lead.origin);
    });
}

bool CFFMultiSource::Seek(uint32_t ms)
{
    return QB_GUARDED(false, {
        CFFDemuxer::SeekWithBackoff(ms,
                                    [&](int64_t backoff, bool fromStart) { return SeekOnce(ms, backoff, fromStart); });
        return true;
    });
}

// The end of the latest requested stream, not of the whole movie; skipped items count too. Picture
// ending at 10.0 s with sound ending at 10.5 s gives 10500.
uint32_t CFFMultiSource::GetDuration()
{
    return CFFMediaFile::EndMs(*m_ffMovie, [this](const Moorland::StreamInfo& s) {
        for (const Item& item : m_items) {
            if (item.wanted.streamId == s.id && item.wanted.type == s.type)
                return true;
        }
        return false;
    });
}

// The source must have been made with new and must not be used afterwards; frames and headers it
// handed out go with it.
void CFFMultiSource::Release()
{
    delete this;
}

// Read from the container's description, so it also answers for sound that is copied and has no
// decoder. Data track numbers are out of range here.
bool CFFMultiSource::GetAudioFormat(int streamIndex, Moorland::AudioFormatInfo* format)
{
    if (!format || streamIndex < 0 || static_cast<size_t>(streamIndex) >= m_items.size())
        return false;
    const AVCodecParameters* par = m_demux->Stream(m_items[static_cast<size_t>(streamIndex)].index)->codecpar;
    if (par->codec_type != AVMEDIA_TYPE_AUDIO)
        return false;
    FillAudioFormat(par, format);
    return true;
}

// The bytes belong to the demuxer's stream and last no longer than this source. The size is set to
// 0 first, so the early returns leave a valid value behind.
const uint8_t* CFFMultiSource::GetStreamHeader(int streamIndex, int* size)
{
    if (size)
        *size = 0;
    if (streamIndex < 0 || static_cast<size_t>(streamIndex) >= m_items.size())
        return nullptr;
    const AVCodecParameters* par = m_demux->Stream(m_items[static_cast<size_t>(streamIndex)].index)->codecpar;
    if (!par->extradata || par->extradata_size <= 0)
        return nullptr;
    if (size)
        *size = par->extradata_size;
    return par->extradata;
}

bool CFFMultiSource::GetStreamFacts(int streamIndex, Moorland::StreamFacts* facts)
{
    if (!facts || streamIndex < 0 || static_cast<size_t>(streamIndex) >= m_items.size())
        return false;
    ReadStreamFacts(m_demux->Stream(m_items[static_cast<size_t>(streamIndex)].index), facts);
    return true;
}

bool CFFMultiSource::GetAttachedFile(int index, Moorland::AttachedFile* file)
{
    return DescribeAttachedFile(m_demux->Context(), index, file);
}

} // namespace Solvane

namespace Solvane {

// The first call does the work and later ones just return the count. It should come before reading
// starts, since data packets the demuxer has already passed by are not fetched again.
int CFFMultiSource::TakeDataTracks()
{
    return QB_GUARDED(0, {
        if (m_dataTaken)
            return static_cast<int>(m_data.size());
        m_dataTaken = true;
        const AVFormatContext* ctx = m_demux->Context();
        std::vector<int> used;
        for (const Item& item : m_items) {
            if (!item.wanted.skip)
                used.push_back(item.index);
        }
        for (int index : m_ffMovie->streamIndexes) {
            const AVStream* st = ctx->streams[index];
            // Timecode and chapter tracks are stored as data too but are left out of the count and
            // of the packets handed out.
            if (st->codecpar->codec_type != AVMEDIA_TYPE_DATA || CopiedTracks::IsTimecodeTrack(st) ||
                CopiedTracks::IsChapterTrack(ctx, st))
                continue;
            DataItem d;
            d.index = index;
            d.tb = st->time_base;
            d.origin = av_rescale_q(m_ffMovie->origin, AV_TIME_BASE_Q, st->time_base);
            d.codec = CopiedTracks::CodecName(st->codecpar->codec_id);
            m_data.push_back(d);
            // The list passed to Use names the items' streams as well as the data tracks, so it
            // states everything to be read.
            used.push_back(index);
        }
        m_demux->Use(used);
        return static_cast<int>(m_data.size());
    });
}

bool CFFMultiSource::GetDataTrack(int index, Moorland::DataTrack* track)
{
    if (!track || index < 0 || static_cast<size_t>(index) >= m_data.size())
        return false;
    const DataItem& d = m_data[static_cast<size_t>(index)];
    const AVStream* st = m_demux->Stream(d.index);
    *track = Moorland::DataTrack{};
    // The same number ReadFrame reports for this track's packets, which lets the caller match
    // them: with three items, track 0 is stream 3.
    track->streamIndex = static_cast<int32_t>(m_items.size() + static_cast<size_t>(index));
    // Points into m_data, which grows just in the first TakeDataTracks call, so the text stays
    // valid as long as the source. Kind and language are copied instead and cut to the size of
    // their fields.
    track->codec = d.codec.c_str();
    track->codecTag = st->codecpar->codec_tag;
    std::snprintf(track->kind, sizeof track->kind, "%s", CopiedTracks::DataTrackKind(st).c_str());
    std::snprintf(track->language, sizeof track->language, "%s", CopiedTracks::Language(st).c_str());
    track->timeBaseNum = st->time_base.num;
    track->timeBaseDen = st->time_base.den;
    track->header = st->codecpar->extradata_size > 0 ? st->codecpar->extradata : nullptr;
    track->headerSize = st->codecpar->extradata_size > 0 ? st->codecpar->extradata_size : 0;
    return true;
}

// Turns the queue number back into an index of m_data. A packet without a decoding time gets its
// display time for both.
void CFFMultiSource::HandOutData(Moorland::FrameInfo* info, const Pending& next)
{
    const DataItem& d = m_data[static_cast<size_t>(next.item) - m_items.size()];
    info->streamIndex = next.item;
    info->type = Moorland::StreamTypeUnknown;
    info->compressed = true;
    const int64_t pts = To100ns(next.packet->pts, d.tb, d.origin);
    const int64_t dts =
        To100ns(next.packet->dts != AV_NOPTS_VALUE ? next.packet->dts : next.packet->pts, d.tb, d.origin);
    m_outPacket.Assign(next.packet.get(), pts, dts, d.tb);
    info->frame = static_cast<Moorland::ICompressedFrame*>(&m_outPacket);
}

// Chapter times are moved to the movie's own zero: with an origin of 1400 ms, a chapter at 61400
// ms starts at 60000.
bool CFFMultiSource::GetChapter(int index, Moorland::MovieChapter* chapter)
{
    const AVFormatContext* ctx = m_demux->Context();
    if (!chapter || index < 0 || static_cast<unsigned>(index) >= ctx->nb_chapters)
        return false;
    const AVChapter* c = ctx->chapters[index];
    const int64_t origin = av_rescale_q(m_ffMovie->origin, AV_TIME_BASE_Q, AVRational{1, 1000});
    chapter->startMs = av_rescale_q(c->start, c->time_base, AVRational{1, 1000}) - origin;
    chapter->endMs = av_rescale_q(c->end, c->time_base, AVRational{1, 1000}) - origin;
    const AVDictionaryEntry* title = av_dict_get(c->metadata, "title", nullptr, 0);
    // The title is kept in one member that the next call overwrites, so the caller must copy it
    // before asking for another chapter. A chapter without a title gets an empty text, not null.
    m_chapterTitle = title ? title->value : "";
    chapter->title = m_chapterTitle.c_str();
    return true;
}

} // namespace Solvane
