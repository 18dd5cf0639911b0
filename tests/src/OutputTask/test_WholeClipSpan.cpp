// A whole clip whose sound or pictures start late spans its whole file, from
// the first start of its streams to the last end. Files whose sound starts
// 0.978 s after the pictures and runs on past them (an MP4 from the ffmpeg
// program and its twin from mkvmerge), one whose sound starts 0.3 s late, and
// a transport stream whose pictures start after the sound are imported into
// the library as the import dialog does, put on a timeline whole and
// written through the output task, the real engine and convworker by
// converting profiles and both lossless cuts. Every output holds the late
// stream to its end: the sound as far as the source's, every picture, and
// a lossless one just the source's pictures.

#include "../../MediaTestFolder.h"
#include "OutputTaskJobs.h"
#include "ShippedProfiles.h"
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
#include <cstdlib>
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
    const std::string pictures = "-f lavfi -i testsrc2=size=320x240:rate=25:d=8 ";
    const std::string h264 = "-c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac ";
    return MediaTest::Run(ff + pictures + "-itsoffset 0.978 -f lavfi -i sine=f=440:r=48000:d=8.022 " + h264 +
                          "late-sound.mp4") &&
           MediaTest::Run("cd '" + dir + "' && mkvmerge -q -o late-sound.mkv late-sound.mp4") &&
           MediaTest::Run(ff + pictures + "-itsoffset 0.3 -f lavfi -i sine=f=440:r=48000:d=8 " + h264 +
                          "sound-0.3-late.mp4") &&
           MediaTest::Run(ff + "-itsoffset 0.37 " + pictures + "-f lavfi -i sine=f=440:r=48000:d=8 " + h264 +
                          "late-pictures.ts");
}

// How an output is written: a shipped profile, and for the lossless ones
// the cut the output page chooses.
struct Way
{
    int profile;
    int losslessMode; // 0 exact, 1 at the next key picture, -1 converted
    bool pictures;    // the output holds pictures
};

class WholeClipSpan : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder.reset(new MediaTest::Folder("whole-clip-span", MakeClips, "FABLECUT_KEEP_WHOLE_SPAN"));
    }
    static void TearDownTestSuite() { s_folder.reset(); }
    static std::unique_ptr<MediaTest::Folder> s_folder;
};

std::unique_ptr<MediaTest::Folder> WholeClipSpan::s_folder;

} // namespace

TEST_F(WholeClipSpan, EveryOutputOfAWholeClipKeepsItsLateStreamsEnd)
{
    ASSERT_TRUE(s_folder->Ok());
    if (access((kBin + "/convworker").c_str(), X_OK) != 0)
        GTEST_SKIP() << "convworker is not built";
    MediaTest::Folder& folder = *s_folder;
    ClipLibrary library(folder, "test_WholeClipSpan");
    const std::vector<std::string> sources = {"late-sound.mp4", "late-sound.mkv", "sound-0.3-late.mp4",
                                              "late-pictures.ts"};
    ASSERT_TRUE(library.Import(sources));
    std::map<std::string, CMediaSourceItem*>& clips = library.clips;

    // The library's clip lasts from the first start of its streams to the
    // last end, as the ffmpeg tools read the file.
    std::map<std::string, MediaTest::StreamEnds> sourceEnds;
    for (const std::string& s : sources) {
        const MediaTest::StreamEnds ends = MediaTest::ProbeStreamEnds(folder.Path(s));
        ASSERT_EQ(ends.pictures, 200) << s;
        sourceEnds[s] = ends;
        EXPECT_NEAR(clips[s]->GetDuration().ToSeconds(), std::max(ends.video, ends.audio), 0.03)
            << s << ": the library's length of the clip";
    }

    const Way ways[] = {{101, -1, true}, {301, -1, false}, {2001, -1, true}, {3201, 0, true}, {3101, 1, true}};
    EnginePtr engine(CreateAVConverter(nullptr));
    ASSERT_TRUE(engine);
    engine->SetMaxRunProgressCount(2);
    engine->SetUseCPUCore(1);
    struct Row
    {
        std::string source;
        Way way;
        std::unique_ptr<TaskJob> job;
    };
    std::vector<Row> rows;
    std::vector<const Moorland::ConvertTaskInfo2*> records;
    for (const std::string& s : sources) {
        for (const Way& way : ways) {
            Row row{s, way, std::make_unique<TaskJob>()};
            CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", std::max(way.losslessMode, 0));
            ASSERT_TRUE(HandOverClip(*row.job, library, clips[s], engine.get(), way.profile, folder.Path("out"),
                                     QString("span%1").arg(rows.size())))
                << s;
            records.push_back(row.job->record);
            rows.push_back(std::move(row));
        }
    }
    CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", 0);
    ASSERT_TRUE(ConvertAll(engine.get(), records));

    for (const Row& row : rows) {
        SCOPED_TRACE(row.source + " into " + std::to_string(row.way.profile));
        ASSERT_EQ(row.job->record->GetState(), 5) << JobErrorText(row.job->record);
        const MediaTest::StreamEnds& source = sourceEnds[row.source];
        const double span = std::max(source.video, source.audio);
        const MediaTest::StreamEnds out = MediaTest::ProbeStreamEnds(row.job->task->GetTaskDstFilePath().toStdString());
        // A sound encoder rounds up to a block of its own: a few hundredths
        // of a second. A converted timeline fills its whole length: sound
        // that ends first goes on silent, pictures that end first show the
        // last one on, and both start at the output's start.
        EXPECT_GE(out.audio, source.audio - 0.05) << "where the sound ends";
        EXPECT_LE(out.audio, span + 0.1) << "where the sound ends";
        if (!row.way.pictures)
            continue;
        if (row.way.losslessMode >= 0) {
            EXPECT_EQ(out.pictures, source.pictures) << "the pictures copied";
            EXPECT_NEAR(out.video, source.video, 0.05) << "where the pictures end";
        } else {
            EXPECT_GE(out.pictures, source.pictures) << "the pictures";
            EXPECT_GE(out.video, source.video - 0.05) << "where the pictures end";
            EXPECT_LE(out.video, span + 0.05) << "where the pictures end";
        }
    }
}
