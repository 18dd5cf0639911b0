/*
 * Shared groundwork for the uploader tests. A static initializer creates the one QCoreApplication
 * and turns the home and XDG folders to a temporary one before main runs. A test then writes its
 * server's ports into the settings, makes an uploader bound to a recorder, and adds tasks.
 * WaitUntil and Spin keep the calling thread's event loop turning while the uploader works.
 */
#include "YoutubeUploadTestKit.h"
#include "../../WaitPatience.h"

#include "AppConfigure/CAppVariableInfo.h"

#include <QDir>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdlib>
#include <cstring>
#include <vector>

const char kLoginPath[] = "/youtube/accounts/ClientLogin";
const char kUploadPath[] = "/feeds/api/users/default/uploads";

namespace {

// The settings live in a home of the test's own.
const bool kSandboxed = [] {
    // Static, because QCoreApplication keeps references to argc and argv, which must stay valid as
    // long as the application object lives.
    static int argc = 1;
    static char name[] = "test_youtubeupload";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static QTemporaryDir dir;
    setenv("HOME", dir.path().toLocal8Bit().constData(), 1);
    setenv("XDG_DATA_HOME", (dir.path() + "/data").toLocal8Bit().constData(), 1);
    setenv("XDG_CONFIG_HOME", (dir.path() + "/config").toLocal8Bit().constData(), 1);
    return true;
}();

} // namespace

bool WaitUntil(const std::function<bool()>& done, int patienceMs, const char* file, int line)
{
    TestWait::Patience patience(patienceMs, file, line);
    while (!done()) {
        // Patience only reports; the loop ends solely when the condition holds.
        patience.Check();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void Spin(int ms)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
}

QByteArray WriteSource(const QString& path, qint64 size, quint32 seed)
{
    // Four bytes a number: sources of tens of megabytes are made in a moment.
    std::vector<quint32> words(size_t((size + 3) / 4));
    // The word count is rounded up: 17 bytes take (17 + 3) / 4 = 5 words, so 20 random bytes are
    // made and the first 17 copied. The same seed and size give the same file.
    QRandomGenerator(seed).fillRange(words.data(), qsizetype(words.size()));
    QByteArray data(int(size), '\0');
    if (size > 0)
        std::memcpy(data.data(), words.data(), size_t(size));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(data);
    file.close();
    return data;
}

void ConfigureService(quint16 loginPort, quint16 uploadPort, const QString& caFile, int timeoutMs, const QString& host)
{
    CAppVariableInfo* settings = CAppVariableInfo::GetInstance();
    // The program's data folder exists once the program has run; error logs go there.
    QDir().mkpath(settings->GetAppHomePath());
    settings->SetInfoValue(STR_APPVARINFO_YOUTUBE_LOGIN_HOST, host);
    settings->SetInfoValue(STR_APPVARINFO_YOUTUBE_LOGIN_PORT, int(loginPort));
    settings->SetInfoValue(STR_APPVARINFO_YOUTUBE_UPLOAD_HOST, host);
    settings->SetInfoValue(STR_APPVARINFO_YOUTUBE_UPLOAD_PORT, int(uploadPort));
    settings->SetInfoValue(STR_APPVARINFO_YOUTUBE_CA_FILE, caFile);
    settings->SetInfoValue(STR_APPVARINFO_YOUTUBE_REQUEST_TIMEOUT, timeoutMs);
}

UploaderPtr MakeUploader(Recorder& recorder, const char* user, const char* password)
{
    UploaderPtr up(CreateYoutubeUploader());
    // The recorder asks this pointer for task indexes inside its callbacks, so it is set before
    // any can arrive. It owns nothing; declare the recorder before the uploader so that it is
    // destroyed after it.
    recorder.up = up.get();
    up->SetCallBack(&recorder);
    up->SetClientID("FC-EDITOR-1");
    up->SetYoutubeAcccountInfo(user, password);
    return up;
}

IYoutubeUploadTask* AddTask(IYoutubeUpload* up, const QString& path, YoutubeVideoAccessType access)
{
    IYoutubeUploadTask* task = up->CreateUploadTask();
    task->SetTaskInfo(IYoutubeUploadTask::TASK_INFO_SOURCE_FILE, path.toUtf8().constData());
    task->SetTaskInfo(IYoutubeUploadTask::TASK_INFO_TITLE, "My clip");
    task->SetTaskInfo(IYoutubeUploadTask::TASK_INFO_DESCRIPTION, "About it");
    task->SetTaskInfo(IYoutubeUploadTask::TASK_INFO_KEYWORDS, "ab,cd");
    task->SetVideoCategory(YOUTUBE_CATEGORY_FILM);
    task->SetAccessType(access);
    return task;
}
