/*
 * Polls the job record's state between units of work and holds or ends the loop accordingly. GoOn
 * goes round until the state settles: a pause sleeps and looks again, and a refused request goes
 * through TurnDown before the state is read afresh. The stored refusal and cancel function decide
 * how GoOn answers the same states.
 */
#include "Basilvo/Basilvo.h"
#include "CRecordWatch.h"

#include "CJobClock.h"
#include "ConvertTaskInfo2.h"
#include "sysplatform.h"

namespace Moorland {

CRecordWatch::CRecordWatch(ConvertTaskInfo2* record, CJobClock& clock) : m_record(record), m_clock(clock)
{
    // A worker killed while it held left its word behind.
    if (m_record)
        m_record->SetHolding(false);
}

bool CRecordWatch::GoOn()
{
    for (;;) {
        const int32_t state = m_record->GetState();
        if (state == CONVERT_TASK_PAUSED) {
            if (m_pauseRefusal) {
                // TurnDown gets a copy, so the stored reason still serves later pauses.
                CBaseException reason(*m_pauseRefusal);
                TurnDown(reason, state);
                continue;
            }
            m_clock.Pause();
            // Nothing of the job runs until the state leaves paused: say so.
            if (!m_record->IsHolding())
                m_record->SetHolding(true);
            QuentaBased::QuentaBased_Sleep(100);
            continue;
        }
        // A cancel that arrives during a pause also passes here, so the holding mark is cleared
        // and the clock resumed before it is answered.
        if (m_record->IsHolding())
            m_record->SetHolding(false);
        m_clock.Resume();
        if (state != CONVERT_TASK_CANCEL)
            return true;
        if (!m_cancel)
            return false;
        try {
            m_cancel();
        } catch (CBaseException& reason) {
            TurnDown(reason, state);
            continue;
        }
        return false;
    }
}

bool CRecordWatch::Cancelled() const
{
    // Only looks at the state: it neither waits out a pause nor calls the cancel function.
    return m_record->GetState() == CONVERT_TASK_CANCEL;
}

void CRecordWatch::TurnPausesDown(const CBaseException& reason)
{
    m_pauseRefusal.reset(new CBaseException(reason));
}

void CRecordWatch::AskBeforeCancel(std::function<void()> cancel)
{
    m_cancel = std::move(cancel);
}

void CRecordWatch::TakeRequestsItself()
{
    m_pauseRefusal.reset();
    m_cancel = nullptr;
}

void CRecordWatch::TurnDown(CBaseException& reason, int32_t state)
{
    GetQuentaException()->Copy(&reason);
    m_record->ChangeState(state, CONVERT_TASK_RUNNING);
}

} // namespace Moorland
