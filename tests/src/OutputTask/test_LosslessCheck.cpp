// The check of a lossless task runs once per task: the task list runs it
// away from the window, the task hands its result to the job in the job's
// profile, and the worker's trim takes the verdict from there, reading a
// file again only where it changed since the check. A task whose clips,
// files or cut mode changed after its check is checked again.

#include "../../GstRead.h"
#include "../../MediaTestFolder.h"
#include "../../ProbeOutput.h"
#include "ShippedProfiles.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "ConvertTaskInfo2.h"
#include "Failure.h"
#include "IAVConverter.h"
#include "IAVManager.h"
#include "IAccurateTrimManager.h"
#include "IProfile.h"
#include "LosslessCheckPlan.h"
#include "OutputTask/cmmoutputtask.h"
#include "ProjectData/cdcmediasrcmgr.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/csourcedata.h"
#include "ProjectData/ctimelineitem.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

using namespace Fablecut;
using namespace OutputTaskTest;
using Moorland::LosslessNoticeKind;

namespace {

QCoreApplication* App(const std::string& home)
{
    static int argc = 1;
    static char name[] = "test_LosslessCheck";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [&] {
        setenv("HOME", home.c_str(), 1);
        return QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    }();
    return app;
}

bool operator==(const Moorland::LosslessNotice& a, const Moorland::LosslessNotice& b)
{
    return a.kind == b.kind && a.container == b.container && a.codec == b.codec && a.language == b.language &&
           a.clip == b.clip && a.degrees == b.degrees;
}

// Moves the file's time of change by a second, its bytes as they are.
bool Touch(const std::string& path)
{
    struct stat st
    {
    };
    if (stat(path.c_str(), &st) != 0)
        return false;
    const timespec times[2] = {st.st_atim, {st.st_mtim.tv_sec + 1, st.st_mtim.tv_nsec}};
    return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

class LosslessCheckTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder.reset(new MediaTest::Folder("lossless-check"));
        MediaTest::Run("mkdir -p '" + s_folder->Path("home") + "' '" + s_folder->Path("out") + "'");
        App(s_folder->Path("home"));
        s_ok = MediaTest::Run(s_folder->FFmpeg() +
                              "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                              "sine=frequency=440:sample_rate=48000:duration=2 -c:v libx264 -preset veryfast -g 25 "
                              "-pix_fmt yuv420p -c:a aac -ac 2 clip.mkv");
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_ok) << "the ffmpeg program could not make the test's media";
        CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", 0);
    }

    // A copy of the clip of its own, imported into the library.
    CMediaSourceItem* Import(const std::string& name)
    {
        const std::string path = s_folder->Path(name.c_str());
        if (!MediaTest::Run("cp '" + s_folder->Path("clip.mkv") + "' '" + path + "'"))
            return nullptr;
        if (!m_importer) {
            m_importer.reset(new CDCMediaSrcMgr(nullptr, m_media.manager));
            m_importer->SetSourceStructure(&m_list);
            m_importer->SetDefaultLibraryFile(QString::fromStdString(s_folder->Path("library.fml")));
        }
        const size_t before = m_list.GetSourceDataItems().size();
        QSignalSpy done(m_importer.get(), &CDCMediaSrcMgr::signal_OnAllFilesImportFinished);
        if (!m_importer->ImportMediaFiles(QStringList{QString::fromStdString(path)}))
            return nullptr;
        while (done.isEmpty())
            done.wait(50);
        if (m_list.GetSourceDataItems().size() != before + 1)
            return nullptr;
        return dynamic_cast<CMediaSourceItem*>(m_list.GetSourceDataItems().back());
    }

    // The output task of a timeline holding the one clip, into `profile`,
    // named `name` in the output folder.
    struct OneClipTask
    {
        OneClipTask(Moorland::IAVManager* manager, CMediaSourceItem* clip, IProfile* profile, const QString& name)
            : task(manager, nullptr, nullptr)
        {
            timeline.SetAVManager(manager);
            appended = timeline.AppendItem(clip);
            task.SetSrcTimelineItem(&timeline);
            task.SetProfile(profile);
            task.SetOutputDstFloder(QString::fromStdString(s_folder->Path("out")));
            task.SetOutputDstName(name);
        }
        CTimelineItem timeline;
        CMMOutputTask task;
        bool appended = false;
    };

    static std::unique_ptr<MediaTest::Folder> s_folder;
    static bool s_ok;
    MediaTest::ManagerHolder m_media;
    CSourceData m_list;
    std::unique_ptr<CDCMediaSrcMgr> m_importer;
};

std::unique_ptr<MediaTest::Folder> LosslessCheckTest::s_folder;
bool LosslessCheckTest::s_ok = false;

} // namespace

TEST(LosslessCheckPlan, TextKeepsEveryFieldAndRefusesDamage)
{
    Moorland::LosslessCheckPlan plan;
    plan.files = {{"/media/a,b;c%d\ne.mkv", 123456789012, 1700000000123456789}, {"/plain.mp4", 0, 0}};
    plan.notices = {{LosslessNoticeKind::SoundLeftOut, "MP4", "pcm_s16le", "", "", 0},
                    {LosslessNoticeKind::TurnLeftOut, "M2TS", "", "deu", "/x;y,z%.mov", 270}};
    plan.facts = {"h264|320x240|8|yuv420p|progressive|1:1|aac|48000|2|stereo", "", "a,b;c%d"};
    Moorland::LosslessCheckPlan read;
    ASSERT_TRUE(Moorland::ReadLosslessCheckPlan(Moorland::WriteLosslessCheckPlan(plan).c_str(), &read));
    ASSERT_EQ(read.files.size(), 2u);
    EXPECT_EQ(read.files[0].path, plan.files[0].path);
    EXPECT_EQ(read.files[0].size, plan.files[0].size);
    EXPECT_EQ(read.files[0].changedNs, plan.files[0].changedNs);
    ASSERT_EQ(read.notices.size(), 2u);
    EXPECT_TRUE(read.notices[0] == plan.notices[0]);
    EXPECT_TRUE(read.notices[1] == plan.notices[1]);
    EXPECT_EQ(read.facts, plan.facts);
    ASSERT_TRUE(Moorland::ReadLosslessCheckPlan("checked", &read));
    EXPECT_TRUE(read.files.empty() && read.notices.empty());

    for (const char* damaged :
         {"", "check", "checked;", "checked;file=/a,1", "checked;file=/a,1,x", "checked;file=/a%2,1,2",
          "checked;file=/a%zz,1,2", "checked;notice=1,MP4,aac,,,", "checked;other=1", "file=/a,1,2"}) {
        SCOPED_TRACE(damaged);
        read.files.push_back({});
        EXPECT_FALSE(Moorland::ReadLosslessCheckPlan(damaged, &read));
        EXPECT_TRUE(read.files.empty() && read.notices.empty()) << "a damaged plan is no plan";
    }
    EXPECT_FALSE(Moorland::ReadLosslessCheckPlan(nullptr, &read));
}

// The plan's own text: the source and its clips, each with its range and
// streams, come back as written; a text of a newer version, or one whose
// source or clips are damaged, is no plan, with the reason said.
TEST(LosslessCheckPlan, ThePlannedClipsComeBackOrThePlanIsRefused)
{
    Moorland::LosslessCheckPlan plan;
    plan.version = Moorland::kLosslessPlanVersion;
    plan.source = "/work/a;b,c%.seix";
    plan.clips = {{"/media/one,two.mkv", 0, -1, -2, -2}, {"/media/three.mp4", 1500, 4000, 0, -1}};
    plan.files = {{"/media/one,two.mkv", 10, 20}};
    plan.facts = {"h264|320x240", "h264|320x240"};
    Moorland::LosslessCheckPlan read;
    const std::string text = Moorland::WriteLosslessCheckPlan(plan);
    ASSERT_TRUE(Moorland::ReadLosslessCheckPlan(text.c_str(), &read)) << text;
    EXPECT_EQ(read.version, Moorland::kLosslessPlanVersion);
    EXPECT_EQ(read.source, plan.source);
    ASSERT_EQ(read.clips.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(read.clips[i].path, plan.clips[i].path);
        EXPECT_EQ(read.clips[i].startMs, plan.clips[i].startMs);
        EXPECT_EQ(read.clips[i].endMs, plan.clips[i].endMs);
        EXPECT_EQ(read.clips[i].videoStream, plan.clips[i].videoStream);
        EXPECT_EQ(read.clips[i].audioStream, plan.clips[i].audioStream);
    }
    EXPECT_EQ(read.files.size(), 1u);
    EXPECT_EQ(read.facts, plan.facts);

    const std::string clip = ";clip=/m.mkv,0,-1,-2,-2";
    for (const std::string& damaged : std::vector<std::string>{
             "plan=" + std::to_string(Moorland::kLosslessPlanVersion + 1) + ";source=/t.seix" + clip, // newer
             "plan=0;source=/t.seix" + clip,                                                          // no version
             "plan=x;source=/t.seix" + clip,                                                          // no version
             "plan=1" + clip,                                                                         // no source
             "plan=1;source=" + clip,                                                                 // an empty source
             "plan=1;source=/t.seix",                                                                 // no clip
             "plan=1;source=/t.seix;clip=/m.mkv,0,-1,-2",                                             // a field short
             "plan=1;source=/t.seix;clip=,0,-1,-2,-2",                                                // no file
             "plan=1;source=/t.seix;clip=/m.mkv,-5,-1,-2,-2",     // before the file's start
             "plan=1;source=/t.seix;clip=/m.mkv,5000,1000,-2,-2", // ends before it starts
             "plan=1;source=/t.seix;clip=/m.mkv,0,-1,-3,-2",      // no stream
             "plan=1;source=/t.seix;clip=/m.mkv,0,-1,-2,x",       // no number
             "checked" + clip,                                    // clips in an earlier version's text
         }) {
        SCOPED_TRACE(damaged);
        std::string why;
        EXPECT_FALSE(Moorland::ReadLosslessCheckPlan(damaged.c_str(), &read, &why));
        EXPECT_FALSE(why.empty());
        EXPECT_TRUE(read.clips.empty() && read.source.empty()) << "nothing of it is taken";
    }
}

// The copy's decisions in the plan: each clip's pictures, its kept sound
// and subtitle tracks with their spans and cues, the later clips' own
// tracks, the attached files and the chapters come back as written; an
// entry that is damaged, or of no planned clip, makes the text no plan, and
// a plan of the version before holds none.
TEST(LosslessCheckPlan, TheCopysDecisionsComeBackOrThePlanIsRefused)
{
    Moorland::LosslessCheckPlan plan;
    plan.version = Moorland::kLosslessPlanVersion;
    plan.source = "/work/t.seix";
    plan.clips = {{"/media/a.mkv", 1000, 3500, -2, -2}, {"/media/b,c.mkv", 0, -1, -2, -2}};
    Moorland::PlannedCopy& copy = plan.copy;
    copy.known = true;
    copy.lengthMs = 5480;
    copy.picturesMs = 5440;
    copy.startCodes = 1;
    copy.clipPictures = {63, 75};
    copy.tracks = {{0, 1, 1, 1, "aac", 1, 0, -21, 2520, {}},
                   {0, 2, 0, 2, "subrip", 0, 0, 0, 0, {0, 800, 2000}},
                   {1, 2, 0, 1, "aac", 1, 1, 0, 3000, {}}};
    copy.laterTracks = {{1, 2, ""}};
    copy.attachedFiles = {{0, -1, "a,b;c%.ttf"}};
    copy.chapters = {{0, 1000, "First"}, {1000, 2500, "Second; the, last"}};
    const std::string text = Moorland::WriteLosslessCheckPlan(plan);
    Moorland::LosslessCheckPlan read;
    ASSERT_TRUE(Moorland::ReadLosslessCheckPlan(text.c_str(), &read)) << text;
    const Moorland::PlannedCopy& got = read.copy;
    EXPECT_TRUE(got.known);
    EXPECT_EQ(got.lengthMs, copy.lengthMs);
    EXPECT_EQ(got.picturesMs, copy.picturesMs);
    EXPECT_EQ(got.startCodes, copy.startCodes);
    EXPECT_EQ(got.clipPictures, copy.clipPictures);
    ASSERT_EQ(got.tracks.size(), copy.tracks.size());
    for (size_t i = 0; i < copy.tracks.size(); ++i) {
        const Moorland::PlannedCopyTrack& a = got.tracks[i];
        const Moorland::PlannedCopyTrack& b = copy.tracks[i];
        EXPECT_EQ(std::tie(a.clip, a.stream, a.chosen, a.kind, a.codec, a.soundKnown, a.soundToOwnEnd, a.soundOffsetMs,
                           a.soundSpanMs, a.cuesMs),
                  std::tie(b.clip, b.stream, b.chosen, b.kind, b.codec, b.soundKnown, b.soundToOwnEnd, b.soundOffsetMs,
                           b.soundSpanMs, b.cuesMs))
            << "track " << i;
    }
    ASSERT_EQ(got.laterTracks.size(), 1u);
    EXPECT_EQ(got.laterTracks[0].clip, 1);
    EXPECT_EQ(got.laterTracks[0].stream, 2);
    ASSERT_EQ(got.attachedFiles.size(), 1u);
    EXPECT_EQ(got.attachedFiles[0].name, "a,b;c%.ttf");
    ASSERT_EQ(got.chapters.size(), 2u);
    EXPECT_EQ(got.chapters[1].endMs, 2500);
    EXPECT_EQ(got.chapters[1].title, "Second; the, last");

    // The version before holds no decisions: its worker plans the copy.
    plan.version = 1;
    ASSERT_TRUE(Moorland::ReadLosslessCheckPlan(Moorland::WriteLosslessCheckPlan(plan).c_str(), &read));
    EXPECT_FALSE(read.copy.known);

    const std::string head = "plan=" + std::to_string(Moorland::kLosslessPlanVersion) +
                             ";source=/t.seix;clip=/m.mkv,0,-1,-2,-2;copy=4000,4000,0;clipplan=100";
    ASSERT_TRUE(Moorland::ReadLosslessCheckPlan(head.c_str(), &read)) << head;
    for (const std::string& damaged : std::vector<std::string>{
             head + ";clipplan=50",                    // a clip more than planned
             head + ";copy=4000,4000,2",               // start codes neither on nor off
             head + ";track=1,1,1,1,aac,1,0,0,4000",   // of no planned clip
             head + ";track=0,1,1,3,aac,1,0,0,4000",   // of no kind
             head + ";track=0,1,1,1,,1,0,0,4000",      // of no codec
             head + ";track=0,1,1,1,aac,1,0,0",        // a field short
             head + ";track=0,1,1,2,subrip,0,0,0,0,x", // a cue of no time
             head + ";later=0,2",                      // the first clip's own track
             head + ";attached=3,font.ttf",            // of no planned clip
             head + ";chapter=2000,1000,Back",         // ends before it starts
             "plan=" + std::to_string(Moorland::kLosslessPlanVersion) +
                 ";source=/t.seix;clip=/m.mkv,0,-1,-2,-2;clipplan=100", // decisions without the copy's entry
             "plan=1;source=/t.seix;clip=/m.mkv,0,-1,-2,-2;copy=4000,4000,0;clipplan=100", // in the version before
         }) {
        SCOPED_TRACE(damaged);
        std::string why;
        EXPECT_FALSE(Moorland::ReadLosslessCheckPlan(damaged.c_str(), &read, &why));
        EXPECT_FALSE(why.empty());
        EXPECT_FALSE(read.copy.known) << "nothing of it is taken";
    }
}

// The worker's trim, made by the media manager as the worker makes it:
// where every file is as the plan found it, the verdict is the plan's (here
// one no check of this clip would give); a file changed since is read
// again, and one cut since is refused before anything is written. A plan
// that can't be read refuses the job.
TEST_F(LosslessCheckTest, TheJobTakesTheVerdictFromThePlanAndChecksChangedFilesAgain)
{
    enum class After { Nothing, Touched, Cut };
    struct Case
    {
        const char* name;
        bool planned;
        const char* planText; // null: the plan made of the file
        After after;
        bool opens;
        bool plannedVerdict;
        bool refusedPlan = false; // the job does not take its source
    };
    const Case cases[] = {
        {"unchanged", true, nullptr, After::Nothing, true, true},
        {"no plan", false, nullptr, After::Nothing, true, false},
        {"damaged plan", true, "checked;file=", After::Nothing, false, false, true},
        {"plan of another file", true, "checked;file=/nowhere.mkv,1,1;notice=1,MKV,planned,,,0", After::Nothing, true,
         false},
        {"touched since", true, nullptr, After::Touched, true, false},
        {"cut since", true, nullptr, After::Cut, false, false},
    };
    ProfilePtr shipped = ShippedProfile(3101);
    ASSERT_TRUE(shipped);
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string clip = s_folder->Path(("job" + std::to_string(n) + ".mkv").c_str());
        ASSERT_TRUE(MediaTest::Run("cp '" + s_folder->Path("clip.mkv") + "' '" + clip + "'"));
        Moorland::LosslessCheckPlan plan;
        Moorland::CheckedFile stamp;
        ASSERT_TRUE(Moorland::StampFile(clip, &stamp));
        plan.files.push_back(stamp);
        plan.notices.push_back({LosslessNoticeKind::SoundLeftOut, "MKV", "planned", "", "", 0});
        ProfilePtr profile(shipped->Clone());
        if (c.planned)
            profile->GetParams()->SetString(Moorland::kLosslessCheckParam,
                                            c.planText ? c.planText : Moorland::WriteLosslessCheckPlan(plan).c_str());
        if (c.after == After::Touched) {
            ASSERT_TRUE(Touch(clip));
        }
        if (c.after == After::Cut) {
            ASSERT_EQ(truncate(clip.c_str(), stamp.size * 2 / 5), 0);
        }

        const std::string out = s_folder->Path(("out/job" + std::to_string(n) + ".mkv").c_str());
        Moorland::IAccurateTrimManager* trim = m_media->CreateAccurateTrimManager(out.c_str());
        ASSERT_NE(trim, nullptr);
        Moorland::ConvertTaskInfo2 record{};
        record.TrimLength = -1;
        GetQuentaException()->Clear();
        const bool taken = trim->SetSource(clip.c_str(), "", profile.get());
        EXPECT_EQ(taken, !c.refusedPlan) << GetQuentaException()->GetExceptionMsg();
        if (!taken) {
            EXPECT_EQ(GetQuentaException()->GetExceptionCode(), QB_ERR_BAD_PARAM) << "a damaged task, nothing guessed";
            trim->Release();
            ++n;
            continue;
        }
        ASSERT_TRUE(trim->SetTaskInfo(&record));
        GetQuentaException()->Clear();
        const bool opened = trim->OpenFile();
        EXPECT_EQ(opened, c.opens) << GetQuentaException()->GetExceptionMsg();
        if (!opened) {
            const std::string why = GetQuentaException()->GetExceptionMsg();
            EXPECT_NE(why.find(clip), std::string::npos) << why;
            EXPECT_NE(access(out.c_str(), F_OK), 0) << "nothing is written";
        } else {
            uint32_t count = 0;
            const Moorland::LosslessNotice* notices = trim->GetNotices(&count);
            const bool planned = count == 1 && std::string(notices[0].codec) == "planned";
            EXPECT_EQ(planned, c.plannedVerdict);
            if (!c.plannedVerdict) {
                EXPECT_EQ(count, 0u) << "MKV holds all of the clip";
            }
            int more = 1;
            while (more == 1)
                more = trim->WriteNext();
            EXPECT_EQ(more, 0);
            EXPECT_TRUE(trim->CloseFile());
            EXPECT_EQ(access(out.c_str(), F_OK), 0);
        }
        trim->Release();
        ++n;
    }
}

// The plan's hand-over, window to worker: the task's check (as the task
// list runs it) plans the timeline's clips with their ranges, streams and
// files, and the worker's trim copies those clips without reading the
// timeline's description again (here damaged after the check). A plan that
// can't be read, one of another source or of a newer version is refused
// before anything is written; so is a clip whose file was replaced by one
// of other streams since, by its name.
TEST_F(LosslessCheckTest, TheJobCopiesThePlannedClipsAndRefusesWhatThePlanNoLongerHolds)
{
    ProfilePtr profile = ShippedProfile(3101);
    ASSERT_TRUE(profile);
    CMediaSourceItem* first = Import("plan-a.mkv");
    CMediaSourceItem* second = Import("plan-b.mkv");
    ASSERT_TRUE(first && second);
    CTimelineItem timeline;
    timeline.SetAVManager(m_media.manager);
    ASSERT_TRUE(timeline.AppendItem(first));
    ASSERT_TRUE(timeline.AppendItem(second));
    ASSERT_TRUE(timeline.SetItemTrimStartPos(timeline.getItemByIndex(1), CBaseTime(1.0)));
    CMMOutputTask task(m_media.manager, nullptr, nullptr);
    task.SetSrcTimelineItem(&timeline);
    task.SetProfile(profile.get());
    task.SetOutputDstFloder(QString::fromStdString(s_folder->Path("out")));
    task.SetOutputDstName("planned");
    std::unique_ptr<LosslessCheck> check = task.LosslessCheckToRun(nullptr);
    ASSERT_TRUE(check);
    const LosslessCheckResult result = check->Run();
    ASSERT_TRUE(result.checked && result.ok) << result.failure;

    Moorland::LosslessCheckPlan plan;
    ASSERT_TRUE(Moorland::ReadLosslessCheckPlan(result.plan.c_str(), &plan)) << result.plan;
    EXPECT_EQ(plan.version, Moorland::kLosslessPlanVersion);
    const std::string a = first->GetSrcFileFullPath().toStdString();
    const std::string b = second->GetSrcFileFullPath().toStdString();
    ASSERT_EQ(plan.clips.size(), 2u) << result.plan;
    EXPECT_EQ(plan.clips[0].path, a);
    EXPECT_EQ(plan.clips[0].startMs, 0);
    EXPECT_EQ(plan.clips[1].path, b);
    EXPECT_EQ(plan.clips[1].startMs, 1000);
    ASSERT_EQ(plan.files.size(), 2u);
    EXPECT_TRUE(Moorland::UnchangedSinceCheck(plan, a) && Moorland::UnchangedSinceCheck(plan, b));
    EXPECT_EQ(plan.facts.size(), 2u);
    // The job's source is the description the check read, now damaged: the
    // job reads the planned clips, not it.
    const std::string source = plan.source;
    std::ofstream(source, std::ios::trunc) << "no timeline";

    auto textWith = [&](const std::function<void(Moorland::LosslessCheckPlan&)>& change) {
        Moorland::LosslessCheckPlan changed = plan;
        change(changed);
        return Moorland::WriteLosslessCheckPlan(changed);
    };
    enum class Outcome { Copied, RefusedPlan, RefusedChanged };
    const struct
    {
        const char* name;
        std::string planText;
        bool replaceSecond; // by a file of smaller pictures, after the plan
        Outcome outcome;
    } cases[] = {
        {"as planned", result.plan, false, Outcome::Copied},
        {"a damaged plan", result.plan + ";clip=" + b + ",1000", false, Outcome::RefusedPlan},
        {"a plan with no clip", textWith([](Moorland::LosslessCheckPlan& p) { p.clips.clear(); }), false,
         Outcome::RefusedPlan},
        {"a plan of another source", textWith([](Moorland::LosslessCheckPlan& p) { p.source += ".other"; }), false,
         Outcome::RefusedPlan},
        {"a plan of a newer version", textWith([](Moorland::LosslessCheckPlan& p) { p.version += 1; }), false,
         Outcome::RefusedPlan},
        // Last: it replaces the second clip's file.
        {"a clip's file replaced since", result.plan, true, Outcome::RefusedChanged},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.replaceSecond) {
            const std::string beside = b + ".new.mkv";
            ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() +
                                       "-f lavfi -i testsrc2=size=160x120:rate=25:duration=2 -f lavfi -i "
                                       "sine=frequency=440:sample_rate=48000:duration=2 -c:v libx264 -preset veryfast "
                                       "-g 25 -pix_fmt yuv420p -c:a aac -ac 2 '" +
                                       beside + "'"));
            ASSERT_EQ(std::rename(beside.c_str(), b.c_str()), 0);
        }
        ProfilePtr job(profile->Clone());
        job->GetParams()->SetString(Moorland::kLosslessCheckParam, c.planText.c_str());
        const std::string out = s_folder->Path(("out/planned" + std::to_string(n++) + ".mkv").c_str());
        Moorland::IAccurateTrimManager* trim = m_media->CreateAccurateTrimManager(out.c_str());
        ASSERT_NE(trim, nullptr);
        Moorland::ConvertTaskInfo2 record{};
        record.TrimLength = -1;
        GetQuentaException()->Clear();
        const bool taken = trim->SetSource(source.c_str(), "", job.get()) && trim->SetTaskInfo(&record);
        EXPECT_EQ(taken, c.outcome != Outcome::RefusedPlan) << GetQuentaException()->GetExceptionMsg();
        const bool opened = taken && trim->OpenFile();
        EXPECT_EQ(opened, c.outcome == Outcome::Copied) << GetQuentaException()->GetExceptionMsg();
        if (c.outcome == Outcome::RefusedPlan) {
            EXPECT_EQ(GetQuentaException()->GetExceptionCode(), QB_ERR_BAD_PARAM);
        } else if (c.outcome == Outcome::RefusedChanged) {
            QuentaBased::Failure failure;
            ASSERT_TRUE(QuentaBased::ReadFailure(GetQuentaException()->GetExceptionMsg(), &failure))
                << GetQuentaException()->GetExceptionMsg();
            EXPECT_EQ(failure.kind, FailureKind::SourceChanged);
            EXPECT_EQ(failure.Figure("file"), b);
        }
        if (opened) {
            int more = 1;
            while (more == 1)
                more = trim->WriteNext();
            EXPECT_EQ(more, 0);
            EXPECT_TRUE(trim->CloseFile());
            const long pictures = MediaTest::CountPackets(out, "v:0");
            EXPECT_EQ(pictures, 50 + 25) << "the first clip whole, the second from 1 s";
        } else {
            EXPECT_NE(access(out.c_str(), F_OK), 0) << "nothing is written";
        }
        trim->Release();
    }
}

// The task's job, started: it finishes with the clip's 50 pictures, which
// GStreamer's openh264 decoder reads too (FFmpeg's passed over).
static void ExpectTheJobConvertsTheClipWhole(Moorland::IAVConverter* engine, Moorland::ConvertTaskInfo2* record,
                                             CMMOutputTask& task)
{
    ASSERT_TRUE(engine->StartConvert());
    while (record->GetState() != Moorland::CONVERT_TASK_FAILED && record->GetState() != Moorland::CONVERT_TASK_FINISHED)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(record->GetState(), Moorland::CONVERT_TASK_FINISHED) << JobErrorText(record);
    const long pictures = MediaTest::CountPackets(task.GetTaskDstFilePath().toStdString(), "v:0");
    EXPECT_EQ(pictures, 50);
    MediaTest::GstRequest request;
    request.path = task.GetTaskDstFilePath().toStdString();
    request.avoid = {"avdec_h264"};
    request.prefer = {"openh264dec"};
    request.branches = {{"video", "videoconvert ! video/x-raw,format=I420"}};
    const MediaTest::GstReading read = MediaTest::GstRead(request);
    EXPECT_TRUE(read.ok) << read.error;
    EXPECT_NE(std::find(read.plugged.begin(), read.plugged.end(), "openh264dec"), read.plugged.end());
    EXPECT_EQ(read.streams[0].data.size(), size_t(50) * 320 * 240 * 3 / 2);
}

// The output page's task: its check is made from the task as it is, its
// result is taken by the task's next submission without opening a clip
// again and goes into the job's profile; the job converts with it. A task
// whose clip was edited, whose file changed or whose cut mode changed needs
// a check again, which its submission does not make on the window's
// thread: it is not handed over until checked again, then with the new
// plan. A failed check is told once.
TEST_F(LosslessCheckTest, ATaskIsCheckedOnceAndAgainAfterAChange)
{
    ASSERT_EQ(access(FABLECUT_BIN_DIR "/convworker", X_OK), 0);
    ProfilePtr profile = ShippedProfile(3101);
    ASSERT_TRUE(profile);
    EnginePtr engine(CreateAVConverter(nullptr));
    ASSERT_TRUE(engine);
    engine->SetMaxRunProgressCount(1);
    engine->SetUseCPUCore(1);

    enum class Change { None, TrimEdited, FileTouched, CutMode };
    const struct
    {
        const char* name;
        Change change;
    } cases[] = {
        {"the clip's trim edited", Change::TrimEdited},
        {"the clip's file changed", Change::FileTouched},
        {"the cut mode changed", Change::CutMode},
        // Last: its job is run, and the engine runs what it holds from then on.
        {"nothing changed", Change::None},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CMediaSourceItem* clip = Import("task" + std::to_string(n) + ".mkv");
        ASSERT_NE(clip, nullptr);
        OneClipTask made(m_media.manager, clip, profile.get(), QString("task%1").arg(n));
        ASSERT_TRUE(made.appended);
        CMMOutputTask& task = made.task;
        CTimelineItem& timeline = made.timeline;

        QString key;
        std::unique_ptr<LosslessCheck> check = task.LosslessCheckToRun(&key);
        ASSERT_TRUE(check);
        ASSERT_FALSE(key.isEmpty());
        const LosslessCheckResult result = check->Run();
        ASSERT_TRUE(result.checked && result.ok) << result.failure;
        EXPECT_TRUE(result.verdict.isEmpty()) << "MKV holds all of the clip";
        Moorland::LosslessCheckPlan plan;
        ASSERT_TRUE(Moorland::ReadLosslessCheckPlan(result.plan.c_str(), &plan)) << result.plan;
        ASSERT_EQ(plan.files.size(), 1u);
        EXPECT_EQ(plan.files[0].path, clip->GetSrcFileFullPath().toStdString());

        // Kept as made here: a verdict no check of this clip gives shows
        // that the submission takes it without checking again.
        LosslessCheckResult kept = result;
        Moorland::LosslessNotice note;
        note.kind = LosslessNoticeKind::SoundLeftOut;
        note.container = "MKV";
        note.codec = "kept";
        kept.verdict = {note};
        plan.notices = {note};
        kept.plan = Moorland::WriteLosslessCheckPlan(plan);
        task.TakeLosslessCheckResult(key, kept);

        switch (c.change) {
        case Change::None: break;
        case Change::TrimEdited:
            ASSERT_TRUE(timeline.SetItemTrimStartPos(timeline.getItemByIndex(0), CBaseTime(0.5)));
            task.SetSrcTimelineItem(&timeline);
            break;
        case Change::FileTouched: ASSERT_TRUE(Touch(clip->GetSrcFileFullPath().toStdString())); break;
        case Change::CutMode:
            // At the next key picture instead of the exact one.
            CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", 1);
            break;
        }
        EXPECT_EQ(task.LosslessCheckToRun(nullptr) != nullptr, c.change != Change::None);

        GetQuentaException()->Clear();
        Moorland::ConvertTaskInfo2* record = task.GenerateConverterTask(engine.get());
        if (c.change != Change::None) {
            // Not handed over with a check of the task as it was, nor
            // checked here, on the window's thread: it waits for a check.
            EXPECT_EQ(record, nullptr);
            EXPECT_TRUE(task.LosslessCheckDue());
            EXPECT_EQ(task.GetBaseConvertTaskInfo(), nullptr);
            QString again;
            std::unique_ptr<LosslessCheck> recheck = task.LosslessCheckToRun(&again);
            ASSERT_TRUE(recheck);
            task.TakeLosslessCheckResult(again, recheck->Run());
            record = task.GenerateConverterTask(engine.get());
            EXPECT_FALSE(task.LosslessCheckDue());
        }
        ASSERT_NE(record, nullptr) << GetQuentaException()->GetExceptionMsg();
        const LosslessVerdict verdict = task.GetLosslessVerdict();
        if (c.change == Change::None) {
            ASSERT_EQ(verdict.size(), 1);
            EXPECT_EQ(verdict.front().codec, "kept");
            EXPECT_EQ(std::string(task.GetProfile(false)->GetParams()->GetString(Moorland::kLosslessCheckParam)),
                      kept.plan);
            // The job runs with the plan it was handed.
            ExpectTheJobConvertsTheClipWhole(engine.get(), record, task);
        } else {
            // Handed over with the plan of the check made after the change,
            // not the one kept before it.
            EXPECT_TRUE(verdict.isEmpty());
            Moorland::LosslessCheckPlan handed;
            ASSERT_TRUE(Moorland::ReadLosslessCheckPlan(
                task.GetProfile(false)->GetParams()->GetString(Moorland::kLosslessCheckParam), &handed));
            EXPECT_TRUE(Moorland::UnchangedSinceCheck(handed, clip->GetSrcFileFullPath().toStdString()));
        }
        CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", 0);
        engine->RemoveConvertTask(task.GetConvertTaskID());
        task.RemoveConverterTaskInfo();
        ++n;
    }

    // A failed check is told by the next submission, and only by it.
    CMediaSourceItem* clip = Import("failed.mkv");
    ASSERT_NE(clip, nullptr);
    OneClipTask made(m_media.manager, clip, profile.get(), "failed");
    ASSERT_TRUE(made.appended);
    CMMOutputTask& task = made.task;
    QString key;
    ASSERT_TRUE(task.LosslessCheckToRun(&key));
    LosslessCheckResult failed;
    failed.checked = true;
    failed.code = QB_ERR_MEDIA;
    failed.failure = "the check found the clip gone";
    task.TakeLosslessCheckResult(key, failed);
    EXPECT_FALSE(task.LosslessCheckToRun(nullptr));
    GetQuentaException()->Clear();
    EXPECT_EQ(task.GenerateConverterTask(engine.get()), nullptr);
    EXPECT_STREQ(GetQuentaException()->GetExceptionMsg(), "the check found the clip gone");
    EXPECT_TRUE(task.LosslessCheckToRun(nullptr)) << "the next start checks again";
    GetQuentaException()->Clear();
    Moorland::ConvertTaskInfo2* record = task.GenerateConverterTask(engine.get());
    EXPECT_NE(record, nullptr) << GetQuentaException()->GetExceptionMsg();
    if (record)
        engine->RemoveConvertTask(task.GetConvertTaskID());
}

// A clip's file replaced while its checked task waits in the engine: where
// the new file's streams are not those the check judged, the job refuses it
// as a source that changed, naming the file, and writes nothing; so does a
// file of the same picture and sound with a track more, which the check
// never judged (nor named, where the output leaves it out). A file written
// again with the same tracks is copied.
TEST_F(LosslessCheckTest, AFileReplacedUnderAQueuedJobIsRefusedWhereItsStreamsDiffer)
{
    ASSERT_EQ(access(FABLECUT_BIN_DIR "/convworker", X_OK), 0);
    ProfilePtr profile = ShippedProfile(3101);
    ASSERT_TRUE(profile);
    std::ofstream(s_folder->Path("replaced.srt")) << "1\n00:00:00,500 --> 00:00:01,500\nOne\n";
    const struct
    {
        const char* name;
        std::string inputs;   // besides the pictures and the sound
        std::string encoding; // of the file put in the clip's place
        bool refused;
    } cases[] = {
        {"smaller pictures", "", "-vf scale=160:120 -pix_fmt yuv420p -ac 2", true},
        {"another pixel format", "", "-pix_fmt yuv444p -ac 2", true},
        {"mono sound", "", "-pix_fmt yuv420p -ac 1", true},
        {"a second sound track", "-f lavfi -i sine=frequency=660:sample_rate=48000:duration=2",
         "-map 0 -map 1 -map 2 -pix_fmt yuv420p -ac 2 -metadata:s:a:1 language=deu", true},
        {"a subtitle track", "-i '" + s_folder->Path("replaced.srt") + "'",
         "-map 0 -map 1 -map 2 -pix_fmt yuv420p -ac 2", true},
        {"the same streams, other bytes", "", "-pix_fmt yuv420p -ac 2 -crf 40", false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EnginePtr engine(CreateAVConverter(nullptr));
        ASSERT_TRUE(engine);
        engine->SetMaxRunProgressCount(1);
        engine->SetUseCPUCore(1);
        CMediaSourceItem* clip = Import("queued" + std::to_string(n) + ".mkv");
        ASSERT_NE(clip, nullptr);
        const std::string path = clip->GetSrcFileFullPath().toStdString();
        OneClipTask made(m_media.manager, clip, profile.get(), QString("queued%1").arg(n));
        ASSERT_TRUE(made.appended);
        CMMOutputTask& task = made.task;
        QString key;
        std::unique_ptr<LosslessCheck> check = task.LosslessCheckToRun(&key);
        ASSERT_TRUE(check);
        const LosslessCheckResult result = check->Run();
        ASSERT_TRUE(result.checked && result.ok) << result.failure;
        task.TakeLosslessCheckResult(key, result);
        GetQuentaException()->Clear();
        Moorland::ConvertTaskInfo2* record = task.GenerateConverterTask(engine.get());
        ASSERT_NE(record, nullptr) << GetQuentaException()->GetExceptionMsg();

        // Replaced as a program saving a file does: written beside it and
        // renamed over it.
        const std::string beside = path + ".new.mkv";
        ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() +
                                   "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                                   "sine=frequency=440:sample_rate=48000:duration=2 " +
                                   c.inputs + " -c:v libx264 -preset veryfast -g 25 -c:a aac " + c.encoding + " '" +
                                   beside + "'"));
        ASSERT_EQ(std::rename(beside.c_str(), path.c_str()), 0);

        ASSERT_TRUE(engine->StartConvert());
        while (record->GetState() != Moorland::CONVERT_TASK_FAILED &&
               record->GetState() != Moorland::CONVERT_TASK_FINISHED)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string out = task.GetTaskDstFilePath().toStdString();
        if (c.refused) {
            ASSERT_EQ(record->GetState(), Moorland::CONVERT_TASK_FAILED);
            QuentaBased::Failure failure;
            ASSERT_TRUE(QuentaBased::ReadFailure(engine->GetConvertTaskFailure(task.GetConvertTaskID()), &failure))
                << engine->GetConvertTaskFailure(task.GetConvertTaskID());
            EXPECT_EQ(failure.kind, FailureKind::SourceChanged);
            EXPECT_EQ(failure.Figure("file"), path);
            EXPECT_EQ(failure.Figure("checked"), "1");
            EXPECT_NE(access(out.c_str(), F_OK), 0) << "nothing is written";
        } else {
            ASSERT_EQ(record->GetState(), Moorland::CONVERT_TASK_FINISHED) << JobErrorText(record);
            const long pictures = MediaTest::CountPackets(out, "v:0");
            EXPECT_EQ(pictures, 50);
        }
        engine->RemoveConvertTask(task.GetConvertTaskID());
        task.RemoveConverterTaskInfo();
        ++n;
    }
}
