// A clip whose frame rate differs from the output's keeps its pictures
// within half an output picture of its sound. Clips of 23.976, 24, 30, 50
// and 60 pictures a second carry white pictures and beeps that start
// together; each clip on a timeline goes through the output task, the real
// engine and convworker into a 25 fps output, and where every flash lands
// against its beep is read back with the ffmpeg tools and compared with the
// source's.

#include "../../MediaTestFolder.h"
#include "OutputTaskJobs.h"
#include "ShippedProfiles.h"
#include "../../ProbeOutput.h"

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
const double kOutputRate = 25;
const double kClipSeconds = 3;
// Where the marks start (seconds), each 0.1 s long: on a picture of every
// rate but 23.976's, and at 2.2 s on none of 24's.
const std::vector<double> kMarks = {1.0, 2.2};

struct Rate
{
    const char* name; // of the clip's file
    const char* rate; // as the ffmpeg program takes it
};
const Rate kRates[] = {{"r23976", "24000/1001"}, {"r24", "24"}, {"r30", "30"}, {"r50", "50"}, {"r60", "60"}};

// The marks as an expression of the time named `t`.
std::string Marks(const std::string& t)
{
    std::string marks;
    for (double m : kMarks)
        marks += std::string(marks.empty() ? "" : "+") + "between(" + t + "," + std::to_string(m) + "," +
                 std::to_string(m + 0.1) + ")";
    return marks;
}

bool MakeClips(const std::string& dir)
{
    for (const Rate& r : kRates) {
        if (!MediaTest::Run("cd '" + dir + "' && ffmpeg -nostdin -v error -y -f lavfi -i color=c=black:s=160x120:r=" +
                            r.rate + ":d=" + std::to_string(kClipSeconds) + " -f lavfi -i \"aevalsrc='if(" +
                            Marks("t") + ",0.5*sin(2*PI*1000*t),0)':s=48000:d=" + std::to_string(kClipSeconds) +
                            "\" -vf \"geq=lum='if(" + Marks("T") +
                            ",235,16)':cb=128:cr=128\" -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a pcm_s16le "
                            "-shortest " +
                            r.name + ".mkv"))
            return false;
    }
    return true;
}

// Where the flashes start: the times of the first white picture of each
// run of white pictures.
std::vector<double> Flashes(const std::string& path)
{
    std::istringstream lines(MediaTest::Capture(
        "ffprobe -v error -f lavfi \"movie='" + path +
        "',signalstats\" -show_entries frame=pts_time:frame_tags=lavfi.signalstats.YAVG -of csv=p=0 2>/dev/null"));
    std::vector<double> starts;
    bool white = false;
    for (std::string line; std::getline(lines, line);) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        const bool now = std::atof(line.c_str() + comma + 1) > 128;
        if (now && !white)
            starts.push_back(std::atof(line.c_str()));
        white = now;
    }
    return starts;
}

// Where the beeps start: the ends of the silences before them.
std::vector<double> Beeps(const std::string& path)
{
    std::istringstream lines(
        MediaTest::Capture("ffmpeg -nostdin -v info -i '" + path +
                           "' -vn -af silencedetect=n=-30dB:d=0.05 -f null - 2>&1 | grep -o 'silence_end: [0-9.]*'"));
    std::vector<double> starts;
    for (std::string line; std::getline(lines, line);) {
        // The silence after the last beep ends with the file.
        const double end = std::atof(line.c_str() + std::string("silence_end: ").size());
        if (end < kClipSeconds - 0.1)
            starts.push_back(end);
    }
    return starts;
}

class ClipRateSync : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_folder.reset(new MediaTest::Folder("clip-rate-sync", MakeClips)); }
    static void TearDownTestSuite() { s_folder.reset(); }
    static std::unique_ptr<MediaTest::Folder> s_folder;
};

std::unique_ptr<MediaTest::Folder> ClipRateSync::s_folder;

} // namespace

TEST_F(ClipRateSync, EveryFlashKeepsWithinHalfAPictureOfItsBeep)
{
    ASSERT_TRUE(s_folder->Ok());
    if (access((kBin + "/convworker").c_str(), X_OK) != 0)
        GTEST_SKIP() << "convworker is not built";
    MediaTest::Folder& folder = *s_folder;
    ClipLibrary library(folder, "test_ClipRateSync");
    std::vector<std::string> names;
    for (const Rate& r : kRates)
        names.push_back(std::string(r.name) + ".mkv");
    ASSERT_TRUE(library.Import(names));
    std::map<std::string, CMediaSourceItem*>& clips = library.clips;

    EnginePtr engine(CreateAVConverter(nullptr));
    ASSERT_TRUE(engine);
    engine->SetMaxRunProgressCount(2);
    engine->SetUseCPUCore(1);
    std::vector<std::unique_ptr<TaskJob>> jobs;
    std::vector<const Moorland::ConvertTaskInfo2*> records;
    for (const Rate& r : kRates) {
        auto job = std::make_unique<TaskJob>();
        job->timeline.reset(new CTimelineItem());
        job->timeline->SetAVManager(library.Manager());
        ASSERT_TRUE(job->timeline->AppendItem(clips[std::string(r.name) + ".mkv"])) << r.name;
        ProfilePtr profile = ShippedProfile(101);
        ASSERT_TRUE(profile);
        profile->GetVideoProfile()->SetFrameRate(kOutputRate);
        ASSERT_NE(HandOver(*job, library.Manager(), engine.get(), profile.get(), folder.Path("out"), r.name), nullptr)
            << r.name << ": " << GetQuentaException()->GetExceptionMsg();
        records.push_back(job->record);
        jobs.push_back(std::move(job));
    }
    ASSERT_TRUE(ConvertAll(engine.get(), records));
    for (size_t i = 0; i < jobs.size(); ++i) {
        SCOPED_TRACE(std::string(kRates[i].name) + " in a 25 fps output");
        ASSERT_EQ(jobs[i]->record->GetState(), 5) << JobErrorText(jobs[i]->record);
        const std::string source = folder.Path(std::string(kRates[i].name) + ".mkv");
        const std::string out = jobs[i]->task->GetTaskDstFilePath().toStdString();
        const std::vector<double> flashes = Flashes(out), beeps = Beeps(out);
        const std::vector<double> sourceFlashes = Flashes(source), sourceBeeps = Beeps(source);
        ASSERT_EQ(sourceFlashes.size(), kMarks.size());
        ASSERT_EQ(sourceBeeps.size(), kMarks.size());
        ASSERT_EQ(flashes.size(), kMarks.size());
        ASSERT_EQ(beeps.size(), kMarks.size());
        for (size_t m = 0; m < kMarks.size(); ++m) {
            EXPECT_NEAR(beeps[m] - flashes[m], sourceBeeps[m] - sourceFlashes[m], 0.5 / kOutputRate + 0.001)
                << "beep - flash of the mark at " << kMarks[m] << " s, against the source's";
        }
    }
}
