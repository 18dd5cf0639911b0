// The uploader against a loopback HTTPS server of the test's own: start
// checks, the login form, the upload request and its streamed body, result
// numbers, the watchdog, task sequences, continue, cancel and free.

#include "Basilvo/Basilvo.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "TestHttpsServer.h"
#include "YoutubeUploadTestKit.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

// Mixes both line endings on purpose. The token is accepted only together with a YouTubeUser line,
// so shortening this answer would make the logins fail.
const QByteArray kLoginAnswer = "SID=sid\nAuth=tok-1\r\nYouTubeUser=someone\r\n";

// Port 0 lets the system pick a free port. The number has to be read while the probe still
// listens, since serverPort() gives 0 after close(). With nobody listening there, a connection is
// refused at once instead of timing out.
quint16 ClosedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

// The members are public because the scenario lambdas in the result table reach them through an
// Upload reference, which protected access would not allow from the derived test classes.
class Upload : public ::testing::Test
{
public:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        server = MakeServer(certs.trusted);
        // The settings are global to the process, so each test writes them anew; otherwise the
        // port, CA file or short time-out of an earlier test would still be in force.
        ConfigureService(server->port(), server->port(), certs.caFile);
    }

    // With nothing queued, every login and upload succeeds. Tests script a failure by queueing an
    // answer in front of these defaults, and once the queue is used up the defaults apply again.
    std::unique_ptr<TestHttpsServer> MakeServer(const TlsIdentity& identity)
    {
        std::unique_ptr<TestHttpsServer> s(new TestHttpsServer(identity));
        s->setDefault(kLoginPath, ServerAnswer::Ok(kLoginAnswer));
        s->setDefault(kUploadPath, ServerAnswer::Ok("<entry/>", 201));
        return s;
    }

    // Using a name twice in one test overwrites the file, which is why the folder listings at the
    // end of several tests still show one entry.
    QString Source(const QString& name, qint64 size = 4096, quint32 seed = 1)
    {
        const QString path = dir.filePath(name);
        WriteSource(path, size, seed);
        return path;
    }

    // Starts and waits until `last` was reported.
    void Run(IYoutubeUpload* up, Recorder& rec, const QString& last, int ms = 60000)
    {
        // The wait looks through all events recorded so far. If `last` is already among them it
        // ends at once, so a second run with the same recorder needs its events cleared first.
        up->StartUpload();
        EXPECT_TRUE(WaitUntil([&]() { return rec.Has(last); }, ms)) << rec.events.join(" | ").toStdString();
    }

    const TestCertificates& certs = TestCertificates::Get();
    QTemporaryDir dir;
    std::unique_ptr<TestHttpsServer> server;
};

// Start is refused with the first check that fails: account (4), then client ID (3), then tasks
// (2). The rows leave several things wrong at once to prove the order: with no account and no
// tasks the answer is 4, and with an empty client ID and no tasks it is 3.
TEST_F(Upload, StartChecksInTheirOrder)
{
    struct Case
    {
        const char* user;
        const char* password;
        const char* client;
        int tasks;
        int reason;
    } cases[] = {
        {"", "", "FC", 0, 4},                                                // account before tasks
        {"u", "", "FC", 1, 4},  {"", "p", "FC", 1, 4}, {"u", "p", "", 0, 3}, // client before tasks
        {"u", "p", "FC", 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.reason));
        Recorder rec;
        UploaderPtr up(CreateYoutubeUploader());
        rec.up = up.get();
        up->SetCallBack(&rec);
        up->SetYoutubeAcccountInfo(c.user, c.password);
        up->SetClientID(c.client);
        up->SetDevKey("");
        for (int i = 0; i < c.tasks; ++i)
            AddTask(up.get(), Source("a.mp4"));
        Run(up.get(), rec, QString("init %1").arg(c.reason));
        // Comparing the whole list, not just looking for the event, shows that a refused start
        // reports once and is not followed by a completed or cancelled event.
        EXPECT_EQ(rec.events, QStringList(QString("init %1").arg(c.reason)));
        // The exception code is the same in all five cases; it says that the start was refused,
        // while the event carries the reason.
        EXPECT_EQ(GetQuentaException()->GetExceptionCode(), 10021015);
        EXPECT_FALSE(Impl(up.get())->isRunning());
        EXPECT_EQ(up->CurrentTaskIndex(), -1);
    }
    EXPECT_EQ(server->requests().size(), 0);

    // Null texts are refused and change nothing.
    UploaderPtr up(CreateYoutubeUploader());
    EXPECT_TRUE(up->Init());
    EXPECT_FALSE(up->SetYoutubeAcccountInfo(nullptr, "p"));
    EXPECT_EQ(GetQuentaException()->GetExceptionCode(), 10021003);
    EXPECT_FALSE(up->SetClientID(nullptr));
    EXPECT_FALSE(up->SetDevKey(nullptr));
    int other = 0;
    // The address of a plain int stands for a task the uploader never made. It must be looked up
    // by comparing pointers only, as reading through it would be undefined behaviour.
    EXPECT_EQ(up->IndexofTask(reinterpret_cast<IYoutubeUploadTask*>(&other)), -1);
    EXPECT_EQ(up->UploadTasksCount(), 0);
}

TEST_F(Upload, LoginFormAndUploadRequestOnTheWire)
{
    // The developer key is in the settings only while the uploader is made and is blanked right
    // after. The request further down still carries dev-key-1, so the key is taken at creation and
    // later changes to the setting don't reach an existing uploader.
    CAppVariableInfo::GetInstance()->SetInfoValue(STR_APPVARINFO_YOUTUBE_DEV_KEY, "dev-key-1");
    const QString path = Source("clip.mp4", 300 * 1024 + 17, 3);
    QFile sourceFile(path);
    sourceFile.open(QIODevice::ReadOnly);
    const QByteArray content = sourceFile.readAll();

    Recorder rec;
    // The user name holds the characters that would break a form apart (&, =, +, space), the
    // password a two-byte UTF-8 letter, the unreserved marks -._~ and a slash.
    UploaderPtr up = MakeUploader(rec, "a&b=c+d e", "p\xC3\xA4-._~/");
    CAppVariableInfo::GetInstance()->SetInfoValue(STR_APPVARINFO_YOUTUBE_DEV_KEY, "");
    AddTask(up.get(), path);
    Run(up.get(), rec, "completed");
    EXPECT_EQ(rec.events, QStringList({"ok 0", "completed"}));
    EXPECT_FALSE(rec.offThread);

    const QList<RecordedRequest> logins = server->requestsFor(kLoginPath);
    ASSERT_EQ(logins.size(), 1);
    EXPECT_EQ(logins[0].method, "POST");
    EXPECT_EQ(logins[0].header("Content-Type"), "application/x-www-form-urlencoded");
    // Expected encoding: a space becomes %20 and not +, a literal + becomes %2B, the UTF-8 letter
    // goes out byte by byte as %C3%A4, -._~ stay as they are and / becomes %2F.
    EXPECT_EQ(logins[0].body, "Email=a%26b%3Dc%2Bd%20e&Passwd=p%C3%A4-._~%2F&service=youtube&source=FC-EDITOR-1");

    const QList<RecordedRequest> uploads = server->requestsFor(kUploadPath);
    ASSERT_EQ(uploads.size(), 1);
    const RecordedRequest& r = uploads[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_TRUE(r.complete);
    EXPECT_EQ(r.header("Authorization"), "GoogleLogin auth=tok-1");
    EXPECT_EQ(r.header("GData-Version"), "2");
    EXPECT_EQ(r.header("X-GData-Key"), "key=dev-key-1");
    EXPECT_EQ(r.header("Slug"), "clip.mp4");
    EXPECT_EQ(r.header("Host"), "127.0.0.1:" + QByteArray::number(server->port()));
    EXPECT_EQ(r.headerCount("Host"), 1);
    // The announced length covers the whole multipart body, so the framing around the file has to
    // be counted before the first byte is sent.
    EXPECT_EQ(r.header("Content-Length").toLongLong(), r.bodySize);

    // The boundary differs from request to request, so it is captured here and the expected part
    // headers are built from it. Its alphabet is the digits and lower-case letters without x.
    const QRegularExpression type("^multipart/related; boundary=\"([0-9a-wyz]{8})\"$");
    const QRegularExpressionMatch m = type.match(QString::fromLatin1(r.header("Content-Type")));
    ASSERT_TRUE(m.hasMatch()) << r.header("Content-Type").toStdString();
    const QByteArray boundary = m.captured(1).toLatin1();
    EXPECT_TRUE(r.body.startsWith("--" + boundary + "\r\nContent-Type: application/atom+xml; charset=UTF-8\r\n"));
    const QByteArray partHead =
        "--" + boundary + "\r\nContent-Type: video/mp4\r\nContent-Transfer-Encoding: binary\r\n\r\n";
    const int fileAt = r.body.indexOf(partHead);
    ASSERT_GT(fileAt, 0);
    // From the video part's header to the end, the body must be the file byte for byte and then
    // the closing boundary. This works on the recorded body because 307217 bytes plus framing stay
    // below the server's default keep limit of 16 MiB; a larger file would be recorded cut off.
    EXPECT_EQ(r.body.mid(fileAt + partHead.size()), content + "\r\n--" + boundary + "--\r\n");

    // Progress: on the owner's thread, never backwards, up to the total.
    ASSERT_FALSE(rec.progress.isEmpty());
    for (int i = 1; i < rec.progress.size(); ++i)
        EXPECT_LE(rec.progress[i - 1].first, rec.progress[i].first);
    // Progress counts the bytes of the whole request body, XML part and boundaries included, so
    // the total is larger than the file.
    EXPECT_EQ(rec.progress.last().first, r.bodySize);
    EXPECT_EQ(rec.progress.last().second, r.bodySize);

    // The completed event can arrive before the thread has ended, hence the separate wait. The
    // folder is listed after that, and must hold nothing but the source: the streamed body leaves
    // no file beside it.
    EXPECT_TRUE(WaitUntil([&]() { return Impl(up.get())->isFinished(); }));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList("clip.mp4"));
}

// Each way a request can end, and the number the owner is told.
TEST_F(Upload, ResultNumbersAsTable)
{
    // `arrange` runs after the default server and settings are in place and may change either; it
    // gets the server's pointer by reference so that it can replace the server. `uploadsStarted`
    // of 0 means that no upload request may arrive at all, any other value is a lower bound.
    struct Case
    {
        const char* name;
        std::function<void(Upload&, std::unique_ptr<TestHttpsServer>&)> arrange;
        int reason;
        int uploadsStarted;
        qint64 fileSize;
    };
    // The same trouble can have different numbers in the two phases: a closed port is 8 at login
    // but 9 at upload, and status 405 is 4 at login but 12 at upload. A login refused with 401 or
    // 403, or answered without a usable token, is also 4, while a 500 is 12.
    const Case cases[] = {
        {"login 401",
         [](Upload&, auto& s) { s->enqueue(kLoginPath, ServerAnswer::Ok("Error=BadAuthentication\n", 401)); }, 4, 0,
         4096},
        {"login 403",
         [](Upload&, auto& s) { s->enqueue(kLoginPath, ServerAnswer::Ok("Error=BadAuthentication\n", 403)); }, 4, 0,
         4096},
        {"login 405", [](Upload&, auto& s) { s->enqueue(kLoginPath, ServerAnswer::Ok("", 405)); }, 4, 0, 4096},
        {"login without YouTubeUser", [](Upload&, auto& s) { s->enqueue(kLoginPath, ServerAnswer::Ok("Auth=abc\n")); },
         4, 0, 4096},
        {"login with empty answer", [](Upload&, auto& s) { s->enqueue(kLoginPath, ServerAnswer::Ok("")); }, 4, 0, 4096},
        {"login 500", [](Upload&, auto& s) { s->enqueue(kLoginPath, ServerAnswer::Ok("", 500)); }, 12, 0, 4096},
        {"login port closed",
         [](Upload&, auto& s) { ConfigureService(ClosedPort(), s->port(), TestCertificates::Get().caFile); }, 8, 0,
         4096},
        // A login that is never answered is a time-out whenever the watchdog
        // ends it, so its limit is short.
        {"login stalls",
         [](Upload&, auto& s) {
             s->enqueue(kLoginPath, ServerAnswer::Hang());
             ConfigureService(s->port(), s->port(), TestCertificates::Get().caFile, 1000);
         },
         8, 0, 4096},
        {"untrusted certificate",
         [](Upload& t, auto& s) {
             // The replacement listens on a port of its own, so the settings must be written again
             // after it is made. This certificate is made out for the right host but is not in the
             // CA file.
             s = t.MakeServer(TestCertificates::Get().untrusted);
             ConfigureService(s->port(), s->port(), TestCertificates::Get().caFile);
         },
         11, 0, 4096},
        {"certificate of another host",
         [](Upload& t, auto& s) {
             // The opposite of the case before: the CA file vouches for this certificate, so only
             // the host name check can turn it down.
             s = t.MakeServer(TestCertificates::Get().otherHost);
             ConfigureService(s->port(), s->port(), TestCertificates::Get().caFile);
         },
         11, 0, 4096},
        {"configured CA file holds no certificate",
         [](Upload& t, auto& s) { ConfigureService(s->port(), s->port(), t.dir.filePath("missing-ca.pem")); }, 11, 0,
         4096},
        {"no login host configured",
         [](Upload&, auto& s) { ConfigureService(s->port(), s->port(), TestCertificates::Get().caFile, 12000, ""); }, 7,
         0, 4096},
        {"upload 405", [](Upload&, auto& s) { s->enqueue(kUploadPath, ServerAnswer::Ok("no uploads here", 405)); }, 12,
         1, 4096},
        {"upload port closed",
         [](Upload&, auto& s) { ConfigureService(s->port(), ClosedPort(), TestCertificates::Get().caFile); }, 9, 0,
         4096},
        {"upload connection closed mid-body",
         [](Upload&, auto& s) { s->setDefault(kUploadPath, ServerAnswer::Close(1000)); }, 10, 1, 256 * 1024},
        {"upload stalls mid-body",
         [](Upload&, auto& s) {
             // The server stops reading after 64 KiB of a 48 MiB body, so the upload gets stuck
             // part way and the 5 second limit has to end it. The answer is set as the default,
             // not queued, so that a repeated request would meet the same stall; that is also why
             // the count below is a lower bound.
             s->setDefault(kUploadPath, ServerAnswer::Hang(64 * 1024));
             ConfigureService(s->port(), s->port(), TestCertificates::Get().caFile, 5000);
         },
         8, 1, 48 * 1024 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new server, so that queued answers, changed defaults and request counts
        // don't carry over to the next one.
        server = MakeServer(certs.trusted);
        ConfigureService(server->port(), server->port(), certs.caFile);
        c.arrange(*this, server);
        const QString path = Source("case.mp4", c.fileSize);

        Recorder rec;
        UploaderPtr up = MakeUploader(rec);
        IYoutubeUploadTask* task = AddTask(up.get(), path);
        const QString expected = QString("fail 0 %1").arg(c.reason);
        Run(up.get(), rec, expected);
        EXPECT_EQ(rec.events, QStringList(expected));
        EXPECT_FALSE(rec.offThread);
        if (c.uploadsStarted == 0) {
            EXPECT_EQ(server->startedCount(kUploadPath), 0);
        } else {
            EXPECT_GE(server->startedCount(kUploadPath), c.uploadsStarted);
        }
        // The failed thread waits for the owner.
        EXPECT_TRUE(Impl(up.get())->isRunning());

        const QString log = QString::fromUtf8(task->GetTaskInfo(IYoutubeUploadTask::TASK_INFO_ERROR_LOG));
        // For an HTTP error the log ends with the server's answer body and has something in front
        // of it, which the size check asks for without fixing the wording.
        if (QByteArray(c.name) == "upload 405") {
            QFile file(log);
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            const QByteArray text = file.readAll();
            EXPECT_TRUE(text.endsWith("no uploads here")) << text.toStdString();
            EXPECT_GT(text.size(), int(strlen("no uploads here")));
            QFile::remove(log);
        }
        // The thread is still waiting for a decision at this point, so this also frees an uploader
        // whose thread has not ended. Afterwards only the source may be left in the folder.
        up.reset();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList("case.mp4"));
    }
}

TEST_F(Upload, ThreeTasksSucceedInOrder)
{
    Recorder rec;
    UploaderPtr up = MakeUploader(rec);
    // An empty developer key is sent as it is.
    up->SetDevKey("");
    const QStringList names = {"a.mp4", "b.webm", "c.mov"};
    for (int i = 0; i < names.size(); ++i)
        AddTask(up.get(), Source(names[i], 1000 + i, i + 1));
    EXPECT_EQ(up->UploadTasksCount(), 3);
    Run(up.get(), rec, "completed");
    EXPECT_EQ(rec.events, QStringList({"ok 0", "ok 1", "ok 2", "completed"}));
    // There is one login per task: the token of the first upload is not reused for the next.
    EXPECT_EQ(server->requestsFor(kLoginPath).size(), 3);
    const QList<RecordedRequest> uploads = server->requestsFor(kUploadPath);
    ASSERT_EQ(uploads.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(uploads[i].header("Slug"), names[i].toLatin1());
        EXPECT_EQ(uploads[i].header("X-GData-Key"), "key=");
    }
    // The index stays on the last task after completion; it does not go back to -1.
    EXPECT_EQ(up->CurrentTaskIndex(), 2);
    EXPECT_TRUE(WaitUntil([&]() { return Impl(up.get())->isFinished(); }));
    // Gives late or doubled events time to arrive before the count is checked once more.
    Spin(200);
    EXPECT_EQ(rec.events.size(), 4);

    // A finished uploader starts over from its first task.
    rec.events.clear();
    Run(up.get(), rec, "completed");
    EXPECT_EQ(rec.events, QStringList({"ok 0", "ok 1", "ok 2", "completed"}));
}

TEST_F(Upload, FailedTaskWaitsUntilContinued)
{
    for (bool retry : {false, true}) {
        SCOPED_TRACE(retry ? "retry" : "skip");
        server = MakeServer(certs.trusted);
        ConfigureService(server->port(), server->port(), certs.caFile);
        // The answers are taken in the order of arrival: a.mp4 gets the 201, b.mp4 the 500, and
        // whatever follows falls back to the default 201. A retried b.mp4 therefore succeeds.
        server->enqueue(kUploadPath, ServerAnswer::Ok("<entry/>", 201));
        server->enqueue(kUploadPath, ServerAnswer::Ok("busy", 500));

        Recorder rec;
        UploaderPtr up = MakeUploader(rec);
        AddTask(up.get(), Source("a.mp4"));
        AddTask(up.get(), Source("b.mp4"));
        AddTask(up.get(), Source("c.mp4"));
        Run(up.get(), rec, "fail 1 12");
        // Time in which the uploader could wrongly go on to c.mp4 by itself. The count of two
        // uploads and the running thread show that it stays at the failed task.
        Spin(300);
        EXPECT_EQ(rec.events, QStringList({"ok 0", "fail 1 12"}));
        EXPECT_EQ(server->requestsFor(kUploadPath).size(), 2);
        EXPECT_TRUE(Impl(up.get())->isRunning());

        // With true the failed task is sent again; with false it is given up and the next one
        // starts. The failure stays in the event list either way.
        up->ContinueUpload(retry);
        EXPECT_TRUE(WaitUntil([&]() { return rec.Has("completed"); }));
        QStringList slugs;
        for (const RecordedRequest& r : server->requestsFor(kUploadPath))
            slugs << QString::fromLatin1(r.header("Slug"));
        if (retry) {
            EXPECT_EQ(rec.events, QStringList({"ok 0", "fail 1 12", "ok 1", "ok 2", "completed"}));
            EXPECT_EQ(slugs, QStringList({"a.mp4", "b.mp4", "b.mp4", "c.mp4"}));
            // A retry logs in again too: a, b, b and c make four logins.
            EXPECT_EQ(server->requestsFor(kLoginPath).size(), 4);
        } else {
            EXPECT_EQ(rec.events, QStringList({"ok 0", "fail 1 12", "ok 2", "completed"}));
            EXPECT_EQ(slugs, QStringList({"a.mp4", "b.mp4", "c.mp4"}));
        }
        EXPECT_TRUE(WaitUntil([&]() { return Impl(up.get())->isFinished(); }));
    }

    // Skipping a failed last task completes the run.
    server->enqueue(kUploadPath, ServerAnswer::Ok("busy", 500));
    // The server is the one from the retry pass, whose two queued answers are used up, so the 500
    // just queued meets this uploader's first request.
    Recorder rec;
    UploaderPtr up = MakeUploader(rec);
    AddTask(up.get(), Source("only.mp4"));
    Run(up.get(), rec, "fail 0 12");
    // There is no next task to go on to, so completed is reported although the only task failed:
    // the event means that the list has been worked through, not that everything was uploaded.
    up->ContinueUpload(false);
    EXPECT_TRUE(WaitUntil([&]() { return rec.Has("completed"); }));
    EXPECT_EQ(rec.events, QStringList({"fail 0 12", "completed"}));
    EXPECT_TRUE(WaitUntil([&]() { return Impl(up.get())->isFinished(); }));
}

TEST_F(Upload, InvalidTaskIsReportedAndNothingIsSent)
{
    Recorder rec;
    UploaderPtr up = MakeUploader(rec);
    IYoutubeUploadTask* task = AddTask(up.get(), Source("a.mp4"));
    // A category the uploader does not accept. The task is checked before the login, so reason 5
    // comes without any traffic.
    task->SetVideoCategory(YoutubeVideoCategory(33));
    Run(up.get(), rec, "fail 0 5");
    EXPECT_EQ(rec.events, QStringList("fail 0 5"));
    EXPECT_EQ(server->requests().size(), 0);
    // Asked separately because a request counts as started once its headers are in, even if its
    // body never arrived in full.
    EXPECT_EQ(server->startedCount(kLoginPath), 0);
}

TEST_F(Upload, BodyThatCannotBeBuiltAfterLoginIsNotPosted)
{
    // The source disappears while the server holds the login, before it
    // answers.
    server->enqueue(kLoginPath, ServerAnswer::HoldAt(0, kLoginAnswer));
    const QString path = Source("gone.mp4");
    Recorder rec;
    UploaderPtr up = MakeUploader(rec);
    AddTask(up.get(), path);
    up->StartUpload();
    // The login having reached the server proves that the task passed its check while the source
    // still existed. Removing the file any earlier could make the test fail at that check instead,
    // with the same reason 5.
    ASSERT_TRUE(WaitUntil([&]() { return server->heldCount(kLoginPath) == 1; }));
    ASSERT_TRUE(QFile::remove(path));
    server->releaseHeld();
    EXPECT_TRUE(WaitUntil([&]() { return !rec.events.isEmpty(); }));
    EXPECT_EQ(rec.events, QStringList("fail 0 5"));
    // Leaves time for an upload request that should not come; without the pause the zero below
    // could simply be too early.
    Spin(200);
    EXPECT_EQ(server->startedCount(kUploadPath), 0);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// A source that can no longer be read while its body is sent (cut short
// while the server holds the body) ends the upload as a failure of that
// file, with a log saying where it stopped; the request is aborted and the
// server never gets a whole body. The watchdog's limit is far beyond the
// test's run, so only the upload's own end can end the wait.
TEST_F(Upload, ASourceThatCannotBeReadOnFailsTheUploadNamingIt)
{
    const qint64 fileSize = 48 * 1024 * 1024;
    struct Case
    {
        const char* name;
        qint64 cutTo; // the file's size once the server holds the body
    } cases[] = {
        {"cut in the middle", fileSize / 2},
        {"emptied", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server = MakeServer(certs.trusted);
        // One day is 86400000 ms, which still fits in the int parameter.
        ConfigureService(server->port(), server->port(), certs.caFile, 24 * 3600 * 1000);
        // Holding at 64 KiB of 48 MiB catches the upload with its headers sent and most of the
        // file still to be read, which is when the cut has to happen.
        server->enqueue(kUploadPath, ServerAnswer::HoldAt(64 * 1024, "<entry/>", 201));
        // Sparse: the bytes are zeros, and only the count matters here.
        const QString path = dir.filePath("cut.mp4");
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_TRUE(file.resize(fileSize));
        }

        Recorder rec;
        UploaderPtr up = MakeUploader(rec);
        IYoutubeUploadTask* task = AddTask(up.get(), path);
        up->StartUpload();
        ASSERT_TRUE(WaitUntil([&]() { return server->heldCount(kUploadPath) == 1; }));
        // The headers already announced the full length, so the body can no longer be made to fit:
        // with the file at 25165824 or 0 bytes the upload has to fail instead of ending early.
        ASSERT_TRUE(QFile::resize(path, c.cutTo));
        server->releaseHeld();
        EXPECT_TRUE(WaitUntil([&]() { return !rec.events.isEmpty(); }, 120000));
        EXPECT_EQ(rec.events, QStringList("fail 0 13"));
        EXPECT_FALSE(rec.offThread);
        // The failed thread waits for the owner.
        EXPECT_TRUE(Impl(up.get())->isRunning());

        // Nothing half sent is taken for a whole body.
        EXPECT_TRUE(WaitUntil([&]() { return server->requestsFor(kUploadPath).size() == 1; }));
        // value(0) gives an empty record if the list is empty, so a missing request shows up as
        // failed checks and not as a crash.
        const RecordedRequest r = server->requestsFor(kUploadPath).value(0);
        EXPECT_FALSE(r.complete);
        EXPECT_LT(r.bodySize, r.header("Content-Length").toLongLong());

        // The log names the file and where it now ends.
        const QString log = QString::fromUtf8(task->GetTaskInfo(IYoutubeUploadTask::TASK_INFO_ERROR_LOG));
        QFile file(log);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << log.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_TRUE(text.contains(path)) << text.toStdString();
        // For the first case this reads "ends at byte 25165824 of 50331648", for the second "ends
        // at byte 0 of 50331648": the file's present end, then the size it had at the start.
        EXPECT_TRUE(text.contains(QString("ends at byte %1 of %2").arg(c.cutTo).arg(fileSize))) << text.toStdString();
        file.close();
        QFile::remove(log);
        up.reset();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList("cut.mp4"));
    }
}

TEST_F(Upload, CancelBeforeStartDuringRequestsAndWhileIdle)
{
    {
        SCOPED_TRACE("before start");
        Recorder rec;
        UploaderPtr up = MakeUploader(rec);
        // No thread has been started yet, but the owner still gets the cancelled event and can
        // rely on it in every state.
        up->CancelUpload();
        EXPECT_TRUE(WaitUntil([&]() { return rec.Has("cancelled"); }));
        EXPECT_EQ(rec.events, QStringList("cancelled"));
    }
    // Both passes use the same server. Waiting for a count of 1 works because the first pass hangs
    // at the login and never gets to the upload path.
    for (const char* path : {kLoginPath, kUploadPath}) {
        SCOPED_TRACE(path);
        server->enqueue(path, ServerAnswer::Hang());
        Recorder rec;
        UploaderPtr up = MakeUploader(rec);
        AddTask(up.get(), Source("a.mp4", 64 * 1024));
        AddTask(up.get(), Source("b.mp4"));
        up->StartUpload();
        ASSERT_TRUE(WaitUntil([&]() { return server->startedCount(path) == 1; }));
        up->CancelUpload();
        EXPECT_TRUE(WaitUntil([&]() { return rec.Has("cancelled"); }));
        EXPECT_TRUE(WaitUntil([&]() { return Impl(up.get())->isFinished(); }));
        // After the thread has ended, neither a failure for the aborted request nor anything about
        // b.mp4 may follow; cancelling ends the whole list with a single event.
        Spin(200);
        EXPECT_EQ(rec.events, QStringList("cancelled"));
        EXPECT_FALSE(rec.offThread);
    }
    {
        SCOPED_TRACE("idle after a failure");
        server->enqueue(kLoginPath, ServerAnswer::Ok("", 403));
        Recorder rec;
        UploaderPtr up = MakeUploader(rec);
        AddTask(up.get(), Source("a.mp4"));
        Run(up.get(), rec, "fail 0 4");
        // The thread is not in a request here but waiting for ContinueUpload, so cancelling has to
        // wake it for it to finish.
        up->CancelUpload();
        EXPECT_TRUE(WaitUntil([&]() { return rec.Has("cancelled"); }));
        EXPECT_TRUE(WaitUntil([&]() { return Impl(up.get())->isFinished(); }));
        EXPECT_EQ(rec.events, QStringList({"fail 0 4", "cancelled"}));
    }
}

TEST_F(Upload, TimeOutAfterAnEarlierCancelIsATimeOut)
{
    // The login is never answered: a time-out whenever the watchdog ends it.
    ConfigureService(server->port(), server->port(), certs.caFile, 1000);
    server->enqueue(kLoginPath, ServerAnswer::Hang());
    Recorder rec;
    UploaderPtr up = MakeUploader(rec);
    AddTask(up.get(), Source("a.mp4"));
    up->CancelUpload();
    EXPECT_TRUE(WaitUntil([&]() { return rec.Has("cancelled"); }));
    // A cancel and the watchdog both end a request by aborting it, and only the cancel mark tells
    // them apart. If the mark of the earlier cancel were still set at this start, the stalled
    // login would be reported as 6 and not as 8.
    Run(up.get(), rec, "fail 0 8");
    EXPECT_EQ(rec.events, QStringList({"cancelled", "fail 0 8"}));
}

TEST_F(Upload, FreeEndsARunningThread)
{
    {
        SCOPED_TRACE("mid-request");
        // The server stops after 1000 bytes of 8 MiB, so the request is still open when the
        // uploader is freed.
        server->enqueue(kUploadPath, ServerAnswer::Hang(1000));
        Recorder rec;
        UploaderPtr up = MakeUploader(rec);
        AddTask(up.get(), Source("a.mp4", 8 * 1024 * 1024));
        up->StartUpload();
        ASSERT_TRUE(WaitUntil([&]() { return server->startedCount(kUploadPath) == 1; }));
        // Freeing is silent, unlike cancelling: it has to end the thread without a cancelled or
        // failed event. The recorder outlives the uploader here, so a late callback would show up
        // in its list.
        up.reset();
        Spin(300);
        EXPECT_TRUE(rec.events.isEmpty()) << rec.events.join(" | ").toStdString();
    }
    {
        SCOPED_TRACE("idle after a failure");
        server->enqueue(kLoginPath, ServerAnswer::Ok("", 401));
        Recorder rec;
        UploaderPtr up = MakeUploader(rec);
        AddTask(up.get(), Source("a.mp4"));
        Run(up.get(), rec, "fail 0 4");
        up.reset();
        Spin(200);
        EXPECT_EQ(rec.events, QStringList("fail 0 4"));
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList("a.mp4"));
}

TEST(UploadProtocol, AuthTokenFromLoginAnswers)
{
    // A token counts only if it is not empty, its line is complete and a YouTubeUser line is
    // there. It also ends at a second equals sign, so "Auth=a=b" gives "a". The last answer is
    // built with an explicit length because the plain constructor would stop at the zero byte.
    struct Case
    {
        QByteArray answer;
        bool found;
        QByteArray token;
    } cases[] = {
        {"Auth=abc\nYouTubeUser=someone\n", true, "abc"},
        {"SID=s1\nAuth=abc\nYouTubeUser=someone\n", true, "abc"},
        {"Auth=abc\r\nYouTubeUser=someone\r\n", true, "abc"},
        {"Auth=a=b\nYouTubeUser=someone\n", true, "a"},
        {"Auth=abc\n", false, ""},
        {"", false, ""},
        {"YouTubeUser=someone\n", false, ""},
        {"Auth=abc YouTubeUser=x", false, ""},       // no complete line
        {"Auth=\nYouTubeUser=someone\n", false, ""}, // an empty token is none
        {QByteArray("Auth=abc\nYouTubeUser=x\n\0tail", 27), true, "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.toStdString());
        // Starts with a leftover value to show that a failed search empties the token and does not
        // leave the old one for the caller to send.
        QByteArray token = "old";
        EXPECT_EQ(CYoutubeUpload::getAuthToken(c.answer, token), c.found);
        EXPECT_EQ(token, c.token);
    }
}

TEST(UploadProtocol, BoundaryAlphabet)
{
    // The text must be replaced, not appended to: "old" plus eight characters would miss the
    // anchored pattern. Fifty rounds draw 400 characters, so an alphabet that contained x would
    // almost surely show it.
    for (int i = 0; i < 50; ++i) {
        QString boundary = "old";
        CYoutubeUpload::setRandString(boundary);
        EXPECT_TRUE(QRegularExpression("^[0-9a-wyz]{8}$").match(boundary).hasMatch()) << boundary.toStdString();
        QThread::msleep(1);
    }
}

TEST(UploadProtocol, NetworkErrorsToResults)
{
    using R = QNetworkReply;
    // `login` and `upload` are the numbers the same network error gives in each phase. Qt reports
    // HTTP 401, 403 and 405 as the authentication, access denied and not permitted errors; at
    // login they mean a refused account (4), at upload a general failure (12).
    struct Case
    {
        R::NetworkError err;
        int login;
        int upload;
    } cases[] = {
        {R::ConnectionRefusedError, 8, 9},    {R::RemoteHostClosedError, 10, 10},
        {R::HostNotFoundError, 7, 7},         {R::TimeoutError, 8, 8},
        {R::SslHandshakeFailedError, 11, 11}, {R::ContentOperationNotPermittedError, 4, 12},
        {R::ContentAccessDenied, 4, 12},      {R::AuthenticationRequiredError, 4, 12},
        {R::UnknownNetworkError, 12, 12},     {R::ProtocolFailure, 12, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.err));
        EXPECT_EQ(CYoutubeUpload::LoginResult(c.err, false), c.login);
        EXPECT_EQ(CYoutubeUpload::UploadResult(c.err, false), c.upload);
    }
    EXPECT_EQ(CYoutubeUpload::UploadResult(R::NoError, false), 0);
    // An aborted request gives the same Qt error whoever ended it. The second argument decides:
    // true means that the owner cancelled (6), false leaves the watchdog, a time-out (8).
    EXPECT_EQ(CYoutubeUpload::LoginResult(R::OperationCanceledError, false), 8);
    EXPECT_EQ(CYoutubeUpload::LoginResult(R::OperationCanceledError, true), 6);
    EXPECT_EQ(CYoutubeUpload::UploadResult(R::OperationCanceledError, false), 8);
    EXPECT_EQ(CYoutubeUpload::UploadResult(R::OperationCanceledError, true), 6);
}

} // namespace
