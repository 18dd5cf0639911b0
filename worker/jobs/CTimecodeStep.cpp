/*
 * Adds a timecode to a finished movie by running a child program on it. The source's timecode and
 * frame rate come from the manager as text, are checked and turned into numbers, and go with the
 * movie's path onto the command line. A check that does not hold ends in Fail, which raises, so
 * later lines can rely on the earlier checks; the guard around the body turns the failure into a
 * false result.
 */
#include "CTimecodeStep.h"

#include "CBaseException.h"
#include "CSubProcess.h"
#include "Failure.h"
#include "JobRules.h"
#include "sysutils.h"

#include <vector>

#include <unistd.h>

namespace Moorland {

namespace {
const char* const kSource = "CTimecodeStep";
// The step fails on the movie `path`; `detail` says why, for the log.
[[noreturn]] void Fail(const std::string& path, const std::string& detail, int line)
{
    QuentaBased::RaiseFailure(QB_ERR_UNEXPECTED, FailureKind::MediaStepFailed,
                              {{"step", QuentaBased::MediaStepName(MediaStep::WriteTimecode)},
                               {"file", path},
                               {"why", "Other"},
                               {"detail", detail}},
                              line, kSource);
}
} // namespace

CTimecodeStep::CTimecodeStep(IAVManager* manager, std::string moviePath)
    : m_manager(manager), m_path(std::move(moviePath))
{}

// The rate is passed as frames per second times 10000 with the fraction cut off: "30000,1001"
// gives 299700 and "25,1" gives 250000. A timecode of 0 counts as none.
bool CTimecodeStep::WriteTimecodeToProRes()
{
    m_timedOut = false;
    return QB_GUARDED(false, {
        bool found = false;
        const std::string timecodeText = ManagerProperty(m_manager, "MXFTimecode", &found);
        const int timecode = QuentaBased::StrToInt(timecodeText);
        if (!found || timecode == 0)
            Fail(m_path, "the source has no timecode", __LINE__);
        const std::string rateText = ManagerProperty(m_manager, "MXFOrigFramerate");
        if (rateText.empty())
            Fail(m_path, "the source states no frame rate", __LINE__);
        const std::vector<std::string> parts = QuentaBased::StrSplit(rateText, ",");
        if (parts.size() != 2)
            Fail(m_path, "the source's frame rate \"" + rateText + "\" is not two numbers", __LINE__);
        const int num = QuentaBased::StrToInt(parts[0]);
        const int den = QuentaBased::StrToInt(parts[1]);
        if (den == 0)
            Fail(m_path, "the source's frame rate \"" + rateText + "\" divides by zero", __LINE__);
        // The destination travels as one quoted argument word, never through a shell.
        std::string quoted;
        for (char c : m_path) {
            // Without the added backslash a quote in the path would end the argument early, and a
            // backslash at its end would swallow the closing quote.
            if (c == '"' || c == '\\')
                quoted += '\\';
            quoted += c;
        }
        const long long rate = static_cast<long long>(static_cast<double>(num) / den * 10000.0);
        const std::string command =
            "Tesquil \"" + quoted + "\" " + std::to_string(rate) + " " + std::to_string(timecode);
        CSubProcess child(command);
        if (!child.RunBackgroundly(false))
            Fail(m_path, "the Tesquil program did not start", __LINE__);
        if (!child.Wait(29000)) {
            // Stopped before the unlink, so that the child does not go on writing the temporary
            // file being removed.
            child.Terminate(1);
            ::unlink((m_path + ".tesquil.tmp").c_str());
            // Set before Fail, which does not return; TimedOut() tells this case from the other
            // false results.
            m_timedOut = true;
            Fail(m_path, "the Tesquil program did not end in time and was stopped", __LINE__);
        }
        unsigned code = 0;
        child.GetExitCode(code);
        if (code != 0)
            Fail(m_path, "the Tesquil program ended with " + std::to_string(code), __LINE__);
        return true;
    });
}

} // namespace Moorland
