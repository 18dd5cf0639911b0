#include "Basilvo/Basilvo.h"
#include "CDiscJob.h"

#include "CJobContext.h"
#include "CJobProfile.h"
#include "CProgressReporter.h"
#include "CRecordWatch.h"
#include "Failure.h"
#include "IDiscCreator.h"
#include "WorkNames.h"
#include "sysplatform.h"

namespace Moorland {

namespace {
const char* const kSource = "CDiscJob";
#define RAISE(code, message) throw CBaseException((code), (message), __LINE__, kSource)

// The creator's working folders and files, noted in the job's record: a worker killed
// while authoring leaves them to the engine, which removes them by name.
class CRecordWorkNotes : public IDiscWorkNotes
{
public:
    CRecordWorkNotes(CMemFileMapping* file, ConvertTaskInfo2* record) : m_names(file, record) {}
    bool Reserved() const { return m_names.Reserved(); }
    QuentaBased::working_folder_note FolderNote(uint32_t* pHandle) override { return m_names.FolderNote(pHandle); }
    QuentaBased::working_file_note FileNote(uint32_t* pHandle) override { return m_names.FileNote(pHandle); }
    void Renote(uint32_t nHandle, const QuentaBased::made_entry& made) override { m_names.Renote(nHandle, made); }
    void Gone(uint32_t nHandle) override { m_names.SetState(nHandle, WORK_NAME_GONE); }

private:
    CWorkNames m_names;
};
} // namespace

CDiscJob::CDiscJob(CJobContext& job) : m_job(job) {}

void CDiscJob::DoDiscCreator()
{
    try {
        RunCreator();
    } catch (...) {
        QuentaBased::RecordCurrentException(__LINE__, kSource);
        // The creator's own reason is the one a user can act on: it goes on
        // as it stands, under the job's code.
        CBaseException reason(GetQuentaException());
        throw CBaseException(QB_ERR_UNEXPECTED, reason.GetMsg(), __LINE__, kSource);
    }
}

void CDiscJob::RunCreator()
{
    ConvertTaskInfo2* record = m_job.Record();
    CJobProfile profile(m_job.Job().Profile);
    if (!profile.HasParams())
        QB_FAULT(QB_ERR_BAD_POINTER, "a disc job's profile without its parameters");
    const int type = profile.GetIntParam("DiscType");
    const char* name = type == 1 ? "IDVDCreator" : type == 2 ? "IBDCreator" : nullptr;
    if (!name)
        QB_FAULT(QB_ERR_UNEXPECTED, "disc type " + std::to_string(type));
    CRecordWorkNotes notes(m_job.File(), record);
    Released<IDiscCreator> creator(CheckedCall([&] { return m_job.Manager()->CreateDiscCreator(name); },
                                               "can not create disc creator manager", __LINE__, kSource));
    if (notes.Reserved())
        creator->SetWorkNotes(&notes);
    CheckedCall([&] { return creator->LoadProjectFile(m_job.SourcePath().c_str()); },
                "Load disc creator project file failed", __LINE__, kSource);
    // The row counts the percent against the titles' length, as every
    // other job's against its output's.
    const double seconds = creator->GetTitlesLengthMs() / 1000.0;
    record->SetDuration(seconds < 0.001 ? 1.0 : seconds);
    // A cancel that came before the start stays a cancel.
    if (m_job.Cancelled())
        return;
    // The creator authors on its own thread and cannot hold: a pause is
    // turned down, and a cancel is passed on unless the creator is past
    // the point where it can stop.
    CRecordWatch& watch = m_job.Watch();
    struct Helper
    {
        CRecordWatch& watch;
        ~Helper() { watch.TakeRequestsItself(); }
    } helper{watch};
    const QuentaBased::Failure cannotHold{FailureKind::RequestTurnedDown,
                                          {{"request", "Pause"}, {"why", "CannotHold"}}};
    watch.TurnPausesDown(CBaseException(QB_ERR_UNEXPECTED, QuentaBased::FailureMessage(cannotHold), __LINE__, kSource));
    watch.AskBeforeCancel([&] {
        const DiscCreatorStatus* now = creator->GetTaskStatus();
        if (now && now->phase == 4 && (now->step == 3 || now->step == 4))
            QB_FAIL(QB_ERR_UNEXPECTED, FailureKind::RequestTurnedDown, {"request", "Cancel"}, {"why", "PastStop"});
        if (!creator->CancelTask())
            QB_FAIL(QB_ERR_UNEXPECTED, FailureKind::RequestTurnedDown, {"request", "Cancel"}, {"why", "HelperRefused"});
    });
    // Each poll of the creator's status is one unit of the job loop, and
    // each is reported.
    CProgressReporter progress(record, m_job.Clock(), 0, 1, true, 1);
    const DiscCreatorStatus* status = nullptr;
    uint64_t phaseStart = QuentaBased::QuentaBased_GetTicks();
    double phaseElapsed = 0.0;
    bool phaseChanged = false;
    CheckedCall([&] { return creator->StartTask(); }, "Start disc creator task failed", __LINE__, kSource);
    m_job.RunLoop(
        &progress,
        [&] {
            status = creator->GetTaskStatus();
            if (!status)
                QB_FAULT(QB_ERR_UNEXPECTED, "the disc creator gave no status");
            record->DiscValue = status->statusWord;
            record->DiscStep = status->step;
            if (status->phase != record->DiscPhase) {
                record->DiscPhase = status->phase;
                phaseStart = QuentaBased::QuentaBased_GetTicks();
                phaseElapsed = record->GetElapsedTime();
                phaseChanged = true;
            }
            return CJobContext::LoopUnit{};
        },
        [&] {
            // Each phase is timed on its own; right after a change its
            // remaining time is not known yet.
            const double t = (QuentaBased::QuentaBased_GetTicks() - phaseStart) / 1000.0;
            const double remaining = phaseChanged ? 600.0 : status->percent > 0 ? t * 100 / status->percent - t : -1.0;
            progress.ReportGiven(status->percent, phaseElapsed + t, remaining);
            if (status->state == CONVERT_TASK_CANCEL)
                QB_CANCELLED();
            if (status->state == CONVERT_TASK_FAILED) {
                // The creator took the cancel passed on to it: the job
                // ends cancelled, whatever text the creator gave.
                if (m_job.Cancelled())
                    QB_CANCELLED();
                if (!status->errorText[0])
                    QB_FAULT(QB_ERR_UNEXPECTED, "the disc creator failed without a reason");
                RAISE(QB_ERR_UNEXPECTED, std::string(status->errorText));
            }
            if (status->state == CONVERT_TASK_FINISHED) {
                record->SetPercent(100.0);
                m_job.Finish();
                return false;
            }
            QuentaBased::QuentaBased_Sleep(100);
            return true;
        });
}

} // namespace Moorland
