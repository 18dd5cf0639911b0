#include "CheckedCalls.h"

#include "Basilvo/Basilvo.h"
#include "Failure.h"

namespace Moorland {

void ClearRecordedError()
{
    GetQuentaException()->Clear();
}

void ThrowRecordedIfAny()
{
    if (GetQuentaException()->GetExceptionCode() != 0)
        QuentaBased::ThrowLastError();
}

void ThrowRecordedOr(const std::string& fallback, int line, const char* source, int code)
{
    if (GetQuentaException()->GetExceptionCode() != 0)
        QuentaBased::ThrowLastError();
    // The media layers record why a call failed: one that recorded nothing
    // is a fault of ours, which `fallback` names for the log.
    QuentaBased::RaiseFault(code, fallback, line, source);
}

} // namespace Moorland
