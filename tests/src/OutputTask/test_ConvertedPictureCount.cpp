// A conversion holds exactly its source's pictures: files whose first
// picture starts a little after their first sound (a transport stream of
// two programs, an AVI with B pictures, FLVs from two encoders, at 25 and at
// 29.97 pictures a second) are imported into the library as the import
// dialog does, put on a timeline whole and converted through the output
// task, the real engine and convworker. Every output holds as many pictures
// as its source, counted by the ffmpeg tools and by GStreamer, its first
// picture shown once, from the output's start.

#include "../../MediaTestFolder.h"
#include "OutputTaskJobs.h"
#include "ShippedProfiles.h"
#include "../../GstRead.h"
#include "../../PictureHashes.h"
#include "../../ProbeOutput.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "Basilvo/Basilvo.h"
#include "ConvertTaskInfo2.h"
#include "IAVConverter.h"
#include "IProfile.h"
#include "OutputTask/cmmoutputtask.h"
#include "ProjectData/cdcmediasrcmgr.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/csourcedata.h"
#include "ProjectData/ctimelineitem.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace Fablecut;
using namespace OutputTaskTest;

namespace {

const std::string kBin = FABLECUT_BIN_DIR;

bool MakeClips(const std::string& dir)
{
    const std::string ff = "cd '" + dir + "' && ffmpeg -nostdin -v error -y ";
    auto pictures = [](const char* rate, const char* seconds) {
        return std::string("-f lavfi -i testsrc2=size=320x240:rate=") + rate + ":d=" + seconds + " ";
    };
    auto sound = [](const char* seconds) { return std::string("-f lavfi -i sine=f=440:r=48000:d=") + seconds + " "; };
    const std::string at25 = pictures("25", "8") + sound("8");
    const std::string at2997 = pictures("30000/1001", "8.3417") + sound("8.3417");
    // Two programs, each pictures and sound: the pictures start 10 ms after
    // the sound.
    const std::string programs = at25 + "-f lavfi -i testsrc=size=320x240:rate=25:d=8 " + sound("8") +
                                 "-map 0 -map 1 -map 2 -map 3 -c:v libx264 -g 25 -c:a mp2 "
                                 "-program title=one:st=0:st=1 -program title=two:st=2:st=3 two-programs.ts";
    return MediaTest::Run(ff + programs) &&
           // B pictures in AVI: the first picture is read a picture late.
           MediaTest::Run(ff + at2997 + "-c:v mpeg4 -bf 1 -c:a libmp3lame mpeg4-2997.avi") &&
           // The sound from 0, the first picture 23 ms later.
           MediaTest::Run(ff + at25 + "-c:v flv1 -c:a libmp3lame flv1.flv") &&
           MediaTest::Run(ff + at2997 + "-c:v flv1 -c:a libmp3lame flv1-2997.flv") &&
           // AAC's lead before x264's B pictures: 21 ms between them.
           MediaTest::Run(ff + at25 + "-c:v libx264 -g 25 -c:a aac x264.flv");
}

class ConvertedPictureCount : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder.reset(new MediaTest::Folder("converted-pictures", MakeClips, "FABLECUT_KEEP_CONVERTED_PICTURES"));
    }
    static void TearDownTestSuite() { s_folder.reset(); }
    static std::unique_ptr<MediaTest::Folder> s_folder;
};

std::unique_ptr<MediaTest::Folder> ConvertedPictureCount::s_folder;

// The pictures GStreamer decodes of a file, and where the first is shown.
struct GstPictures
{
    bool ok = false;
    std::string error;
    size_t count = 0;
    double first = -1;
};

GstPictures GstCount(const std::string& path)
{
    MediaTest::GstRequest request;
    request.path = path;
    request.branches = {{"video", "", false}, {"audio", "", false}};
    const MediaTest::GstReading read = MediaTest::GstRead(request);
    GstPictures out;
    out.ok = read.ok && !read.streams.empty() && read.streams[0].found;
    out.error = read.error;
    if (!read.streams.empty()) {
        out.count = read.streams[0].times.size();
        if (!read.streams[0].times.empty())
            out.first = read.streams[0].times.front();
    }
    return out;
}

} // namespace

TEST_F(ConvertedPictureCount, AConversionHoldsExactlyTheSourcesPictures)
{
    ASSERT_TRUE(s_folder->Ok());
    if (access((kBin + "/convworker").c_str(), X_OK) != 0)
        GTEST_SKIP() << "convworker is not built";
    MediaTest::Folder& folder = *s_folder;
    ClipLibrary library(folder, "test_ConvertedPictureCount");
    const std::vector<std::string> sources = {"two-programs.ts", "mpeg4-2997.avi", "flv1.flv", "flv1-2997.flv",
                                              "x264.flv"};
    ASSERT_TRUE(library.Import(sources));

    // Each source's pictures as FFmpeg decodes them (the first program's)
    // and as GStreamer does.
    std::map<std::string, long> sourcePictures;
    for (const std::string& s : sources) {
        const MediaTest::HashedPictures decoded = MediaTest::HashPictures(folder.Path(s));
        ASSERT_TRUE(decoded.ok) << s << ": " << decoded.error;
        const GstPictures gst = GstCount(folder.Path(s));
        ASSERT_TRUE(gst.ok) << s << ": " << gst.error;
        EXPECT_EQ(gst.count, decoded.pictures.size()) << s << ": GStreamer's count of the source";
        sourcePictures[s] = static_cast<long>(decoded.pictures.size());
    }

    // Profiles that convert: MP4 (H.264), AVI (MPEG-4), MKV.
    const int profiles[] = {101, 105, 104};
    EnginePtr engine(CreateAVConverter(nullptr));
    ASSERT_TRUE(engine);
    engine->SetMaxRunProgressCount(2);
    engine->SetUseCPUCore(1);
    struct Row
    {
        std::string source;
        int profile;
        std::unique_ptr<TaskJob> job;
    };
    std::vector<Row> rows;
    std::vector<const Moorland::ConvertTaskInfo2*> records;
    for (const std::string& s : sources) {
        for (int profile : profiles) {
            Row row{s, profile, std::make_unique<TaskJob>()};
            ASSERT_TRUE(HandOverClip(*row.job, library, library.clips[s], engine.get(), profile, folder.Path("out"),
                                     QString("count%1").arg(rows.size())))
                << s;
            records.push_back(row.job->record);
            rows.push_back(std::move(row));
        }
    }
    ASSERT_TRUE(ConvertAll(engine.get(), records));

    for (const Row& row : rows) {
        SCOPED_TRACE(row.source + " into " + std::to_string(row.profile));
        ASSERT_EQ(row.job->record->GetState(), 5) << JobErrorText(row.job->record);
        const std::string out = row.job->task->GetTaskDstFilePath().toStdString();
        const long expected = sourcePictures[row.source];
        EXPECT_EQ(MediaTest::ProbeStreamEnds(out).pictures, expected) << "the picture packets ffprobe lists";
        const MediaTest::HashedPictures decoded = MediaTest::HashPictures(out);
        EXPECT_TRUE(decoded.ok) << decoded.error;
        EXPECT_EQ(static_cast<long>(decoded.pictures.size()), expected) << "the pictures FFmpeg decodes";
        // The first picture is shown once: the second differs from it.
        if (decoded.pictures.size() > 1) {
            EXPECT_NE(decoded.pictures[0].hash, decoded.pictures[1].hash) << "the first picture shown twice";
        }
        const GstPictures gst = GstCount(out);
        EXPECT_TRUE(gst.ok) << gst.error;
        EXPECT_EQ(static_cast<long>(gst.count), expected) << "the pictures GStreamer decodes";
        EXPECT_NEAR(gst.first, 0, 0.001) << "where GStreamer shows the first picture: the output's start";
    }
}
