/*
 * Holds an error as code, message, line and file, and moves it between thrown exceptions and the
 * calling thread's last-error record. RecordCurrentException goes from exception to record at an
 * operation's boundary, and ThrowLastError goes back from record to exception.
 */
#include "CBaseException.h"
#include "Failure.h"

#include "Basilvo/Basilvo.h"

#include <cstring>

CBaseException::CBaseException(int code, const char* msg, int line, const char* file)
    : m_code(code), m_msg(msg ? msg : ""), m_line(line), m_file(file ? file : "")
{}

// The source must not be null, as it is used unchecked. Null texts become empty strings here, as
// in the other setters.
CBaseException::CBaseException(IQuentaException* src)
{
    int line = -1;
    const char* file = src->GetExceptionSource(&line);
    const char* msg = src->GetExceptionMsg();
    m_code = src->GetExceptionCode();
    m_msg = msg ? msg : "";
    m_line = line;
    m_file = file ? file : "";
}

const char* CBaseException::GetExceptionSource(int* line) const
{
    *line = m_line;
    return m_file.c_str();
}

void CBaseException::SetException(int code, const char* msg, int line, const char* file)
{
    m_code = code;
    m_msg = msg ? msg : "";
    m_line = line;
    m_file = file ? file : "";
}

// Resets only the code and message; the line and file of the last error stay readable.
void CBaseException::Clear()
{
    m_code = 0;
    m_msg.clear();
}

void CBaseException::Copy(IQuentaException* src)
{
    if (src == nullptr || src == this)
        return;
    int line = -1;
    const char* srcFile = src->GetExceptionSource(&line);
    // Own copy first: `src` may hand out texts that our SetException would overwrite.
    const std::string file = srcFile ? srcFile : "";
    const char* srcMsg = src->GetExceptionMsg();
    const std::string msg = srcMsg ? srcMsg : "";
    const int code = src->GetExceptionCode();
    // The call is virtual, so a derived class that overrides SetException also sees copied errors.
    static_cast<IQuentaException*>(this)->SetException(code, msg.c_str(), line, file.c_str());
}

namespace QuentaBased {

std::string ErrnoMessage(const std::string& opText, int err, const std::string& file)
{
    char buf[256];
    // GNU strerror_r may return a static text instead of filling buf.
    const char* text = strerror_r(err, buf, sizeof(buf));
    Failure failure{FailureKind::SystemFailure,
                    {{"operation", opText}, {"errno", std::to_string(err)}, {"system", text ? text : ""}}};
    // The file figure is added only when a name was given, so messages without one carry no empty
    // entry.
    if (!file.empty())
        failure.figures.push_back({"file", file});
    return FailureMessage(failure);
}

void RecordCurrentException(int line, const char* file) noexcept
{
    try {
        IQuentaException* record = GetQuentaException();
        try {
            // Rethrows the exception being handled just to sort it by type; with none being
            // handled this would end the process. A CBaseException keeps its own line and file,
            // while the other two branches store the caller's.
            throw;
        } catch (CBaseException& e) {
            record->Copy(&e);
        } catch (std::exception& e) {
            record->SetException(QB_ERR_STD_EXCEPTION, e.what(), line, file);
        } catch (...) {
            record->SetException(QB_ERR_UNEXPECTED, "Unknown exception", line, file);
        }
    } catch (...) {
        // Out of memory while recording: nothing more can be done here.
    }
}

void ThrowLastError()
{
    // The exception gets its own copies of the texts, so later changes to the record do not touch
    // it. The record itself is not cleared.
    throw CBaseException(GetQuentaException());
}

} // namespace QuentaBased
