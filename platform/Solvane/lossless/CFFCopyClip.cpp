#include "CFFCopyClip.h"

#include "../reading/CFFDemuxer.h"
#include "../reading/CFFMediaFile.h"

#include "CBaseException.h"
#include "Failure.h"
#include "FFErrors.h"
#include "ShownPicture.h"
#include "SolvaneFF.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace Solvane {

namespace {

const int64_t kNone = INT64_MAX;
// Held sound packets before the first picture: a bound for sources whose
// pictures start long after their sound.
const size_t kMaxHeld = 20000;
// How far a source may end before the clip's end: rounding of stated
// lengths where the clip runs to the file's end, a sound frame where the
// clip's end was chosen.
const int64_t kStatedEndToleranceMs = 100;
const int64_t kChosenEndToleranceMs = 100;
// How far before an in-point a seek in a file without an index starts, and
// how far it backs off at most before it reads from the file's start.
const int64_t kFirstBackOffMs = 1000;
const int64_t kMaxBackOffMs = 64000;

// Seconds as a failure's figure: two decimals, no unit.
std::string SecondsFigure(int64_t ts, AVRational tb)
{
    char text[32];
    snprintf(text, sizeof text, "%.2f", ts * av_q2d(tb));
    return text;
}

FF::PacketPtr Reference(const AVPacket* packet)
{
    FF::PacketPtr copy = FF::MakePacket();
    QB_CHECK_AV(av_packet_ref(copy.get(), packet), "No memory for a copied packet");
    return copy;
}

// A clip's source that does not open: the system's reason for the file (gone,
// not allowed, a folder), else FFmpeg's word on its data.
[[noreturn]] void RaiseOpenFailure(const std::string& path, int err)
{
    if (FF::RefusedBySystem(err))
        QB_THROW_AV_FILE(QB_ERR_FILE_IO, "Can't open the clip's source " + path, err, path);
    QB_FAIL(QB_ERR_FILE_IO, FailureKind::SourceUnreadable, {"file", path}, {"error", AVErrorText(err)});
}

// The source opened by its demuxer, read from the file or through the
// whole copy's kernel copy.
FF::InputFormatPtr OpenSource(const std::string& path, CKernelSampleCopy* samples)
{
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx)
        throw std::bad_alloc();
    if (samples) {
        ctx->pb = samples->Input();
        ctx->flags |= AVFMT_FLAG_CUSTOM_IO;
    }
    // A failed opening frees the context.
    const int err = avformat_open_input(&ctx, path.c_str(), nullptr, nullptr);
    if (err < 0)
        RaiseOpenFailure(path, err);
    AskEveryPictureATime(ctx);
    return FF::InputFormatPtr(ctx);
}

// A source's pictures read on from where it stands, their times put in
// line as the copy puts them (CCopiedPacketOrder): a look ahead for where a
// clip starts or ends judges by the times the copy gives, so that one stray
// time (a damaged broadcast's) neither ends a range at it nor moves it on.
class CPicturesInLine
{
public:
    CPicturesInLine(AVFormatContext* input, int video)
        : m_input(input), m_video(video), m_order(av_rescale_q(1, AVRational{1, 1}, input->streams[video]->time_base))
    {}

    // The next picture's packet; null at the end of the source or at a
    // read failure, which Failed tells.
    FF::PacketPtr Next()
    {
        auto put = [this](AVPacket* p) { m_ready.push_back(Reference(p)); };
        FF::PacketPtr packet = FF::MakePacket();
        while (m_ready.empty() && m_error == 0) {
            m_error = av_read_frame(m_input, packet.get());
            if (m_error < 0)
                m_order.End(put);
            else if (packet->stream_index == m_video)
                m_order.Write(packet.get(), put);
            av_packet_unref(packet.get());
        }
        if (m_ready.empty())
            return nullptr;
        FF::PacketPtr next = std::move(m_ready.front());
        m_ready.pop_front();
        return next;
    }
    bool Failed() const { return m_error < 0 && m_error != AVERROR_EOF; }

private:
    AVFormatContext* m_input;
    int m_video;
    CCopiedPacketOrder m_order;
    std::deque<FF::PacketPtr> m_ready;
    int m_error = 0;
};

} // namespace

CFFCopyClip::CFFCopyClip(const CopyClipRange& range, bool exact, CKernelSampleCopy* samples)
    : m_range(range), m_samples(samples), m_exactWanted(exact)
{
    m_input = OpenSource(range.path, samples);
    AVFormatContext* ctx = m_input.get();
    int err = avformat_find_stream_info(ctx, nullptr);
    if (err < 0)
        QB_THROW_AV(QB_ERR_MEDIA, "Can't read the streams of " + range.path, err);
    TakeHeaderStarts(ctx);
    ChooseStreams();
    AVStream* v = ctx->streams[m_video];
    m_edit = CBitstreamEdit::For(v->codecpar);
    // Where every picture is a key picture (ProRes, DNxHD) the next key
    // picture is the asked one: such a cut needs no encoder.
    const AVCodecDescriptor* desc = avcodec_descriptor_get(v->codecpar->codec_id);
    const bool intraOnly = desc && (desc->props & AV_CODEC_PROP_INTRA_ONLY);
    m_exact = exact && !intraOnly && CFFSeamEncoder::EncoderFor(v->codecpar) != nullptr;
    if (intraOnly)
        m_exactWanted = false;
    const AVRational rate = StreamFrameRate(v);
    if (rate.num > 0 && rate.den > 0)
        m_frameTicks = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), v->time_base));
    // A file that states no length of its own (Matroska written as a
    // stream, a length FFmpeg guessed from the bit rate) is measured by
    // where its last packets end now that the job opens it.
    const bool stated = v->duration != AV_NOPTS_VALUE && v->duration > 0;
    if (range.endMs < 0 && !stated &&
        (ctx->duration <= 0 || ctx->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)) {
        const std::vector<int64_t> ends = CFFMediaFile::Open(range.path, false)->StatedEnds();
        if (static_cast<size_t>(m_video) < ends.size() && ends[static_cast<size_t>(m_video)] != AV_NOPTS_VALUE)
            m_statedEnd = ends[static_cast<size_t>(m_video)];
    }
    m_startTs = ToStream(std::max<int64_t>(0, range.startMs), m_video);
    m_endTs = range.endMs < 0 ? kNone : ToStream(range.endMs, m_video);
    // A range out to where the source says its pictures end (a whole clip
    // on the timeline) cuts no group at its end.
    int64_t pictureEnd = kNone;
    // Matroska states a stream's length, if at all, as a tag: where its
    // pictures end on the file's clock, before sound that outlasts them.
    const int64_t tagged = stated ? AV_NOPTS_VALUE : PromisedDuration(ctx, v);
    // Without the tag (mkvmerge's files) only the file's length is stated,
    // which sound may reach beyond the pictures: they end where their last
    // packets do.
    const int64_t measured =
        !stated && tagged == AV_NOPTS_VALUE && m_statedEnd == INT64_MIN && range.endMs >= 0 ? LastPictureEnd() : kNone;
    if (stated)
        pictureEnd = (v->start_time != AV_NOPTS_VALUE ? v->start_time : 0) + v->duration;
    else if (tagged != AV_NOPTS_VALUE)
        pictureEnd = tagged;
    else if (m_statedEnd != INT64_MIN)
        pictureEnd = m_statedEnd;
    else if (measured != kNone)
        pictureEnd = measured;
    else if (ctx->duration > 0 && ctx->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE)
        pictureEnd = ToStream(ctx->duration / 1000, m_video);
    m_pictureEnd = pictureEnd;
    m_toSourceEnd = m_endTs == kNone || (pictureEnd != kNone && m_endTs >= pictureEnd);
    // The library measures a whole clip from the movie's start by its
    // streams' lengths, pictures that start a few pictures late (a
    // fragmented MP4's first ones, shown after the sound's first frame) at
    // their length alone: such a range runs to where the pictures end.
    const int64_t lengthAlone = ToStream(0, m_video) + (stated ? v->duration : 0);
    if (!m_toSourceEnd && stated && m_endTs >= lengthAlone && pictureEnd - lengthAlone <= 3 * m_frameTicks) {
        m_toSourceEnd = true;
        m_endTs = pictureEnd;
    }
    TakeShownPictures();
    Seek();
    if (m_samples)
        m_samples->StartSamples(m_input.get());
}

void CFFCopyClip::ChooseStreams()
{
    AVFormatContext* ctx = m_input.get();
    auto ofType = [ctx](int index, AVMediaType type) {
        return index >= 0 && index < static_cast<int>(ctx->nb_streams) &&
               ctx->streams[index]->codecpar->codec_type == type &&
               !(ctx->streams[index]->disposition & AV_DISPOSITION_ATTACHED_PIC);
    };
    // The clip's own choice where the timeline made one, else the best.
    m_video = ofType(m_range.videoStream, AVMEDIA_TYPE_VIDEO)
                  ? m_range.videoStream
                  : av_find_best_stream(ctx, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m_video < 0)
        QB_THROW(QB_ERR_MEDIA, "The clip's source " + m_range.path + " has no picture stream to copy");
    if (m_range.audioStream == -1)
        m_audio = -1;
    else if (ofType(m_range.audioStream, AVMEDIA_TYPE_AUDIO))
        m_audio = m_range.audioStream;
    else
        m_audio = std::max(-1, av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, m_video, nullptr, 0));
    // The other sound tracks and the subtitles go along where the clip has
    // sound at all.
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const int n = static_cast<int>(i);
        if (m_audio >= 0 && n != m_audio && ofType(n, AVMEDIA_TYPE_AUDIO))
            m_otherAudio.push_back(n);
        if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE)
            m_subtitles.push_back(n);
        if (ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_DATA)
            m_data.push_back(n);
    }
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        const int n = static_cast<int>(i);
        const bool used = n == m_video || n == m_audio ||
                          std::find(m_otherAudio.begin(), m_otherAudio.end(), n) != m_otherAudio.end() ||
                          std::find(m_subtitles.begin(), m_subtitles.end(), n) != m_subtitles.end() ||
                          std::find(m_data.begin(), m_data.end(), n) != m_data.end();
        ctx->streams[i]->discard = used ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    }
}

int64_t CFFCopyClip::LastPictureEnd() const
{
    const std::vector<int64_t> ends = CFFMediaFile::Open(m_range.path, false)->StatedEnds();
    const auto at = static_cast<size_t>(m_video);
    return at < ends.size() && ends[at] != AV_NOPTS_VALUE ? ends[at] : kNone;
}

int64_t CFFCopyClip::ToStream(int64_t ms, int index) const
{
    const AVRational tb = m_input->streams[index]->time_base;
    const int64_t origin = m_input->start_time != AV_NOPTS_VALUE ? m_input->start_time : 0;
    return av_rescale_q(ms, AVRational{1, 1000}, tb) + av_rescale_q(origin, AV_TIME_BASE_Q, tb);
}

int64_t CFFCopyClip::ExpectedMs() const
{
    int64_t end = m_range.endMs;
    // A file that states no length (Matroska written as a stream) lasts to
    // where its last packets end.
    if (end < 0 && m_statedEnd != INT64_MIN)
        end =
            av_rescale_q(m_statedEnd - ToStream(0, m_video), m_input->streams[m_video]->time_base, AVRational{1, 1000});
    else if (end < 0)
        end = m_input->duration != AV_NOPTS_VALUE && m_input->duration > 0 ? m_input->duration / 1000 : 0;
    return std::max<int64_t>(0, end - std::max<int64_t>(0, m_range.startMs));
}

int64_t CFFCopyClip::KeptFromMs()
{
    const AVRational tb = m_input->streams[m_video]->time_base;
    const int64_t inPoint = std::max<int64_t>(0, m_range.startMs);
    // Pictures from the one shown at the in-point to the next key picture
    // are encoded again.
    if (m_exact && m_range.startMs > 0)
        return std::max<int64_t>(0, av_rescale_q(m_startTs - ToStream(0, m_video), tb, AVRational{1, 1000}));
    // Else the copy starts at the first key picture shown at or after the
    // in-point, as StartGop finds it; one shown at or after the out-point
    // starts nothing.
    m_scanned = true;
    CPicturesInLine pictures(m_input.get(), m_video);
    for (;;) {
        const FF::PacketPtr packet = pictures.Next();
        // A read failure is the copy's to report, with its own words.
        if (!packet)
            return pictures.Failed() ? inPoint : -1;
        const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : pts;
        const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        // A raw stream's pictures carry no times to judge by: the copy
        // places them itself.
        if (pts == AV_NOPTS_VALUE)
            return inPoint;
        if (key && pts >= m_startTs) {
            if (pts >= m_endTs)
                return -1;
            return std::max(inPoint, av_rescale_q(pts - ToStream(0, m_video), tb, AVRational{1, 1000}));
        }
        // Decoded at or after the out-point: every later key picture shows
        // there too.
        if (m_endTs != kNone && dts >= m_endTs)
            return -1;
    }
}

int64_t CFFCopyClip::PicturesEndMs() const
{
    const int64_t end = std::min(m_endTs, m_pictureEnd);
    if (end == kNone)
        return std::max<int64_t>(0, m_range.startMs) + ExpectedMs();
    return av_rescale_q(end - ToStream(0, m_video), m_input->streams[m_video]->time_base, AVRational{1, 1000});
}

int64_t CFFCopyClip::KeptToMs() const
{
    const int64_t end = PicturesEndMs();
    if (m_exact || m_toSourceEnd)
        return end;
    // Cut at key pictures, the clip ends with the pictures decoded before
    // the first one shown at or after its out-point: as many as the
    // stream holds back for reordering may show before it and be left out.
    const AVStream* v = m_input->streams[m_video];
    const int64_t frameMs = av_rescale_q(m_frameTicks, v->time_base, AVRational{1, 1000});
    return end - std::max(0, v->codecpar->video_delay) * frameMs;
}

bool CFFCopyClip::FallsBack() const
{
    if (!m_exactWanted || m_exact)
        return false;
    const int64_t durationMs =
        m_input->duration != AV_NOPTS_VALUE && m_input->duration > 0 ? m_input->duration / 1000 : INT64_MAX;
    const int64_t frameMs = av_rescale_q(m_frameTicks, m_input->streams[m_video]->time_base, AVRational{1, 1000});
    return m_range.startMs > 0 || (m_range.endMs >= 0 && !m_toSourceEnd && m_range.endMs + frameMs < durationMs);
}

int64_t CFFCopyClip::FirstPictureMs() const
{
    const AVRational tb = m_input->streams[m_video]->time_base;
    return av_rescale_q(m_firstPicture - ToStream(0, m_video), tb, AVRational{1, 1000});
}

void CFFCopyClip::Seek()
{
    if (m_range.startMs > 0)
        SeekBefore(m_startTs);
}

void CFFCopyClip::SeekBefore(int64_t ts)
{
    const AVRational tb = m_input->streams[m_video]->time_base;
    // Without an index (MPEG program and transport streams) a seek by time
    // lands near, not before, and may land after the key picture before
    // `ts`: it backs off until the first key picture read is at or before
    // `ts`, and reads from the start when none is.
    const std::string name = m_input->iformat->name;
    int64_t backMs = name.find("mpeg") != std::string::npos ? kFirstBackOffMs : 0;
    for (;;) {
        const int64_t target = ts - av_rescale_q(backMs, AVRational{1, 1000}, tb);
        if (target <= ToStream(0, m_video) || backMs > kMaxBackOffMs ||
            av_seek_frame(m_input.get(), m_video, target, AVSEEK_FLAG_BACKWARD) < 0) {
            SeekToStart();
            return;
        }
        if (FirstKeyAtOrBefore(ts)) {
            if (av_seek_frame(m_input.get(), m_video, target, AVSEEK_FLAG_BACKWARD) < 0)
                SeekToStart();
            return;
        }
        backMs = std::max(kFirstBackOffMs, backMs * 2);
    }
}

void CFFCopyClip::SeekToStart()
{
    // Matroska takes neither seek to its start: a byte seek resyncs at the
    // next cluster it finds past the header, and a seek by time goes no
    // earlier than the first key picture its cues know and skips the sound
    // stored before it (sound ahead of late pictures). It is read again from
    // its start instead.
    if (std::strncmp(m_input->iformat->name, "matroska", 8) == 0) {
        Reopen();
        return;
    }
    // A byte seek is the one a transport stream takes exactly. A file with
    // a header must not be read from byte 0 as if it were data: AVI resyncs
    // somewhere inside and counts its times from wherever that is.
    const bool byteSeek = !(m_input->iformat->flags & AVFMT_NO_BYTE_SEEK);
    if (byteSeek && (m_input->iformat->flags & AVFMT_TS_DISCONT) &&
        av_seek_frame(m_input.get(), -1, 0, AVSEEK_FLAG_BYTE) >= 0)
        return;
    // Else by the stream that starts first: a demuxer puts the others where
    // that one lands, so sound that starts before late pictures is read
    // from its own start, not from the first picture.
    int first = -1;
    int64_t firstAt = INT64_MAX;
    for (unsigned i = 0; i < m_input->nb_streams; ++i) {
        const AVStream* st = m_input->streams[i];
        if (st->start_time == AV_NOPTS_VALUE)
            continue;
        const int64_t at = av_rescale_q(st->start_time, st->time_base, AV_TIME_BASE_Q);
        if (at < firstAt) {
            firstAt = at;
            first = static_cast<int>(i);
        }
    }
    if (first >= 0 &&
        av_seek_frame(m_input.get(), first, m_input->streams[first]->start_time, AVSEEK_FLAG_BACKWARD) >= 0)
        return;
    // Streams without times (a raw stream) have nothing to seek by.
    if (byteSeek && av_seek_frame(m_input.get(), -1, 0, AVSEEK_FLAG_BYTE) >= 0)
        return;
    av_seek_frame(m_input.get(), -1, 0, AVSEEK_FLAG_BACKWARD);
}

void CFFCopyClip::Reopen()
{
    FF::InputFormatPtr fresh = OpenSource(m_range.path, m_samples);
    AVFormatContext* ctx = fresh.get();
    int err = avformat_find_stream_info(ctx, nullptr);
    if (err < 0)
        QB_THROW_AV(QB_ERR_MEDIA, "Can't read the streams of " + m_range.path, err);
    TakeHeaderStarts(ctx);
    if (ctx->nb_streams != m_input->nb_streams)
        QB_THROW(QB_ERR_MEDIA, "The streams of " + m_range.path + " changed while the clip was read");
    // The same streams as chosen, with the same times.
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        if (ctx->streams[i]->codecpar->codec_type != m_input->streams[i]->codecpar->codec_type ||
            av_cmp_q(ctx->streams[i]->time_base, m_input->streams[i]->time_base) != 0)
            QB_THROW(QB_ERR_MEDIA, "The streams of " + m_range.path + " changed while the clip was read");
        ctx->streams[i]->discard = m_input->streams[i]->discard;
    }
    m_input = std::move(fresh);
    if (m_samples)
        m_samples->StartSamples(m_input.get());
}

bool CFFCopyClip::FirstKeyAtOrBefore(int64_t ts)
{
    CPicturesInLine pictures(m_input.get(), m_video);
    for (;;) {
        const FF::PacketPtr packet = pictures.Next();
        if (!packet)
            return true; // nothing later to find: what was read is all there is
        const int64_t at = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        const int64_t dts = packet->dts != AV_NOPTS_VALUE ? packet->dts : at;
        if (at == AV_NOPTS_VALUE)
            continue;
        if (key)
            return at <= ts;
        // Past `ts` with no key picture read: the group began earlier.
        if (dts != AV_NOPTS_VALUE && dts > ts)
            return false;
    }
}

void CFFCopyClip::TakeShownPictures()
{
    // The clip holds the pictures from the one a paused player shows at its
    // in-point up to the one it shows at its out-point, which a clip that
    // starts there holds: butted clips of one source keep each picture once.
    // A clip that runs to its source's end keeps its last pictures.
    bool read = false;
    if (!m_toSourceEnd) {
        const int64_t shown = ShownAt(m_range.endMs);
        if (shown != kNone)
            m_endTs = shown;
        read = true;
    }
    if (m_range.startMs > 0) {
        const int64_t shown = ShownAt(m_range.startMs);
        if (shown != kNone)
            m_startTs = shown;
        read = true;
    }
    // The copy reads from the source's start again.
    if (read && m_range.startMs <= 0)
        SeekToStart();
}

int64_t CFFCopyClip::ShownAt(int64_t ms)
{
    const AVRational tb = m_input->streams[m_video]->time_base;
    const int64_t origin = ToStream(0, m_video);
    auto startsBy = [&](int64_t ts) { return Moorland::StartsByTime(ToMs(ts, tb, origin), ms); };
    SeekBefore(ToStream(ms, m_video));
    int64_t shown = kNone, shownEnd = kNone;
    bool later = false;
    int keysLater = 0;
    CPicturesInLine pictures(m_input.get(), m_video);
    // A read failure ends the look: the copy reports it in its own words.
    while (const FF::PacketPtr packet = pictures.Next()) {
        const int64_t pts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const int64_t dts = packet->dts;
        const int64_t duration = packet->duration > 0 ? packet->duration : m_frameTicks;
        const bool key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
        // A raw stream's pictures carry no times to judge by.
        if (pts == AV_NOPTS_VALUE)
            return kNone;
        if (startsBy(pts)) {
            if (shown == kNone || pts > shown) {
                shown = pts;
                shownEnd = pts + duration;
            }
        } else {
            later = true;
            // Past the second key picture after `ms` the first one's leading
            // pictures (an open group's, shown before it) are all read.
            if (key && ++keysLater == 2)
                break;
        }
        // Decoded after `ms`: every picture still to come starts after it.
        if (dts != AV_NOPTS_VALUE && !startsBy(dts))
            break;
    }
    // Past the end of the last picture no picture is shown.
    if (shown == kNone || (!later && startsBy(shownEnd)))
        return kNone;
    return shown;
}

bool CFFCopyClip::Next(std::deque<FF::PacketPtr>& out)
{
    if (m_scanned)
        QB_THROW(QB_ERR_UNEXPECTED, "The clip's source " + m_range.path + " was read ahead and can't be copied");
    FF::PacketPtr packet = FF::MakePacket();
    while (out.empty()) {
        if (m_videoDone && (m_audio < 0 || m_otherDone || m_eof))
            return false;
        if (m_eof)
            return false;
        const int err = av_read_frame(m_input.get(), packet.get());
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
    if (Pass(packet.get()))
        out.push_back(std::move(packet));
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
    // frame, sound that starts early) as a stream copy does.
    if (m_range.startMs > 0 && pts + std::max<int64_t>(packet->duration, 1) <= zero)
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
    for (FF::PacketPtr& held : m_held) {
        if (Pass(held.get()))
            out.push_back(std::move(held));
    }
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
    EncodeAgain(packets, m_startFirst, std::min(key, m_endTs), out);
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
        // copy of the streams keeps it.
        const bool atInPoint = m_range.startMs <= 0 || m_exact || m_prevGop.empty();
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
            m_exact && !m_prevGop.empty() ? FirstLeading(m_zero + m_videoEnd - m_frameTicks / 2) : kNone;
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
    if (missing == kNone || !m_exact) {
        Emit(whole, out);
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
    FF::PacketPtr p = Reference(&source);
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
                              std::deque<FF::PacketPtr>& out)
{
    AVStream* st = m_input->streams[m_video];
    if (!m_encoder)
        m_encoder.reset(new CFFSeamEncoder(st));
    // The copied pictures before the encoded ones end their sequence, and
    // the encoded ones theirs: see EndSequence.
    EndSequence(out);
    const AVPacket* key = packets.front();
    const int64_t delay = key->dts != AV_NOPTS_VALUE && key->pts >= key->dts ? key->pts - key->dts : 0;
    int64_t end = from;
    std::vector<FF::PacketPtr> encoded = m_encoder->Encode(packets, from, to, delay, &end);
    for (FF::PacketPtr& p : encoded) {
        p = m_edit->Encoded(std::move(p));
        p->stream_index = m_video;
        p->pts -= m_zero;
        p->dts -= m_zero;
        out.push_back(std::move(p));
    }
    if (!encoded.empty()) {
        m_videoEnd = std::max(m_videoEnd, end - m_zero);
        m_afterSegment = true;
        m_copiedAny = true;
        EndSequence(out);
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

void CFFCopyClip::CheckEnd() const
{
    AVStream* st = m_input->streams[m_video];
    int64_t expected = m_endTs;
    if (expected == kNone) {
        if (st->duration != AV_NOPTS_VALUE && st->duration > 0)
            expected = (st->start_time != AV_NOPTS_VALUE ? st->start_time : 0) + st->duration;
        else if (m_statedEnd != INT64_MIN)
            expected = m_statedEnd;
        else if (m_input->duration != AV_NOPTS_VALUE && m_input->duration > 0)
            expected = ToStream(m_input->duration / 1000, m_video);
        else
            return;
    }
    const int64_t toleranceMs = m_endTs == kNone ? kStatedEndToleranceMs : kChosenEndToleranceMs;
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
