#include "CFFPacketSource.h"

#include "AttachedFiles.h"
#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "Failure.h"
#include "CopiedStreamFacts.h"

#include <algorithm>

namespace Solvane {

CFFPacketSource::CFFPacketSource(std::shared_ptr<CFFMediaFile> file, const FFMovie& movie, int count,
                                 const int* streamIds)
    : m_file(std::move(file)), m_ffMovie(&movie)
{
    if (count <= 0 || !streamIds)
        QB_FAULT(QB_ERR_BAD_PARAM, "No video or audio streams");
    for (int i = 0; i < count; ++i) {
        int index = -1;
        for (uint32_t k = 0; k < movie.info->streamCount; ++k) {
            if (movie.info->streams[k].id == streamIds[i])
                index = movie.streamIndexes[k];
        }
        if (index < 0)
            QB_FAULT(QB_ERR_BAD_PARAM, "Bad stream id");
        m_idOfIndex[index] = streamIds[i];
    }
    // The file opened once: the reader that probed it, where it is kept.
    m_demux = m_file->TakeProbedDemuxer();
    if (!m_demux)
        m_demux.reset(new CFFDemuxer(m_file->Path()));
    m_demux->SetOrigin(movie.origin);
    m_demux->SetStatedEnds(m_file->StatedEnds());
    m_packet = FF::MakePacket();
    std::vector<int> used;
    for (const auto& entry : m_idOfIndex) {
        const AVStream* st = m_demux->Stream(entry.first);
        used.push_back(entry.first);
        if (m_videoIndex < 0 && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            m_videoIndex = entry.first;
    }
    m_demux->Use(used);
    m_hidden = CHiddenBetweenEdits(m_demux->Context());
}

const AVStream* CFFPacketSource::StreamOf(int streamId) const
{
    for (const auto& [index, id] : m_idOfIndex) {
        if (id == streamId)
            return m_demux->Stream(index);
    }
    return nullptr;
}

bool CFFPacketSource::Seek(uint32_t ms)
{
    return QB_GUARDED(false, {
        const int lead = m_videoIndex >= 0 ? m_videoIndex : m_idOfIndex.begin()->first;
        const AVStream* st = m_demux->Stream(lead);
        const int64_t origin = av_rescale_q(m_ffMovie->origin, AV_TIME_BASE_Q, st->time_base);
        CFFDemuxer::SeekWithBackoff(ms, [&](int64_t backoff, bool fromStart) {
            m_demux->Seek(lead, FromMs(static_cast<int64_t>(ms) - backoff, st->time_base, origin), fromStart, ms);
            m_pending.clear(); // read ahead from a landing that was too late
            m_waitKey = true;
            m_startKey = AV_NOPTS_VALUE;
            m_decodingTimes.Clear();
            // Read on from the file's start too: a copy starts at the group
            // of the range's start, not at the file's first.
            return m_videoIndex < 0 || !LandedAfter(ms) || fromStart;
        });
        return true;
    });
}

uint32_t CFFPacketSource::GetDuration()
{
    auto opened = [this](const Moorland::StreamInfo& s) {
        for (const auto& entry : m_idOfIndex) {
            if (entry.second == s.id)
                return true;
        }
        return false;
    };
    auto timed = [](const Moorland::StreamInfo& s) {
        return s.type == Moorland::StreamTypeVideo || s.type == Moorland::StreamTypeAudio;
    };
    // The source lasts as long as its pictures and sound: its subtitles may
    // run on past them (a cue hours in), which makes the copy no longer.
    bool anyTimed = false;
    for (uint32_t i = 0; i < m_ffMovie->info->streamCount; ++i)
        anyTimed = anyTimed || (opened(m_ffMovie->info->streams[i]) && timed(m_ffMovie->info->streams[i]));
    return CFFMediaFile::EndMs(*m_ffMovie,
                               [&](const Moorland::StreamInfo& s) { return opened(s) && (timed(s) || !anyTimed); });
}

bool CFFPacketSource::GetAttachedFile(int index, Moorland::AttachedFile* file)
{
    return DescribeAttachedFile(m_demux->Context(), index, file);
}

bool CFFPacketSource::GetStreamFacts(int streamId, Moorland::StreamFacts* facts)
{
    const AVStream* st = StreamOf(streamId);
    if (!st || !facts)
        return false;
    ReadStreamFacts(st, facts);
    return true;
}

const uint8_t* CFFPacketSource::GetStreamHeader(int streamId, int* size)
{
    const AVStream* st = StreamOf(streamId);
    if (size)
        *size = 0;
    if (!st || !st->codecpar->extradata || st->codecpar->extradata_size <= 0)
        return nullptr;
    if (size)
        *size = st->codecpar->extradata_size;
    return st->codecpar->extradata;
}

bool CFFPacketSource::NextWanted()
{
    for (;;) {
        switch (m_demux->Read(m_packet.get())) {
        case CFFDemuxer::ReadResult::End: return false;
        case CFFDemuxer::ReadResult::Failed: m_demux->ThrowIfFailed(); return false;
        case CFFDemuxer::ReadResult::Packet: break;
        }
        if (m_hidden.Hidden(m_packet.get())) {
            av_packet_unref(m_packet.get());
            continue;
        }
        // A remux must start on a picture the decoder can show by itself.
        if (m_packet->stream_index == m_videoIndex && m_waitKey) {
            if (!(m_packet->flags & AV_PKT_FLAG_KEY)) {
                av_packet_unref(m_packet.get());
                continue;
            }
            m_waitKey = false;
        }
        if (EndsBeforeStart(m_packet.get())) {
            av_packet_unref(m_packet.get());
            continue;
        }
        return true;
    }
}

bool CFFPacketSource::EndsBeforeStart(const AVPacket* packet) const
{
    if (m_startKey == AV_NOPTS_VALUE || packet->stream_index == m_videoIndex || packet->pts == AV_NOPTS_VALUE)
        return false;
    const AVStream* st = m_demux->Stream(packet->stream_index);
    if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return false;
    const int64_t end = SafeAdd(packet->pts, std::max<int64_t>(packet->duration, 0));
    return av_compare_ts(end, st->time_base, m_startKey, m_demux->Stream(m_videoIndex)->time_base) <= 0;
}

void CFFPacketSource::StartAtKey(int64_t shown)
{
    m_startKey = shown;
    // Every picture read so far lies before the key picture in decoding
    // order: it belongs to an earlier group.
    m_pending.erase(std::remove_if(m_pending.begin(), m_pending.end(),
                                   [this](const FF::PacketPtr& p) {
                                       return p->stream_index == m_videoIndex || EndsBeforeStart(p.get());
                                   }),
                    m_pending.end());
}

bool CFFPacketSource::LandedAfter(uint32_t ms)
{
    m_pending.clear();
    const AVStream* st = m_demux->Stream(m_videoIndex);
    const int64_t origin = av_rescale_q(m_ffMovie->origin, AV_TIME_BASE_Q, st->time_base);
    bool keyFound = false;
    // A key picture decoded after `ms` is shown after it too: the last key
    // picture at or before `ms` is known once the pictures are decoded past it.
    while (NextWanted()) {
        FF::PacketPtr keep = FF::MakePacket();
        av_packet_move_ref(keep.get(), m_packet.get());
        const AVPacket* p = keep.get();
        if (p->stream_index != m_videoIndex) {
            m_pending.push_back(std::move(keep));
            continue;
        }
        const int64_t shown = p->pts != AV_NOPTS_VALUE ? p->pts : p->dts;
        const int64_t decoded = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts;
        // A picture without a time (a raw stream) can't be placed: the
        // landing is taken as it is.
        if (shown == AV_NOPTS_VALUE) {
            m_pending.push_back(std::move(keep));
            return false;
        }
        if ((p->flags & AV_PKT_FLAG_KEY) && ToMs(shown, st->time_base, origin) <= static_cast<int64_t>(ms)) {
            // From the movie's start everything is copied, the sound
            // before the first picture (an encoder's priming) too, as a
            // stream copy keeps it.
            if (ms > 0)
                StartAtKey(shown);
            keyFound = true;
        }
        m_pending.push_back(std::move(keep));
        if (ToMs(decoded, st->time_base, origin) > static_cast<int64_t>(ms))
            return !keyFound;
    }
    // The end of the file: the last key picture read starts the copy; none
    // read means it lies before the landing.
    return !keyFound;
}

int64_t CFFPacketSource::GetFirstShownFrom(uint32_t ms)
{
    return QB_GUARDED(Moorland::COMPRESSED_NO_TIME, {
        if (m_videoIndex < 0)
            return Moorland::COMPRESSED_NO_TIME;
        const AVStream* st = m_demux->Stream(m_videoIndex);
        const int64_t origin = av_rescale_q(m_ffMovie->origin, AV_TIME_BASE_Q, st->time_base);
        const int64_t from = FromMs(ms, st->time_base, origin);
        // A picture read is shown before at most the stream's reordering
        // delay of those read after it: the first shown from `ms` is known
        // once that many more have been read since it was found.
        const int settle = std::max(st->codecpar->video_delay, 4) + 1;
        int64_t first = AV_NOPTS_VALUE;
        int since = 0;
        auto look = [&](const AVPacket* p) {
            if (p->stream_index != m_videoIndex)
                return false;
            if (p->pts != AV_NOPTS_VALUE && p->pts >= from && (first == AV_NOPTS_VALUE || p->pts < first)) {
                first = p->pts;
                since = 0;
            } else if (first != AV_NOPTS_VALUE) {
                ++since;
            }
            return p->pts == AV_NOPTS_VALUE || since >= settle;
        };
        bool settled = false;
        for (const FF::PacketPtr& p : m_pending) {
            if ((settled = look(p.get())))
                break;
        }
        while (!settled && NextWanted()) {
            FF::PacketPtr keep = FF::MakePacket();
            av_packet_move_ref(keep.get(), m_packet.get());
            settled = look(keep.get());
            m_pending.push_back(std::move(keep));
        }
        return first == AV_NOPTS_VALUE ? Moorland::COMPRESSED_NO_TIME : To100ns(first, st->time_base, origin);
    });
}

Moorland::ICompressedFrame* CFFPacketSource::ReadPacket(int* streamId, int* reserved)
{
    return QB_GUARDED(static_cast<Moorland::ICompressedFrame*>(nullptr), {
        if (reserved)
            *reserved = 0;
        if (!m_pending.empty()) {
            av_packet_unref(m_packet.get());
            av_packet_move_ref(m_packet.get(), m_pending.front().get());
            m_pending.pop_front();
        } else if (!NextWanted()) {
            // The real end: a reader checking the record finds no failure.
            GetQuentaException()->Clear();
            return static_cast<Moorland::ICompressedFrame*>(nullptr);
        }
        const int id = m_idOfIndex.at(m_packet->stream_index);
        const AVStream* st = m_demux->Stream(m_packet->stream_index);
        m_decodingTimes.Guess(m_packet.get(), st);
        const int64_t origin = av_rescale_q(m_ffMovie->origin, AV_TIME_BASE_Q, st->time_base);
        const int64_t pts = To100ns(m_packet->pts, st->time_base, origin);
        const int64_t dts = To100ns(m_packet->dts, st->time_base, origin);
        m_out.Assign(m_packet.get(), pts, dts, st->time_base);
        if (streamId)
            *streamId = id;
        return static_cast<Moorland::ICompressedFrame*>(&m_out);
    });
}

bool CFFPacketSource::GetAudioFormat(int streamId, Moorland::AudioFormatInfo* format)
{
    const AVStream* st = StreamOf(streamId);
    if (!st || !format || st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return false;
    FillAudioFormat(st->codecpar, format);
    return true;
}

void CFFPacketSource::Release()
{
    delete this;
}

} // namespace Solvane
