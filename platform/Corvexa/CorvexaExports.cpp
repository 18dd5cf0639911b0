/*
 * The C entry points through which a program gets a conversion engine, with a worker already
 * started ahead of its first task, and clears away the folders of engines that have died.
 */
#include "CAVConverter.h"
#include "DeadEngineFolders.h"

#include "CBaseException.h"
#include "Failure.h"

#include <dlfcn.h>
#include <string>

namespace {

// convworker lies beside this library, as every deliverable of the build.
std::string WorkerProgramPath()
{
    Dl_info info;
    // dladdr tells which file holds a function of this library, so the worker is found wherever
    // the library was loaded from.
    if (::dladdr(reinterpret_cast<void*>(&CreateAVConverter), &info) == 0 || !info.dli_fname)
        QB_FAULT(QB_ERR_NOT_FOUND, "the folder of the conversion engine cannot be found");
    std::string sPath(info.dli_fname);
    size_t nSlash = sPath.rfind('/');
    std::string sFolder = nSlash == std::string::npos ? std::string(".") : sPath.substr(0, nSlash);
    return sFolder + "/convworker";
}

} // namespace

extern "C" Moorland::IAVConverter* CreateAVConverter(Moorland::IAVManager* pManager)
{
    return QB_GUARDED(static_cast<Moorland::IAVConverter*>(nullptr), {
        auto* pEngine = new Moorland::CAVConverter(pManager, WorkerProgramPath());
        pEngine->KeepWorkerOnStandby();
        return pEngine;
    });
}

extern "C" void RemoveDeadEngineFolders()
{
    QB_GUARDED_VOID({ Moorland::CAVConverter::RemoveDeadEngines(); });
}
