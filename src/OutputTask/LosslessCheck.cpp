/*
 * Tries out a lossless job before it starts and gathers the outcome in one value. The constructor
 * turns both paths into UTF-8 strings, and the destructor releases the profile it was given. Run
 * then has the manager make a trim manager for the destination, sets the source on it and checks,
 * and copies verdict and plan out before the trim manager goes. Exceptions from these steps become
 * a failed result.
 */
#include "LosslessCheck.h"

#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "Failure.h"
#include "IAVManager.h"
#include "IAccurateTrimManager.h"
#include "IProfile.h"

#include <memory>

LosslessCheck::LosslessCheck(Moorland::IAVManager* manager, const QString& description, const QString& destination,
                             IProfile* profile)
    : m_manager(manager), m_description(description.toUtf8().toStdString()),
      m_destination(destination.toUtf8().toStdString()), m_profile(profile)
{}

LosslessCheck::~LosslessCheck()
{
    if (m_profile)
        m_profile->Release();
}

LosslessCheckResult LosslessCheck::Run() const
{
    LosslessCheckResult result;
    try {
        if (!m_manager || !m_profile)
            return result;
        // The trim manager is given back through its own Release, on an early return and on a
        // throw alike.
        struct Release
        {
            void operator()(Moorland::IAccurateTrimManager* p) const { p->Release(); }
        };
        std::unique_ptr<Moorland::IAccurateTrimManager, Release> trim(
            m_manager->CreateAccurateTrimManager(m_destination.c_str()));
        if (!trim)
            return result;
        result.checked = true;
        // Cleared first, so that a code read after a refusal stems from this check and not from an
        // earlier call.
        GetQuentaException()->Clear();
        if (!trim->SetSource(m_description.c_str(), "", m_profile) || !trim->Check()) {
            result.code = GetQuentaException()->GetExceptionCode();
            const char* message = GetQuentaException()->GetExceptionMsg();
            result.failure =
                message && *message ? message : QuentaBased::FailureMessage({FailureKind::LosslessRefused, {}});
            if (result.code == 0)
                result.code = QB_ERR_MEDIA;
            return result;
        }
        result.verdict = LosslessVerdictOf(trim.get());
        // The job's input: the clips as checked, and the files as they were
        // before the check read them.
        const char* plan = trim->GetPlan();
        if (!plan)
            QB_FAULT(QB_ERR_UNEXPECTED, "the lossless check made no plan");
        result.plan = plan;
        result.ok = true;
    } catch (const std::exception& e) {
        // Set even when the throw came before the check began: CMMOutputTask then reports the
        // failure, where an unchecked result would let the job go ahead.
        result.checked = true;
        result.ok = false;
        result.code = QB_ERR_UNEXPECTED;
        result.failure = e.what();
    } catch (...) {
        result.checked = true;
        result.ok = false;
        result.code = QB_ERR_UNEXPECTED;
        result.failure = "Unexpected error";
    }
    return result;
}
