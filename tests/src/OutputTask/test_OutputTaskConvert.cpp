// Timelines converted the way the program does it: media imported into a
// library, clips put on a timeline, the output task submitting the job to
// the real engine, which runs the real convworker with shipped profiles.
// Every output is checked with ffprobe against the timeline's length and
// decoded with ffmpeg to prove it clean.

#include "../../FixtureCache.h"
#include "../../GstRead.h"
#include "../../MediaTestFolder.h"
#include "OutputTaskJobs.h"
#include "ShippedProfiles.h"
#include "../../ProbeOutput.h"

#include "Basilvo/Basilvo.h"
#include "ConvertTaskInfo2.h"
#include "IAVConverter.h"
#include "IProfile.h"
#include "ProjectData/cdcmediasrcmgr.h"
#include "ProjectData/cmediasourceitem.h"
#include "OutputTask/cmmoutputtask.h"
#include "ProjectData/csourcedata.h"
#include "ProjectData/ctimelineitem.h"
#include "ProjectData/userfailuretext.h"

#include <QCoreApplication>
#include <QImage>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Fablecut;

using namespace OutputTaskTest;

namespace {

const std::string kBin = FABLECUT_BIN_DIR;

QCoreApplication* App(const std::string& home)
{
    static int argc = 1;
    static char name[] = "test_OutputTaskConvert";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [&] {
        // Settings stay inside the test's own folder.
        setenv("HOME", home.c_str(), 1);
        return QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    }();
    return app;
}

long FileSize(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

// What ffprobe finds in one stream of a kind: its frames (pictures or
// sound blocks) and samples, and the time they cover.
struct StreamFacts
{
    bool present = false;
    long pictures = 0;
    long samples = 0;
    int sampleRate = 0;
    long block = 0;    // the most samples one sound frame holds
    std::string codec; // of the stream
    double rate = 0;   // pictures a second the stream states
    double first = -1; // time of the first and the last frame
    double last = -1;
};

// One ffprobe run for both kinds of stream of an output (the tool takes
// longer to start than to decode these clips): the streams and every frame.
MediaTest::ProbedFile ProbeOutputFrames(const std::string& path)
{
    return MediaTest::ProbeFile(path, "r_frame_rate,sample_rate,codec_name,channels",
                                "frame=stream_index,key_frame,pts_time,nb_samples");
}

// The facts of the file's first stream of a kind ("v", "a").
StreamFacts Facts(const MediaTest::ProbedFile& probed, const char* kind)
{
    StreamFacts f;
    const bool pictures = std::string(kind) == "v";
    MediaTest::ProbedFile::Values stream = pictures ? probed.video : probed.audio;
    const int index = pictures ? probed.videoIndex : probed.audioIndex;
    f.present = index >= 0;
    if (!f.present)
        return f;
    f.sampleRate = std::atoi(stream["sample_rate"].c_str());
    f.codec = stream["codec_name"];
    const std::string rate = stream["r_frame_rate"];
    const size_t slash = rate.find('/');
    if (slash != std::string::npos && std::atof(rate.substr(slash + 1).c_str()) > 0)
        f.rate = std::atof(rate.c_str()) / std::atof(rate.substr(slash + 1).c_str());
    for (MediaTest::ProbedFile::Values& frame : probed.FramesOf(index)) {
        ++f.pictures;
        const std::string& time = frame["pts_time"];
        if (!time.empty() && time != "N/A") {
            const double t = std::atof(time.c_str());
            f.first = f.first < 0 ? t : std::min(f.first, t);
            f.last = std::max(f.last, t);
        }
        const long n = std::atol(frame["nb_samples"].c_str());
        f.samples += n;
        f.block = std::max(f.block, n);
    }
    return f;
}

enum class Shape {
    OneClip,
    TwoTrimmedClips,
    TrimmedToItsStart, // trimmed to [0, 0]
    TrimmedToAPoint,   // trimmed to [1, 1]
};

struct Row
{
    const char* source;
    Shape shape;
    int profile;
    bool video; // the profile makes pictures
    bool audio; // the profile makes sound
    bool fails = false;
    const char* videoCodec = nullptr; // what ffprobe must name, when given
    const char* audioCodec = nullptr;
    int channels = 0; // of the sound, when given
    double rate = 0;  // the output's pictures a second, when not the profile's
    // The source's picture n has the level 16 + 4 n: every output picture
    // must show the one of its own time.
    bool numbered = false;
    // How many pictures, where the count is known: a lossless copy of
    // pictures at no steady rate keeps the source's own, a clip whose sound
    // ends within a picture after its pictures keeps the source's count (as
    // the ffmpeg program's conversion does); 0: by the rate.
    long pictures = 0;
    // ffprobe must name the sound codec the profile itself names: the file
    // holds what the profile promises.
    bool profilesSound = false;
};

class OutputTaskConvert : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder.reset(new MediaTest::Folder("outputtask-convert"));
        const std::string ff = s_folder->FFmpeg();
        const std::string v = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 ";
        const std::string a = "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 ";
        s_ok =
            !s_folder->Dir().empty() &&
            MediaTest::MakeSharedSources("outputtask-convert", s_folder->Dir(), [&](const std::string&) {
                return MediaTest::Run(ff + v + a +
                                      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k "
                                      "h264.mp4") &&
                       MediaTest::Run(ff + v + a + "-c:v mpeg4 -q:v 5 -c:a libmp3lame -b:a 64k mpeg4.avi") &&
                       MediaTest::Run(ff + v + a + "-c:v libtheora -q:v 5 -c:a libvorbis theora.ogg") &&
                       MediaTest::Run(ff + v + "-c:v libx264 -preset ultrafast -pix_fmt yuv420p silent.mp4") &&
                       MediaTest::Run(
                           ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 " + a +
                           "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k longsound.mp4") &&
                       // A phone's clip: pictures a little over 1/60 s apart with a
                       // pause, so that its average rate is no standard one.
                       MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=60:duration=2 " + a +
                                      "-vf \"settb=1/90000,setpts='N/(59.97*TB)',select='not(between(n\\,30\\,39))'\" "
                                      "-fps_mode passthrough -enc_time_base:v 1/90000 -video_track_timescale 90000 "
                                      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k phone.mp4") &&
                       MediaTest::Run(ff + v +
                                      "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 "
                                      "-af aformat=channel_layouts=5.1 -c:v libx264 -preset ultrafast "
                                      "-pix_fmt yuv420p -c:a flac surround.mkv") &&
                       // Whole when imported; the first test cuts it to a third
                       // afterwards, its index intact: a file damaged since.
                       MediaTest::Run(ff + v + a +
                                      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k "
                                      "-movflags +faststart damaged.mp4") &&
                       MediaTest::Run(ff + v + a +
                                      "-c:v libvpx -deadline realtime -cpu-used 8 -b:v 300k -c:a libvorbis "
                                      "vorbis.webm") &&
                       MediaTest::Run(ff + v +
                                      "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=2 "
                                      "-af aformat=channel_layouts=5.1 -c:v libx264 -preset ultrafast "
                                      "-pix_fmt yuv420p -c:a libvorbis vorbis51.mkv") &&
                       // Pictures at no steady rate, as a screen recorder leaves them.
                       MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=30:duration=2 " + a +
                                      "-vf \"select='not(between(n\\,20\\,34))'\" -fps_mode passthrough "
                                      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a libvorbis variable.mkv") &&
                       // Sound that runs on after the last picture, as other programs write it.
                       MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1.2 -f lavfi -i "
                                           "sine=frequency=440:sample_rate=44100:duration=1.6 -c:v libtheora -q:v 5 "
                                           "-c:a libvorbis soundlonger.ogg") &&
                       MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1.2 -f lavfi -i "
                                           "sine=frequency=440:sample_rate=44100:duration=1.6 -c:v mpeg4 -q:v 5 "
                                           "-c:a libmp3lame -b:a 64k soundlonger.avi") &&
                       // GStreamer's MP4: 25 pictures, and AAC that ends 24 ms
                       // after the last of them (47 blocks of sound come out of
                       // the encoder as 48); and 250 pictures with 10.027 s of
                       // sound (469 blocks as 470).
                       MediaTest::Run("cd '" + s_folder->Dir() +
                                      "' && for n in 25:47:gstlonger 250:469:gstten; do set -- $(echo $n | tr : ' '); "
                                      "gst-launch-1.0 -q -e videotestsrc num-buffers=$1 ! "
                                      "video/x-raw,width=160,height=120,framerate=25/1 ! x264enc "
                                      "speed-preset=ultrafast key-int-max=25 ! video/x-h264,stream-format=avc ! "
                                      "queue ! mp4mux name=m ! filesink location=$3.mp4 audiotestsrc "
                                      "num-buffers=$2 samplesperbuffer=1024 ! audio/x-raw,rate=48000,channels=2 ! "
                                      "avenc_aac ! aacparse ! queue ! m. || exit 1; done") &&
                       // A copy that stopped half-way, and one that stopped at a third
                       // with its index intact.
                       MediaTest::Run(ff + v + a + "-c:v mpeg4 -q:v 5 -c:a libmp3lame -b:a 64k whole.avi") &&
                       MediaTest::Run(
                           "cd '" + s_folder->Dir() +
                           "' && head -c $(( $(stat -c %s whole.avi) / 2 )) whole.avi "
                           "> cut.avi && head -c $(( $(stat -c %s damaged.mp4) / 3 )) damaged.mp4 > cut.mp4");
            });
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    static std::unique_ptr<MediaTest::Folder> s_folder;
    static bool s_ok;
};

std::unique_ptr<MediaTest::Folder> OutputTaskConvert::s_folder;
bool OutputTaskConvert::s_ok = false;

// One job of the table, from the timeline to the finished file.
struct Job : TaskJob
{
    Row row;
    double seconds = 0;
    std::string name;
    std::string profilesSound; // the sound codec the profile names
};

// A library filled the way the import dialog fills it: its clips by file
// name, and the failures it reported (file, text).
struct Library
{
    CSourceData list;
    std::unique_ptr<CDCMediaSrcMgr> importer;
    std::map<std::string, CMediaSourceItem*> clips;
    std::vector<std::pair<std::string, std::string>> failures;
};

void Import(Library& library, Moorland::IAVManager* manager, const MediaTest::Folder& folder,
            const std::vector<const char*>& names)
{
    library.importer.reset(new CDCMediaSrcMgr(nullptr, manager));
    library.importer->SetSourceStructure(&library.list);
    library.importer->SetDefaultLibraryFile(QString::fromStdString(folder.Path("library.fml")));
    QStringList paths;
    for (const char* n : names)
        paths << QString::fromStdString(folder.Path(n));
    ASSERT_TRUE(ImportFiles(*library.importer, paths, &library.failures));
    for (ISourceDataItem* item : library.list.GetSourceDataItems()) {
        auto* clip = dynamic_cast<CMediaSourceItem*>(item);
        ASSERT_NE(clip, nullptr);
        library.clips[clip->GetSrcFileFullPath().section('/', -1).toStdString()] = clip;
    }
}

class Conversions
{
public:
    explicit Conversions(Moorland::IAVManager* manager) : m_manager(manager)
    {
        m_engine.reset(CreateAVConverter(nullptr));
        if (m_engine) {
            m_engine->SetMaxRunProgressCount(2);
            m_engine->SetUseCPUCore(1);
        }
    }

    // A timeline of the row's clip, shaped as the row says, handed to the
    // engine through an output task.
    void Add(const Row& row, CMediaSourceItem* clip, const MediaTest::Folder& folder)
    {
        ASSERT_TRUE(m_engine);
        ASSERT_NE(clip, nullptr) << row.source;
        auto job = std::make_unique<Job>();
        job->row = row;
        static const char* const kShapes[] = {" whole", " two cuts", " trimmed to [0, 0]", " trimmed to [1, 1]"};
        job->name =
            std::string(row.source) + kShapes[static_cast<int>(row.shape)] + " with " + std::to_string(row.profile);
        job->timeline.reset(new CTimelineItem());
        job->timeline->SetAVManager(m_manager);
        ASSERT_TRUE(job->timeline->AppendItem(clip)) << job->name;
        ISourceDataItem* first = job->timeline->getItemByIndex(0);
        switch (row.shape) {
        case Shape::OneClip: break;
        case Shape::TwoTrimmedClips: {
            ASSERT_TRUE(job->timeline->AppendItem(clip)) << job->name;
            ISourceDataItem* second = job->timeline->getItemByIndex(1);
            ASSERT_TRUE(job->timeline->SetItemTrimStartPos(first, CBaseTime(0.4))) << job->name;
            ASSERT_TRUE(job->timeline->SetItemTrimEndPos(first, CBaseTime(1.6))) << job->name;
            ASSERT_TRUE(job->timeline->SetItemTrimEndPos(second, CBaseTime(0.8))) << job->name;
            break;
        }
        case Shape::TrimmedToItsStart:
            ASSERT_TRUE(job->timeline->SetItemTrimEndPos(first, CBaseTime(0.0))) << job->name;
            break;
        case Shape::TrimmedToAPoint:
            ASSERT_TRUE(job->timeline->SetItemTrimStartPos(first, CBaseTime(1.0))) << job->name;
            ASSERT_TRUE(job->timeline->SetItemTrimEndPos(first, CBaseTime(1.0))) << job->name;
            break;
        }
        job->seconds = job->timeline->GetDuration().ToSeconds();
        ProfilePtr profile = ShippedProfile(row.profile);
        ASSERT_TRUE(profile) << row.profile;
        if (row.rate > 0)
            profile->GetVideoProfile()->SetFrameRate(row.rate);
        if (profile->GetAudioProfile() && profile->GetAudioProfile()->GetCodecName())
            job->profilesSound = profile->GetAudioProfile()->GetCodecName();
        ASSERT_NE(HandOver(*job, m_manager, m_engine.get(), profile.get(), folder.Path("out"),
                           QString("job%1").arg(s_count++)),
                  nullptr)
            << job->name << ": " << GetQuentaException()->GetExceptionMsg();
        m_jobs.push_back(std::move(job));
    }

    // Runs every job to its end and checks each.
    void RunAndCheck(const MediaTest::Folder& folder)
    {
        ASSERT_TRUE(m_engine);
        std::vector<const Moorland::ConvertTaskInfo2*> records;
        for (const auto& job : m_jobs)
            records.push_back(job->record);
        ASSERT_TRUE(ConvertAll(m_engine.get(), records));
        for (const auto& job : m_jobs)
            Check(*job, folder);
    }

private:
    static void Check(const Job& job, const MediaTest::Folder& folder)
    {
        const Row& row = job.row;
        const std::string out = job.task->GetTaskDstFilePath().toStdString();
        const int state = job.record->GetState();
        if (row.fails) {
            const std::string text = JobErrorText(job.record);
            EXPECT_EQ(state, 4) << job.name;
            EXPECT_NE(text.find(folder.Path(row.source)), std::string::npos) << text;
            EXPECT_EQ(text.find(".seix"), std::string::npos) << text;
            EXPECT_EQ(FileSize(out), -1) << job.name << ": a failed job leaves no file looking finished";
            return;
        }
        EXPECT_EQ(state, 5) << job.name << ": " << JobErrorText(job.record);
        if (state != 5)
            return;
        EXPECT_EQ(job.record->GetPercent(), 100.0) << job.name;
        EXPECT_EQ(job.record->GetBytesWritten(), FileSize(out)) << job.name;

        MediaTest::ProbedFile probed = ProbeOutputFrames(out);
        const StreamFacts pictures = Facts(probed, "v");
        const StreamFacts sound = Facts(probed, "a");
        EXPECT_EQ(pictures.present, row.video) << job.name;
        EXPECT_EQ(sound.present, row.audio) << job.name;
        if (row.videoCodec) {
            EXPECT_EQ(pictures.codec, row.videoCodec) << job.name;
        }
        if (row.audioCodec) {
            EXPECT_EQ(sound.codec, row.audioCodec) << job.name;
        }
        if (row.profilesSound) {
            EXPECT_EQ(sound.codec, job.profilesSound) << job.name << ": the sound the profile names";
        }
        if (row.channels) {
            EXPECT_EQ(probed.audio["channels"], std::to_string(row.channels)) << job.name;
        }
        // Within one picture of the timeline, for the pictures and the sound alike.
        const double picture = pictures.rate > 0 ? 1.0 / pictures.rate : 0.04;
        if (row.video && pictures.present) {
            // Theora keeps a picture shown again as an empty packet, which
            // ffprobe does not count; the time the pictures span tells.
            if (row.pictures > 0) {
                EXPECT_EQ(pictures.pictures, row.pictures) << job.name;
            } else if (pictures.codec != "theora") {
                EXPECT_NEAR(static_cast<double>(pictures.pictures), job.seconds * pictures.rate, 1.01)
                    << job.name << " at " << pictures.rate << " a second";
            }
            // AVI stores no picture times: ffprobe guesses its first few a
            // picture or two apart.
            EXPECT_NEAR(pictures.last - pictures.first + picture, job.seconds, picture * 3.01)
                << job.name << ": the pictures' span";
        }
        if (row.audio && sound.present) {
            ASSERT_GT(sound.sampleRate, 0) << job.name;
            // Coded sound in a container that does not record its
            // encoder's delay (MP3 in AVI, AAC in Matroska) keeps that
            // delay: less than one coded block more.
            const bool coded = sound.codec.compare(0, 4, "pcm_") != 0;
            const double block = coded ? static_cast<double>(sound.block) / sound.sampleRate : 0.0;
            EXPECT_NEAR(static_cast<double>(sound.samples) / sound.sampleRate, job.seconds, picture * 1.01 + block)
                << job.name;
        }
        if (row.numbered)
            CheckPictureOrder(job.name, out, pictures.rate);
        // Clean all through.
        const std::string errors = MediaTest::DecodeToNothing({out, true}).WordsAndStatus();
        EXPECT_EQ(errors, "rc=0\n") << job.name;
    }

    // The numbered source runs at 25 pictures a second; the output's
    // pictures come at `rate` (AVI stores no times to go by).
    static void CheckPictureOrder(const std::string& name, const std::string& out, double rate)
    {
        const std::string levels =
            MediaTest::Capture("ffprobe -v error -f lavfi \"movie='" + out +
                               "',signalstats\" "
                               "-show_entries frame_tags=lavfi.signalstats.YAVG -of csv=p=0 2>/dev/null");
        std::istringstream lines(levels);
        std::string line, shown, wanted;
        int count = 0;
        while (std::getline(lines, line)) {
            if (line.empty())
                continue;
            shown += std::to_string(std::lround((std::atof(line.c_str()) - 16) / 4)) + " ";
            wanted += std::to_string(static_cast<long>(std::floor(count * 25 / rate + 0.01))) + " ";
            ++count;
        }
        EXPECT_GT(count, 0) << name;
        EXPECT_NEAR(rate, 50, 0.01) << name;
        EXPECT_EQ(shown, wanted) << name << ": the source pictures each output picture shows";
    }

    Moorland::IAVManager* m_manager;
    std::unique_ptr<Moorland::IAVConverter, EngineRelease> m_engine;
    std::vector<std::unique_ptr<Job>> m_jobs;
    static int s_count;
};

int Conversions::s_count = 0;

// Each test converts in a fresh engine, with settings kept in the test's folder.
void Prepare(const MediaTest::Folder& folder)
{
    const std::string home = folder.Path("home");
    MediaTest::Run("mkdir -p '" + home + "' '" + folder.Path("out") + "'");
    App(home);
}

bool WorkerBuilt()
{
    return access((kBin + "/convworker").c_str(), X_OK) == 0;
}

} // namespace

TEST_F(OutputTaskConvert, TimelinesConvertWholeWithEveryProfileKind)
{
    ASSERT_TRUE(s_ok);
    if (!WorkerBuilt())
        GTEST_SKIP() << "convworker is not built";
    Prepare(*s_folder);
    MediaTest::ManagerHolder media;
    ASSERT_NE(media.manager, nullptr);
    Library library;
    Import(library, media.manager, *s_folder,
           {"h264.mp4", "mpeg4.avi", "theora.ogg", "silent.mp4", "longsound.mp4", "phone.mp4", "damaged.mp4",
            "surround.mkv"});
    for (const auto& f : library.failures)
        ADD_FAILURE() << f.first << ": " << f.second;
    ASSERT_EQ(library.clips.size(), 8u);
    // Damaged after it was imported: only its conversion can tell.
    ASSERT_TRUE(
        MediaTest::Run("cd '" + s_folder->Dir() + "' && truncate -s $(( $(stat -c %s damaged.mp4) / 3 )) damaged.mp4"));

    const Row rows[] = {
        {"h264.mp4", Shape::OneClip, 101, true, true},            // MP4, H.264
        {"h264.mp4", Shape::TwoTrimmedClips, 105, true, true},    // AVI, MPEG-4
        {"mpeg4.avi", Shape::OneClip, 104, true, true},           // MKV
        {"mpeg4.avi", Shape::TwoTrimmedClips, 301, false, true},  // MP3
        {"theora.ogg", Shape::OneClip, 109, true, true},          // WebM
        {"theora.ogg", Shape::TwoTrimmedClips, 302, false, true}, // AAC
        {"silent.mp4", Shape::OneClip, 118, true, true},          // DV: sound the format must hold
        {"silent.mp4", Shape::TwoTrimmedClips, 101, true, true},
        {"longsound.mp4", Shape::OneClip, 101, true, true},
        {"longsound.mp4", Shape::OneClip, 2004, true, true}, // MOV, ProRes
        // MOV from the QuickTime writer: its LPCM sound as the profile names it.
        {"h264.mp4", Shape::OneClip, 2101, true, true, false, nullptr, nullptr, 0, 0, false, 0, true},
        {"phone.mp4", Shape::OneClip, 105, true, true},
        {"phone.mp4", Shape::TwoTrimmedClips, 112, true, true}, // MPEG-2
        {"h264.mp4", Shape::OneClip, 3101, true, true},         // lossless MKV
        {"mpeg4.avi", Shape::OneClip, 3001, true, true},        // lossless, the source's own format
        {"h264.mp4", Shape::TwoTrimmedClips, 4003, true, true}, // an upload task
        {"surround.mkv", Shape::OneClip, 104, true, true},      // 5.1 FLAC into stereo
        {"damaged.mp4", Shape::OneClip, 101, true, true, true}, // fails, naming the user's file
    };
    Conversions conversions(media.manager);
    for (const Row& row : rows)
        conversions.Add(row, library.clips[row.source], *s_folder);
    conversions.RunAndCheck(*s_folder);
}

// WMV2 and WMA in ASF, which Matroska holds by their Windows tags though
// its own list of codecs names neither.
static bool MakeWmv2(const MediaTest::Folder& folder)
{
    return MediaTest::Run(folder.FFmpeg() +
                          "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -f lavfi -i sine=duration=1 "
                          "-c:v wmv2 -c:a wmav2 wmv2.wmv");
}

// A phone's 3GP: H.264 pictures and a second of AMR-NB sound, whose frames
// (silent ones at 4.75 kbit/s, for want of an encoder here) are written as
// the AMR file format stores them.
static bool MakeAmr3gp(const MediaTest::Folder& folder)
{
    return MediaTest::Run("cd '" + folder.Dir() +
                          "' && { printf '#!AMR\\n'; for i in $(seq 50); do printf '\\004'; head -c 12 /dev/zero; "
                          "done; } > amr.amr") &&
           MediaTest::Run(folder.FFmpeg() +
                          "-f lavfi -i testsrc2=size=320x240:rate=25:duration=1 -i amr.amr -c:v libx264 -g 25 "
                          "-pix_fmt yuv420p -c:a copy -shortest amr.3gp");
}

// Lossless outputs copy each clip's streams as they are; a clip without
// sound gives a file without sound.
TEST_F(OutputTaskConvert, LosslessOutputsOfAnySource)
{
    ASSERT_TRUE(s_ok);
    if (!WorkerBuilt())
        GTEST_SKIP() << "convworker is not built";
    Prepare(*s_folder);
    MediaTest::ManagerHolder media;
    ASSERT_NE(media.manager, nullptr);
    Library library;
    ASSERT_TRUE(MakeWmv2(*s_folder));
    Import(library, media.manager, *s_folder,
           {"theora.ogg", "vorbis.webm", "vorbis51.mkv", "variable.mkv", "silent.mp4", "wmv2.wmv"});
    ASSERT_TRUE(library.failures.empty()) << library.failures.front().first << ": " << library.failures.front().second;

    Row rows[] = {
        {"theora.ogg", Shape::OneClip, 3001, true, true},
        {"theora.ogg", Shape::OneClip, 3101, true, true},
        {"vorbis.webm", Shape::OneClip, 3001, true, true},
        {"vorbis.webm", Shape::OneClip, 3101, true, true},
        {"vorbis51.mkv", Shape::OneClip, 3101, true, true},
        {"vorbis51.mkv", Shape::OneClip, 3001, true, true},
        {"variable.mkv", Shape::OneClip, 3101, true, true},
        {"silent.mp4", Shape::OneClip, 3301, true, false},
        {"silent.mp4", Shape::TwoTrimmedClips, 3201, true, false},
        {"silent.mp4", Shape::OneClip, 3101, true, false},
        {"wmv2.wmv", Shape::OneClip, 3101, true, true},
    };
    const char* const codecs[][2] = {
        {"theora", "vorbis"}, {"theora", "vorbis"}, {"vp8", "vorbis"},  {"vp8", "vorbis"},
        {"h264", "vorbis"},   {"h264", "vorbis"},   {"h264", "vorbis"}, {"h264", nullptr},
        {"h264", nullptr},    {"h264", nullptr},    {"wmv2", "wmav2"},
    };
    static_assert(sizeof(codecs) / sizeof(codecs[0]) == sizeof(rows) / sizeof(rows[0]), "a codec pair a row");
    Conversions conversions(media.manager);
    for (size_t i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
        rows[i].videoCodec = codecs[i][0];
        rows[i].audioCodec = codecs[i][1];
        rows[i].channels = std::string(rows[i].source) == "vorbis51.mkv" ? 6 : 0;
        // The copy keeps the gap in the source's pictures as it is; the
        // ASF file's length counts its pictures' late start.
        rows[i].pictures = std::string(rows[i].source) == "variable.mkv" ? 45
                           : std::string(rows[i].source) == "wmv2.wmv"   ? 25
                                                                         : 0;
        conversions.Add(rows[i], library.clips[rows[i].source], *s_folder);
    }
    conversions.RunAndCheck(*s_folder);
}

// A clip with SubRip subtitles in English, ASS subtitles and a font
// attached for them, in Matroska.
bool MakeSubtitlesAndFont(MediaTest::Folder& folder)
{
    return MediaTest::Run("cd '" + folder.Dir() +
                          "' && printf '1\\n00:00:00,100 --> 00:00:00,900\\nOne\\n\\n2\\n00:00:01,000 --> "
                          "00:00:01,500\\nTwo\\n' > subtitled.srt && head -c 4096 /dev/zero > subtitled.ttf") &&
           MediaTest::Run(folder.FFmpeg() + "-i subtitled.srt subtitled.ass") &&
           MediaTest::Run(folder.FFmpeg() +
                          "-i h264.mp4 -i subtitled.srt -i subtitled.ass -map 0:v -map 0:a -map 1 -map 2 -c:v copy "
                          "-c:a copy -c:s:0 srt -c:s:1 ass -metadata:s:s:0 language=eng -attach subtitled.ttf "
                          "-metadata:s:t mimetype=application/x-truetype-font subtitled.mkv");
}

// Before a lossless task starts, it is refused when its container can't
// hold the clips' pictures, and says what it leaves out or where its cuts
// fall back; nothing of that reaches the engine as a job that fails later.
TEST_F(OutputTaskConvert, LosslessTasksSayBeforeTheyStartWhatTheyCannotCopy)
{
    ASSERT_TRUE(s_ok);
    Prepare(*s_folder);
    MediaTest::ManagerHolder media;
    ASSERT_NE(media.manager, nullptr);
    Library library;
    // A phone's clip recorded turned.
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-i h264.mp4 -c copy turned.mp4") &&
                MediaTest::TurnMp4(s_folder->Path("turned.mp4"), 90));
    ASSERT_TRUE(MakeWmv2(*s_folder));
    ASSERT_TRUE(MakeAmr3gp(*s_folder));
    ASSERT_TRUE(MakeSubtitlesAndFont(*s_folder));
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-i h264.mp4 -c copy -timecode 01:00:00:00 timecode.mov"));
    Import(library, media.manager, *s_folder,
           {"theora.ogg", "vorbis51.mkv", "h264.mp4", "turned.mp4", "wmv2.wmv", "amr.3gp", "subtitled.mkv",
            "timecode.mov"});
    ASSERT_TRUE(library.failures.empty()) << library.failures.front().first << ": " << library.failures.front().second;
    struct Case
    {
        const char* source;
        bool trimmed;
        int profile;
        const char* refusal; // part of the reason, or null: handed over
        const char* notice;  // parts of the task's notice, a line each, or "" for none
    };
    const Case cases[] = {
        {"theora.ogg", false, 3201, "MP4 can't hold the clip's Theora pictures: choose MKV", ""},
        {"theora.ogg", false, 3301, "M2TS can't hold the clip's Theora pictures: choose MKV", ""},
        {"wmv2.wmv", false, 3201, "MP4 can't hold the clip's WMV 8 pictures: choose MKV", ""},
        {"wmv2.wmv", false, 3301, "M2TS can't hold the clip's WMV 8 pictures: choose MKV", ""},
        {"wmv2.wmv", false, 3101, nullptr, ""},
        {"vorbis51.mkv", false, 3301, nullptr, "M2TS can't hold the Vorbis sound: it is left out"},
        // The codec by the name a person knows it by.
        {"amr.3gp", false, 3201, nullptr, "MP4 can't hold the AMR-NB sound: it is left out"},
        {"theora.ogg", true, 3001, nullptr, "the clips start at their next key picture"},
        {"h264.mp4", true, 3201, nullptr, ""},
        {"turned.mp4", false, 3101, nullptr, "MKV keeps the clip's turn only as a \"rotate\" tag"},
        {"turned.mp4", false, 3201, nullptr, ""},
        {"h264.mp4", false, 3101, nullptr, ""},
        // Each track and file left out, by its kind and language.
        {"subtitled.mkv", false, 3201, nullptr,
         "MP4 can't hold the SRT (English) subtitles: they are left out\n"
         "MP4 can't hold the ASS subtitles: they are left out\n"
         "MP4 can't hold the file subtitled.ttf attached to the clip "},
        {"timecode.mov", false, 3101, nullptr, "MKV can't hold the data track timecode: it is left out"},
    };
    std::unique_ptr<Moorland::IAVConverter, EngineRelease> engine(CreateAVConverter(nullptr));
    ASSERT_TRUE(engine);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " with " + std::to_string(c.profile));
        CTimelineItem timeline;
        timeline.SetAVManager(media.manager);
        ASSERT_TRUE(timeline.AppendItem(library.clips[c.source]));
        if (c.trimmed) {
            ASSERT_TRUE(timeline.SetItemTrimStartPos(timeline.getItemByIndex(0), CBaseTime(0.5)));
        }
        ProfilePtr profile = ShippedProfile(c.profile);
        ASSERT_TRUE(profile);
        CMMOutputTask task(media.manager, nullptr, nullptr);
        task.SetSrcTimelineItem(&timeline);
        task.SetProfile(profile.get());
        task.SetOutputDstFloder(QString::fromStdString(s_folder->Path("out")));
        task.SetOutputDstName(QString("check%1").arg(n++));
        CheckAsTheTaskListDoes(task);
        GetQuentaException()->Clear();
        Moorland::ConvertTaskInfo2* record = task.GenerateConverterTask(engine.get());
        if (c.refusal) {
            EXPECT_EQ(record, nullptr);
            // In the words the task's row shows.
            const char* text = GetQuentaException()->GetExceptionMsg();
            const std::string words = UserFailureText::Explain(QString::fromUtf8(text ? text : "")).toStdString();
            EXPECT_NE(words.find(c.refusal), std::string::npos) << (text ? text : "");
            continue;
        }
        ASSERT_NE(record, nullptr) << GetQuentaException()->GetExceptionMsg();
        const std::string notice = LosslessVerdictWords(task.GetLosslessVerdict()).toStdString();
        std::istringstream parts(c.notice);
        for (std::string part; std::getline(parts, part);) {
            EXPECT_NE(notice.find(part), std::string::npos) << part << " in:\n" << notice;
        }
        if (!*c.notice) {
            EXPECT_EQ(notice, "");
        }
        engine->RemoveConvertTask(task.GetConvertTaskID());
    }
}

// A lossless join through the output task keeps every clip's sound tracks:
// a phone's MP4, a camera's transport stream and a Matroska that brings a
// German commentary beside its sound give two sound tracks in MKV, MP4 and
// M2TS, the commentary from its clip's start, and the row names nothing.
TEST_F(OutputTaskConvert, LosslessJoinsKeepALaterClipsSecondSoundTrack)
{
    ASSERT_TRUE(s_ok);
    if (!WorkerBuilt())
        GTEST_SKIP() << "convworker is not built";
    Prepare(*s_folder);
    const std::string ff = s_folder->FFmpeg();
    ASSERT_TRUE(MediaTest::Run(ff + "-i h264.mp4 -c copy join-camera.ts"));
    ASSERT_TRUE(MediaTest::Run(ff + "-i h264.mp4 -f lavfi -i sine=frequency=660:sample_rate=44100:duration=2 "
                                    "-map 0:v -map 0:a -map 1 -c:v copy -c:a:0 copy -c:a:1 aac -b:a:1 64k "
                                    "-metadata:s:a:1 language=deu -metadata:s:a:1 title=Commentary "
                                    "join-commentary.mkv"));
    MediaTest::ManagerHolder media;
    ASSERT_NE(media.manager, nullptr);
    Library library;
    Import(library, media.manager, *s_folder, {"h264.mp4", "join-camera.ts", "join-commentary.mkv"});
    ASSERT_TRUE(library.failures.empty()) << library.failures.front().first << ": " << library.failures.front().second;
    const std::string commentary = s_folder->Path("join-commentary.mkv");
    // The values `entries` name of the streams a specifier picks, a line
    // each stream; `packets` counts their packets.
    auto probe = [](const std::string& path, const std::string& streams, const std::string& entries,
                    bool packets = false) {
        return MediaTest::StreamRows(MediaTest::ReadFacts(path, {streams, packets}), entries);
    };
    // The commentary's packets as its clip's file holds them, and their count.
    auto hash = [](const std::string& path) { return MediaTest::HashStreams({path, {":a:1"}}); };
    auto count = [&](const std::string& path) { return probe(path, "a:1", "stream=nb_read_packets", true); };
    const std::string want = hash(commentary);
    ASSERT_FALSE(want.empty());
    struct Case
    {
        int profile;
        bool title;     // the container keeps a track's title
        bool sameBytes; // the container keeps each packet as the clip has it
    };
    const Case cases[] = {{3101, true, true}, {3201, false, true}, {3301, false, false}};
    std::unique_ptr<Moorland::IAVConverter, EngineRelease> engine(CreateAVConverter(nullptr));
    ASSERT_TRUE(engine);
    std::vector<std::unique_ptr<TaskJob>> jobs;
    for (const Case& c : cases) {
        SCOPED_TRACE("join with " + std::to_string(c.profile));
        auto job = std::make_unique<TaskJob>();
        job->timeline.reset(new CTimelineItem());
        job->timeline->SetAVManager(media.manager);
        for (const char* name : {"h264.mp4", "join-camera.ts", "join-commentary.mkv"})
            ASSERT_TRUE(job->timeline->AppendItem(library.clips[name])) << name;
        ProfilePtr profile = ShippedProfile(c.profile);
        ASSERT_TRUE(profile);
        ASSERT_NE(HandOver(*job, media.manager, engine.get(), profile.get(), s_folder->Path("out"),
                           QString("join%1").arg(c.profile)),
                  nullptr)
            << GetQuentaException()->GetExceptionMsg();
        // Nothing is left out, so nothing is named.
        EXPECT_EQ(LosslessVerdictWords(job->task->GetLosslessVerdict()).toStdString(), "");
        jobs.push_back(std::move(job));
    }
    std::vector<const Moorland::ConvertTaskInfo2*> records;
    for (const auto& job : jobs)
        records.push_back(job->record);
    ASSERT_TRUE(ConvertAll(engine.get(), records));
    for (size_t i = 0; i < jobs.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE("join with " + std::to_string(c.profile));
        ASSERT_EQ(jobs[i]->record->GetState(), 5) << JobErrorText(jobs[i]->record);
        const std::string out = jobs[i]->task->GetTaskDstFilePath().toStdString();
        // Two sound tracks: the clips' sound, then the commentary.
        EXPECT_EQ(probe(out, "a", "stream=codec_name"), "aac\naac\n");
        EXPECT_EQ(probe(out, "a:1", "stream_tags=language"), "deu\n");
        if (c.title) {
            EXPECT_EQ(probe(out, "a:1", "stream_tags=title"), "Commentary\n");
        }
        // Every packet of it, from the third clip's start (4 s after the
        // pictures start) on.
        EXPECT_EQ(count(out), count(commentary));
        if (c.sameBytes) {
            EXPECT_EQ(hash(out), want);
        }
        const double video = std::atof(probe(out, "v:0", "stream=start_time").c_str());
        const double second = std::atof(probe(out, "a:1", "stream=start_time").c_str());
        EXPECT_NEAR(second - video, 4.0, 0.05);
        // Clean in FFmpeg, every track decoded, and in GStreamer.
        EXPECT_EQ(
            MediaTest::DecodeToNothing({out, true, MediaTest::NullDecodeRequest::Streams::Every}).WordsAndStatus(),
            "rc=0\n");
        std::string why;
        EXPECT_TRUE(MediaTest::GstPlays(out, &why)) << why;
        engine->RemoveConvertTask(jobs[i]->task->GetConvertTaskID());
    }
}

// A clip split on the timeline into five parts is still one file: its
// lossless task names what the output leaves out once, as the whole clip's
// task does, and the output holds none of what is named.
TEST_F(OutputTaskConvert, LosslessSplitsNameWhatTheyLeaveOutOnce)
{
    ASSERT_TRUE(s_ok);
    if (!WorkerBuilt())
        GTEST_SKIP() << "convworker is not built";
    Prepare(*s_folder);
    // Vorbis sound, a German Vorbis commentary and SRT subtitles beside
    // H.264 pictures with a key picture each half second.
    ASSERT_TRUE(MediaTest::Run("cd '" + s_folder->Dir() +
                               "' && printf '1\\n00:00:00,500 --> 00:00:01,500\\nhello\\n\\n"
                               "2\\n00:00:03,600 --> 00:00:04,000\\nbye\\n' > split.srt"));
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() +
                               "-f lavfi -i testsrc2=size=320x240:rate=25:duration=5 -f lavfi -i "
                               "sine=frequency=440:sample_rate=44100:duration=5 -f lavfi -i "
                               "sine=frequency=660:sample_rate=44100:duration=5 -i split.srt -map 0 -map 1 -map 2 "
                               "-map 3 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 12 -c:a libvorbis "
                               "-c:s srt -metadata:s:a:1 language=deu split.mkv"));
    MediaTest::ManagerHolder media;
    ASSERT_NE(media.manager, nullptr);
    Library library;
    Import(library, media.manager, *s_folder, {"split.mkv"});
    ASSERT_TRUE(library.failures.empty()) << library.failures.front().first << ": " << library.failures.front().second;
    std::unique_ptr<Moorland::IAVConverter, EngineRelease> engine(CreateAVConverter(nullptr));
    ASSERT_TRUE(engine);
    // The task's notices for the clip whole, or split into `parts`.
    auto notices = [&](int profileId, int parts, std::unique_ptr<TaskJob>& job) {
        job = std::make_unique<TaskJob>();
        job->timeline.reset(new CTimelineItem());
        job->timeline->SetAVManager(media.manager);
        EXPECT_TRUE(job->timeline->AppendItem(library.clips["split.mkv"]));
        for (int p = 1; p < parts; ++p)
            EXPECT_TRUE(job->timeline->SplitItemByTime(CBaseTime(p * 1.0), QImage())) << p;
        EXPECT_EQ(job->timeline->ChildItemsCount(), parts);
        ProfilePtr profile = ShippedProfile(profileId);
        EXPECT_TRUE(profile);
        if (!profile)
            return std::string();
        const bool handed = HandOver(*job, media.manager, engine.get(), profile.get(), s_folder->Path("out"),
                                     QString("split%1-%2").arg(profileId).arg(parts)) != nullptr;
        EXPECT_TRUE(handed) << GetQuentaException()->GetExceptionMsg();
        return handed ? LosslessVerdictWords(job->task->GetLosslessVerdict()).toStdString() : std::string();
    };
    struct Case
    {
        int profile;
        const char* container;
    };
    const Case cases[] = {{3201, "MP4"}, {3301, "M2TS"}};
    std::vector<std::unique_ptr<TaskJob>> jobs;
    std::vector<std::string> said;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("split into ") + c.container);
        std::unique_ptr<TaskJob> whole, split;
        const std::string once = notices(c.profile, 1, whole);
        const std::string words = notices(c.profile, 5, split);
        // The whole clip's words, each line once.
        EXPECT_EQ(words, once);
        std::istringstream lines(words);
        std::vector<std::string> seen;
        for (std::string line; std::getline(lines, line);) {
            EXPECT_EQ(std::count(seen.begin(), seen.end(), line), 0) << "said again: " << line;
            seen.push_back(line);
        }
        EXPECT_NE(words.find(std::string(c.container) + " can't hold"), std::string::npos) << words;
        engine->RemoveConvertTask(whole->task->GetConvertTaskID());
        jobs.push_back(std::move(split));
        said.push_back(words);
    }
    std::vector<const Moorland::ConvertTaskInfo2*> records;
    for (const auto& job : jobs)
        records.push_back(job->record);
    ASSERT_TRUE(ConvertAll(engine.get(), records));
    for (size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(std::string("split into ") + cases[i].container);
        ASSERT_EQ(jobs[i]->record->GetState(), 5) << JobErrorText(jobs[i]->record);
        const std::string out = jobs[i]->task->GetTaskDstFilePath().toStdString();
        // What is named is not in the file; what is not named is.
        auto held = [&](const char* kind) { return MediaTest::StreamRows(out, kind, "stream=codec_name"); };
        const bool soundNamed = said[i].find("Vorbis sound") != std::string::npos;
        const bool otherNamed = said[i].find("other sound track Vorbis (German)") != std::string::npos;
        EXPECT_EQ(soundNamed, otherNamed) << said[i];
        EXPECT_EQ(held("a"), soundNamed ? "" : "vorbis\nvorbis\n");
        const bool subtitlesNamed = said[i].find("subtitles") != std::string::npos;
        EXPECT_EQ(held("s").empty(), subtitlesNamed) << said[i];
        EXPECT_EQ(held("v"), "h264\n");
        std::string why;
        EXPECT_TRUE(MediaTest::GstPlays(out, &why)) << why;
        engine->RemoveConvertTask(jobs[i]->task->GetConvertTaskID());
    }
}

// A clip whose sound runs on after its last picture: the timeline holds that
// picture through every picture time the sound fills whole, and the output
// is as long as the timeline. Sound that ends within one picture time after
// the pictures ends under the last one: the output holds the source's
// pictures, none more.
TEST_F(OutputTaskConvert, SoundOutlastingThePicturesKeepsTheLastPicture)
{
    ASSERT_TRUE(s_ok);
    if (!WorkerBuilt())
        GTEST_SKIP() << "convworker is not built";
    Prepare(*s_folder);
    MediaTest::ManagerHolder media;
    ASSERT_NE(media.manager, nullptr);
    Library library;
    Import(library, media.manager, *s_folder, {"soundlonger.ogg", "soundlonger.avi", "gstlonger.mp4", "gstten.mp4"});
    ASSERT_TRUE(library.failures.empty()) << library.failures.front().first << ": " << library.failures.front().second;
    const Row rows[] = {
        {"soundlonger.ogg", Shape::OneClip, 116, true, true},  // Ogg at the clip's own rate
        {"soundlonger.avi", Shape::OneClip, 1305, true, true}, // DVD at 29.97
        {"soundlonger.avi", Shape::OneClip, 116, true, true},
        {"soundlonger.ogg", Shape::OneClip, 1305, true, true},
        // 30 pictures held through the sound, whose MP3 runs to 1.646 s:
        // 41 whole picture times.
        {"soundlonger.avi", Shape::OneClip, 101, true, true, false, nullptr, nullptr, 0, 0, false, 41},
        {"gstlonger.mp4", Shape::OneClip, 101, true, true, false, nullptr, nullptr, 0, 0, false, 25},
        {"gstlonger.mp4", Shape::OneClip, 104, true, true, false, nullptr, nullptr, 0, 0, false, 25},
        {"gstten.mp4", Shape::OneClip, 101, true, true, false, nullptr, nullptr, 0, 0, false, 250},
    };
    Conversions conversions(media.manager);
    for (const Row& row : rows)
        conversions.Add(row, library.clips[row.source], *s_folder);
    conversions.RunAndCheck(*s_folder);
}

// A trim never leaves less than one picture: [0, 0] is not the whole file,
// and [t, t] does not spoil the timeline.
TEST_F(OutputTaskConvert, TrimsKeepAtLeastOnePicture)
{
    ASSERT_TRUE(s_ok);
    if (!WorkerBuilt())
        GTEST_SKIP() << "convworker is not built";
    Prepare(*s_folder);
    MediaTest::ManagerHolder media;
    ASSERT_NE(media.manager, nullptr);
    Library library;
    Import(library, media.manager, *s_folder, {"h264.mp4"});
    ASSERT_EQ(library.clips.size(), 1u);
    const Row rows[] = {
        {"h264.mp4", Shape::TrimmedToItsStart, 101, true, true},
        {"h264.mp4", Shape::TrimmedToAPoint, 101, true, true},
        {"h264.mp4", Shape::TrimmedToAPoint, 105, true, true},
    };
    Conversions conversions(media.manager);
    for (const Row& row : rows)
        conversions.Add(row, library.clips[row.source], *s_folder);
    conversions.RunAndCheck(*s_folder);
}

// A file whose data stops before the length its header states is refused
// when it is imported, naming the file; the whole file beside it is taken.
TEST_F(OutputTaskConvert, ACutFileIsReportedAtImport)
{
    ASSERT_TRUE(s_ok);
    Prepare(*s_folder);
    MediaTest::ManagerHolder media;
    ASSERT_NE(media.manager, nullptr);
    Library library;
    Import(library, media.manager, *s_folder, {"whole.avi", "cut.avi", "cut.mp4"});
    EXPECT_EQ(library.clips.count("whole.avi"), 1u);
    EXPECT_EQ(library.clips.count("cut.avi"), 0u);
    EXPECT_EQ(library.clips.count("cut.mp4"), 0u);
    std::map<std::string, std::string> failures(library.failures.begin(), library.failures.end());
    for (const char* name : {"cut.avi", "cut.mp4"}) {
        const std::string text = failures[s_folder->Path(name)];
        EXPECT_NE(text.find(s_folder->Path(name)), std::string::npos) << name << ": " << text;
        EXPECT_NE(text.find("failure:SourceCut;"), std::string::npos) << name << ": " << text;
    }
}

// The formats an editing program or a DVD player takes have a frame of
// their own: whatever shape the timeline has, the file states the format's
// pixel shape and field order, and the picture keeps its shape inside it.
TEST_F(OutputTaskConvert, FixedFramesKeepThePictureShape)
{
    ASSERT_TRUE(s_ok);
    if (access((kBin + "/convworker").c_str(), X_OK) != 0)
        GTEST_SKIP() << "convworker is not built";
    const std::string home = s_folder->Path("home");
    const std::string outDir = s_folder->Path("shape");
    MediaTest::Run("mkdir -p '" + home + "' '" + outDir + "'");
    App(home);
    // White pictures, so the bars stand apart; 16:9 and 4:3.
    const std::string ff = s_folder->FFmpeg();
    const std::string sound = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=0.6 ";
    ASSERT_TRUE(MediaTest::Run(ff + "-f lavfi -i color=c=white:size=320x180:rate=25:duration=0.6 " + sound +
                               "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k wide.mp4"));
    ASSERT_TRUE(MediaTest::Run(ff + "-f lavfi -i color=c=white:size=320x240:rate=25:duration=0.6 " + sound +
                               "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a aac -b:a 64k narrow.mp4"));
    MediaTest::ManagerHolder media;
    ASSERT_NE(media.manager, nullptr);
    CSourceData library;
    CDCMediaSrcMgr importer(nullptr, media.manager);
    importer.SetSourceStructure(&library);
    importer.SetDefaultLibraryFile(QString::fromStdString(s_folder->Path("shape.fml")));
    ASSERT_TRUE(ImportFiles(importer, QStringList{QString::fromStdString(s_folder->Path("wide.mp4")),
                                                  QString::fromStdString(s_folder->Path("narrow.mp4"))}));
    std::map<std::string, CMediaSourceItem*> clips;
    for (ISourceDataItem* item : library.GetSourceDataItems()) {
        auto* clip = dynamic_cast<CMediaSourceItem*>(item);
        ASSERT_NE(clip, nullptr);
        clips[clip->GetSrcFileFullPath().section('/', -1).toStdString()] = clip;
    }
    ASSERT_EQ(clips.size(), 2u);

    struct Case
    {
        int profile;
        const char* wideSar;   // the pixel shape stated for the 16:9 timeline
        const char* narrowSar; // and for the 4:3 one
        const char* fields;    // the field order stated
        int pictureTop;        // lines above the picture area
    };
    const Case cases[] = {
        {2101, "1:1", "1:1", "progressive", 0}, // ProRes 422: the timeline's own frame
        {2102, "1:1", "1:1", "progressive", 0}, {2103, "1:1", "1:1", "progressive", 0},
        {2104, "1:1", "1:1", "progressive", 0}, {2105, "1:1", "1:1", "progressive", 0},
        {2106, "32:27", "8:9", "bb", 0},        // DV NTSC 720x480, 16:9 or 4:3
        {2107, "64:45", "16:15", "bb", 0},      // DV PAL 720x576
        {2108, "64:45", "16:15", "bb", 0},      // DVCPRO50 PAL
        {2109, "4:3", "4:3", "tt", 0},          // DVCPRO HD 1440x1080, always 16:9
        {2110, "4:3", "4:3", "tt", 0},          // HDV 1440x1080
        {2111, "1:1", "1:1", "progressive", 0}, // XDCAM EX 1920x1080
        {2112, "64:45", "16:15", "tt", 32},     // IMX 720x608: 32 lines above 576
        {2201, "1:1", "1:1", "progressive", 0}, // Animation
        {2202, "1:1", "1:1", "progressive", 0}, // H.264
        {1304, "64:45", "64:45", nullptr, 0},   // DVD PAL, a 16:9 frame
        {1305, "32:27", "32:27", nullptr, 0},   // DVD NTSC
    };

    std::unique_ptr<Moorland::IAVConverter, EngineRelease> engine(CreateAVConverter(nullptr));
    ASSERT_TRUE(engine);
    engine->SetMaxRunProgressCount(2);
    engine->SetUseCPUCore(1);
    struct ShapeJob : TaskJob
    {
        const Case* c;
        const char* source;
        double shape;
    };
    std::vector<std::unique_ptr<ShapeJob>> jobs;
    int n = 0;
    for (const Case& c : cases) {
        for (const char* source : {"wide.mp4", "narrow.mp4"}) {
            auto job = std::make_unique<ShapeJob>();
            job->c = &c;
            job->source = source;
            job->shape = std::string(source) == "wide.mp4" ? 16.0 / 9.0 : 4.0 / 3.0;
            job->timeline.reset(new CTimelineItem());
            job->timeline->SetAVManager(media.manager);
            ASSERT_TRUE(job->timeline->AppendItem(clips[source]));
            ProfilePtr profile = ShippedProfile(c.profile);
            ASSERT_TRUE(profile) << c.profile;
            ASSERT_NE(HandOver(*job, media.manager, engine.get(), profile.get(), outDir, QString("shape%1").arg(n++)),
                      nullptr)
                << c.profile << ": " << GetQuentaException()->GetExceptionMsg();
            jobs.push_back(std::move(job));
        }
    }
    std::vector<const Moorland::ConvertTaskInfo2*> records;
    for (const auto& job : jobs)
        records.push_back(job->record);
    ASSERT_TRUE(ConvertAll(engine.get(), records));

    for (const auto& job : jobs) {
        const Case& c = *job->c;
        const bool wide = std::string(job->source) == "wide.mp4";
        SCOPED_TRACE(std::to_string(c.profile) + " from " + job->source);
        EXPECT_EQ(job->record->GetState(), 5) << JobErrorText(job->record);
        if (job->record->GetState() != 5)
            continue;
        const std::string out = job->task->GetTaskDstFilePath().toStdString();
        auto v = MediaTest::Probe(out, "v", "stream=width,height,sample_aspect_ratio,field_order");
        const int width = std::atoi(v["width"].c_str()), height = std::atoi(v["height"].c_str());
        const char* sar = wide ? c.wideSar : c.narrowSar;
        EXPECT_EQ(v["sample_aspect_ratio"], sar);
        if (c.fields) {
            EXPECT_EQ(v["field_order"], c.fields);
        }
        const MediaTest::BrightArea area = MediaTest::MeasureBrightArea(out, out + ".gray", width, height);
        ASSERT_GT(area.height, 0) << "no picture in " << width << "x" << height;
        const double shown = area.width * MediaTest::Ratio(sar) / area.height;
        EXPECT_NEAR(shown, job->shape, job->shape * 0.01)
            << "a picture of " << area.width << "x" << area.height << " in " << width << "x" << height;
        // The picture fills the frame where the shapes agree.
        const double frameShape =
            (height - c.pictureTop) > 0 ? width * MediaTest::Ratio(sar) / (height - c.pictureTop) : 0;
        if (std::fabs(frameShape - job->shape) < job->shape * 0.01)
            EXPECT_EQ(area.height, height - c.pictureTop);
        else
            EXPECT_GE(area.top, c.pictureTop);
        if (c.pictureTop > 0) {
            EXPECT_EQ(area.top, c.pictureTop);
        }
        EXPECT_EQ(MediaTest::DecodeToNothing({out, true}).WordsAndStatus(), "rc=0\n");
    }
}

// Whole files in the shapes other programs write them: streams that start
// late, Matroska written as a stream, a subtitle that ends before the film,
// a leading edit list, Ogg, 5.1 FLAC, one stray picture time; some of them
// written by GStreamer. Each converts whole with the profiles that take it.
class WholeSources : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder.reset(new MediaTest::Folder("outputtask-whole"));
        const std::string ff = s_folder->FFmpeg();
        const std::string h264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p ";
        const std::string v = "-f lavfi -i testsrc2=size=320x240:rate=25:duration=4 ";
        const std::string a = "-f lavfi -i sine=frequency=440:sample_rate=48000:duration=4 ";
        // GStreamer's own muxers: 100 pictures at 25 a second, 4 s of sound.
        const std::string gst = "cd '" + s_folder->Dir() +
                                "' && gst-launch-1.0 -q videotestsrc num-buffers=100 ! "
                                "video/x-raw,width=320,height=240,framerate=25/1 ! ";
        const std::string gstSound = " audiotestsrc num-buffers=188 samplesperbuffer=1024 ! audio/x-raw,rate=48000 ! "
                                     "audioconvert ! vorbisenc ! queue ! m.";
        s_ok =
            !s_folder->Dir().empty() &&
            // Sound 1 s and 0.3 s after the pictures; pictures 0.34 s after the sound.
            MediaTest::Run(ff + v + "-itsoffset 1 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 " + h264 +
                           "-c:a aac late1.mp4") &&
            MediaTest::Run(ff + v + "-itsoffset 1 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 " + h264 +
                           "-c:a aac late1.mkv") &&
            MediaTest::Run(ff + v + "-itsoffset 1 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3 " + h264 +
                           "-c:a mp2 late1.ts") &&
            MediaTest::Run(ff + v + "-itsoffset 0.3 -f lavfi -i sine=frequency=440:sample_rate=48000:duration=3.7 " +
                           h264 + "-c:a aac late03.mp4") &&
            MediaTest::Run(ff + "-itsoffset 0.34 -f lavfi -i testsrc2=size=320x240:rate=25:duration=3.66 " + a + h264 +
                           "-c:a mp2 picslate.ts") &&
            // Written as a stream: no cues, no length.
            MediaTest::Run(ff + v + a + h264 + "-c:a aac -f matroska - > streamed.mkv") &&
            MediaTest::Run(gst +
                           "vp8enc deadline=1 ! queue ! webmmux streamable=true name=m ! "
                           "filesink location=gststream.webm" +
                           gstSound) &&
            MediaTest::Run(gst + "theoraenc ! queue ! oggmux name=m ! filesink location=gst.ogg" + gstSound) &&
            // Subtitles from 0.5 s to 2 s of a 4 s film.
            MediaTest::Run("cd '" + s_folder->Dir() +
                           "' && printf '1\\n00:00:00,500 --> 00:00:01,500\\nhello\\n\\n"
                           "2\\n00:00:01,600 --> 00:00:02,000\\nbye\\n' > lines.srt") &&
            MediaTest::Run(ff + v + a + "-i lines.srt -map 0 -map 1 -map 2 " + h264 + "-c:a aac -c:s srt subs.mkv") &&
            // The first 33 pictures hidden by an edit list.
            MediaTest::Run(ff + v + a + h264 + "-g 250 -c:a aac keyonce.mp4") &&
            MediaTest::Run(ff + "-ss 1.32 -i keyonce.mp4 -c copy editlist.mp4") &&
            MediaTest::Run(ff + v + a + "-c:v libtheora -q:v 5 -c:a libvorbis theora.ogg") &&
            MediaTest::Run(ff + v + a + "-af aformat=channel_layouts=5.1 " + h264 + "-c:a flac flac51.mkv") &&
            // Picture 95 of 300 ten seconds out of place.
            MediaTest::Run(ff +
                           "-f lavfi -i testsrc2=size=160x120:rate=25:duration=12 -f lavfi -i "
                           "sine=frequency=440:sample_rate=48000:duration=12 " +
                           h264 + "-c:a mp2 -bsf:v \"setts=pts=if(eq(N\\,95)\\,PTS+900000\\,PTS)\" stray.ts") &&
            // Sound long enough that its end lies well past the first
            // megabyte of its file.
            MediaTest::Run(ff +
                           "-f lavfi -i testsrc2=size=160x120:rate=10:duration=40 -f lavfi -i "
                           "sine=frequency=440:sample_rate=48000:duration=40 " +
                           h264 + "-c:a aac long.mp4") &&
            // Pictures that carry their number as their level.
            MediaTest::Run(ff + "-f lavfi -i color=c=black:size=320x240:rate=25:duration=2 " + a +
                           "-vf \"format=yuv420p,geq=lum='16+4*N':cb=128:cr=128\" -t 2 " + h264 +
                           "-c:a aac numbered.mp4") &&
            // Loud first and quiet after: a reader guessing a length from
            // the first frames' bit rate finds its sound far shorter.
            MediaTest::Run(ff +
                           "-f lavfi -i testsrc2=size=160x120:rate=25:duration=6 -f lavfi -i "
                           "\"aevalsrc='if(lt(t,1),random(0)*2-1,0)':s=48000:d=6\" -ac 2 " +
                           h264 + "-c:a aac loudfirst.mp4") &&
            // A raw H.265 stream, as the x265 program writes it: no container, no times.
            MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -c:v libx265 "
                                "-preset ultrafast -x265-params log-level=error -pix_fmt yuv420p -f hevc raw.hevc") &&
            // Matroska written live (no cues, no lengths) and by GStreamer's own muxer.
            MediaTest::Run(ff + v + a + h264 + "-c:a aac -live 1 live.mkv") &&
            MediaTest::Run(gst +
                           "vp8enc deadline=1 ! queue ! matroskamux name=m ! "
                           "filesink location=gst.mkv" +
                           gstSound) &&
            // Cut at half, and the whole ones they come from.
            MediaTest::Run(ff + v + a +
                           "-c:v libvpx -deadline realtime -cpu-used 8 -b:v 300k -c:a libvorbis "
                           "whole.webm") &&
            MediaTest::Run(ff + v + a + "-c:v flv1 -c:a libmp3lame whole.flv") &&
            MediaTest::Run(ff + v + a + h264 + "-c:a aac whole.mkv") &&
            MediaTest::Run("cd '" + s_folder->Dir() +
                           "' && for f in webm flv mkv; do head -c $(( $(stat -c %s whole.$f) "
                           "/ 2 )) whole.$f > cut.$f; done");
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    static std::unique_ptr<MediaTest::Folder> s_folder;
    static bool s_ok;
};

std::unique_ptr<MediaTest::Folder> WholeSources::s_folder;
bool WholeSources::s_ok = false;

const char* const kWholeSources[] = {
    "late1.mp4",      "late1.mkv",    "late1.ts",   "late03.mp4",    "picslate.ts", "streamed.mkv",
    "gststream.webm", "gst.ogg",      "subs.mkv",   "editlist.mp4",  "theora.ogg",  "flac51.mkv",
    "stray.ts",       "long.mp4",     "whole.webm", "whole.flv",     "whole.mkv",   "live.mkv",
    "gst.mkv",        "numbered.mp4", "raw.hevc",   "loudfirst.mp4",
};

// Every whole file imports with the length its data holds; a cut FLV,
// WebM or Matroska is refused like a cut MP4, naming where its data ends.
TEST_F(WholeSources, ImportWithTheLengthOfTheirData)
{
    ASSERT_TRUE(s_ok);
    Prepare(*s_folder);
    MediaTest::ManagerHolder media;
    ASSERT_NE(media.manager, nullptr);
    Library library;
    std::vector<const char*> names(std::begin(kWholeSources), std::end(kWholeSources));
    for (const char* name : {"cut.flv", "cut.webm", "cut.mkv"})
        names.push_back(name);
    Import(library, media.manager, *s_folder, names);
    std::map<std::string, std::string> failures(library.failures.begin(), library.failures.end());
    const std::map<std::string, double> lengths = {
        {"late1.mp4", 4.0},    {"late1.mkv", 4.0},      {"late1.ts", 4.0},  {"late03.mp4", 4.0}, {"picslate.ts", 4.0},
        {"streamed.mkv", 4.0}, {"gststream.webm", 4.0}, {"gst.ogg", 4.0},   {"subs.mkv", 4.0},   {"editlist.mp4", 2.68},
        {"theora.ogg", 4.0},   {"flac51.mkv", 4.0},     {"long.mp4", 40.0}, {"stray.ts", 12.0},  {"whole.webm", 4.0},
        {"whole.flv", 4.0},    {"whole.mkv", 4.0},      {"live.mkv", 4.0},  {"gst.mkv", 4.0},    {"numbered.mp4", 2.0},
        {"raw.hevc", 2.0},     {"loudfirst.mp4", 6.0},
    };
    for (const auto& l : lengths) {
        SCOPED_TRACE(l.first);
        ASSERT_EQ(library.clips.count(l.first), 1u) << failures[s_folder->Path(l.first.c_str())];
        EXPECT_NEAR(library.clips[l.first]->GetDuration().ToSeconds(), l.second, 0.1);
    }
    for (const char* name : {"cut.flv", "cut.webm", "cut.mkv"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(library.clips.count(name), 0u);
        const std::string text = failures[s_folder->Path(name)];
        EXPECT_NE(text.find("failure:SourceCut;"), std::string::npos) << text;
        EXPECT_NE(text.find("; reached="), std::string::npos) << text;
    }
}

TEST_F(WholeSources, ConvertWholeWithTheProfilesThatRefusedThem)
{
    ASSERT_TRUE(s_ok);
    if (!WorkerBuilt())
        GTEST_SKIP() << "convworker is not built";
    Prepare(*s_folder);
    MediaTest::ManagerHolder media;
    ASSERT_NE(media.manager, nullptr);
    Library library;
    Import(library, media.manager, *s_folder,
           std::vector<const char*>(std::begin(kWholeSources), std::end(kWholeSources)));
    for (const auto& f : library.failures)
        ADD_FAILURE() << f.first << ": " << f.second;

    const Row rows[] = {
        {"late1.mp4", Shape::OneClip, 101, true, true}, // MP4
        {"late1.mkv", Shape::OneClip, 101, true, true},
        {"late1.ts", Shape::OneClip, 1304, true, true}, // DVD
        {"late03.mp4", Shape::OneClip, 101, true, true},
        {"late03.mp4", Shape::OneClip, 2202, true, true}, // QuickTime H.264
        {"picslate.ts", Shape::OneClip, 101, true, true},
        {"streamed.mkv", Shape::OneClip, 104, true, true}, // MKV
        {"gststream.webm", Shape::OneClip, 101, true, true},
        {"gst.ogg", Shape::OneClip, 107, true, true},    // WMV
        {"gst.ogg", Shape::OneClip, 118, true, true},    // DV
        {"theora.ogg", Shape::OneClip, 111, true, true}, // MPEG-1
        {"theora.ogg", Shape::OneClip, 116, true, true}, // Ogg
        {"theora.ogg", Shape::OneClip, 1304, true, true},
        {"theora.ogg", Shape::OneClip, 117, true, true}, // ASF
        {"theora.ogg", Shape::OneClip, 207, true, true},
        {"theora.ogg", Shape::OneClip, 1205, true, true},
        {"theora.ogg", Shape::OneClip, 304, false, true},  // WAV
        {"late1.mp4", Shape::OneClip, 310, false, true},   // AIFF
        {"long.mp4", Shape::OneClip, 301, false, true},    // MP3
        {"subs.mkv", Shape::OneClip, 3101, true, true},    // lossless MKV, with the subtitles
        {"flac51.mkv", Shape::OneClip, 3201, true, false}, // lossless MP4: FLAC sound it can't hold is left out
        {"stray.ts", Shape::OneClip, 101, true, true},
        {"editlist.mp4", Shape::OneClip, 2001, true, true}, // ProRes
        // A 25 fps clip in a 50 fps timeline: each picture shown twice, at its own time.
        {"numbered.mp4", Shape::OneClip, 101, true, true, false, nullptr, nullptr, 0, 50.0, true},
        {"numbered.mp4", Shape::OneClip, 105, true, true, false, nullptr, nullptr, 0, 50.0, true}, // AVI
        {"raw.hevc", Shape::OneClip, 101, true, true},
        {"raw.hevc", Shape::OneClip, 104, true, true},
        {"loudfirst.mp4", Shape::OneClip, 303, false, true}, // AAC without a container: no length stated
    };
    Conversions conversions(media.manager);
    for (const Row& row : rows)
        conversions.Add(row, library.clips[row.source], *s_folder);
    conversions.RunAndCheck(*s_folder);
}
