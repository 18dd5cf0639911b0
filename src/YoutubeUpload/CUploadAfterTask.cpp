/*
 * Carries an upload from the stored settings and account to the listener's reports. Run first asks
 * Refusal whether a service and an account exist, then has Prepare make or reuse the uploader and
 * fill a new upload task from the output task, and only then starts it. From there control returns
 * through the uploader's callbacks, which pass progress, success or failure on to the listener
 * given to Run. Failure numbers go through unchanged, which holds only while the two enums agree,
 * so that is checked at compile time.
 */
#include "CUploadAfterTask.h"

#include "AppConfigure/CAppFixedInfo.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "OutputTask/cmmoutputtask.h"
#include "OutputTask/youtubeaccount.h"

#include <QFile>
#include <QFileInfo>

// The reasons the task list is told are the uploader's own numbers.
static_assert(int(UploadFailure::AlreadyRunning) == IYoutubeUpload::UPLOAD_ALREADY_RUNNING &&
                  int(UploadFailure::NoTasks) == IYoutubeUpload::UPLOAD_NO_TASKS &&
                  int(UploadFailure::NoClientId) == IYoutubeUpload::UPLOAD_NO_CLIENT_ID &&
                  int(UploadFailure::LoginFailed) == IYoutubeUpload::UPLOAD_LOGIN_FAILED &&
                  int(UploadFailure::TaskInvalid) == IYoutubeUpload::UPLOAD_TASK_INVALID &&
                  int(UploadFailure::Cancelled) == IYoutubeUpload::UPLOAD_CANCELLED &&
                  int(UploadFailure::HostNotFound) == IYoutubeUpload::UPLOAD_HOST_NOT_FOUND &&
                  int(UploadFailure::Timeout) == IYoutubeUpload::UPLOAD_TIMEOUT &&
                  int(UploadFailure::ConnectionRefused) == IYoutubeUpload::UPLOAD_CONNECTION_REFUSED &&
                  int(UploadFailure::RemoteClosed) == IYoutubeUpload::UPLOAD_REMOTE_CLOSED &&
                  int(UploadFailure::SslFailed) == IYoutubeUpload::UPLOAD_SSL_FAILED &&
                  int(UploadFailure::OtherNetworkError) == IYoutubeUpload::UPLOAD_OTHER_NETWORK_ERROR &&
                  int(UploadFailure::SourceUnreadable) == IYoutubeUpload::UPLOAD_SOURCE_UNREADABLE,
              "the upload failures follow the uploader's reasons");

CUploadAfterTask::CUploadAfterTask(IYoutubeUpload* (*makeUploader)())
    : m_makeUploader(makeUploader ? makeUploader : CreateYoutubeUploader)
{}

// Destroying the action releases the uploader through Free(), which ends a running upload and
// waits for its thread.
CUploadAfterTask::~CUploadAfterTask() = default;

std::unique_ptr<IOutputTaskAction> MakeUploadAfterTask()
{
    return std::make_unique<CUploadAfterTask>();
}

void CUploadAfterTask::TaskStarted(CMMOutputTask&)
{
    // This early reading is what Prepare falls back on if the stored account no longer deciphers
    // once the file is ready.
    ReadAccount();
}

bool CUploadAfterTask::Wanted(const CMMOutputTask& task) const
{
    return task.IsYoutubeTask() && task.GetUploadtoYoutube();
}

int CUploadAfterTask::Refusal()
{
    // The hosts are the uploader's settings; without them every request
    // would only time out.
    CAppVariableInfo* settings = CAppVariableInfo::GetInstance();
    // A host of nothing but spaces counts as not set. The hosts are checked before the account, so
    // when both are absent the answer is NoService.
    for (const char* key : {"YoutubeLoginHost", "YoutubeUploadHost"})
        if (settings->GetInfoValue(key, QVariant()).toString().trimmed().isEmpty())
            return UploadFailure::NoService;
    if (!YoutubeAccount::HasStoredAccount())
        return UploadFailure::NoAccount;
    return 0;
}

void CUploadAfterTask::ReadAccount()
{
    // An account that no longer deciphers leaves the one read before; a
    // removed account leaves none.
    const QString stored = CAppVariableInfo::GetInstance()->GetInfoValue("YoutubeAccountInfo", QVariant()).toString();
    if (!YoutubeAccount::Decode(stored, YoutubeAccount::AccountKey(), m_user, m_password) && stored.isEmpty()) {
        m_user.clear();
        m_password.clear();
    }
}

bool CUploadAfterTask::Run(CMMOutputTask& task, IListener* listener)
{
    // Set before anything else because the refusal below and all later callbacks report through
    // it. The pointer is kept but not owned, so the listener has to live as long as callbacks can
    // arrive; null is allowed and simply silences the reports.
    m_listener = listener;
    if (const int refusal = Refusal()) {
        if (m_listener)
            m_listener->ActionFailed(refusal, true, QString(), QString());
        // A refusal still returns true, because the listener has been given the outcome. False is
        // left for a failed Prepare, about which the listener hears nothing, so the caller has to
        // act on it.
        return true;
    }
    if (!Prepare(task))
        return false;
    // The start is reported before StartUpload, so the listener hears of it ahead of any progress
    // or failure from the uploader.
    if (m_listener)
        m_listener->ActionStarted();
    m_uploader->StartUpload();
    return true;
}

bool CUploadAfterTask::Prepare(CMMOutputTask& task)
{
    // The uploader is made on the first run and kept, so its callback and client ID are set once,
    // while the account and the upload task are handled on every run.
    if (!m_uploader) {
        m_uploader.reset(m_makeUploader());
        if (!m_uploader)
            return false;
        m_uploader->SetCallBack(this);
        const QString code = CAppFixedInfo::GetInstance()->GetInfoValue("APPS_PRODUCT_CODE").toString();
        m_uploader->SetClientID(code.toUtf8().constData());
    }
    // The account as stored now: it may have been entered while converting.
    ReadAccount();
    if (!m_user.isEmpty())
        m_uploader->SetYoutubeAcccountInfo(m_user.toUtf8().constData(), m_password.toUtf8().constData());
    // The uploader owns this task, so it is not deleted here.
    IYoutubeUploadTask* upload = m_uploader->CreateUploadTask();
    if (!upload)
        return false;
    const CYoutubeVideoInfo* info = task.GetYoutubeInfo();
    // Each UTF-8 buffer is a temporary that lasts only to the end of its own statement, so these
    // pointers are good for the duration of the call and no longer.
    upload->SetTaskInfo(IYoutubeUploadTask::TASK_INFO_SOURCE_FILE, task.DestinationFilePath().toUtf8().constData());
    upload->SetTaskInfo(IYoutubeUploadTask::TASK_INFO_TITLE, info->GetTitle().toUtf8().constData());
    upload->SetTaskInfo(IYoutubeUploadTask::TASK_INFO_DESCRIPTION, info->GetDescription().toUtf8().constData());
    upload->SetTaskInfo(IYoutubeUploadTask::TASK_INFO_KEYWORDS, info->GetKeywords().toUtf8().constData());
    upload->SetVideoCategory(info->GetCategory());
    upload->SetAccessType(info->GetAccessType());
    return true;
}

void CUploadAfterTask::OnUploadInitFailed(IYoutubeUpload::UploadFaildReason reason)
{
    // The true flag marks a failure before any task was under way, as for a refusal in Run; a
    // failed task passes false. Such a report has no log and no file name.
    if (m_listener)
        m_listener->ActionFailed(int(reason), true, QString(), QString());
}

void CUploadAfterTask::OnUploadTaskProgressChanged(IYoutubeUploadTask*, qint64 sent, qint64 total)
{
    if (m_listener)
        m_listener->ActionProgress(sent, total);
}

void CUploadAfterTask::OnUploadTaskSucceed(IYoutubeUploadTask*)
{
    if (m_listener)
        m_listener->ActionSucceeded();
}

void CUploadAfterTask::OnUploadTaskFailed(IYoutubeUploadTask* task, IYoutubeUpload::UploadFaildReason reason)
{
    QString log;
    // The task may be null; the log and the file name then stay empty.
    if (task) {
        const char* text = task->GetTaskInfo(IYoutubeUploadTask::TASK_INFO_ERROR_LOG);
        log = text ? QString::fromUtf8(text) : QString();
    }
    // Only the log of a network failure or of a source that could not be
    // read on tells the user more; any other is not kept.
    bool keepLog = false;
    // For example, an SSL failure (11) keeps its log, while a timeout (8) falls to the default and
    // loses it.
    switch (reason) {
    case IYoutubeUpload::UPLOAD_CONNECTION_REFUSED:
    case IYoutubeUpload::UPLOAD_REMOTE_CLOSED:
    case IYoutubeUpload::UPLOAD_SSL_FAILED:
    case IYoutubeUpload::UPLOAD_OTHER_NETWORK_ERROR:
    case IYoutubeUpload::UPLOAD_SOURCE_UNREADABLE: keepLog = true; break;
    default: break;
    }
    QString name;
    if (keepLog) {
        // Only the last part of the source path is passed on, without its folder, and only
        // alongside a kept log; for the other reasons the name stays empty.
        const char* source = task ? task->GetTaskInfo(IYoutubeUploadTask::TASK_INFO_SOURCE_FILE) : nullptr;
        name = QFileInfo(source ? QString::fromUtf8(source) : QString()).fileName();
    } else {
        // The log text is the path of a file. When it is not kept the file is removed and the path
        // cleared, so the listener is not pointed at a log that is gone.
        if (!log.isEmpty() && QFile::exists(log))
            QFile::remove(log);
        log.clear();
    }
    if (m_listener)
        m_listener->ActionFailed(int(reason), false, log, name);
}
