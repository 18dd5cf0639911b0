/*
 * Checks how a source address is turned into an open media source, and the small lookups of movies
 * and streams behind that. Most tests run against fakes: the manager hands out one importer, the
 * importer hands out one source, and each notes what it was asked, so a test can compare the ids,
 * options and releases afterwards. Failures arrive as a thrown CBaseException, while the exception
 * object behind GetQuentaException is shared between tests and is cleared around those that use
 * it. The last test repeats the main paths with the real manager on a file that ffmpeg generates,
 * so it needs ffmpeg to be runnable.
 */
#include "moorlan_src_misc.h"

#include "CBaseException.h"
#include "Failure.h"
#include "IQuentaException.h"
#include "Basilvo/Basilvo.h"
#include "../TestFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

using namespace Moorland;

namespace {

// The braces zero the fields that are not set here. The types used below are 1 for video, 2 for
// audio and 3 for subtitles, as the rows of the first test show.
StreamInfo Stream(int32_t type, int32_t id)
{
    StreamInfo s{};
    s.type = type;
    s.id = id;
    return s;
}

// The movie borrows the vector's storage rather than copying it. The vector must therefore outlive
// the movie and must not grow afterwards, or the pointer dangles. An empty vector gives a null
// pointer with a count of 0.
MovieInfo Movie(int32_t id, std::vector<StreamInfo>& streams)
{
    MovieInfo m{};
    m.id = id;
    m.streamCount = static_cast<uint32_t>(streams.size());
    m.streams = streams.empty() ? nullptr : streams.data();
    return m;
}

// Stands in for a source whose optional controls can be switched on and off. The code under test
// reaches those controls through GetInterface, so a cleared flag looks like a source without that
// ability.
class FakeSource : public IAVSource, public IDVDControl, public IChangeTrack
{
public:
    void* GetInterface(const char* name) override
    {
        // Made a string so that == compares the characters; on two char pointers it would compare
        // addresses.
        const std::string n = name;
        // The cast matters because the result travels as void*. With several base classes each
        // interface sits at its own address inside the object, and the caller casts back without
        // any adjustment.
        if (n == "IDVDControl" && dvd)
            return static_cast<IDVDControl*>(this);
        if (n == "IChangeTrack" && tracks)
            return static_cast<IChangeTrack*>(this);
        return nullptr;
    }
    bool Seek(uint32_t) override { return true; }
    uint32_t GetDuration() override { return 0; }
    int GetVideoStreamID() override { return -1; }
    int GetAudioStreamID() override { return -1; }
    uint32_t GetPosition() override { return 0; }
    bool ReadFrames(IRawAudioFrame**, IRawVideoFrame**, void**, int) override { return false; }
    bool IsEndOfStream() override { return true; }
    // Only counts. The fake is a member of a test's fixture and not a heap object, so deleting it
    // here would be wrong, and the count lets a test tell whether it was released.
    void Release() override { ++released; }
    bool SetAngle(int a) override
    {
        // Disc and track calls go into one list as text, so a test can compare their order across
        // both interfaces as well as their arguments.
        calls.push_back("angle " + std::to_string(a));
        return true;
    }
    bool SetSubtitleIndex(int i) override
    {
        calls.push_back("subtitle " + std::to_string(i));
        return true;
    }
    bool SelectSubtitleTrack(int id) override
    {
        calls.push_back("track " + std::to_string(id));
        return true;
    }

    // Both abilities are off by default, so a test that expects such calls has to switch them on
    // before the source is created.
    bool dvd = false;
    bool tracks = false;
    int released = 0;
    std::vector<std::string> calls;
};

// Plays the importer with a movie list the test supplies. Its result switches let a test make
// opening or source creation fail, and its logs show what it was given.
class FakeImporter : public IAVImporter, public IAVSourceSetProperty
{
public:
    const ImporterInfo* GetInfo() override { return nullptr; }
    void* GetInterface(const char* name) override
    {
        if (std::string(name) == "IAVSourceSetProperty" && setter)
            return static_cast<IAVSourceSetProperty*>(this);
        return nullptr;
    }
    bool Open(const char* path) override
    {
        // Noted before the result is returned, so a refused open is logged too.
        opened.push_back(path);
        return openResult;
    }
    const char* GetFilePath() override { return ""; }
    uint32_t GetMovieCount() override { return static_cast<uint32_t>(movies.size()); }
    // Null can come back in two ways: for an index past the end, or because the test put a null
    // entry in the list. GetMovieCount counts such null entries as well.
    MovieInfo* GetMovieInfoAt(uint32_t i) override { return i < movies.size() ? movies[i] : nullptr; }
    IAVCompressedSource* CreatePacketSource(int, int, const int*) override { return nullptr; }
    IAVSource* CreateSource(int movie, int video, int audio) override
    {
        // Overwritten by each call, so it holds the ids of the latest request only. It is set
        // before the outcome is decided and is therefore filled even when no source is returned.
        asked = {movie, video, audio};
        // Imitates a decoder that leaves its own reason in the shared exception before giving up.
        // Without the flag the same null result comes with no reason, and the two cases must lead
        // to different messages.
        if (!source && recordOnFailure)
            GetQuentaException()->SetException(10021017, "decoder missing", 7, "fake");
        return source;
    }
    uint32_t GetMovieDuration(int) override { return 0; }
    bool SetOption(const char*, const char*) override { return true; }
    void Release() override { ++released; }
    IAVSource2* CreateMultiSource(int, SMItemInfo*, int) override { return nullptr; }
    bool SetProperty(int property, int value) override
    {
        // Kept as pairs of property and value; switching on multithreaded decoding is expected to
        // leave the single pair {1, 1}.
        properties.push_back({property, value});
        return true;
    }
    int GetProperty(int) override { return 0; }

    std::vector<MovieInfo*> movies;
    bool setter = true;
    bool openResult = true;
    bool recordOnFailure = false;
    IAVSource* source = nullptr;
    int released = 0;
    std::vector<std::string> opened;
    std::vector<int> asked;
    std::vector<std::vector<int>> properties;
};

// Gives the same importer for a name and for a path, and logs the two requests apart. That split
// is what shows which way an address was resolved; the remaining methods return fixed answers.
class FakeManager : public IAVManager
{
public:
    void Release() override {}
    IAVImporter* CreateImporterByName(const char* name) override
    {
        byName.push_back(name);
        return importer;
    }
    IAVImporter* CreateImporter(const char* path) override
    {
        byPath.push_back(path);
        return importer;
    }
    IAVExporter* CreateExporterByName(const char*) override { return nullptr; }
    IAVSource* CreateSourceFromAddress(const char*, const char*, int*, int*, int*, MovieInfo**) override
    {
        return nullptr;
    }
    IVideoProcessor* CreateVideoProcessor(const char*) override { return nullptr; }
    IAudioEffect* CreateAudioEffect(const char*) override { return nullptr; }
    bool ApplyConfigString(const char*) override { return true; }
    uint32_t GetImporterCount() override { return 0; }
    const ImporterInfo* GetImporterInfoAt(uint32_t) override { return nullptr; }
    uint32_t GetExporterCount() override { return 0; }
    const char* GetExporterNameAt(uint32_t) override { return nullptr; }
    const char* GetOption(const char*) override { return nullptr; }
    const char* GetVersion() override { return ""; }
    bool CanImportFile(const char*) override { return false; }
    void SetMessageHandler(QuentaBased::IMessageHandler*) override {}
    IAVSource* CreateSourceFromFile(const char*, int, int) override { return nullptr; }
    void SetOption(const char*, const char*) override {}
    bool GetProperty(const char*, char*, int*) override { return false; }
    IAccurateTrimManager* CreateAccurateTrimManager(const char*) override { return nullptr; }
    IDiscCreator* CreateDiscCreator(const char*) override { return nullptr; }

    // Left null, this makes both ways of getting an importer fail.
    IAVImporter* importer = nullptr;
    std::vector<std::string> byName;
    std::vector<std::string> byPath;
};

} // namespace

TEST(MoorlanSrcMisc, FirstStreamOfAKind)
{
    // The vectors need names of their own because the movies below point into them; a temporary
    // would be gone before the lookups run.
    std::vector<StreamInfo> audioOnly{Stream(2, 11)};
    std::vector<StreamInfo> mixed{Stream(3, 30), Stream(2, 21), Stream(1, 10), Stream(2, 22), Stream(1, 12)};
    std::vector<StreamInfo> none;
    MovieInfo a = Movie(0, audioOnly), m = Movie(0, mixed), e = Movie(0, none);
    struct Row
    {
        MovieInfo* movie;
        StreamType kind;
        int id;
        int index;
    };
    // The search goes by list order, not by id. In the mixed list the audio streams are 21 at
    // index 1 and 22 at index 3, so audio gives 21 and 1. A kind that is not there, an empty movie
    // and a null movie all give -1.
    const Row rows[] = {
        {&a, StreamTypeVideo, -1, -5},      {&a, StreamTypeAudio, 11, 0},    {&m, StreamTypeVideo, 10, 2},
        {&m, StreamTypeAudio, 21, 1},       {&m, StreamTypeSubtitle, 30, 0}, {&e, StreamTypeAudio, -1, -5},
        {nullptr, StreamTypeAudio, -1, -5},
    };
    for (const Row& r : rows) {
        // A value no lookup produces. Rows that find nothing expect it back, which proves that the
        // index is left untouched on a miss.
        int index = -5;
        EXPECT_EQ(r.id, GetFirstStreamID(r.movie, &index, r.kind)) << r.kind;
        EXPECT_EQ(r.index, index) << r.kind;
        // The index is optional, and passing null must not change the id found.
        EXPECT_EQ(r.id, GetFirstStreamID(r.movie, nullptr, r.kind));
    }
}

TEST(MoorlanSrcMisc, StreamById)
{
    // Two streams share id 5, so the lookup has to settle for the first of them. Comparing
    // addresses also shows that the result points into the movie's own array and is not a copy.
    std::vector<StreamInfo> streams{Stream(1, 4), Stream(2, 5), Stream(3, 5)};
    std::vector<StreamInfo> none;
    MovieInfo m = Movie(0, streams), e = Movie(0, none);
    EXPECT_EQ(&streams[0], GetStreamInfo(&m, 4));
    EXPECT_EQ(&streams[1], GetStreamInfo(&m, 5));
    EXPECT_EQ(nullptr, GetStreamInfo(&m, 6));
    EXPECT_EQ(nullptr, GetStreamInfo(&e, 4));
    EXPECT_EQ(nullptr, GetStreamInfo(nullptr, 4));
}

TEST(MoorlanSrcMisc, MovieOfAnImporter)
{
    std::vector<StreamInfo> none;
    MovieInfo m3 = Movie(3, none), m7 = Movie(7, none);
    FakeImporter importer;
    // The null entry in front must be stepped over: -1 asks for the first usable movie and gets
    // m3. Other numbers are matched against the movie's id and not its position, so 7 finds the
    // entry at index 2, and 5 finds nothing.
    importer.movies = {nullptr, &m3, &m7};
    EXPECT_EQ(&m3, GetMovieInfo(&importer, -1));
    EXPECT_EQ(&m7, GetMovieInfo(&importer, 7));
    EXPECT_EQ(&m3, GetMovieInfo(&importer, 3));
    EXPECT_EQ(nullptr, GetMovieInfo(&importer, 5));
    importer.movies.clear();
    EXPECT_EQ(nullptr, GetMovieInfo(&importer, -1));
}

namespace {

// Wires the fakes together for one run, with two movies to choose from. The stream vectors stand
// before the movies because members are initialised in that order and Movie reads them. A copy
// would still point at the members of the first object, so build a new one for each row.
struct Fixture
{
    std::vector<StreamInfo> streams1{Stream(2, 1), Stream(1, 0), Stream(2, 2), Stream(3, 3)};
    std::vector<StreamInfo> streams2{Stream(1, 8), Stream(2, 9)};
    // Without further wishes this movie is expected, with its first video stream 0 and first audio
    // stream 1, although the audio stream comes earlier in the list. Movie 6 gives 8 and 9 in the
    // same way.
    MovieInfo movie1 = Movie(4, streams1);
    MovieInfo movie2 = Movie(6, streams2);
    FakeSource source;
    FakeImporter importer;
    FakeManager manager;

    Fixture()
    {
        importer.movies = {&movie1, &movie2};
        importer.source = &source;
        manager.importer = &importer;
    }
};

} // namespace

TEST(MoorlanSrcMisc, OpensTheSourceAnAddressNames)
{
    struct Row
    {
        const char* address;
        const char* importerName;
        const char* byName; // importer asked for by this name, "" = by file path
        const char* path;
        std::vector<int> asked; // movie, video and audio id given to the importer
        std::vector<std::vector<int>> properties;
    };
    // An importer name passed as an argument wins over the one in the address, whose prefix is
    // still cut from the path; null and "" both mean that no name was passed. A stream id of -1 in
    // the address is kept and not replaced by the default. Multithreaded decoding needs exactly
    // the value 1, so 11 sets nothing.
    const Row rows[] = {
        {"/media/a.mp4", "", "", "/media/a.mp4", {4, 0, 1}, {}},
        {"/media/a.mp4", nullptr, "", "/media/a.mp4", {4, 0, 1}, {}},
        {"FFImporter:///media/a.mp4", "", "FFImporter", "/media/a.mp4", {4, 0, 1}, {}},
        {"FFImporter:///media/a.mp4", "ImageImporter", "ImageImporter", "/media/a.mp4", {4, 0, 1}, {}},
        {"/media/a.mp4", "FFImporter", "FFImporter", "/media/a.mp4", {4, 0, 1}, {}},
        {"/media/a.mp4?movieid=6", "", "", "/media/a.mp4", {6, 8, 9}, {}},
        {"/media/a.mp4?vstreamid=-1&astreamid=2", "", "", "/media/a.mp4", {4, -1, 2}, {}},
        {"/media/a.mp4?movieid=4&vstreamid=0&astreamid=-1", "", "", "/media/a.mp4", {4, 0, -1}, {}},
        {"/media/a.mp4?usemultithreaddecode=1", "", "", "/media/a.mp4", {4, 0, 1}, {{1, 1}}},
        {"/media/a.mp4?usemultithreaddecode=0", "", "", "/media/a.mp4", {4, 0, 1}, {}},
        {"/media/a.mp4?usemultithreaddecode=11", "", "", "/media/a.mp4", {4, 0, 1}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.address);
        // New for each row, so the logs start empty and hold one call's requests only.
        Fixture f;
        IAVImporter* importer = nullptr;
        // No movie or stream here has the id -9, so the comparison below fails if an output is not
        // written.
        int movie = -9, video = -9, audio = -9;
        IAVSource* source =
            CreateSourceFromURL(&f.manager, r.address, r.importerName, &importer, &movie, &video, &audio);
        EXPECT_EQ(&f.source, source);
        EXPECT_EQ(&f.importer, importer);
        // The ids reported to the caller must be the very ones the importer was asked for, so both
        // are held against the same row.
        EXPECT_EQ(r.asked, (std::vector<int>{movie, video, audio}));
        EXPECT_EQ(r.asked, f.importer.asked);
        EXPECT_EQ(r.properties, f.importer.properties);
        // An importer obtained by name has not seen the file yet and must be opened explicitly.
        // One obtained by path must not be opened a second time.
        if (*r.byName) {
            EXPECT_EQ(std::vector<std::string>{r.byName}, f.manager.byName);
            EXPECT_TRUE(f.manager.byPath.empty());
            EXPECT_EQ(std::vector<std::string>{r.path}, f.importer.opened);
        } else {
            EXPECT_EQ(std::vector<std::string>{r.path}, f.manager.byPath);
            EXPECT_TRUE(f.manager.byName.empty());
            EXPECT_TRUE(f.importer.opened.empty()); // the manager opened it
        }
        // After success the caller holds both objects, so neither may have been released on the
        // way.
        EXPECT_EQ(0, f.importer.released);
        EXPECT_EQ(0, f.source.released);
    }
}

TEST(MoorlanSrcMisc, MovieWithoutAStreamKindGivesMinusOne)
{
    Fixture f;
    std::vector<StreamInfo> audioOnly{Stream(2, 5)};
    MovieInfo movie = Movie(1, audioOnly);
    f.importer.movies = {&movie};
    IAVImporter* importer = nullptr;
    // Starting at 0 shows that -1 is really written for the kind that is not there. The null
    // passed for the movie id shows that this output may be left out.
    int video = 0, audio = 0;
    ASSERT_EQ(&f.source, CreateSourceFromURL(&f.manager, "/a.m4a", "", &importer, nullptr, &video, &audio));
    EXPECT_EQ(-1, video);
    EXPECT_EQ(5, audio);
}

TEST(MoorlanSrcMisc, DiscAngleSubtitleAndTrack)
{
    struct Row
    {
        const char* address;
        bool dvd;
        bool tracks;
        std::vector<std::string> calls;
    };
    // On a disc source the angle and subtitle are set even if the address names neither, with 1
    // and -1 as defaults, in that order and before the track. The track is selected only when
    // subtitleid is given. Wishes the source has no interface for are dropped silently, and the
    // source is still returned.
    const Row rows[] = {
        {"/d.vob", true, true, {"angle 1", "subtitle -1"}},
        {"/d.vob?angle=2&subtitle=3&subtitleid=4", true, true, {"angle 2", "subtitle 3", "track 4"}},
        {"/d.vob?subtitleid=4", false, true, {"track 4"}},
        {"/d.vob?subtitleid=4", false, false, {}},
        {"/d.vob?angle=2", false, true, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.address);
        Fixture f;
        // The flags are read while the source is being set up, so they have to be in place before
        // the call.
        f.source.dvd = r.dvd;
        f.source.tracks = r.tracks;
        IAVImporter* importer = nullptr;
        ASSERT_EQ(&f.source, CreateSourceFromURL(&f.manager, r.address, "", &importer, nullptr, nullptr, nullptr));
        EXPECT_EQ(r.calls, f.source.calls);
    }
}

// Breaks one step at a time, from getting the importer to creating the source, and checks that the
// caller gets a telling failure, unchanged outputs and an importer that has been released.
TEST(MoorlanSrcMisc, FailuresCloseTheImporter)
{
    enum Setup { NoImporter, OpenRefused, NoMovies, UnknownMovie, NoSource, NoSourceRecorded, NullMovieZero };
    struct Row
    {
        Setup setup;
        const char* address;
        int code;
        const char* message; // the failure's kind, or the whole message of one recorded elsewhere
        const char* figure;  // and a figure of the failure that says how
        const char* value;
    };
    // OpenRefused needs an importer name in its address, since Open is called only on that route.
    // UnknownMovie needs no broken fake: id 5 matches neither movie 4 nor movie 6.
    const Row rows[] = {
        {NoImporter, "/a.mp4", 10021008, "NotMedia", "why", "Unreadable"},
        {OpenRefused, "FFImporter:///a.mp4", 10021008, "NotMedia", "why", "Unreadable"},
        {NoMovies, "/a.mp4", 10021008, "NotMedia", "why", "NoStreams"},
        {UnknownMovie, "/a.mp4?movieid=5", 10021008, "SourceChanged", "checked", "1"},
        {NullMovieZero, "/a.mp4", 10021008, "SourceChanged", "checked", "1"},
        {NoSource, "/a.mp4", 10021008, "InternalFault", "detail", "Can't create source for the movie"},
        {NoSourceRecorded, "/a.mp4", 10021017, "decoder missing", "", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.message);
        Fixture f;
        // The exception object outlives a row. A reason left over from an earlier run could
        // otherwise be taken for the cause in the NoSource row, which expects none to be recorded.
        GetQuentaException()->Clear();
        switch (r.setup) {
        case NoImporter: f.manager.importer = nullptr; break;
        case OpenRefused: f.importer.openResult = false; break;
        case NoMovies: f.importer.movies.clear(); break;
        case UnknownMovie: break;
        // The list still counts two movies, so this differs from NoMovies. Movie 6 is intact
        // behind the null entry, yet the call must fail and not fall back to it.
        case NullMovieZero: f.importer.movies[0] = nullptr; break;
        case NoSource: f.importer.source = nullptr; break;
        case NoSourceRecorded:
            f.importer.source = nullptr;
            f.importer.recordOnFailure = true;
            break;
        }
        IAVImporter* importer = nullptr;
        int movie = -9;
        try {
            CreateSourceFromURL(&f.manager, r.address, "", &importer, &movie, nullptr, nullptr);
            // Records the failure without leaving the test, so the checks below and the later rows
            // still run.
            ADD_FAILURE() << "no exception";
        } catch (const CBaseException& e) {
            EXPECT_EQ(r.code, e.GetCode());
            QuentaBased::Failure failure;
            // A message that can be read as a failure is compared by its kind and one figure,
            // which keeps the test free of exact wording. The reason recorded by the fake importer
            // is plain text and has to come through word for word in the other branch.
            if (QuentaBased::ReadFailure(e.GetMsg(), &failure)) {
                EXPECT_STREQ(r.message, QuentaBased::FailureKindName(failure.kind)) << e.GetMsg();
                EXPECT_EQ(r.value, failure.Figure(r.figure)) << e.GetMsg();
                if (r.setup != NoSource) {
                    EXPECT_EQ("/a.mp4", failure.Figure("file")) << e.GetMsg();
                }
            } else {
                EXPECT_STREQ(r.message, e.GetMsg());
            }
            // A reason recorded elsewhere is not raised by the code under test, so its origin is
            // left out of this check.
            if (r.setup != NoSourceRecorded) {
                int line = 0;
                EXPECT_STREQ("moorlan_src_misc", e.GetExceptionSource(&line));
            }
        }
        // The caller must not be handed an importer that has already been released, and the movie
        // id keeps its starting value.
        EXPECT_EQ(nullptr, importer);
        EXPECT_EQ(-9, movie);
        // Exactly one release: none would leak the importer and two would free it twice. With no
        // importer there is nothing to release.
        EXPECT_EQ(r.setup == NoImporter ? 0 : 1, f.importer.released);
        EXPECT_EQ(0, f.source.released);
    }
    // The last row leaves a recorded reason behind, which later tests should not find.
    GetQuentaException()->Clear();
}

TEST(MoorlanSrcMisc, NullManagerOrImporterOutIsRefused)
{
    Fixture f;
    IAVImporter* importer = nullptr;
    EXPECT_THROW(CreateSourceFromURL(nullptr, "/a.mp4", "", &importer, nullptr, nullptr, nullptr), CBaseException);
    EXPECT_THROW(CreateSourceFromURL(&f.manager, "/a.mp4", "", nullptr, nullptr, nullptr, nullptr), CBaseException);
    // The refusal for the null importer output has to come before the manager is asked, or an
    // importer would be opened that nobody could release.
    EXPECT_TRUE(f.manager.byPath.empty());
}

// Against the media manager itself: a file with two movies made by ffmpeg.
namespace {

// Generates a one-second transport stream with two programs. The first holds a video stream and
// the only audio stream, the second just a video stream, so the two movies differ in what they
// offer. Check Ok before using the path, since it stays false if the folder or the command fails.
class TwoProgramFile
{
public:
    TwoProgramFile()
    {
        if (!m_folder.Ok())
            return;
        m_path = m_folder.Path("two.ts");
        const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=96x64:rate=25:d=1 "
                                    "-f lavfi -i testsrc2=size=80x48:rate=25:d=1 -f lavfi -i sine=d=1 "
                                    "-map 0:v -map 1:v -map 2:a -c:v mpeg2video -c:a mp2 "
                                    "-program title=One:st=0:st=2 -program title=Two:st=1 -f mpegts '" +
                                    m_path + "'";
        m_ok = MediaTest::Run(command);
    }
    const std::string& Path() const { return m_path; }
    bool Ok() const { return m_ok; }

private:
    MediaTest::Folder m_folder{"src-misc"};
    std::string m_path;
    bool m_ok = false;
};

// Releases what a call handed out even when an ASSERT leaves the test early. Null members are
// skipped, so a failed open needs no special care. Do not copy it, as both copies would release
// the same objects.
struct Opened
{
    IAVImporter* importer = nullptr;
    IAVSource* source = nullptr;
    int movie = -9, video = -9, audio = -9;
    ~Opened()
    {
        // The source goes first because it came from the importer.
        if (source)
            source->Release();
        if (importer)
            importer->Release();
    }
};

} // namespace

TEST(MoorlanSrcMisc, OpensSourcesThroughTheMediaManager)
{
    TwoProgramFile file;
    ASSERT_TRUE(file.Ok());
    IAVManager* manager = CreateAVManager("/tmp/", nullptr);
    ASSERT_NE(nullptr, manager);

    {
        // The enclosing block ends before the manager is released, so the sources and importers in
        // it are gone by then.
        Opened first;
        first.source = CreateSourceFromURL(manager, file.Path().c_str(), "", &first.importer, &first.movie,
                                           &first.video, &first.audio);
        ASSERT_NE(nullptr, first.source);
        ASSERT_EQ(2u, first.importer->GetMovieCount());
        MovieInfo* movie = GetMovieInfo(first.importer, -1);
        ASSERT_NE(nullptr, movie);
        EXPECT_EQ(movie->id, first.movie);
        EXPECT_EQ(GetFirstStreamID(movie, nullptr, StreamTypeVideo), first.video);
        EXPECT_EQ(GetFirstStreamID(movie, nullptr, StreamTypeAudio), first.audio);
        // Without this the comparison above would also hold if both sides were -1.
        EXPECT_NE(-1, first.audio);
        EXPECT_EQ(StreamTypeVideo, GetStreamInfo(movie, first.video)->type);
        IRawAudioFrame* sound = nullptr;
        IRawVideoFrame* picture = nullptr;
        EXPECT_TRUE(first.source->ReadFrames(&sound, &picture, nullptr, AVReadVideoOnly));
        EXPECT_NE(nullptr, picture);

        // The second movie by id, through the importer named by the address.
        MovieInfo* second = first.importer->GetMovieInfoAt(1);
        ASSERT_NE(nullptr, second);
        // The id is read from the file and not written into the test, because the numbering is up
        // to the importer.
        const std::string address = "FFImporter://" + file.Path() + "?movieid=" + std::to_string(second->id);
        Opened other;
        other.source = CreateSourceFromURL(manager, address.c_str(), nullptr, &other.importer, &other.movie,
                                           &other.video, &other.audio);
        ASSERT_NE(nullptr, other.source);
        EXPECT_EQ(second->id, other.movie);
        // The second program has no audio, and that must not be filled in from the first.
        EXPECT_EQ(-1, other.audio);
        MovieInfo* otherMovie = GetMovieInfo(other.importer, other.movie);
        ASSERT_NE(nullptr, otherMovie);
        EXPECT_EQ(GetFirstStreamID(otherMovie, nullptr, StreamTypeVideo), other.video);
        EXPECT_NE(first.video, other.video);
    }

    // The reader's own reason for a file it refuses (one gone, say) is the
    // one that goes on.
    struct Row
    {
        std::string address;
        const char* message; // the failure's kind, or the whole message of one that is none
        const char* figure;  // and a figure of the failure that says how
        std::string value;
    };
    // The suffix .missing makes a path that does not exist, and the system's ENOENT must survive
    // whether the importer is picked by path or by name.
    const Row rows[] = {
        {file.Path() + "?movieid=12345", "SourceChanged", "checked", "1"},
        {file.Path() + ".missing", "SystemFailure", "errno", std::to_string(ENOENT)},
        {"FFImporter://" + file.Path() + ".missing", "SystemFailure", "errno", std::to_string(ENOENT)},
        {"NoSuchImporter://" + file.Path(), "InternalFault", "detail",
         "The importer \"NoSuchImporter\" is not supported by this media manager yet"},
    };
    for (const Row& r : rows) {
        // One for each row, so a source that opens against expectation is still released.
        Opened opened;
        try {
            opened.source =
                CreateSourceFromURL(manager, r.address.c_str(), "", &opened.importer, nullptr, nullptr, nullptr);
            ADD_FAILURE() << r.address << " opened";
        } catch (const CBaseException& e) {
            QuentaBased::Failure failure;
            if (QuentaBased::ReadFailure(e.GetMsg(), &failure)) {
                EXPECT_STREQ(r.message, QuentaBased::FailureKindName(failure.kind)) << e.GetMsg();
                EXPECT_EQ(r.value, failure.Figure(r.figure)) << e.GetMsg();
            } else {
                EXPECT_STREQ(r.message, e.GetMsg()) << r.address;
            }
        }
        EXPECT_EQ(nullptr, opened.importer);
    }
    // Comes last, after the sources and importers made through the manager have been released.
    manager->Release();
    GetQuentaException()->Clear();
}
