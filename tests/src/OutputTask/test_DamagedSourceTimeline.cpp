// Damaged times through the timeline path, against their whole twins: the
// files are imported into the library as the import dialog does, put on a
// timeline whole and written through the output task, the real engine and
// convworker by a converting profile, a sound-only one and both lossless
// cuts. A damaged file is refused at the import naming it. One whose clip
// was imported whole and whose file then took the damage (saved over by
// another program before the conversion starts) fails every job at 0 % as
// damaged times naming the file, and leaves no output. Every whole twin
// finishes whole: every picture of its source, the sound to its end, read
// by the ffmpeg tools and by GStreamer alike.

#include "../../DamagedTimes.h"
#include "../../GstRead.h"
#include "../../MediaTestFolder.h"
#include "../../ProbeOutput.h"
#include "OutputTaskJobs.h"
#include "ShippedProfiles.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "ConvertTaskInfo2.h"
#include "Failure.h"
#include "IAVConverter.h"
#include "IProfile.h"
#include "OutputTask/cmmoutputtask.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/ctimelineitem.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace Fablecut;
using namespace OutputTaskTest;
using namespace DamagedTimes;

namespace {

const std::string kBin = FABLECUT_BIN_DIR;

// MPEG-2 pictures with B-pictures and MP2 sound, `seconds` long; x264 with
// B-pictures and AAC from the ffmpeg program, from GStreamer's MP4 muxer and
// from mkvmerge; 20 s of them, and the first 2 s of the 6 copied whole;
// mencoder's AVI.
bool MakeSources(const std::string& dir)
{
    const std::string ff = "cd '" + dir + "' && ffmpeg -nostdin -v error -y ";
    auto mpeg = [&](int seconds, const std::string& more) {
        const std::string s = std::to_string(seconds);
        return ff + "-f lavfi -i testsrc2=size=160x120:rate=25:duration=" + s + " -f lavfi -i sine=duration=" + s +
               " -c:v mpeg2video -bf 2 -g 25 -c:a mp2 " + more;
    };
    return MediaTest::Run(mpeg(12, "twelve.ts")) && MediaTest::Run(mpeg(12, "twelve.mpg")) &&
           MediaTest::Run(mpeg(6, "first.mpg")) && MediaTest::Run(mpeg(6, "-output_ts_offset 1000 second.mpg")) &&
           MediaTest::Run(ff + "-f lavfi -i testsrc2=size=160x120:rate=25:duration=6 -f lavfi -i sine=duration=6 "
                               "-c:v libx264 -preset ultrafast -bf 3 -c:a aac x264.mp4") &&
           MediaTest::Run(ff + "-f lavfi -i testsrc2=size=160x120:rate=25:duration=20 -f lavfi -i sine=duration=20 "
                               "-c:v libx264 -preset ultrafast -c:a aac twenty.mp4") &&
           MediaTest::Run(ff + "-i x264.mp4 -t 2 -map 0 -c copy two.mp4") &&
           MediaTest::Run("cd '" + dir + "' && mkvmerge -q -o mkvmerge.mkv x264.mp4") &&
           MediaTest::Run("cd '" + dir +
                          "' && gst-launch-1.0 -q videotestsrc num-buffers=150 ! "
                          "video/x-raw,width=160,height=120,framerate=25/1 ! "
                          "x264enc speed-preset=ultrafast bframes=2 key-int-max=25 ! h264parse ! queue ! "
                          "mp4mux name=m ! filesink location=gst.mp4 audiotestsrc num-buffers=259 "
                          "samplesperbuffer=1024 ! audio/x-raw,rate=44100 ! audioconvert ! avenc_aac ! aacparse ! "
                          "queue ! m.") &&
           // Xvid with B-pictures beside MP3, as mencoder writes an AVI.
           MediaTest::Run(ff + "-f lavfi -i testsrc2=size=160x120:rate=25:duration=6 -pix_fmt yuv420p six.y4m") &&
           MediaTest::Run(ff + "-f lavfi -i sine=duration=6 -c:a pcm_s16le six.wav") &&
           MediaTest::Run("cd '" + dir +
                          "' && mencoder -really-quiet six.y4m -audiofile six.wav -ovc xvid -xvidencopts "
                          "bitrate=400:max_key_interval=25:max_bframes=2 -oac mp3lame -o mencoder.avi >/dev/null 2>&1");
}

// How an output is written: a shipped profile, and for the lossless ones
// the cut the output page chooses.
struct Way
{
    int profile;
    int losslessMode; // 0 exact, 1 at the next key picture, -1 converted
    bool pictures;    // the output holds pictures
};

const Way kWays[] = {{101, -1, true}, {301, -1, false}, {3001, 0, true}, {3001, 1, true}};

// A damaged file, and the whole twin its clip was imported from.
struct Damaged
{
    const char* name;
    const char* twin;
    // Damages the twin's bytes; false when the damage could not be made.
    std::function<bool(std::string&)> damage;
};

size_t At(const std::string& bytes, double share)
{
    return static_cast<size_t>(static_cast<double>(bytes.size()) * share);
}

class DamagedSourceTimeline : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder.reset(new MediaTest::Folder("damaged-timeline", MakeSources, "FABLECUT_KEEP_DAMAGED_TIMELINE"));
    }
    static void TearDownTestSuite() { s_folder.reset(); }
    static std::unique_ptr<MediaTest::Folder> s_folder;

    // One clip on a timeline handed to `engine` for each way.
    struct Job
    {
        Way way;
        std::string source;
        std::unique_ptr<TaskJob> task;
    };
    static void HandOverEveryWay(ClipLibrary& library, Moorland::IAVConverter* engine, const std::string& source,
                                 std::vector<Job>& jobs)
    {
        for (const Way& way : kWays) {
            Job job{way, source, std::make_unique<TaskJob>()};
            CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", std::max(way.losslessMode, 0));
            ASSERT_TRUE(HandOverClip(*job.task, library, library.clips[source], engine, way.profile,
                                     s_folder->Path("out"), QString("row%1").arg(jobs.size())))
                << source;
            jobs.push_back(std::move(job));
        }
        CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", 0);
    }
};

std::unique_ptr<MediaTest::Folder> DamagedSourceTimeline::s_folder;

// `second` is the recording joined to the first half.
std::vector<Damaged> DamagedRows(const std::string& second)
{
    return {
        // 0.5 s of times 940 s off within the stream's last 1/24.
        {"stretch-at-the-end.ts", "twelve.ts",
         [](std::string& b) { return ShiftTsTimes(b, At(b, 11.5 / 12), b.size(), 940) > 0; }},
        {"steps-back.ts", "twelve.ts", [](std::string& b) { return ShiftTsTimes(b, At(b, 0.5), b.size(), -0.8) > 0; }},
        // The first half, then a recording on a clock 1,000 s later.
        {"two-recordings.mpg", "first.mpg",
         [second](std::string& b) {
             b += second;
             return true;
         }},
        {"chunks-hold-more.mp4", "x264.mp4", [](std::string& b) { return InconsistentSampleToChunk(b, 0, 3); }},
        {"b-pictures-without-offsets.mp4", "x264.mp4", [](std::string& b) { return ShowingTimesLost(b); }},
    };
}

} // namespace

TEST_F(DamagedSourceTimeline, DamagedFilesAreRefusedAtImportAndFailEveryJobAtItsStartLeavingNothing)
{
    ASSERT_TRUE(s_folder->Ok());
    if (access((kBin + "/convworker").c_str(), X_OK) != 0)
        GTEST_SKIP() << "convworker is not built";
    MediaTest::Folder& folder = *s_folder;
    const std::vector<Damaged> rows = DamagedRows(MediaTest::ReadBytes(folder.Path("second.mpg")));
    std::map<std::string, std::string> damagedBytes;
    for (const Damaged& row : rows) {
        std::string bytes = MediaTest::ReadBytes(folder.Path(row.twin));
        ASSERT_TRUE(row.damage(bytes)) << row.name << ": the damage could not be made";
        damagedBytes[row.name] = bytes;
    }

    // Imported as they are, each is refused naming the file; the library
    // holds none of them.
    ClipLibrary refused(folder, "test_DamagedSourceTimeline");
    {
        QStringList paths;
        for (const Damaged& row : rows) {
            const std::string path = folder.Path(std::string("refused-") + row.name);
            ASSERT_TRUE(MediaTest::WriteBytes(path, damagedBytes[row.name]));
            paths << QString::fromStdString(path);
        }
        refused.importer.reset(new CDCMediaSrcMgr(nullptr, refused.media.manager));
        refused.importer->SetSourceStructure(&refused.list);
        refused.importer->SetDefaultLibraryFile(QString::fromStdString(folder.Path("refused.fml")));
        std::vector<std::pair<std::string, std::string>> failures;
        ASSERT_TRUE(ImportFiles(*refused.importer, paths, &failures));
        EXPECT_TRUE(refused.list.GetSourceDataItems().empty()) << "a damaged file became a clip";
        for (const Damaged& row : rows) {
            SCOPED_TRACE(row.name);
            const std::string path = folder.Path(std::string("refused-") + row.name);
            const auto failure =
                std::find_if(failures.begin(), failures.end(),
                             [&](const std::pair<std::string, std::string>& f) { return f.first == path; });
            ASSERT_NE(failure, failures.end()) << "not refused";
            // The import's words hold the failure on a line of its own.
            const size_t at = failure->second.find("failure:");
            ASSERT_NE(at, std::string::npos) << failure->second;
            const std::string message = failure->second.substr(at, failure->second.find('\n', at) - at);
            QuentaBased::Failure why;
            ASSERT_TRUE(QuentaBased::ReadFailure(message, &why)) << failure->second;
            EXPECT_EQ(why.kind, FailureKind::SourceTimesDamaged) << failure->second;
            EXPECT_EQ(why.Figure("file"), path) << failure->second;
            std::remove(path.c_str());
        }
    }

    // Imported whole, put on timelines and handed over, then saved over
    // with the damage as another program saves a file: written beside it
    // and renamed over it.
    ClipLibrary library(folder, "test_DamagedSourceTimeline");
    for (const Damaged& row : rows)
        ASSERT_TRUE(MediaTest::Run("cp '" + folder.Path(row.twin) + "' '" + folder.Path(row.name) + "'"));
    std::vector<std::string> names;
    for (const Damaged& row : rows)
        names.push_back(row.name);
    ASSERT_TRUE(library.Import(names));
    EnginePtr engine(CreateAVConverter(nullptr));
    ASSERT_TRUE(engine);
    engine->SetMaxRunProgressCount(2);
    engine->SetUseCPUCore(1);
    std::vector<Job> jobs;
    for (const Damaged& row : rows)
        HandOverEveryWay(library, engine.get(), row.name, jobs);
    for (const Damaged& row : rows) {
        const std::string beside = folder.Path(std::string("beside-") + row.name);
        ASSERT_TRUE(MediaTest::WriteBytes(beside, damagedBytes[row.name]));
        ASSERT_EQ(std::rename(beside.c_str(), folder.Path(row.name).c_str()), 0);
    }
    std::vector<const Moorland::ConvertTaskInfo2*> records;
    for (const Job& job : jobs)
        records.push_back(job.task->record);
    ASSERT_TRUE(ConvertAll(engine.get(), records));

    for (const Job& job : jobs) {
        SCOPED_TRACE(job.source + " into " + std::to_string(job.way.profile) + " mode " +
                     std::to_string(job.way.losslessMode));
        const Moorland::ConvertTaskInfo2* record = job.task->record;
        ASSERT_EQ(record->GetState(), Moorland::CONVERT_TASK_FAILED) << "finished";
        const std::string message = engine->GetConvertTaskFailure(job.task->task->GetConvertTaskID());
        QuentaBased::Failure failure;
        ASSERT_TRUE(QuentaBased::ReadFailure(message, &failure)) << message;
        EXPECT_EQ(failure.kind, FailureKind::SourceTimesDamaged) << message;
        EXPECT_EQ(failure.Figure("file"), folder.Path(job.source)) << message;
        EXPECT_EQ(record->GetPercent(), 0.0) << message;
        const std::string out = job.task->task->GetTaskDstFilePath().toStdString();
        EXPECT_NE(access(out.c_str(), F_OK), 0) << out << " was left";
    }
}

TEST_F(DamagedSourceTimeline, WholeTwinsOfEveryWriterFinishWhole)
{
    ASSERT_TRUE(s_folder->Ok());
    if (access((kBin + "/convworker").c_str(), X_OK) != 0)
        GTEST_SKIP() << "convworker is not built";
    MediaTest::Folder& folder = *s_folder;
    const std::vector<std::string> sources = {"twelve.ts", "twelve.mpg",   "x264.mp4",
                                              "gst.mp4",   "mkvmerge.mkv", "mencoder.avi"};
    ClipLibrary library(folder, "test_DamagedSourceTimeline");
    ASSERT_TRUE(library.Import(sources));
    EnginePtr engine(CreateAVConverter(nullptr));
    ASSERT_TRUE(engine);
    engine->SetMaxRunProgressCount(2);
    engine->SetUseCPUCore(1);
    std::vector<Job> jobs;
    for (const std::string& s : sources)
        HandOverEveryWay(library, engine.get(), s, jobs);
    std::vector<const Moorland::ConvertTaskInfo2*> records;
    for (const Job& job : jobs)
        records.push_back(job.task->record);
    ASSERT_TRUE(ConvertAll(engine.get(), records));

    // Each source's pictures as GStreamer decodes them, and where its
    // streams end as ffprobe reads its packets.
    auto gstRead = [](const std::string& path) {
        MediaTest::GstRequest request;
        request.path = path;
        request.branches = {{"video", "", false}, {"audio", "", false}};
        return MediaTest::GstRead(request);
    };
    // The ffmpeg program's stream copy of each into its own format, the
    // measure of the lossless copies: an AVI states no stream's start, so
    // sound stated to start late (mencoder starts it two frames after the
    // pictures) is copied to start with them and ends as early.
    std::map<std::string, MediaTest::StreamEnds> sourceEnds, copyEnds;
    std::map<std::string, size_t> sourcePictures;
    for (const std::string& s : sources) {
        sourceEnds[s] = MediaTest::ProbeStreamEnds(folder.Path(s));
        const std::string copy = folder.Path("ffmpeg-copy-" + s);
        ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -i '" + folder.Path(s) +
                                   "' -map 0:v -map 0:a -c copy '" + copy + "'"));
        copyEnds[s] = MediaTest::ProbeStreamEnds(copy);
        const MediaTest::GstReading read = gstRead(folder.Path(s));
        ASSERT_TRUE(read.ok) << s << ": " << read.error;
        sourcePictures[s] = read.streams[0].times.size();
        // mencoder leaves out the two pictures Xvid still holds for its
        // B-pictures at the end: its file holds 148 of the 150.
        EXPECT_GE(sourcePictures[s], s == "mencoder.avi" ? 148u : 150u) << s;
    }
    for (const Job& job : jobs) {
        SCOPED_TRACE(job.source + " into " + std::to_string(job.way.profile) + " mode " +
                     std::to_string(job.way.losslessMode));
        const Moorland::ConvertTaskInfo2* record = job.task->record;
        ASSERT_EQ(record->GetState(), Moorland::CONVERT_TASK_FINISHED) << JobErrorText(record);
        const MediaTest::StreamEnds& source = sourceEnds[job.source];
        const std::string out = job.task->task->GetTaskDstFilePath().toStdString();
        const MediaTest::StreamEnds written = MediaTest::ProbeStreamEnds(out);
        const double span = std::max(source.video, source.audio);
        // A sound encoder rounds up to a block of its own; a copy ends its
        // sound where the ffmpeg program's does, if that is earlier.
        const double soundEnd =
            job.way.losslessMode >= 0 ? std::min(source.audio, copyEnds[job.source].audio) : source.audio;
        EXPECT_GE(written.audio, soundEnd - 0.05) << "where the sound ends";
        EXPECT_LE(written.audio, span + 0.1) << "where the sound ends";
        const MediaTest::GstReading read = gstRead(out);
        EXPECT_TRUE(read.ok) << read.error;
        ASSERT_EQ(read.streams.size(), 2u);
        EXPECT_TRUE(read.streams[1].found) << "GStreamer's sound";
        if (!job.way.pictures) {
            EXPECT_EQ(written.pictures, 0);
            continue;
        }
        // A copy holds every picture of the source, as the ffmpeg program's
        // stream copy does (a program stream's packets may gather pictures
        // otherwise: they are counted decoded); a conversion shows each.
        const size_t decoded = read.streams[0].times.size();
        if (job.way.losslessMode >= 0) {
            EXPECT_EQ(decoded, sourcePictures[job.source]) << "the pictures copied, decoded by GStreamer";
            EXPECT_NEAR(written.video, source.video, 0.05) << "where the pictures end";
        } else {
            EXPECT_EQ(static_cast<long>(decoded), written.pictures) << "GStreamer's pictures";
            EXPECT_GE(decoded, sourcePictures[job.source]) << "the pictures";
            EXPECT_LE(written.video, span + 0.05) << "where the pictures end";
        }
    }
}

// A timeline of two clips whose later clip's file is replaced by a shorter
// whole file (its first 2 s of 6, copied) while the job stands paused in
// the first clip: the sound-only outputs fail naming that file and how far
// it reached, as the outputs with pictures do, and leave nothing. Paused
// and resumed with the file left as it was, each finishes whole.
TEST_F(DamagedSourceTimeline, ALaterClipReplacedWhileTheJobIsPausedFailsSoundOnlyOutputsNamingIt)
{
    ASSERT_TRUE(s_folder->Ok());
    if (access((kBin + "/convworker").c_str(), X_OK) != 0)
        GTEST_SKIP() << "convworker is not built";
    MediaTest::Folder& folder = *s_folder;
    const int profiles[] = {301, 304, 310};
    // A job paused only after it began the later clip tells nothing: it is
    // run again, on a file of its own.
    const int kAttempts = 4;
    std::vector<std::string> names{"twenty.mp4"};
    for (int profile : profiles) {
        for (const char* how : {"whole", "replaced"}) {
            for (int attempt = 0; attempt < kAttempts; ++attempt) {
                names.push_back("later-" + std::to_string(profile) + "-" + how + "-" + std::to_string(attempt) +
                                ".mp4");
                ASSERT_TRUE(MediaTest::Run("cp '" + folder.Path("x264.mp4") + "' '" + folder.Path(names.back()) + "'"));
            }
        }
    }
    ClipLibrary library(folder, "test_DamagedSourceTimeline");
    ASSERT_TRUE(library.Import(names));
    EnginePtr engine(CreateAVConverter(nullptr));
    ASSERT_TRUE(engine);
    engine->SetMaxRunProgressCount(1);
    engine->SetUseCPUCore(1);
    ASSERT_TRUE(engine->StartConvert());
    const double sourceEnd = MediaTest::ProbeStreamEnds(folder.Path("twenty.mp4")).audio +
                             MediaTest::ProbeStreamEnds(folder.Path("x264.mp4")).audio;
    auto state = [](const Moorland::ConvertTaskInfo2* r) { return r->GetState(); };
    auto wait = [](const std::function<bool()>& done) {
        while (!done())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    for (int profile : profiles) {
        for (const bool replace : {false, true}) {
            SCOPED_TRACE(std::to_string(profile) + (replace ? ", the later clip replaced" : ", paused and resumed"));
            bool held = false;
            for (int attempt = 0; attempt < kAttempts && !held; ++attempt) {
                const std::string later = "later-" + std::to_string(profile) + "-" + (replace ? "replaced" : "whole") +
                                          "-" + std::to_string(attempt) + ".mp4";
                TaskJob job;
                job.timeline.reset(new CTimelineItem());
                job.timeline->SetAVManager(library.Manager());
                ASSERT_TRUE(job.timeline->AppendItem(library.clips["twenty.mp4"]));
                ASSERT_TRUE(job.timeline->AppendItem(library.clips[later]));
                ProfilePtr shipped = ShippedProfile(profile);
                ASSERT_TRUE(shipped);
                const QString name = QString("paused-%1-%2-%3").arg(profile).arg(replace).arg(attempt);
                Moorland::ConvertTaskInfo2* record =
                    HandOver(job, library.Manager(), engine.get(), shipped.get(), folder.Path("out"), name);
                ASSERT_NE(record, nullptr) << GetQuentaException()->GetExceptionMsg();
                const int id = job.task->GetConvertTaskID();
                // Paused once its worker runs it, and held there by the worker.
                wait([&] { return state(record) != 0; });
                engine->PauseConvertTask(id);
                wait([&] { return record->IsHolding() || state(record) >= Moorland::CONVERT_TASK_FAILED; });
                // Held within the first clip's first half: the later one is unread.
                held = state(record) == Moorland::CONVERT_TASK_PAUSED && record->GetPercent() < 40.0;
                if (held && replace) {
                    const std::string beside = folder.Path("beside-" + later);
                    ASSERT_TRUE(MediaTest::Run("cp '" + folder.Path("two.mp4") + "' '" + beside + "'"));
                    ASSERT_EQ(std::rename(beside.c_str(), folder.Path(later).c_str()), 0);
                }
                if (state(record) == Moorland::CONVERT_TASK_PAUSED)
                    engine->ResumeConvertTask(id);
                wait([&] { return state(record) >= Moorland::CONVERT_TASK_FAILED; });
                const std::string out = job.task->GetTaskDstFilePath().toStdString();
                if (!held) {
                    std::remove(out.c_str());
                    continue;
                }
                if (!replace) {
                    ASSERT_EQ(state(record), Moorland::CONVERT_TASK_FINISHED) << JobErrorText(record);
                    const MediaTest::StreamEnds written = MediaTest::ProbeStreamEnds(out);
                    EXPECT_EQ(written.pictures, 0);
                    EXPECT_NEAR(written.audio, sourceEnd, 0.15) << "where the sound ends";
                    continue;
                }
                ASSERT_EQ(state(record), Moorland::CONVERT_TASK_FAILED) << "finished";
                const std::string message = engine->GetConvertTaskFailure(id);
                QuentaBased::Failure failure;
                ASSERT_TRUE(QuentaBased::ReadFailure(message, &failure)) << message;
                EXPECT_EQ(failure.kind, FailureKind::SourceCut) << message;
                EXPECT_EQ(failure.Figure("file"), folder.Path(later)) << message;
                EXPECT_NEAR(std::atof(failure.Figure("reached").c_str()), 2.0, 0.15) << message;
                EXPECT_NEAR(std::atof(failure.Figure("stated").c_str()), 6.0, 0.15) << message;
                EXPECT_LT(record->GetPercent(), 100.0) << message;
                EXPECT_NE(access(out.c_str(), F_OK), 0) << out << " was left";
            }
            EXPECT_TRUE(held) << "no job stood paused in its first clip";
        }
    }
}
