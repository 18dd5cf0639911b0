#include "CFFLosslessCopy.h"

#include "CBaseException.h"
#include "CFFMediaFile.h"
#include "ContainerRules.h"
#include "CopiedStreamFacts.h"
#include "CopiedTracks.h"
#include "CSilenceFrames.h"
#include "LosslessRemuxCheck.h"
#include "FFErrors.h"
#include "Failure.h"
#include "FFNalUnits.h"
#include "SolvaneFF.h"

extern "C" {
#include <libavutil/display.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>

namespace Solvane {

using Moorland::ContainerRules;

namespace {

// The later clips the check keeps open for the copy: at most this many
// files, holding at most this much of what was read ahead in them.
constexpr size_t kKeptClips = 32;
constexpr size_t kKeptReadAhead = size_t(64) << 20;
// The read-back of the written file tells how far it got every this many packets.
constexpr int64_t kReadBackBeat = 64;

struct ParserDeleter
{
    void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
};

// The lengths (in samples) of the sound frames `packet` holds, split by
// the codec's parser; the packet as one frame where the codec has none.
std::vector<int64_t> FramesIn(const AVPacket* packet, const AVCodecParameters* par, AVCodecContext* ctx)
{
    std::unique_ptr<AVCodecParserContext, ParserDeleter> parser(av_parser_init(par->codec_id));
    if (!parser)
        return {packet->duration};
    std::vector<int64_t> frames;
    const uint8_t* data = packet->data;
    int left = packet->size;
    for (;;) {
        // Once the bytes are all handed over, an empty call gives the last.
        uint8_t* frame = nullptr;
        int size = 0;
        int used = av_parser_parse2(parser.get(), ctx, &frame, &size, data, left, AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (size > 0)
            frames.push_back(parser->duration > 0 ? parser->duration : par->frame_size);
        if ((left == 0 && size == 0) || (left > 0 && used <= 0 && size == 0))
            break;
        used = std::max(used, 0);
        data += used;
        left -= used;
    }
    if (frames.empty())
        frames.push_back(packet->duration);
    return frames;
}

// The clip's pictures from `keptFrom` and its chosen sound in its source.
ClipSoundSpan SoundSpanOf(const CFFCopyClip& clip, int64_t keptFrom)
{
    ClipSoundSpan span;
    span.picturesFromMs = keptFrom;
    span.picturesToMs = clip.PicturesEndMs();
    span.sound = keptFrom >= 0 && clip.SoundSpanMs(&span.soundFromMs, &span.soundToMs);
    return span;
}

// How many whole pictures of `video`'s rate last `ms`; 0 where its rate
// is unknown.
int64_t WholePictures(const AVStream* video, int64_t ms)
{
    AVRational rate = video->avg_frame_rate;
    if (rate.num <= 0 || rate.den <= 0)
        rate = video->r_frame_rate;
    if (rate.num <= 0 || rate.den <= 0 || ms <= 0)
        return 0;
    return av_rescale_rnd(ms, rate.num, int64_t(rate.den) * 1000, AV_ROUND_DOWN);
}

} // namespace

// A written file's tracks, with every picture's time and every sound
// frame's. A transport stream gathers sound frames into one packet that
// states the first one's time: its packets are split into their frames,
// the later ones timed on from the first by their lengths, so the frames
// are counted as they were written and a move of the sound is seen where
// the file states it. A program stream's or an Ogg file's reader times the
// frames of a pack or a page by their lengths likewise, but its packets are
// no pictures: there no frame's time counts as stated.
std::vector<CFFLosslessCopy::HeldTrack> CFFLosslessCopy::ReadHeld()
{
    using SoundFrameTimes = ContainerRules::SoundFrameTimes;
    const SoundFrameTimes timed = ContainerRules::SoundFramesTimed(m_container.Muxer()->name);
    const bool packed = timed == SoundFrameTimes::FirstOfPacket;
    const bool guessed = timed == SoundFrameTimes::Counted;
    AVFormatContext* ctx = avformat_alloc_context();
    if (!ctx)
        throw std::bad_alloc();
    if (packed)
        ctx->flags |= AVFMT_FLAG_NOPARSE;
    int err = avformat_open_input(&ctx, m_target.path.c_str(), nullptr, nullptr);
    if (err < 0)
        QB_FAIL_AV(QB_ERR_FILE_IO, MediaStep::FinishOutput, err, m_target.path);
    const FF::InputFormatPtr input(ctx);
    err = avformat_find_stream_info(ctx, nullptr);
    if (err < 0)
        QB_FAIL_AV(QB_ERR_MEDIA, MediaStep::FinishOutput, err, m_target.path);
    const FF::CodecContextPtr parsing = FF::MakeCodecContext(nullptr);
    std::vector<HeldTrack> held;
    // A reader may meet a track only at its first packet. A transport
    // stream's program lists every track written, in the order written;
    // one its muxer marks as private data (AAC and MPEG-4 Part 2 pictures
    // in M2TS) is named only by probing its packets, which one or two
    // frames don't satisfy: that track is read as what was written there.
    const AVFormatContext* written = m_out ? m_out->Context() : nullptr;
    std::vector<const AVCodecParameters*> described;
    auto listed = [&] {
        for (size_t i = held.size(); i < ctx->nb_streams; ++i) {
            const AVCodecParameters* par = ctx->streams[i]->codecpar;
            held.push_back(HeldTrack::Of(ctx->streams[i]));
            const bool unnamed = par->codec_id == AV_CODEC_ID_NONE || par->codec_id == AV_CODEC_ID_BIN_DATA;
            if (packed && unnamed && written && i < written->nb_streams) {
                par = written->streams[i]->codecpar;
                held.back().type = par->codec_type;
                held.back().codec = par->codec_id;
            }
            described.push_back(par);
        }
    };
    FF::PacketPtr packet = FF::MakePacket();
    int64_t handed = 0, read = 0;
    for (const OutStream& o : m_streams)
        handed += o.packets;
    while ((err = av_read_frame(ctx, packet.get())) >= 0) {
        if (++read % kReadBackBeat == 0 && handed > 0) {
            m_readBack = std::min(1.0, double(read) / double(handed));
            if (m_onProgress)
                m_onProgress();
        }
        listed();
        const int s = packet->stream_index;
        const int64_t ts = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
        if (s >= 0 && s < static_cast<int>(held.size())) {
            const AVStream* st = ctx->streams[s];
            HeldTrack& t = held[static_cast<size_t>(s)];
            ++t.packets;
            t.rate = st->codecpar->sample_rate;
            if (t.rate > 0)
                t.primingMs = int64_t(st->codecpar->initial_padding) * 1000 / t.rate;
            if (ts != AV_NOPTS_VALUE && t.type == AVMEDIA_TYPE_VIDEO) {
                t.times.push_back(av_rescale_q(ts, st->time_base, AVRational{1, 1000}));
            } else if (ts != AV_NOPTS_VALUE && t.type == AVMEDIA_TYPE_SUBTITLE) {
                // A cue's start; samples of no text between cues are none.
                if (CarriesText(*packet, st->codecpar->codec_id))
                    t.times.push_back(av_rescale_q(ts, st->time_base, AVRational{1, 1000}));
            } else if (ts != AV_NOPTS_VALUE && t.type == AVMEDIA_TYPE_AUDIO) {
                const std::vector<int64_t> frames =
                    packed ? FramesIn(packet.get(), described[static_cast<size_t>(s)], parsing.get())
                           : std::vector<int64_t>{0};
                int64_t samples = 0;
                for (size_t k = 0; k < frames.size(); ++k) {
                    t.frames.push_back({ts, samples, k == 0});
                    samples += frames[k];
                }
                t.statesTimes = !guessed;
            }
        }
        av_packet_unref(packet.get());
    }
    if (err != AVERROR_EOF)
        QB_FAIL_AV(QB_ERR_MEDIA, MediaStep::FinishOutput, err, m_target.path);
    listed();
    // Cues in order of their times, for the measure to search.
    for (HeldTrack& t : held) {
        if (t.type == AVMEDIA_TYPE_SUBTITLE)
            std::sort(t.times.begin(), t.times.end());
    }
    // A raw stream's reader times none of its pictures (x265's, with
    // B-pictures): each follows the one stored before it by a picture of
    // the stream's rate.
    for (size_t i = 0; i < held.size(); ++i) {
        HeldTrack& t = held[i];
        const AVStream* st = ctx->streams[i];
        const AVRational rate = st->avg_frame_rate.num > 0 ? st->avg_frame_rate : st->r_frame_rate;
        if (t.type != AVMEDIA_TYPE_VIDEO || !t.times.empty() || rate.num <= 0 || rate.den <= 0)
            continue;
        for (int64_t k = 0; k < t.packets; ++k)
            t.times.push_back(av_rescale_q(k, av_inv_q(rate), AVRational{1, 1000}));
    }
    return held;
}

CFFLosslessCopy::HeldTrack CFFLosslessCopy::HeldTrack::Of(const AVStream* st)
{
    HeldTrack t;
    // A cover picture (a Matroska file's attached image) is no track of pictures.
    t.type = st->disposition & AV_DISPOSITION_ATTACHED_PIC ? AVMEDIA_TYPE_ATTACHMENT : st->codecpar->codec_type;
    t.codec = st->codecpar->codec_id;
    t.timeBase = st->time_base;
    return t;
}

std::vector<CFFLosslessCopy::HeldTrack> CFFLosslessCopy::ListHeld() const
{
    AVFormatContext* ctx = nullptr;
    if (const int err = avformat_open_input(&ctx, m_target.path.c_str(), nullptr, nullptr); err < 0)
        QB_FAIL_AV(QB_ERR_FILE_IO, MediaStep::FinishOutput, err, m_target.path);
    const FF::InputFormatPtr input(ctx);
    std::vector<HeldTrack> held;
    for (unsigned i = 0; i < ctx->nb_streams; ++i) {
        held.push_back(HeldTrack::Of(ctx->streams[i]));
        held.back().packets = ctx->streams[i]->nb_frames;
    }
    return held;
}

void CFFLosslessCopy::HeldTrack::TimeSound(int writtenRate)
{
    // The rate the sound was written at, where the reader finds none: one
    // handed a transport stream's packets whole, several frames each, may
    // give up on the sound's description (a clip's sound that starts late
    // is enough), and its frames are still to be timed.
    const int r = rate > 0 ? rate : writtenRate;
    times.clear();
    stated.clear();
    for (const HeldFrame& f : frames) {
        // Without a rate a packet's later frames can't be timed: it counts as one.
        if (r <= 0 && !f.first)
            continue;
        const int64_t on = r > 0 ? av_rescale_q(f.samples, AVRational{1, r}, timeBase) : 0;
        times.push_back(av_rescale_q(f.packetTime + on, timeBase, AVRational{1, 1000}));
        stated.push_back(f.first && statesTimes);
    }
}

CFFLosslessCopy::CFFLosslessCopy(std::vector<CopyClipRange> clips, const LosslessTarget& target)
    : m_clips(std::move(clips)), m_target(target)
{
    if (m_clips.empty())
        QB_FAULT(QB_ERR_BAD_PARAM, "a lossless output with no clip");
}

CFFLosslessCopy::~CFFLosslessCopy() = default;

void CFFLosslessCopy::CheckRemux()
{
    m_notices.clear();
    m_facts.clear();
    m_container = CheckRemuxTracks(m_clips.front(), m_target, m_notices);
}

void CFFLosslessCopy::ClearPlan()
{
    m_notices.clear();
    m_chapters.Clear();
    m_attachedFiles.clear();
    m_keptParts = {};
    m_videoSets.Clear();
    m_lengthMs = 0;
    m_picturesMs = 0;
    m_facts.clear();
    m_laterTracks.reset(avformat_alloc_context());
    if (!m_laterTracks)
        throw std::bad_alloc();
    m_firstClip.reset();
    m_checkedClips.clear();
    m_checkedClips.resize(m_clips.size());
    m_plannedPictures.clear();
    m_plannedTracks.clear();
    // Each source file is opened once, for the check and the copy of all
    // its clips: a check made again reads the files the first one opened
    // (or the caller handed over). A copy that may go to the kernel reads
    // its clip through the kernel copy's own duplicate.
    m_kernel.reset();
    m_kernelCopies = false;
    if (m_clips.size() == 1 && m_clips[0].startMs <= 0 && KernelCopyAllowed()) {
        const CKernelSampleCopy* opened = Opened(m_clips[0].path);
        m_kernel = opened ? opened->Again() : nullptr;
    }
}

std::unique_ptr<CFFCopyClip> CFFLosslessCopy::OpenForCopy(size_t index)
{
    return std::make_unique<CFFCopyClip>(m_clips[index], m_target.exact, index == 0 ? m_kernel.get() : nullptr,
                                         Opened(m_clips[index].path));
}

void CFFLosslessCopy::KeepForCopy(size_t index, std::unique_ptr<CFFCopyClip> clip, size_t& keptClips, size_t& keptBytes)
{
    if (!clip->ReadAheadLost() && keptClips < kKeptClips && keptBytes + clip->ReadAheadBytes() <= kKeptReadAhead) {
        // Copied as the check opened it: each clip's source is opened once.
        ++keptClips;
        keptBytes += clip->ReadAheadBytes();
        m_checkedClips[index] = std::move(clip);
    }
}

void CFFLosslessCopy::Check()
{
    ClearPlan();
    bool fallback = false;
    size_t keptClips = 0;
    size_t keptBytes = 0;
    std::set<int> lengthSizes;
    std::unique_ptr<CFFCopyClip> first;
    QuentaBased::Failure notKept{FailureKind::ClipsNotKept, {}};
    // Where gaps in the sound between clips go unfilled, each clip's sound
    // against its pictures.
    bool gapsUnfilled = false;
    std::vector<ClipSoundSpan> sounds;
    for (size_t i = 0; i < m_clips.size(); ++i) {
        std::unique_ptr<CFFCopyClip> clip = OpenForCopy(i);
        AVFormatContext* in = clip->Input();
        m_facts.push_back(LosslessClipFacts(in, clip->VideoIndex(), clip->AudioIndex()));
        if (i < m_expectedFacts.size() && !m_expectedFacts[i].empty() && m_facts.back() != m_expectedFacts[i])
            QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceChanged, {"file", m_clips[i].path}, {"checked", "1"});
        const AVCodecParameters* video = in->streams[clip->VideoIndex()]->codecpar;
        if (i == 0) {
            m_container = CCopyTarget(m_target, in);
            CheckFirstClip(*clip);
            gapsUnfilled = m_clips.size() > 1 && clip->AudioIndex() >= 0 &&
                           m_container.LeavesSoundGapsUnfilled(in->streams[clip->AudioIndex()]->codecpar);
        } else {
            const Moorland::JoinJudgement judged =
                LosslessJudgeJoin(i, first->Input(), first->VideoIndex(), first->AudioIndex(), in, clip->VideoIndex(),
                                  clip->AudioIndex());
            if (judged.kind == Moorland::JoinRefusalKind::ParameterDiffers)
                QB_FAIL(QB_ERR_MEDIA, FailureKind::JoinRefused, {"clip", m_clips[i].path},
                        {"firstClip", m_clips[0].path},
                        {"parameter", std::to_string(static_cast<int32_t>(judged.difference.fact))},
                        {"value", judged.difference.value}, {"firstValue", judged.difference.firstValue});
            // A clip without pictures to join is a file without pictures, as the timeline words it.
            if (judged.Refused())
                QB_FAIL(QB_ERR_MEDIA, FailureKind::NotMedia,
                        {"file", judged.kind == Moorland::JoinRefusalKind::ClipHasNoPictures ? m_clips[i].path
                                                                                             : m_clips[0].path},
                        {"why", "NoPicture"}, {"firstClip", m_clips[0].path});
            std::vector<AVCodecID> added;
            for (unsigned t = 0; t < m_laterTracks->nb_streams; ++t)
                added.push_back(m_laterTracks->streams[t]->codecpar->codec_id);
            for (int own : m_container.PlaceJoinedTracks(*first, added, *clip, m_clips[i].path, m_notices)) {
                KeepLaterTrack(in->streams[own]);
                m_keptParts.laterTracks.push_back({static_cast<int32_t>(i), own, std::string()});
            }
        }
        const size_t filesBefore = m_attachedFiles.size();
        m_container.KeepAttachedFiles(in, m_clips[i].path, m_attachedFiles, m_notices);
        for (size_t f = filesBefore; f < m_attachedFiles.size(); ++f)
            m_keptParts.attachedFiles.push_back({static_cast<int32_t>(i), -1, m_attachedFiles[f].name});
        fallback = fallback || clip->FallsBack();
        if (video->codec_id == AV_CODEC_ID_H264 || video->codec_id == AV_CODEC_ID_HEVC) {
            lengthSizes.insert(NalForm::LengthSize(video));
            m_videoSets.Keep(video, i == 0);
        }
        // Every clip is in the output, from where its copy can start: one
        // that nothing of would be copied is named, with the others, before
        // anything is written.
        const int64_t keptFrom = clip->KeptFromMs();
        if (gapsUnfilled)
            sounds.push_back(SoundSpanOf(*clip, keptFrom));
        m_plannedPictures.push_back(
            keptFrom < 0 ? 0 : WholePictures(in->streams[clip->VideoIndex()], clip->KeptToMs() - keptFrom));
        m_plannedTracks.push_back(PlanTracks(*clip, m_clips[i], keptFrom, i + 1 == m_clips.size()));
        if (keptFrom < 0)
            NameNotKept(notKept, i, *clip, CopiedTracks::CodecName(video->codec_id));
        else {
            // The clip's chapters as its copy keeps its range: from where
            // its time in the output counts (a cut at key pictures leaves
            // out what lies before its first one) to where its pictures
            // surely end.
            const int64_t clockFrom = clip->ClockFromMs();
            m_chapters.Keep(in, m_clips[i], clockFrom, clip->KeptToMs(), m_lengthMs);
            m_lengthMs += std::max<int64_t>(0, clip->KeptToMs() - clockFrom);
            m_picturesMs += std::max<int64_t>(0, clip->PicturesKeptToMs() - keptFrom);
        }
        m_container.NoteLateStart(*clip, m_clips[i], m_notices);
        if (i + 1 < m_clips.size())
            m_container.NoteSoundPastPictures(*clip, m_clips[i], keptFrom, m_notices);
        if (i == 0)
            first = std::move(clip);
        else
            KeepForCopy(i, std::move(clip), keptClips, keptBytes);
    }
    if (!notKept.figures.empty())
        throw CBaseException(QB_ERR_MEDIA, QuentaBased::FailureMessage(notKept), __LINE__, __FILE__);
    if (gapsUnfilled)
        m_container.RefuseUnfilledSoundGaps(first->Input()->streams[first->AudioIndex()]->codecpar, sounds, m_clips);
    // Pictures of clips of one form and one description are copied as they
    // are; else every clip's are written with start codes, which the
    // container's muxer turns into its own form where it has another.
    m_startCodes = (m_videoCodec == AV_CODEC_ID_H264 || m_videoCodec == AV_CODEC_ID_HEVC) &&
                   (lengthSizes.size() > 1 || m_videoSets.Differ());
    if (!m_chapters.Empty() && !ContainerRules::HoldsChapters(m_container.Muxer()->name)) {
        m_notices.push_back({Moorland::LosslessNoticeKind::ChaptersLeftOut, m_container.Name()});
        m_chapters.Clear();
    }
    // The first clip stays open for the copy: its source is opened and
    // read for its streams once (again only where the check read ahead in
    // it and the copy does not read it through the kernel copy).
    m_firstClip = std::move(first);
    if (fallback)
        m_notices.push_back({Moorland::LosslessNoticeKind::CutsAtNextKeyPicture, m_container.Name(), std::string()});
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

void CFFLosslessCopy::DescribeFirstClip(const CFFCopyClip& clip)
{
    const AVCodecParameters* video = clip.Input()->streams[clip.VideoIndex()]->codecpar;
    m_videoCodec = video->codec_id;
    m_width = video->width;
    m_height = video->height;
    m_videoHeader = CopiedTracks::Header(video);
}

void CFFLosslessCopy::CheckFirstClip(CFFCopyClip& clip)
{
    DescribeFirstClip(clip);
    const AVCodecParameters* video = clip.Input()->streams[clip.VideoIndex()]->codecpar;
    if (!m_container.Holds(video->codec_id)) {
        const std::string holding = ContainerRules::ContainersHolding(CopiedTracks::CodecName(video->codec_id));
        QB_FAIL(QB_ERR_MEDIA, FailureKind::ContainerRefusesCodec, {"container", m_container.Name()},
                {"codec", CopiedTracks::CodecName(video->codec_id)}, {"stream", "video"}, {"containers", holding});
    }
    m_container.NoteFirstClipLeftOut(clip, m_clips[0].path, m_notices);
}

void CFFLosslessCopy::KeepLaterTrack(const AVStream* source)
{
    AVStream* kept = avformat_new_stream(m_laterTracks.get(), nullptr);
    if (!kept)
        throw std::bad_alloc();
    if (const int err = avcodec_parameters_copy(kept->codecpar, source->codecpar); err < 0)
        QB_FAIL_AV(QB_ERR_MEDIA, MediaStep::OpenOutput, err, m_target.path);
    kept->time_base = source->time_base;
    // The first clip's chosen sound plays by default.
    kept->disposition = source->disposition & ~AV_DISPOSITION_DEFAULT;
    av_dict_copy(&kept->metadata, source->metadata, 0);
}

void CFFLosslessCopy::AddStream(AVStream* source)
{
    AVStream* st = m_out->AddStream();
    if (const int err = avcodec_parameters_copy(st->codecpar, source->codecpar); err < 0)
        QB_FAIL_AV(QB_ERR_MEDIA, MediaStep::OpenOutput, err, m_target.path);
    const AVCodecParameters* par = source->codecpar;
    st->codecpar->codec_tag = KeptCodecTag(m_container.Muxer(), par->codec_id, par->codec_tag);
    if (par->codec_type == AVMEDIA_TYPE_AUDIO)
        st->codecpar->block_align = KeptBlockAlign(m_container.Muxer(), par->codec_id, par->block_align);
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && m_startCodes)
        CopiedTracks::SetExtradata(st->codecpar, NalForm::Prefixed(m_videoSets.Sets(), 0));
    else if (par->codec_id == AV_CODEC_ID_AAC && !par->extradata && !StartCodesIn(m_container.Muxer()))
        CopiedTracks::SetExtradata(st->codecpar, AacConfig(par));
    st->time_base = source->time_base;
    st->avg_frame_rate = source->avg_frame_rate;
    st->r_frame_rate = source->r_frame_rate;
    st->sample_aspect_ratio = source->sample_aspect_ratio;
    st->disposition = source->disposition;
    av_dict_copy(&st->metadata, source->metadata, 0);
    // MP4 and QuickTime name a track by its handler's name, which the
    // stream copy keeps from a source of their own: a title the source
    // gives in a tag of its own (Matroska's track name) is kept there.
    const AVDictionaryEntry* title = av_dict_get(st->metadata, "title", nullptr, 0);
    if (title && *title->value && ContainerRules::IsQuickTimeFamily(m_container.Muxer()->name) &&
        !av_dict_get(st->metadata, "handler_name", nullptr, 0))
        av_dict_set(&st->metadata, "handler_name", title->value, 0);
    if (par->codec_type == AVMEDIA_TYPE_VIDEO)
        CopiedTracks::AdvanceTimecode(st, StreamFrameRate(source), m_clip->FirstPictureMs());
    // The display matrix (a phone's turn) and the rest of the stream's side data.
    for (int i = 0; i < source->nb_side_data; ++i) {
        const AVPacketSideData& sd = source->side_data[i];
        uint8_t* data = av_stream_new_side_data(st, sd.type, sd.size);
        if (!data)
            throw std::bad_alloc();
        std::memcpy(data, sd.data, sd.size);
    }
    // Where no display matrix is kept (Matroska) the turn goes into the
    // stream's tags; a turn known only by such a tag becomes a matrix where
    // one is kept. A matrix of the source's own stays as it is.
    const int turn = par->codec_type == AVMEDIA_TYPE_VIDEO ? StreamTurn(source) : 0;
    if (turn != 0 && (ContainerRules::KeepsTurn(m_container.Muxer()->name) == ContainerRules::TurnKept::AsTag ||
                      !av_stream_get_side_data(source, AV_PKT_DATA_DISPLAYMATRIX, nullptr)))
        CFFOutputFile::KeepCopiedTurn(st, m_container.Muxer(), turn);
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
    try {
        BeginCopy();
    } catch (const CBaseException&) {
        if (!m_kernelCopies || !m_kernel->SetsMet())
            throw;
    }
    if (m_kernelCopies && m_kernel->SetsMet())
        BeginWithoutKernel();
}

void CFFLosslessCopy::BeginWithoutKernel()
{
    // What was written is given up; the copy begins again from the file's
    // start, reading and writing every byte itself.
    if (m_out)
        m_out->End(false);
    m_out.reset();
    m_clip.reset();
    m_kernel.reset();
    m_kernelCopies = false;
    m_setsInPictures = true;
    m_queue.clear();
    m_streams.clear();
    m_offset = 0;
    m_writtenMs = 0;
    m_encodedMs = 0;
    m_endedEncoded = false;
    BeginCopy();
}

void CFFLosslessCopy::BeginCopy()
{
    if (!m_container.Muxer())
        Check();
    if (m_firstClip)
        m_clip = std::move(m_firstClip);
    else
        m_clip.reset(new CFFCopyClip(m_clips[0], m_target.exact, m_kernel.get(), Opened(m_clips[0].path)));
    m_kernelCopies = CopiesInKernel();
    // Where the check read too far ahead in the clip to keep what it read,
    // the copy reads it again from where it was opened.
    if (m_clip->ReadAheadLost() || (m_kernelCopies && !m_clip->ReadsThrough(m_kernel.get()))) {
        if (m_kernelCopies && !m_clip->ReadsThrough(m_kernel.get())) {
            const CKernelSampleCopy* opened = Opened(m_clips[0].path);
            m_kernel = m_kernel ? m_kernel->Again()
                       : opened ? opened->Again()
                                : std::make_unique<CKernelSampleCopy>(m_clips[0].path);
        }
        m_clip.reset(new CFFCopyClip(m_clips[0], m_target.exact, m_kernel.get(), Opened(m_clips[0].path)));
    }
    // H.264 pictures carrying sets of their own are renumbered by the
    // ordinary copy: the kernel's copy checks each picture's as it reads it.
    if (m_kernelCopies && m_videoCodec == AV_CODEC_ID_H264 && m_target.exact)
        m_kernel->CheckSets(m_clip->VideoIndex(),
                            NalForm::ParameterSets(m_clip->Input()->streams[m_clip->VideoIndex()]->codecpar));
    if (m_kernelCopies)
        m_clip->LeaveSamplesUnread();
    WatchEncoding();
    m_clip->SetLastOfOutput(m_clips.size() == 1);
    m_clip->SetOnlyClipOfOutput(m_clips.size() == 1);
    std::vector<const CKernelSampleCopy*> opened;
    for (const CopyClipRange& range : m_clips)
        opened.push_back(Opened(range.path));
    m_seamsAhead = CSeamsAhead::For(m_clips, m_target.exact, std::move(opened));
    m_clip->SetSeams(m_seamsAhead.get(), false);
    m_clip->SetHidesStart(ContainerRules::KeepsEditLists(m_container.Muxer()->name));
    m_nextClip = 1;
    m_written.assign(1, ClipWritten{});
    m_measures.clear();
    m_trackMeasures.clear();
    // The first packets are read before the header: where the clip's first
    // picture lies is known then, for its timecode.
    if (!m_clip->Next(m_queue)) {
        // No picture in the first clip's range: the copy can't keep it.
        QuentaBased::Failure notKept{FailureKind::ClipsNotKept, {}};
        const AVStream* video = m_clip->Input()->streams[m_clip->VideoIndex()];
        NameNotKept(notKept, 0, *m_clip, CopiedTracks::CodecName(video->codecpar->codec_id));
        throw CBaseException(QB_ERR_MEDIA, QuentaBased::FailureMessage(notKept), __LINE__, __FILE__);
    }
    AVFormatContext* in = m_clip->Input();
    m_out.reset(new CFFOutputFile(m_target.path, nullptr, m_container.Muxer()->name, m_target.extension));
    if (m_kernelCopies)
        m_out->WriteThrough(m_kernel->Output(m_target.path));
    const std::string muxer = m_container.Muxer()->name;
    // A CRC-32 element in every Matroska cluster costs the copy as much time
    // as the rest of its writing, and players don't read them: the copy
    // writes none, as mkvmerge writes none.
    if (ContainerRules::WritesClusterChecksums(muxer))
        m_out->SetOptions({{"write_crc32", "0"}});
    m_editLists = ContainerRules::KeepsEditLists(muxer);
    m_heldPicture.reset();
    m_firstPictureDts = m_firstPicturePts = m_picturesEnd = AV_NOPTS_VALUE;
    m_holdsLastPicture = false;
    m_soundCounted = !ContainerRules::StatesFrameTimes(muxer);
    av_dict_copy(&m_out->Context()->metadata, in->metadata, 0);
    m_map.assign(in->nb_streams, -1);
    m_map[m_clip->VideoIndex()] = static_cast<int>(m_streams.size());
    AddStream(in->streams[m_clip->VideoIndex()]);
    // The clip's chosen sound comes first and plays by default; the other
    // sound tracks and the subtitles follow where the container holds them.
    auto add = [&](int source, bool chosen) {
        if (!m_container.Holds(in->streams[source]->codecpar->codec_id))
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
    for (int index : m_clip->SoundAndSubtitleIndexes())
        add(index, index == m_clip->AudioIndex());
    if (m_clip->AudioIndex() >= 0)
        m_soundOut = m_map[m_clip->AudioIndex()];
    for (int d : m_clip->DataIndexes()) {
        if (m_container.DataTrackWay(in, d, m_clip->VideoIndex()) != CCopyTarget::DataWay::Copied)
            continue;
        m_map[d] = static_cast<int>(m_streams.size());
        AddStream(in->streams[d]);
    }
    for (unsigned t = 0; m_laterTracks && t < m_laterTracks->nb_streams; ++t)
        AddStream(m_laterTracks->streams[t]);
    Solvane::KeepAttachedFiles(m_out->Context(), m_attachedFiles);
    MakeForms();
    m_chapters.WriteTo(m_out->Context());
    m_setIds.reset();
    // A copy in the kernel was found to carry no sets in its pictures: the
    // description's sets are all there are, under their own ids. A clip
    // with an out-point may end with pictures encoded again in either cut.
    const bool encodes = m_clips.size() > 1 || m_target.exact || !m_clip->ReachesSourceEnd();
    if (m_videoCodec == AV_CODEC_ID_H264 && m_editLists && encodes && !m_kernelCopies) {
        const AVCodecParameters* video = m_out->Context()->streams[m_streams[0].index]->codecpar;
        m_setIds.reset(new CH264SetIds(m_startCodes ? 0 : NalForm::LengthSize(video)));
        m_setIds->Describe(NalForm::ParameterSets(video));
    }
    m_idrIds.reset();
    if (m_videoCodec == AV_CODEC_ID_H264 && !m_kernelCopies) {
        const AVCodecParameters* video = m_out->Context()->streams[m_streams[0].index]->codecpar;
        m_idrIds.reset(new CH264IdrIds(m_startCodes ? 0 : NalForm::LengthSize(video)));
        m_idrIds->Describe(NalForm::ParameterSets(video));
    }
    m_out->Begin();
}

void CFFLosslessCopy::OpenClip(size_t index)
{
    if (index < m_checkedClips.size() && m_checkedClips[index])
        m_clip = std::move(m_checkedClips[index]);
    else
        m_clip.reset(new CFFCopyClip(m_clips[index], m_target.exact, nullptr, Opened(m_clips[index].path)));
    m_written.emplace_back();
    WatchEncoding();
    m_clip->SetLastOfOutput(index + 1 == m_clips.size());
    if (m_seamsAhead) {
        m_seamsAhead->Reached(index);
        m_clip->SetSeams(m_seamsAhead.get(), false);
    }
    AVFormatContext* in = m_clip->Input();
    AVFormatContext* out = m_out->Context();
    m_map.assign(in->nb_streams, -1);
    m_map[m_clip->VideoIndex()] = 0;
    m_clip->SetParameterSetsAtStart(m_endedEncoded ||
                                    CopiedTracks::Header(in->streams[m_clip->VideoIndex()]->codecpar) != m_videoHeader);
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
    for (int index : m_clip->SoundAndSubtitleIndexes())
        place(index);
    for (int d : m_clip->DataIndexes())
        if (m_container.DataTrackWay(in, d, m_clip->VideoIndex()) == CCopyTarget::DataWay::Copied)
            place(d);
    MakeForms();
}

void CFFLosslessCopy::WatchEncoding()
{
    // Pictures a cut encodes again take a while before the first of them is
    // written: the output counts as reached as far as their encoding got.
    const int64_t offsetMs = m_streams.empty() ? 0 : av_rescale_q(m_offset, m_streams[0].timeBase, AVRational{1, 1000});
    m_clip->OnEncodedPicture([this, offsetMs](int64_t ms) {
        m_encodedMs = std::max(m_encodedMs, offsetMs + ms);
        if (m_onProgress)
            m_onProgress();
    });
}

void CFFLosslessCopy::MakeForms()
{
    m_forms.clear();
    AVFormatContext* in = m_clip->Input();
    OutputForm form;
    form.startCodes = m_startCodes;
    form.adts = StartCodesIn(m_container.Muxer());
    for (size_t s = 0; s < m_map.size(); ++s) {
        if (m_map[s] >= 0)
            m_forms[static_cast<int>(s)] = CBitstreamEdit::For(in->streams[s]->codecpar, form);
    }
}

void CFFLosslessCopy::EndClip()
{
    const AVRational tb = m_clip->Input()->streams[m_clip->VideoIndex()]->time_base;
    m_offset += av_rescale_q(m_clip->VideoEnd(), tb, m_streams[0].timeBase);
    m_endedEncoded = m_clip->EndsEncoded();
    m_soundGivenMs = SoundGivenMs();
    m_clipSoundFirstMs = m_clipSoundEndMs = INT64_MIN;
    for (OutStream& o : m_streams)
        o.soundShift = INT64_MIN;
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
    bool more = true;
    try {
        more = StepCopy();
    } catch (const CBaseException&) {
        if (!m_kernelCopies || !m_kernel->SetsMet())
            throw;
    }
    if (m_kernelCopies && m_kernel->SetsMet()) {
        BeginWithoutKernel();
        return true;
    }
    return more;
}

bool CFFLosslessCopy::StepCopy()
{
    if (!m_out)
        QB_FAULT(QB_ERR_UNEXPECTED, "a step of a lossless output not begun");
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
    if (m_idrIds && m_map[source] == 0) {
        const std::string renumbered = m_idrIds->Rewrite(packet->data, packet->size);
        if (!renumbered.empty()) {
            FF::PacketPtr rewritten = WithBytesInstead(*packet, renumbered);
            rewritten->stream_index = packet->stream_index;
            packet = std::move(rewritten);
        }
    }
    OutStream& o = m_streams[m_map[source]];
    const AVRational from = m_clip->Input()->streams[source]->time_base;
    const AVRational ms{1, 1000};
    ClipWritten& written = m_written.back();
    // Where the clip read the packet, on its own clock.
    const int64_t read = packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts;
    const int64_t readMs = read == AV_NOPTS_VALUE ? INT64_MIN : av_rescale_q(read, from, ms);
    const bool chosen = source == m_clip->AudioIndex();
    const size_t out = static_cast<size_t>(m_map[source]);
    // On the output's clock, after the clips before.
    av_packet_rescale_ts(packet.get(), from, o.timeBase);
    const int64_t offset = av_rescale_q(m_offset, m_streams[0].timeBase, o.timeBase);
    if (packet->pts != AV_NOPTS_VALUE)
        packet->pts += offset;
    if (packet->dts != AV_NOPTS_VALUE)
        packet->dts += offset;
    if (packet->dts == AV_NOPTS_VALUE)
        packet->dts = packet->pts;
    if (m_map[source] == 0 && packet->pts != AV_NOPTS_VALUE) {
        const int64_t atMs = av_rescale_q(packet->pts, o.timeBase, ms);
        written.firstPictureReadMs = std::min(written.firstPictureReadMs, readMs);
        ++written.pictures;
        written.firstPictureMs = std::min(written.firstPictureMs, atMs);
        written.lastPictureMs = std::max(written.lastPictureMs, atMs);
    }
    if (o.type == AVMEDIA_TYPE_AUDIO) {
        // Sound frames kept whole over a cut overlap the ones before them.
        // At a clip's first sound frame: one overlapped by more than half
        // of it is left out, else the clip's sound moves on by what
        // overlaps, so each clip's sound stays within half a frame of where
        // its pictures put it however many clips come before it. A gap of
        // half a frame or more after the clip before is filled with whole
        // frames of silence, the clip's sound moved to where they end (by
        // half a frame at most); where the codec has no encoder, the gap is
        // left as the times state it. Times the clip's own sound repeats
        // stay as they are.
        if (o.soundShift == INT64_MIN) {
            const int64_t overlap = o.lastEnd != INT64_MIN && packet->dts < o.lastEnd ? o.lastEnd - packet->dts : 0;
            if (2 * overlap > std::max<int64_t>(packet->duration, 1))
                return;
            o.soundShift = overlap;
            const int64_t played = std::max(o.lastEnd, o.playedEnd);
            const int64_t gap = o.lastDts != INT64_MIN && packet->dts > played ? packet->dts - played : 0;
            if (2 * gap >= std::max<int64_t>(packet->duration, 1) || (m_soundCounted && gap > 0))
                o.soundShift = FillWithSilence(m_map[source], source, *packet);
            SoundWritten& first = written.sound[m_map[source]];
            if (chosen)
                written.soundOut = m_map[source];
            first.firstMs = av_rescale_q(packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts, o.timeBase, ms);
            first.firstReadMs = readMs;
            first.frameMs = av_rescale_q(packet->duration, o.timeBase, ms);
        }
        SoundWritten& track = written.sound[m_map[source]];
        track.longestMs = std::max(track.longestMs, av_rescale_q(packet->duration, o.timeBase, ms));
        ++track.packets;
        track.times.push_back(av_rescale_q(packet->pts != AV_NOPTS_VALUE ? packet->pts : packet->dts, o.timeBase, ms));
        packet->dts += o.soundShift;
        if (packet->pts != AV_NOPTS_VALUE)
            packet->pts += o.soundShift;
        o.lastEnd = packet->dts + std::max<int64_t>(packet->duration, 1);
        // A frame plays whole however short its stated duration (a clip's
        // last, cut to its pictures' end).
        const AVCodecParameters* par = m_clip->Input()->streams[source]->codecpar;
        const int samples = av_get_audio_frame_duration2(const_cast<AVCodecParameters*>(par), packet->size);
        o.playedEnd = samples > 0 && par->sample_rate > 0
                          ? packet->dts + av_rescale_q(samples, AVRational{1, par->sample_rate}, o.timeBase)
                          : o.lastEnd;
    } else if (o.lastDts != INT64_MIN && packet->dts < o.lastDts) {
        // (A repeated time is put on by the output, in its own clock.)
        packet->dts = o.lastDts + 1;
        if (packet->pts != AV_NOPTS_VALUE && packet->pts < packet->dts)
            packet->pts = packet->dts;
    }
    // What the output shows of the sound: an edit list hides what lies
    // before its start.
    if (m_map[source] == m_soundOut && packet->pts != AV_NOPTS_VALUE && packet->pts >= 0) {
        const int64_t fromMs = av_rescale_q(packet->pts, o.timeBase, AVRational{1, 1000});
        const int64_t toMs =
            av_rescale_q(packet->pts + std::max<int64_t>(packet->duration, 0), o.timeBase, AVRational{1, 1000});
        m_clipSoundFirstMs = m_clipSoundFirstMs == INT64_MIN ? fromMs : std::min(m_clipSoundFirstMs, fromMs);
        m_clipSoundEndMs = std::max(m_clipSoundEndMs, toMs);
    }
    o.lastDts = packet->dts;
    if (o.type == AVMEDIA_TYPE_VIDEO && packet->pts != AV_NOPTS_VALUE)
        m_writtenMs = std::max(m_writtenMs, av_rescale_q(packet->pts, o.timeBase, AVRational{1, 1000}));
    if (o.type == AVMEDIA_TYPE_AUDIO || o.type == AVMEDIA_TYPE_SUBTITLE) {
        written.packetsOn.resize(std::max(written.packetsOn.size(), m_streams.size()));
        ++written.packetsOn[out];
    }
    HandOver(m_map[source], packet.get());
}

void CFFLosslessCopy::HandOver(int out, AVPacket* packet)
{
    OutStream& o = m_streams[static_cast<size_t>(out)];
    packet->stream_index = o.index;
    packet->pos = -1;
    ++o.packets;
    const bool timed = packet->pts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE;
    if (out == 0 && timed && m_firstPictureDts == AV_NOPTS_VALUE) {
        m_firstPictureDts = packet->dts;
        m_firstPicturePts = packet->pts;
        // Only a start encoded again is decoded when it is shown by our
        // doing; a copied start keeps its source's times, as a stream copy
        // does, its last picture's too.
        m_holdsLastPicture = m_editLists && !m_kernelCopies && m_clip && m_clip->StartsEncoded();
    }
    if (out != 0 || !m_holdsLastPicture || !timed) {
        m_out->Write(packet, o.timeBase);
        return;
    }
    const int64_t end = packet->pts + std::max<int64_t>(packet->duration, 0);
    m_picturesEnd = m_picturesEnd == AV_NOPTS_VALUE ? end : std::max(m_picturesEnd, end);
    FF::PacketPtr held = FF::MakePacket();
    av_packet_move_ref(held.get(), packet);
    std::swap(held, m_heldPicture);
    if (held)
        m_out->Write(held.get(), o.timeBase);
}

void CFFLosslessCopy::HandOverLastPicture()
{
    if (!m_heldPicture)
        return;
    // The container's length of the pictures is the span of their decoding
    // times, its last packet's duration included; what it shows, the span
    // of their showing times. Where the first picture, encoded again, is
    // decoded when it is shown and the last ones ahead of it (a copied
    // group's), the last packet is decoded later, by its showing time at
    // most, and lasts to the pictures' end: else the track would state a
    // length short by that lead.
    const FF::PacketPtr held = std::move(m_heldPicture);
    AVPacket* last = held.get();
    const int64_t shown = m_picturesEnd - m_firstPicturePts;
    const int64_t decoded = last->dts + std::max<int64_t>(last->duration, 0) - m_firstPictureDts;
    if (m_firstPictureDts == m_firstPicturePts && shown > decoded) {
        const int64_t dts = std::max(last->dts, std::min(last->pts, last->dts + shown - decoded));
        last->duration = m_firstPictureDts + shown - dts;
        last->dts = dts;
    }
    m_out->Write(last, m_streams[0].timeBase);
}

void CFFLosslessCopy::End(bool success)
{
    if (!m_out)
        return;
    if (success)
        HandOverLastPicture();
    m_heldPicture.reset();
    m_out->End(success);
    if (m_kernelCopies && success)
        m_kernel->Finish();
    // The description lists the sets of every encoder's pictures; a file
    // laid out otherwise keeps the first clip's, and its pictures still
    // carry their own.
    if (success && m_setIds && m_setIds->Grown())
        DescribeH264Sets(m_target.path, m_setIds->SequenceSets(), m_setIds->PictureSets());
    if (success && !m_kernelCopies)
        MeasureWritten();
    else if (success)
        CheckTracksHeld(ListHeld());
    if (success)
        m_readBack = 1.0;
}

// A sound stream of the clip as the copy is to keep it, from its source's
// own times before anything is written. Its pictures start where the copy
// starts (`keptFrom`; the picture shown at the in-point where it cuts
// exactly). Its sound starts there too: a frame over the cut is kept whole,
// and a clip taken from its source's start keeps sound that starts before
// its first picture, as a stream copy does, unless it starts at a key
// picture past that start. The sound ends where the pictures do, or at its
// own end where that comes first or the output's last clip runs to its
// source's end.
CFFLosslessCopy::PlannedSound CFFLosslessCopy::PlanSound(const CFFCopyClip& clip, int index, const CopyClipRange& range,
                                                         int64_t keptFrom, bool exact, bool last)
{
    PlannedSound plan;
    int64_t soundFrom = 0, soundTo = 0;
    if (keptFrom < 0 || index < 0 || !clip.SoundSpanMs(index, &soundFrom, &soundTo))
        return plan;
    const int64_t shown = clip.InPointPictureMs();
    const bool cutsExactly = exact && !clip.LacksSeamEncoder();
    const int64_t firstPicture = cutsExactly ? shown : keptFrom;
    const bool fromStart = range.startMs <= 0 && firstPicture <= shown;
    const int64_t from = fromStart ? soundFrom : std::max(soundFrom, firstPicture);
    plan.toOwnEnd = (last && clip.ReachesSourceEnd()) || soundTo < clip.PicturesEndMs();
    const int64_t to = plan.toOwnEnd ? soundTo : clip.PicturesEndMs();
    plan.known = true;
    plan.offsetMs = from - firstPicture;
    plan.spanMs = std::max<int64_t>(0, to - from);
    return plan;
}

// The clip's subtitle cues the copy keeps are its source's that overlap its
// range: from its first picture (a clip from its source's start keeps those
// before it, as a stream copy does) to where its pictures surely end, or to
// the source's end for the output's last clip that runs there. A cue on
// screen at an in-point starts with the clip.
std::vector<CFFLosslessCopy::PlannedTrack>
CFFLosslessCopy::PlanTracks(const CFFCopyClip& clip, const CopyClipRange& range, int64_t keptFrom, bool last) const
{
    std::vector<PlannedTrack> tracks;
    const AVFormatContext* in = clip.Input();
    auto plan = [&](int index) {
        const AVCodecParameters* par = in->streams[index]->codecpar;
        if (index == clip.AudioIndex() || m_container.Holds(par->codec_id))
            tracks.push_back({index, index == clip.AudioIndex(), par->codec_type, par->codec_id, {}, {}});
    };
    for (int index : clip.SoundAndSubtitleIndexes())
        plan(index);
    const bool toOwnEnd = last && clip.ReachesSourceEnd();
    bool cues = false;
    for (PlannedTrack& t : tracks) {
        if (t.type == AVMEDIA_TYPE_AUDIO)
            t.sound = PlanSound(clip, t.source, range, keptFrom, m_target.exact, last);
        cues = cues || t.type == AVMEDIA_TYPE_SUBTITLE;
    }
    if (!cues || keptFrom < 0)
        return tracks;
    const int64_t shown = clip.InPointPictureMs();
    const int64_t firstPicture = m_target.exact && !clip.LacksSeamEncoder() ? shown : keptFrom;
    const bool fromStart = range.startMs <= 0 && firstPicture <= shown;
    const int64_t keptTo = toOwnEnd ? INT64_MAX : clip.KeptToMs();
    for (const SourceCue& cue : clip.SubtitleCues(keptTo)) {
        if (!fromStart && cue.toMs <= firstPicture)
            continue;
        const int64_t at = range.startMs > 0 ? std::max(cue.fromMs, firstPicture) : cue.fromMs;
        for (PlannedTrack& t : tracks) {
            if (t.source == cue.index)
                t.cuesMs.push_back(at - firstPicture);
        }
    }
    return tracks;
}

void CFFLosslessCopy::MeasureWritten()
{
    m_measures.clear();
    m_trackMeasures.clear();
    std::vector<HeldTrack> held = ReadHeld();
    const std::vector<size_t> place = CheckTracksHeld(held);
    std::vector<int64_t>& pictures = held[place[0]].times;
    // A container may move every time by the same amount (a transport
    // stream's start): the first picture says by how much.
    int64_t writtenFirst = INT64_MAX, writtenLast = INT64_MIN;
    for (const ClipWritten& w : m_written) {
        writtenFirst = std::min(writtenFirst, w.firstPictureMs);
        writtenLast = std::max(writtenLast, w.lastPictureMs);
    }
    // A reader of an AVI counts each stream's frames from the file's start:
    // its first picture lies there whatever time it was written at, the
    // ones after it where their times put them (the muxer pads the gap with
    // empty frames), and its sound frames one after the other from there.
    // The muxer may still have moved every time on (sound primed before the
    // first picture): the last picture says by how much, and the first is
    // taken to have moved with the others.
    const bool counted = !ContainerRules::StatesFrameTimes(m_container.Muxer()->name);
    if (counted && !pictures.empty() && writtenFirst != INT64_MAX) {
        const int64_t heldLast = *std::max_element(pictures.begin(), pictures.end());
        const int64_t shift = pictures.size() > 1 && writtenLast != INT64_MIN ? heldLast - writtenLast : 0;
        *std::min_element(pictures.begin(), pictures.end()) = writtenFirst + shift;
    }
    const int64_t heldFirst = pictures.empty() ? 0 : *std::min_element(pictures.begin(), pictures.end());
    const int64_t moved = writtenFirst == INT64_MAX || pictures.empty() ? 0 : heldFirst - writtenFirst;
    const std::vector<std::vector<int>> tracks = ClipTracks();
    std::vector<SoundHeld> sound = HeldSound(held, place, tracks, counted, moved);
    for (size_t clip = 0; clip < m_written.size(); ++clip) {
        const ClipWritten& w = m_written[clip];
        Moorland::LosslessClipMeasure m;
        m.picturesGiven = w.pictures;
        m.picturesPlanned = clip < m_plannedPictures.size() ? m_plannedPictures[clip] : 0;
        m.pictureMs =
            w.pictures > 1 ? std::max<int64_t>(1, (w.lastPictureMs - w.firstPictureMs) / (w.pictures - 1)) : 40;
        const SoundWritten* chosen = w.Chosen();
        m.soundFrameMs = chosen ? chosen->frameMs : 0;
        // A picture belongs to the clip whose pictures' span holds it, the
        // span's ends rounded by half a picture; a clip that gave none has
        // no span.
        const bool gave = w.pictures > 0;
        const int64_t from = gave ? w.firstPictureMs + moved - m.pictureMs / 2 : 0;
        const int64_t to = gave ? w.lastPictureMs + moved + m.pictureMs / 2 : -1;
        int64_t firstHeld = INT64_MAX;
        for (int64_t t : pictures) {
            if (gave && t >= from && t <= to) {
                ++m.picturesHeld;
                firstHeld = std::min(firstHeld, t);
            }
        }
        const std::vector<int> none;
        const std::vector<int>& clipTracks = clip < tracks.size() ? tracks[clip] : none;
        const std::vector<PlannedTrack>* planned = clip < m_plannedTracks.size() ? &m_plannedTracks[clip] : nullptr;
        // The chosen sound, planned first.
        const bool plansChosen = planned && !planned->empty() && planned->front().chosen && !clipTracks.empty();
        const int track = plansChosen ? clipTracks.front() : -1;
        m.track = track >= 0 ? track + 1 : 0;
        if (chosen && chosen->packets > 0 && chosen->firstMs != INT64_MIN && track >= 0 && sound[track].track) {
            const SoundHeld& s = sound[track];
            if (s.next < s.track->times.size() && firstHeld != INT64_MAX && w.firstPictureMs != INT64_MAX)
                MeasureClipSound(w, *chosen, planned->front().sound, *s.track, s.next, s.oneForOne, firstHeld + s.base,
                                 m);
            else
                m.soundLost = 1;
        }
        // The next clip's span starts at its first picture.
        int64_t end = INT64_MAX;
        if (clip + 1 < m_written.size() && m_written[clip + 1].pictures > 0)
            end = m_written[clip + 1].firstPictureMs + moved - m.pictureMs / 2;
        MeasureOtherTracks(clip, clipTracks, sound, held, place, firstHeld, end, m);
        for (size_t k = 0; k < sound.size() && k < w.packetsOn.size(); ++k)
            sound[k].next += static_cast<size_t>(w.packetsOn[k]);
        m_measures.push_back(m);
    }
}

void CFFLosslessCopy::MeasureOtherTracks(size_t clip, const std::vector<int>& tracks,
                                         const std::vector<SoundHeld>& sound, const std::vector<HeldTrack>& held,
                                         const std::vector<size_t>& place, int64_t zero, int64_t end,
                                         const Moorland::LosslessClipMeasure& clipMeasure)
{
    // Every planned track but the chosen sound, as the file holds it.
    m_trackMeasures.emplace_back();
    if (clip >= m_plannedTracks.size())
        return;
    const std::vector<PlannedTrack>& planned = m_plannedTracks[clip];
    const ClipWritten& w = m_written[clip];
    for (size_t n = 0; n < planned.size() && n < tracks.size(); ++n) {
        const PlannedTrack& p = planned[n];
        const int out = tracks[n];
        if (out < 0 || p.chosen)
            continue;
        Moorland::LosslessClipMeasure m;
        m.picturesGiven = clipMeasure.picturesGiven;
        m.picturesHeld = clipMeasure.picturesHeld;
        m.picturesPlanned = clipMeasure.picturesPlanned;
        m.pictureMs = clipMeasure.pictureMs;
        m.track = out + 1;
        if (p.type == AVMEDIA_TYPE_SUBTITLE) {
            m.stream = 2;
            if (zero != INT64_MAX)
                MeasureClipCues(p, held[place[static_cast<size_t>(out)]], zero, end, m);
            m_trackMeasures.back().push_back(m);
            continue;
        }
        m.stream = 1;
        const auto written = w.sound.find(out);
        const SoundHeld& s = sound[static_cast<size_t>(out)];
        if (written != w.sound.end() && written->second.packets > 0 && written->second.firstMs != INT64_MIN &&
            s.track) {
            m.soundFrameMs = written->second.frameMs;
            if (s.next < s.track->times.size() && zero != INT64_MAX && w.firstPictureMs != INT64_MAX)
                MeasureClipSound(w, written->second, p.sound, *s.track, s.next, s.oneForOne, zero + s.base, m);
            else
                m.soundLost = 1;
        }
        m_trackMeasures.back().push_back(m);
    }
}

void CFFLosslessCopy::MeasureClipCues(const PlannedTrack& planned, const HeldTrack& cues, int64_t zero, int64_t end,
                                      Moorland::LosslessClipMeasure& m)
{
    // The cues the file holds in the clip's span, which starts at its
    // first picture or at its first planned cue where that comes before
    // (one before the pictures, kept as a stream copy keeps it), and each
    // planned cue against the track's cue nearest its place. The track's
    // times are in order (ReadHeld): both are found by halving them, so
    // that a track of many cues is measured in time linear in them.
    const int64_t half = m.pictureMs / 2;
    m.cuesPlanned = static_cast<int64_t>(planned.cuesMs.size());
    int64_t from = zero;
    for (int64_t at : planned.cuesMs)
        from = std::min(from, zero + at);
    const std::vector<int64_t>& times = cues.times;
    m.cuesHeld =
        std::lower_bound(times.begin(), times.end(), end) - std::lower_bound(times.begin(), times.end(), from - half);
    m.cuesHeld = std::max<int64_t>(m.cuesHeld, 0);
    int64_t worst = -1;
    for (int64_t at : planned.cuesMs) {
        const int64_t place = zero + at;
        int64_t drift = INT64_MAX;
        const auto next = std::lower_bound(times.begin(), times.end(), place);
        if (next != times.end())
            drift = *next - place;
        if (next != times.begin() && (drift == INT64_MAX || place - *std::prev(next) <= drift))
            drift = *std::prev(next) - place;
        const int64_t off = drift == INT64_MAX ? INT64_MAX : std::llabs(drift);
        if (off > worst) {
            worst = off;
            m.cuePlannedMs = at;
            m.cueDriftMs = drift;
        }
    }
}

std::vector<std::vector<int>> CFFLosslessCopy::ClipTracks() const
{
    // As OpenClip places a later clip's tracks, and as the first clip's
    // made the output's: each on the next output stream of its codec not
    // taken by the clip's tracks before it.
    std::vector<std::vector<int>> tracks;
    const AVFormatContext* out = m_out->Context();
    for (const std::vector<PlannedTrack>& planned : m_plannedTracks) {
        std::vector<bool> taken(m_streams.size(), false);
        std::vector<int> placed;
        for (const PlannedTrack& p : planned) {
            int track = -1;
            for (size_t k = 1; p.codec != AV_CODEC_ID_NONE && track < 0 && k < m_streams.size(); ++k) {
                if (!taken[k] && m_streams[k].type == p.type &&
                    out->streams[m_streams[k].index]->codecpar->codec_id == p.codec)
                    track = static_cast<int>(k);
            }
            if (track >= 0)
                taken[static_cast<size_t>(track)] = true;
            placed.push_back(track);
        }
        tracks.push_back(placed);
    }
    return tracks;
}

std::vector<CFFLosslessCopy::SoundHeld> CFFLosslessCopy::HeldSound(std::vector<HeldTrack>& held,
                                                                   const std::vector<size_t>& place,
                                                                   const std::vector<std::vector<int>>& tracks,
                                                                   bool counted, int64_t moved) const
{
    std::vector<SoundHeld> sound(m_streams.size());
    for (size_t k = 1; k < m_streams.size(); ++k) {
        if (m_streams[k].type != AVMEDIA_TYPE_AUDIO)
            continue;
        SoundHeld& s = sound[k];
        s.track = &held[place[k]];
        s.track->TimeSound(m_out->Context()->streams[m_streams[k].index]->codecpar->sample_rate);
        const std::vector<int64_t>& times = s.track->times;
        // Sound with priming samples is shown from past them: the container
        // may state its first packet earlier by as much (an edit list). No
        // more of a move of the whole sound than that is the container's.
        // In an AVI the sound of a clip that starts late against its
        // pictures plays from the file's start (as the ffmpeg program's copy
        // of it reads back, and as the task's row said before the job);
        // every later clip's must lie where its own pictures put it, which
        // the frames before it, silence filling the gaps, count to.
        size_t before = 0;
        for (size_t clip = 0; clip < m_written.size(); ++clip) {
            const ClipWritten& w = m_written[clip];
            const std::vector<int>& placed = clip < tracks.size() ? tracks[clip] : std::vector<int>();
            const auto written = w.sound.find(static_cast<int>(k));
            if (std::find(placed.begin(), placed.end(), static_cast<int>(k)) != placed.end() &&
                written != w.sound.end() && written->second.packets > 0 && written->second.firstMs != INT64_MIN) {
                const int64_t primingMs = s.track->primingMs + 1;
                const int64_t soundMoved = before < times.size() ? times[before] - written->second.firstMs : 0;
                if (counted || (soundMoved - moved >= -primingMs && soundMoved - moved <= primingMs))
                    s.base = soundMoved - moved;
                break;
            }
            before += k < w.packetsOn.size() ? static_cast<size_t>(w.packetsOn[k]) : 0;
        }
        // Frames read back one for one with the packets written can be told
        // apart; where the reader splits them otherwise (an AVI's chunks of
        // several frames), each clip's first one tells.
        size_t written = 0;
        for (const ClipWritten& w : m_written)
            written += k < w.packetsOn.size() ? static_cast<size_t>(w.packetsOn[k]) : 0;
        s.oneForOne = !counted && written == times.size();
    }
    return sound;
}

void CFFLosslessCopy::MeasureClipSound(const ClipWritten& w, const SoundWritten& s, const PlannedSound& planned,
                                       const HeldTrack& sound, size_t first, bool oneForOne, int64_t zero,
                                       Moorland::LosslessClipMeasure& m) const
{
    const std::vector<int64_t>& sounds = sound.times;
    m.sound = 1;
    m.soundGivenOffsetMs = s.firstMs - w.firstPictureMs;
    // Which of its source's frames the clip's sound starts with, by the
    // clip's own reading of them: how far the planned start lies into it.
    const int64_t read = s.firstReadMs - w.firstPictureReadMs;
    m.soundPlanned = planned.known ? 1 : 0;
    m.soundPlannedOffsetMs = planned.known ? planned.offsetMs : read;
    m.soundPlannedMs = planned.spanMs;
    m.soundPlannedToOwnEnd = planned.toOwnEnd ? 1 : 0;
    m.soundPacketMs = s.longestMs;
    const int64_t into = m.soundPlannedOffsetMs - read;
    // The clip's sound is the next of the sound frames, in the order they
    // were written. Each frame whose time the file states puts the clip's
    // first frame where it lies less how far after it the frame was
    // written: the one furthest from its place tells (in an AVI, counted
    // frame by frame, the first).
    const size_t end = oneForOne ? first + static_cast<size_t>(s.packets) : first + 1;
    int64_t offset = INT64_MIN;
    int64_t lastStart = INT64_MIN;
    size_t own = 0;
    for (size_t at = first; at < end && at < sounds.size(); ++at) {
        if (s.times[at - first] == INT64_MIN)
            continue;
        const int64_t after = s.times[at - first] - s.times.front();
        const int64_t put = sounds[at] - after - zero;
        if (sound.stated[at] && (offset == INT64_MIN || std::llabs(put - read) > std::llabs(offset - read)))
            offset = put;
        lastStart = std::max(lastStart, sounds[at] - zero);
        ++own;
    }
    // A frame lasts as the copy's packets said, else as the frames held
    // follow one another.
    if (m.soundFrameMs <= 0 && own > 1)
        m.soundFrameMs = std::max<int64_t>(1, (lastStart - (sounds[first] - zero)) / static_cast<int64_t>(own - 1));
    const int64_t lastEnd = lastStart == INT64_MIN ? INT64_MIN : lastStart + m.soundFrameMs;
    const int64_t firstFrame = offset != INT64_MIN ? offset : sounds[first] - zero;
    m.soundHeldOffsetMs = firstFrame + into;
    // What the file holds of the clip's own sound from the planned start
    // (a frame kept whole before it is no more of it) to its last frame's
    // end, where its frames are told apart by clip. How far the sound
    // starts into the clip is the source's (one that stores its sound ahead
    // of the pictures shown with it gives none of what lies before a cut).
    // Frames whose times a reader only counts on (a program stream's) tell
    // no length.
    if (oneForOne && lastEnd != INT64_MIN && offset != INT64_MIN)
        m.soundHeldMs = std::max<int64_t>(0, lastEnd - m.soundHeldOffsetMs);
}

int64_t CFFLosslessCopy::FillWithSilence(int out, int source, const AVPacket& first)
{
    OutStream& o = m_streams[out];
    const AVCodecParameters* par = m_out->Context()->streams[o.index]->codecpar;
    const int rate = par->sample_rate;
    if (rate <= 0)
        return 0;
    const AVRational samples{1, rate};
    // The stream's own frames: as its codec counts them, else as long as
    // the packet lasts (a millisecond clock rounds them).
    const AVCodecParameters* given = m_clip->Input()->streams[source]->codecpar;
    int64_t own = av_get_audio_frame_duration2(const_cast<AVCodecParameters*>(given), first.size);
    if (own <= 0)
        own = av_rescale_q(first.duration, o.timeBase, samples);
    if (own <= 0)
        return 0;
    const int64_t from = std::max(o.lastEnd, o.playedEnd);
    const int64_t gap = av_rescale_q(first.dts - from, o.timeBase, samples);
    // Where the sound is counted frame after frame, a gap of less than half
    // a frame is closed too: the clip's sound then follows on where the
    // count puts it, and the counting stays in step seam after seam. Where
    // its times are read, such a gap stays as they state it.
    if (2 * gap < own)
        return m_soundCounted ? from - first.dts : 0;
    const int64_t frame = CSilenceFrames::FrameSamples(par, own);
    if (frame <= 0)
        return 0;
    const int64_t count = (gap + frame / 2) / frame;
    const std::vector<FF::PacketPtr> silence = CSilenceFrames(par, m_target.path).Frames(count * frame);
    // The frames count their times in samples from where the sound before
    // them ends, so that none drifts by the time base's rounding.
    auto at = [&](int64_t sample) { return from + av_rescale_q(sample, samples, o.timeBase); };
    OutputForm form;
    form.adts = StartCodesIn(m_container.Muxer());
    const std::unique_ptr<CBitstreamEdit> edit = CBitstreamEdit::For(given, form);
    // They fill the end of the clip before, as its sound.
    ClipWritten* before = m_written.size() >= 2 ? &m_written[m_written.size() - 2] : nullptr;
    int64_t played = 0;
    for (const FF::PacketPtr& quiet : silence) {
        AVPacket* packet = quiet.get();
        if (edit)
            edit->ToOutputForm(packet);
        const int64_t length = packet->duration;
        packet->pts = packet->dts = at(played);
        packet->duration = at(played + length) - at(played);
        played += length;
        // Silence tells nothing of where the clip's own sound lies.
        if (before) {
            before->packetsOn.resize(std::max(before->packetsOn.size(), m_streams.size()));
            ++before->packetsOn[static_cast<size_t>(out)];
            const auto track = before->sound.find(out);
            if (track != before->sound.end()) {
                ++track->second.packets;
                track->second.times.push_back(INT64_MIN);
            }
        }
        o.lastDts = packet->dts;
        o.lastEnd = o.playedEnd = packet->dts + packet->duration;
        HandOver(out, packet);
    }
    return at(played) - first.dts;
}

std::vector<size_t> CFFLosslessCopy::CheckTracksHeld(const std::vector<HeldTrack>& held) const
{
    const AVFormatContext* out = m_out->Context();
    auto kind = [](AVMediaType type) {
        return type == AVMEDIA_TYPE_VIDEO      ? "video"
               : type == AVMEDIA_TYPE_AUDIO    ? "audio"
               : type == AVMEDIA_TYPE_SUBTITLE ? "subtitle"
                                               : "data";
    };
    std::vector<bool> taken(held.size(), false);
    std::vector<size_t> place;
    for (size_t i = 0; i < m_streams.size(); ++i) {
        const OutStream& o = m_streams[i];
        size_t at = 0;
        while (at < held.size() && (taken[at] || held[at].type != o.type))
            ++at;
        if (at == held.size() || (o.packets > 0 && held[at].packets == 0))
            QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputShort, {"file", m_target.path}, {"missing", "Track"},
                    {"track", std::to_string(i + 1)}, {"stream", kind(o.type)},
                    {"codec", CopiedTracks::CodecName(out->streams[o.index]->codecpar->codec_id)});
        taken[at] = true;
        place.push_back(at);
    }
    // Data tracks beyond the planned ones are the container's own (a
    // timecode track, QuickTime's chapter track); attached files are no track.
    for (size_t at = 0; at < held.size(); ++at) {
        const AVMediaType type = held[at].type;
        if (taken[at] || (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO && type != AVMEDIA_TYPE_SUBTITLE))
            continue;
        QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputLong, {"file", m_target.path}, {"extra", "Track"},
                {"track", std::to_string(at + 1)}, {"stream", kind(type)},
                {"codec", CopiedTracks::CodecName(held[at].codec)});
    }
    return place;
}

const CKernelSampleCopy* CFFLosslessCopy::Opened(const std::string& path)
{
    const auto known = m_opened.find(path);
    if (known != m_opened.end())
        return known->second.get();
    return (m_opened[path] = OpenKernelCopy(path)).get();
}

bool CFFLosslessCopy::CopiesInKernel() const
{
    // A whole clip copied as it is: nothing of its pictures is encoded
    // again or edited, so its samples' bytes go unread from file to file.
    const CopyClipRange& range = m_clips[0];
    if (m_clips.size() != 1 || range.startMs > 0 || !m_clip->ReachesSourceEnd() || m_startCodes ||
        !KernelCopyAllowed() || m_setsInPictures)
        return false;
    AVFormatContext* in = m_clip->Input();
    std::vector<int> kept{m_clip->VideoIndex()};
    auto keep = [&](int index) {
        if (index >= 0 && m_container.Holds(in->streams[index]->codecpar->codec_id))
            kept.push_back(index);
    };
    for (int index : m_clip->SoundAndSubtitleIndexes())
        keep(index);
    const bool renumbers = m_videoCodec == AV_CODEC_ID_H264 && m_target.exact;
    return KernelCopyFits(in, kept, m_container.Muxer(), renumbers, m_kernel ? m_kernel->Descriptor() : -1);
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
