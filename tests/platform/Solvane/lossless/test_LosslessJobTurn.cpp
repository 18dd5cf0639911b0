// A phone's clip turned by its display matrix, copied by every copy kind
// into containers that keep its turn in a matrix, as a tag, or not at all.

#include "LosslessJobFixture.h"

namespace LosslessJobTest {

namespace {

// A phone's clip keeps its turn in the containers that hold one.
TEST_F(LosslessJob, APhonesClipKeepsItsTurn)
{
    for (const char* name : {"turn.mp4", "turn.mov"}) {
        const std::string out = Path(name);
        const Outcome o = Run(Timeline({{"phone.mp4", 0, -1}}), out, Job{});
        ASSERT_EQ(o.state, 5) << o.error;
        EXPECT_EQ(Probe(out, "v:0", "stream_side_data=rotation"), "90\n") << name;
        EXPECT_EQ(Probe(out, "v:0", "stream=width,height"), "320\n240\n") << name;
    }
    const std::string mkv = Path("turn.mkv");
    Job job;
    job.muxer = "matroska";
    ASSERT_EQ(Run(Timeline({{"phone.mp4", 0, -1}}), mkv, job).state, 5);
    EXPECT_EQ(Probe(mkv, "v:0", "stream_tags=rotate"), "270\n");
    // The program reads that turn back, and a lossless copy of the Matroska
    // file into MP4 has its matrix again.
    MediaTest::ManagerHolder media;
    ASSERT_NE(media.manager, nullptr);
    Moorland::IAVImporter* importer = media->CreateImporterByName("FFImporter");
    ASSERT_NE(importer, nullptr);
    ASSERT_TRUE(importer->Open(mkv.c_str()));
    const Moorland::MovieInfo* movie = importer->GetMovieInfoAt(0);
    ASSERT_NE(movie, nullptr);
    std::string turn;
    for (uint32_t i = 0; i < movie->metaDataCount; ++i) {
        if (movie->metaData[i].name && std::string(movie->metaData[i].name) == "rotate")
            turn = movie->metaData[i].value;
    }
    EXPECT_EQ(turn, "270");
    importer->Release();
    const std::string back = Path("turn-back.mp4");
    Job mp4;
    mp4.muxer = "mp4";
    ASSERT_EQ(Run(Timeline({{"turn.mkv", 0, -1}}), back, mp4).state, 5);
    EXPECT_EQ(Probe(back, "v:0", "stream_side_data=rotation"), "90\n");
}

// A phone's turn goes where the output's container keeps it, the same for
// every copy kind: a display matrix in MP4; in Matroska a "rotate" tag,
// which this program reads back and the task's row names, since other
// players don't (the remux and the multi-stream copy refused it before).
// A transport stream and an AVI keep none: the lossless copy plays the clip
// unturned and its row says so before the job starts (of an AVI it said
// nothing before), and the remux refuses the job before it starts. Each
// copy keeps the pictures' coded size. The clip's MP3 sound is primed
// before its first picture, so an AVI's writer moves every time on; the
// lossless copy's own check of the AVI counted a picture short for it.
TEST_F(LosslessJob, EveryCopyKindKeepsATurnWhereItsContainerDoes)
{
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() +
                               "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                               "sine=r=44100:duration=2 -c:v mpeg4 -q:v 4 -g 25 -c:a libmp3lame -b:a 128k "
                               "turned.mp4"));
    ASSERT_TRUE(MediaTest::TurnMp4(Path("turned.mp4"), 90));
    const std::string matrix = Probe(Path("turned.mp4"), "v:0", "stream_side_data=rotation");
    ASSERT_FALSE(matrix.empty());
    struct Release
    {
        void operator()(Moorland::IAVManager* p) const { p->Release(); }
    };
    const std::unique_ptr<Moorland::IAVManager, Release> manager(CreateAVManager("/tmp/", nullptr));
    ASSERT_NE(manager, nullptr);
    // The turn this program reads back from a file, in degrees clockwise.
    auto turnRead = [&](const std::string& path) {
        Moorland::IAVImporter* importer = manager->CreateImporterByName("FFImporter");
        std::string turn;
        if (!importer)
            return std::string("no importer");
        if (importer->Open(path.c_str())) {
            const Moorland::MovieInfo* movie = importer->GetMovieInfoAt(0);
            for (uint32_t i = 0; movie && i < movie->metaDataCount; ++i) {
                if (movie->metaData[i].name && std::string(movie->metaData[i].name) == "rotate")
                    turn = movie->metaData[i].value ? movie->metaData[i].value : "";
            }
        }
        importer->Release();
        return turn;
    };
    const char* const asTag = "MKV keeps the clip's turn only as a \"rotate\" tag, which other players don't read";
    struct Row
    {
        CopyKind kind;
        const char* muxer;
        const char* ext;
        // The check and the job refuse the output thus ("" not).
        const char* refusal;
        // What the task's row says, %1 for the clip's path.
        const char* named;
        // Where the output keeps the turn: "matrix", "tag" or "" nowhere.
        const char* kept;
    };
    const Row rows[] = {
        {CopyKind::Lossless, "mp4", ".mp4", "", "", "matrix"},
        {CopyKind::Lossless, "matroska", ".mkv", "", asTag, "tag"},
        {CopyKind::Lossless, "mpegts", ".m2ts", "",
         "M2TS can't hold the turn of the clip %1 (90 degrees): it plays unturned", ""},
        {CopyKind::Lossless, "avi", ".avi", "",
         "AVI can't hold the turn of the clip %1 (90 degrees): it plays unturned", ""},
        {CopyKind::Remux, "mp4", ".mp4", "", "", "matrix"},
        {CopyKind::Remux, "matroska", ".mkv", "", asTag, "tag"},
        {CopyKind::Remux, "mpegts", ".m2ts", "TurnNotHeld", "", ""},
        {CopyKind::Remux, "avi", ".avi", "TurnNotHeld", "", ""},
        {CopyKind::MultiStream, "mp4", ".mp4", "", "", "matrix"},
        {CopyKind::MultiStream, "matroska", ".mkv", "", asTag, "tag"},
        {CopyKind::MultiStream, "avi", ".avi", "",
         "AVI can't hold the turn of the clip %1 (90 degrees): it plays unturned", ""},
    };
    const char* const kindNames[] = {"lossless", "remux", "multi-stream"};
    int n = 0;
    for (const Row& row : rows) {
        const std::string out = Path("turned-out-" + std::to_string(n++) + row.ext);
        SCOPED_TRACE(std::string("into ") + row.muxer + " by the " + kindNames[static_cast<int>(row.kind)] + " copy (" +
                     out + ")");
        const std::string copied =
            row.kind == CopyKind::Lossless ? Timeline({{"turned.mp4", 0, -1}}) : Path("turned.mp4");
        {
            std::string source = copied;
            IProfile* profile = CreateProfile();
            profile->GetFileProfile()->SetMuxerName(row.muxer);
            profile->GetFileProfile()->SetFileExt(row.ext);
            profile->GetFileProfile()->SetRemux(1);
            if (row.kind == CopyKind::MultiStream) {
                profile->GetParams()->SetInt("MultiStream", 1);
                source += "?movieid=0&vstreamid=0&compress=1&astreamid=1&compress=1";
            } else {
                profile->GetParams()->SetInt("remux", row.kind == CopyKind::Remux ? 1 : 3);
            }
            const LosslessCheck check(manager.get(), QString::fromStdString(source), QString::fromStdString(out),
                                      profile);
            const LosslessCheckResult checked = check.Run();
            if (CheckedAsTheRowSays(checked, row.refusal)) {
                const QString words = QString::fromUtf8(row.named);
                EXPECT_EQ(LosslessVerdictWords(checked.verdict).toStdString(),
                          (words.contains("%1") ? words.arg(QString::fromStdString(Path("turned.mp4"))) : words)
                              .toStdString());
            }
        }
        Job job;
        job.muxer = row.muxer;
        job.ext = row.ext;
        job.kind = row.kind;
        const Outcome o = Run(copied, out, job);
        if (!EndedAsTheRowSays(o, row.refusal))
            continue;
        const std::string kept = row.kept;
        // A transport stream's programs list its streams again.
        EXPECT_EQ(Probe(out, "v:0", "stream=width,height").substr(0, 8), "320\n240\n");
        EXPECT_EQ(Probe(out, "v:0", "stream_side_data=rotation"), kept == "matrix" ? matrix : "");
        if (kept == "tag") {
            EXPECT_EQ(Probe(out, "v:0", "stream_tags=rotate"), "90\n");
        }
        EXPECT_EQ(turnRead(out), kept.empty() ? "" : "90");
    }
}

} // namespace

} // namespace LosslessJobTest
