/*
 * Saves a profile to a path and turns a null profile or a failed save into an error.
 */
#include "JobProfileFile.h"

#include "CBaseException.h"
#include "Failure.h"
#include "IProfile.h"

namespace Moorland {

void SaveJobProfile(IProfile* pProfile, const std::string& sPath)
{
    if (!pProfile)
        QB_FAULT(QB_ERR_BAD_POINTER, "Bad pointer");
    if (!pProfile->SaveFile(sPath.c_str()))
        QuentaBased::ThrowLastError();
}

} // namespace Moorland
