/*
 * Turns a job's pass count into the pass number its encoders take.
 */
#include "CFFPassCount.h"

#include "CBaseException.h"
#include "Failure.h"

namespace Solvane {

void CFFPassCount::Set(bool writing, int passCount)
{
    if (writing)
        QB_FAULT(QB_ERR_UNEXPECTED, "the pass count was set while writing");
    if (passCount < 0)
        QB_FAULT(QB_ERR_BAD_PARAM, "a pass count below 0");
    count = passCount;
    index = 0;
}

int CFFPassCount::Next()
{
    ++index;
    // Count 3 gives 1, 1, 2; count 0 or 1 gives 0.
    return count >= 2 ? (index < count ? 1 : 2) : 0;
}

} // namespace Solvane
