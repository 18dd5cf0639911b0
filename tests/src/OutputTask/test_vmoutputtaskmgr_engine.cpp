// The output task list driving a conversion engine that only records its
// calls and keeps job records the test writes (and the real engine): first
// start, pause, resume, start of the checked rows, the end of tasks, the
// file-exists policy, the destination the row shows, writes and uploads, a
// refused task and the list's destruction.

#define OUTPUT_TASK_TEST_PROGRAM "test_vmoutputtaskmgr_engine"
#include "OutputTaskTestEngine.h"
#include "../../EventLoopWait.h"

#include "Basilvo/Basilvo.h"
#include "AppConfigure/CAppFixedInfo.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "ConvertTaskInfo2.h"
#include "IAVConverter.h"
#include "Failure.h"
#include "IAVManager.h"
#include "IAccurateTrimManager.h"
#include "IProfile.h"
#include "LosslessCheckPlan.h"
#include "YoutubeUpload/CUploadAfterTask.h"
#include "YoutubeUpload/IYoutubeUpload.h"
#include "ProjectData/cdcmediasrcmgr.h"
#include "ProjectData/cmediasourceitem.h"
#include "OutputTask/cmmoutputtask.h"
#include "OutputTask/COutputTaskQueue.h"
#include "ProjectData/csourcedata.h"
#include "ProjectData/ctimelineitem.h"
#include "OutputTask/vmoutputtaskitem.h"
#include "OutputTask/vmoutputtaskmgr.h"
#include "OutputTask/vmoutputtasknameedt.h"
#include "OutputTask/youtubeaccount.h"
#include "main/deadruns.h"

#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QThread>
#include <QUrl>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <QToolButton>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <map>
#include <unistd.h>
#include <memory>
#include <string>
#include <vector>

using namespace OutputTaskTest;

namespace {
// What the test that sets it does at each hand-over of a task to the engine.
std::function<void(CMMOutputTask*)> s_handOver;
} // namespace

// This program's own of the list's moment before a hand-over.
void BeforeOutputTaskHandOver(CMMOutputTask* task)
{
    if (s_handOver)
        s_handOver(task);
}

namespace {

// The profile area releases the copies the list hands it; here nothing shows them.
void ReleaseShownProfiles(VMOutPutTaskMgr& list)
{
    QObject::connect(&list, &VMOutPutTaskMgr::signal_SettingSelectedOutputTaskItemProfile, [](IProfile* p, bool, bool) {
        if (p)
            p->Release();
    });
}

struct ListUnderTest
{
    RecordingConverter engine;
    QTemporaryDir out;
    std::unique_ptr<VMOutPutTaskMgr> list;

    explicit ListUnderTest(int policy = 0)
    {
        Media& m = TheMedia();
        CAppVariableInfo::GetInstance()->SetInfoValue("OutputPath", out.path());
        CAppVariableInfo::GetInstance()->SetInfoValue("OutputFileExist", policy);
        list = std::make_unique<VMOutPutTaskMgr>();
        list->setAfterTaskAction(MakeUploadAfterTask);
        list->setAVManager(m.manager);
        list->setAVConverter(&engine);
        ReleaseShownProfiles(*list);
        list->setTimeLineItem(m.timeline.get());
        list->setIProfile(m.profile.get());
        list->updateOutputMgrWidget();
    }
    VMOutputTaskItem* add() { return list->addOutputTask(); }
    void start(VMOutputTaskItem* row, bool on = true) { list->slot_mOutputTaskItemStartConvert(row, on); }
    Moorland::ConvertTaskInfo2* record(VMOutputTaskItem* row)
    {
        return row->getMOutputTask()->GetBaseConvertTaskInfo();
    }
};

} // namespace

TEST(OutputTaskEngine, StartPauseResumeAndTheEndOfTasks)
{
    ASSERT_TRUE(TheMedia().ok);
    ListUnderTest t;
    VMOutputTaskItem* a = t.add();
    VMOutputTaskItem* b = t.add();
    t.start(a);
    ASSERT_NE(t.record(a), nullptr) << GetQuentaException()->GetExceptionMsg();
    t.start(b);
    ASSERT_NE(t.record(b), nullptr);
    EXPECT_EQ(t.engine.count("Start"), 1) << "two starts, one engine start";
    EXPECT_EQ(t.list->runningTaskCount(), 2);
    EXPECT_TRUE(a->isConverting());

    const int idA = a->getMOutputTask()->GetConvertTaskID();
    t.start(a, false);
    EXPECT_EQ(t.engine.count("Pause " + std::to_string(idA)), 1);
    EXPECT_EQ(t.list->runningTaskCount(), 2) << "a paused task still counts";
    t.record(a)->SetState(Moorland::CONVERT_TASK_PAUSED);
    t.start(a, true);
    EXPECT_EQ(t.engine.count("Resume " + std::to_string(idA)), 1);
    EXPECT_EQ(t.engine.count("Start"), 1);

    // The ends as the engine writes them into the records, seen by the poll.
    t.record(a)->SetState(Moorland::CONVERT_TASK_FINISHED);
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return t.list->runningTaskCount() == 1; }, 60000));
    EXPECT_EQ(t.engine.count("Stop 0"), 0);
    t.record(b)->SetState(Moorland::CONVERT_TASK_FAILED);
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return t.list->runningTaskCount() == 0; }, 60000));
    EXPECT_EQ(t.engine.count("Stop 0"), 1) << "both ended, one engine stop";
    EXPECT_EQ(t.list->runningTaskCount(), 0);

    // A later first start starts the engine again.
    VMOutputTaskItem* c = t.add();
    t.start(c);
    EXPECT_EQ(t.engine.count("Start"), 2);
}

TEST(OutputTaskEngine, UploadTaskCountsUntilItsUploadEnds)
{
    ASSERT_TRUE(TheMedia().ok);
    std::unique_ptr<IProfile, ProfileRelease> upload(CreateProfile());
    ASSERT_TRUE(upload && upload->LoadFile((kBin + "/profile/4003.xml").c_str()));
    ListUnderTest t;
    t.list->setIProfile(upload.get());
    VMOutputTaskItem* row = t.add();
    ASSERT_TRUE(row->getMOutputTask()->IsYoutubeTask());
    // Without a stored account the upload starts unticked; the user ticks it.
    EXPECT_FALSE(row->getMOutputTask()->GetUploadtoYoutube());
    row->getMOutputTask()->GetYoutubeInfo()->SetEnableUpload(true);
    t.start(row);
    ASSERT_NE(t.record(row), nullptr) << GetQuentaException()->GetExceptionMsg();

    t.list->queue()->conversionFinished(row->getMOutputTask());
    EXPECT_EQ(t.list->runningTaskCount(), 1) << "still uploading: the quit question must come";
    EXPECT_EQ(t.engine.count("Stop 0"), 0);
    t.list->queue()->uploadEnded(row->getMOutputTask());
    EXPECT_EQ(t.list->runningTaskCount(), 0);
    EXPECT_EQ(t.engine.count("Stop 0"), 0) << "the end of an upload does not stop the engine";

    // The engine stayed started: the next first start makes no StartConvert.
    t.list->setIProfile(TheMedia().profile.get());
    VMOutputTaskItem* next = t.add();
    t.start(next);
    EXPECT_EQ(t.engine.count("Start"), 1);
    t.list->setIProfile(nullptr);
}

TEST(OutputTaskEngine, StartCheckedSkipsRunningRows)
{
    ASSERT_TRUE(TheMedia().ok);
    ListUnderTest t;
    VMOutputTaskItem* running = t.add();
    VMOutputTaskItem* paused = t.add();
    VMOutputTaskItem* fresh = t.add();
    t.start(running);
    t.start(paused);
    t.start(paused, false);
    t.record(paused)->SetState(Moorland::CONVERT_TASK_PAUSED);
    for (VMOutputTaskItem* row : t.list->taskItems())
        row->setOutputTaskItemChecked(true);
    t.engine.calls.clear();
    auto* button = t.list->findChild<QToolButton*>("btnStartCheckedTaskLst");
    EXPECT_TRUE(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    const std::string resume = "Resume " + std::to_string(paused->getMOutputTask()->GetConvertTaskID());
    ASSERT_EQ(t.engine.calls.size(), 2u) << t.engine.calls.front();
    EXPECT_EQ(t.engine.calls[0], resume);
    EXPECT_EQ(t.engine.calls[1].rfind("Add ", 0), 0u);
    EXPECT_NE(t.record(fresh), nullptr);
    EXPECT_EQ(t.list->runningTaskCount(), 3);
    EXPECT_FALSE(button->isEnabled()) << "nothing checked is left to start";
    (void)running;
}

TEST(OutputTaskEngine, FileExistsPolicy)
{
    ASSERT_TRUE(TheMedia().ok);
    struct Case
    {
        int policy;
        bool runs;
        const char* name;
    };
    const Case cases[] = {{0, true, "Holiday_1"}, {1, true, "Holiday"}, {2, false, "Holiday"}};
    for (const Case& c : cases) {
        ListUnderTest t(c.policy);
        QFile existing(QDir(t.out.path()).filePath("Holiday.mp4"));
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
        existing.close();
        VMOutputTaskItem* row = t.add();
        ASSERT_EQ(row->getMOutputTask()->GetTaskDstName(), "Holiday");
        t.start(row);
        EXPECT_EQ(t.record(row) != nullptr, c.runs) << c.policy;
        EXPECT_EQ(row->getMOutputTask()->GetTaskDstName().toStdString(), c.name) << c.policy;
        EXPECT_EQ(t.engine.count("Start"), c.runs ? 1 : 0);
        EXPECT_EQ(t.list->runningTaskCount(), c.runs ? 1 : 0);
        if (!c.runs) {
            EXPECT_TRUE(t.engine.calls.empty());
            EXPECT_FALSE(row->isConverting());
            EXPECT_TRUE(row->findChild<QToolButton*>("btnFailInfo")->isVisibleTo(row));
        }
    }
}

TEST(OutputTaskEngine, RefusedTaskFailsOnItsRowAndStaysStartable)
{
    ASSERT_TRUE(TheMedia().ok);
    ListUnderTest t;
    t.engine.refuse = true;
    VMOutputTaskItem* row = t.add();
    row->setOutputTaskItemChecked(true);
    t.start(row);
    EXPECT_EQ(t.record(row), nullptr);
    EXPECT_EQ(t.engine.count("Start"), 0);
    EXPECT_EQ(t.list->runningTaskCount(), 0);
    EXPECT_TRUE(row->findChild<QToolButton*>("btnFailInfo")->isVisibleTo(row));
    EXPECT_TRUE(t.list->findChild<QToolButton*>("btnStartCheckedTaskLst")->isEnabled());
    QTest::qWait(2000); // the row's poll must not touch a record that is not there
    t.engine.refuse = false;
    t.start(row);
    EXPECT_NE(t.record(row), nullptr);
    EXPECT_EQ(t.engine.count("Start"), 1);
}

TEST(OutputTaskEngine, DescriptionThatCannotBeWrittenFailsTheRow)
{
    ASSERT_TRUE(TheMedia().ok);
    ListUnderTest t;
    VMOutputTaskItem* row = t.add();
    // No timeline attached: the task cannot write its description.
    VMOutPutTaskMgr bare;
    RecordingConverter engine;
    bare.setAVConverter(&engine);
    ReleaseShownProfiles(bare);
    bare.setIProfile(TheMedia().profile.get());
    VMOutputTaskItem* lone = bare.addOutputTask();
    bare.slot_mOutputTaskItemStartConvert(lone, true);
    EXPECT_EQ(lone->getMOutputTask()->GetBaseConvertTaskInfo(), nullptr);
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_EQ(bare.runningTaskCount(), 0);
    EXPECT_TRUE(lone->findChild<QToolButton*>("btnFailInfo")->isVisibleTo(lone));
    (void)row;
}

TEST(OutputTaskEngine, DestroyingTheListEndsRunningTasks)
{
    ASSERT_TRUE(TheMedia().ok);
    ListUnderTest t;
    t.start(t.add());
    t.list.reset();
    ASSERT_GE(t.engine.calls.size(), 2u);
    EXPECT_EQ(t.engine.calls[t.engine.calls.size() - 2], "StopAll");
    EXPECT_EQ(t.engine.calls.back(), "Stop 1");

    ListUnderTest idle;
    idle.add();
    idle.list.reset();
    EXPECT_TRUE(idle.engine.calls.empty());
}

TEST(OutputTaskEngine, RunningTaskAlwaysAsksAndLeavesTheEngine)
{
    ASSERT_TRUE(TheMedia().ok);
    ListUnderTest t;
    // Even with the question switched off for tasks that do not run.
    CAppVariableInfo::GetInstance()->SetInfoValue("DeleteOutputTaskOption", false);
    CAppVariableInfo::GetInstance()->SetInfoValue("DeleteOutputTaskResult", true);
    VMOutputTaskItem* row = t.add();
    VMOutputTaskItem* idle = t.add();
    t.start(row);
    ASSERT_NE(t.record(row), nullptr);
    const int id = row->getMOutputTask()->GetConvertTaskID();

    t.list->slot_showRightMenu(row, QPoint(0, 0));
    EXPECT_EQ(t.list->selectedTaskItem(), row);
    auto* menu = t.list->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(menu->actions()[1]->isEnabled()) << "a started task is not renamed";
    menu->hide();

    {
        GuiTest::BoxWatcher yes;
        t.list->slot_delteOutputTask();
        QTest::qWait(50);
        EXPECT_EQ(yes.texts, QStringList{"Are you sure you want to delete is conversion Output task?"});
    }
    EXPECT_EQ(t.engine.count("Remove " + std::to_string(id)), 1);
    EXPECT_EQ(t.list->runningTaskCount(), 0);
    EXPECT_EQ(t.list->taskItems(), QList<VMOutputTaskItem*>{idle});
    {
        GuiTest::BoxWatcher watch;
        t.list->slot_delteOutputTask();
        EXPECT_TRUE(watch.texts.isEmpty()) << "the stored answer deletes a task that does not run";
    }
    EXPECT_TRUE(t.list->taskItems().isEmpty());
    EXPECT_EQ(t.engine.count("Remove " + std::to_string(id)), 1);
    CAppVariableInfo::GetInstance()->SetInfoValue("DeleteOutputTaskOption", true);
}

// The real engine and convworker: two tasks finish and their files play;
// then a new task whose name is taken in the output folder is renamed or
// refused by the policy.
TEST(OutputTaskEngine, RealEngineConvertsTwoTasksAndAppliesThePolicy)
{
    ASSERT_TRUE(TheMedia().ok);
    if (access((kBin + "/convworker").c_str(), X_OK) != 0)
        GTEST_SKIP() << "convworker is not built";
    Media& m = TheMedia();
    QTemporaryDir out;
    CAppVariableInfo::GetInstance()->SetInfoValue("OutputPath", out.path());
    CAppVariableInfo::GetInstance()->SetInfoValue("OutputFileExist", 0);
    Moorland::IAVConverter* engine = CreateAVConverter(nullptr);
    ASSERT_NE(engine, nullptr);
    engine->SetMaxRunProgressCount(2);
    engine->SetUseCPUCore(1);
    {
        VMOutPutTaskMgr list;
        ReleaseShownProfiles(list);
        list.setAVManager(m.manager);
        list.setAVConverter(engine);
        list.setTimeLineItem(m.timeline.get());
        list.setIProfile(m.profile.get());
        list.updateOutputMgrWidget();
        VMOutputTaskItem* a = list.addOutputTask();
        VMOutputTaskItem* b = list.addOutputTask();
        list.slot_mOutputTaskItemStartConvert(a, true);
        list.slot_mOutputTaskItemStartConvert(b, true);
        ASSERT_EQ(list.runningTaskCount(), 2);
        // The conversions are waited for however long a busy machine takes:
        // only ctest's limit ends a hang.
        while (list.runningTaskCount() > 0)
            QTest::qWait(100);
        for (VMOutputTaskItem* row : {a, b}) {
            const Moorland::ConvertTaskInfo2* rec = row->getMOutputTask()->GetBaseConvertTaskInfo();
            ASSERT_NE(rec, nullptr);
            EXPECT_EQ(rec->GetState(), Moorland::CONVERT_TASK_FINISHED);
            const QString file = row->getMOutputTask()->GetTaskDstFilePath();
            EXPECT_TRUE(MediaTest::Run("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" +
                                       file.toStdString() + "' | grep -q video"))
                << file.toStdString();
        }
        EXPECT_TRUE(QFileInfo::exists(QDir(out.path()).filePath("Holiday.mp4")));

        list.removeTaskItem(a);
        list.removeTaskItem(b);
        VMOutputTaskItem* again = list.addOutputTask();
        ASSERT_EQ(again->getMOutputTask()->GetTaskDstName(), "Holiday");
        CAppVariableInfo::GetInstance()->SetInfoValue("OutputFileExist", 2);
        list.slot_mOutputTaskItemStartConvert(again, true);
        EXPECT_EQ(again->getMOutputTask()->GetBaseConvertTaskInfo(), nullptr);
        EXPECT_EQ(list.runningTaskCount(), 0);
        CAppVariableInfo::GetInstance()->SetInfoValue("OutputFileExist", 0);
        list.slot_mOutputTaskItemStartConvert(again, true);
        // Holiday.mp4 and the second task's Holiday_1.mp4 are taken.
        EXPECT_EQ(again->getMOutputTask()->GetTaskDstName(), "Holiday_2");
        EXPECT_TRUE(again->getMOutputTask()->GetTaskDstFilePath().endsWith("/Holiday_2.mp4"));
        while (list.runningTaskCount() > 0)
            QTest::qWait(100);
        EXPECT_TRUE(QFileInfo::exists(QDir(out.path()).filePath("Holiday_2.mp4")));
    }
    engine->Release();
}

namespace {

// A list on the screen over the real engine, whose rows the test starts with
// a click on their start button and waits for.
struct RealEngineList
{
    QTemporaryDir out;
    Moorland::IAVConverter* engine = CreateAVConverter(nullptr);
    std::unique_ptr<VMOutPutTaskMgr> list = std::make_unique<VMOutPutTaskMgr>();

    RealEngineList(const CTimelineItem* timeline, IProfile* profile)
    {
        CAppVariableInfo::GetInstance()->SetInfoValue("OutputPath", out.path());
        CAppVariableInfo::GetInstance()->SetInfoValue("OutputFileExist", 0);
        CAppVariableInfo::GetInstance()->SetInfoValue("YoutubeAccountInfo", QString());
        ReleaseShownProfiles(*list);
        list->setAfterTaskAction(MakeUploadAfterTask);
        list->setAVManager(TheMedia().manager);
        list->setAVConverter(engine);
        list->setTimeLineItem(timeline);
        list->setIProfile(profile);
        list->updateOutputMgrWidget();
        list->resize(700, 300);
        list->show();
    }
    ~RealEngineList()
    {
        list.reset();
        if (engine)
            engine->Release();
    }
    VMOutputTaskItem* addByClick()
    {
        QTest::mouseClick(list->findChild<QToolButton*>("btnAddOutPutTask"), Qt::LeftButton);
        return list->taskItems().isEmpty() ? nullptr : list->taskItems().last();
    }
    void startByClick(VMOutputTaskItem* row)
    {
        auto* start = row->findChild<QToolButton*>("btnStopOrStart");
        // A row joins a shown list once the events have run.
        ASSERT_TRUE(EventLoop::QWaitFor([&] { return start->isVisible(); }, 60000));
        QTest::mouseClick(start, Qt::LeftButton);
    }
    // Waits until the row's task has ended, in whichever state, and none
    // runs; true when it ended in `state`.
    bool waitForState(VMOutputTaskItem* row, int state, const char* file = __builtin_FILE(),
                      int line = __builtin_LINE())
    {
        int ended = 0;
        EventLoop::QWaitFor(
            [&] {
                const Moorland::ConvertTaskInfo2* rec = row->getMOutputTask()->GetBaseConvertTaskInfo();
                ended = rec ? rec->GetState() : 0;
                const bool over = ended == Moorland::CONVERT_TASK_CANCEL || ended == Moorland::CONVERT_TASK_FAILED ||
                                  ended == Moorland::CONVERT_TASK_FINISHED;
                return over && list->runningTaskCount() == 0;
            },
            120000, file, line);
        return ended == state;
    }
    // The text of the box the row's failure button opens.
    QString failureBoxText(VMOutputTaskItem* row)
    {
        GuiTest::BoxWatcher box;
        QTest::mouseClick(row->findChild<QToolButton*>("btnFailInfo"), Qt::LeftButton);
        QTest::qWait(50);
        return box.texts.join("\n");
    }
};

} // namespace

// A job that fails in convworker (a damaged clip, converted) shows the
// worker's own reason on its row, with the job's log to open. (A lossless
// output opens its clips before it starts, so it refuses such a clip then.)
TEST(OutputTaskEngine, FailedJobShowsTheWorkersReasonAndItsLog)
{
    ASSERT_TRUE(TheMedia().ok);
    if (access((kBin + "/convworker").c_str(), X_OK) != 0)
        GTEST_SKIP() << "convworker is not built";
    Media& m = TheMedia();
    // Five seconds by its header, two by its data: the file is cut after the
    // import took it whole, as a copy broken off later would be (a file
    // already cut is refused at import).
    const QString damaged = m.dir.filePath("Damaged.avi");
    ASSERT_TRUE(GuiTest::MakeClip(damaged, false, 5.0));
    QSignalSpy done(m.importer.get(), &CDCMediaSrcMgr::signal_OnAllFilesImportFinished);
    const size_t before = m.library.GetSourceDataItems().size();
    ASSERT_TRUE(m.importer->ImportMediaFiles(QStringList{damaged}));
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return m.library.GetSourceDataItems().size() > before; }, 60000));
    {
        QFile cut(damaged);
        ASSERT_TRUE(cut.resize(cut.size() * 2 / 5));
    }
    CTimelineItem timeline;
    timeline.SetAVManager(m.manager);
    ASSERT_TRUE(timeline.AppendItem(m.library.GetSourceDataItems().back()));
    std::unique_ptr<IProfile, ProfileRelease> mp4(CreateProfile());
    ASSERT_TRUE(mp4 && mp4->LoadFile((kBin + "/profile/101.xml").c_str()));

    RealEngineList t(&timeline, mp4.get());
    VMOutputTaskItem* row = t.addByClick();
    ASSERT_NE(row, nullptr);
    t.startByClick(row);
    ASSERT_NE(row->getMOutputTask()->GetBaseConvertTaskInfo(), nullptr) << row->failureMessage().toStdString();
    ASSERT_TRUE(t.waitForState(row, Moorland::CONVERT_TASK_FAILED));
    // The row shows the failure at its next look at the record, however
    // late a busy machine lets that come.
    auto* fail = row->findChild<QToolButton*>("btnFailInfo");
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return fail->isVisible(); }));
    const QString text = t.failureBoxText(row);
    EXPECT_EQ(fail->toolTip(), row->failureMessage()) << "the tip gives the box's reason";
    // The worker's own words: which file, and that it is cut short.
    EXPECT_TRUE(text.contains("Damaged.avi") && text.contains("cut short")) << text.toStdString();
    EXPECT_FALSE(text.contains("Quenta Exception Code")) << "the reason, not the record's dump";
    const QString log = row->getMOutputTask()->GetConvertLogPath();
    ASSERT_FALSE(log.isEmpty());
    EXPECT_TRUE(row->failureMessage().contains(QUrl::fromLocalFile(log).toString(QUrl::FullyEncoded)))
        << row->failureMessage().toStdString();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << log.toStdString();
    EXPECT_GT(file.size(), 0);
}

// A lossless task is checked away from the window. The clip is slow to
// open: the test holds a write lease on it, so the check's open waits until
// the test lets go (or the system's lease break time runs out). Meanwhile
// the row says it is checking and can't be paused, the list's Start leaves
// it alone, and the window handles what it is sent. Then the task runs,
// its job carries the verdict and the file as the check found it, and the
// row shows the verdict.
TEST(OutputTaskEngine, LosslessCheckLeavesTheWindowFree)
{
    ASSERT_TRUE(TheMedia().ok);
    if (access((kBin + "/convworker").c_str(), X_OK) != 0)
        GTEST_SKIP() << "convworker is not built";
    CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", 0);
    Media& m = TheMedia();
    // VP8 pictures, for which no encoder cuts at the exact picture.
    const QString slow = m.dir.filePath("Slow.webm");
    ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -t 5 -c:v libvpx "
                               "-g 12 -deadline realtime '" +
                               slow.toStdString() + "'"));
    QSignalSpy done(m.importer.get(), &CDCMediaSrcMgr::signal_OnAllFilesImportFinished);
    const size_t before = m.library.GetSourceDataItems().size();
    ASSERT_TRUE(m.importer->ImportMediaFiles(QStringList{slow}));
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return m.library.GetSourceDataItems().size() > before; }, 60000));
    CTimelineItem timeline;
    timeline.SetAVManager(m.manager);
    ASSERT_TRUE(timeline.AppendItem(m.library.GetSourceDataItems().back()));
    ASSERT_TRUE(timeline.SetItemTrimStartPos(timeline.getItemByIndex(0), CBaseTime(1.3)));
    // The trim's in-point reader holds the clip open until the event loop
    // turns, as it has before any click can reach the window.
    QCoreApplication::processEvents();
    std::unique_ptr<IProfile, ProfileRelease> lossless(CreateProfile());
    ASSERT_TRUE(lossless && lossless->LoadFile((kBin + "/profile/3001.xml").c_str()));
    RealEngineList t(&timeline, lossless.get());
    VMOutputTaskItem* row = t.addByClick();
    ASSERT_NE(row, nullptr);
    auto* bar = row->findChild<QProgressBar*>("pgBarOutPutItemConvert");
    auto* start = row->findChild<QToolButton*>("btnStopOrStart");

    // The lease's holder is told of an open by SIGIO; here it asks instead.
    const auto oldSigio = signal(SIGIO, SIG_IGN);
    const std::string path = slow.toStdString();
    const int lease = open(path.c_str(), O_RDONLY);
    ASSERT_GE(lease, 0);
    ASSERT_EQ(fcntl(lease, F_SETLEASE, F_WRLCK), 0) << strerror(errno);
    t.startByClick(row);
    // The lease is being broken: the check is opening the clip.
    while (fcntl(lease, F_GETLEASE) == F_WRLCK)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    bool handled = false;
    QMetaObject::invokeMethod(
        t.list.get(), [&] { handled = true; }, Qt::QueuedConnection);
    while (!handled)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(fcntl(lease, F_GETLEASE), F_RDLCK) << "the check still waits";
    EXPECT_EQ(bar->toolTip(), "Checking the clips");
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(start->isEnabled());
    EXPECT_EQ(row->getMOutputTask()->GetBaseConvertTaskInfo(), nullptr);
    auto* tick = row->findChild<QCheckBox*>("ckbxOutPutItem");
    ASSERT_NE(tick, nullptr);
    tick->setFocus();
    QTest::keyClick(tick, Qt::Key_Space);
    EXPECT_TRUE(tick->isChecked());
    auto* startChecked = t.list->findChild<QToolButton*>("btnStartCheckedTaskLst");
    ASSERT_NE(startChecked, nullptr);
    if (startChecked->isEnabled())
        QTest::mouseClick(startChecked, Qt::LeftButton);
    EXPECT_EQ(bar->toolTip(), "Checking the clips");
    EXPECT_EQ(row->getMOutputTask()->GetBaseConvertTaskInfo(), nullptr);
    fcntl(lease, F_SETLEASE, F_UNLCK);
    close(lease);
    signal(SIGIO, oldSigio);

    ASSERT_TRUE(t.waitForState(row, Moorland::CONVERT_TASK_FINISHED)) << row->failureMessage().toStdString();
    EXPECT_TRUE(start->isEnabled() || start->isHidden());
    const LosslessVerdict verdict = row->getMOutputTask()->GetLosslessVerdict();
    ASSERT_EQ(verdict.size(), 1);
    EXPECT_EQ(verdict.front().kind, Moorland::LosslessNoticeKind::CutsAtNextKeyPicture);
    // The job was handed the verdict and the file as the check found it.
    Moorland::LosslessCheckPlan plan;
    ASSERT_TRUE(Moorland::ReadLosslessCheckPlan(
        row->getMOutputTask()->GetProfile(false)->GetParams()->GetString(Moorland::kLosslessCheckParam), &plan));
    ASSERT_EQ(plan.notices.size(), 1u);
    EXPECT_EQ(plan.notices.front().kind, Moorland::LosslessNoticeKind::CutsAtNextKeyPicture);
    ASSERT_EQ(plan.files.size(), 1u);
    EXPECT_EQ(plan.files.front().path, path);
    EXPECT_TRUE(Moorland::UnchangedSinceCheck(plan, path));
    EXPECT_TRUE(EventLoop::QWaitFor([&] { return bar->toolTip().contains("start at their next key picture"); }, 60000))
        << bar->toolTip().toStdString();
}

// A remux task started in the window copies the timeline's clip: every
// packet of the output has the time and duration of the ffmpeg program's
// stream copy of the clip into the same container.
TEST(OutputTaskEngine, RemuxTaskCopiesTheTimelinesClipAsTheStreamCopyDoes)
{
    ASSERT_TRUE(TheMedia().ok);
    if (access((kBin + "/convworker").c_str(), X_OK) != 0)
        GTEST_SKIP() << "convworker is not built";
    Media& m = TheMedia();
    std::unique_ptr<IProfile, ProfileRelease> remux(CreateProfile());
    ASSERT_TRUE(remux && remux->LoadFile((kBin + "/profile/3101.xml").c_str()));
    remux->GetParams()->SetInt("remux", 1);
    RealEngineList t(m.timeline.get(), remux.get());
    VMOutputTaskItem* row = t.addByClick();
    ASSERT_NE(row, nullptr);
    t.startByClick(row);
    // However long a busy machine takes: only ctest's limit ends a hang.
    const Moorland::ConvertTaskInfo2* rec = nullptr;
    while (!(rec = row->getMOutputTask()->GetBaseConvertTaskInfo()) || t.list->runningTaskCount() > 0)
        QTest::qWait(100);
    ASSERT_EQ(rec->GetState(), Moorland::CONVERT_TASK_FINISHED) << row->failureMessage().toStdString();
    const std::string file = row->getMOutputTask()->GetTaskDstFilePath().toStdString();
    ASSERT_EQ(QFileInfo(QString::fromStdString(file)).suffix(), "mkv") << file;
    const std::string reference = QDir(t.out.path()).filePath("reference.mkv").toStdString();
    ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -i '" + m.dir.filePath("Holiday.avi").toStdString() +
                               "' -map 0 -c copy '" + reference + "'"));
    auto packets = [](const std::string& path) {
        QProcess probe;
        probe.start("ffprobe", {"-v", "error", "-show_entries", "packet=stream_index,pts,dts,duration,flags", "-of",
                                "csv=p=0", QString::fromStdString(path)});
        probe.waitForFinished(-1);
        return QString::fromUtf8(probe.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    };
    const QStringList copied = packets(file);
    EXPECT_GT(copied.size(), 100) << copied.join('\n').toStdString();
    EXPECT_EQ(copied.join('\n').toStdString(), packets(reference).join('\n').toStdString());
}

namespace {
ISourceDataItem* ImportClip(const QString& path);
}

// A lossless row whose cut can't fall at the exact picture (no VP8 encoder
// for the pictures there) says so while it runs and once it is done.
TEST(OutputTaskEngine, LosslessRowSaysWhereItsCutFallsBack)
{
    ASSERT_TRUE(TheMedia().ok);
    if (access((kBin + "/convworker").c_str(), X_OK) != 0)
        GTEST_SKIP() << "convworker is not built";
    CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", 0);
    const QString vp8 = TheMedia().dir.filePath("Vp8.webm");
    ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -t 5 -c:v libvpx "
                               "-g 12 -deadline realtime '" +
                               vp8.toStdString() + "'"));
    ISourceDataItem* clip = ImportClip(vp8);
    ASSERT_NE(clip, nullptr);
    CTimelineItem timeline;
    timeline.SetAVManager(TheMedia().manager);
    ASSERT_TRUE(timeline.AppendItem(clip));
    ASSERT_TRUE(timeline.SetItemTrimStartPos(timeline.getItemByIndex(0), CBaseTime(1.3)));
    std::unique_ptr<IProfile, ProfileRelease> lossless(CreateProfile());
    ASSERT_TRUE(lossless && lossless->LoadFile((kBin + "/profile/3001.xml").c_str()));
    RealEngineList t(&timeline, lossless.get());
    VMOutputTaskItem* row = t.addByClick();
    ASSERT_NE(row, nullptr);
    t.startByClick(row);
    ASSERT_TRUE(t.waitForState(row, Moorland::CONVERT_TASK_FINISHED)) << row->failureMessage().toStdString();
    auto* bar = row->findChild<QProgressBar*>("pgBarOutPutItemConvert");
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return bar->value() == bar->maximum(); }, 60000));
    EXPECT_TRUE(bar->toolTip().startsWith("Conversion succeed\n")) << bar->toolTip().toStdString();
    EXPECT_TRUE(bar->toolTip().contains("start at their next key picture")) << bar->toolTip().toStdString();
    // The task keeps the verdict as data; the row words it in the language
    // the user switches to, its state and the verdict alike.
    const LosslessVerdict verdict = row->getMOutputTask()->GetLosslessVerdict();
    ASSERT_EQ(verdict.size(), 1);
    EXPECT_EQ(verdict.front().kind, Moorland::LosslessNoticeKind::CutsAtNextKeyPicture);
    const char* const fallsBack =
        "No encoder here for the pictures at a cut: the clips start at their next key picture";
    for (const char* lang : {"de_DE", "zh_CN"}) {
        SCOPED_TRACE(lang);
        QTranslator language;
        ASSERT_TRUE(language.load(QStringLiteral(FABLECUT_BIN_DIR "/language/fablecut_") + lang + ".qm"));
        const QString words = language.translate("VMOutputTaskItem", fallsBack);
        const QString state = language.translate("VMOutputTaskItem", "Conversion succeed", "转换成功");
        ASSERT_FALSE(words.isEmpty() || state.isEmpty()) << "no translation";
        QCoreApplication::installTranslator(&language);
        EXPECT_TRUE(EventLoop::QWaitFor([&] { return bar->toolTip() == state + "\n" + words; }, 60000))
            << bar->toolTip().toStdString();
        QCoreApplication::removeTranslator(&language);
    }
    EXPECT_TRUE(
        EventLoop::QWaitFor([&] { return bar->toolTip() == QString("Conversion succeed\n") + fallsBack; }, 60000))
        << bar->toolTip().toStdString();
}

namespace {

// The media manager the list is given, passing every call on to the real
// one and counting, by thread, the trim managers' readings of the clips
// (SetSource and Check open them).
class CheckThreadRecorder : public Moorland::IAVManager
{
public:
    explicit CheckThreadRecorder(Moorland::IAVManager* real) : m_real(real) {}
    std::atomic<int> onWindowThread{0};
    std::atomic<int> elsewhere{0};

    void Release() override {}
    Moorland::IAVImporter* CreateImporterByName(const char* name) override
    {
        return m_real->CreateImporterByName(name);
    }
    Moorland::IAVImporter* CreateImporter(const char* path) override { return m_real->CreateImporter(path); }
    Moorland::IAVExporter* CreateExporterByName(const char* name) override
    {
        return m_real->CreateExporterByName(name);
    }
    Moorland::IAVSource* CreateSourceFromAddress(const char* address, const char* importerName, int* movieId,
                                                 int* videoStreamId, int* audioStreamId,
                                                 Moorland::MovieInfo** movieInfo) override
    {
        return m_real->CreateSourceFromAddress(address, importerName, movieId, videoStreamId, audioStreamId, movieInfo);
    }
    Moorland::IVideoProcessor* CreateVideoProcessor(const char* name) override
    {
        return m_real->CreateVideoProcessor(name);
    }
    Moorland::IAudioEffect* CreateAudioEffect(const char* name) override { return m_real->CreateAudioEffect(name); }
    bool ApplyConfigString(const char* config) override { return m_real->ApplyConfigString(config); }
    uint32_t GetImporterCount() override { return m_real->GetImporterCount(); }
    const Moorland::ImporterInfo* GetImporterInfoAt(uint32_t index) override
    {
        return m_real->GetImporterInfoAt(index);
    }
    uint32_t GetExporterCount() override { return m_real->GetExporterCount(); }
    const char* GetExporterNameAt(uint32_t index) override { return m_real->GetExporterNameAt(index); }
    const char* GetOption(const char* name) override { return m_real->GetOption(name); }
    const char* GetVersion() override { return m_real->GetVersion(); }
    bool CanImportFile(const char* path) override { return m_real->CanImportFile(path); }
    void SetMessageHandler(QuentaBased::IMessageHandler* handler) override { m_real->SetMessageHandler(handler); }
    Moorland::IAVSource* CreateSourceFromFile(const char* path, int videoStreamId, int audioStreamId) override
    {
        return m_real->CreateSourceFromFile(path, videoStreamId, audioStreamId);
    }
    void SetOption(const char* name, const char* value) override { m_real->SetOption(name, value); }
    bool GetProperty(const char* name, char* buffer, int* length) override
    {
        return m_real->GetProperty(name, buffer, length);
    }
    Moorland::IAccurateTrimManager* CreateAccurateTrimManager(const char* path) override
    {
        Moorland::IAccurateTrimManager* real = m_real->CreateAccurateTrimManager(path);
        return real ? new Trim(this, real) : nullptr;
    }
    Moorland::IDiscCreator* CreateDiscCreator(const char* name) override { return m_real->CreateDiscCreator(name); }
    int EncoderKeepsPassStatistics(const char* codec) override { return m_real->EncoderKeepsPassStatistics(codec); }

private:
    void Count()
    {
        ++(QThread::currentThread() == QCoreApplication::instance()->thread() ? onWindowThread : elsewhere);
    }

    class Trim : public Moorland::IAccurateTrimManager
    {
    public:
        Trim(CheckThreadRecorder* owner, Moorland::IAccurateTrimManager* real) : m_owner(owner), m_real(real) {}
        bool OpenFile() override { return m_real->OpenFile(); }
        bool CloseFile() override { return m_real->CloseFile(); }
        bool SetTaskInfo(Moorland::ConvertTaskInfo2* record) override { return m_real->SetTaskInfo(record); }
        void Release() override
        {
            m_real->Release();
            delete this;
        }
        bool SetSource(const char* address, const char* importerName, IProfile* profile) override
        {
            m_owner->Count();
            return m_real->SetSource(address, importerName, profile);
        }
        int WriteNext() override { return m_real->WriteNext(); }
        void GetProgress(int64_t* writtenMs, int64_t* lengthMs, uint64_t* bytes, double* readBack) override
        {
            m_real->GetProgress(writtenMs, lengthMs, bytes, readBack);
        }
        void SetProgressCall(void (*call)(void* context), void* context) override
        {
            m_real->SetProgressCall(call, context);
        }
        bool Check() override
        {
            m_owner->Count();
            return m_real->Check();
        }
        const Moorland::LosslessNotice* GetNotices(uint32_t* count) override { return m_real->GetNotices(count); }
        const char* GetClipFacts(uint32_t clip) override { return m_real->GetClipFacts(clip); }
        const char* GetPlan() override { return m_real->GetPlan(); }
        void GetPlannedLength(int64_t* videoMs, int64_t* audioMs) override
        {
            m_real->GetPlannedLength(videoMs, audioMs);
        }
        bool GetClipMeasure(uint32_t clip, Moorland::LosslessClipMeasure* measure) override
        {
            return m_real->GetClipMeasure(clip, measure);
        }
        bool GetClipTrackMeasure(uint32_t clip, uint32_t n, Moorland::LosslessClipMeasure* measure) override
        {
            return m_real->GetClipTrackMeasure(clip, n, measure);
        }

    private:
        ~Trim() override = default;
        CheckThreadRecorder* m_owner;
        Moorland::IAccurateTrimManager* m_real;
    };

    Moorland::IAVManager* m_real;
};

// Moves a file's modification time on by a minute the first time the
// watched button is enabled: the file written to again just as a check of
// it ends.
class TouchWhenEnabled : public QObject
{
public:
    explicit TouchWhenEnabled(std::string path) : m_path(std::move(path)) {}
    bool touched = false;

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        auto* button = qobject_cast<QWidget*>(watched);
        if (!touched && e->type() == QEvent::EnabledChange && button && button->isEnabled()) {
            struct stat st
            {
            };
            if (::stat(m_path.c_str(), &st) == 0) {
                timespec times[2] = {st.st_atim, st.st_mtim};
                times[1].tv_sec += 60;
                touched = ::utimensat(AT_FDCWD, m_path.c_str(), times, 0) == 0;
            }
        }
        return false;
    }

private:
    std::string m_path;
};

// A 5 s VP8 clip made and imported for a test, on a timeline of its own
// from 1.3 s, and the lossless profile to copy it with.
struct TrimmedVp8
{
    explicit TrimmedVp8(const char* name) : path(TheMedia().dir.filePath(name))
    {
        if (!MediaTest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -t 5 -c:v libvpx "
                            "-g 12 -deadline realtime '" +
                            path.toStdString() + "'"))
            return;
        ISourceDataItem* clip = ImportClip(path);
        timeline.SetAVManager(TheMedia().manager);
        lossless.reset(CreateProfile());
        ok = clip && timeline.AppendItem(clip) &&
             timeline.SetItemTrimStartPos(timeline.getItemByIndex(0), CBaseTime(1.3)) && lossless &&
             lossless->LoadFile((kBin + "/profile/3001.xml").c_str());
    }
    QString path;
    CTimelineItem timeline;
    std::unique_ptr<IProfile, ProfileRelease> lossless;
    bool ok = false;
};

} // namespace

// However the task changes while it is checked (here its clip's file is
// written to just as the check ends), the window never opens a clip for a
// check on its own thread: the task is checked again away from it and
// handed over with the plan and the notices of the clip as it is now.
TEST(OutputTaskEngine, TheWindowNeverOpensAClipToCheckIt)
{
    ASSERT_TRUE(TheMedia().ok);
    if (access((kBin + "/convworker").c_str(), X_OK) != 0)
        GTEST_SKIP() << "convworker is not built";
    CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", 0);
    TrimmedVp8 made("Touched.webm");
    ASSERT_TRUE(made.ok);
    const QString& vp8 = made.path;
    CheckThreadRecorder recorder(TheMedia().manager);
    RealEngineList t(&made.timeline, made.lossless.get());
    t.list->setAVManager(&recorder);
    VMOutputTaskItem* row = t.addByClick();
    ASSERT_NE(row, nullptr);
    auto* start = row->findChild<QToolButton*>("btnStopOrStart");
    TouchWhenEnabled writer(vp8.toStdString());
    start->installEventFilter(&writer);
    t.startByClick(row);
    ASSERT_TRUE(t.waitForState(row, Moorland::CONVERT_TASK_FINISHED)) << row->failureMessage().toStdString();
    start->removeEventFilter(&writer);
    EXPECT_TRUE(writer.touched);
    EXPECT_EQ(recorder.onWindowThread, 0) << "a clip opened for a check on the window's thread";
    // Checked twice: as started, and again once its file changed.
    EXPECT_EQ(recorder.elsewhere, 4);
    Moorland::LosslessCheckPlan plan;
    ASSERT_TRUE(Moorland::ReadLosslessCheckPlan(
        row->getMOutputTask()->GetProfile(false)->GetParams()->GetString(Moorland::kLosslessCheckParam), &plan));
    EXPECT_TRUE(Moorland::UnchangedSinceCheck(plan, vp8.toStdString()));
    const LosslessVerdict verdict = row->getMOutputTask()->GetLosslessVerdict();
    ASSERT_EQ(verdict.size(), 1);
    EXPECT_EQ(verdict.front().kind, Moorland::LosslessNoticeKind::CutsAtNextKeyPicture);
    auto* bar = row->findChild<QProgressBar*>("pgBarOutPutItemConvert");
    EXPECT_TRUE(EventLoop::QWaitFor([&] { return bar->toolTip().contains("start at their next key picture"); }, 60000))
        << bar->toolTip().toStdString();
}

// A clip's file written to in the instant between the task's check being
// found current and the hand-over (the tests' door touches it there): the
// task is not handed over with the plan of the file as it was, nor without
// one. It is checked again, away from the window, and its job takes the
// plan of the file as it is; the row shows that plan's notice.
TEST(OutputTaskEngine, AFileChangedJustBeforeTheHandOverIsCheckedAgainAndHandedItsPlan)
{
    ASSERT_TRUE(TheMedia().ok);
    if (access((kBin + "/convworker").c_str(), X_OK) != 0)
        GTEST_SKIP() << "convworker is not built";
    CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", 0);
    TrimmedVp8 made("TouchedAtHandOver.webm");
    ASSERT_TRUE(made.ok);
    const QString& vp8 = made.path;
    CheckThreadRecorder recorder(TheMedia().manager);
    RealEngineList t(&made.timeline, made.lossless.get());
    t.list->setAVManager(&recorder);
    VMOutputTaskItem* row = t.addByClick();
    ASSERT_NE(row, nullptr);
    // At the first hand-over, the file is written to again (its
    // time moved on by a minute) right before the engine is given the task.
    int handOvers = 0;
    bool touched = false;
    s_handOver = [&](CMMOutputTask* task) {
        if (task != row->getMOutputTask() || handOvers++ > 0)
            return;
        struct stat st
        {
        };
        if (::stat(vp8.toLocal8Bit().constData(), &st) != 0)
            return;
        timespec times[2] = {st.st_atim, st.st_mtim};
        times[1].tv_sec += 60;
        touched = ::utimensat(AT_FDCWD, vp8.toLocal8Bit().constData(), times, 0) == 0;
    };
    struct Close
    {
        ~Close() { s_handOver = nullptr; }
    } close;
    t.startByClick(row);
    ASSERT_TRUE(t.waitForState(row, Moorland::CONVERT_TASK_FINISHED)) << row->failureMessage().toStdString();
    EXPECT_TRUE(touched);
    EXPECT_EQ(handOvers, 2) << "handed over once more, after the check of the file as it is";
    EXPECT_EQ(recorder.onWindowThread, 0) << "a clip opened for a check on the window's thread";
    // Checked twice: as started, and again once its file changed.
    EXPECT_EQ(recorder.elsewhere, 4);
    Moorland::LosslessCheckPlan plan;
    ASSERT_TRUE(Moorland::ReadLosslessCheckPlan(
        row->getMOutputTask()->GetProfile(false)->GetParams()->GetString(Moorland::kLosslessCheckParam), &plan))
        << "handed over without a plan";
    EXPECT_TRUE(Moorland::UnchangedSinceCheck(plan, vp8.toStdString())) << "a plan of the file as it was";
    const LosslessVerdict verdict = row->getMOutputTask()->GetLosslessVerdict();
    ASSERT_EQ(verdict.size(), 1);
    EXPECT_EQ(verdict.front().kind, Moorland::LosslessNoticeKind::CutsAtNextKeyPicture);
    auto* bar = row->findChild<QProgressBar*>("pgBarOutPutItemConvert");
    EXPECT_TRUE(EventLoop::QWaitFor([&] { return bar->toolTip().contains("start at their next key picture"); }, 60000))
        << bar->toolTip().toStdString();
}

// A full temporary folder, whether it filled before the task was added or
// after: the start click fails the row with where room is missing, and the
// program lives. A task added while there was room converts once there is
// room again.
TEST(OutputTaskEngine, AFullTemporaryFolderFailsTheRowWithWhereRoomIsMissing)
{
    ASSERT_TRUE(TheMedia().ok);
    if (access((kBin + "/convworker").c_str(), X_OK) != 0)
        GTEST_SKIP() << "convworker is not built";
    for (bool fullWhenAdded : {false, true}) {
        SCOPED_TRACE(fullWhenAdded ? "full when the task is added" : "filled after the task was added");
        QTemporaryDir scratch;
        const std::string tmp = scratch.filePath("tmp").toStdString();
        ASSERT_EQ(::mkdir(tmp.c_str(), 0700), 0);
        // A small file system of the test's own stands for the full disk.
        if (::mount("tmpfs", tmp.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64m,mode=0700") != 0)
            GTEST_SKIP() << "this test mounts a small tmpfs as the temporary folder, which needs root (as CI has)";
        struct Unmount
        {
            std::string dir;
            ~Unmount() { ::umount2(dir.c_str(), MNT_DETACH); }
        } unmount{tmp};
        const QByteArray oldTmp = qgetenv("TMPDIR");
        qputenv("TMPDIR", QByteArray::fromStdString(tmp));
        const std::string filler = tmp + "/filler";
        const auto fill = [&] {
            struct statvfs st;
            const int fd = ::open(filler.c_str(), O_RDWR | O_CREAT, 0600);
            const bool ok = fd >= 0 && ::statvfs(tmp.c_str(), &st) == 0 &&
                            ::posix_fallocate(fd, 0, off_t(st.f_bavail) * off_t(st.f_frsize)) == 0;
            if (fd >= 0)
                ::close(fd);
            return ok;
        };
        {
            RealEngineList t(TheMedia().timeline.get(), TheMedia().profile.get());
            if (fullWhenAdded) {
                ASSERT_TRUE(fill());
            }
            VMOutputTaskItem* row = t.addByClick();
            ASSERT_NE(row, nullptr);
            if (!fullWhenAdded) {
                ASSERT_TRUE(fill());
            }

            t.startByClick(row);
            EXPECT_EQ(row->getMOutputTask()->GetBaseConvertTaskInfo(), nullptr);
            EXPECT_EQ(t.list->runningTaskCount(), 0);
            ASSERT_TRUE(row->findChild<QToolButton*>("btnFailInfo")->isVisible());
            const QString text = t.failureBoxText(row);
            EXPECT_TRUE(
                text.contains(QString::fromStdString("No space left in " + tmp + " for the conversion's work files")))
                << text.toStdString();

            if (!fullWhenAdded) {
                ASSERT_EQ(::unlink(filler.c_str()), 0);
                t.startByClick(row);
                ASSERT_NE(row->getMOutputTask()->GetBaseConvertTaskInfo(), nullptr)
                    << row->failureMessage().toStdString();
                EXPECT_TRUE(t.waitForState(row, Moorland::CONVERT_TASK_FINISHED));
            }
        }
        if (oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);
    }
}

namespace {

// A file made for a case, imported into the test library the way the user
// imports one.
ISourceDataItem* ImportClip(const QString& path)
{
    Media& m = TheMedia();
    QSignalSpy done(m.importer.get(), &CDCMediaSrcMgr::signal_OnAllFilesImportFinished);
    const size_t before = m.library.GetSourceDataItems().size();
    if (!m.importer->ImportMediaFiles(QStringList{path}))
        return nullptr;
    while (done.isEmpty())
        done.wait(50);
    return m.library.GetSourceDataItems().size() > before ? m.library.GetSourceDataItems().back() : nullptr;
}

// A small file system of the test's own, removed with it.
struct SmallDisk
{
    QTemporaryDir scratch;
    std::string dir = scratch.filePath("disk").toStdString();
    bool ok = false;
    explicit SmallDisk(const char* size)
    {
        ok = ::mkdir(dir.c_str(), 0700) == 0 &&
             ::mount("tmpfs", dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, (std::string("size=") + size).c_str()) == 0;
    }
    ~SmallDisk()
    {
        if (ok)
            ::umount2(dir.c_str(), MNT_DETACH);
    }
    // Takes all its room with a file of the test's own.
    bool Fill() const
    {
        struct statvfs st;
        const int fd = ::open((dir + "/filler").c_str(), O_RDWR | O_CREAT, 0600);
        const bool filled = fd >= 0 && ::statvfs(dir.c_str(), &st) == 0 &&
                            ::posix_fallocate(fd, 0, off_t(st.f_bavail) * off_t(st.f_frsize)) == 0;
        if (fd >= 0)
            ::close(fd);
        return filled;
    }
};

// A case's failure in each language, as parts of the row's box: the same
// facts, in words of the language shown.
struct FailureWords
{
    QString english;
    QString german;
    QString chinese;
};

// The failure box of `row` says `words` in English, German and Chinese, and
// English again once the language is switched back: worded each time it is
// shown, never an English reason in another language's box.
void ExpectWordedInEachLanguage(RealEngineList& t, VMOutputTaskItem* row, const FailureWords& words,
                                const QString& file)
{
    const QString english = t.failureBoxText(row);
    EXPECT_TRUE(english.contains(words.english)) << english.toStdString();
    EXPECT_FALSE(english.contains("failure:")) << english.toStdString();
    const struct
    {
        const char* qm;
        QString said;
    } languages[] = {{"fablecut_de_DE.qm", words.german}, {"fablecut_zh_CN.qm", words.chinese}};
    for (const auto& l : languages) {
        SCOPED_TRACE(l.qm);
        QTranslator language;
        ASSERT_TRUE(language.load(QStringLiteral(FABLECUT_BIN_DIR "/language/") + l.qm));
        QCoreApplication::installTranslator(&language);
        const QString text = t.failureBoxText(row);
        QCoreApplication::removeTranslator(&language);
        EXPECT_TRUE(text.contains(l.said)) << text.toStdString();
        EXPECT_FALSE(text.contains(words.english)) << "English in another language's box: " << text.toStdString();
        EXPECT_FALSE(text.contains("failure:")) << text.toStdString();
        if (!file.isEmpty()) {
            EXPECT_TRUE(text.contains(file)) << text.toStdString();
        }
    }
    const QString again = t.failureBoxText(row);
    EXPECT_EQ(again, english);
}

// Waits for the row's job to end however long a busy machine takes: only
// ctest's limit ends a hang.
void WaitForTheEnd(RealEngineList& t, VMOutputTaskItem* row)
{
    while (!row->getMOutputTask()->GetBaseConvertTaskInfo() || t.list->runningTaskCount() > 0)
        QTest::qWait(100);
}

// The shipped MP4 profile with a sound codec this build has no encoder for.
void WriteNoEncoderProfile(const QString& path)
{
    QFile shipped(QString::fromStdString(kBin + "/profile/101.xml"));
    ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
    QByteArray xml = shipped.readAll();
    ASSERT_TRUE(xml.contains("<Audio Codec=\"aac\""));
    xml.replace("<Audio Codec=\"aac\"", "<Audio Codec=\"libfdk_aac\"");
    QFile edited(path);
    ASSERT_TRUE(edited.open(QIODevice::WriteOnly) && edited.write(xml) == xml.size());
}

// A folder of the user's holds the output's name, to be replaced; it stays
// as it was.
void FailWithAFolderHoldingTheName(RealEngineList& t, VMOutputTaskItem* row)
{
    const QString destination = t.out.filePath("Holiday.mp4");
    ASSERT_TRUE(QDir().mkpath(destination));
    QFile mine(destination + "/mine.txt");
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly) && mine.write("mine\n") == 5);
    mine.close();
    CAppVariableInfo::GetInstance()->SetInfoValue("OutputFileExist", 1);
    t.startByClick(row);
    WaitForTheEnd(t, row);
    CAppVariableInfo::GetInstance()->SetInfoValue("OutputFileExist", 0);
    EXPECT_EQ(row->getMOutputTask()->GetTaskDstFilePath(), destination);
    EXPECT_TRUE(QFileInfo::exists(destination + "/mine.txt")) << "the user's folder stays as it was";
}

// A file of the user's mounted over the output's name, to be replaced: it
// can be looked at and written, but nothing can be renamed over it.
void FailWithAFileMountedOverTheName(RealEngineList& t, VMOutputTaskItem* row)
{
    const QString destination = t.out.filePath("Holiday.mp4");
    const QString mounted = t.out.filePath("mounted.txt");
    for (const QString& file : {destination, mounted}) {
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly) && made.write("the user's\n") > 0);
    }
    ASSERT_EQ(::mount(mounted.toUtf8().constData(), destination.toUtf8().constData(), nullptr, MS_BIND, nullptr), 0);
    struct Unmount
    {
        QByteArray path;
        ~Unmount() { ::umount2(path.constData(), MNT_DETACH); }
    } unmount{destination.toUtf8()};
    CAppVariableInfo::GetInstance()->SetInfoValue("OutputFileExist", 1);
    t.startByClick(row);
    WaitForTheEnd(t, row);
    CAppVariableInfo::GetInstance()->SetInfoValue("OutputFileExist", 0);
    QuentaBased::Failure failure;
    ASSERT_TRUE(QuentaBased::ReadFailure(row->getMOutputTask()->GetFailureText().toStdString(), &failure))
        << row->getMOutputTask()->GetFailureText().toStdString();
    EXPECT_EQ(failure.kind, FailureKind::OutputNotPlaced);
    EXPECT_EQ(failure.Figure("file"), destination.toStdString());
    // The whole output stays under the name the row names.
    const QString kept = QString::fromStdString(failure.Figure("kept"));
    EXPECT_TRUE(kept.startsWith(t.out.path())) << kept.toStdString();
    EXPECT_TRUE(MediaTest::Run("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + kept.toStdString() +
                               "' | grep -q video"))
        << kept.toStdString();
}

// A file of the user's holds the output's name before the start, and the
// task may not replace it.
void FailWithTheNameTakenBeforeTheStart(RealEngineList& t, VMOutputTaskItem* row)
{
    QFile taken(t.out.filePath("Holiday.mp4"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly) && taken.write("the user's\n") > 0);
    taken.close();
    CAppVariableInfo::GetInstance()->SetInfoValue("OutputFileExist", 2);
    t.startByClick(row);
    CAppVariableInfo::GetInstance()->SetInfoValue("OutputFileExist", 0);
    EXPECT_EQ(row->getMOutputTask()->GetBaseConvertTaskInfo(), nullptr);
}

// The lossless join is refused before the start.
void FailToJoinLosslessly(RealEngineList& t, VMOutputTaskItem* row)
{
    CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", 0);
    t.startByClick(row);
    EXPECT_EQ(row->getMOutputTask()->GetBaseConvertTaskInfo(), nullptr);
}

// Two clips whose pictures differ only in their pixel format.
void MakeClipsInTwoPixelFormats(const QString& first, const QString& second)
{
    for (const auto& clip : {std::make_pair(first, "yuv420p"), std::make_pair(second, "yuv444p")}) {
        ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=160x120:rate=25 -t 1 "
                                   "-pix_fmt " +
                                   std::string(clip.second) + " -c:v libx264 '" + clip.first.toStdString() + "'"));
    }
}

// Adds a row for `timeline` and `profile`, fails it with `fail` and checks
// its words in each language.
void FailAndCheckTheWords(const CTimelineItem* timeline, IProfile* profile,
                          const std::function<void(RealEngineList&, VMOutputTaskItem*)>& fail,
                          const FailureWords& words, const QString& file)
{
    RealEngineList t(timeline, profile);
    VMOutputTaskItem* row = t.addByClick();
    ASSERT_NE(row, nullptr);
    fail(t, row);
    auto* button = row->findChild<QToolButton*>("btnFailInfo");
    EXPECT_TRUE(EventLoop::QWaitFor([&] { return button->isVisible(); }))
        << "the row did not fail: " << row->failureMessage().toStdString();
    if (button->isVisible())
        ExpectWordedInEachLanguage(t, row, words, file);
}

} // namespace

// Each kind of failure a task meets, made for real (the engine, convworker,
// the media layer and the file system), is shown on its row in the row's
// language, every time the box opens: a full disk, a full temporary folder,
// a source cut while the task waits, a codec this build has no encoder for,
// clips that can't be joined losslessly, an output name taken by a folder of
// the user's that the task is to replace and one taken before the start.
TEST(OutputTaskEngine, EachFailureIsWordedInTheLanguageTheRowShows)
{
    ASSERT_TRUE(TheMedia().ok);
    if (access((kBin + "/convworker").c_str(), X_OK) != 0)
        GTEST_SKIP() << "convworker is not built";
    Media& m = TheMedia();
    {
        SmallDisk probe("64k");
        if (!probe.ok)
            GTEST_SKIP() << "this test mounts small file systems, which needs root (as CI has)";
    }
    std::unique_ptr<IProfile, ProfileRelease> mp4(CreateProfile());
    ASSERT_TRUE(mp4 && mp4->LoadFile((kBin + "/profile/101.xml").c_str()));
    // A profile whose sound codec this build has no encoder for.
    const QString noEncoderProfile = m.dir.filePath("noencoder.xml");
    ASSERT_NO_FATAL_FAILURE(WriteNoEncoderProfile(noEncoderProfile));
    std::unique_ptr<IProfile, ProfileRelease> noEncoder(CreateProfile());
    ASSERT_TRUE(noEncoder && noEncoder->LoadFile(noEncoderProfile.toUtf8().constData()));
    std::unique_ptr<IProfile, ProfileRelease> lossless(CreateProfile());
    ASSERT_TRUE(lossless && lossless->LoadFile((kBin + "/profile/3201.xml").c_str()));

    // Two clips whose pictures differ only in their pixel format.
    const QString first = m.dir.filePath("Even.mp4");
    const QString second = m.dir.filePath("Full.mp4");
    ASSERT_NO_FATAL_FAILURE(MakeClipsInTwoPixelFormats(first, second));
    ISourceDataItem* even = ImportClip(first);
    ISourceDataItem* full = ImportClip(second);
    ASSERT_TRUE(even && full);
    CTimelineItem mixed;
    mixed.SetAVManager(m.manager);
    ASSERT_TRUE(mixed.AppendItem(even) && mixed.AppendItem(full));

    // A clip whole when imported, cut before its task starts.
    const QString cut = m.dir.filePath("Cut.avi");
    ASSERT_TRUE(GuiTest::MakeClip(cut, false, 5.0));
    ISourceDataItem* cutClip = ImportClip(cut);
    ASSERT_NE(cutClip, nullptr);
    CTimelineItem cutTimeline;
    cutTimeline.SetAVManager(m.manager);
    ASSERT_TRUE(cutTimeline.AppendItem(cutClip));

    struct Case
    {
        const char* name;
        const CTimelineItem* timeline;
        IProfile* profile;
        bool inFullTemp; // the list and its engine work in a full temporary folder
        // Makes the fault and starts the row; the row has failed on return.
        std::function<void(RealEngineList&, VMOutputTaskItem*)> fail;
        FailureWords words;
        QString file; // named in every language, where the failure names one
    };
    SmallDisk fullOutput("256k");
    SmallDisk fullTemp("64m");
    ASSERT_TRUE(fullOutput.ok && fullTemp.ok);
    const QString tempFolder = QString::fromStdString(fullTemp.dir);
    const Case cases[] = {
        {"the output's disk is full",
         m.timeline.get(),
         mp4.get(),
         false,
         [&](RealEngineList& t, VMOutputTaskItem* row) {
             CAppVariableInfo::GetInstance()->SetInfoValue("OutputPath", QString::fromStdString(fullOutput.dir));
             ASSERT_TRUE(fullOutput.Fill());
             t.startByClick(row);
             WaitForTheEnd(t, row);
             CAppVariableInfo::GetInstance()->SetInfoValue("OutputPath", t.out.path());
         },
         {"the disk is full", "der Datenträger ist voll", "磁盘已满"},
         QString()},
        {"the temporary folder is full",
         m.timeline.get(),
         mp4.get(),
         true,
         [&](RealEngineList& t, VMOutputTaskItem* row) {
             ASSERT_TRUE(fullTemp.Fill());
             t.startByClick(row);
             EXPECT_EQ(row->getMOutputTask()->GetBaseConvertTaskInfo(), nullptr);
         },
         {"No space left in " + tempFolder + " for the conversion's work files",
          "In " + tempFolder + " ist kein Platz für die Arbeitsdateien der Umwandlung",
          tempFolder + " 中没有空间存放转换的工作文件"},
         tempFolder},
        {"the source is cut after it was imported",
         &cutTimeline,
         mp4.get(),
         false,
         [&](RealEngineList& t, VMOutputTaskItem* row) {
             QFile file(cut);
             ASSERT_TRUE(file.resize(file.size() * 2 / 5));
             t.startByClick(row);
             WaitForTheEnd(t, row);
         },
         {"cut short", "abgeschnitten", "截断"},
         cut},
        {"no encoder for the profile's sound",
         m.timeline.get(),
         noEncoder.get(),
         false,
         [&](RealEngineList& t, VMOutputTaskItem* row) {
             t.startByClick(row);
             WaitForTheEnd(t, row);
         },
         {"no encoder here can write libfdk_aac sound", "kein Encoder hier kann libfdk_aac-Ton schreiben",
          "此处没有能写入 libfdk_aac 声音的编码器"},
         QString()},
        {"clips that differ in their pixel format, joined losslessly",
         &mixed,
         lossless.get(),
         false,
         FailToJoinLosslessly,
         {"can't be joined to the first clip", "kann ohne Umwandlung nicht an den ersten Clip",
          "不经转换无法与第一个片段"},
         second},
        {"a folder of the user's holds the output's name, to be replaced",
         m.timeline.get(),
         mp4.get(),
         false,
         FailWithAFolderHoldingTheName,
         {"is a folder, not a file", "ist ein Ordner, keine Datei", "是文件夹，不是文件"},
         QString()},
        {"the output's name is held by a file mounted there, to be replaced",
         m.timeline.get(),
         mp4.get(),
         false,
         FailWithAFileMountedOverTheName,
         {"The finished output could not be put in place as ", "Die fertige Ausgabe ließ sich nicht als ",
          "完成的输出无法放置为“"},
         QString()},
        {"the output's name is taken before the start",
         m.timeline.get(),
         mp4.get(),
         false,
         FailWithTheNameTakenBeforeTheStart,
         {"in the destination directory already exist", "existiert bereits im Zielordner", "在目标目录中已存在"},
         QString()},
    };
    const QByteArray oldTmp = qgetenv("TMPDIR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.inFullTemp)
            qputenv("TMPDIR", tempFolder.toUtf8());
        FailAndCheckTheWords(c.timeline, c.profile, c.fail, c.words, c.file);
        if (oldTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp);
    }
}

// A conversion that finished is shown finished when the upload that follows
// it cannot log in; the upload's failure shows beside it.
TEST(OutputTaskEngine, FinishedConversionStaysFinishedWhenItsUploadFails)
{
    ASSERT_TRUE(TheMedia().ok);
    if (access((kBin + "/convworker").c_str(), X_OK) != 0)
        GTEST_SKIP() << "convworker is not built";
    std::unique_ptr<IProfile, ProfileRelease> upload(CreateProfile());
    ASSERT_TRUE(upload && upload->LoadFile((kBin + "/profile/4003.xml").c_str()));
    RealEngineList t(TheMedia().timeline.get(), upload.get());
    VMOutputTaskItem* row = t.addByClick();
    ASSERT_NE(row, nullptr);
    ASSERT_TRUE(row->getMOutputTask()->IsYoutubeTask());
    // The user ticked the upload without having an account.
    row->getMOutputTask()->GetYoutubeInfo()->SetEnableUpload(true);
    t.startByClick(row);
    ASSERT_TRUE(t.waitForState(row, Moorland::CONVERT_TASK_FINISHED)) << row->failureMessage().toStdString();
    auto* fail = row->findChild<QToolButton*>("btnFailInfo");
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return fail->isVisible(); }, 10000));
    auto* bar = row->findChild<QProgressBar*>("pgBarOutPutItemConvert");
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(bar->text(), "100%");
    EXPECT_EQ(bar->toolTip(), "Conversion succeed");
    EXPECT_EQ(fail->toolTip(), "The file was not uploaded: no upload service is configured.");
    EXPECT_EQ(t.failureBoxText(row), "The file was not uploaded: no upload service is configured.");
    EXPECT_TRUE(QFileInfo(row->getMOutputTask()->GetTaskDstFilePath()).size() > 0);
    EXPECT_EQ(t.list->getOutputTaskCount(), 0) << "a finished task is no reason for the quit question";
}

// Pictures of the list with rows in every state, in English, German and
// Chinese, for a look by eye: written only when FABLECUT_SCREENSHOT_DIR names
// a folder.
TEST(OutputTaskEngine, Screenshots)
{
    const QString dir = qEnvironmentVariable("FABLECUT_SCREENSHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "FABLECUT_SCREENSHOT_DIR is not set";
    ASSERT_TRUE(TheMedia().ok);
    ListUnderTest t(0);
    t.list->resize(700, 520);
    t.list->show();
    VMOutputTaskItem* fresh = t.add();
    VMOutputTaskItem* running = t.add();
    VMOutputTaskItem* paused = t.add();
    VMOutputTaskItem* failed = t.add();
    VMOutputTaskItem* done = t.add();
    VMOutputTaskItem* refused = t.add();
    t.start(running);
    t.record(running)->SetPercent(42);
    t.start(paused);
    t.start(paused, false);
    t.record(paused)->SetState(Moorland::CONVERT_TASK_PAUSED);
    t.engine.refuse = true;
    t.start(failed);
    t.engine.refuse = false;
    t.start(done);
    t.record(done)->SetState(Moorland::CONVERT_TASK_FINISHED);
    QFile taken(QDir(t.out.path()).filePath(refused->getMOutputTask()->GetTaskDstName() + ".mp4"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();
    CAppVariableInfo::GetInstance()->SetInfoValue("OutputFileExist", 2);
    t.start(refused);
    CAppVariableInfo::GetInstance()->SetInfoValue("OutputFileExist", 0);
    t.list->selectTaskItem(fresh);
    QTest::qWait(700);
    ASSERT_TRUE(t.list->grab().save(dir + "/outputtasks_en.png"));
    for (const char* lang : {"de_DE", "zh_CN"}) {
        QTranslator tr;
        ASSERT_TRUE(tr.load(QStringLiteral(FABLECUT_BIN_DIR "/language/fablecut_") + lang + ".qm"));
        QCoreApplication::installTranslator(&tr);
        QTest::qWait(100);
        ASSERT_TRUE(t.list->grab().save(dir + "/outputtasks_" + lang + ".png"));
        QCoreApplication::removeTranslator(&tr);
    }
}

namespace {

// An uploader that only records the file it is asked to send.
struct SourceRecordingUploader final : IYoutubeUpload
{
    struct Task : IYoutubeUploadTask
    {
        bool SetTaskInfo(TaskInfoType type, const char* text) override
        {
            info[type] = text ? text : "";
            return true;
        }
        const char* GetTaskInfo(TaskInfoType type) override
        {
            auto it = info.find(type);
            return it == info.end() ? nullptr : it->second.c_str();
        }
        bool SetVideoCategory(YoutubeVideoCategory) override { return true; }
        YoutubeVideoCategory GetVideoCategory() override { return YOUTUBE_CATEGORY_UNDEFINED; }
        bool SetAccessType(YoutubeVideoAccessType) override { return true; }
        YoutubeVideoAccessType GetAccessType() override { return YOUTUBE_ACCESS_PUBLIC; }
        std::map<TaskInfoType, std::string> info;
    };
    void Free() override { delete this; }
    bool Init() override { return true; }
    bool SetYoutubeAcccountInfo(const char*, const char*) override { return true; }
    bool SetDevKey(const char*) override { return true; }
    bool SetClientID(const char*) override { return true; }
    IYoutubeUploadTask* CreateUploadTask() override
    {
        tasks.push_back(std::make_unique<Task>());
        return tasks.back().get();
    }
    void SetCallBack(IUploadCallBack*) override {}
    void StartUpload() override
    {
        sent = tasks.empty() ? std::string() : tasks.back()->info[Task::TASK_INFO_SOURCE_FILE];
    }
    void ContinueUpload(bool) override {}
    void CancelUpload() override {}
    int UploadTasksCount() override { return int(tasks.size()); }
    int IndexofTask(IYoutubeUploadTask*) override { return 0; }
    int CurrentTaskIndex() override { return 0; }

    std::vector<std::unique_ptr<Task>> tasks;
    static inline std::string sent;
};

IYoutubeUpload* MakeSourceRecordingUploader()
{
    return new SourceRecordingUploader;
}

} // namespace

// The task composes its destination once: the name typed into the row, made
// free in the output folder, is the file the engine writes, the row shows
// and the upload after the conversion sends.
TEST(OutputTaskEngine, TheDestinationTheRowShowsIsTheOneWrittenAndUploaded)
{
    ASSERT_TRUE(TheMedia().ok);
    std::unique_ptr<IProfile, ProfileRelease> upload(CreateProfile());
    ASSERT_TRUE(upload && upload->LoadFile((kBin + "/profile/4003.xml").c_str()));
    CAppVariableInfo* settings = CAppVariableInfo::GetInstance();
    settings->SetInfoValue("YoutubeLoginHost", "127.0.0.1");
    settings->SetInfoValue("YoutubeUploadHost", "127.0.0.1");
    settings->SetInfoValue("YoutubeAccountInfo",
                           YoutubeAccount::Encode("someone@example.org", "secret", YoutubeAccount::AccountKey()));
    ListUnderTest t;
    t.list->setAfterTaskAction(
        [] { return std::unique_ptr<IOutputTaskAction>(new CUploadAfterTask(MakeSourceRecordingUploader)); });
    t.list->setIProfile(upload.get());
    t.list->resize(700, 300);
    t.list->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(t.list.get()));
    QFile taken(QDir(t.out.path()).filePath("Beach.mp4"));
    ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    taken.close();

    QTest::mouseClick(t.list->findChild<QToolButton*>("btnAddOutPutTask"), Qt::LeftButton);
    ASSERT_EQ(t.list->taskItems().size(), 1);
    VMOutputTaskItem* row = t.list->taskItems().front();
    CMMOutputTask* task = row->getMOutputTask();
    ASSERT_TRUE(task->GetUploadtoYoutube());
    auto* name = row->findChild<VMOutputTaskNameEdt*>("ledtOutputItemName");
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return name->isVisible(); }, 60000));
    QTest::mouseDClick(name, Qt::LeftButton);
    ASSERT_TRUE(name->hasFocus());
    QTest::keyClicks(name, "Beach");
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(row->getOutputTaskItemName(), "Beach.mp4");
    EXPECT_EQ(task->DestinationFilePath(), QDir(t.out.path()).filePath("Beach.mp4")) << "before the start";

    auto* start = row->findChild<QToolButton*>("btnStopOrStart");
    QTest::mouseMove(row);
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return start->isVisible(); }, 60000));
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_NE(t.record(row), nullptr) << row->failureMessage().toStdString();
    const QString written = QDir(t.out.path()).filePath("Beach_1.mp4");
    EXPECT_EQ(t.engine.count("Add " + written.toStdString()), 1);
    EXPECT_EQ(row->getOutputTaskItemName(), "Beach_1.mp4");
    EXPECT_EQ(task->DestinationFilePath(), written);
    // A folder chosen after the start is not the started task's.
    settings->SetInfoValue("OutputPath", QDir::tempPath());
    EXPECT_EQ(task->DestinationFilePath(), written);

    SourceRecordingUploader::sent.clear();
    t.record(row)->SetPercent(100);
    t.record(row)->SetState(Moorland::CONVERT_TASK_FINISHED);
    ASSERT_TRUE(EventLoop::QWaitFor([] { return !SourceRecordingUploader::sent.empty(); }, 10000));
    EXPECT_EQ(SourceRecordingUploader::sent, written.toStdString());
    settings->SetInfoValue("YoutubeAccountInfo", QString());
}

namespace {

// Every file and folder under `dir`, by its path from there.
QStringList Tree(const QString& dir)
{
    QStringList names;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        names << QDir(dir).relativeFilePath(it.next());
    names.sort();
    return names;
}

// The processes started by this one's threads.
std::vector<pid_t> OwnChildren()
{
    std::vector<pid_t> pids;
    QDirIterator threads("/proc/self/task", QDir::Dirs | QDir::NoDotAndDotDot);
    while (threads.hasNext()) {
        std::ifstream children((threads.next() + "/children").toStdString());
        for (pid_t pid = 0; children >> pid;)
            pids.push_back(pid);
    }
    return pids;
}

} // namespace

// The program that is killed: the list converts a task of the test timeline
// through the real engine and convworker, in the temporary folder
// FC_KILLED_TMPDIR, into FC_KILLED_OUTPUT. The task is paused once its worker
// has begun the output (a new file in the output folder), so that the kill
// finds it in the middle of its conversion; it then writes the pids of its
// workers into "ready" beside the output folder and waits to be killed.
TEST(OutputTaskKilledHelper, ConvertUntilKilled)
{
    const char* sTmp = std::getenv("FC_KILLED_TMPDIR");
    const char* sOut = std::getenv("FC_KILLED_OUTPUT");
    if (!sTmp || !sOut)
        GTEST_SKIP() << "helper of AKilledConversionIsNamedOnceAtTheNextStartAndLeavesNothing";
    // The program runs for the home folder of the test that starts it again
    // (the application, made first, would give it a home of its own).
    GuiTest::App(OUTPUT_TASK_TEST_PROGRAM);
    if (const char* sHome = std::getenv("FC_KILLED_HOME"))
        setenv("XDG_DATA_HOME", sHome, 1);
    ASSERT_TRUE(TheMedia().ok);
    // The test's own media stay where they are: only what the program makes
    // from now on goes into the folder the test watches.
    setenv("TMPDIR", sTmp, 1);
    const QString output = QString::fromLocal8Bit(sOut);
    const QStringList before = Tree(output);
    CAppVariableInfo::GetInstance()->SetInfoValue("OutputPath", output);
    CAppVariableInfo::GetInstance()->SetInfoValue("OutputFileExist", 0);
    Moorland::IAVConverter* engine = CreateAVConverter(nullptr);
    ASSERT_NE(engine, nullptr);
    VMOutPutTaskMgr list;
    ReleaseShownProfiles(list);
    list.setAVManager(TheMedia().manager);
    list.setAVConverter(engine);
    list.setTimeLineItem(TheMedia().timeline.get());
    list.setIProfile(TheMedia().profile.get());
    list.updateOutputMgrWidget();
    VMOutputTaskItem* row = list.addOutputTask();
    list.slot_mOutputTaskItemStartConvert(row, true);
    const Moorland::ConvertTaskInfo2* rec = row->getMOutputTask()->GetBaseConvertTaskInfo();
    ASSERT_NE(rec, nullptr) << GetQuentaException()->GetExceptionMsg();
    // Its worker has begun the output: paused there, and the pause taken by
    // the worker (a file and a state, however long the machine takes; the
    // worker's start alone may come long before its output on a busy one).
    while ((Tree(output) == before || rec->GetState() != Moorland::CONVERT_TASK_RUNNING) &&
           rec->GetState() < Moorland::CONVERT_TASK_FINISHED)
        QTest::qWait(5);
    list.slot_mOutputTaskItemStartConvert(row, false);
    while (rec->GetState() != Moorland::CONVERT_TASK_PAUSED && rec->GetState() < Moorland::CONVERT_TASK_FINISHED)
        QTest::qWait(5);
    ASSERT_EQ(rec->GetState(), Moorland::CONVERT_TASK_PAUSED) << "the task ended before the pause";
    const std::string sReady = std::string(sOut) + "/../ready";
    {
        std::ofstream ready(sReady + ".new");
        for (const pid_t pid : OwnChildren())
            ready << pid << "\n";
    }
    ASSERT_EQ(std::rename((sReady + ".new").c_str(), sReady.c_str()), 0);
    for (;;)
        pause();
}

// The program is killed (SIGKILL) while convworker converts a real clip. The
// next start clears what the dead run made, names its task once, and
// touches nothing else: the worker's unfinished output, the edit
// descriptions and the engine's folder are gone; a user's files of the same
// shapes, in the output folder and the temporary folder, stay.
TEST(OutputTaskEngine, AKilledConversionIsNamedOnceAtTheNextStartAndLeavesNothing)
{
    if (access((kBin + "/convworker").c_str(), X_OK) != 0)
        GTEST_SKIP() << "convworker is not built";
    QTemporaryDir place;
    ASSERT_TRUE(place.isValid());
    const QString tmp = place.filePath("tmp");
    const QString out = place.filePath("out");
    ASSERT_TRUE(QDir().mkpath(tmp) && QDir().mkpath(out));
    // A user's files beside what the program makes, named as it names its own.
    ASSERT_TRUE(QDir().mkpath(tmp + "/fablecut-edit-mine") && QDir().mkpath(tmp + "/fablecut-conv-mine"));
    for (const QString& sFile : {tmp + "/tmpfUSER.seix", tmp + "/fablecut-edit-mine/tmpfMINE.seix",
                                 tmp + "/fablecut-conv-mine/jobs.share", out + "/Holiday.mp4.part", out + "/notes.txt"})
        std::ofstream(sFile.toStdString()) << "the user's";
    const QStringList userTmp = Tree(tmp);
    const QStringList userOut = Tree(out);

    // Orphaned workers come to this process, which collects them.
    ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("FC_KILLED_HOME", home.constData(), 1);
        setenv("FC_KILLED_TMPDIR", tmp.toLocal8Bit().constData(), 1);
        setenv("FC_KILLED_OUTPUT", out.toLocal8Bit().constData(), 1);
        execl(self, self, "--gtest_filter=OutputTaskKilledHelper.ConvertUntilKilled", static_cast<char*>(nullptr));
        _exit(127);
    }
    const QString ready = place.filePath("ready");
    int status = 0;
    pid_t ended = 0;
    while (!QFileInfo::exists(ready) && (ended = waitpid(child, &status, WNOHANG)) == 0)
        usleep(2000);
    std::vector<pid_t> workers;
    {
        std::ifstream in(ready.toStdString());
        for (pid_t pid = 0; in >> pid;)
            workers.push_back(pid);
    }
    if (ended == 0) {
        kill(child, SIGKILL);
        EXPECT_EQ(waitpid(child, &status, 0), child);
    }
    // Its workers die with it (and come here to be collected).
    for (const pid_t pid : workers)
        waitpid(pid, nullptr, 0);
    prctl(PR_SET_CHILD_SUBREAPER, 0);
    ASSERT_TRUE(QFileInfo::exists(ready)) << "the program converting ended early, status " << status;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    EXPECT_FALSE(workers.empty()) << "no worker was converting";
    // What the dead run left: its task's description and record, its
    // engine's folder, and the worker's output begun under a working name.
    QStringList left = Tree(tmp);
    for (const QString& sName : userTmp)
        left.removeAll(sName);
    EXPECT_TRUE(left.filter(QRegularExpression("^fablecut-edit-[^/]+/.*\\.seix\\.running$")).size() == 1)
        << left.join(" ").toStdString();
    EXPECT_FALSE(left.filter(QRegularExpression("^fablecut-conv-[^/]+/jobs\\.share$")).isEmpty())
        << left.join(" ").toStdString();
    EXPECT_GT(Tree(out).size(), userOut.size()) << "no output was begun";

    // The next start, in the folders the dead run used.
    const QByteArray oldTmp = qgetenv("TMPDIR");
    setenv("TMPDIR", tmp.toLocal8Bit().constData(), 1);
    const QStringList cutOff = Fablecut::ClearDeadRuns();
    const QStringList again = Fablecut::ClearDeadRuns();
    if (oldTmp.isNull())
        unsetenv("TMPDIR");
    else
        setenv("TMPDIR", oldTmp.constData(), 1);
    EXPECT_EQ(cutOff, QStringList{"Holiday"});
    EXPECT_TRUE(again.isEmpty()) << "named once: " << again.join(", ").toStdString();
    EXPECT_EQ(Tree(tmp), userTmp);
    EXPECT_EQ(Tree(out), userOut);
    for (const QString& sFile : userOut) {
        std::ifstream kept((out + "/" + sFile).toStdString());
        const std::string text((std::istreambuf_iterator<char>(kept)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "the user's") << sFile.toStdString();
    }
    std::remove(ready.toLocal8Bit().constData());
}
