/*
 * Reads a finished output back through the importer and compares its tracks with the planned ones.
 * ReadHeldFile sorts the first movie's streams into tracks, a timecode flag and data kinds, then
 * opens one source over those tracks for their languages, titles, timecodes and the chapters.
 * CheckPlannedTracks takes the resulting record and throws at the first track that differs.
 */
#include "HeldTracks.h"

#include "Basilvo/Basilvo.h"
#include "CheckedCalls.h"
#include "ContainerRules.h"
#include "Failure.h"
#include "IAVImporter.h"
#include "IAVManager.h"
#include "IAVSource.h"
#include "moorlan_srcutils/MultiStreamAddress.h"

#include <algorithm>
#include <cstring>

namespace Moorland {

namespace {

// A NUL among the four characters gives "", which ReadHeldFile takes as a stream that names no
// kind.
std::string FourCC(const StreamInfo& s)
{
    std::string tag(s.fourCC, 4);
    if (tag.find('\0') != std::string::npos)
        return "";
    return tag;
}

} // namespace

// The search stops at `size`, so a field filled to its last byte without a NUL is still read
// whole.
std::string FieldText(const char* field, size_t size)
{
    return std::string(field, strnlen(field, size));
}

const char* TrackKindName(int type)
{
    return type == StreamTypeVideo ? "video" : type == StreamTypeAudio ? "audio" : "subtitle";
}

HeldFile ReadHeldFile(IAVManager* manager, const std::string& written, const std::string& file, bool quickTime)
{
    ClearRecordedError();
    Released<IAVImporter> importer(manager->CreateImporter(written.c_str()));
    // A missing importer and a file without movies both end as null here and fail the same way.
    MovieInfo* movie = importer && importer->GetMovieCount() > 0 ? importer->GetMovieInfoAt(0) : nullptr;
    if (!movie) {
        const char* recorded = GetQuentaException()->GetExceptionMsg();
        QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputUnreadable, {"file", file}, {"error", recorded ? recorded : ""});
    }
    HeldFile held;
    // Grows in step with held.tracks: the fact loop below asks the source for stream i and stores
    // the answer in track i.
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
        // Whether a QuickTime text track is data depends on the chapters, which are read later, so
        // it is just noted here.
        if (kind == "tmcd")
            held.timecodeTrack = true;
        else if (quickTime && (kind == "text" || kind == "tx3g"))
            textTrack = true;
        else if (!kind.empty())
            held.dataTracks.push_back(kind);
    }
    Released<IAVSource2> source(
        items.empty() ? nullptr : importer->CreateMultiSource(movie->id, items.data(), static_cast<int>(items.size())));
    // Without a source the tracks keep their kind and codec, with no facts or chapters.
    if (!source)
        return held;
    for (size_t i = 0; i < held.tracks.size(); ++i) {
        StreamFacts facts{};
        if (!source->GetStreamFacts(static_cast<int>(i), &facts))
            continue;
        held.tracks[i].language = FieldText(facts.language, sizeof facts.language);
        held.tracks[i].title = FieldText(facts.title, sizeof facts.title);
        held.tracks[i].timecode = FieldText(facts.timecode, sizeof facts.timecode);
    }
    // The two lists stay level: chapterTitles[i] belongs to chapters[i], and is "" where the
    // record has no title.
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

void CheckPlannedTracks(const std::vector<PlannedTrack>& planned, const HeldFile& held, const std::string& muxer,
                        const std::string& file)
{
    // Running to the longer list catches both directions: with two planned and three held tracks,
    // i = 2 fails as extra track "3".
    for (size_t i = 0; i < std::max(planned.size(), held.tracks.size()); ++i) {
        const std::string place = std::to_string(i + 1);
        if (i >= planned.size())
            QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputLong, {"file", file}, {"extra", "Track"}, {"track", place},
                    {"stream", TrackKindName(held.tracks[i].type)}, {"codec", held.tracks[i].codec});
        const PlannedTrack& want = planned[i];
        // The index test must come first, as the later ones read held.tracks[i]. An empty planned
        // codec accepts whatever the encoder wrote.
        if (i >= held.tracks.size() || held.tracks[i].type != want.type ||
            (!want.codec.empty() && held.tracks[i].codec != ContainerRules::CodecReadBack(muxer, want.codec)))
            QB_FAIL(QB_ERR_MEDIA, FailureKind::OutputShort, {"file", file}, {"missing", "Track"}, {"track", place},
                    {"stream", TrackKindName(want.type)}, {"codec", want.codec});
    }
}

} // namespace Moorland
