// The multi-stream job's own end check: its output holds every track,
// chapter and timecode the job planned, and nothing it left out, as the
// finished file reads back.

#include "CMultiStreamJob.h"

#include "Basilvo/Basilvo.h"
#include "CJobContext.h"
#include "CheckedCalls.h"
#include "ContainerRules.h"
#include "Failure.h"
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

std::string Text(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

const char* KindName(int type)
{
    return type == StreamTypeVideo ? "video" : type == StreamTypeAudio ? "audio" : "subtitle";
}

// A track the finished file holds: its kind, codec and facts as read back.
struct HeldTrack
{
    int type = StreamTypeUnknown;
    std::string codec;
    std::string language;
    std::string title;
    std::string timecode;
};

struct HeldFile
{
    std::vector<HeldTrack> tracks;       // pictures, sound and subtitles, in order
    std::vector<std::string> dataTracks; // by their four-character kind
    bool timecodeTrack = false;
    std::vector<MovieChapter> chapters;
    std::vector<std::string> chapterTitles;
};

std::string FourCC(const StreamInfo& s)
{
    std::string tag(s.fourCC, 4);
    if (tag.find('\0') != std::string::npos)
        return "";
    return tag;
}

HeldFile ReadHeld(IAVManager* manager, const std::string& written, const std::string& file, bool quickTime)
{
    ClearRecordedError();
    Released<IAVImporter> importer(manager->CreateImporter(written.c_str()));
    MovieInfo* movie = importer && importer->GetMovieCount() > 0 ? importer->GetMovieInfoAt(0) : nullptr;
    if (!movie) {
        const char* recorded = GetQuentaException()->GetExceptionMsg();
        QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputUnreadable, {"file", file}, {"error", recorded ? recorded : ""});
    }
    HeldFile held;
    std::vector<SMItemInfo> items;
    bool textTrack = false;
    for (uint32_t i = 0; i < movie->streamCount; ++i) {
        const StreamInfo& s = movie->streams[i];
        if (s.type == StreamTypeVideo || s.type == StreamTypeAudio || s.type == StreamTypeSubtitle) {
            HeldTrack t;
            t.type = s.type;
            t.codec = s.codecName ? s.codecName : "";
            held.tracks.push_back(t);
            SMItemInfo item;
            item.nStreamID = s.id;
            item.eStreamType = static_cast<StreamType>(s.type);
            item.bCompress = true;
            items.push_back(item);
            continue;
        }
        // Data tracks go by their kind; a file's attached fonts name none.
        const std::string kind = FourCC(s);
        if (kind == "tmcd")
            held.timecodeTrack = true;
        else if (quickTime && (kind == "text" || kind == "tx3g"))
            textTrack = true;
        else if (!kind.empty())
            held.dataTracks.push_back(kind);
    }
    Released<IAVSource2> source(
        items.empty() ? nullptr : importer->CreateMultiSource(movie->id, items.data(), static_cast<int>(items.size())));
    if (!source)
        return held;
    for (size_t i = 0; i < held.tracks.size(); ++i) {
        StreamFacts facts{};
        if (!source->GetStreamFacts(static_cast<int>(i), &facts))
            continue;
        held.tracks[i].language = Text(facts.language, sizeof facts.language);
        held.tracks[i].title = Text(facts.title, sizeof facts.title);
        held.tracks[i].timecode = Text(facts.timecode, sizeof facts.timecode);
    }
    MovieChapter chapter{};
    for (int i = 0; source->GetChapter(i, &chapter); ++i) {
        held.chapterTitles.push_back(chapter.title ? chapter.title : "");
        held.chapters.push_back(chapter);
    }
    // QuickTime's family writes its chapters as a text track, which stands
    // for them; a text track without chapters is a track of its own.
    if (textTrack && held.chapters.empty())
        held.dataTracks.push_back("text");
    return held;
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
        t.language = Text(facts->language, sizeof facts->language);
        t.title = Text(facts->title, sizeof facts->title);
        const std::string timecode = Text(facts->timecode, sizeof facts->timecode);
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
        ReadHeld(m_job.Manager(), m_job.WrittenPath(), file, ContainerRules::IsQuickTimeFamily(muxer));
    for (size_t i = 0; i < std::max(m_plan.tracks.size(), held.tracks.size()); ++i) {
        const std::string place = std::to_string(i + 1);
        if (i >= m_plan.tracks.size())
            QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputLong, {"file", file}, {"extra", "Track"}, {"track", place},
                    {"stream", KindName(held.tracks[i].type)}, {"codec", held.tracks[i].codec});
        const PlannedTrack& want = m_plan.tracks[i];
        if (i >= held.tracks.size() || held.tracks[i].type != want.type ||
            (!want.codec.empty() && held.tracks[i].codec != want.codec))
            QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputShort, {"file", file}, {"missing", "Track"}, {"track", place},
                    {"stream", KindName(want.type)}, {"codec", want.codec});
        const HeldTrack& got = held.tracks[i];
        if (ContainerRules::KeepsTrackLanguage(muxer, want.type == StreamTypeVideo) && !want.language.empty() &&
            want.language != "und" && got.language != want.language)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputShort, {"file", file}, {"missing", "Language"}, {"track", place},
                    {"stream", KindName(want.type)}, {"language", want.language});
        if (ContainerRules::KeepsTrackTitle(muxer) && !want.title.empty() && got.title != want.title)
            QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputShort, {"file", file}, {"missing", "Title"}, {"track", place},
                    {"stream", KindName(want.type)}, {"title", want.title});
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
