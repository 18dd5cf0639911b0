/*
 * Writes a file of several streams, each encoded from raw frames or copied from compressed
 * packets, with data tracks, attachments and chapters beside them. Headers, formats, facts and
 * extra tracks are collected first, by stream index; BeginWriting turns them into the file's
 * streams, WriteFrame routes each frame to an encoder or to WriteCopied, and EndWriting flushes
 * and finishes. All streams share one clock, m_origin, which is taken off their times. m_writeLock
 * guards that clock and the writes to the file, while m_failureLock guards the first failure,
 * which stops later frames. In a statistics pass only the video encoders run and no file exists.
 */
#include "CFFMultiMuxer.h"

#include "MoorlanTypes.h"
#include "CBaseException.h"
#include "CFFExporter.h"
#include "ContainerRules.h"
#include "CopiedStreamFacts.h"
#include "CopiedTracks.h"
#include "FFErrors.h"
#include "Failure.h"
#include "ICompressedFrame.h"
#include "IRawAudioFrame.h"
#include "IRawVideoFrame.h"
#include "SolvaneFF.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

namespace Solvane {

namespace {
// Copied packets are handed to the file with their times in this base, whatever time base their
// stream has.
const AVRational k100ns{1, static_cast<int>(Moorland::kTicksPerSecond)};
} // namespace

CFFMultiMuxer::~CFFMultiMuxer()
{
    Abandon();
}

bool CFFMultiMuxer::SetEncodingPass(int passCount)
{
    return QB_GUARDED(false, {
        m_output.Passes().Set(m_writing, passCount);
        return true;
    });
}

void CFFMultiMuxer::SetEncodingThreads(int threads)
{
    m_threads = threads > 0 ? threads : 0;
}

// The bytes are copied, so the caller's buffer may go. Like the formats and facts below, a header
// has to be here before BeginWriting, where AddCopied looks it up; it is kept for later passes.
void CFFMultiMuxer::SetStreamHeader(int streamIndex, const uint8_t* header, int size)
{
    if (header && size > 0)
        m_headers[streamIndex].assign(header, header + size);
}

void CFFMultiMuxer::SetAudioFormat(int streamIndex, const Moorland::AudioFormatInfo* format)
{
    if (format)
        m_audio[streamIndex] = *format;
}

void CFFMultiMuxer::SetStreamFacts(int streamIndex, const Moorland::StreamFacts* facts)
{
    if (facts)
        m_facts[streamIndex] = *facts;
}

void CFFMultiMuxer::KeepFacts(int item, const Stream& s)
{
    // An item without a stream in the file has nowhere to put its facts.
    if (s.index < 0)
        return;
    AVStream* st = m_output.File()->Context()->streams[s.index];
    // A language the profile names for the stream comes before its source's.
    if (!s.settings.language.empty())
        av_dict_set(&st->metadata, "language", s.settings.language.c_str(), 0);
    auto f = m_facts.find(item);
    if (f == m_facts.end())
        return;
    GiveStreamFacts(st, f->second);
    // The muxer writes a timecode track of its own where its container has
    // them, from the first picture written: the range's start.
    const std::string timecode(f->second.timecode, strnlen(f->second.timecode, sizeof f->second.timecode));
    if (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !timecode.empty()) {
        av_dict_set(&st->metadata, "timecode", timecode.c_str(), 0);
        // The source's timecode belongs to its own first picture, so a range starting later moves
        // it on: a given origin of 50000000 units advances it by 5000 ms. Without a given origin
        // or a frame rate it stays as it is.
        if (m_givenOrigin != INT64_MIN && s.settings.video.frameRate > 0)
            CopiedTracks::AdvanceTimecode(st, av_d2q(s.settings.video.frameRate, 1001000),
                                          m_givenOrigin / Moorland::kTicksPerMs);
    }
    if (s.settings.copy && st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
        m_output.File()->KeepSoundFrames(s.index, AVRational{f->second.timeBaseNum, f->second.timeBaseDen});
}

// Builds a stream whose packets are passed on without encoding. The order matters: SetCopiedHeader
// tests the codec id, and the sound timing reads the sample rate and frame size, so the parameters
// are filled before both.
void CFFMultiMuxer::AddCopied(int item, Stream& s)
{
    AVStream* st = m_output.File()->AddStream();
    AVCodecParameters* par = st->codecpar;
    const int type = s.settings.type;
    // Anything that is not video, subtitles included, has its codec name in the audio settings.
    const std::string& codec = type == Moorland::StreamTypeVideo ? s.settings.video.codec : s.settings.audio.codec;
    auto format = m_audio.find(item);
    // The source's own sound format, when given, is used whole, and the profile's codec name isn't
    // looked up.
    if (type == Moorland::StreamTypeAudio && format != m_audio.end()) {
        SetCopiedAudioFormat(par, format->second);
    } else {
        const AVCodecDescriptor* d = avcodec_descriptor_get_by_name(codec.c_str());
        const AVMediaType want = type == Moorland::StreamTypeVideo   ? AVMEDIA_TYPE_VIDEO
                                 : type == Moorland::StreamTypeAudio ? AVMEDIA_TYPE_AUDIO
                                                                     : AVMEDIA_TYPE_SUBTITLE;
        // The name must exist and be of the item's kind: "h264" on a sound item fails here, before
        // any file header is written.
        if (!d || d->type != want)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::CodecUnknown,
                    {"stream", want == AVMEDIA_TYPE_VIDEO   ? "video"
                               : want == AVMEDIA_TYPE_AUDIO ? "audio"
                                                            : "subtitle"},
                    {"codec", codec});
        par->codec_type = want;
        par->codec_id = d->id;
        if (want == AVMEDIA_TYPE_VIDEO) {
            par->width = s.settings.video.width;
            par->height = s.settings.video.height;
        } else if (want == AVMEDIA_TYPE_AUDIO) {
            par->sample_rate = s.settings.audio.sampleRate;
            av_channel_layout_default(&par->ch_layout, s.settings.audio.channels > 0 ? s.settings.audio.channels : 2);
        }
    }
    auto h = m_headers.find(item);
    if (h != m_headers.end())
        SetCopiedHeader(par, h->second);
    // A copy keeps its sample entry's form and, for pictures, their turn.
    // A container that keeps no turn (a transport stream, an AVI) plays the
    // clip unturned, as the check before the job told the user.
    auto f = m_facts.find(item);
    if (f != m_facts.end()) {
        CFFOutputFile* out = m_output.File();
        par->codec_tag = KeptCodecTag(out->Context()->oformat, par->codec_id, f->second.codecTag);
        if (type == Moorland::StreamTypeAudio)
            par->block_align = KeptBlockAlign(out->Context()->oformat, par->codec_id, par->block_align);
        using Moorland::ContainerRules;
        if (type == Moorland::StreamTypeVideo &&
            ContainerRules::KeepsTurn(out->Context()->oformat->name) != ContainerRules::TurnKept::Not)
            out->TurnCopiedStream(st, f->second.turn);
    }
    PutHeaderInBand(st);
    if (type == Moorland::StreamTypeVideo) {
        // The duration found here serves for packets that carry none of their own.
        s.duration100ns = SetCopiedVideoTiming(st, s.settings.video.frameRate);
    } else if (type == Moorland::StreamTypeAudio) {
        s.duration100ns = SetCopiedAudioTiming(st);
    } else {
        st->time_base = AVRational{1, 1000};
    }
    s.index = st->index;
}

// Keyed by the stream's index in the file, not by item, because WriteCopied looks it up by that
// index. Where For gives nothing, no entry is made and packets go out as they came.
void CFFMultiMuxer::PutHeaderInBand(const AVStream* st)
{
    if (std::unique_ptr<CHeadersInBand> headers =
            CHeadersInBand::For(st, m_output.File()->Context()->oformat, m_owner.Path()))
        m_headersInBand[st->index] = std::move(headers);
}

// A copy is kept, so the caller's file data need not last until BeginWriting. The list isn't
// cleared there, so each pass that writes a file gets the attachments.
void CFFMultiMuxer::AddAttachedFile(const Moorland::AttachedFile* file)
{
    QB_GUARDED_VOID({
        if (file)
            m_attachedFiles.push_back(CopyOfAttachedFile(*file));
    });
}

void CFFMultiMuxer::AddChapter(const Moorland::MovieChapter* chapter, int64_t fromMs, int64_t toMs)
{
    QB_GUARDED_VOID({
        if (chapter)
            m_chapters.KeepWithin(chapter->startMs, chapter->endMs, chapter->title ? chapter->title : "", fromMs, toMs);
    });
}

// Returns whether the container holds the track, but remembers it either way. Must come before
// BeginWriting, where the held tracks get their streams.
bool CFFMultiMuxer::AddDataTrack(const Moorland::DataTrack* track)
{
    return QB_GUARDED(false, {
        if (!track || !track->codec)
            return false;
        const ExportSettings& settings = m_owner.Settings();
        const std::string muxer =
            Moorland::ContainerRules::MuxerFor(settings.format, m_owner.Path(), settings.extension);
        // A track the container can't hold is known all the same: its
        // packets are passed over.
        DataOut d;
        d.streamIndex = track->streamIndex;
        d.held = Moorland::ContainerRules::HoldsDataTrack(muxer, track->codec, track->codecTag);
        d.codec = track->codec;
        d.codecTag = track->codecTag;
        d.language.assign(track->language, strnlen(track->language, sizeof track->language));
        d.timeBase = AVRational{track->timeBaseNum, track->timeBaseDen};
        if (track->header && track->headerSize > 0)
            d.header.assign(track->header, track->header + track->headerSize);
        const bool held = d.held;
        m_dataTracks.push_back(std::move(d));
        return held;
    });
}

void CFFMultiMuxer::AddDataTracks()
{
    CFFOutputFile* out = m_output.File();
    for (DataOut& d : m_dataTracks) {
        // The list outlives a pass, so the index of an earlier file is dropped first. A track left
        // at -1 has its packets passed over in WriteFrame.
        d.index = -1;
        const AVCodecDescriptor* desc = avcodec_descriptor_get_by_name(d.codec.c_str());
        if (!out || !desc || !d.held)
            continue;
        AVStream* st = out->AddStream();
        st->codecpar->codec_type = AVMEDIA_TYPE_DATA;
        st->codecpar->codec_id = desc->id;
        st->codecpar->codec_tag = d.codecTag;
        if (!d.header.empty())
            SetCopiedHeader(st->codecpar, d.header);
        // A source time base that is zero or negative can't be used as a divisor, so milliseconds
        // take its place.
        st->time_base = d.timeBase.num > 0 && d.timeBase.den > 0 ? d.timeBase : AVRational{1, 1000};
        if (!d.language.empty())
            av_dict_set(&st->metadata, "language", d.language.c_str(), 0);
        d.index = st->index;
    }
}

// Copies one packet, moves its times onto the output's clock and writes it. With an origin of
// 50000000, a packet at 50400000 goes out at 400000, which is 40 ms.
void CFFMultiMuxer::WriteCopied(int index, Moorland::ICompressedFrame* packet, CopiedPlace place, int64_t lasts)
{
    const int64_t pts = packet->GetPresentTimeStamp(), dts = packet->GetDecompressTimeStamp();
    // The decode time is preferred because with reordered pictures it lies before the display
    // time: for a first packet decoded at 0 and shown at 800000, starting the clock at 800000
    // would push its decode time below zero.
    if (place != CopiedPlace::Beside)
        Origin(dts != Moorland::COMPRESSED_NO_TIME ? dts : pts);
    int64_t origin = 0;
    {
        // Origin has released the lock again by now, and another stream may have set the clock
        // first, so the value in force is read back.
        std::lock_guard<std::mutex> hold(m_writeLock);
        origin = m_origin;
    }
    // A track that goes beside the others has no place before they set the clock.
    if (origin == INT64_MIN && place == CopiedPlace::Beside)
        return;
    // No packet has given a time yet, so nothing is taken off.
    if (origin == INT64_MIN)
        origin = 0;
    AVPacket* p = m_packet.get();
    CopyCompressedFrame(p, packet);
    p->pts = pts == Moorland::COMPRESSED_NO_TIME ? AV_NOPTS_VALUE : pts - origin;
    p->dts = dts != Moorland::COMPRESSED_NO_TIME ? dts - origin
             : place == CopiedPlace::Beside      ? p->pts
                                                 : AV_NOPTS_VALUE;
    // A cue shows as long as its own packet says.
    const int64_t shows = packet->GetDuration();
    p->duration = shows > 0 ? shows : lasts;
    p->stream_index = index;
    try {
        if (auto f = m_headersInBand.find(index); f != m_headersInBand.end())
            f->second->Put(p);
        // The lock covers the ordering as well as the write, since m_order may hand on a packet it
        // held back earlier. The callback must not lock again: std::mutex is not recursive.
        std::lock_guard<std::mutex> hold(m_writeLock);
        // Cues come seconds apart: their times stand as they are, and so do
        // a data track's.
        if (place == CopiedPlace::InOrder)
            m_order.Write(p, [this](AVPacket* q) { m_output.File()->Write(q, k100ns); });
        else
            m_output.File()->Write(p, k100ns);
    } catch (...) {
        // The packet object is reused for the next frame, so its data is let go on failure as well
        // as on success.
        av_packet_unref(p);
        throw;
    }
    av_packet_unref(p);
}

bool CFFMultiMuxer::PlaceDataSample(Moorland::ICompressedFrame* packet)
{
    // Where an edit list hides what lies before the output's start, a data
    // track starts with the sample in effect there, at the start: a reader
    // that finds a track's edit starting between two samples shows the next
    // one at its start (FFmpeg's does), every sample a part of one early.
    // The samples over before the start are left out.
    const int64_t pts = packet->GetPresentTimeStamp();
    // Only samples before a given start need moving; one exactly at the start stays.
    if (m_givenOrigin == INT64_MIN || pts == Moorland::COMPRESSED_NO_TIME || pts >= m_givenOrigin)
        return true;
    const ExportSettings& settings = m_owner.Settings();
    if (!Moorland::ContainerRules::KeepsEditLists(
            Moorland::ContainerRules::MuxerFor(settings.format, m_owner.Path(), settings.extension)))
        return true;
    // A sample that does not say how long it lasts stays where it is.
    const int64_t lasts = packet->GetDuration();
    if (lasts <= 0)
        return true;
    // With the start at 50000000, a sample at 45000000 lasting 5000000 ends just there and is
    // dropped; one lasting 10000000 is still in effect and moves to the start.
    if (pts + lasts <= m_givenOrigin)
        return false;
    // This changes the caller's packet itself, and WriteCopied reads the new times from it.
    packet->SetTimeStamp(m_givenOrigin, m_givenOrigin);
    return true;
}

// Called once for each pass. State of the last pass is reset first, then the streams are made in
// the profile's order, and Begin comes last, because libavformat needs all streams and their
// metadata before the header.
bool CFFMultiMuxer::BeginWriting()
{
    return QB_GUARDED(false, {
        m_owner.RequireOpen();
        if (m_writing)
            QB_FAULT(QB_ERR_UNEXPECTED, "the muxer was begun while it was writing");
        const ExportSettings& settings = m_owner.Settings();
        if (settings.streams.empty())
            QB_FAULT(QB_ERR_UNEXPECTED, "a multi-stream profile without streams");
        m_failed = false;
        {
            std::lock_guard<std::mutex> hold(m_failureLock);
            m_failure = nullptr;
        }
        m_origin = m_givenOrigin;
        m_order.Clear();
        m_streams.clear();
        m_headersInBand.clear();
        m_packet = FF::MakePacket();
        m_pass = m_output.BeginPass(m_owner.Path(), m_owner.Stream(), settings);
        CFFOutputFile* out = m_output.File();
        for (size_t i = 0; i < settings.streams.size(); ++i) {
            Stream s;
            s.settings = settings.streams[i];
            const int type = s.settings.type;
            // Pass 1 is the statistics pass: its encoders get no file, and copied, sound and
            // subtitle items stay without encoder or stream.
            if (m_pass == 1) {
                // A first pass only runs the video encoders for their statistics.
                if (!s.settings.copy && type == Moorland::StreamTypeVideo)
                    s.encoder = CFFStreamEncoder::Video(s.settings.video, nullptr, m_threads, 1, m_output.StatsFile(),
                                                        m_output.StatsText());
            } else if (s.settings.copy || type == Moorland::StreamTypeSubtitle) {
                // Subtitles take this path even when the profile doesn't mark them as copies;
                // there is no encoder for them here.
                AddCopied(static_cast<int>(i), s);
            } else if (type == Moorland::StreamTypeVideo) {
                s.encoder = CFFStreamEncoder::Video(s.settings.video, out, m_threads, m_pass, m_output.StatsFile(),
                                                    m_output.StatsText());
                s.index = s.encoder->StreamIndex();
            } else if (type == Moorland::StreamTypeAudio) {
                s.encoder = CFFStreamEncoder::Audio(s.settings.audio, out, m_threads);
                s.index = s.encoder->StreamIndex();
            }
            if (out)
                KeepFacts(static_cast<int>(i), s);
            // Every item is added, even one with neither encoder nor stream, because WriteFrame
            // uses the item's number as the position in this list.
            m_streams.push_back(std::move(s));
        }
        if (out)
            AddDataTracks();
        if (out) {
            KeepAttachedFiles(out->Context(), m_attachedFiles);
            if (Moorland::ContainerRules::HoldsChapters(out->Context()->oformat->name))
                m_chapters.WriteTo(out->Context());
            out->Begin();
        }
        m_writing = true;
        return true;
    });
}

// The first time to arrive sets the clock and later ones change nothing. With a given origin the
// clock is already set. INT64_MIN means not set, so it is refused as a time.
void CFFMultiMuxer::Origin(int64_t t100ns)
{
    std::lock_guard<std::mutex> hold(m_writeLock);
    if (m_origin == INT64_MIN && t100ns != INT64_MIN)
        m_origin = t100ns;
}

// Null frames are accepted and ignored. Once a frame has failed, each later call throws that first
// failure again, so the caller sees the cause and not merely that writing stopped.
bool CFFMultiMuxer::WriteFrame(int streamIndex, bool compressed, int type, void* frame)
{
    return QB_GUARDED(false, {
        if (!frame)
            return true;
        if (m_failed) {
            std::exception_ptr failure;
            {
                std::lock_guard<std::mutex> hold(m_failureLock);
                failure = m_failure;
            }
            if (failure)
                std::rethrow_exception(failure);
        }
        if (!m_writing || m_failed)
            QB_FAULT(QB_ERR_UNEXPECTED, "a frame for a muxer that is not writing");
        for (const DataOut& d : m_dataTracks) {
            // Data tracks are looked up before the items, so their numbers need not lie within the
            // profile's streams. Packets that aren't written still count as accepted.
            if (d.streamIndex == streamIndex && compressed) {
                auto* packet = static_cast<Moorland::ICompressedFrame*>(frame);
                if (m_pass != 1 && d.index >= 0 && PlaceDataSample(packet))
                    WriteCopied(d.index, packet, CopiedPlace::Beside, 0);
                return true;
            }
        }
        if (streamIndex < 0 || streamIndex >= static_cast<int>(m_streams.size()))
            QB_FAULT(QB_ERR_BAD_PARAM, "no output stream " + std::to_string(streamIndex));
        Stream& s = m_streams[static_cast<size_t>(streamIndex)];
        try {
            // Encoders hand their packets to this with their own time base. It takes m_writeLock,
            // so the lock must be free while a frame is being sent: the origin is copied out
            // first.
            auto sink = [this](AVPacket* p, AVRational tb) {
                std::lock_guard<std::mutex> hold(m_writeLock);
                m_output.File()->Write(p, tb);
            };
            if (compressed) {
                if (m_pass == 1 || s.index < 0)
                    return true;
                // Subtitles skip the reordering but, unlike data tracks, can still start the
                // clock.
                WriteCopied(s.index, static_cast<Moorland::ICompressedFrame*>(frame),
                            type == Moorland::StreamTypeSubtitle ? CopiedPlace::AsTimed : CopiedPlace::InOrder,
                            s.duration100ns);
            } else if (type == Moorland::StreamTypeVideo) {
                if (!s.encoder)
                    return true;
                auto* video = static_cast<Moorland::IRawVideoFrame*>(frame);
                // Picture times are in milliseconds and the clock in 100 ns units, so 40 becomes
                // 400000; sound times below already use the clock's unit.
                Origin(static_cast<int64_t>(video->GetTimeStamp()) * Moorland::kTicksPerMs);
                int64_t origin = 0;
                {
                    std::lock_guard<std::mutex> hold(m_writeLock);
                    origin = m_origin;
                }
                s.encoder->SendVideo(video, origin, sink);
            } else if (type == Moorland::StreamTypeAudio) {
                if (m_pass == 1 || !s.encoder)
                    return true;
                auto* audio = static_cast<Moorland::IRawAudioFrame*>(frame);
                Origin(audio->GetTimeStamp());
                int64_t origin = 0;
                {
                    std::lock_guard<std::mutex> hold(m_writeLock);
                    origin = m_origin == INT64_MIN ? 0 : m_origin;
                }
                s.encoder->SendAudio(audio, origin, sink);
            }
        } catch (...) {
            {
                std::lock_guard<std::mutex> hold(m_failureLock);
                // Only the first failure is kept, as those after it may merely follow from it. It
                // is stored before m_failed is set, so the test at the top finds a cause.
                if (!m_failure)
                    m_failure = std::current_exception();
            }
            m_failed = true;
            throw;
        }
        return true;
    });
}

void CFFMultiMuxer::GetDataRateStats(int streamIndex, uint64_t* bytes, uint32_t* ms)
{
    // An index outside the list is no error: the figures are asked for with stream -1 and no
    // encoder.
    const Stream* s = streamIndex >= 0 && streamIndex < static_cast<int>(m_streams.size())
                          ? &m_streams[static_cast<size_t>(streamIndex)]
                          : nullptr;
    m_output.Stats(s ? s->index : -1, s ? s->encoder.get() : nullptr, bytes, ms);
}

// m_writing is cleared at the start, so a second call does nothing and late frames are refused.
void CFFMultiMuxer::EndWriting()
{
    QB_GUARDED_VOID({
        if (!m_writing)
            return;
        m_writing = false;
        // The copied packet still held goes before the file ends; a failure
        // there gives the file up and is told.
        std::exception_ptr failure;
        if (!m_failed && m_output.File()) {
            try {
                std::lock_guard<std::mutex> hold(m_writeLock);
                m_order.End([this](AVPacket* q) { m_output.File()->Write(q, k100ns); });
            } catch (...) {
                // Caught here so that End still runs: with m_failed set it leaves out draining and
                // the trailer but releases the encoders.
                failure = std::current_exception();
                m_failed = true;
            }
        }
        std::vector<CFFStreamEncoder*> encoders;
        std::vector<int> indexes;
        for (Stream& s : m_streams) {
            // Indexes are copied out because End's release callback empties m_streams, and they
            // are needed afterwards to report what was written.
            encoders.push_back(s.encoder.get());
            indexes.push_back(s.index);
        }
        m_output.End(encoders, m_failed, m_owner.Path(), [this]() { m_streams.clear(); });
        if (failure)
            std::rethrow_exception(failure);
        // What each item's stream holds is what was written of it, not what
        // a reader guesses of the file (a transport stream's reader times a
        // packet of several sound frames by its first).
        if (const CFFOutputFile* file = m_output.File(); file && !file->CarriesStreamsTogether()) {
            for (size_t item = 0; item < indexes.size(); ++item)
                m_owner.NoteWritten(static_cast<int>(item), *file, indexes[item]);
        }
    });
}

void CFFMultiMuxer::Abandon()
{
    m_writing = false;
    // The encoders go before the output closes, since they were made with pointers to its file and
    // its statistics text.
    m_streams.clear();
    m_output.Abandon();
}

} // namespace Solvane
