// The multi-stream job's own end check: its output holds every track,
// chapter and timecode the job planned, and nothing it left out, as the
// finished file reads back.

#include "CMultiStreamJob.h"

#include "Basilvo/Basilvo.h"
#include "CJobContext.h"
#include "CheckedCalls.h"
#include "ContainerRules.h"
#include "Failure.h"
#include "HeldTracks.h"
#include "IAVImporter.h"
#include "IAVManager.h"
#include "moorlan_src_misc.h"
#include "sysutils.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace Moorland {

namespace {

// How far a chapter's ends may lie from the plan: the containers keep
// chapter times to the millisecond or on a track's clock of its own.
const int64_t kChapterSlackMs = 20;

// Whether the track's language is one the muxer writes as it stands: the
// QuickTime family holds a language as an ISO 639-2 code, three small
// letters, and writes any other ("???", as VLC states none) as undetermined.
bool LanguageKept(const std::string& language, const std::string& muxer)
{
    if (language.empty() || language == "und")
        return false;
    if (!ContainerRules::IsQuickTimeFamily(muxer))
        return true;
    return language.size() == 3 &&
           std::all_of(language.begin(), language.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

} // namespace

void CMultiStreamJob::PlanTrack(int item, const StreamFacts* facts, MovieInfo* movie)
{
    PlannedTrack t;
    t.type = m_items[item].eStreamType;
    if (m_items[item].bCompress && movie) {
        if (const StreamInfo* src = GetStreamInfo(movie, m_items[item].nStreamID))
            t.codec = src->codecName ? src->codecName : "";
    }
    const std::string& named = m_plan.profileLanguages.size() > static_cast<size_t>(item)
                                   ? m_plan.profileLanguages[static_cast<size_t>(item)]
                                   : std::string();
    if (facts) {
        t.language = FieldText(facts->language, sizeof facts->language);
        t.title = FieldText(facts->title, sizeof facts->title);
        const std::string timecode = FieldText(facts->timecode, sizeof facts->timecode);
        // The muxer writes a timecode track of the first picture stream's.
        const bool firstPictures = std::none_of(m_plan.tracks.begin(), m_plan.tracks.end(),
                                                [](const PlannedTrack& p) { return p.type == StreamTypeVideo; });
        if (t.type == StreamTypeVideo && firstPictures && !timecode.empty() && !m_job.Plan().prores &&
            ContainerRules::WritesTimecodeTrack(m_plan.muxer))
            m_plan.timecode = timecode;
    }
    if (!named.empty())
        t.language = named;
    m_plan.tracks.push_back(t);
}

void CMultiStreamJob::PlanChapter(const MovieChapter& chapter, int64_t fromMs, int64_t toMs)
{
    // As the muxer keeps it: the part within the range, counted from its start.
    const int64_t from = std::max<int64_t>(0, fromMs);
    const int64_t to = toMs < 0 ? INT64_MAX : toMs;
    if (!ContainerRules::HoldsChapters(m_plan.muxer) || chapter.endMs <= from || chapter.startMs >= to)
        return;
    PlannedChapter c;
    c.startMs = std::max(chapter.startMs, from) - from;
    c.endMs = std::min(chapter.endMs, to) - from;
    c.title = chapter.title ? chapter.title : "";
    m_plan.chapters.push_back(c);
}

void CMultiStreamJob::CheckTracks()
{
    if (m_job.Cancelled() || !m_job.Job().DstPath || m_job.Job().DstStream)
        return;
    const std::string file = m_job.DestinationPath();
    const std::string& muxer = m_plan.muxer;
    const HeldFile held =
        ReadHeldFile(m_job.Manager(), m_job.WrittenPath(), file, ContainerRules::IsQuickTimeFamily(muxer));
    CheckPlannedTracks(m_plan.tracks, held, muxer, file);
    for (size_t i = 0; i < m_plan.tracks.size(); ++i) {
        const std::string place = std::to_string(i + 1);
        const PlannedTrack& want = m_plan.tracks[i];
        const HeldTrack& got = held.tracks[i];
        if (ContainerRules::KeepsTrackLanguage(muxer, want.type == StreamTypeVideo) &&
            LanguageKept(want.language, muxer) && got.language != want.language)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputShort, {"file", file}, {"missing", "Language"}, {"track", place},
                    {"stream", TrackKindName(want.type)}, {"language", want.language});
        if (ContainerRules::KeepsTrackTitle(muxer) && !want.title.empty() && got.title != want.title)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputShort, {"file", file}, {"missing", "Title"}, {"track", place},
                    {"stream", TrackKindName(want.type)}, {"title", want.title});
    }
    // The data tracks, by their kind: the output's follow its other tracks.
    std::vector<std::string> data = held.dataTracks;
    for (const std::string& kind : m_plan.dataTracks) {
        const auto found = std::find(data.begin(), data.end(), kind);
        if (found == data.end())
            QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputShort, {"file", file}, {"missing", "Track"},
                    {"track", std::to_string(held.tracks.size() + 1)}, {"stream", "data"}, {"codec", kind});
        data.erase(found);
    }
    if (!data.empty())
        QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputLong, {"file", file}, {"extra", "Track"},
                {"track", std::to_string(held.tracks.size() + 1)}, {"stream", "data"}, {"codec", data.front()});
    CheckChapters(held.chapters, held.chapterTitles);
    if (!m_plan.timecode.empty()) {
        std::string got;
        for (const HeldTrack& t : held.tracks) {
            if (t.type == StreamTypeVideo) {
                got = t.timecode;
                break;
            }
        }
        // A range that starts later starts the timecode that many pictures on.
        const bool whole = m_job.Plan().trimStartMs == 0;
        if (!held.timecodeTrack || got.empty() || (whole && got != m_plan.timecode))
            QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputShort, {"file", file}, {"missing", "Timecode"},
                    {"timecode", m_plan.timecode});
    } else if (held.timecodeTrack) {
        QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputLong, {"file", file}, {"extra", "Timecode"});
    }
}

void CMultiStreamJob::CheckChapters(const std::vector<MovieChapter>& held, const std::vector<std::string>& titles)
{
    const std::string file = m_job.DestinationPath();
    auto seconds = [](int64_t ms) { return QuentaBased::Format("%.2f", ms / 1000.0); };
    const bool ends = ContainerRules::StatesChapterEnds(m_plan.muxer);
    size_t next = 0;
    for (size_t i = 0; i < m_plan.chapters.size(); ++i) {
        const PlannedChapter& want = m_plan.chapters[i];
        if (next < held.size() && titles[next] == want.title &&
            std::llabs(held[next].startMs - want.startMs) <= kChapterSlackMs &&
            (!ends || std::llabs(held[next].endMs - want.endMs) <= kChapterSlackMs)) {
            ++next;
            continue;
        }
        QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputShort, {"file", file}, {"missing", "Chapter"},
                {"chapter", std::to_string(i + 1)}, {"title", want.title}, {"at", seconds(want.startMs)});
    }
    if (next < held.size())
        QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputLong, {"file", file}, {"extra", "Chapter"},
                {"chapter", std::to_string(next + 1)}, {"title", titles[next]}, {"at", seconds(held[next].startMs)});
}

} // namespace Moorland
