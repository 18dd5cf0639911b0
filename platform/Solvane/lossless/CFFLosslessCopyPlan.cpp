// The lossless copy's decisions as the task's plan carries them from its
// check to its job, and the copy made from them without a check.

#include "CFFLosslessCopy.h"

#include "CBaseException.h"
#include "FFErrors.h"
#include "Failure.h"

#include <algorithm>

namespace Solvane {

namespace {

// The planned track kinds of the plan's text.
constexpr int32_t kPlannedSound = 1;
// TakePlan reads each kind other than kPlannedSound as subtitles, so a further kind needs a change
// on both sides.
constexpr int32_t kPlannedSubtitles = 2;

// A clip whose file no longer holds what its plan keeps of it is not the
// clip the plan was made of.
[[noreturn]] void RefusePlannedClip(const std::string& path)
{
    // Thrown as SourceChanged with the clip's path. It never returns, so callers use the stream or
    // file they looked up without another test.
    QB_FAIL(QB_ERR_MEDIA, FailureKind::SourceChanged, {"file", path}, {"checked", "1"});
}

// The clip's stream `index` where it is one of `kind` and codec `codec`
// ("" any codec); the clip is refused otherwise.
const AVStream* PlannedStreamOf(const AVFormatContext* in, int32_t index, AVMediaType kind, const std::string& codec,
                                const std::string& path)
{
    // The negative test comes first because -1 cast to unsigned would be a huge index. With three
    // streams, indexes 0 to 2 pass and 3 is refused.
    if (index < 0 || static_cast<unsigned>(index) >= in->nb_streams)
        RefusePlannedClip(path);
    const AVStream* st = in->streams[index];
    // AVMEDIA_TYPE_UNKNOWN stands for any kind here. Later tracks are asked for that way and with
    // no codec, so for them the index range is the whole check.
    const bool ofKind = kind == AVMEDIA_TYPE_UNKNOWN || st->codecpar->codec_type == kind;
    if (!ofKind || (!codec.empty() && codec != avcodec_get_name(st->codecpar->codec_id)))
        RefusePlannedClip(path);
    return st;
}

} // namespace

// Flattens the per-clip track lists into one list in which each track carries its clip's index.
// TakePlan sorts them back by that index and keeps their order within a clip.
Moorland::PlannedCopy CFFLosslessCopy::Planned() const
{
    Moorland::PlannedCopy plan;
    plan.known = true;
    plan.lengthMs = m_lengthMs;
    plan.picturesMs = m_picturesMs;
    plan.startCodes = m_startCodes ? 1 : 0;
    plan.clipPictures = m_plannedPictures;
    for (size_t clip = 0; clip < m_plannedTracks.size(); ++clip) {
        for (const PlannedTrack& t : m_plannedTracks[clip]) {
            Moorland::PlannedCopyTrack planned;
            planned.clip = static_cast<int32_t>(clip);
            planned.stream = t.source;
            planned.chosen = t.chosen ? 1 : 0;
            planned.kind = t.type == AVMEDIA_TYPE_AUDIO ? kPlannedSound : kPlannedSubtitles;
            // The codec travels as FFmpeg's name for it, and PlannedStreamOf compares that name
            // with the one of the stream it finds in the reopened file.
            planned.codec = avcodec_get_name(t.codec);
            planned.soundKnown = t.sound.known ? 1 : 0;
            planned.soundToOwnEnd = t.sound.toOwnEnd ? 1 : 0;
            planned.soundOffsetMs = t.sound.offsetMs;
            planned.soundSpanMs = t.sound.spanMs;
            planned.cuesMs = t.cuesMs;
            plan.tracks.push_back(std::move(planned));
        }
    }
    plan.laterTracks = m_keptParts.laterTracks;
    plan.attachedFiles = m_keptParts.attachedFiles;
    plan.chapters = m_chapters.Planned();
    return plan;
}

// Rebuilds the copy's state from a plan by opening each clip again. It tests that the planned
// streams and attached files are still there, but takes lengths, sound offsets and cues from the
// plan as they are.
void CFFLosslessCopy::TakePlan(const Moorland::PlannedCopy& plan)
{
    // clipPictures holds one entry per clip, so its size tells whether the plan belongs to this
    // list of clips.
    if (!plan.known || plan.clipPictures.size() != m_clips.size())
        QB_FAULT(QB_ERR_BAD_PARAM, "the task's lossless plan holds no copy of its clips");
    // The loop appends to the track and file lists, so they must start empty for entry i to belong
    // to clip i.
    ClearPlan();
    size_t keptClips = 0;
    size_t keptBytes = 0;
    for (size_t i = 0; i < m_clips.size(); ++i) {
        const std::string& path = m_clips[i].path;
        std::unique_ptr<CFFCopyClip> clip = OpenForCopy(i);
        const AVFormatContext* in = clip->Input();
        if (i == 0) {
            m_container = CCopyTarget(m_target, in);
            DescribeFirstClip(*clip);
        }
        for (const Moorland::PlannedClipPart& later : plan.laterTracks) {
            if (static_cast<size_t>(later.clip) == i)
                KeepLaterTrack(PlannedStreamOf(in, later.stream, AVMEDIA_TYPE_UNKNOWN, std::string(), path));
        }
        const std::vector<AttachedFileCopy> files = AttachedFilesOf(in);
        for (const Moorland::PlannedClipPart& kept : plan.attachedFiles) {
            if (static_cast<size_t>(kept.clip) != i)
                continue;
            // The plan names an attached file by clip and name, so its copy is looked up among
            // those the opened clip holds now.
            const auto file = std::find_if(files.begin(), files.end(),
                                           [&](const AttachedFileCopy& f) { return f.name == kept.name; });
            if (file == files.end())
                RefusePlannedClip(path);
            m_attachedFiles.push_back(*file);
        }
        const AVCodecParameters* video = in->streams[clip->VideoIndex()]->codecpar;
        if (video->codec_id == AV_CODEC_ID_H264 || video->codec_id == AV_CODEC_ID_HEVC)
            m_videoSets.Keep(video, i == 0);
        // Pushed even when empty. With tracks in clips 0 and 2 alone, clip 1 still gets a list and
        // clip 2 stays at index 2.
        std::vector<PlannedTrack> tracks;
        for (const Moorland::PlannedCopyTrack& t : plan.tracks) {
            if (static_cast<size_t>(t.clip) != i)
                continue;
            const AVMediaType kind = t.kind == kPlannedSound ? AVMEDIA_TYPE_AUDIO : AVMEDIA_TYPE_SUBTITLE;
            const AVStream* st = PlannedStreamOf(in, t.stream, kind, t.codec, path);
            PlannedTrack track{t.stream, t.chosen != 0, kind, st->codecpar->codec_id, {}, t.cuesMs};
            track.sound = {t.soundKnown != 0, t.soundToOwnEnd != 0, t.soundOffsetMs, t.soundSpanMs};
            tracks.push_back(std::move(track));
        }
        m_plannedTracks.push_back(std::move(tracks));
        if (i == 0)
            m_firstClip = std::move(clip);
        else
            KeepForCopy(i, std::move(clip), keptClips, keptBytes);
    }
    // Reached once every clip has passed, since a refusal leaves the loop by not returning.
    m_plannedPictures = plan.clipPictures;
    m_lengthMs = plan.lengthMs;
    m_picturesMs = plan.picturesMs;
    m_startCodes = plan.startCodes != 0;
    m_chapters.Take(plan.chapters);
    m_keptParts = {plan.laterTracks, plan.attachedFiles};
}

} // namespace Solvane
