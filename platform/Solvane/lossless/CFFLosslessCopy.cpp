#include "CFFLosslessCopy.h"

#include "CBaseException.h"
#include "CFFDemuxer.h"
#include "CFFMediaFile.h"
#include "CopiedStreamFacts.h"
#include "FFErrors.h"
#include "Failure.h"
#include "FFNalUnits.h"
#include "SolvaneFF.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
#include <libavutil/timecode.h>
}

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <set>

namespace Solvane {

namespace {

// What an MPEG transport stream carries as its own; anything else it writes
// as private data no player reads.
bool TransportStreamHolds(AVCodecID id)
{
    static const AVCodecID held[] = {
        AV_CODEC_ID_MPEG1VIDEO,   AV_CODEC_ID_MPEG2VIDEO,
        AV_CODEC_ID_H264,         AV_CODEC_ID_HEVC,
        AV_CODEC_ID_MPEG4,        AV_CODEC_ID_VC1,
        AV_CODEC_ID_DIRAC,        AV_CODEC_ID_CAVS,
        AV_CODEC_ID_MP2,          AV_CODEC_ID_MP3,
        AV_CODEC_ID_AAC,          AV_CODEC_ID_AAC_LATM,
        AV_CODEC_ID_AC3,          AV_CODEC_ID_EAC3,
        AV_CODEC_ID_DTS,          AV_CODEC_ID_TRUEHD,
        AV_CODEC_ID_OPUS,         AV_CODEC_ID_S302M,
        AV_CODEC_ID_PCM_BLURAY,   AV_CODEC_ID_DVB_SUBTITLE,
        AV_CODEC_ID_DVB_TELETEXT, AV_CODEC_ID_HDMV_PGS_SUBTITLE,
    };
    return std::find(std::begin(held), std::end(held), id) != std::end(held);
}

// Whether the muxer writes a header for a stream of the codec: what its
// list of codecs leaves out it may still write (Matroska writes any
// picture or sound codec Windows names, as VFW or ACM).
bool WriterTakes(const AVOutputFormat* muxer, AVCodecID id)
{
    const AVMediaType type = avcodec_get_type(id);
    if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
        return false;
    AVFormatContext* ctx = nullptr;
    if (avformat_alloc_output_context2(&ctx, muxer, nullptr, nullptr) < 0 || !ctx)
        return false;
    FF::OutputFormatPtr owner(ctx);
    AVStream* st = avformat_new_stream(ctx, nullptr);
    if (!st || avio_open_dyn_buf(&ctx->pb) < 0)
        return false;
    AVCodecParameters* par = st->codecpar;
    par->codec_type = type;
    par->codec_id = id;
    if (type == AVMEDIA_TYPE_VIDEO) {
        par->width = 320;
        par->height = 240;
        st->time_base = AVRational{1, 25};
    } else {
        par->sample_rate = 48000;
        av_channel_layout_default(&par->ch_layout, 2);
        st->time_base = AVRational{1, 48000};
    }
    const int err = avformat_write_header(ctx, nullptr);
    uint8_t* bytes = nullptr;
    avio_close_dyn_buf(ctx->pb, &bytes);
    ctx->pb = nullptr;
    av_free(bytes);
    return err >= 0;
}

bool MuxerHolds(const AVOutputFormat* muxer, AVCodecID id)
{
    if (std::strcmp(muxer->name, "mpegts") == 0)
        return TransportStreamHolds(id);
    // FFmpeg writes these into MP4 and QuickTime only as an experimental
    // feature that other players don't read.
    const bool isoFamily = std::strcmp(muxer->name, "mp4") == 0 || std::strcmp(muxer->name, "mov") == 0;
    if (isoFamily && (id == AV_CODEC_ID_FLAC || id == AV_CODEC_ID_TRUEHD))
        return false;
    // Unknown (negative) is taken as held: the muxer says so when it writes.
    // What the muxer's list leaves out, its writer is asked of.
    return avformat_query_codec(muxer, id, FF_COMPLIANCE_NORMAL) != 0 || WriterTakes(muxer, id);
}

// Whether the muxer writes a track for a copy of the data stream, as the
// ffmpeg program's stream copy would (QuickTime keeps a camera's telemetry
// track; MP4, Matroska and a transport stream hold none).
bool MuxerHoldsData(const AVOutputFormat* muxer, const AVCodecParameters* data)
{
    if (std::strcmp(muxer->name, "mpegts") == 0)
        return false;
    AVFormatContext* ctx = nullptr;
    if (avformat_alloc_output_context2(&ctx, muxer, nullptr, nullptr) < 0 || !ctx)
        return false;
    FF::OutputFormatPtr owner(ctx);
    AVStream* st = avformat_new_stream(ctx, nullptr);
    if (!st || avcodec_parameters_copy(st->codecpar, data) < 0 || avio_open_dyn_buf(&ctx->pb) < 0)
        return false;
    st->time_base = AVRational{1, 1000};
    const int err = avformat_write_header(ctx, nullptr);
    uint8_t* bytes = nullptr;
    avio_close_dyn_buf(ctx->pb, &bytes);
    ctx->pb = nullptr;
    av_free(bytes);
    return err >= 0;
}

bool IsTimecodeTrack(const AVStream* st)
{
    return st->codecpar->codec_type == AVMEDIA_TYPE_DATA && st->codecpar->codec_tag == MKTAG('t', 'm', 'c', 'd');
}

// A data track's kind as its container names it ("tmcd", "gpmd").
std::string DataTrackKind(const AVStream* st)
{
    if (st->codecpar->codec_tag != 0) {
        char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
        av_fourcc_make_string(tag, st->codecpar->codec_tag);
        return tag;
    }
    const char* name = avcodec_get_name(st->codecpar->codec_id);
    return name ? name : "data";
}

// The lossless outputs' containers that hold the codec, for a refusal:
// "MKV,MP4", "" none.
std::string ContainersHolding(AVCodecID id)
{
    static const char* const kContainers[][2] = {{"matroska", "MKV"}, {"mp4", "MP4"}, {"mpegts", "M2TS"}};
    std::vector<std::string> names;
    for (const auto& c : kContainers) {
        const AVOutputFormat* muxer = av_guess_format(c[0], nullptr, nullptr);
        if (muxer && MuxerHolds(muxer, id))
            names.push_back(c[1]);
    }
    std::string text;
    for (size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : ",") + names[i];
    return text;
}

std::string CodecName(AVCodecID id)
{
    const char* name = avcodec_get_name(id);
    return name ? name : "unknown";
}

// A camcorder's timecode names the first picture written: a clip cut later
// starts that many pictures on.
void AdvanceTimecode(AVStream* st, AVRational rate, int64_t startMs)
{
    const AVDictionaryEntry* e = av_dict_get(st->metadata, "timecode", nullptr, 0);
    if (!e || startMs <= 0 || rate.num <= 0 || rate.den <= 0)
        return;
    AVTimecode tc;
    if (av_timecode_init_from_string(&tc, rate, e->value, nullptr) < 0)
        return;
    const int frames = static_cast<int>(av_rescale_q(startMs, AVRational{1, 1000}, av_inv_q(rate)));
    char text[AV_TIMECODE_STR_SIZE];
    av_dict_set(&st->metadata, "timecode", av_timecode_make_string(&tc, text, frames), 0);
}

std::string Header(const AVCodecParameters* par)
{
    return par->extradata ? std::string(reinterpret_cast<const char*>(par->extradata), par->extradata_size)
                          : std::string();
}

void SetExtradata(AVCodecParameters* par, const std::string& data)
{
    av_freep(&par->extradata);
    par->extradata_size = 0;
    if (data.empty())
        return;
    par->extradata = static_cast<uint8_t*>(av_mallocz(data.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!par->extradata)
        throw std::bad_alloc();
    std::memcpy(par->extradata, data.data(), data.size());
    par->extradata_size = static_cast<int>(data.size());
}

std::string Language(const AVStream* st)
{
    const AVDictionaryEntry* e = av_dict_get(st->metadata, "language", nullptr, 0);
    return e && *e->value ? std::string(e->value) : std::string();
}

// A stream described as the media manager describes it to the timeline.
struct Described
{
    Moorland::StreamInfo info{};
    bool present = false;
    Described(const AVFormatContext* ctx, int index)
    {
        if (index < 0)
            return;
        DescribeStream(info, ctx, ctx->streams[index]);
        present = true;
    }
    ~Described() { FreeStreamTexts(info); }
    Described(const Described&) = delete;
    Described& operator=(const Described&) = delete;
    const Moorland::StreamInfo* Get() const { return present ? &info : nullptr; }
};

} // namespace

Moorland::JoinDifferenceResult LosslessJoinDifference(const AVFormatContext* first, int firstVideo, int firstAudio,
                                                      const AVFormatContext* clip, int clipVideo, int clipAudio)
{
    // Judged by the rule the timeline judges by.
    const Described a(first, firstVideo), x(first, firstAudio), b(clip, clipVideo), y(clip, clipAudio);
    return Moorland::JoinDifference(a.info, x.Get(), b.info, y.Get());
}

std::string LosslessJoinFacts(const AVFormatContext* clip, int video, int audio)
{
    const Described v(clip, video), a(clip, audio);
    return Moorland::JoinFactsText(v.info, a.Get());
}

std::string LosslessClipFacts(const AVFormatContext* clip, int video, int audio)
{
    // Every track the copy may take, or name as left out: a file put in the
    // clip's place with another list is not the clip the check judged.
    std::string text = LosslessJoinFacts(clip, video, audio) + "|tracks";
    for (unsigned i = 0; i < clip->nb_streams; ++i) {
        const AVStream* st = clip->streams[i];
        const char* type = av_get_media_type_string(st->codecpar->codec_type);
        const AVDictionaryEntry* name = av_dict_get(st->metadata, "filename", nullptr, 0);
        const bool data = st->codecpar->codec_type == AVMEDIA_TYPE_DATA;
        text += std::string("|") + (type ? type : "unknown") + ":" +
                (data ? DataTrackKind(st) : CodecName(st->codecpar->codec_id)) + ":" + Language(st) + ":" +
                std::to_string(st->disposition) + (name ? std::string(":") + name->value : std::string());
    }
    return text;
}

CFFLosslessCopy::CFFLosslessCopy(std::vector<CopyClipRange> clips, const LosslessTarget& target)
    : m_clips(std::move(clips)), m_target(target)
{
    if (m_clips.empty())
        QB_THROW(QB_ERR_BAD_PARAM, "The lossless output has no clip");
}

CFFLosslessCopy::~CFFLosslessCopy() = default;

const AVOutputFormat* CFFLosslessCopy::Muxer(AVFormatContext* firstInput) const
{
    const AVOutputFormat* of = nullptr;
    if (!m_target.format.empty())
        of = av_guess_format(m_target.format.c_str(), nullptr, nullptr);
    if (!of)
        of = av_guess_format(nullptr, m_target.path.c_str(), nullptr);
    if (!of && !m_target.extension.empty() && m_target.extension != ".*")
        of = av_guess_format(nullptr, ("output" + m_target.extension).c_str(), nullptr);
    if (!of) {
        // The source's own container, where its name says nothing (.MOD, .TOD).
        const std::string name = firstInput->iformat->name;
        const char* muxer = name.find("mp4") != std::string::npos        ? "mov"
                            : name.find("matroska") != std::string::npos ? "matroska"
                            : name == "mpegts"                           ? "mpegts"
                            : name.find("mpeg") != std::string::npos     ? "vob"
                                                                         : name.c_str();
        of = av_guess_format(muxer, nullptr, nullptr);
    }
    if (!of)
        QB_THROW(QB_ERR_MEDIA, "No container format fits the output file " + m_target.path);
    return of;
}

std::string CFFLosslessCopy::ContainerName() const
{
    const std::string name = m_muxer->name;
    if (name == "mpegts")
        return "M2TS";
    if (name == "matroska")
        return "MKV";
    if (name == "mp4")
        return "MP4";
    if (name == "mov")
        return "QuickTime";
    if (name == "avi")
        return "AVI";
    return m_muxer->long_name ? m_muxer->long_name : name;
}

bool CFFLosslessCopy::Holds(AVCodecID id) const
{
    return MuxerHolds(m_muxer, id);
}

void CFFLosslessCopy::Check()
{
    m_notices.clear();
    m_chapters.clear();
    m_attachedFiles.clear();
    m_videoSets.clear();
    m_setsDiffer = false;
    m_lengthMs = 0;
    m_facts.clear();
    bool fallback = false;
    m_firstClip.reset();
    std::set<int> lengthSizes;
    std::unique_ptr<CFFCopyClip> first;
    QuentaBased::Failure notKept{FailureKind::ClipsNotKept, {}};
    for (size_t i = 0; i < m_clips.size(); ++i) {
        auto clip = std::make_unique<CFFCopyClip>(m_clips[i], m_target.exact);
        AVFormatContext* in = clip->Input();
        m_facts.push_back(LosslessClipFacts(in, clip->VideoIndex(), clip->AudioIndex()));
        if (i < m_expectedFacts.size() && !m_expectedFacts[i].empty() && m_facts.back() != m_expectedFacts[i])
            QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceChanged, {"file", m_clips[i].path}, {"checked", "1"});
        const AVCodecParameters* video = in->streams[clip->VideoIndex()]->codecpar;
        if (i == 0) {
            m_muxer = Muxer(in);
            CheckFirstClip(*clip);
        } else {
            const Moorland::JoinDifferenceResult difference = LosslessJoinDifference(
                first->Input(), first->VideoIndex(), first->AudioIndex(), in, clip->VideoIndex(), clip->AudioIndex());
            if (difference.Differs())
                QB_FAIL(QB_ERR_MEDIA, FailureKind::JoinRefused, {"clip", m_clips[i].path},
                        {"firstClip", m_clips[0].path}, {"refusal", "3"},
                        {"parameter", std::to_string(static_cast<int32_t>(difference.fact))},
                        {"value", difference.value}, {"firstValue", difference.firstValue});
            NoteJoinedTracksLeftOut(*first, *clip, m_clips[i].path);
        }
        KeepChapters(in, m_clips[i], m_lengthMs);
        KeepAttachedFiles(in, m_clips[i].path);
        fallback = fallback || clip->FallsBack();
        if (video->codec_id == AV_CODEC_ID_H264 || video->codec_id == AV_CODEC_ID_HEVC) {
            lengthSizes.insert(NalForm::LengthSize(video));
            KeepParameterSets(video, i == 0);
        }
        // Every clip is in the output, from where its copy can start: one
        // that nothing of would be copied is named, with the others, before
        // anything is written.
        const int64_t keptFrom = clip->KeptFromMs();
        if (keptFrom < 0)
            NameNotKept(notKept, i, *clip, CodecName(video->codec_id));
        else
            m_lengthMs += std::max<int64_t>(0, clip->KeptToMs() - keptFrom);
        NoteLateStart(*clip, m_clips[i]);
        if (i == 0) {
            // The first clip stays open for the copy, read from where it
            // was opened.
            if (clip->Scanned())
                clip = std::make_unique<CFFCopyClip>(m_clips[i], m_target.exact);
            first = std::move(clip);
        }
    }
    if (!notKept.figures.empty())
        throw CBaseException(QB_ERR_MEDIA, QuentaBased::FailureMessage(notKept), __LINE__, __FILE__);
    // Pictures of clips of one form and one description are copied as they
    // are; else every clip's are written with start codes, which the
    // container's muxer turns into its own form where it has another.
    m_startCodes = (m_videoCodec == AV_CODEC_ID_H264 || m_videoCodec == AV_CODEC_ID_HEVC) &&
                   (lengthSizes.size() > 1 || m_setsDiffer);
    if (!m_chapters.empty() && !HoldsChapters()) {
        m_notices.push_back({Moorland::LosslessNoticeKind::ChaptersLeftOut, ContainerName()});
        m_chapters.clear();
    }
    // The first clip stays open for the copy: its source is opened and
    // read for its streams once.
    m_firstClip = std::move(first);
    if (fallback)
        m_notices.push_back({Moorland::LosslessNoticeKind::CutsAtNextKeyPicture, ContainerName(), std::string()});
}

void CFFLosslessCopy::NameNotKept(QuentaBased::Failure& failure, size_t index, const CFFCopyClip& clip,
                                  const std::string& codec) const
{
    auto seconds = [](int64_t ms) {
        char text[32];
        snprintf(text, sizeof text, "%.2f", ms / 1000.0);
        return std::string(text);
    };
    const CopyClipRange& range = m_clips[index];
    failure.figures.push_back({"clip", std::to_string(index + 1)});
    failure.figures.push_back({"file", range.path});
    failure.figures.push_back({"from", seconds(std::max<int64_t>(0, range.startMs))});
    failure.figures.push_back({"to", seconds(clip.PicturesEndMs())});
    if (clip.LacksSeamEncoder()) {
        failure.figures.push_back({"why", "NoSeamEncoder"});
        failure.figures.push_back({"codec", codec});
    } else {
        failure.figures.push_back({"why", "NoKeyPicture"});
    }
}

void CFFLosslessCopy::CheckFirstClip(CFFCopyClip& clip)
{
    AVFormatContext* in = clip.Input();
    AVStream* vs = in->streams[clip.VideoIndex()];
    const AVCodecParameters* video = vs->codecpar;
    m_videoCodec = video->codec_id;
    m_width = video->width;
    m_height = video->height;
    m_videoHeader = Header(video);
    if (!Holds(video->codec_id)) {
        const std::string holding = ContainersHolding(video->codec_id);
        QB_FAIL(QB_ERR_MEDIA, FailureKind::ContainerRefusesCodec, {"container", ContainerName()},
                {"codec", CodecName(video->codec_id)}, {"stream", "video"}, {"containers", holding});
    }
    // Matroska has no display matrix: players other than ours show a turned
    // phone clip on its side.
    const int turn = StreamTurn(vs);
    if (turn != 0 && std::strcmp(m_muxer->name, "matroska") == 0)
        m_notices.push_back({Moorland::LosslessNoticeKind::TurnKeptAsTag, ContainerName()});
    if (clip.AudioIndex() >= 0) {
        const AVCodecID audio = in->streams[clip.AudioIndex()]->codecpar->codec_id;
        if (!Holds(audio))
            m_notices.push_back({Moorland::LosslessNoticeKind::SoundLeftOut, ContainerName(), CodecName(audio)});
    }
    for (int a : clip.OtherAudioIndexes()) {
        const AVCodecID audio = in->streams[a]->codecpar->codec_id;
        if (!Holds(audio))
            m_notices.push_back({Moorland::LosslessNoticeKind::OtherSoundLeftOut, ContainerName(), CodecName(audio),
                                 Language(in->streams[a])});
    }
    for (int s : clip.SubtitleIndexes()) {
        const AVCodecID sub = in->streams[s]->codecpar->codec_id;
        if (!Holds(sub))
            m_notices.push_back({Moorland::LosslessNoticeKind::SubtitlesLeftOut, ContainerName(), CodecName(sub),
                                 Language(in->streams[s])});
    }
    for (int d : clip.DataIndexes()) {
        const AVStream* st = in->streams[d];
        if (DataTrackWay(in, d, clip.VideoIndex()) == DataWay::LeftOut)
            m_notices.push_back({Moorland::LosslessNoticeKind::DataTrackLeftOut, ContainerName(), DataTrackKind(st),
                                 IsTimecodeTrack(st) ? std::string() : Language(st)});
    }
    // A transport stream keeps no display matrix: a phone's clip plays unturned.
    if (turn != 0 && std::strcmp(m_muxer->name, "mpegts") == 0)
        m_notices.push_back({Moorland::LosslessNoticeKind::TurnLeftOut, ContainerName(), std::string(), std::string(),
                             m_clips[0].path, ((turn % 360) + 360) % 360});
}

void CFFLosslessCopy::CheckRemux()
{
    m_notices.clear();
    m_facts.clear();
    const CopyClipRange& range = m_clips.front();
    // The streams the remux takes: the address's, else the movie's first
    // of each kind, as its packet source chooses them.
    const std::shared_ptr<CFFMediaFile> file = CFFMediaFile::Open(range.path, false);
    const FFMovie* movie = file->MovieCount() > 0 ? file->MovieAt(0) : nullptr;
    if (!movie)
        QB_THROW(QB_ERR_UNEXPECTED, "No movie found in the source");
    auto chosen = [movie](int id, Moorland::StreamType type) {
        return id == -2 ? CFFMediaFile::FirstStreamId(*movie, type) : id;
    };
    const int video = chosen(range.videoStream, Moorland::StreamTypeVideo);
    const int audio = chosen(range.audioStream, Moorland::StreamTypeAudio);
    AVFormatContext* ctx = nullptr;
    int err = avformat_open_input(&ctx, range.path.c_str(), nullptr, nullptr);
    if (err < 0)
        QB_THROW_AV_FILE(QB_ERR_FILE_IO, "Can't open the source " + range.path, err, range.path);
    const FF::InputFormatPtr input(ctx);
    err = avformat_find_stream_info(ctx, nullptr);
    if (err < 0)
        QB_THROW_AV(QB_ERR_MEDIA, "Can't read the streams of " + range.path, err);
    // Where each stream starts, as the remux's packet source reads it.
    TakeHeaderStarts(ctx);
    m_muxer = Muxer(ctx);
    // The copy keeps the first picture stream's turn, which only some
    // containers can say: refused now, not once the job has started.
    const bool firstVideo = video >= 0 && video == CFFMediaFile::FirstStreamId(*movie, Moorland::StreamTypeVideo);
    const int turn = firstVideo && video < static_cast<int>(ctx->nb_streams) ? StreamTurn(ctx->streams[video]) : 0;
    if ((turn == 90 || turn == 180 || turn == 270) && !MuxerKeepsTurns(m_muxer->name))
        QB_FAIL(QB_ERR_MEDIA, FailureKind::TurnNotHeld, {"degrees", std::to_string(turn)},
                {"container", m_muxer->name});
    for (int index : movie->streamIndexes) {
        const AVStream* st = ctx->streams[index];
        const AVMediaType type = st->codecpar->codec_type;
        // A kind the profile leaves out is not named; nor is a song's cover.
        if (index == video || index == audio || (st->disposition & AV_DISPOSITION_ATTACHED_PIC) ||
            (type == AVMEDIA_TYPE_VIDEO && video == -1) || (type == AVMEDIA_TYPE_AUDIO && audio == -1))
            continue;
        const std::string codec = CodecName(st->codecpar->codec_id);
        if (type == AVMEDIA_TYPE_VIDEO)
            m_notices.push_back(
                {Moorland::LosslessNoticeKind::RemuxPicturesLeftOut, ContainerName(), codec, Language(st)});
        else if (type == AVMEDIA_TYPE_AUDIO)
            m_notices.push_back(
                {Moorland::LosslessNoticeKind::RemuxSoundLeftOut, ContainerName(), codec, Language(st)});
        else if (type == AVMEDIA_TYPE_SUBTITLE)
            m_notices.push_back(
                {Moorland::LosslessNoticeKind::RemuxSubtitlesLeftOut, ContainerName(), codec, Language(st)});
        else if (type == AVMEDIA_TYPE_DATA)
            m_notices.push_back({Moorland::LosslessNoticeKind::RemuxDataTrackLeftOut, ContainerName(),
                                 DataTrackKind(st), IsTimecodeTrack(st) ? std::string() : Language(st)});
    }
    if (ctx->nb_chapters > 0)
        m_notices.push_back({Moorland::LosslessNoticeKind::RemuxChaptersLeftOut, ContainerName()});
    NoteLateStart(ctx, video, audio, range);
    // The attached files go along where the container holds them.
    if (!MuxerHoldsAttachedFiles(m_muxer)) {
        for (const AttachedFileCopy& attached : AttachedFilesOf(ctx))
            m_notices.push_back({Moorland::LosslessNoticeKind::AttachedFileLeftOut, ContainerName(), attached.name,
                                 std::string(), range.path, 0});
    }
}

CFFLosslessCopy::DataWay CFFLosslessCopy::DataTrackWay(const AVFormatContext* in, int index, int video) const
{
    const AVStream* st = in->streams[index];
    // A timecode track names the clip's first picture: the muxer writes
    // one of its own from the picture stream's timecode, which the copy
    // moves on to where the clip starts.
    if (IsTimecodeTrack(st)) {
        const std::string name = m_muxer->name;
        const bool writesTimecode = name == "mov" || name == "mp4";
        return writesTimecode && video >= 0 && av_dict_get(in->streams[video]->metadata, "timecode", nullptr, 0)
                   ? DataWay::ByMuxer
                   : DataWay::LeftOut;
    }
    return MuxerHoldsData(m_muxer, st->codecpar) ? DataWay::Copied : DataWay::LeftOut;
}

void CFFLosslessCopy::NoteJoinedTracksLeftOut(const CFFCopyClip& first, const CFFCopyClip& clip,
                                              const std::string& path)
{
    // The output's sound and subtitle tracks are the first clip's it holds;
    // a later clip's tracks go, in order, to one of the same codec each (see
    // OpenClip). One that finds none is named.
    std::vector<AVCodecID> outputs;
    auto held = [&](const AVFormatContext* in, int index) {
        const AVCodecID id = in->streams[index]->codecpar->codec_id;
        if (Holds(id))
            outputs.push_back(id);
    };
    if (first.AudioIndex() >= 0)
        held(first.Input(), first.AudioIndex());
    for (int a : first.OtherAudioIndexes())
        held(first.Input(), a);
    for (int t : first.SubtitleIndexes())
        held(first.Input(), t);
    for (int d : first.DataIndexes())
        if (DataTrackWay(first.Input(), d, first.VideoIndex()) == DataWay::Copied)
            outputs.push_back(first.Input()->streams[d]->codecpar->codec_id);
    std::vector<bool> taken(outputs.size(), false);
    auto place = [&](int index) {
        const AVStream* st = clip.Input()->streams[index];
        for (size_t o = 0; o < outputs.size(); ++o) {
            if (!taken[o] && outputs[o] == st->codecpar->codec_id) {
                taken[o] = true;
                return;
            }
        }
        if (Holds(st->codecpar->codec_id)) {
            m_notices.push_back({Moorland::LosslessNoticeKind::JoinedTrackLeftOut, ContainerName(),
                                 CodecName(st->codecpar->codec_id), Language(st), path, 0});
            return;
        }
        // The chosen sound is the first clip's codec: the notice about the
        // output's sound names it. Other tracks are named with their clip.
        if (index == clip.AudioIndex())
            return;
        const bool sound = st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        m_notices.push_back(
            {sound ? Moorland::LosslessNoticeKind::OtherSoundLeftOut : Moorland::LosslessNoticeKind::SubtitlesLeftOut,
             ContainerName(), CodecName(st->codecpar->codec_id), Language(st), path, 0});
    };
    if (clip.AudioIndex() >= 0)
        place(clip.AudioIndex());
    for (int a : clip.OtherAudioIndexes())
        place(a);
    for (int t : clip.SubtitleIndexes())
        place(t);
    for (int d : clip.DataIndexes()) {
        const AVStream* st = clip.Input()->streams[d];
        const DataWay way = DataTrackWay(clip.Input(), d, clip.VideoIndex());
        if (way == DataWay::LeftOut) {
            m_notices.push_back({Moorland::LosslessNoticeKind::DataTrackLeftOut, ContainerName(), DataTrackKind(st),
                                 IsTimecodeTrack(st) ? std::string() : Language(st), path, 0});
            continue;
        }
        if (way != DataWay::Copied)
            continue;
        bool placed = false;
        for (size_t o = 0; o < outputs.size() && !placed; ++o) {
            if (!taken[o] && outputs[o] == st->codecpar->codec_id)
                taken[o] = placed = true;
        }
        if (!placed)
            m_notices.push_back({Moorland::LosslessNoticeKind::JoinedTrackLeftOut, ContainerName(), DataTrackKind(st),
                                 Language(st), path, 0});
    }
}

void CFFLosslessCopy::KeepParameterSets(const AVCodecParameters* video, bool first)
{
    // A set whose kind and id another clip's set holds already stays in
    // its own clip's packets: in the description it would replace the other.
    std::map<int64_t, std::string> byKey;
    for (const std::string& set : m_videoSets)
        byKey[NalForm::SetKey(video->codec_id, set)] = set;
    for (const std::string& set : NalForm::ParameterSets(video)) {
        if (std::find(m_videoSets.begin(), m_videoSets.end(), set) != m_videoSets.end())
            continue;
        const int64_t key = NalForm::SetKey(video->codec_id, set);
        if (!first)
            m_setsDiffer = true;
        if (key < 0 || byKey.count(key))
            continue;
        byKey[key] = set;
        m_videoSets.push_back(set);
    }
}

void CFFLosslessCopy::KeepAttachedFiles(const AVFormatContext* in, const std::string& path)
{
    const bool held = MuxerHoldsAttachedFiles(m_muxer);
    for (AttachedFileCopy& file : AttachedFilesOf(in)) {
        if (HoldsAttachedFile(m_attachedFiles, file))
            continue;
        if (!held) {
            // Named once, however many clips carry it.
            const bool named = std::any_of(m_notices.begin(), m_notices.end(), [&](const Notice& n) {
                return n.kind == Moorland::LosslessNoticeKind::AttachedFileLeftOut && n.codec == file.name;
            });
            if (!named)
                m_notices.push_back({Moorland::LosslessNoticeKind::AttachedFileLeftOut, ContainerName(), file.name,
                                     std::string(), path, 0});
            continue;
        }
        m_attachedFiles.push_back(std::move(file));
    }
}

void CFFLosslessCopy::NoteLateStart(const CFFCopyClip& clip, const CopyClipRange& range)
{
    NoteLateStart(clip.Input(), clip.VideoIndex(), clip.AudioIndex(), range);
}

void CFFLosslessCopy::NoteLateStart(AVFormatContext* in, int videoIndex, int audioIndex, const CopyClipRange& range)
{
    // An AVI states no stream's start: what starts late in the clip plays
    // from the file's start, as the ffmpeg program's copy writes it.
    if (std::strcmp(m_muxer->name, "avi") != 0 || videoIndex < 0 || audioIndex < 0 ||
        videoIndex >= static_cast<int>(in->nb_streams) || audioIndex >= static_cast<int>(in->nb_streams))
        return;
    AVStream* video = in->streams[videoIndex];
    AVStream* audio = in->streams[audioIndex];
    if (video->start_time == AV_NOPTS_VALUE || audio->start_time == AV_NOPTS_VALUE || !Holds(audio->codecpar->codec_id))
        return;
    // Where each stream starts within the clip, in ms from the file's start.
    const int64_t origin = in->start_time != AV_NOPTS_VALUE ? in->start_time : 0;
    auto startMs = [&](const AVStream* st) {
        const int64_t at = av_rescale_q(st->start_time, st->time_base, AVRational{1, 1000}) -
                           av_rescale_q(origin, AV_TIME_BASE_Q, AVRational{1, 1000});
        return std::max<int64_t>(at, std::max<int64_t>(range.startMs, 0));
    };
    const int64_t late = startMs(audio) - startMs(video);
    // Less than a picture is no more than a copy's own step.
    const AVRational rate = av_guess_frame_rate(in, video, nullptr);
    const int64_t pictureMs = rate.num > 0 && rate.den > 0 ? av_rescale(1000, rate.den, rate.num) : 40;
    if (std::abs(late) <= pictureMs || std::abs(late) > INT32_MAX)
        return;
    m_notices.push_back(
        {late > 0 ? Moorland::LosslessNoticeKind::SoundLateNotHeld : Moorland::LosslessNoticeKind::PicturesLateNotHeld,
         ContainerName(), std::string(), std::string(), range.path, static_cast<int32_t>(std::abs(late))});
}

bool CFFLosslessCopy::HoldsChapters() const
{
    const std::string name = m_muxer->name;
    return name == "matroska" || name == "webm" || name == "mp4" || name == "mov" || name == "ipod";
}

void CFFLosslessCopy::KeepChapters(const AVFormatContext* in, const CopyClipRange& range, int64_t offsetMs)
{
    // A clip's chapters within its range, counted from where it starts in the output.
    const int64_t origin = in->start_time != AV_NOPTS_VALUE ? in->start_time / 1000 : 0;
    const int64_t from = std::max<int64_t>(0, range.startMs);
    const int64_t to = range.endMs < 0 ? INT64_MAX : range.endMs;
    for (unsigned i = 0; i < in->nb_chapters; ++i) {
        const AVChapter* c = in->chapters[i];
        const int64_t start = av_rescale_q(c->start, c->time_base, AVRational{1, 1000}) - origin;
        const int64_t end = av_rescale_q(c->end, c->time_base, AVRational{1, 1000}) - origin;
        if (end <= from || start >= to)
            continue;
        const AVDictionaryEntry* title = av_dict_get(c->metadata, "title", nullptr, 0);
        Chapter chapter;
        chapter.startMs = std::max(start, from) - from + offsetMs;
        chapter.endMs = std::min(end, to) - from + offsetMs;
        chapter.title = title ? title->value : "";
        m_chapters.push_back(chapter);
    }
}

void CFFLosslessCopy::WriteChapters()
{
    AVFormatContext* out = m_out->Context();
    for (size_t i = 0; i < m_chapters.size(); ++i) {
        const Chapter& c = m_chapters[i];
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!chapter)
            throw std::bad_alloc();
        auto** grown =
            static_cast<AVChapter**>(av_realloc_array(out->chapters, out->nb_chapters + 1, sizeof(AVChapter*)));
        if (!grown) {
            av_free(chapter);
            throw std::bad_alloc();
        }
        out->chapters = grown;
        out->chapters[out->nb_chapters++] = chapter;
        chapter->id = static_cast<int64_t>(i + 1);
        chapter->time_base = AVRational{1, 1000};
        chapter->start = c.startMs;
        chapter->end = c.endMs;
        if (!c.title.empty())
            av_dict_set(&chapter->metadata, "title", c.title.c_str(), 0);
    }
}

void CFFLosslessCopy::AddStream(AVStream* source)
{
    AVStream* st = m_out->AddStream();
    QB_CHECK_AV(avcodec_parameters_copy(st->codecpar, source->codecpar), "Can't describe a copied stream");
    const AVCodecParameters* par = source->codecpar;
    st->codecpar->codec_tag = KeptCodecTag(m_muxer, par->codec_id, par->codec_tag);
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && m_startCodes)
        SetExtradata(st->codecpar, NalForm::Prefixed(m_videoSets, 0));
    else if (par->codec_id == AV_CODEC_ID_AAC && !par->extradata && !StartCodesIn(m_muxer))
        SetExtradata(st->codecpar, AacConfig(par));
    st->time_base = source->time_base;
    st->avg_frame_rate = source->avg_frame_rate;
    st->r_frame_rate = source->r_frame_rate;
    st->sample_aspect_ratio = source->sample_aspect_ratio;
    st->disposition = source->disposition;
    av_dict_copy(&st->metadata, source->metadata, 0);
    if (par->codec_type == AVMEDIA_TYPE_VIDEO)
        AdvanceTimecode(st, StreamFrameRate(source), m_clip->FirstPictureMs());
    // The display matrix (a phone's turn) and the rest of the stream's side data.
    for (int i = 0; i < source->nb_side_data; ++i) {
        const AVPacketSideData& sd = source->side_data[i];
        uint8_t* data = av_stream_new_side_data(st, sd.type, sd.size);
        if (!data)
            throw std::bad_alloc();
        std::memcpy(data, sd.data, sd.size);
    }
    // Matroska keeps no display matrix here: the turn goes into its tags;
    // a turn known only by such a tag becomes a matrix where one is kept.
    const int turn = par->codec_type == AVMEDIA_TYPE_VIDEO ? StreamTurn(source) : 0;
    if (std::strcmp(m_muxer->name, "matroska") == 0) {
        if (turn != 0)
            av_dict_set_int(&st->metadata, "rotate", turn, 0);
    } else if (turn != 0 && !av_stream_get_side_data(source, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) {
        av_dict_set(&st->metadata, "rotate", nullptr, 0);
        auto* matrix = reinterpret_cast<int32_t*>(av_stream_new_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, 9 * 4));
        if (!matrix)
            throw std::bad_alloc();
        av_display_rotation_set(matrix, turn);
    }
    if (par->codec_type == AVMEDIA_TYPE_AUDIO)
        m_out->KeepSoundFrames(st->index, source->time_base);
    OutStream out;
    out.index = st->index;
    out.timeBase = source->time_base;
    out.type = par->codec_type;
    // Sound of a clip cut inside its source starts with the pictures where
    // no edit list hides what overlaps the cut; from the source's start it
    // keeps its own times, as a stream copy does.
    if (out.type == AVMEDIA_TYPE_AUDIO && !m_editLists && m_clips[0].startMs > 0)
        out.lastEnd = 0;
    m_streams.push_back(out);
}

void CFFLosslessCopy::Begin()
{
    if (!m_muxer)
        Check();
    if (m_firstClip)
        m_clip = std::move(m_firstClip);
    else
        m_clip.reset(new CFFCopyClip(m_clips[0], m_target.exact));
    m_kernel.reset();
    if (CopiesInKernel()) {
        // Read again through the kernel copy: the check read the header only.
        m_kernel.reset(new CKernelSampleCopy(m_clips[0].path));
        m_clip.reset(new CFFCopyClip(m_clips[0], m_target.exact, m_kernel.get()));
    }
    m_clip->SetLastOfOutput(m_clips.size() == 1);
    m_nextClip = 1;
    // The first packets are read before the header: where the clip's first
    // picture lies is known then, for its timecode.
    if (!m_clip->Next(m_queue))
        QB_THROW(QB_ERR_MEDIA, "The clip's source " + m_clips[0].path + " holds no picture in the clip's range");
    AVFormatContext* in = m_clip->Input();
    m_out.reset(new CFFOutputFile(m_target.path, nullptr, m_muxer->name, m_target.extension));
    if (m_kernel)
        m_out->WriteThrough(m_kernel->Output(m_target.path));
    const std::string muxer = m_muxer->name;
    // A CRC-32 element in every Matroska cluster costs the copy as much time
    // as the rest of its writing, and players don't read them: the copy
    // writes none, as mkvmerge writes none.
    if (muxer == "matroska" || muxer == "webm")
        m_out->SetOptions({{"write_crc32", "0"}});
    m_editLists = muxer == "mov" || muxer == "mp4" || muxer == "ipod" || muxer == "3gp";
    av_dict_copy(&m_out->Context()->metadata, in->metadata, 0);
    m_map.assign(in->nb_streams, -1);
    m_map[m_clip->VideoIndex()] = static_cast<int>(m_streams.size());
    AddStream(in->streams[m_clip->VideoIndex()]);
    // The clip's chosen sound comes first and plays by default; the other
    // sound tracks and the subtitles follow where the container holds them.
    auto add = [&](int source, bool chosen) {
        if (!Holds(in->streams[source]->codecpar->codec_id))
            return;
        m_map[source] = static_cast<int>(m_streams.size());
        AddStream(in->streams[source]);
        AVStream* st = m_out->Context()->streams[m_streams.back().index];
        if (chosen)
            st->disposition |= AV_DISPOSITION_DEFAULT;
        else if (st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            st->disposition &= ~AV_DISPOSITION_DEFAULT;
    };
    m_soundOut = -1;
    m_soundGivenMs = 0;
    m_clipSoundFirstMs = m_clipSoundEndMs = INT64_MIN;
    if (m_clip->AudioIndex() >= 0) {
        add(m_clip->AudioIndex(), true);
        m_soundOut = m_map[m_clip->AudioIndex()];
    }
    for (int a : m_clip->OtherAudioIndexes())
        add(a, false);
    for (int s : m_clip->SubtitleIndexes())
        add(s, false);
    for (int d : m_clip->DataIndexes()) {
        if (DataTrackWay(in, d, m_clip->VideoIndex()) != DataWay::Copied)
            continue;
        m_map[d] = static_cast<int>(m_streams.size());
        AddStream(in->streams[d]);
    }
    Solvane::KeepAttachedFiles(m_out->Context(), m_attachedFiles);
    MakeForms();
    WriteChapters();
    m_setIds.reset();
    // A copy in the kernel was found to carry no sets in its pictures: the
    // description's sets are all there are, under their own ids.
    if (m_videoCodec == AV_CODEC_ID_H264 && m_editLists && (m_clips.size() > 1 || m_target.exact) && !m_kernel) {
        const AVCodecParameters* video = m_out->Context()->streams[m_streams[0].index]->codecpar;
        m_setIds.reset(new CH264SetIds(m_startCodes ? 0 : NalForm::LengthSize(video)));
        m_setIds->Describe(NalForm::ParameterSets(video));
    }
    m_out->Begin();
}

void CFFLosslessCopy::OpenClip(size_t index)
{
    m_clip.reset(new CFFCopyClip(m_clips[index], m_target.exact));
    m_clip->SetLastOfOutput(index + 1 == m_clips.size());
    AVFormatContext* in = m_clip->Input();
    AVFormatContext* out = m_out->Context();
    m_map.assign(in->nb_streams, -1);
    m_map[m_clip->VideoIndex()] = 0;
    m_clip->SetParameterSetsAtStart(Header(in->streams[m_clip->VideoIndex()]->codecpar) != m_videoHeader);
    // Sound and subtitles go to the output's stream of the same codec, in order.
    std::vector<bool> taken(m_streams.size(), false);
    taken[0] = true;
    auto place = [&](int source) {
        const AVCodecID id = in->streams[source]->codecpar->codec_id;
        for (size_t o = 0; o < m_streams.size(); ++o) {
            if (!taken[o] && out->streams[m_streams[o].index]->codecpar->codec_id == id) {
                taken[o] = true;
                m_map[source] = static_cast<int>(o);
                return;
            }
        }
    };
    if (m_clip->AudioIndex() >= 0)
        place(m_clip->AudioIndex());
    for (int a : m_clip->OtherAudioIndexes())
        place(a);
    for (int s : m_clip->SubtitleIndexes())
        place(s);
    for (int d : m_clip->DataIndexes())
        if (DataTrackWay(in, d, m_clip->VideoIndex()) == DataWay::Copied)
            place(d);
    MakeForms();
}

void CFFLosslessCopy::MakeForms()
{
    m_forms.clear();
    AVFormatContext* in = m_clip->Input();
    OutputForm form;
    form.startCodes = m_startCodes;
    form.adts = StartCodesIn(m_muxer);
    for (size_t s = 0; s < m_map.size(); ++s) {
        if (m_map[s] >= 0)
            m_forms[static_cast<int>(s)] = CBitstreamEdit::For(in->streams[s]->codecpar, form);
    }
}

void CFFLosslessCopy::EndClip()
{
    const AVRational tb = m_clip->Input()->streams[m_clip->VideoIndex()]->time_base;
    m_offset += av_rescale_q(m_clip->VideoEnd(), tb, m_streams[0].timeBase);
    m_soundGivenMs = SoundGivenMs();
    m_clipSoundFirstMs = m_clipSoundEndMs = INT64_MIN;
    m_clip.reset();
}

int64_t CFFLosslessCopy::SoundGivenMs() const
{
    if (m_soundOut < 0)
        return -1;
    const bool pending = m_clipSoundFirstMs != INT64_MIN && m_clipSoundEndMs > m_clipSoundFirstMs;
    return m_soundGivenMs + (pending ? m_clipSoundEndMs - m_clipSoundFirstMs : 0);
}

bool CFFLosslessCopy::Step()
{
    if (!m_out)
        QB_THROW(QB_ERR_UNEXPECTED, "The lossless output is not begun");
    while (m_queue.empty()) {
        if (!m_clip) {
            if (m_nextClip >= m_clips.size())
                return false;
            OpenClip(m_nextClip++);
        }
        if (!m_clip->Next(m_queue))
            EndClip();
    }
    FF::PacketPtr packet = std::move(m_queue.front());
    m_queue.pop_front();
    Write(std::move(packet));
    return true;
}

void CFFLosslessCopy::Write(FF::PacketPtr packet)
{
    const int source = packet->stream_index;
    if (source < 0 || source >= static_cast<int>(m_map.size()) || m_map[source] < 0)
        return;
    auto form = m_forms.find(source);
    if (form != m_forms.end())
        form->second->ToOutputForm(packet.get());
    if (m_setIds && m_map[source] == 0) {
        const std::string renumbered = m_setIds->Rewrite(packet->data, packet->size);
        if (!renumbered.empty()) {
            FF::PacketPtr rewritten = WithBytesInstead(*packet, renumbered);
            rewritten->stream_index = packet->stream_index;
            packet = std::move(rewritten);
        }
    }
    OutStream& o = m_streams[m_map[source]];
    const AVRational from = m_clip->Input()->streams[source]->time_base;
    const int64_t offset = av_rescale_q(m_offset, m_streams[0].timeBase, o.timeBase);
    auto place = [&](int64_t ts) { return ts == AV_NOPTS_VALUE ? ts : av_rescale_q(ts, from, o.timeBase) + offset; };
    packet->pts = place(packet->pts);
    packet->dts = place(packet->dts);
    packet->duration = av_rescale_q(packet->duration, from, o.timeBase);
    if (packet->dts == AV_NOPTS_VALUE)
        packet->dts = packet->pts;
    // What the output shows of the sound: an edit list hides what lies
    // before its start.
    if (m_map[source] == m_soundOut && packet->pts != AV_NOPTS_VALUE && packet->pts >= 0) {
        const int64_t fromMs = av_rescale_q(packet->pts, o.timeBase, AVRational{1, 1000});
        const int64_t toMs =
            av_rescale_q(packet->pts + std::max<int64_t>(packet->duration, 0), o.timeBase, AVRational{1, 1000});
        m_clipSoundFirstMs = m_clipSoundFirstMs == INT64_MIN ? fromMs : std::min(m_clipSoundFirstMs, fromMs);
        m_clipSoundEndMs = std::max(m_clipSoundEndMs, toMs);
    }
    if (o.type == AVMEDIA_TYPE_AUDIO) {
        // A sound frame kept whole over a cut moves on by what overlaps the
        // one before it: less than one frame.
        if (o.lastEnd != INT64_MIN && packet->dts < o.lastEnd) {
            const int64_t shift = o.lastEnd - packet->dts;
            packet->dts += shift;
            if (packet->pts != AV_NOPTS_VALUE)
                packet->pts += shift;
        }
        o.lastEnd = packet->dts + std::max<int64_t>(packet->duration, 1);
    } else if (o.lastDts != INT64_MIN && packet->dts <= o.lastDts) {
        packet->dts = o.lastDts + 1;
        if (packet->pts != AV_NOPTS_VALUE && packet->pts < packet->dts)
            packet->pts = packet->dts;
    }
    o.lastDts = packet->dts;
    if (o.type == AVMEDIA_TYPE_VIDEO && packet->pts != AV_NOPTS_VALUE)
        m_writtenMs = std::max(m_writtenMs, av_rescale_q(packet->pts, o.timeBase, AVRational{1, 1000}));
    packet->stream_index = o.index;
    packet->pos = -1;
    m_out->Write(packet.get(), o.timeBase);
}

void CFFLosslessCopy::End(bool success)
{
    if (!m_out)
        return;
    m_out->End(success);
    if (m_kernel && success)
        m_kernel->Finish();
    // The description lists the sets of every encoder's pictures; a file
    // laid out otherwise keeps the first clip's, and its pictures still
    // carry their own.
    if (success && m_setIds && m_setIds->Grown())
        DescribeH264Sets(m_target.path, m_setIds->SequenceSets(), m_setIds->PictureSets());
}

bool CFFLosslessCopy::CopiesInKernel() const
{
    // A whole clip copied as it is: nothing of its pictures is encoded
    // again or edited, so its samples' bytes go unread from file to file.
    const CopyClipRange& range = m_clips[0];
    if (m_clips.size() != 1 || range.startMs > 0 || !m_clip->ReachesSourceEnd() || m_startCodes)
        return false;
    const char* off = std::getenv("FABLECUT_KERNEL_COPY");
    if (off && std::strcmp(off, "0") == 0)
        return false;
    AVFormatContext* in = m_clip->Input();
    std::vector<int> kept{m_clip->VideoIndex()};
    auto keep = [&](int index) {
        if (index >= 0 && Holds(in->streams[index]->codecpar->codec_id))
            kept.push_back(index);
    };
    keep(m_clip->AudioIndex());
    for (int a : m_clip->OtherAudioIndexes())
        keep(a);
    for (int t : m_clip->SubtitleIndexes())
        keep(t);
    const bool renumbers = m_videoCodec == AV_CODEC_ID_H264 && m_target.exact;
    return KernelCopyFits(in, kept, m_muxer, renumbers);
}

uint64_t CFFLosslessCopy::Bytes() const
{
    uint64_t total = 0;
    for (const OutStream& s : m_streams) {
        uint64_t bytes = 0;
        if (m_out)
            m_out->Stats(s.index, &bytes, nullptr);
        total += bytes;
    }
    return total;
}

} // namespace Solvane
