// The output task row over a job record of the test's own, polled by the
// queue: what each state shows and reports, renaming in place, the failure
// box, and the upload the task carries, made through a recording uploader.

#include "../MainPages/GuiTestApp.h"
#include "../../EventLoopWait.h"

#include "Basilvo/Basilvo.h"
#include "AppConfigure/CAppFixedInfo.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "OutputTask/COutputTaskQueue.h"
#include "ConvertTaskInfo2.h"
#include "IProfile.h"
#include "YoutubeUpload/CUploadAfterTask.h"
#include "YoutubeUpload/IYoutubeUpload.h"
#include "OutputTask/cmmoutputtask.h"
#include "OutputTask/vmoutputtaskitem.h"
#include "OutputTask/vmoutputtasknameedt.h"
#include "OutputTask/youtubeaccount.h"

#include <QScrollBar>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QLabel>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QTranslator>
#include <QToolButton>

#include "IAccurateTrimManager.h"
#include "OutputTask/LosslessVerdict.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

// The recording uploader the task's upload makes.
IYoutubeUpload* MakeFakeUploader();

namespace {

// One recorded upload task.
struct FakeUploadTask : IYoutubeUploadTask
{
    // A null text is stored as an empty string, because assigning a null pointer to a std::string
    // is undefined. The stored copy means the caller's buffer may die straight after the call.
    bool SetTaskInfo(TaskInfoType type, const char* text) override
    {
        info[type] = text ? text : "";
        return true;
    }
    // Returns null for a kind of info that was never set, which differs from one set to null,
    // which reads back as "". The pointer leads into the map's own string, so it holds only until
    // that kind is set again or the task is destroyed.
    const char* GetTaskInfo(TaskInfoType type) override
    {
        auto it = info.find(type);
        return it == info.end() ? nullptr : it->second.c_str();
    }
    bool SetVideoCategory(YoutubeVideoCategory c) override
    {
        category = c;
        return true;
    }
    YoutubeVideoCategory GetVideoCategory() override { return category; }
    bool SetAccessType(YoutubeVideoAccessType a) override
    {
        access = a;
        return true;
    }
    YoutubeVideoAccessType GetAccessType() override { return access; }

    // Tests may read this with operator[], which inserts an empty string for a missing key, so a
    // value the row never set shows as a failed comparison and not as a crash.
    std::map<TaskInfoType, std::string> info;
    YoutubeVideoCategory category = YOUTUBE_CATEGORY_UNDEFINED;
    YoutubeVideoAccessType access = YOUTUBE_ACCESS_PUBLIC;
};

// Records what the row asks of the uploader; sends nothing anywhere.
struct FakeUploader final : IYoutubeUpload
{
    // The uploader deletes itself, so it must come from new and must not be touched after this
    // call. The count and the pointer are static and are updated first; a test can therefore still
    // read them once the object is gone.
    void Free() override
    {
        ++freed;
        last = nullptr;
        delete this;
    }
    bool Init() override { return true; }
    // Both pointers must be non-null, since they are assigned straight to std::string. The text is
    // copied, so a test can compare it after the caller's buffers have gone.
    bool SetYoutubeAcccountInfo(const char* u, const char* p) override
    {
        user = u;
        password = p;
        return true;
    }
    bool SetDevKey(const char*) override { return true; }
    bool SetClientID(const char* id) override
    {
        clientId = id;
        return true;
    }
    // Each task is held through its own unique_ptr, so the raw pointer handed out stays good when
    // the vector grows. The uploader keeps ownership, and the tasks die with it in Free().
    IYoutubeUploadTask* CreateUploadTask() override
    {
        tasks.push_back(std::make_unique<FakeUploadTask>());
        return tasks.back().get();
    }
    // Kept without ownership. Tests call the methods of this object themselves to play the part of
    // the network: nothing in the fake ever reports progress, success or failure by itself.
    void SetCallBack(IUploadCallBack* cb) override { callback = cb; }
    // Starting is only counted, so a task stays in its starting state until a test sends a first
    // report through the callback.
    void StartUpload() override { ++starts; }
    void ContinueUpload(bool) override {}
    void CancelUpload() override {}
    int UploadTasksCount() override { return int(tasks.size()); }
    int IndexofTask(IYoutubeUploadTask*) override { return 0; }
    int CurrentTaskIndex() override { return 0; }

    std::string user, password, clientId;
    std::vector<std::unique_ptr<FakeUploadTask>> tasks;
    IUploadCallBack* callback = nullptr;
    int starts = 0;
    // The newest uploader made, or null once an uploader has been freed. It is static because the
    // code under test makes the uploader through the factory and the test has no other way to
    // reach it.
    static inline FakeUploader* last = nullptr;
    // Counts over the whole test program, not per test. Compare it with a value taken beforehand,
    // as in made == before + 1; a fixed number would depend on which tests ran earlier.
    static inline int made = 0;
    static inline int freed = 0;
    // The factory makes no uploader while this is set.
    static inline bool unavailable = false;
};

// Sets up the application and both settings objects on the first call and returns the same pointer
// afterwards, as the initialiser of a static local runs once. The application comes first, ahead
// of anything that reads settings. Values a test changes therefore stay for the tests after it
// unless SetUp writes them again.
CAppVariableInfo* Settings()
{
    static CAppVariableInfo* settings = [] {
        GuiTest::App("test_vmoutputtaskitem");
        CAppFixedInfo::GetInstance()->ReadInfos();
        CAppVariableInfo* s = CAppVariableInfo::GetInstance();
        s->ReadInfos();
        s->InitInfos();
        return s;
    }();
    return settings;
}

// Lets unique_ptr end a profile through its Release() method in place of delete.
struct ProfileReleaser
{
    void operator()(IProfile* p) const { p->Release(); }
};

// Builds a profile whose YoutubeUpload parameter is 1, which is what the tests rely on when they
// expect IsYoutubeTask() after setIProfile. The load is checked with EXPECT_TRUE because
// ASSERT_TRUE needs a function that returns void.
std::unique_ptr<IProfile, ProfileReleaser> UploadProfile()
{
    std::unique_ptr<IProfile, ProfileReleaser> p(CreateProfile());
    const char* text = R"(<?xml version="1.0" encoding="UTF-8" ?>
<Profile>
  <Desc ID="701" BaseID="0" Name="Video site" FormatName="MP4" Comment="" />
  <File Ext=".mp4" Muxer="mp4" AVInclude="0" Remux="0" Exporter="FFExporter" />
  <Video Codec="h264" Width="1280" Height="720" FrameRate="0" Bitrate="2500" />
  <Audio Codec="aac" Bitrate="128000" SampleRate="44100" Channels="2" />
  <Params><Param Key="YoutubeUpload" Value="1" /></Params>
</Profile>)";
    EXPECT_TRUE(p->LoadText(text));
    return p;
}

// Gives each test a row over one task in a real queue, with m_record standing for the conversion
// engine: a test writes percent and state there and runs the event loop until the poll carries
// them to the row. Tests that need a fresh row for each case call SetUp and TearDown by hand in
// their loops, so both must bear being run several times on one fixture.
class TaskRow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Settings();
        // A service and an account to upload with: the stand-in uploader is
        // asked only when both are there.
        Settings()->SetInfoValue("YoutubeLoginHost", "127.0.0.1");
        Settings()->SetInfoValue("YoutubeUploadHost", "127.0.0.1");
        Settings()->SetInfoValue("YoutubeAccountInfo",
                                 YoutubeAccount::Encode("someone@example.org", "secret", YoutubeAccount::AccountKey()));
        // The record is a member and outlives a hand-made SetUp, so without clearing it the next
        // case would start with the percent and state the last one ended on.
        std::memset(&m_record, 0, sizeof m_record);
        m_queue = std::make_unique<COutputTaskQueue>();
        // The fixture never deletes the task. After append the raw pointer is kept just to reach
        // it, and TearDown does no more than set it to null.
        m_task = new CMMOutputTask(nullptr, nullptr, nullptr);
        m_task->SetOutputDstName("clip");
        // The factory is passed, not an uploader, so none exists until an upload begins. Tests can
        // thus count the making of it, change the account before it, or make it fail by setting
        // FakeUploader::unavailable.
        m_task->SetAfterAction(std::make_unique<CUploadAfterTask>(MakeFakeUploader));
        m_queue->append(m_task);
        // The row is built on raw pointers to the task and the queue, so it comes after both here
        // and goes before both in TearDown.
        m_row = std::make_unique<VMOutputTaskItem>(m_task, m_queue.get());
    }
    void TearDown() override
    {
        // The row goes first, while the task and queue it points to still exist. Resetting an
        // empty unique_ptr does nothing, so the framework's own TearDown may follow one a test has
        // already made by hand.
        m_row.reset();
        m_queue.reset();
        m_task = nullptr;
    }
    // Starts the row as the task list does after handing the job over; the
    // queue polls the record from then on.
    void Start()
    {
        // The task gets the record before the queue follows it, so the first poll already has
        // something to read. Only a pointer is handed over: what a test later writes to m_record
        // is what the poll sees.
        m_task->SetBaseConvertTaskInfo(&m_record);
        m_queue->follow(m_task);
        m_row->setConvertStart(true);
        m_row->setBtnStartConvertVisible(true);
    }
    // An upload task whose conversion finished: the queue's uploader once
    // the poll has seen the end.
    FakeUploader* FinishUploadTask()
    {
        // The profile turns the task into an upload task and has to be set before the conversion
        // ends, since the end of the conversion is what leads to the uploader being made.
        m_row->setIProfile(m_profile.get());
        EXPECT_TRUE(m_task->IsYoutubeTask());
        Start();
        // Taken before the record says finished, as the counter also holds the uploaders of
        // earlier tests.
        const int before = FakeUploader::made;
        m_record.SetPercent(100);
        m_record.SetState(Moorland::CONVERT_TASK_FINISHED);
        EXPECT_TRUE(WaitFor([&] { return FakeUploader::made == before + 1; }));
        // Null after a timeout, so that a caller can stop with ASSERT_NE. Returning
        // FakeUploader::last unchecked could hand out the uploader of something else.
        return FakeUploader::made == before + 1 ? FakeUploader::last : nullptr;
    }
    // Finds a widget by its object name, so renaming one in the form breaks the tests that ask for
    // it here. A missing widget is reported with that name and null is returned, because a
    // function with a return value can't use ASSERT_NE.
    template <typename T> T* Child(const char* name)
    {
        T* child = m_row->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    // Runs the event loop until `done`, however long a busy machine takes;
    // after a minute one line on stderr names the waiting call site.
    template <typename F> static bool WaitFor(F done, const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        return EventLoop::QWaitFor(done, 60000, file, line);
    }

    // Declared before the queue and so destroyed after it, which keeps the record alive for as
    // long as the queue could poll it.
    Moorland::ConvertTaskInfo2 m_record;
    std::unique_ptr<COutputTaskQueue> m_queue;
    CMMOutputTask* m_task = nullptr;
    std::unique_ptr<VMOutputTaskItem> m_row;
    // Loaded once per test and handed to the row as a raw pointer. Being declared last it is
    // destroyed first among the members, but by then TearDown has already ended the row that was
    // given it.
    std::unique_ptr<IProfile, ProfileReleaser> m_profile = UploadProfile();
};

} // namespace

// The counter rises only when an uploader is really handed out, so a refusal leaves both made and
// last as they were. It is defined outside the unnamed namespace to match the declaration above
// the fixture.
IYoutubeUpload* MakeFakeUploader()
{
    if (FakeUploader::unavailable)
        return nullptr;
    ++FakeUploader::made;
    FakeUploader::last = new FakeUploader;
    return FakeUploader::last;
}

// One state written to the record and what the row and queue must make of it. percent goes in as a
// double and bar is the whole number expected on the progress bar; finished and failed are how
// often the queue's two end signals must fire.
struct StateCase
{
    int state;
    double percent;
    int bar;
    bool barVisible;
    bool startVisible;
    bool failVisible;
    const char* barTip;
    int finished, failed;
};

TEST_F(TaskRow, PolledStatesBecomeWhatTheRowShows)
{
    // The first case pins the rounding: 99.9 must show as 99, so the bar never claims 100% before
    // the job has ended. Only 4 and 5 end a job, 4 hiding the bar and showing the failure button,
    // 5 hiding the start button. State 2 reads "Pause" but still counts as running, and 9 is shown
    // like 1 and 3.
    const StateCase cases[] = {
        {1, 99.9, 99, true, true, false, "Converting", 0, 0},
        {2, 40, 40, true, true, false, "Pause", 0, 0},
        {3, 41, 41, true, true, false, "Converting", 0, 0},
        {4, 42, 42, false, false, true, "Converting", 0, 1},
        {5, 100, 100, true, false, false, "Conversion succeed", 1, 0},
        {9, 43, 43, true, true, false, "Converting", 0, 0},
    };
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.state);
        // A task that finished or failed is no longer polled and couldn't serve the next case, so
        // each case builds its own queue, task and row.
        SetUp();
        // isVisible() is true only when the parents are shown as well. Without this line every
        // visibility check below would read false.
        m_row->show();
        // Both spies are connected before the job starts, so an end signal can't slip by before
        // the counting begins.
        QSignalSpy finished(m_queue.get(), &COutputTaskQueue::taskFinished);
        QSignalSpy failed(m_queue.get(), &COutputTaskQueue::taskFailed);
        Start();
        auto* bar = Child<QProgressBar>("pgBarOutPutItemConvert");
        EXPECT_TRUE(bar->isVisible());
        // The name can't be edited while its job runs.
        EXPECT_FALSE(Child<VMOutputTaskNameEdt>("ledtOutputItemName")->isEnabled());
        m_record.SetPercent(c.percent);
        m_record.SetState(c.state);
        // Each case uses its own percentage, so reaching the value proves that a poll has read
        // this case's record. This also holds for the failed case: its hidden bar still moves to
        // 42.
        ASSERT_TRUE(WaitFor([&] { return bar->value() == c.bar; }));
        // Long enough for two more polls: a finished or failed row polls no more.
        QTest::qWait(1200);
        EXPECT_EQ(bar->text(), QString("%1%").arg(c.bar));
        EXPECT_EQ(bar->isVisible(), c.barVisible);
        EXPECT_EQ(Child<QToolButton>("btnStopOrStart")->isVisible(), c.startVisible);
        EXPECT_EQ(Child<QToolButton>("btnFailInfo")->isVisible(), c.failVisible);
        EXPECT_EQ(bar->toolTip(), c.barTip);
        EXPECT_EQ(finished.count(), c.finished);
        EXPECT_EQ(failed.count(), c.failed);
        // At most one end signal is expected per case, so the sum is 0 for a job still going and 1
        // for one that ended. State 2 gives 0, hence polled with a running count of 1; state 5
        // gives 1, hence not polled with a count of 0.
        EXPECT_EQ(m_queue->isPolled(m_task), c.finished + c.failed == 0);
        EXPECT_EQ(m_queue->runningCount(), c.finished + c.failed == 0 ? 1 : 0);
        if (c.state == 4) {
            EXPECT_EQ(Child<QToolButton>("btnFailInfo")->toolTip(), m_row->failureMessage());
            // The message names the log path as a file URL, so the path is converted in the same
            // way before it is looked for.
            EXPECT_TRUE(m_row->failureMessage().contains(QUrl::fromLocalFile(Settings()->GetAppLogPath()).toString()));
            EXPECT_TRUE(m_row->failureMessage().startsWith("Output task failed,please send the following log file"));
        }
        TearDown();
    }
}

TEST_F(TaskRow, PauseAndRefusedStart)
{
    // The row is never shown in this test, so visibility is checked further down with isHidden(),
    // which tells whether the button itself was hidden and doesn't depend on its parents.
    Start();
    auto* start = Child<QToolButton>("btnStopOrStart");
    EXPECT_TRUE(start->isChecked());
    EXPECT_EQ(start->toolTip(), "Pause");
    // A pause changes the tip on the bar but doesn't end the job: the name stays locked and
    // isConverting() stays true.
    m_row->setConvertStart(false);
    EXPECT_EQ(Child<QProgressBar>("pgBarOutPutItemConvert")->toolTip(), "Pause");
    EXPECT_FALSE(Child<VMOutputTaskNameEdt>("ledtOutputItemName")->isEnabled());
    EXPECT_TRUE(m_row->isConverting());
    // The reason is given first and the refusal follows, the same order the join refusal tests
    // use. The refusal returns the button to "Start" and brings out the failure button with the
    // reason as its tip.
    m_row->giveUpConvertTheTaskItem("The file exists");
    m_row->startConvertTaskFailed(false);
    EXPECT_FALSE(start->isChecked());
    EXPECT_EQ(start->toolTip(), "Start");
    EXPECT_FALSE(Child<QToolButton>("btnFailInfo")->isHidden());
    EXPECT_EQ(Child<QToolButton>("btnFailInfo")->toolTip(), "The file exists") << "the reason, as its box gives it";

    QSignalSpy checked(m_row.get(), &VMOutputTaskItem::signal_CheckedChanged);
    m_row->setOutputTaskItemChecked(true);
    // The half-checked state must pass without a signal. Three changes are made here, to checked,
    // half-checked and unchecked, and just two signals are expected, carrying true and then false
    // as their second argument.
    m_row->findChild<QCheckBox*>("ckbxOutPutItem")->setCheckState(Qt::PartiallyChecked);
    m_row->setOutputTaskItemChecked(false);
    ASSERT_EQ(checked.count(), 2);
    EXPECT_TRUE(checked.at(0).at(1).toBool());
    EXPECT_FALSE(checked.at(1).at(1).toBool());
    EXPECT_FALSE(m_row->isOutputTaskItemChecked());
}

TEST_F(TaskRow, FailureBoxShowsShortMessagesAsCaptionAndLongOnesAsRichText)
{
    // The two lengths lie on either side of the switch: 71 characters still go into the caption,
    // 72 go into the rich text field.
    for (int length : {71, 72}) {
        SCOPED_TRACE(length);
        m_row->giveUpConvertTheTaskItem(QString(length, 'x'));
        bool captionShown = false, richShown = false;
        // Armed before the slot is called, because the box runs its own event loop inside that
        // slot and nothing after the call would get to close it. The timer fires within that loop,
        // notes which field is in use and accepts the box, and that lets the slot return.
        QTimer::singleShot(50, [&] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                // Found by class name, so the test needs no header for the box. The cast to
                // QDialog below relies on that class deriving from it.
                if (!w->isVisible() || !w->inherits("VRichMessageBox"))
                    continue;
                captionShown = w->findChild<QLabel*>("lblCaption")->isVisibleTo(w);
                richShown = w->findChild<QTextBrowser*>("edtRich")->isVisibleTo(w);
                static_cast<QDialog*>(w)->accept();
            }
        });
        // Called by name through the meta-object system, which works for a slot that isn't public.
        // On the same thread this is a direct call, so both flags are set by the time it returns.
        QMetaObject::invokeMethod(m_row.get(), "on_btnFailInfo_clicked");
        EXPECT_EQ(captionShown, length == 71);
        EXPECT_EQ(richShown, length == 72);
    }
}

TEST_F(TaskRow, RenamingInPlace)
{
    // The name is given without its ending and the row adds the task's file extension, both in
    // what it returns and in the tip.
    m_row->setOutputTaskItemName("holiday");
    auto* name = Child<VMOutputTaskNameEdt>("ledtOutputItemName");
    EXPECT_EQ(m_row->getOutputTaskItemName(), "holiday" + m_task->GetDstFileExt());
    EXPECT_EQ(name->toolTip(), "holiday" + m_task->GetDstFileExt()) << "the whole name, however narrow the row";
    QSignalSpy renamed(m_row.get(), &VMOutputTaskItem::signal_mOutputTaskItemReNameFinished);
    QSignalSpy selected(m_row.get(), &VMOutputTaskItem::signal_selectedOutputTaskItem);
    m_row->show();
    // A single click selects the row and leaves the name closed to editing, which the unchanged
    // focus policy shows.
    QTest::mouseClick(name, Qt::LeftButton);
    EXPECT_EQ(selected.count(), 1);
    EXPECT_EQ(name->focusPolicy(), Qt::NoFocus);
    // Renaming to nothing restores the name and tells nobody.
    emit name->signal_reNameTaskItem();
    EXPECT_EQ(name->text(), "holiday");
    // The signals are emitted by hand to play the start and end of an edit. During the edit the
    // field holds the bare name; an edit that leaves nothing puts back the old name with its
    // extension, and no rename is announced.
    name->setText("");
    emit name->signal_reNameTaskItemFinished();
    EXPECT_EQ(name->text(), "holiday" + m_task->GetDstFileExt());
    EXPECT_EQ(renamed.count(), 0);
    name->setText("sunset");
    emit name->signal_reNameTaskItemFinished();
    EXPECT_EQ(renamed.count(), 1);
    // An accepted edit is kept as typed, without an extension added, unlike a name set through
    // setOutputTaskItemName.
    EXPECT_EQ(m_row->getOutputTaskItemName(), "sunset");
}

TEST_F(TaskRow, FinishedUploadTaskUploadsWithTheAccountStoredMeanwhile)
{
    // Clears the account SetUp stored, so the upload can succeed only if the account is read when
    // the conversion ends and not when the job starts.
    Settings()->SetInfoValue("YoutubeAccountInfo", QString());
    m_row->setIProfile(m_profile.get());
    ASSERT_TRUE(m_task->IsYoutubeTask());
    // The title has a character outside Latin-1, so it arrives whole only if it is passed on as
    // UTF-8.
    m_task->GetYoutubeInfo()->SetTitle(QString::fromUtf8("Ferien am Meer ☀"));
    m_task->GetYoutubeInfo()->SetCategory(YOUTUBE_CATEGORY_TRAVEL);
    const QString folder = QDir::tempPath();
    Settings()->SetInfoValue("OutputPath", folder);
    Start();
    // Entered while converting.
    Settings()->SetInfoValue("YoutubeAccountInfo",
                             YoutubeAccount::Encode(QString::fromUtf8("Zoë\tx"), "p\\w", YoutubeAccount::AccountKey()));
    // Taken before the record says finished, so a rise of exactly one belongs to this task.
    const int before = FakeUploader::made;
    m_record.SetPercent(100);
    m_record.SetState(Moorland::CONVERT_TASK_FINISHED);
    ASSERT_TRUE(WaitFor([&] { return FakeUploader::made == before + 1; }));
    FakeUploader* up = FakeUploader::last;
    ASSERT_NE(up, nullptr);
    ASSERT_NE(up->callback, nullptr);
    EXPECT_EQ(up->clientId, "FC-EDITOR-1");
    // The tab in the user name and the backslash in the password must come back unchanged from the
    // encoded account, as must the letter outside ASCII.
    EXPECT_EQ(up->user, "Zoë\tx");
    EXPECT_EQ(up->password, "p\\w");
    EXPECT_EQ(up->starts, 1);
    ASSERT_EQ(up->tasks.size(), 1u);
    FakeUploadTask& task = *up->tasks.front();
    // The upload takes the converted file: the output folder in native separators, then a slash
    // and the name the row shows.
    EXPECT_EQ(QString::fromStdString(task.info[IYoutubeUploadTask::TASK_INFO_SOURCE_FILE]),
              QDir::toNativeSeparators(folder) + "/" + m_row->getOutputTaskItemName());
    EXPECT_EQ(QString::fromStdString(task.info[IYoutubeUploadTask::TASK_INFO_TITLE]),
              QString::fromUtf8("Ferien am Meer ☀"));
    EXPECT_EQ(task.category, YOUTUBE_CATEGORY_TRAVEL);
    auto* bar = Child<QProgressBar>("pgBarOutPutItemConvert");
    // From the start of the upload until the first progress report there is no figure to show, so
    // the bar is disabled and only its tip says what is going on.
    EXPECT_FALSE(bar->isEnabled());
    EXPECT_EQ(bar->toolTip(), "Starting upload");

    // Three GiB, half of it sent.
    const qint64 total = 3LL << 30;
    EXPECT_EQ(m_queue->runningCount(), 1) << "uploading";
    // The total is 3221225472 bytes, more than a signed 32-bit number holds, so sizes must stay
    // 64-bit through the percentage: 1610612736 of 3221225472 gives 50%. The callback is called
    // directly and its effect on the bar is expected at once, without running the event loop.
    up->callback->OnUploadTaskProgressChanged(&task, total / 2, total);
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_EQ(bar->toolTip(), "uploading");
    EXPECT_EQ(bar->text(), "50%");
    up->callback->OnUploadTaskProgressChanged(&task, total, total);
    EXPECT_EQ(bar->text(), "100%");
    QSignalSpy over(m_queue.get(), &COutputTaskQueue::uploadSucceeded);
    // Only this report ends the task. Full progress alone has left the running count untouched,
    // and the count falls to 0 here.
    up->callback->OnUploadTaskSucceed(&task);
    EXPECT_EQ(bar->toolTip(), "Upload succeed");
    EXPECT_EQ(over.count(), 1);
    EXPECT_EQ(m_queue->runningCount(), 0);
    // The queue owns the uploader: it goes with the task, not with the row.
    const int freed = FakeUploader::freed;
    m_row.reset();
    EXPECT_EQ(FakeUploader::freed, freed);
    // Removing the task frees its uploader, so up and its callback must not be used from here on.
    // TearDown doesn't follow m_task either, it only clears the pointer.
    m_queue->remove(m_task);
    EXPECT_EQ(FakeUploader::freed, freed + 1);
}

// A failure reason as the uploader reports it, and what becomes of the message and the log.
// logKept tells whether the log file must still exist once the failure has been handled.
struct ReasonCase
{
    int reason;
    const char* message; // the start of the failure message; null: unchanged
    bool logKept;
};

TEST_F(TaskRow, UploadFailuresByReason)
{
    // Reasons 9 to 13 point the user to the log, so their log must stay and be named in the
    // message. For the others the log must be gone afterwards, even for 6, which leaves the
    // message as it was.
    const ReasonCase cases[] = {
        {4, "Login authentication fails, the account information is incorrect", false},
        {5, "Upload failed", false},
        {7, "Connection timeout", false},
        {8, "Connection timeout", false},
        {9, "Upload file movie.mp4 failed,the following log file", true},
        {10, "Upload file movie.mp4 failed,the following log file", true},
        {11, "Upload file movie.mp4 failed,the following log file", true},
        {12, "Upload file movie.mp4 failed,the following log file", true},
        {13, "Upload file movie.mp4 failed: the file could not be read to its end while it was being sent.\nLog File",
         true},
        {6, nullptr, false},
    };
    QTemporaryDir dir;
    // One uploader serves all the reasons in turn: a reported failure doesn't free it, so its
    // callback stays usable for the next round.
    FakeUploader* up = FinishUploadTask();
    ASSERT_NE(up, nullptr);
    ASSERT_NE(up->callback, nullptr);
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.reason);
        const QString log = dir.path() + "/upload.log";
        QFile f(log);
        // Written anew in each round, because the handling of some reasons deletes it.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("reply");
        f.close();
        // A task of the test's own, not one the uploader made. The row must take the log and the
        // file name from the task in the report; movie.mp4 itself is never created.
        FakeUploadTask task;
        task.SetTaskInfo(IYoutubeUploadTask::TASK_INFO_ERROR_LOG, log.toUtf8().constData());
        task.SetTaskInfo(IYoutubeUploadTask::TASK_INFO_SOURCE_FILE, (dir.path() + "/movie.mp4").toUtf8().constData());
        // Puts a known text in place first. It shows that reason 6 changes nothing, and it keeps
        // one reason from passing on the message the reason before it left behind.
        m_row->giveUpConvertTheTaskItem("before");
        // Made anew in each round, so the count of 1 belongs to this reason alone.
        QSignalSpy over(m_queue.get(), &COutputTaskQueue::uploadFailed);
        up->callback->OnUploadTaskFailed(&task, IYoutubeUpload::UploadFaildReason(c.reason));
        EXPECT_EQ(over.count(), 1);
        EXPECT_TRUE(m_row->failureMessage().startsWith(c.message ? c.message : "before"))
            << m_row->failureMessage().toStdString();
        EXPECT_EQ(QFile::exists(log), c.logKept);
        if (c.logKept) {
            EXPECT_TRUE(m_row->failureMessage().contains(log));
        }
        EXPECT_EQ(Child<QToolButton>("btnFailInfo")->toolTip(), m_row->failureMessage());
        QFile::remove(log);
    }
    // A failure to log in is reported without a task, so there is neither a log nor a file name to
    // put into the message.
    up->callback->OnUploadInitFailed(IYoutubeUpload::UPLOAD_LOGIN_FAILED);
    EXPECT_EQ(m_row->failureMessage(), "Youtube Login Failed");
    // The conversion still shows finished beside the upload's failure.
    auto* bar = Child<QProgressBar>("pgBarOutPutItemConvert");
    EXPECT_EQ(bar->text(), "100%");
    EXPECT_EQ(bar->toolTip(), "Conversion succeed");
    EXPECT_EQ(m_queue->runningCount(), 0);
}

// An upload that cannot even begin leaves the task finished and no longer in
// the engine's care: nothing would ever report its end.
TEST_F(TaskRow, UploadThatCannotBeginEndsTheTask)
{
    m_row->setIProfile(m_profile.get());
    ASSERT_TRUE(m_task->GetUploadtoYoutube());
    m_row->show();
    Start();
    // Set before the conversion ends, since that is when the factory is asked. It then returns
    // null.
    FakeUploader::unavailable = true;
    QSignalSpy finished(m_queue.get(), &COutputTaskQueue::taskFinished);
    QSignalSpy started(m_queue.get(), &COutputTaskQueue::uploadStarted);
    m_record.SetPercent(100);
    m_record.SetState(Moorland::CONVERT_TASK_FINISHED);
    const bool ended = WaitFor([&] { return finished.count() == 1; });
    // Reset before the assertion, which would leave the test on failure. The flag is static and
    // would otherwise stay set and deny an uploader to later tests.
    FakeUploader::unavailable = false;
    ASSERT_TRUE(ended);
    // No start is announced for an upload that never began, yet taskFinished has fired and the
    // running count is back at 0. The row shows the plain end of a conversion, with no failure
    // button.
    EXPECT_EQ(started.count(), 0);
    EXPECT_EQ(m_queue->runningCount(), 0);
    auto* bar = Child<QProgressBar>("pgBarOutPutItemConvert");
    EXPECT_TRUE(bar->isEnabled());
    EXPECT_EQ(bar->text(), "100%");
    EXPECT_EQ(bar->toolTip(), "Conversion succeed");
    EXPECT_TRUE(Child<QToolButton>("btnFailInfo")->isHidden());
}

TEST_F(TaskRow, NameEditorEditsOnlyAfterALeftDoubleClick)
{
    m_row->show();
    auto* name = Child<VMOutputTaskNameEdt>("ledtOutputItemName");
    QSignalSpy begun(name, &VMOutputTaskNameEdt::signal_reNameTaskItem);
    QSignalSpy ended(name, &VMOutputTaskNameEdt::signal_reNameTaskItemFinished);
    // The right button comes first, while the field is still closed, so an edit begun by mistake
    // would show in the count and in the focus policy.
    QTest::mouseDClick(name, Qt::RightButton);
    EXPECT_EQ(begun.count(), 0);
    EXPECT_EQ(name->focusPolicy(), Qt::NoFocus);
    QTest::mouseDClick(name, Qt::LeftButton);
    EXPECT_EQ(begun.count(), 1);
    EXPECT_EQ(name->focusPolicy(), Qt::ClickFocus);
    // A widget has keyboard focus only inside the active window, so the row is made active before
    // the field is given focus. Without it hasFocus() could stay false and the Return key would
    // prove nothing.
    QApplication::setActiveWindow(m_row.get());
    name->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(name->hasFocus());
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_EQ(ended.count(), 1);
    // Ending the edit takes the focus policy back to NoFocus, so the next single click doesn't
    // open the field again.
    EXPECT_EQ(name->focusPolicy(), Qt::NoFocus);
}

TEST_F(TaskRow, RightPressAsksForTheMenuOnly)
{
    m_row->show();
    QSignalSpy menu(m_row.get(), &VMOutputTaskItem::signal_showRightMenu);
    // The row is itself a tool button, so its own pressed signal is watched: a right press must
    // not count as pressing the row.
    QSignalSpy pressed(m_row.get(), &QToolButton::pressed);
    QTest::mousePress(m_row.get(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    EXPECT_EQ(menu.count(), 1);
    // The menu position is the second argument and must be in screen coordinates, not in those of
    // the row.
    EXPECT_EQ(menu.at(0).at(1).toPoint(), m_row->mapToGlobal(QPoint(5, 5)));
    EXPECT_EQ(pressed.count(), 0);
    // Pairs the press with a release, so no button is left held down for what runs afterwards.
    QTest::mouseRelease(m_row.get(), Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
}

// A name longer than its field shows its start, cut at the end: a name of
// letters followed by dots fills the field with ink like a name of letters
// only, never like one of dots.
TEST_F(TaskRow, LongNameShowsItsStart)
{
    m_row->resize(420, 56);
    m_row->show();
    auto* name = Child<VMOutputTaskNameEdt>("ledtOutputItemName");
    // Measures how much of the field is written on: the pixels that don't have the most frequent
    // colour, which is taken to be the background. In a field of 1000 pixels with 900 of one
    // colour the result is 100. The figure depends on font and style, so only results of this
    // function are compared with each other.
    auto ink = [&](const QString& text) {
        m_row->setOutputTaskItemName(text);
        // Runs the event loop briefly so the new name is laid out before the field is grabbed.
        QTest::qWait(20);
        const QImage image = name->grab().toImage();
        QHash<QRgb, int> counts;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                ++counts[image.pixel(x, y)];
        int most = 0;
        for (int n : counts)
            most = std::max(most, n);
        return image.width() * image.height() - most;
    };
    const int wide = ink(QString(80, 'W'));
    const int narrow = ink(QString(80, '.'));
    const int mixed = ink(QString(40, 'W') + QString(60, '.'));
    // A condition for the next check: the halfway mark separates the two only if a field of W is
    // much darker than one of dots.
    ASSERT_GT(wide, 2 * narrow);
    // The mixed name has 40 letters and then 60 dots. Cut at its end, it shows letters and lies
    // near wide; scrolled to its end, it would show dots and lie near narrow.
    EXPECT_GT(mixed, (wide + narrow) / 2) << "the start of the name is shown";
    EXPECT_EQ(name->toolTip(), QString(40, 'W') + QString(60, '.') + m_task->GetDstFileExt());
}

// A failure is kept as what failed and put into words when it is shown: one
// made while the program spoke German reads in Chinese once the user has
// switched, in the box the failure button opens and in the button's tip.
TEST_F(TaskRow, FailureTextsFollowTheLanguageTheyAreShownIn)
{
    struct Case
    {
        const char* name;
        const char* source; // the words, as the row's own translations hold them
        const char* comment;
        // Brings the row into this failure. It runs after SetUp and with the German translator
        // installed.
        std::function<void()> fail;
    };
    // Writes the finished state and returns without waiting, so each case waits for whatever it
    // needs next.
    auto finishUpload = [this] {
        m_row->setIProfile(m_profile.get());
        Start();
        m_record.SetPercent(100);
        m_record.SetState(Moorland::CONVERT_TASK_FINISHED);
    };
    // The three ways in differ: without a login host the row fails with no uploader made, the
    // timeout is reported through the uploader's callback, and the last is a failed conversion
    // with no upload profile at all.
    const Case cases[] = {
        {"no upload service", "The file was not uploaded: no upload service is configured.", nullptr,
         [&] {
             Settings()->SetInfoValue("YoutubeLoginHost", QString());
             finishUpload();
         }},
        {"upload timed out", "Connection timeout", "连接超时",
         [&] {
             const int before = FakeUploader::made;
             finishUpload();
             // The counter is tested first, so last is looked at only once this task's uploader
             // exists. A failed ASSERT_TRUE leaves just the lambda, not the test.
             ASSERT_TRUE(WaitFor([&] { return FakeUploader::made == before + 1 && FakeUploader::last->callback; }));
             FakeUploadTask task;
             FakeUploader::last->callback->OnUploadTaskFailed(&task, IYoutubeUpload::UPLOAD_TIMEOUT);
         }},
        {"conversion failed", "Output task failed,please send the following log file to us<br><br> %1",
         "输出任务失败，请将以下日志文件发送给我们",
         [this] {
             Start();
             m_record.SetState(Moorland::CONVERT_TASK_FAILED);
         }},
    };
    QTranslator german, chinese;
    ASSERT_TRUE(german.load(QStringLiteral(FABLECUT_BIN_DIR "/language/fablecut_de_DE.qm")));
    ASSERT_TRUE(chinese.load(QStringLiteral(FABLECUT_BIN_DIR "/language/fablecut_zh_CN.qm")));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        m_row->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_row.get()));
        // Installed before the failure is made. If the row stored finished words, they would be
        // German and the Chinese round below would fail.
        QCoreApplication::installTranslator(&german);
        c.fail();
        auto* info = Child<QToolButton>("btnFailInfo");
        ASSERT_TRUE(WaitFor([&] { return info->isVisible(); }));
        // The first round finds German already installed. The second swaps the translators without
        // touching the failure, so a changed text can come only from wording it again.
        for (QTranslator* language : {&german, &chinese}) {
            if (language == &chinese) {
                QCoreApplication::removeTranslator(&german);
                QCoreApplication::installTranslator(&chinese);
                // Lets the language change events reach the widgets, so the button's tip can be
                // renewed.
                QTest::qWait(10);
            }
            // Asks the translation file directly, by context, source and comment. An empty answer
            // means the entry is missing, which would otherwise turn the startsWith checks below
            // into checks that always pass.
            const QString words = language->translate("VMOutputTaskItem", c.source, c.comment);
            ASSERT_FALSE(words.isEmpty()) << "no translation";
            // The words up to the first percent sign or tag, since the row replaces %1 with a
            // path. Of the English "...log file to us<br><br> %1" this would leave the text up to
            // "to us".
            const QString shown = words.section('%', 0, 0).section('<', 0, 0);
            EXPECT_TRUE(m_row->failureMessage().startsWith(shown)) << m_row->failureMessage().toStdString();
            // In place before the click, so it catches the box the click opens.
            GuiTest::BoxWatcher box;
            QTest::mouseClick(info, Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] { return !box.texts.isEmpty(); }));
            EXPECT_TRUE(box.texts.front().startsWith(shown)) << box.texts.front().toStdString();
            // The button's tip gives the box's reason in the same language.
            EXPECT_EQ(info->toolTip(), m_row->failureMessage());
            EXPECT_TRUE(info->toolTip().startsWith(shown)) << info->toolTip().toStdString();
        }
        // Takes the last language away, so the next case and the next test begin in English.
        QCoreApplication::removeTranslator(&chinese);
        Settings()->SetInfoValue("YoutubeLoginHost", "127.0.0.1");
        TearDown();
    }
}

// What a lossless task's output can't keep is kept as kinds and figures and
// reads in the user's language, the names in it as the media layer gave them.
TEST_F(TaskRow, LosslessNoticesReadInTheUsersLanguage)
{
    QTranslator german, chinese;
    ASSERT_TRUE(german.load(QStringLiteral(FABLECUT_BIN_DIR "/language/fablecut_de_DE.qm")));
    ASSERT_TRUE(chinese.load(QStringLiteral(FABLECUT_BIN_DIR "/language/fablecut_zh_CN.qm")));
    // Two notices with different containers, to tell apart a single notice from a list: several
    // are joined by a line break in the order given, and each keeps its own container.
    Moorland::LosslessNotice turnNote;
    turnNote.kind = Moorland::LosslessNoticeKind::TurnKeptAsTag;
    turnNote.container = "MKV";
    Moorland::LosslessNotice soundNote;
    soundNote.kind = Moorland::LosslessNoticeKind::SoundLeftOut;
    soundNote.container = "M2TS";
    soundNote.codec = "vorbis";
    const QString turn = "MKV keeps the clip's turn only as a \"rotate\" tag, which other players don't read";
    const QString sound = "M2TS can't hold the Vorbis sound: it is left out";
    EXPECT_EQ(LosslessVerdictWords({turnNote}).toStdString(), turn.toStdString());
    EXPECT_EQ(LosslessVerdictWords({turnNote, soundNote}).toStdString(), (turn + "\n" + sound).toStdString());
    for (QTranslator* language : {&german, &chinese}) {
        QCoreApplication::installTranslator(language);
        const QString words = LosslessVerdictWords({turnNote});
        // A text without a translation falls back to the English source, so being different from
        // it proves that the language file has an entry.
        EXPECT_NE(words.toStdString(), turn.toStdString());
        EXPECT_TRUE(words.startsWith("MKV ")) << words.toStdString();
        EXPECT_TRUE(words.contains("rotate")) << words.toStdString();
        const QString left = LosslessVerdictWords({soundNote});
        EXPECT_NE(left.toStdString(), sound.toStdString());
        EXPECT_TRUE(left.contains("M2TS") && left.contains("Vorbis")) << left.toStdString();
        QCoreApplication::removeTranslator(language);
    }
}

namespace {

// A notice, and its words in English with the figures every language keeps.
struct NoticeCase
{
    Moorland::LosslessNoticeKind kind;
    const char* codec;
    const char* language;
    const char* clip;
    // A whole number read according to the kind: 90 is worded as "90 degrees" for a turn left out,
    // while 1490 is worded as "1.49 s" for sound that runs past its pictures.
    int32_t degrees;
    const char* english;
    // The parts that must stay the same in every translation, such as paths, container and codec
    // names. Words a language has its own form for, like "German" or "timecode", are left out, and
    // so is the 1.49 s.
    QStringList figures;
};

const NoticeCase* NoticeCases(size_t* count)
{
    // Static, so the pointer returned stays good after the call. The codes "ger" and "deu" must
    // both read as German, and a clip's path in the notice changes the sentence: "the other sound
    // track" becomes "the sound track ... of the clip".
    static const NoticeCase cases[] = {
        {Moorland::LosslessNoticeKind::OtherSoundLeftOut,
         "vorbis",
         "ger",
         "",
         0,
         "M2TS can't hold the other sound track Vorbis (German): it is left out",
         {"M2TS", "Vorbis"}},
        {Moorland::LosslessNoticeKind::OtherSoundLeftOut,
         "vorbis",
         "",
         "",
         0,
         "M2TS can't hold the other sound track Vorbis: it is left out",
         {"M2TS", "Vorbis"}},
        {Moorland::LosslessNoticeKind::SubtitlesLeftOut,
         "ass",
         "eng",
         "",
         0,
         "M2TS can't hold the ASS (English) subtitles: they are left out",
         {"M2TS", "ASS"}},
        {Moorland::LosslessNoticeKind::ChaptersLeftOut,
         "",
         "",
         "",
         0,
         "M2TS can't hold the chapters: they are left out",
         {"M2TS"}},
        {Moorland::LosslessNoticeKind::TurnLeftOut,
         "",
         "",
         "/clips/phone.mp4",
         90,
         "M2TS can't hold the turn of the clip /clips/phone.mp4 (90 degrees): it plays unturned",
         {"M2TS", "/clips/phone.mp4", "90"}},
        {Moorland::LosslessNoticeKind::JoinedTrackLeftOut,
         "vorbis",
         "ger",
         "/clips/two tracks.mkv",
         0,
         "The clip /clips/two tracks.mkv has the track Vorbis (German), which the first clip has no track for: it "
         "is left out",
         {"/clips/two tracks.mkv", "Vorbis"}},
        {Moorland::LosslessNoticeKind::AttachedFileLeftOut,
         "DejaVuSansMono.ttf",
         "",
         "/clips/styled cues.mkv",
         0,
         "M2TS can't hold the file DejaVuSansMono.ttf attached to the clip /clips/styled cues.mkv: it is left out",
         {"M2TS", "DejaVuSansMono.ttf", "/clips/styled cues.mkv"}},
        {Moorland::LosslessNoticeKind::DataTrackLeftOut,
         "gpmd",
         "",
         "",
         0,
         "M2TS can't hold the data track gpmd: it is left out",
         {"M2TS", "gpmd"}},
        {Moorland::LosslessNoticeKind::DataTrackLeftOut,
         "tmcd",
         "",
         "/clips/camera.mp4",
         0,
         "M2TS can't hold the data track timecode of the clip /clips/camera.mp4: it is left out",
         {"M2TS", "/clips/camera.mp4"}},
        // A join's clip whose sound runs on past its pictures.
        {Moorland::LosslessNoticeKind::SoundPastPicturesLeftOut,
         "",
         "",
         "/clips/long sound.mkv",
         1490,
         "The sound of the clip /clips/long sound.mkv runs 1.49 s past its pictures: the join goes on with the next "
         "clip where its pictures end, and that sound is left out",
         {"/clips/long sound.mkv"}},
        // A later clip of a join names its own tracks the container can't hold.
        {Moorland::LosslessNoticeKind::SubtitlesLeftOut,
         "subrip",
         "eng",
         "/clips/two tracks.mkv",
         0,
         "M2TS can't hold the SRT (English) subtitles of the clip /clips/two tracks.mkv: they are left out",
         {"M2TS", "SRT", "/clips/two tracks.mkv"}},
        {Moorland::LosslessNoticeKind::OtherSoundLeftOut,
         "vorbis",
         "deu",
         "/clips/two tracks.mkv",
         0,
         "M2TS can't hold the sound track Vorbis (German) of the clip /clips/two tracks.mkv: it is left out",
         {"M2TS", "Vorbis", "/clips/two tracks.mkv"}},
        // What a remux leaves out, whatever its container could hold.
        {Moorland::LosslessNoticeKind::RemuxPicturesLeftOut,
         "mjpeg",
         "",
         "",
         0,
         "The remux leaves out the picture track Motion JPEG",
         {"Motion JPEG"}},
        {Moorland::LosslessNoticeKind::RemuxSoundLeftOut,
         "aac",
         "deu",
         "",
         0,
         "The remux leaves out the sound track AAC (German)",
         {"AAC"}},
        {Moorland::LosslessNoticeKind::RemuxSubtitlesLeftOut,
         "hdmv_pgs_subtitle",
         "jpn",
         "",
         0,
         "The remux leaves out the PGS (Japanese) subtitles",
         {"PGS"}},
        {Moorland::LosslessNoticeKind::RemuxDataTrackLeftOut,
         "tmcd",
         "",
         "",
         0,
         "The remux leaves out the data track timecode",
         {}},
        {Moorland::LosslessNoticeKind::RemuxChaptersLeftOut, "", "", "", 0, "The remux leaves out the chapters", {}},
    };
    *count = std::size(cases);
    return cases;
}

} // namespace

// The notes that name a track's language, a clip or a turn carry those
// figures into every language's words.
TEST_F(TaskRow, LosslessNoticesKeepTheirFiguresInEveryLanguage)
{
    QTranslator german, chinese;
    ASSERT_TRUE(german.load(QStringLiteral(FABLECUT_BIN_DIR "/language/fablecut_de_DE.qm")));
    ASSERT_TRUE(chinese.load(QStringLiteral(FABLECUT_BIN_DIR "/language/fablecut_zh_CN.qm")));
    size_t count = 0;
    const NoticeCase* cases = NoticeCases(&count);
    for (size_t i = 0; i < count; ++i) {
        const NoticeCase& c = cases[i];
        Moorland::LosslessNotice note;
        note.kind = c.kind;
        note.container = "M2TS";
        note.codec = c.codec;
        note.language = c.language;
        note.clip = c.clip;
        note.degrees = c.degrees;
        // Checked with no translator installed, so this is the source text itself.
        EXPECT_EQ(LosslessVerdictWords({note}).toStdString(), c.english);
        for (QTranslator* language : {&german, &chinese}) {
            QCoreApplication::installTranslator(language);
            const QString words = LosslessVerdictWords({note});
            // Removed as soon as the words are made, so that only one language is ever installed
            // and the next English check isn't spoilt. The checks below work on the finished
            // string.
            QCoreApplication::removeTranslator(language);
            EXPECT_NE(words.toStdString(), c.english);
            for (const QString& figure : c.figures)
                EXPECT_TRUE(words.contains(figure)) << words.toStdString() << " lacks " << figure.toStdString();
        }
    }
}

// A track left out is named as a person knows it: its codec by its common
// name and its language in the shown language's own word; a code without
// words here stays as the file states it, and "und" states none.
TEST_F(TaskRow, LosslessNoticesNameCodecsAndLanguagesForAPerson)
{
    QTranslator german, chinese;
    ASSERT_TRUE(german.load(QStringLiteral(FABLECUT_BIN_DIR "/language/fablecut_de_DE.qm")));
    ASSERT_TRUE(chinese.load(QStringLiteral(FABLECUT_BIN_DIR "/language/fablecut_zh_CN.qm")));
    struct Case
    {
        const char* codec;
        const char* language;
        const char* english;
        const char* german;
        const char* chinese;
    };
    // Both "deu" and "ger" lead to the same word. Variants of a codec fold into one name,
    // pcm_s24le into PCM and adpcm_ima_qt into ADPCM. The last case has no words for either code,
    // so "atrac3 (tlh)" is the same in all three languages.
    const Case cases[] = {
        {"aac", "deu", "AAC (German)", "AAC (Deutsch)", "AAC (德语)"},
        {"ac3", "ger", "AC-3 (German)", "AC-3 (Deutsch)", "AC-3 (德语)"},
        {"pcm_s24le", "fre", "PCM (French)", "PCM (Französisch)", "PCM (法语)"},
        {"hdmv_pgs_subtitle", "jpn", "PGS (Japanese)", "PGS (Japanisch)", "PGS (日语)"},
        {"subrip", "und", "SRT", "SRT", "SRT"},
        {"opus", "", "Opus", "Opus", "Opus"},
        {"amr_nb", "eng", "AMR-NB (English)", "AMR-NB (Englisch)", "AMR-NB (英语)"},
        {"adpcm_ima_qt", "", "ADPCM", "ADPCM", "ADPCM"},
        {"atrac3", "tlh", "atrac3 (tlh)", "atrac3 (tlh)", "atrac3 (tlh)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + c.language);
        Moorland::LosslessNotice note;
        note.kind = Moorland::LosslessNoticeKind::OtherSoundLeftOut;
        note.container = "M2TS";
        note.codec = c.codec;
        note.language = c.language;
        // Only the track's name varies, so the English sentence is put together around it and
        // compared whole. For the translations just the name is looked for, whatever the sentence
        // around it.
        EXPECT_EQ(LosslessVerdictWords({note}).toStdString(),
                  std::string("M2TS can't hold the other sound track ") + c.english + ": it is left out");
        for (const auto& shown : {std::make_pair(&german, c.german), std::make_pair(&chinese, c.chinese)}) {
            QCoreApplication::installTranslator(shown.first);
            const QString words = LosslessVerdictWords({note});
            QCoreApplication::removeTranslator(shown.first);
            EXPECT_TRUE(words.contains(QString::fromUtf8(shown.second))) << words.toStdString();
        }
    }
}

// A join refusal is kept as the clip, the parameter and both values: the
// failure box words it in the language of the moment it is opened, each
// figure in it, the parameter in that language's words.
TEST_F(TaskRow, JoinRefusalsNameTheClipAndParameterInEveryLanguage)
{
    QTranslator german, chinese;
    ASSERT_TRUE(german.load(QStringLiteral(FABLECUT_BIN_DIR "/language/fablecut_de_DE.qm")));
    ASSERT_TRUE(chinese.load(QStringLiteral(FABLECUT_BIN_DIR "/language/fablecut_zh_CN.qm")));
    struct Case
    {
        LosslessJoinRefusal::Kind kind;
        Moorland::JoinFact parameter;
        const char* value;
        const char* firstValue;
        const char* english;
        const char* german;  // the parameter's words
        const char* chinese; // the parameter's words
    };
    // Each case gives the whole English text but only the parameter's words in the other two
    // languages, so a translator may reword the sentence without breaking the test.
    const Case cases[] = {
        {LosslessJoinRefusal::ParameterDiffers, Moorland::JoinFact::PictureSize, "640x240", "320x240",
         "The clip /clips/b 100%.mts can't be joined to the first clip /clips/a.mp4 without converting: its picture "
         "size is 640x240, where the first clip's is 320x240. Choose a profile that converts.",
         "Bildgröße", "画面尺寸"},
        {LosslessJoinRefusal::ParameterDiffers, Moorland::JoinFact::SoundSampleRate, "44100 Hz", "48000 Hz",
         "The clip /clips/b 100%.mts can't be joined to the first clip /clips/a.mp4 without converting: its sound "
         "sample rate is 44100 Hz, where the first clip's is 48000 Hz. Choose a profile that converts.",
         "Abtastrate", "音频采样率"},
        {LosslessJoinRefusal::ParameterDiffers, Moorland::JoinFact::PictureCodec, "hevc", "h264",
         "The clip /clips/b 100%.mts can't be joined to the first clip /clips/a.mp4 without converting: its picture "
         "codec is hevc, where the first clip's is h264. Choose a profile that converts.",
         "Bildcodec", "视频编码"},
        {LosslessJoinRefusal::ClipHasNoPictures, Moorland::JoinFact::None, "", "",
         "The clip /clips/b 100%.mts can't be joined to the first clip /clips/a.mp4 without converting: it has no "
         "picture stream. Choose a profile that converts.",
         "Bildstrom", "视频流"},
    };
    const QString start = "The conversion could not be started.<br>";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.english);
        SetUp();
        m_row->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_row.get()));
        LosslessJoinRefusal refusal;
        refusal.kind = c.kind;
        refusal.parameter = c.parameter;
        // The name holds a space and a percent sign and must come through the filling of the
        // sentence's placeholders unchanged.
        refusal.clip = "/clips/b 100%.mts";
        refusal.firstClip = "/clips/a.mp4";
        refusal.value = c.value;
        refusal.firstValue = c.firstValue;
        // Made while the program speaks English, as the task list does on a
        // refused start.
        m_row->giveUpForJoinRefusal(refusal);
        // This is what brings out the failure button; the refusal stored before it is what the
        // button explains.
        m_row->startConvertTaskFailed(false);
        auto* info = Child<QToolButton>("btnFailInfo");
        ASSERT_TRUE(WaitFor([&] { return info->isVisible(); }));
        // The message is rich text, with a line break tag after its first sentence, so the words
        // after it are compared in escaped form. Apostrophes aren't touched by toHtmlEscaped.
        EXPECT_EQ(m_row->failureMessage().toStdString(), (start + QString(c.english).toHtmlEscaped()).toStdString());
        for (QTranslator* language : {&german, &chinese}) {
            QCoreApplication::installTranslator(language);
            // A new watcher for each language, so its first text belongs to this opening of the
            // box and not to the one before.
            GuiTest::BoxWatcher box;
            QTest::mouseClick(info, Qt::LeftButton);
            ASSERT_TRUE(WaitFor([&] { return !box.texts.isEmpty(); }));
            QCoreApplication::removeTranslator(language);
            const QString shown = box.texts.front();
            // A piece of the English sentence still present would mean that the box had kept the
            // old words or that the translation is missing.
            EXPECT_FALSE(shown.contains("can't be joined")) << shown.toStdString();
            EXPECT_TRUE(shown.contains(language == &german ? c.german : c.chinese)) << shown.toStdString();
            for (const char* figure : {"/clips/b 100%.mts", "/clips/a.mp4", c.value, c.firstValue})
                EXPECT_TRUE(shown.contains(QString::fromUtf8(figure))) << shown.toStdString() << " lacks " << figure;
        }
        TearDown();
    }
}

// A long failure text, a join refusal in German, reads in its box without a
// scroll bar: the box grows with its text.
TEST_F(TaskRow, ALongFailureReadsWithoutAScrollBar)
{
    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(FABLECUT_BIN_DIR "/language/fablecut_de_DE.qm")));
    m_row->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_row.get()));
    LosslessJoinRefusal refusal;
    refusal.kind = LosslessJoinRefusal::ParameterDiffers;
    refusal.parameter = Moorland::JoinFact::SoundChannelCount;
    // Long paths together with the German sentence make the text long enough to need more room
    // than a box of modest size has.
    refusal.clip = "/media/weekend/camcorder/00012 evening by the lake.mts";
    refusal.firstClip = "/media/weekend/phone/VID_20260704_183012.mp4";
    refusal.value = "6";
    refusal.firstValue = "2";
    m_row->giveUpForJoinRefusal(refusal);
    m_row->startConvertTaskFailed(false);
    auto* info = Child<QToolButton>("btnFailInfo");
    ASSERT_TRUE(WaitFor([&] { return info->isVisible(); }));
    // Installed after the refusal was made, so the box words it in German when the click opens it.
    QCoreApplication::installTranslator(&german);
    int seen = 0;
    // Starts as true, so the test can't pass when no box was ever looked at.
    bool scrolls = true;
    QTimer look;
    // A repeating timer, since the moment the box appears isn't known. Ticks before it find
    // nothing and do no harm.
    look.setInterval(20);
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible() || !w->inherits("VRichMessageBox"))
                continue;
            auto* rich = w->findChild<QTextBrowser*>("edtRich");
            ++seen;
            // A scroll bar with a maximum above 0 has something to scroll, which means that part
            // of the text doesn't fit.
            scrolls = rich->isVisibleTo(w) && rich->verticalScrollBar()->maximum() > 0;
            // Closes the box from within its own event loop, which is what lets the click below
            // return. Once closed it is no longer visible, so a later tick passes it over.
            static_cast<QDialog*>(w)->accept();
        }
    });
    look.start();
    // Returns only after the timer has accepted the box, so the timer must already be running.
    QTest::mouseClick(info, Qt::LeftButton);
    look.stop();
    QCoreApplication::removeTranslator(&german);
    // Exactly one box must have been looked at: 0 would mean the click opened none, and 2 that a
    // second one came up.
    EXPECT_EQ(1, seen);
    EXPECT_FALSE(scrolls) << m_row->failureMessage().toStdString();
}
