/*
 * Copies compressed packets into the exporter's output file without decoding them. The Set and Add
 * calls only store what they are given, keyed by output stream id, so they have to come before
 * BeginWriting, which builds the muxer streams from it and opens the file. WritePacket maps an id
 * to its muxer stream and sends the packet through the shared ordering queue, or straight to the
 * file for subtitles. After a failed write m_failed refuses further packets, and EndWriting closes
 * the file as unfinished and reports an error.
 */
#include "CFFNoEncodingMuxer.h"

#include "CBaseException.h"
#include "FFErrors.h"
#include "MoorlanTypes.h"
#include "CFFExporter.h"
#include "ContainerRules.h"
#include "CopiedStreamFacts.h"
#include "Failure.h"
#include "ICompressedFrame.h"
#include "SolvaneFF.h"

namespace Solvane {

namespace {

const AVRational k100ns{1, static_cast<int>(Moorland::kTicksPerSecond)};

int64_t ToAVTime(int64_t t)
{
    // Passed on as it is, the "no time" mark would be read as a real time stamp.
    return t == Moorland::COMPRESSED_NO_TIME ? AV_NOPTS_VALUE : t;
}

} // namespace

void CFFNoEncodingMuxer::SetStreamHeader(int outStream, const uint8_t* header, int size)
{
    // An empty header leaves one given earlier for the stream in place.
    if (!header || size <= 0)
        return;
    m_headers[outStream].assign(header, header + size);
}

void CFFNoEncodingMuxer::SetAudioFormat(int outStream, const Moorland::AudioFormatInfo* format)
{
    // Without a format here, BeginWriting falls back to the codec's name and the profile's rate,
    // channels and bitrate.
    if (format)
        m_audio[outStream] = *format;
}

void CFFNoEncodingMuxer::SetStreamTurn(int outStream, int clockwiseDegrees)
{
    // Angles are not normalised: 0, -90 or 450 all remove a turn set earlier.
    if (clockwiseDegrees == 90 || clockwiseDegrees == 180 || clockwiseDegrees == 270)
        m_turns[outStream] = clockwiseDegrees;
    else
        m_turns.erase(outStream);
}

void CFFNoEncodingMuxer::SetStreamFacts(int outStream, const Moorland::StreamFacts* facts)
{
    if (facts)
        m_facts[outStream] = *facts;
}

void CFFNoEncodingMuxer::AddCopiedStream(int outStream, int type, const char* codec)
{
    // Other types are left out without an error. A null codec name is kept as empty, which serves
    // only sound described through SetAudioFormat; otherwise BeginWriting finds no codec and
    // fails. The order of these calls is the order of the streams in the file.
    QB_GUARDED_VOID({
        if (type == Moorland::StreamTypeAudio || type == Moorland::StreamTypeSubtitle)
            m_further.push_back({outStream, type, codec ? codec : ""});
    });
}

void CFFNoEncodingMuxer::AddAttachedFile(const Moorland::AttachedFile* file)
{
    QB_GUARDED_VOID({
        if (file)
            m_attachedFiles.push_back(CopyOfAttachedFile(*file));
    });
}

bool CFFNoEncodingMuxer::BeginWriting()
{
    // What an earlier run left (stream map, durations, cues, queue, failure mark) is cleared,
    // while the stored headers, formats, turns, facts and added streams stay and serve this run.
    // Only a file that has really begun blocks a new start, so a start that failed half-way can be
    // repeated.
    return QB_GUARDED(false, {
        m_owner.RequireOpen();
        if (m_out && m_out->Begun())
            QB_FAULT(QB_ERR_UNEXPECTED, "the muxer was begun while it was writing");
        const ExportSettings& s = m_owner.Settings();
        m_out.reset(new CFFOutputFile(m_owner.Path(), m_owner.Stream(), s.format, s.extension));
        m_out->SetOptions(s.formatOptions);
        m_streamOf.clear();
        m_duration100ns.clear();
        m_headersInBand.clear();
        m_cues.clear();
        m_order.Clear();
        m_owner.ForgetWritten();
        m_failed = false;
        m_packet = FF::MakePacket();
        auto extradata = [this](int id, AVCodecParameters* par) {
            auto h = m_headers.find(id);
            if (h != m_headers.end())
                SetCopiedHeader(par, h->second);
        };
        // Each stream keeps its source's language, title, flags and tag.
        auto keepFacts = [this](int id, AVStream* st) {
            auto f = m_facts.find(id);
            // Without facts the stream keeps the parameters set so far, and its tag and block size
            // are not adjusted.
            if (f == m_facts.end())
                return;
            GiveStreamFacts(st, f->second);
            // A tag from the source's container may be unknown to the output's, and FFmpeg can
            // refuse to write the header over that, so the output format decides what is kept.
            st->codecpar->codec_tag =
                KeptCodecTag(m_out->Context()->oformat, st->codecpar->codec_id, f->second.codecTag);
            if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                st->codecpar->block_align =
                    KeptBlockAlign(m_out->Context()->oformat, st->codecpar->codec_id, st->codecpar->block_align);
                m_out->KeepSoundFrames(st->index, AVRational{f->second.timeBaseNum, f->second.timeBaseDen});
            }
        };
        const int videoId = m_owner.VideoStreamId();
        if (videoId >= 0) {
            // The codec's descriptor is enough for a copy: no encoder or decoder for it has to be
            // built in.
            const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(s.video.codec.c_str());
            if (!d || d->type != AVMEDIA_TYPE_VIDEO)
                QB_FAIL(QB_ERR_MEDIA, FailureKind::CodecUnknown, {"stream", "video"}, {"codec", s.video.codec});
            AVStream* st = m_out->AddStream();
            AVCodecParameters* par = st->codecpar;
            par->codec_type = AVMEDIA_TYPE_VIDEO;
            par->codec_id = d->id;
            par->width = s.video.width;
            par->height = s.video.height;
            auto turn = m_turns.find(videoId);
            if (turn != m_turns.end())
                m_out->TurnCopiedStream(st, turn->second);
            extradata(videoId, par);
            keepFacts(videoId, st);
            m_streamOf[videoId] = st->index;
            // Kept for packets that come without a duration of their own.
            m_duration100ns[st->index] = SetCopiedVideoTiming(st, s.video.frameRate);
            PutHeaderInBand(st);
        }
        // A sound stream: its described format, else the codec named.
        auto addSound = [&](int id, const std::string& codec) {
            // A described format wins over the codec's name. The profile's values in the other
            // branch also apply to further sound streams, not just to the main one.
            auto f = m_audio.find(id);
            AVStream* st = m_out->AddStream();
            AVCodecParameters* par = st->codecpar;
            par->codec_type = AVMEDIA_TYPE_AUDIO;
            if (f != m_audio.end()) {
                SetCopiedAudioFormat(par, f->second);
            } else {
                const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(codec.c_str());
                if (!d || d->type != AVMEDIA_TYPE_AUDIO)
                    QB_FAIL(QB_ERR_MEDIA, FailureKind::CodecUnknown, {"stream", "audio"}, {"codec", codec});
                par->codec_id = d->id;
                par->sample_rate = s.audio.sampleRate;
                av_channel_layout_default(&par->ch_layout, s.audio.channels > 0 ? s.audio.channels : 2);
                par->bit_rate = s.audio.bitrate;
            }
            extradata(id, par);
            keepFacts(id, st);
            m_streamOf[id] = st->index;
            m_duration100ns[st->index] = SetCopiedAudioTiming(st);
        };
        const int audioId = m_owner.AudioStreamId();
        if (audioId >= 0)
            addSound(audioId, s.audio.codec);
        for (const Further& further : m_further) {
            // An id already mapped is skipped, the profile's picture and sound included. A second
            // stream for it would take over the map entry and leave the first without packets.
            if (m_streamOf.count(further.id))
                continue;
            if (further.type == Moorland::StreamTypeAudio) {
                addSound(further.id, further.codec);
                continue;
            }
            const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(further.codec.c_str());
            if (!d || d->type != AVMEDIA_TYPE_SUBTITLE)
                QB_FAIL(QB_ERR_MEDIA, FailureKind::CodecUnknown, {"stream", "subtitle"}, {"codec", further.codec});
            AVStream* st = m_out->AddStream();
            st->codecpar->codec_type = AVMEDIA_TYPE_SUBTITLE;
            st->codecpar->codec_id = d->id;
            st->time_base = AVRational{1, 1000};
            extradata(further.id, st->codecpar);
            keepFacts(further.id, st);
            m_streamOf[further.id] = st->index;
            // A cue has no usual length to fall back on, so one without a duration is written with
            // 0.
            m_duration100ns[st->index] = 0;
            // Marks the stream to bypass the ordering queue, whose one-second limit could take a
            // cue after a long silence for a stray time.
            m_cues.insert(st->index);
        }
        if (m_streamOf.empty())
            QB_FAULT(QB_ERR_BAD_PARAM, "a copy was begun without a picture or a sound stream");
        KeepAttachedFiles(m_out->Context(), m_attachedFiles);
        m_out->Begin();
        return true;
    });
}

void CFFNoEncodingMuxer::PutHeaderInBand(const AVStream* st)
{
    // No entry is made when there is nothing to put in band, and WritePacket then leaves the
    // stream's packets as they are.
    if (std::unique_ptr<CHeadersInBand> headers = CHeadersInBand::For(st, m_out->Context()->oformat, m_owner.Path()))
        m_headersInBand[st->index] = std::move(headers);
}

bool CFFNoEncodingMuxer::WritePacket(int outStream, Moorland::ICompressedFrame* packet)
{
    // A packet for an id the output doesn't carry counts as written, so a caller may offer every
    // stream it reads.
    return QB_GUARDED(false, {
        if (!packet)
            QB_FAULT(QB_ERR_BAD_POINTER, "no packet");
        if (!m_out || !m_out->Begun() || m_failed)
            QB_FAULT(QB_ERR_UNEXPECTED, "a packet for a muxer that is not writing");
        auto it = m_streamOf.find(outStream);
        if (it == m_streamOf.end())
            return true; // a stream the output does not carry
        AVPacket* p = m_packet.get();
        CopyCompressedFrame(p, packet);
        p->pts = ToAVTime(packet->GetPresentTimeStamp());
        p->dts = ToAVTime(packet->GetDecompressTimeStamp());
        const int64_t shows = packet->GetDuration();
        p->duration = shows > 0 ? shows : m_duration100ns[it->second];
        p->stream_index = it->second;
        try {
            // Done before queueing, because the queue may write a packet later than the call that
            // brought it.
            if (auto f = m_headersInBand.find(it->second); f != m_headersInBand.end())
                f->second->Put(p);
            if (m_cues.count(it->second))
                m_out->Write(p, k100ns);
            else
                m_order.Write(p, [this](AVPacket* q) { m_out->Write(q, k100ns); });
        } catch (...) {
            // The packet object is reused by the next call, so its data is released on failure as
            // well as on success.
            av_packet_unref(p);
            m_failed = true;
            throw;
        }
        av_packet_unref(p);
        return true;
    });
}

void CFFNoEncodingMuxer::EndWriting()
{
    // With no file open this does nothing, so a second call is harmless. The streams are noted
    // with the owner only once the file has been finished.
    QB_GUARDED_VOID({
        if (!m_out)
            return;
        if (!m_failed) {
            try {
                // The queue may still hold packets, which have to reach the file before it is
                // closed.
                m_order.End([this](AVPacket* q) { m_out->Write(q, k100ns); });
            } catch (...) {
                // The rethrow skips the normal ending below, so the file is closed as unfinished
                // and let go here.
                m_failed = true;
                m_out->End(false);
                m_out.reset();
                throw;
            }
        }
        std::unique_ptr<CFFOutputFile> out = std::move(m_out);
        out->End(!m_failed);
        if (m_failed)
            QB_FAIL_STEP(QB_ERR_MEDIA, MediaStep::FinishOutput, m_owner.Path(), "left unfinished after a failed write");
        for (const auto& [id, index] : m_streamOf)
            m_owner.NoteWritten(id, *out, index);
    });
}

void CFFNoEncodingMuxer::Abandon()
{
    if (m_out) {
        // An error while closing is swallowed: the output is being given up, and the file object
        // is released either way. Packets still queued are not written.
        try {
            m_out->End(false);
        } catch (...) {
        }
    }
    m_out.reset();
}

} // namespace Solvane
