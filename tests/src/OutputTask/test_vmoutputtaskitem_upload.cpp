// The output task queue uploading through the real uploader: a finished
// upload task sends its own destination file to a loopback HTTPS server of
// the test's own (certificates made with openssl), and the task's row shows
// how the upload ended.

#include "../MainPages/GuiTestApp.h"
#include "../../EventLoopWait.h"
#include "../YoutubeUpload/TestHttpsServer.h"

#include "AppConfigure/CAppFixedInfo.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "OutputTask/COutputTaskQueue.h"
#include "ConvertTaskInfo2.h"
#include "IProfile.h"
#include "OutputTask/cmmoutputtask.h"
#include "YoutubeUpload/CUploadAfterTask.h"
#include "YoutubeUpload/cyoutubeupload.h"
#include "OutputTask/vmoutputtaskitem.h"
#include "OutputTask/youtubeaccount.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProgressBar>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

// The two paths key both the server's prepared answers and its record of requests, so setDefault,
// enqueue and requestsFor must be given the same constant to speak of the same thing.
const QByteArray kLoginPath = "/youtube/accounts/ClientLogin";
const QByteArray kUploadPath = "/feeds/api/users/default/uploads";
// The first line ends in a bare \n and the others in \r\n, so whatever reads this answer meets
// both forms.
const QByteArray kLoginAnswer = "SID=sid\nAuth=tok-1\r\nYouTubeUser=someone\r\n";

// The static lambda runs once per process: first the application object, then the fixed infos,
// then the variable ones. The result is a singleton, so a value set by one test stays for the next
// until it is written again; SetUp therefore writes its values anew each time.
CAppVariableInfo* Settings()
{
    static CAppVariableInfo* settings = [] {
        GuiTest::App("test_vmoutputtaskitem_upload");
        CAppFixedInfo::GetInstance()->ReadInfos();
        CAppVariableInfo* s = CAppVariableInfo::GetInstance();
        s->ReadInfos();
        s->InitInfos();
        return s;
    }();
    return settings;
}

// Lets unique_ptr hand a profile back through Release() instead of delete.
struct ProfileReleaser
{
    void operator()(IProfile* p) const { p->Release(); }
};

// Builds the profile from inline XML. A failed load is recorded but the profile is still returned,
// so a bad text also shows up later, where SetUp asserts that the task counts as an upload task.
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

// The bytes between the file part's head and the closing boundary.
QByteArray FilePart(const RecordedRequest& r)
{
    // The boundary must be quoted and be the sole parameter. Anything else gives an empty result,
    // whose hash then differs from the file's.
    const QRegularExpression type("^multipart/related; boundary=\"([^\"]+)\"$");
    const QRegularExpressionMatch m = type.match(QString::fromLatin1(r.header("Content-Type")));
    if (!m.hasMatch())
        return QByteArray();
    const QByteArray boundary = m.captured(1).toLatin1();
    const QByteArray head =
        "--" + boundary + "\r\nContent-Type: video/mp4\r\nContent-Transfer-Encoding: binary\r\n\r\n";
    const QByteArray tail = "\r\n--" + boundary + "--\r\n";
    const int at = r.body.indexOf(head);
    if (at < 0 || !r.body.endsWith(tail))
        return QByteArray();
    const int from = at + head.size();
    // The length leaves out what precedes the data and the closing boundary. With the head found
    // at 100 and 90 bytes long, a tail of 20 and a body of 1000, the data starts at 190 and is
    // 1000 - 20 - 190 = 790 bytes long.
    return r.body.mid(from, r.body.size() - tail.size() - from);
}

// Holds one upload task with its queue, row and server. A test writes the destination, sets its
// spies, calls RunFinishedJob and then waits for the outcome. The fixture never deletes m_task:
// the task is handed to the queue, and the pointer is just cleared once the queue is gone.
class UploadRow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Settings();
        ASSERT_TRUE(m_dir.isValid());
        const TestCertificates& certs = TestCertificates::Get();
        // The server has to exist before the settings are written, since its port goes into them.
        m_server = std::make_unique<TestHttpsServer>(certs.trusted);
        m_server->setDefault(kLoginPath, ServerAnswer::Ok(kLoginAnswer));
        // This default answers uploads for which nothing was queued; an answer given to enqueue is
        // used first.
        m_server->setDefault(kUploadPath, ServerAnswer::Ok("<entry/>", 201));
        // The uploader's service: the loopback server only.
        CAppVariableInfo* s = Settings();
        // Login and upload go to the same host and port, so the path alone tells the two requests
        // apart.
        s->SetInfoValue(STR_APPVARINFO_YOUTUBE_LOGIN_HOST, "127.0.0.1");
        s->SetInfoValue(STR_APPVARINFO_YOUTUBE_UPLOAD_HOST, "127.0.0.1");
        s->SetInfoValue(STR_APPVARINFO_YOUTUBE_LOGIN_PORT, int(m_server->port()));
        s->SetInfoValue(STR_APPVARINFO_YOUTUBE_UPLOAD_PORT, int(m_server->port()));
        s->SetInfoValue(STR_APPVARINFO_YOUTUBE_CA_FILE, certs.caFile);
        s->SetInfoValue(STR_APPVARINFO_YOUTUBE_REQUEST_TIMEOUT, 30000);
        // The account as the upload settings panel stores it.
        s->SetInfoValue("YoutubeAccountInfo",
                        YoutubeAccount::Encode("someone@example.org", "secret", YoutubeAccount::AccountKey()));
        s->SetInfoValue("OutputPath", m_dir.path());

        // SetUp can run again on the same fixture, as the last test does, and the record would
        // then still say 100 percent and finished from the round before.
        std::memset(&m_record, 0, sizeof m_record);
        m_queue = std::make_unique<COutputTaskQueue>();
        m_task = new CMMOutputTask(nullptr, nullptr, nullptr);
        m_task->SetOutputDstName("holiday");
        m_task->SetAfterAction(MakeUploadAfterTask());
        m_queue->append(m_task);
        m_row = std::make_unique<VMOutputTaskItem>(m_task, m_queue.get());
        // The row gets a bare pointer while m_profile keeps ownership, so the profile has to stay
        // until the row is gone.
        m_profile = UploadProfile();
        m_row->setIProfile(m_profile.get());
        ASSERT_TRUE(m_task->IsYoutubeTask());
        ASSERT_TRUE(m_task->GetUploadtoYoutube());
        // The tests ask isVisible() of the row's children, which is true only while the row itself
        // is shown.
        m_row->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_row.get()));
    }
    // The row goes first because it was given pointers to the task and the queue; the server goes
    // last, so the queue is never left without its peer. A second call finds null pointers and
    // does nothing.
    void TearDown() override
    {
        m_row.reset();
        m_queue.reset();
        m_task = nullptr;
        m_server.reset();
    }

    // The file the finished job wrote: where the task's own destination is.
    QString Destination() const
    {
        // Without a path of its own the task's file is taken to be the row's item name in the
        // temporary directory, which SetUp also set as OutputPath.
        const QString own = m_task->GetTaskDstFilePath();
        return own.isEmpty() ? QDir(m_dir.path()).filePath(m_row->getOutputTaskItemName()) : own;
    }
    // The fixed seed gives the same bytes on each run, so a failure can be repeated.
    QByteArray WriteDestination(int size)
    {
        QByteArray data(size, '\0');
        QRandomGenerator random(7);
        for (char& c : data)
            c = char(random.generate() & 0xff);
        QFile f(Destination());
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXPECT_EQ(f.write(data), data.size());
        f.close();
        return data;
    }
    // Starts the task on the job record and lets the job finish.
    void RunFinishedJob()
    {
        // The record is lent by address and filled in last, after the queue follows the task and
        // the row shows it running. The percentage is set before the state, so whoever finds the
        // job finished also finds 100.
        m_task->SetBaseConvertTaskInfo(&m_record);
        m_queue->follow(m_task);
        m_row->setConvertStart(true);
        m_row->setBtnStartConvertVisible(true);
        m_record.SetPercent(100);
        m_record.SetState(Moorland::CONVERT_TASK_FINISHED);
    }
    // Runs the event loop until `done`, however long a busy machine takes;
    // after `patienceMs` one line on stderr names the waiting call site.
    template <typename F>
    static bool WaitFor(F done, int patienceMs = 60000, const char* file = __builtin_FILE(),
                        int line = __builtin_LINE())
    {
        // The defaults for file and line are evaluated at the caller, so they name the test's line
        // and not this one.
        return EventLoop::QWaitFor(done, patienceMs, file, line);
    }
    // Looked up on each call, because SetUp may have replaced the row since the last one.
    QProgressBar* Bar() { return m_row->findChild<QProgressBar*>("pgBarOutPutItemConvert"); }
    QToolButton* FailInfo() { return m_row->findChild<QToolButton*>("btnFailInfo"); }

    // Members are destroyed in reverse order, so the row goes before the profile, the queue and
    // the record it depends on, even without TearDown.
    QTemporaryDir m_dir;
    std::unique_ptr<TestHttpsServer> m_server;
    Moorland::ConvertTaskInfo2 m_record;
    std::unique_ptr<COutputTaskQueue> m_queue;
    CMMOutputTask* m_task = nullptr;
    std::unique_ptr<IProfile, ProfileReleaser> m_profile;
    std::unique_ptr<VMOutputTaskItem> m_row;
};

} // namespace

TEST_F(UploadRow, FinishedUploadTaskPostsItsOwnDestinationAndShowsSuccess)
{
    // 204813 bytes is no multiple of 1024, so a sender working in such blocks must also deliver a
    // short last one.
    const QByteArray content = WriteDestination(200 * 1024 + 13);
    // The spies must be in place before the job finishes, as they don't count earlier signals.
    QSignalSpy over(m_queue.get(), &COutputTaskQueue::uploadSucceeded);
    QSignalSpy failed(m_queue.get(), &COutputTaskQueue::uploadFailed);
    RunFinishedJob();
    ASSERT_TRUE(WaitFor([&] { return Bar()->toolTip() == "Upload succeed"; }))
        << Bar()->toolTip().toStdString() << " / " << m_row->failureMessage().toStdString();
    EXPECT_TRUE(Bar()->isVisible());
    EXPECT_TRUE(FailInfo()->isHidden());
    EXPECT_EQ(over.count(), 1);
    EXPECT_EQ(failed.count(), 0);
    EXPECT_EQ(m_queue->runningCount(), 0);

    ASSERT_EQ(m_server->requestsFor(kLoginPath).size(), 1);
    const QList<RecordedRequest> uploads = m_server->requestsFor(kUploadPath);
    ASSERT_EQ(uploads.size(), 1);
    const RecordedRequest& r = uploads[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.header("Slug"), m_row->getOutputTaskItemName().toUtf8());
    QFile own(Destination());
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    // Two comparisons: the file on disk is still what was written, and the part sent equals that
    // file. Hashes keep a failure's output short.
    const QByteArray ownHash = QCryptographicHash::hash(own.readAll(), QCryptographicHash::Sha256);
    EXPECT_EQ(QCryptographicHash::hash(content, QCryptographicHash::Sha256), ownHash);
    EXPECT_EQ(QCryptographicHash::hash(FilePart(r), QCryptographicHash::Sha256).toHex(), ownHash.toHex());
    // Nothing more is sent afterwards.
    QTest::qWait(1500);
    EXPECT_EQ(m_server->requestsFor(kUploadPath).size(), 1);
    EXPECT_EQ(over.count(), 1);
}

TEST_F(UploadRow, RefusedUploadShowsTheFailure)
{
    // One refusal is queued. A second attempt would meet the default 201 and show up in the
    // request count below.
    m_server->enqueue(kUploadPath, ServerAnswer::Ok("no uploads here", 405));
    WriteDestination(64 * 1024);
    QSignalSpy over(m_queue.get(), &COutputTaskQueue::uploadFailed);
    RunFinishedJob();
    ASSERT_TRUE(WaitFor([&] { return over.count() > 0; })) << Bar()->toolTip().toStdString();
    EXPECT_EQ(m_queue->runningCount(), 0);
    EXPECT_EQ(over.count(), 1);
    EXPECT_TRUE(FailInfo()->isVisible());
    // The conversion still shows finished; the upload's failure beside it.
    EXPECT_TRUE(Bar()->isVisible());
    EXPECT_EQ(Bar()->text(), "100%");
    EXPECT_EQ(Bar()->toolTip(), "Conversion succeed");
    EXPECT_EQ(FailInfo()->toolTip(), m_row->failureMessage()) << "the tip gives the box's reason";
    EXPECT_EQ(m_server->requestsFor(kUploadPath).size(), 1);
    // Nothing more is sent afterwards.
    QTest::qWait(1500);
    EXPECT_EQ(m_server->requestsFor(kUploadPath).size(), 1);
    EXPECT_EQ(over.count(), 1);
}

// An upload that cannot begin says why, before anything is sent: no service
// to send to, or no account to log in with. With both it goes out.
TEST_F(UploadRow, AnUploadThatCannotBeginSaysWhy)
{
    // With both missing, the expected text is the one about the service, so that check has to come
    // before the account's.
    struct Case
    {
        const char* what;
        bool service;
        bool account;
        const char* told; // empty: the upload goes out
    } cases[] = {
        {"no service", false, true, "no upload service is configured"},
        {"no account", true, false, "enter an account"},
        {"neither", false, false, "no upload service is configured"},
        {"both", true, true, ""},
    };
    const QString account = YoutubeAccount::Encode("someone@example.org", "secret", YoutubeAccount::AccountKey());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh server, queue and row, so requests and signals of one case can't
        // count in the next.
        TearDown();
        SetUp();
        CAppVariableInfo* s = Settings();
        // These must follow SetUp, which has just written working values, and precede the finished
        // job that starts the upload.
        s->SetInfoValue(STR_APPVARINFO_YOUTUBE_LOGIN_HOST, c.service ? "127.0.0.1" : "");
        s->SetInfoValue(STR_APPVARINFO_YOUTUBE_UPLOAD_HOST, c.service ? "127.0.0.1" : "");
        s->SetInfoValue("YoutubeAccountInfo", c.account ? account : QString());
        WriteDestination(16 * 1024);
        QSignalSpy failed(m_queue.get(), &COutputTaskQueue::uploadFailed);
        QSignalSpy over(m_queue.get(), &COutputTaskQueue::uploadSucceeded);
        RunFinishedJob();
        // Waiting for either signal lets a wrong outcome end the wait too and be reported by the
        // checks below.
        ASSERT_TRUE(WaitFor([&] { return failed.count() + over.count() > 0; }));
        if (*c.told) {
            EXPECT_EQ(failed.count(), 1);
            EXPECT_TRUE(m_row->failureMessage().contains(c.told)) << m_row->failureMessage().toStdString();
            EXPECT_TRUE(FailInfo()->isVisible());
            EXPECT_TRUE(m_server->requestsFor(kLoginPath).isEmpty()) << "nothing was sent";
        } else {
            EXPECT_EQ(over.count(), 1) << m_row->failureMessage().toStdString();
        }
        // The count may drop after the signal, so it is waited for before the next round takes the
        // queue down.
        EXPECT_TRUE(WaitFor([&] { return m_queue->runningCount() == 0; }, 60000));
    }
}
