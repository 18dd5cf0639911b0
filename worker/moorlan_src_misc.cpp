/*
 * Looks up streams and movies in an importer's descriptions, and turns a source address into an
 * open source. CreateSourceFromURL runs in a fixed order: get an importer, open it, pick the
 * movie, settle the stream ids, create the source, then set angle and subtitles on it. Each step
 * that fails throws, and the two Released holders close whatever exists by then. Recorded errors
 * are cleared before the importer calls, so that FailUnread reports a reason that belongs to them.
 */
#include "moorlan_src_misc.h"

#include "CBaseException.h"
#include "CheckedCalls.h"
#include "Failure.h"
#include "IQuentaException.h"
#include "Basilvo/Basilvo.h"
#include "moorlan_srcutils/moorlan_url.h"

#include <string>

namespace Moorland {

namespace {

// The source name under which the failures of this group are recorded.
const char* const kSourceName = "moorlan_src_misc";

// The file `path` fails as `kind`, the figure `figure` saying how.
[[noreturn]] void Fail(FailureKind kind, const std::string& path, QuentaBased::FailureFigure figure, int line)
{
    QuentaBased::RaiseFailure(QB_ERR_UNEXPECTED, kind, {{"file", path}, figure}, line, kSourceName);
}

// A file no importer reads: the reason the failed call recorded (a file
// gone, say), else no media file.
[[noreturn]] void FailUnread(const std::string& path, int line)
{
    // Throws the recorded reason when there is one, so the general NotMedia below is reached only
    // when nothing was recorded.
    ThrowRecordedIfAny();
    Fail(FailureKind::NotMedia, path, {"why", "Unreadable"}, line);
}

bool HasStreams(const MovieInfo* movie)
{
    // A count without an array also counts as no streams, so the loops below may index the array
    // freely.
    return movie && movie->streamCount != 0 && movie->streams;
}

} // namespace

int GetFirstStreamID(MovieInfo* movie, int* index, StreamType kind)
{
    if (!HasStreams(movie))
        return -1;
    for (uint32_t i = 0; i < movie->streamCount; ++i) {
        if (movie->streams[i].type == kind) {
            if (index)
                *index = static_cast<int>(i);
            return movie->streams[i].id;
        }
    }
    // *index keeps its old value here, so a caller has to go by the -1 and not by the index.
    return -1;
}

StreamInfo* GetStreamInfo(MovieInfo* movie, int id)
{
    if (!HasStreams(movie))
        return nullptr;
    for (uint32_t i = 0; i < movie->streamCount; ++i) {
        if (movie->streams[i].id == id)
            return &movie->streams[i];
    }
    return nullptr;
}

MovieInfo* GetMovieInfo(IAVImporter* importer, int id)
{
    if (!importer)
        return nullptr;
    const uint32_t count = importer->GetMovieCount();
    for (uint32_t i = 0; i < count; ++i) {
        MovieInfo* movie = importer->GetMovieInfoAt(i);
        if (!movie)
            continue;
        // With -1 the first description that isn't null wins, which need not be the one at
        // position 0.
        if (id == -1 || movie->id == id)
            return movie;
    }
    return nullptr;
}

IAVSource* CreateSourceFromURL(IAVManager* manager, const char* address, const char* importerName,
                               IAVImporter** importer, int* movieId, int* videoStreamId, int* audioStreamId)
{
    // Without a place for the importer nobody could close it after the source.
    if (!manager || !importer)
        QuentaBased::RaiseFault(QB_ERR_BAD_POINTER, "no media manager or no place for the importer", __LINE__,
                                kSourceName);

    const CSourceURL url(address ? address : "");
    const std::string path = url.GetFilePath();
    std::string name = importerName ? importerName : "";
    if (name.empty())
        name = url.GetProtocol();

    // The two ways differ: an importer created by name knows no file yet and is opened with the
    // path further down, while CreateImporter is given the path at once and gets no Open here.
    const bool byName = !name.empty();
    // Held from the start: closing it is right on every failure below.
    ClearRecordedError();
    Released<IAVImporter> held(byName ? manager->CreateImporterByName(name.c_str())
                                      : manager->CreateImporter(path.c_str()));
    if (!held.get())
        FailUnread(path, __LINE__);

    // A wish, not a condition: an importer without this interface goes on unchanged.
    if (url.GetParam("usemultithreaddecode") == "1") {
        auto* setter = static_cast<IAVSourceSetProperty*>(held.get()->GetInterface("IAVSourceSetProperty"));
        if (setter)
            setter->SetProperty(1, 1);
    }

    // Cleared a second time so that anything the property calls recorded isn't taken for the
    // reason Open failed.
    ClearRecordedError();
    if (byName && !held.get()->Open(path.c_str()))
        FailUnread(path, __LINE__);

    if (held.get()->GetMovieCount() == 0)
        Fail(FailureKind::NotMedia, path, {"why", "NoStreams"}, __LINE__);

    MovieInfo* movie = nullptr;
    const int wantedMovie = url.GetMovieID();
    // -2 is what the address gives for an absent key, here and for the ids below. GetMovieInfo
    // wouldn't do for the search, as it takes -1 for "the first movie", while here -1 has to match
    // an id like any other number.
    if (wantedMovie == -2) {
        movie = held.get()->GetMovieInfoAt(0);
    } else {
        const uint32_t count = held.get()->GetMovieCount();
        for (uint32_t i = 0; i < count && !movie; ++i) {
            MovieInfo* candidate = held.get()->GetMovieInfoAt(i);
            if (candidate && candidate->id == wantedMovie)
                movie = candidate;
        }
    }
    if (!movie)
        Fail(FailureKind::SourceChanged, path, {"checked", "1"}, __LINE__);
    const int movieID = movie->id;

    // Only an absent key is filled in; an id the address states goes to CreateSource as it is. In
    // a movie with sound 0 and pictures 1, an address without stream keys gives video 1 and audio
    // 0; without pictures, video becomes -1.
    int videoID = url.GetVideoStreamID();
    if (videoID == -2)
        videoID = GetFirstStreamID(movie, nullptr, StreamTypeVideo);
    int audioID = url.GetAudioStreamID();
    if (audioID == -2)
        audioID = GetFirstStreamID(movie, nullptr, StreamTypeAudio);
    int subtitleIndex = url.GetSubtitleIndex();
    if (subtitleIndex == -2)
        subtitleIndex = -1;
    int subtitleID = url.GetSubtitleID();
    if (subtitleID == -2)
        subtitleID = -1;
    int angle = url.GetAngle();
    if (angle == -2)
        angle = 1;

    // Declared after the importer's holder, so when a later step throws, the source is released
    // first and its importer second.
    Released<IAVSource> source(CheckedCall([&] { return held->CreateSource(movieID, videoID, audioID); },
                                           "Can't create source for the movie", __LINE__, kSourceName));

    // A source without this interface ignores angle and subtitle index. One that has it is always
    // told both, also the defaults 1 and -1.
    if (auto* dvd = static_cast<IDVDControl*>(source.get()->GetInterface("IDVDControl"))) {
        CheckedCall([&] { return dvd->SetAngle(angle); }, "Can't choose the disc's angle", __LINE__, kSourceName);
        CheckedCall([&] { return dvd->SetSubtitleIndex(subtitleIndex); }, "Can't choose the disc's subtitles", __LINE__,
                    kSourceName);
    }
    // Unlike the index above, -1 makes no call at all, and the source keeps the subtitle track it
    // started with.
    if (subtitleID != -1) {
        if (auto* tracks = static_cast<IChangeTrack*>(source.get()->GetInterface("IChangeTrack"))) {
            CheckedCall([&] { return tracks->SelectSubtitleTrack(subtitleID); }, "Can't choose the subtitle track",
                        __LINE__, kSourceName);
        }
    }

    // The outs are written after the last step that can fail, so a throw leaves the caller's
    // variables as they were. From here both objects belong to the caller.
    if (movieId)
        *movieId = movieID;
    if (videoStreamId)
        *videoStreamId = videoID;
    if (audioStreamId)
        *audioStreamId = audioID;
    *importer = held.release();
    return source.release();
}

} // namespace Moorland
