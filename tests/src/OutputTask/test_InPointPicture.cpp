// An output starts with the picture the paused player shows at the clip's
// in-point: the picture whose display span holds it. A 30 fps clip whose
// pictures carry their index is trimmed with its in-point at the start, the
// middle and the end of a picture's span; the player (the real engine, on
// the clip as the main player holds it and on the timeline) says which
// picture it shows there, and the timeline goes through the output task,
// the real engine and convworker as a transcode, an exact lossless cut and
// a lossless cut at the next key picture. A clip split in two goes through
// the exact lossless cut whole: the two halves hold every picture once.

#include "../../GstRead.h"
#include "../../MediaTestFolder.h"
#include "OutputTaskJobs.h"
#include "ShippedProfiles.h"
#include "../../ProbeOutput.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "Basilvo/Basilvo.h"
#include "ConvertTaskInfo2.h"
#include "IAVConverter.h"
#include "IProfile.h"
#include "Moorlan.h"
#include "OutputTask/cmmoutputtask.h"
#include "Pellino.h"
#include "Preview/ctimelineplayback.h"
#include "ProjectData/cdcmediasrcmgr.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/csourcedata.h"
#include "ProjectData/ctimelineitem.h"

#include <QCoreApplication>
#include <QImage>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace Fablecut;
using namespace OutputTaskTest;

namespace {

const std::string kBin = FABLECUT_BIN_DIR;
const int kWidth = 320, kHeight = 240;

// The frame rates a trim at a picture's own time is tried at.
const char* const kTrimRates[] = {"24000/1001", "30000/1001", "60000/1001", "25", "50"};

// The clip of `rate` pictures a second whose pictures carry their index.
std::string RateClipName(const std::string& rate)
{
    std::string name = "indexed-" + rate + ".mp4";
    std::replace(name.begin(), name.end(), '/', '-');
    return name;
}

// 320x240, `seconds` long at `rate` pictures a second, H.264 with
// B-pictures and a key picture every `gop`, with sound: the top half of
// each picture holds eight blocks, block b white when bit b of the
// picture's index is set.
std::string IndexedClipCommand(const std::string& rate, int seconds, int gop, const std::string& name)
{
    const std::string d = std::to_string(seconds), g = std::to_string(gop);
    return "ffmpeg -nostdin -v error -y -f lavfi -i color=c=gray:s=320x240:r=" + rate + ":d=" + d +
           " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + d +
           " -vf \"geq=lum='if(lt(Y,120),255*mod(floor(N/pow(2,floor(X/40))),2),64)':cb=128:cr=128\" "
           "-c:v libx264 -preset ultrafast -g " +
           g + " -keyint_min " + g + " -sc_threshold 0 -bf 2 -pix_fmt yuv420p -c:a aac -shortest " + name;
}

// The 30 fps clip of 7 s with a key picture every 30 pictures, and one of
// 3 s at each of kTrimRates with a key picture every 24.
bool MakeClip(const std::string& dir)
{
    std::string commands = "cd '" + dir + "' && " + IndexedClipCommand("30", 7, 30, "indexed30.mp4");
    for (const char* rate : kTrimRates)
        commands += " && " + IndexedClipCommand(rate, 3, 24, RateClipName(rate));
    return MediaTest::Run(commands);
}

// The index a picture carries, from its brightness row by row (`gray` a
// byte a pixel, `pitch` bytes a row, `step` bytes a pixel).
int IndexOf(const unsigned char* gray, unsigned pitch, unsigned step, unsigned width, unsigned height)
{
    if (!gray || width == 0 || height == 0)
        return -1;
    int index = 0;
    for (int b = 0; b < 8; ++b) {
        const unsigned x = (40 * b + 20) * width / kWidth, y = 60 * height / kHeight;
        if (gray[y * pitch + x * step] > 160)
            index |= 1 << b;
    }
    return index;
}

// The indexes of gray pictures of kWidth x kHeight one after another.
std::vector<int> Indexes(const std::string& bytes)
{
    const size_t size = static_cast<size_t>(kWidth * kHeight);
    std::vector<int> indexes;
    for (size_t at = 0; at + size <= bytes.size(); at += size)
        indexes.push_back(
            IndexOf(reinterpret_cast<const unsigned char*>(bytes.data() + at), kWidth, 1, kWidth, kHeight));
    return indexes;
}

// The indexes of a file's pictures in showing order, as the ffmpeg program
// decodes them (the first `frames` only when given).
std::vector<int> OutputIndexes(const std::string& path, int frames = -1)
{
    const std::string bytes =
        MediaTest::Capture("ffmpeg -nostdin -v error -i '" + path + "' " +
                           (frames > 0 ? "-frames:v " + std::to_string(frames) + " " : std::string()) +
                           "-fps_mode passthrough -vf scale=320:240 -f rawvideo -pix_fmt gray -");
    return Indexes(bytes);
}

// The indexes of an MP4's or a Matroska file's pictures in showing order,
// as GStreamer's own demuxers and parser and `decoder` give them.
std::vector<int> GstIndexes(const std::string& path, const std::string& decoder)
{
    const bool mkv = path.size() > 4 && path.compare(path.size() - 4, 4, ".mkv") == 0;
    MediaTest::GstRequest request;
    request.path = path;
    request.demuxer = mkv ? "matroskademux" : "qtdemux";
    request.branches = {{"video", "h264parse ! " + decoder +
                                      " ! videoconvert ! videoscale ! video/x-raw,format=GRAY8,width=320,height=240"}};
    const MediaTest::GstReading read = MediaTest::GstRead(request);
    EXPECT_TRUE(read.ok) << path << ": " << read.error;
    return Indexes(read.streams[0].data);
}

// How `pictures` differ from `wanted`, picture by picture: empty when they
// are the same.
std::string Differences(const std::vector<int>& pictures, const std::vector<int>& wanted)
{
    std::map<int, int> counts;
    for (int index : pictures)
        ++counts[index];
    std::string text;
    for (int index : wanted) {
        const int count = counts.count(index) ? counts[index] : 0;
        if (count != 1)
            text += " picture " + std::to_string(index) + " " + std::to_string(count) + " times;";
        counts.erase(index);
    }
    for (const auto& other : counts)
        text += " picture " + std::to_string(other.first) + " " + std::to_string(other.second) + " times;";
    if (text.empty() && pictures != wanted)
        text = " out of order";
    return text;
}

// The indexes of a short output's pictures in showing order (the first
// `frames` only when given), read in this process where it can: each
// picture as GrayPicture has the ffmpeg program's decoder and scaler give it
// (each decoded from the file's start, so a short file's only), its index
// read at the blocks' places in a picture of any size. false, `indexes` left
// alone, where the process can't read the file as the program would.
bool IndexesReadHere(const std::string& path, int frames, std::vector<int>* indexes)
{
    unsigned width = 0, height = 0;
    char comma = 0;
    std::istringstream size(MediaTest::StreamRows(path, "v:0", "stream=width,height"));
    if (!(size >> width >> comma >> height) || comma != ',')
        return false;
    std::vector<int> read;
    for (int n = 0; frames < 0 || n < frames; ++n) {
        std::string pixels;
        if (!MediaTest::GrayPicture(path, n, &pixels))
            return false;
        if (pixels.empty())
            break;
        if (pixels.size() != static_cast<size_t>(width) * height)
            return false;
        read.push_back(IndexOf(reinterpret_cast<const unsigned char*>(pixels.data()), width, 1, width, height));
    }
    *indexes = std::move(read);
    return true;
}

// The indexes of a short output's pictures, as OutputIndexes gives them:
// read in this process where it can (IndexesReadHere), else by the ffmpeg
// program. FABLECUT_PROBE_OUTSIDE and FABLECUT_PROBE_COMPARE as for
// MediaTest::Capture: the program alone, or both and a difference ends the
// test program.
std::vector<int> ShortOutputIndexes(const std::string& path, int frames = -1)
{
    static const bool outside = std::getenv("FABLECUT_PROBE_OUTSIDE") != nullptr;
    static const bool compare = std::getenv("FABLECUT_PROBE_COMPARE") != nullptr;
    std::vector<int> here;
    const bool read = !outside && IndexesReadHere(path, frames, &here);
    if (read && !compare)
        return here;
    const std::vector<int> program = OutputIndexes(path, frames);
    if (read && program != here) {
        std::fprintf(stderr, "ffmpeg decoded %zu pictures of '%s', the process read %zu%s\n", program.size(),
                     path.c_str(), here.size(), program.size() == here.size() ? " of other indexes" : "");
        std::abort();
    }
    return program;
}

// The index of an output's first picture, as the ffmpeg program decodes it.
int FirstOutputIndex(const std::string& path)
{
    const std::vector<int> indexes = ShortOutputIndexes(path, 1);
    return indexes.empty() ? -1 : indexes.front();
}

struct PlayerRelease
{
    void operator()(Moorland::IPlayer* p) const { p->Release(); }
};
struct ConverterRelease
{
    void operator()(Moorland::IImageConverter* c) const { c->Release(); }
};

// The index of the picture the paused player shows at `ms` of `source`,
// with its play range from `rangeStart` as the main player sets it from a
// clip's trim.
int PlayerIndex(Moorland::IAVSource* source, uint32_t rangeStart, uint32_t ms)
{
    std::unique_ptr<Moorland::IPlayer, PlayerRelease> player(CreatePlayer());
    if (!player || !source || !player->SetSource(source))
        return -1;
    auto* advanced = static_cast<Moorland::IPlayerAdvanced*>(player->QueryInterface(IPLAYER_ADVANCED_NAME));
    if (!advanced || !player->Open(2, 44100, Moorland::QUENTA_SAMPLE_S16, 0, 3))
        return -1;
    advanced->SetRangeStart(rangeStart);
    int index = -1;
    Moorland::IRawVideoFrame* frame = nullptr;
    if (player->Pause() && player->Seek(ms) && player->GetCurrentFrame(&frame) && frame) {
        std::unique_ptr<Moorland::IImageConverter, ConverterRelease> converter(
            CreateImageConverter(Moorland::PIXEL_FORMAT_RGBA32));
        Moorland::IRawVideoFrame* rgb = converter ? converter->Convert(frame) : nullptr;
        if (rgb) {
            unsigned w = 0, h = 0, line = 0, pitch = 0, rows = 0;
            rgb->GetDimension(&w, &h);
            const unsigned char* bits = rgb->GetBuffer(0, &line, &pitch, &rows);
            // Bytes B, G, R, A: green stands for the brightness of a gray picture.
            index = IndexOf(bits ? bits + 1 : nullptr, pitch, 4, w, h);
        }
        frame->Free();
    }
    player->Close();
    player->SetSource(nullptr);
    return index;
}

QCoreApplication* App(const std::string& home)
{
    static int argc = 1;
    static char name[] = "test_InPointPicture";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [&] {
        setenv("HOME", home.c_str(), 1);
        return QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    }();
    return app;
}

enum class Phase { Start, Middle, End };
enum class Cut { Transcode, Exact, Key };

struct Row
{
    int picture; // the picture whose span holds the in-point
    Phase phase;
    Cut cut;
    // The output's first picture when it is not the one the player shows
    // (a cut at the next key picture); -1: the player's.
    int first = -1;
};

// The in-point in whole milliseconds, as the timeline stores trims: a
// picture's span runs from its start rounded to the millisecond to the
// next one's.
int InPointMs(const Row& row)
{
    const auto startMs = [](int picture) { return static_cast<int>(std::lround(picture * 1000.0 / 30)); };
    const int start = startMs(row.picture), next = startMs(row.picture + 1);
    return row.phase == Phase::Start ? start : row.phase == Phase::Middle ? (start + next) / 2 : next - 1;
}

struct Job : TaskJob
{
    Row row;
    std::string name;
    int clipPlayer = -1;
    int timelinePlayer = -1;
};

class InPointPicture : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder.reset(new MediaTest::Folder("inpoint-picture", MakeClip, "FABLECUT_KEEP_INPOINT"));
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    // The clip in a media library, imported as the import dialog does.
    void SetUp() override
    {
        ASSERT_TRUE(s_folder->Ok());
        if (access((kBin + "/convworker").c_str(), X_OK) != 0)
            GTEST_SKIP() << "convworker is not built";
        const std::string home = s_folder->Path("home");
        ASSERT_TRUE(MediaTest::Run("mkdir -p '" + home + "' '" + s_folder->Path("out") + "'"));
        App(home);
        m_media.reset(new MediaTest::ManagerHolder);
        ASSERT_NE(m_media->manager, nullptr);
        m_importer.reset(new CDCMediaSrcMgr(nullptr, m_media->manager));
        m_importer->SetSourceStructure(&m_list);
        m_importer->SetDefaultLibraryFile(QString::fromStdString(s_folder->Path("library.fml")));
        ASSERT_TRUE(ImportFiles(*m_importer, {QString::fromStdString(s_folder->Path("indexed30.mp4"))}));
        ASSERT_EQ(m_list.GetSourceDataItems().size(), 1u);
        m_source = dynamic_cast<CMediaSourceItem*>(m_list.GetSourceDataItems().front());
        ASSERT_NE(m_source, nullptr);
    }

    static std::unique_ptr<MediaTest::Folder> s_folder;
    std::unique_ptr<MediaTest::ManagerHolder> m_media;
    CSourceData m_list;
    std::unique_ptr<CDCMediaSrcMgr> m_importer;
    CMediaSourceItem* m_source = nullptr;
};

std::unique_ptr<MediaTest::Folder> InPointPicture::s_folder;

} // namespace

TEST_F(InPointPicture, EveryOutputStartsWithThePictureThePausedPlayerShows)
{
    MediaTest::Folder& folder = *s_folder;
    Moorland::IAVManager* const manager = m_media->manager;

    // Pictures 145 (4833.3 ms) and 146 (4866.7 ms) lie between key pictures
    // 120 and 150; 150 is a key picture.
    const Row rows[] = {
        {145, Phase::Start, Cut::Transcode}, {145, Phase::Middle, Cut::Transcode}, {145, Phase::End, Cut::Transcode},
        {146, Phase::Start, Cut::Transcode}, {146, Phase::Middle, Cut::Transcode}, {146, Phase::End, Cut::Transcode},
        {145, Phase::Start, Cut::Exact},     {145, Phase::Middle, Cut::Exact},     {145, Phase::End, Cut::Exact},
        {146, Phase::Start, Cut::Exact},     {146, Phase::Middle, Cut::Exact},     {146, Phase::End, Cut::Exact},
        {150, Phase::Start, Cut::Key},       {150, Phase::Middle, Cut::Key},       {150, Phase::End, Cut::Key},
        {146, Phase::Middle, Cut::Key, 150}, {149, Phase::End, Cut::Key, 150},
    };
    static const char* const kPhases[] = {"start", "middle", "end"};
    static const char* const kCuts[] = {"transcode", "exact lossless cut", "lossless cut at a key picture"};

    EnginePtr engine(CreateAVConverter(nullptr));
    ASSERT_TRUE(engine);
    engine->SetMaxRunProgressCount(2);
    engine->SetUseCPUCore(1);
    std::vector<std::unique_ptr<Job>> jobs;
    for (const Row& row : rows) {
        auto job = std::make_unique<Job>();
        job->row = row;
        const int inMs = InPointMs(row);
        job->name = std::string(kCuts[static_cast<int>(row.cut)]) + " from the " +
                    kPhases[static_cast<int>(row.phase)] + " of picture " + std::to_string(row.picture) + " (" +
                    std::to_string(inMs) + " ms)";
        job->timeline.reset(new CTimelineItem());
        job->timeline->SetAVManager(manager);
        ASSERT_TRUE(job->timeline->AppendItem(m_source)) << job->name;
        ISourceDataItem* clip = job->timeline->getItemByIndex(0);
        // A quarter of a millisecond over: the stored trim is the nearest
        // whole millisecond.
        ASSERT_TRUE(job->timeline->SetItemTrimEndPos(clip, CBaseTime((inMs + 1000 + 0.25) / 1000.0)));
        ASSERT_TRUE(job->timeline->SetItemTrimStartPos(clip, CBaseTime((inMs + 0.25) / 1000.0)));
        ASSERT_EQ(clip->GetTrimStartPoint().ToNearestMillisecond(), inMs) << job->name;

        // The clip as the main player holds it: its play range from its trim.
        auto* item = dynamic_cast<CMediaSourceItem*>(clip);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(item->UpdateAVSource()) << job->name;
        job->clipPlayer = PlayerIndex(item->GetAVSourse(), static_cast<uint32_t>(inMs), static_cast<uint32_t>(inMs));
        item->FreeAVSource();
        {
            CTimelinePlayback playback(*job->timeline);
            ASSERT_TRUE(playback.UpdateAVSource()) << job->name;
            job->timelinePlayer = PlayerIndex(playback.GetAVSourse(), 0, 0);
        }
        EXPECT_EQ(job->clipPlayer, row.picture) << job->name << ": the picture whose span holds the in-point";
        EXPECT_EQ(job->timelinePlayer, job->clipPlayer) << job->name << ": the timeline's player";

        CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", row.cut == Cut::Key ? 1 : 0);
        ProfilePtr profile = ShippedProfile(row.cut == Cut::Transcode ? 101 : 3201);
        ASSERT_TRUE(profile);
        ASSERT_NE(HandOver(*job, manager, engine.get(), profile.get(), folder.Path("out"),
                           QString("inpoint%1").arg(jobs.size())),
                  nullptr)
            << job->name << ": " << GetQuentaException()->GetExceptionMsg();
        jobs.push_back(std::move(job));
    }
    CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", 0);
    std::vector<const Moorland::ConvertTaskInfo2*> records;
    for (const auto& job : jobs)
        records.push_back(job->record);
    ASSERT_TRUE(ConvertAll(engine.get(), records));
    for (const auto& job : jobs) {
        ASSERT_EQ(job->record->GetState(), 5) << job->name << ": " << JobErrorText(job->record);
        const std::string out = job->task->GetTaskDstFilePath().toStdString();
        const int first = FirstOutputIndex(out);
        const int wanted = job->row.first >= 0 ? job->row.first : job->clipPlayer;
        EXPECT_EQ(first, wanted) << job->name << ": the output's first picture (the player shows " << job->clipPlayer
                                 << ")";
        // The second of 30 pictures starts at the out-point: the exact cut
        // holds the 30 pictures from the player's.
        if (job->row.cut == Cut::Exact) {
            std::vector<int> pictures(30);
            for (int i = 0; i < 30; ++i)
                pictures[static_cast<size_t>(i)] = job->clipPlayer + i;
            EXPECT_EQ(Differences(ShortOutputIndexes(out), pictures), "") << job->name << ": the output's pictures";
        }
    }
}

// A clip split in two on the timeline, at the start, the middle and the end
// of a picture's span, goes through the exact lossless cut: the halves hold
// every picture of the source once and in order, in the ffmpeg program and
// in GStreamer alike.
TEST_F(InPointPicture, ASplitClipKeepsEveryPictureOnce)
{
    struct SplitRow
    {
        Row at; // the picture whose span holds the split
        int profile;
        const char* gstDecoder;
    };
    // A split in picture 145's span leaves the first half's pictures whole
    // and encodes the second's from 145; one in 146's has picture 145
    // encoded alone as the first half's last and the second half start with
    // another IDR picture. openh264 gives pictures out of order after two
    // IDR pictures in a row (of x264's own stream as well): that row's
    // second decoder is gst-libav's, behind GStreamer's demuxer and parser.
    const SplitRow rows[] = {
        {{145, Phase::Start, Cut::Exact}, 3201, "openh264dec"},
        {{145, Phase::Middle, Cut::Exact}, 3201, "openh264dec"},
        {{145, Phase::End, Cut::Exact}, 3201, "openh264dec"},
        {{146, Phase::Start, Cut::Exact}, 3101, "avdec_h264"},
        {{150, Phase::Middle, Cut::Exact}, 3201, "openh264dec"},
    };
    static const char* const kPhases[] = {"start", "middle", "end"};
    const std::string source = s_folder->Path("indexed30.mp4");
    const std::vector<int> sourcePictures = OutputIndexes(source);
    ASSERT_EQ(sourcePictures.size(), 210u);

    EnginePtr engine(CreateAVConverter(nullptr));
    ASSERT_TRUE(engine);
    engine->SetMaxRunProgressCount(2);
    engine->SetUseCPUCore(1);
    CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", 0);
    std::vector<std::unique_ptr<Job>> jobs;
    std::vector<const char*> decoders;
    for (const SplitRow& row : rows) {
        auto job = std::make_unique<Job>();
        job->row = row.at;
        const int splitMs = InPointMs(row.at);
        job->name = std::string("split at the ") + kPhases[static_cast<int>(row.at.phase)] + " of picture " +
                    std::to_string(row.at.picture) + " (" + std::to_string(splitMs) + " ms) into " +
                    std::to_string(row.profile);
        job->timeline.reset(new CTimelineItem());
        job->timeline->SetAVManager(m_media->manager);
        ASSERT_TRUE(job->timeline->AppendItem(m_source)) << job->name;
        ASSERT_TRUE(job->timeline->SplitItemByTime(CBaseTime((splitMs + 0.25) / 1000.0), QImage())) << job->name;
        ASSERT_EQ(job->timeline->ChildItemsCount(), 2) << job->name;
        ASSERT_EQ(job->timeline->getItemByIndex(0)->GetTrimEndPoint().ToNearestMillisecond(), splitMs) << job->name;
        ASSERT_EQ(job->timeline->getItemByIndex(1)->GetTrimStartPoint().ToNearestMillisecond(), splitMs) << job->name;
        ProfilePtr profile = ShippedProfile(row.profile);
        ASSERT_TRUE(profile);
        ASSERT_NE(HandOver(*job, m_media->manager, engine.get(), profile.get(), s_folder->Path("out"),
                           QString("split%1").arg(jobs.size())),
                  nullptr)
            << job->name << ": " << GetQuentaException()->GetExceptionMsg();
        jobs.push_back(std::move(job));
        decoders.push_back(row.gstDecoder);
    }
    std::vector<const Moorland::ConvertTaskInfo2*> records;
    for (const auto& job : jobs)
        records.push_back(job->record);
    ASSERT_TRUE(ConvertAll(engine.get(), records));
    for (size_t i = 0; i < jobs.size(); ++i) {
        const Job& job = *jobs[i];
        ASSERT_EQ(job.record->GetState(), 5) << job.name << ": " << JobErrorText(job.record);
        const std::string out = job.task->GetTaskDstFilePath().toStdString();
        EXPECT_EQ(Differences(OutputIndexes(out), sourcePictures), "")
            << job.name << ": the pictures the ffmpeg program decodes";
        EXPECT_EQ(Differences(GstIndexes(out, decoders[i]), sourcePictures), "")
            << job.name << ": the pictures GStreamer decodes with " << decoders[i];
    }
}

// A trim set at a picture's own time keeps that picture, at every frame
// rate: the in-point at picture `in` and the out-point at picture `out`
// (times such as 1534.867 ms at 30000/1001, a hair more than half a
// millisecond over the whole one) give pictures `in` to `out - 1`, on the
// timeline's paused player at its start and at its last picture's time, and
// in a transcode and an exact lossless cut, as the ffmpeg program and
// GStreamer decode them.
TEST_F(InPointPicture, ATrimAtAPicturesOwnTimeKeepsThatPictureAtEveryRate)
{
    struct TrimRow
    {
        const char* rate; // pictures a second, as num/den
        int in, out;      // the pictures at whose times the trim starts and ends
    };
    // At 30000/1001, picture 15 starts at exactly 500.5 ms.
    const TrimRow rows[] = {
        {"24000/1001", 11, 38}, {"30000/1001", 10, 46}, {"30000/1001", 15, 49},
        {"60000/1001", 10, 92}, {"25", 12, 40},         {"50", 23, 81},
    };
    QStringList paths;
    for (const char* rate : kTrimRates)
        paths << QString::fromStdString(s_folder->Path(RateClipName(rate)));
    ASSERT_TRUE(ImportFiles(*m_importer, paths));
    std::map<std::string, CMediaSourceItem*> clips;
    for (ISourceDataItem* item : m_list.GetSourceDataItems())
        if (auto* clip = dynamic_cast<CMediaSourceItem*>(item))
            clips[clip->GetSrcFileFullPath().section('/', -1).toStdString()] = clip;

    EnginePtr engine(CreateAVConverter(nullptr));
    ASSERT_TRUE(engine);
    engine->SetMaxRunProgressCount(2);
    engine->SetUseCPUCore(1);
    CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", 0);
    std::vector<std::unique_ptr<Job>> jobs;
    std::vector<std::vector<int>> wanted;
    for (const TrimRow& row : rows) {
        unsigned num = 0, den = 1;
        ASSERT_TRUE(std::sscanf(row.rate, "%u/%u", &num, &den) >= 1) << row.rate;
        const auto at = [&](int picture) { return CBaseTime(static_cast<double>(picture) * den / num); };
        std::vector<int> pictures;
        for (int i = row.in; i < row.out; ++i)
            pictures.push_back(i);
        for (const int profile : {101, 3201}) {
            auto job = std::make_unique<Job>();
            job->name = std::string(row.rate) + " fps, trimmed at pictures " + std::to_string(row.in) + " and " +
                        std::to_string(row.out) + (profile == 101 ? ", transcoded" : ", cut exactly losslessly");
            job->timeline.reset(new CTimelineItem());
            job->timeline->SetAVManager(m_media->manager);
            ASSERT_TRUE(job->timeline->AppendItem(clips[RateClipName(row.rate)])) << job->name;
            ISourceDataItem* clip = job->timeline->getItemByIndex(0);
            ASSERT_TRUE(job->timeline->SetItemTrimEndPos(clip, at(row.out))) << job->name;
            ASSERT_TRUE(job->timeline->SetItemTrimStartPos(clip, at(row.in))) << job->name;
            if (profile == 101) {
                CTimelinePlayback playback(*job->timeline);
                ASSERT_TRUE(playback.UpdateAVSource()) << job->name;
                const double lastMs = (at(row.out - 1) - at(row.in)).ToSeconds() * 1000.0;
                EXPECT_EQ(PlayerIndex(playback.GetAVSourse(), 0, 0), row.in) << job->name << ": the player's first";
                EXPECT_EQ(PlayerIndex(playback.GetAVSourse(), 0, static_cast<uint32_t>(std::lround(lastMs))),
                          row.out - 1)
                    << job->name << ": the player's last";
            }
            ProfilePtr shipped = ShippedProfile(profile);
            ASSERT_TRUE(shipped);
            ASSERT_NE(HandOver(*job, m_media->manager, engine.get(), shipped.get(), s_folder->Path("out"),
                               QString("trim%1").arg(jobs.size())),
                      nullptr)
                << job->name << ": " << GetQuentaException()->GetExceptionMsg();
            jobs.push_back(std::move(job));
            wanted.push_back(pictures);
        }
    }
    std::vector<const Moorland::ConvertTaskInfo2*> records;
    for (const auto& job : jobs)
        records.push_back(job->record);
    ASSERT_TRUE(ConvertAll(engine.get(), records));
    for (size_t i = 0; i < jobs.size(); ++i) {
        const Job& job = *jobs[i];
        ASSERT_EQ(job.record->GetState(), 5) << job.name << ": " << JobErrorText(job.record);
        const std::string out = job.task->GetTaskDstFilePath().toStdString();
        EXPECT_EQ(Differences(OutputIndexes(out), wanted[i]), "") << job.name << ": the pictures ffmpeg decodes";
        EXPECT_EQ(Differences(GstIndexes(out, "avdec_h264"), wanted[i]), "")
            << job.name << ": the pictures GStreamer decodes";
    }
}
