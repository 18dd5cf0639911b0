#include "CFFClipRange.h"

#include "../reading/CFFDemuxer.h"
#include "../reading/CFFMediaFile.h"
#include "../reading/SourceInput.h"
#include "../reading/PacketTimes.h"
#include "../reading/StatedEnd.h"

#include "ContainerRules.h"

#include "CBaseException.h"
#include "CPicturesInLine.h"
#include "Failure.h"
#include "FFErrors.h"
#include "LosslessClipFacts.h"
#include "ShownPicture.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <sys/stat.h>

namespace Solvane {

CFFClipRange::CFFClipRange(const CopyClipRange& range, bool exact, CKernelSampleCopy* samples,
                           const CKernelSampleCopy* opened)
    : m_range(range), m_samples(samples), m_exactWanted(exact)
{
    if (!samples && opened)
        m_reader = opened->Again();
    m_input = OpenSourceInput(range.path, Reader() ? Reader()->Input() : nullptr);
    AVFormatContext* ctx = m_input.get();
    m_openedBytes = ctx->pb ? avio_size(ctx->pb) : -1;
    int err = avformat_find_stream_info(ctx, nullptr);
    if (err < 0)
        QB_FAIL_AV(QB_ERR_MEDIA, MediaStep::OpenSource, err, range.path);
    TakeHeaderStarts(ctx);
    ChooseStreams();
    ParseKeysHere();
    ctx = m_input.get();
    AVStream* v = ctx->streams[m_video];
    // Where every picture is a key picture (ProRes, DNxHD) the next key
    // picture is the asked one: such a cut needs no encoder.
    const AVCodecDescriptor* desc = avcodec_descriptor_get(v->codecpar->codec_id);
    const bool intraOnly = desc && (desc->props & AV_CODEC_PROP_INTRA_ONLY);
    m_encodesTail = !intraOnly && CFFSeamEncoder::EncoderFor(v->codecpar) != nullptr;
    m_exact = exact && m_encodesTail;
    if (intraOnly)
        m_exactWanted = false;
    const AVRational rate = StreamFrameRate(v);
    if (rate.num > 0 && rate.den > 0)
        m_frameTicks = std::max<int64_t>(1, av_rescale_q(1, av_inv_q(rate), v->time_base));
    // A file that states no length of its own (Matroska written as a
    // stream, a length FFmpeg guessed from the bit rate, or worked out from
    // the times it met, one stamped astray too) is measured by where its
    // last packets end now that the job opens it.
    const bool stated = v->duration != AV_NOPTS_VALUE && v->duration > 0;
    if (range.endMs < 0 &&
        (TimesGaveLength() ||
         (!stated && (ctx->duration <= 0 || ctx->duration_estimation_method == AVFMT_DURATION_FROM_BITRATE)))) {
        const std::vector<int64_t> ends = OpenedEnds();
        if (static_cast<size_t>(m_video) < ends.size() && ends[static_cast<size_t>(m_video)] != AV_NOPTS_VALUE)
            m_statedEnd = ends[static_cast<size_t>(m_video)];
    }
    if (range.endMs < 0 && !stated && m_statedEnd == INT64_MIN)
        TakeDataEndOverFileLength();
    m_startTs = ToStream(std::max<int64_t>(0, range.startMs), m_video);
    m_endTs = range.endMs < 0 ? kNone : ToStream(range.endMs, m_video);
    // A range out to where the source says its pictures end (a whole clip
    // on the timeline) cuts no group at its end. Where neither the stream
    // nor a tag states it (mkvmerge's files state only the file's length,
    // which sound may reach beyond the pictures), the pictures end where
    // their last packets did: as measured for a whole clip above, else, for
    // a range with an out-point, now.
    const StatedEnd picturesEnd = StreamStatedEnd(ctx, v, EndAsked::ClipEnds, [&] {
        if (m_statedEnd != INT64_MIN)
            return m_statedEnd;
        const int64_t last = range.endMs >= 0 ? LastPictureEnd() : kNone;
        return last != kNone ? last : AV_NOPTS_VALUE;
    });
    const int64_t pictureEnd = picturesEnd.at != AV_NOPTS_VALUE ? ReadEnd(picturesEnd.at) : kNone;
    m_pictureEndIsFiles = picturesEnd.filesLength;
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
    FindStoredOrderTimes();
    FindTimeRestarts();
    m_hidden = std::make_unique<CHiddenBetweenEdits>(ctx);
    if (!m_hidden->Any())
        m_hidden.reset();
    TakeShownPictures();
    Seek();
}

void CFFClipRange::FindStoredOrderTimes()
{
    const AVStream* v = m_input->streams[m_video];
    const AVCodecID codec = v->codecpar->codec_id;
    if (codec != AV_CODEC_ID_MPEG2VIDEO && codec != AV_CODEC_ID_MPEG1VIDEO)
        return;
    if (v->start_time == AV_NOPTS_VALUE || !PicturesStampedAsStored(m_input.get(), m_range.path))
        return;
    m_storedOrder = std::make_unique<CStoredOrderTimes>(v->start_time, m_frameTicks);
    SeekToStart();
}

void CFFClipRange::FindTimeRestarts()
{
    std::vector<int64_t> restarts = FollowedRestarts(m_input.get(), m_range.path);
    if (restarts.empty())
        return;
    m_restarts = std::make_unique<CTimeRestarts>(std::move(restarts));
    SeekToStart();
}

bool CFFClipRange::TimesGaveLength() const
{
    return m_input->duration_estimation_method == AVFMT_DURATION_FROM_PTS;
}

int64_t CFFClipRange::ReadEnd(int64_t end) const
{
    if (!TimesGaveLength() || m_statedEnd == INT64_MIN)
        return end;
    return std::min(end, m_statedEnd);
}

bool CFFClipRange::ShrunkSinceOpened() const
{
    // The file the clip reads: where it holds the job's opening, not what
    // the name may stand for by now.
    struct stat now;
    const int looked = Reader() ? ::fstat(Reader()->Descriptor(), &now) : ::stat(m_range.path.c_str(), &now);
    return m_openedBytes > 0 && looked == 0 && now.st_size < m_openedBytes;
}

void CFFClipRange::ParseKeysHere()
{
    if (!m_samples || !CH264KeyParser::Fits(m_input.get(), m_video))
        return;
    // The demuxer's parser, made as the streams were opened, goes with a
    // seek, and the flag keeps it from being made again. The seek goes to
    // the sample first in time, of whichever stream: the others, asked for
    // a time before their own first samples, land on those, and sound keeps
    // the priming its first frame hides.
    AVFormatContext* ctx = m_input.get();
    int lead = -1;
    int64_t leadTs = 0;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        AVStream* st = ctx->streams[i];
        if (st->discard == AVDISCARD_ALL)
            continue;
        const AVIndexEntry* first = avformat_index_get_entry(st, 0);
        if (!first)
            return;
        if (lead < 0 || av_compare_ts(first->timestamp, st->time_base, leadTs, ctx->streams[lead]->time_base) < 0) {
            lead = static_cast<int>(i);
            leadTs = first->timestamp;
        }
    }
    if (lead < 0)
        return;
    m_keys = std::make_unique<CH264KeyParser>(ctx->streams[m_video]->codecpar);
    ctx->flags |= AVFMT_FLAG_NOPARSE;
    // Where it can't, the file is opened again, read as before.
    if (av_seek_frame(ctx, lead, leadTs, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
        Reopen();
}

int CFFClipRange::ReadSource(AVPacket* packet)
{
    int err = av_read_frame(m_input.get(), packet);
    // The demuxer's parser hands on no empty picture; no copy holds what the
    // source's edit list hides between its stretches.
    while (err >= 0 && ((m_keys && packet->stream_index == m_video && packet->size == 0) ||
                        (m_hidden && m_hidden->Hidden(packet)))) {
        av_packet_unref(packet);
        err = av_read_frame(m_input.get(), packet);
    }
    if (m_keys && err >= 0 && packet->stream_index == m_video)
        m_keys->Mark(packet);
    if (err >= 0 && m_restarts)
        m_restarts->Retime(m_input.get(), packet);
    if (err >= 0 && m_storedOrder && packet->stream_index == m_video)
        m_storedOrder->Retime(packet);
    return err;
}

CPicturesInLine CFFClipRange::PicturesFromHere(std::function<void(const AVPacket*)> read)
{
    return CPicturesInLine(m_input.get(), m_video, std::move(read), [this](AVPacket* p) { return ReadSource(p); });
}

void CFFClipRange::LeaveSamplesUnread()
{
    if (!m_samples)
        QB_FAULT(QB_ERR_UNEXPECTED, "the clip's source " + m_range.path + " is not read through a kernel copy");
    m_samples->StartSamples(m_input.get());
    m_samplesUnread = true;
}

int CFFClipRange::ReadPacket(AVPacket* packet)
{
    if (!m_readAhead.empty()) {
        av_packet_move_ref(packet, m_readAhead.front().get());
        m_readAhead.pop_front();
        return 0;
    }
    if (const int end = m_readAheadEnd; end != 0) {
        m_readAheadEnd = 0;
        return end;
    }
    return ReadSource(packet);
}

namespace {

// Whether stream `other` belongs to a program of a transport stream that
// stream `chosen` belongs to: a copy of one program (a broadcast holds
// several) carries none of another's streams. A file of one program holds
// them all.
bool InProgramOf(const AVFormatContext* ctx, int chosen, int other)
{
    if (ctx->nb_programs <= 1 || chosen < 0)
        return true;
    for (unsigned p = 0; p < ctx->nb_programs; ++p) {
        const AVProgram* program = ctx->programs[p];
        const unsigned* first = program->stream_index;
        const unsigned* last = first + program->nb_stream_indexes;
        if (std::find(first, last, static_cast<unsigned>(chosen)) != last &&
            std::find(first, last, static_cast<unsigned>(other)) != last)
            return true;
    }
    return false;
}

} // namespace

void CFFClipRange::ChooseStreams()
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
    if (!LosslessHasPictures(ctx, m_video))
        QB_FAIL(QB_ERR_MEDIA, FailureKind::NotMedia, {"file", m_range.path}, {"why", "NoPicture"});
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
        if (!InProgramOf(ctx, m_video, n))
            continue;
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

void CFFClipRange::TakeDataEndOverFileLength()
{
    const AVFormatContext* ctx = m_input.get();
    if (!Moorland::ContainerRules::StatesFileLengthWhenFinished(DemuxerName(ctx)) || ctx->duration <= 0)
        return;
    // The end of the latest stream, as the reading of every packet at the
    // open found it (spans from each stream's own start).
    const AVRational tb = ctx->streams[m_video]->time_base;
    int64_t latest = INT64_MIN;
    for (const ReadSpan& span : ReadSpans(m_range.path)) {
        for (unsigned i = 0; i < ctx->nb_streams; ++i) {
            const AVStream* st = ctx->streams[i];
            if (st->id != span.id || !IsPictureOrSound(st) ||
                (st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) != span.video)
                continue;
            const int64_t start =
                av_rescale_q(st->start_time != AV_NOPTS_VALUE ? st->start_time : 0, st->time_base, tb);
            latest = std::max(latest, start + av_rescale_q(span.spanMs, AVRational{1, 1000}, tb));
        }
    }
    // The length a file states of itself alone (FLV's script data, a
    // Matroska segment's) is a hint: data whole to the file's end that ends
    // well before it, as the open found it, is what the file holds.
    const int64_t stated = ToStream(ctx->duration / 1000, m_video);
    const int64_t wellBeforeMs = 500;
    if (latest != INT64_MIN && latest + av_rescale_q(wellBeforeMs, AVRational{1, 1000}, tb) < stated)
        m_statedEnd = latest;
}

std::vector<int64_t> CFFClipRange::OpenedEnds() const
{
    // Through a duplicate of the job's own descriptor where it has one: the
    // file the job opened, read by a reader of its own.
    const std::unique_ptr<CKernelSampleCopy> again = Reader() ? Reader()->Again() : nullptr;
    return CFFMediaFile::Open(m_range.path, false, again ? again->Input() : nullptr)->StatedEnds();
}

int64_t CFFClipRange::LastPictureEnd() const
{
    const std::vector<int64_t> ends = OpenedEnds();
    const auto at = static_cast<size_t>(m_video);
    return at < ends.size() && ends[at] != AV_NOPTS_VALUE ? ends[at] : kNone;
}

int64_t CFFClipRange::ToStream(int64_t ms, int index) const
{
    const AVRational tb = m_input->streams[index]->time_base;
    const int64_t origin = m_input->start_time != AV_NOPTS_VALUE ? m_input->start_time : 0;
    return av_rescale_q(ms, AVRational{1, 1000}, tb) + av_rescale_q(origin, AV_TIME_BASE_Q, tb);
}

std::vector<int> CFFClipRange::SoundAndSubtitleIndexes() const
{
    std::vector<int> indexes;
    if (m_audio >= 0)
        indexes.push_back(m_audio);
    indexes.insert(indexes.end(), m_otherAudio.begin(), m_otherAudio.end());
    indexes.insert(indexes.end(), m_subtitles.begin(), m_subtitles.end());
    return indexes;
}

int64_t CFFClipRange::ExpectedMs() const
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

int64_t CFFClipRange::InPointPictureMs() const
{
    const AVRational tb = m_input->streams[m_video]->time_base;
    const int64_t first = m_input->streams[m_video]->start_time;
    const int64_t from = first != AV_NOPTS_VALUE ? std::max(m_startTs, first) : m_startTs;
    return std::max<int64_t>(0, av_rescale_q(from - ToStream(0, m_video), tb, AVRational{1, 1000}));
}

int64_t CFFClipRange::KeptFromMs()
{
    const AVRational tb = m_input->streams[m_video]->time_base;
    const int64_t inPoint = std::max<int64_t>(0, m_range.startMs);
    auto toMs = [&](int64_t ts) {
        return std::max<int64_t>(0, av_rescale_q(ts - ToStream(0, m_video), tb, AVRational{1, 1000}));
    };
    // Pictures from the one shown at the in-point to the next key picture
    // are encoded again; an in-point before the stream's first picture
    // shows none, and the copy starts with that first one.
    if (m_exact && m_range.startMs > 0) {
        m_clockFromMs = InPointPictureMs();
        return m_clockFromMs;
    }
    // Else the copy starts at the first key picture shown at or after the
    // picture shown at the in-point (that picture itself where it is one),
    // as StartGop finds it; one shown at or after the out-point starts
    // nothing. What is read on the way is the copy's first read, up to a
    // bound (a long group of pictures is not held in memory).
    const size_t keptBytes = size_t(64) << 20;
    CPicturesInLine pictures = PicturesFromHere([this, keptBytes](const AVPacket* read) {
        m_readAheadBytes += static_cast<size_t>(std::max(0, read->size));
        m_readAheadLost = m_readAheadLost || m_readAheadBytes > keptBytes;
        if (m_readAheadLost)
            m_readAhead.clear();
        else
            m_readAhead.push_back(ReferencedPacket(read));
    });
    m_clockFromMs = inPoint;
    bool keyRead = false;
    for (;;) {
        const FF::PacketPtr packet = pictures.Next();
        m_readAheadEnd = pictures.ReadEnd();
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
            // The first group read is copied from the in-point's picture
            // on (a clip from its source's start keeps what comes before
            // its first picture, sound that starts early); a later one
            // from its key picture.
            m_clockFromMs = keyRead ? toMs(pts) : toMs(m_startTs);
            return toMs(pts);
        }
        keyRead = keyRead || key;
        // Decoded at or after the out-point: every later key picture shows
        // there too.
        if (m_endTs != kNone && dts >= m_endTs)
            return -1;
    }
}

int64_t CFFClipRange::PicturesEndMs() const
{
    const int64_t end = std::min(m_endTs, m_pictureEnd);
    if (end == kNone)
        return std::max<int64_t>(0, m_range.startMs) + ExpectedMs();
    return av_rescale_q(end - ToStream(0, m_video), m_input->streams[m_video]->time_base, AVRational{1, 1000});
}

int64_t CFFClipRange::KeptToMs() const
{
    const int64_t end = PicturesEndMs();
    if (m_encodesTail || m_toSourceEnd)
        return end;
    // Cut at key pictures with no encoder for the pictures before the
    // out-point that decode after one past it, the clip ends with those
    // decoded before the first one shown at or after its out-point: as many
    // as the stream holds back for reordering may be left out.
    const AVStream* v = m_input->streams[m_video];
    const int64_t frameMs = av_rescale_q(m_frameTicks, v->time_base, AVRational{1, 1000});
    return end - std::max(0, v->codecpar->video_delay) * frameMs;
}

int64_t CFFClipRange::PicturesKeptToMs() const
{
    const int64_t kept = KeptToMs();
    if (!m_pictureEndIsFiles || !m_toSourceEnd)
        return kept;
    const int64_t last = LastPictureEnd();
    if (last == kNone)
        return kept;
    const int64_t lastMs =
        av_rescale_q(last - ToStream(0, m_video), m_input->streams[m_video]->time_base, AVRational{1, 1000});
    return std::min(kept, lastMs);
}

bool CFFClipRange::SoundSpanMs(int index, int64_t* firstMs, int64_t* endMs) const
{
    if (index < 0)
        return false;
    const AVStream* a = m_input->streams[index];
    if (a->start_time == AV_NOPTS_VALUE)
        return false;
    // As the clip's pictures: the stream's own length first, else where its
    // last packets ended when the file was opened.
    const StatedEnd end = StreamStatedEnd(m_input.get(), a, EndAsked::ClipEnds, [&] {
        const std::vector<int64_t> ends = OpenedEnds();
        const auto at = static_cast<size_t>(index);
        return at < ends.size() ? ends[at] : AV_NOPTS_VALUE;
    });
    if (end.at == AV_NOPTS_VALUE || end.filesLength)
        return false;
    const int64_t origin = ToStream(0, index);
    *firstMs = av_rescale_q(a->start_time - origin, a->time_base, AVRational{1, 1000});
    *endMs = av_rescale_q(end.at - origin, a->time_base, AVRational{1, 1000});
    return true;
}

bool CarriesText(const AVPacket& packet, AVCodecID codec)
{
    // A QuickTime text sample starts with the length of its text.
    if (codec == AV_CODEC_ID_MOV_TEXT)
        return packet.size >= 2 && ((packet.data[0] << 8) | packet.data[1]) > 0;
    return packet.size > 0;
}

std::vector<SourceCue> CFFClipRange::SubtitleCues(int64_t toMs) const
{
    std::vector<SourceCue> cues;
    if (m_subtitles.empty())
        return cues;
    auto isCue = [&](int n) { return std::find(m_subtitles.begin(), m_subtitles.end(), n) != m_subtitles.end(); };
    // The duplicate each reading reads through outlives it.
    std::unique_ptr<CKernelSampleCopy> again;
    std::unique_ptr<CKernelSampleCopy> readAgain;
    FF::InputFormatPtr input = OpenCueReading(isCue, again);
    // Where the seek to the clip's key picture would leave cues before the
    // file's first cue point unread, the file is read from its start.
    if (input && m_range.startMs > 0 && m_startTs != kNone) {
        std::vector<bool> used;
        for (unsigned i = 0; i < input->nb_streams; ++i)
            used.push_back(input->streams[i]->discard != AVDISCARD_ALL);
        if (SeekAtOrBefore(input.get(), m_video, m_startTs, used).readAgain)
            input = OpenCueReading(isCue, readAgain);
    }
    if (!input)
        return cues;
    AVFormatContext* ctx = input.get();
    const AVRational ms{1, 1000};
    const int64_t origin = m_input->start_time != AV_NOPTS_VALUE ? m_input->start_time : 0;
    auto toClock = [&](int64_t ts, AVRational tb) { return av_rescale_q(ts, tb, ms) - origin / 1000; };
    // A cue starts at most a few seconds after the pictures stored with it.
    const int64_t readPast = 5000;
    FF::PacketPtr packet = FF::MakePacket();
    while (av_read_frame(ctx, packet.get()) >= 0) {
        const AVStream* st = ctx->streams[packet->stream_index];
        const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        const bool pictures = packet->stream_index == m_video;
        if (ts != AV_NOPTS_VALUE && pictures && toMs != INT64_MAX && toClock(ts, st->time_base) > toMs + readPast) {
            av_packet_unref(packet.get());
            break;
        }
        if (ts != AV_NOPTS_VALUE && !pictures && isCue(packet->stream_index) &&
            CarriesText(*packet, st->codecpar->codec_id)) {
            const int64_t from = toClock(ts, st->time_base);
            const int64_t to = toClock(ts + std::max<int64_t>(packet->duration, 0), st->time_base);
            if (from < toMs)
                cues.push_back({packet->stream_index, from, std::max(to, from + 1)});
        }
        av_packet_unref(packet.get());
    }
    return cues;
}

FF::InputFormatPtr CFFClipRange::OpenCueReading(const std::function<bool(int)>& isCue,
                                                std::unique_ptr<CKernelSampleCopy>& again) const
{
    // Through a duplicate of the job's own descriptor where it has one; the
    // pictures are read too, to tell where the clip's range is past.
    again = Reader() ? Reader()->Again() : nullptr;
    FF::InputFormatPtr input = OpenSourceInput(m_range.path, again ? again->Input() : nullptr);
    AVFormatContext* ctx = input.get();
    if (ctx->nb_streams < m_input->nb_streams) {
        if (const int err = avformat_find_stream_info(ctx, nullptr); err < 0)
            QB_FAIL_AV(QB_ERR_MEDIA, MediaStep::OpenSource, err, m_range.path);
    }
    // A reader that finds the streams otherwise (a transport stream's met
    // as read) can't tell which are the clip's: no cue is planned then.
    if (ctx->nb_streams != m_input->nb_streams)
        return nullptr;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        if (ctx->streams[i]->codecpar->codec_type != m_input->streams[i]->codecpar->codec_type)
            return nullptr;
    }
    for (unsigned i = 0; i < ctx->nb_streams; ++i)
        ctx->streams[i]->discard =
            static_cast<int>(i) == m_video || isCue(static_cast<int>(i)) ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
    return input;
}

bool CFFClipRange::FallsBack() const
{
    if (!m_exactWanted || m_exact)
        return false;
    const int64_t durationMs =
        m_input->duration != AV_NOPTS_VALUE && m_input->duration > 0 ? m_input->duration / 1000 : INT64_MAX;
    const int64_t frameMs = av_rescale_q(m_frameTicks, m_input->streams[m_video]->time_base, AVRational{1, 1000});
    return m_range.startMs > 0 || (m_range.endMs >= 0 && !m_toSourceEnd && m_range.endMs + frameMs < durationMs);
}

void CFFClipRange::Seek()
{
    if (m_range.startMs > 0)
        SeekBefore(m_startTs);
}

void CFFClipRange::SeekBefore(int64_t ts)
{
    // Times stamped in stored order lead a seek anywhere: such a source is
    // read from its start, its pictures timed again on the way.
    if (m_storedOrder || m_restarts) {
        SeekToStart();
        return;
    }
    const AVRational tb = m_input->streams[m_video]->time_base;
    const int64_t origin = ToStream(0, m_video);
    const std::vector<bool> used = StreamsRead();
    // Where the seek leaves the copy reading every packet it needs; else
    // the file is read from its start.
    auto landed = [&](int64_t target) {
        const FileStartLanding landing = SeekAtOrBefore(m_input.get(), m_video, target, used);
        if (m_keys)
            m_keys->Restart();
        return landing.err >= 0 && !landing.readAgain;
    };
    const int64_t ms = std::clamp<int64_t>(av_rescale_q(ts - origin, tb, AVRational{1, 1000}), 0, UINT32_MAX);
    // Without an index (MPEG program and transport streams) a seek by time
    // lands near, not before, and may land after the key picture before
    // `ts`: the sources' one back-off comes again from earlier until the
    // first key picture read is at or before `ts`, and at last from the
    // file's start.
    CFFDemuxer::SeekWithBackoff(static_cast<uint32_t>(ms), [&](int64_t backoffMs, bool fromStart) {
        const int64_t target = ts - av_rescale_q(backoffMs, AVRational{1, 1000}, tb);
        if (fromStart || target <= origin || !landed(target)) {
            SeekToStart();
            return true;
        }
        if (!FirstKeyAtOrBefore(ts))
            return false;
        // The look read on from the landing: the copy reads from it again.
        if (!landed(target))
            SeekToStart();
        return true;
    });
}

std::vector<bool> CFFClipRange::StreamsRead() const
{
    std::vector<bool> used;
    for (unsigned i = 0; i < m_input->nb_streams; ++i)
        used.push_back(m_input->streams[i]->discard != AVDISCARD_ALL);
    return used;
}

void CFFClipRange::SeekToStart()
{
    // The copy reads every packet of the streams it copies from the first.
    FileStartReading reading;
    reading.used = StreamsRead();
    reading.lead = m_video;
    reading.everyPacket = true;
    if (m_keys)
        m_keys->Restart();
    if (SeekToFileStart(m_input.get(), reading).readAgain)
        Reopen();
    if (m_storedOrder)
        m_storedOrder->Restart();
    if (m_restarts)
        m_restarts->Restart();
}

void CFFClipRange::Reopen()
{
    FF::InputFormatPtr fresh = OpenSourceInput(m_range.path, Reader() ? Reader()->Input() : nullptr);
    AVFormatContext* ctx = fresh.get();
    int err = avformat_find_stream_info(ctx, nullptr);
    if (err < 0)
        QB_FAIL_AV(QB_ERR_MEDIA, MediaStep::OpenSource, err, m_range.path);
    TakeHeaderStarts(ctx);
    if (ctx->nb_streams != m_input->nb_streams)
        QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceChanged, {"file", m_range.path});
    // The same streams as chosen, with the same times.
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        if (ctx->streams[i]->codecpar->codec_type != m_input->streams[i]->codecpar->codec_type ||
            av_cmp_q(ctx->streams[i]->time_base, m_input->streams[i]->time_base) != 0)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceChanged, {"file", m_range.path});
        ctx->streams[i]->discard = m_input->streams[i]->discard;
    }
    m_input = std::move(fresh);
    // The new opening reads through the demuxer's own parser.
    m_keys.reset();
    if (m_samplesUnread)
        m_samples->StartSamples(m_input.get());
}

bool CFFClipRange::FirstKeyAtOrBefore(int64_t ts)
{
    CPicturesInLine pictures = PicturesFromHere();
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

void CFFClipRange::TakeShownPictures()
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

int64_t CFFClipRange::ShownAt(int64_t ms)
{
    const AVRational tb = m_input->streams[m_video]->time_base;
    const int64_t origin = ToStream(0, m_video);
    auto startsBy = [&](int64_t ts) { return Moorland::StartsByTime(ToMs(ts, tb, origin), ms); };
    SeekBefore(ToStream(ms, m_video));
    int64_t shown = kNone, shownEnd = kNone;
    bool later = false;
    int keysLater = 0;
    CPicturesInLine pictures = PicturesFromHere();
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

} // namespace Solvane
