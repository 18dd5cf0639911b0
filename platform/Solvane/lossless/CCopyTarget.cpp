#include "CCopyTarget.h"

#include "ContainerRules.h"
#include "Failure.h"
#include "CopiedTracks.h"
#include "CSilenceFrames.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace Solvane {

using Moorland::ContainerRules;

void SayEachOnce(std::vector<Moorland::LosslessNotice>& notices, const std::string& firstClip)
{
    std::vector<Moorland::LosslessNotice> said;
    for (Moorland::LosslessNotice& notice : notices) {
        const std::string clip = notice.clip.empty() ? firstClip : notice.clip;
        // A late start is said once for its file, at the first part's figure.
        const bool late = notice.kind == Moorland::LosslessNoticeKind::SoundLateNotHeld ||
                          notice.kind == Moorland::LosslessNoticeKind::PicturesLateNotHeld;
        const bool again = std::any_of(said.begin(), said.end(), [&](const Moorland::LosslessNotice& n) {
            return n.kind == notice.kind && n.container == notice.container && n.codec == notice.codec &&
                   n.language == notice.language && (n.clip.empty() ? firstClip : n.clip) == clip &&
                   (late || n.degrees == notice.degrees);
        });
        if (!again)
            said.push_back(std::move(notice));
    }
    notices = std::move(said);
}

CCopyTarget::CCopyTarget(const LosslessTarget& target, const AVFormatContext* firstInput)
{
    std::string name = ContainerRules::MuxerFor(target.format, target.path, target.extension);
    if (name.empty())
        name = ContainerRules::MuxerOfSource(firstInput->iformat->name);
    m_muxer = name.empty() ? nullptr : av_guess_format(name.c_str(), nullptr, nullptr);
    if (!m_muxer)
        QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputContainerUnknown, {"file", target.path});
}

std::string CCopyTarget::Name() const
{
    return ContainerRules::DisplayName(m_muxer->name);
}

bool CCopyTarget::Holds(AVCodecID id) const
{
    return ContainerRules::Holds(m_muxer->name, CopiedTracks::CodecName(id));
}

CCopyTarget::DataWay CCopyTarget::DataTrackWay(const AVFormatContext* in, int index, int video) const
{
    const AVStream* st = in->streams[index];
    if (CopiedTracks::IsChapterTrack(in, st))
        return DataWay::AsChapters;
    // A timecode track names the clip's first picture: the muxer writes
    // one of its own from the picture stream's timecode, which the copy
    // moves on to where the clip starts.
    if (CopiedTracks::IsTimecodeTrack(st)) {
        return ContainerRules::WritesTimecodeTrack(m_muxer->name) && video >= 0 &&
                       av_dict_get(in->streams[video]->metadata, "timecode", nullptr, 0)
                   ? DataWay::ByMuxer
                   : DataWay::LeftOut;
    }
    return ContainerRules::HoldsDataTrack(m_muxer->name, CopiedTracks::CodecName(st->codecpar->codec_id),
                                          st->codecpar->codec_tag)
               ? DataWay::Copied
               : DataWay::LeftOut;
}

std::vector<int> CCopyTarget::PlaceJoinedTracks(const CFFCopyClip& first, const std::vector<AVCodecID>& added,
                                                const CFFCopyClip& clip, const std::string& path,
                                                std::vector<Moorland::LosslessNotice>& notices) const
{
    // The output's sound, subtitle and data tracks in the order
    // CFFLosslessCopy::Begin adds them; a later clip's tracks go, in order,
    // to one of the same codec each (as CFFLosslessCopy::OpenClip places
    // them).
    std::vector<AVCodecID> outputs;
    auto held = [&](const AVFormatContext* in, int index) {
        const AVCodecID id = in->streams[index]->codecpar->codec_id;
        if (Holds(id))
            outputs.push_back(id);
    };
    for (int index : first.SoundAndSubtitleIndexes())
        held(first.Input(), index);
    for (int d : first.DataIndexes())
        if (DataTrackWay(first.Input(), d, first.VideoIndex()) == DataWay::Copied)
            outputs.push_back(first.Input()->streams[d]->codecpar->codec_id);
    outputs.insert(outputs.end(), added.begin(), added.end());
    std::vector<bool> taken(outputs.size(), false);
    std::vector<int> own;
    auto place = [&](int index) {
        const AVCodecID id = clip.Input()->streams[index]->codecpar->codec_id;
        for (size_t o = 0; o < outputs.size(); ++o) {
            if (!taken[o] && outputs[o] == id) {
                taken[o] = true;
                return;
            }
        }
        own.push_back(index);
    };
    auto placeHeld = [&](int index) {
        const AVStream* st = clip.Input()->streams[index];
        if (Holds(st->codecpar->codec_id)) {
            place(index);
            return;
        }
        // The chosen sound is the first clip's codec: the notice about the
        // output's sound names it. Other tracks are named with their clip.
        if (index == clip.AudioIndex())
            return;
        const bool sound = st->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        notices.push_back(
            {sound ? Moorland::LosslessNoticeKind::OtherSoundLeftOut : Moorland::LosslessNoticeKind::SubtitlesLeftOut,
             Name(), CopiedTracks::CodecName(st->codecpar->codec_id), CopiedTracks::Language(st), path, 0});
    };
    for (int index : clip.SoundAndSubtitleIndexes())
        placeHeld(index);
    for (int d : clip.DataIndexes()) {
        const AVStream* st = clip.Input()->streams[d];
        const DataWay way = DataTrackWay(clip.Input(), d, clip.VideoIndex());
        if (way == DataWay::LeftOut)
            notices.push_back({Moorland::LosslessNoticeKind::DataTrackLeftOut, Name(), CopiedTracks::DataTrackKind(st),
                               CopiedTracks::IsTimecodeTrack(st) ? std::string() : CopiedTracks::Language(st), path,
                               0});
        else if (way == DataWay::Copied)
            place(d);
    }
    return own;
}

void CCopyTarget::NoteLateStart(const CFFCopyClip& clip, const CopyClipRange& range,
                                std::vector<Moorland::LosslessNotice>& notices) const
{
    NoteLateStart(clip.Input(), clip.VideoIndex(), clip.AudioIndex(), range, notices);
}

void CCopyTarget::NoteLateStart(AVFormatContext* in, int videoIndex, int audioIndex, const CopyClipRange& range,
                                std::vector<Moorland::LosslessNotice>& notices) const
{
    // An AVI states no stream's start: what starts late in the clip plays
    // from the file's start, as the ffmpeg program's copy writes it.
    if (ContainerRules::StatesFrameTimes(m_muxer->name) || videoIndex < 0 || audioIndex < 0 ||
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
    notices.push_back(
        {late > 0 ? Moorland::LosslessNoticeKind::SoundLateNotHeld : Moorland::LosslessNoticeKind::PicturesLateNotHeld,
         Name(), std::string(), std::string(), range.path, static_cast<int32_t>(std::abs(late))});
}

void CCopyTarget::NoteSoundPastPictures(const CFFCopyClip& clip, const CopyClipRange& range, int64_t keptFromMs,
                                        std::vector<Moorland::LosslessNotice>& notices) const
{
    // The next clip's pictures follow this one's where they end, and its
    // sound with them: what this clip's sound holds after its pictures is
    // cut, as the copy's plan of its sound says. A clip cut before its
    // source's end leaves out what its range does.
    AVFormatContext* in = clip.Input();
    const int video = clip.VideoIndex(), audio = clip.AudioIndex();
    int64_t soundFrom = 0, soundTo = 0;
    if (!clip.ReachesSourceEnd() || keptFromMs < 0 || video < 0 || audio < 0 ||
        audio >= static_cast<int>(in->nb_streams) || !Holds(in->streams[audio]->codecpar->codec_id) ||
        !clip.SoundSpanMs(&soundFrom, &soundTo))
        return;
    const int64_t past = soundTo - std::max(clip.PicturesEndMs(), soundFrom);
    // Less than a picture is no more than a copy's own step.
    const AVRational rate = av_guess_frame_rate(in, in->streams[video], nullptr);
    const int64_t pictureMs = rate.num > 0 && rate.den > 0 ? av_rescale(1000, rate.den, rate.num) : 40;
    if (past <= pictureMs || past > INT32_MAX)
        return;
    notices.push_back({Moorland::LosslessNoticeKind::SoundPastPicturesLeftOut, Name(), std::string(), std::string(),
                       range.path, static_cast<int32_t>(past)});
}

bool CCopyTarget::LeavesSoundGapsUnfilled(const AVCodecParameters* sound) const
{
    if (ContainerRules::StatesFrameTimes(m_muxer->name) || !sound || !Holds(sound->codec_id))
        return false;
    int64_t frame = av_get_audio_frame_duration2(const_cast<AVCodecParameters*>(sound), 0);
    if (frame <= 0)
        frame = sound->frame_size;
    return CSilenceFrames::FrameSamples(sound, frame) <= 0;
}

void CCopyTarget::RefuseUnfilledSoundGaps(const AVCodecParameters* sound, const std::vector<ClipSoundSpan>& spans,
                                          const std::vector<CopyClipRange>& ranges) const
{
    int64_t frame = av_get_audio_frame_duration2(const_cast<AVCodecParameters*>(sound), 0);
    if (frame <= 0)
        frame = sound->frame_size;
    // A gap under half a frame the copy closes, moving the next clip's
    // sound on to the frames before it.
    const double halfFrameMs = frame > 0 && sound->sample_rate > 0 ? 500.0 * double(frame) / sound->sample_rate : 0;
    // The gap since the sound last written ended, once there is sound.
    int64_t unstated = 0;
    bool soundBefore = false;
    for (size_t i = 0; i < spans.size() && i < ranges.size(); ++i) {
        const ClipSoundSpan& clip = spans[i];
        if (!clip.sound) {
            // Where a clip's sound is not known, nothing is told of it.
            unstated = 0;
            soundBefore = false;
            continue;
        }
        const int64_t from = std::max(clip.soundFromMs, clip.picturesFromMs);
        const int64_t to = std::min(clip.soundToMs, clip.picturesToMs);
        if (to <= from) {
            unstated += soundBefore ? std::max<int64_t>(0, clip.picturesToMs - clip.picturesFromMs) : 0;
            continue;
        }
        unstated += from - clip.picturesFromMs;
        if (soundBefore && unstated > 0 && double(unstated) >= halfFrameMs) {
            const std::string codec = CopiedTracks::CodecName(sound->codec_id);
            char early[32];
            snprintf(early, sizeof early, "%.2f", unstated / 1000.0);
            QB_FAIL(QB_ERR_MEDIA, FailureKind::ContainerRefusesCodec, {"container", Name()}, {"codec", codec},
                    {"stream", "audio"}, {"clip", std::to_string(i + 1)}, {"file", ranges[i].path}, {"early", early},
                    {"containers", ContainerRules::ContainersHolding(codec)});
        }
        soundBefore = true;
        unstated = clip.picturesToMs - to;
    }
}

void CCopyTarget::NoteFirstClipLeftOut(const CFFCopyClip& clip, const std::string& path,
                                       std::vector<Moorland::LosslessNotice>& notices) const
{
    AVFormatContext* in = clip.Input();
    // Kept only as a tag (Matroska has no display matrix), players other
    // than ours show a turned phone clip on its side.
    const int turn = StreamTurn(in->streams[clip.VideoIndex()]);
    const ContainerRules::TurnKept turnKept = ContainerRules::KeepsTurn(m_muxer->name);
    if (turn != 0 && turnKept == ContainerRules::TurnKept::AsTag)
        notices.push_back({Moorland::LosslessNoticeKind::TurnKeptAsTag, Name()});
    if (clip.AudioIndex() >= 0) {
        const AVCodecID audio = in->streams[clip.AudioIndex()]->codecpar->codec_id;
        if (!Holds(audio))
            notices.push_back({Moorland::LosslessNoticeKind::SoundLeftOut, Name(), CopiedTracks::CodecName(audio)});
    }
    for (int a : clip.OtherAudioIndexes()) {
        const AVCodecID audio = in->streams[a]->codecpar->codec_id;
        if (!Holds(audio))
            notices.push_back({Moorland::LosslessNoticeKind::OtherSoundLeftOut, Name(), CopiedTracks::CodecName(audio),
                               CopiedTracks::Language(in->streams[a])});
    }
    for (int s : clip.SubtitleIndexes()) {
        const AVCodecID sub = in->streams[s]->codecpar->codec_id;
        if (!Holds(sub))
            notices.push_back({Moorland::LosslessNoticeKind::SubtitlesLeftOut, Name(), CopiedTracks::CodecName(sub),
                               CopiedTracks::Language(in->streams[s])});
    }
    for (int d : clip.DataIndexes()) {
        const AVStream* st = in->streams[d];
        if (DataTrackWay(in, d, clip.VideoIndex()) == DataWay::LeftOut)
            notices.push_back({Moorland::LosslessNoticeKind::DataTrackLeftOut, Name(), CopiedTracks::DataTrackKind(st),
                               CopiedTracks::IsTimecodeTrack(st) ? std::string() : CopiedTracks::Language(st)});
    }
    // A container that keeps no turn (a transport stream, an AVI) plays a
    // phone's clip unturned.
    if (turn != 0 && turnKept == ContainerRules::TurnKept::Not)
        notices.push_back({Moorland::LosslessNoticeKind::TurnLeftOut, Name(), std::string(), std::string(), path,
                           ((turn % 360) + 360) % 360});
}

void CCopyTarget::KeepAttachedFiles(const AVFormatContext* in, const std::string& path,
                                    std::vector<AttachedFileCopy>& kept,
                                    std::vector<Moorland::LosslessNotice>& notices) const
{
    const bool held = MuxerHoldsAttachedFiles(m_muxer);
    for (AttachedFileCopy& file : AttachedFilesOf(in)) {
        if (HoldsAttachedFile(kept, file))
            continue;
        if (!held) {
            // Named once, however many clips carry it.
            const bool named = std::any_of(notices.begin(), notices.end(), [&](const Moorland::LosslessNotice& n) {
                return n.kind == Moorland::LosslessNoticeKind::AttachedFileLeftOut && n.codec == file.name;
            });
            if (!named)
                notices.push_back(
                    {Moorland::LosslessNoticeKind::AttachedFileLeftOut, Name(), file.name, std::string(), path, 0});
            continue;
        }
        kept.push_back(std::move(file));
    }
}

} // namespace Solvane
