/*
 * Loads the plug-in, looks up its factory function and makes writers through it. Create empties
 * the calling thread's error record before it calls the factory, so HasError and ThrowError
 * afterwards see only what was recorded since. The writers run code from the loaded library, so
 * they must be gone before this object is destroyed.
 */
#include "CQTPlugin.h"

#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "FFErrors.h"
#include "orlendar/IOrlendar.h"

#include <dlfcn.h>

namespace Solvane {

namespace {

const char kPluginFile[] = "libCOrlendar.so";

// The folder this library was loaded from: the plug-in is delivered beside it.
std::string OwnFolder()
{
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&OwnFolder), &info) || !info.dli_fname)
        QB_FAULT(QB_ERR_NOT_FOUND, "no folder found for the media manager library");
    const std::string path = info.dli_fname;
    const size_t slash = path.rfind('/');
    // The slash is kept so that the file name can be appended: "/opt/app/libx.so" gives
    // "/opt/app/".
    return slash == std::string::npos ? std::string("./") : path.substr(0, slash + 1);
}

} // namespace

CQTPlugin::CQTPlugin()
{
    const std::string path = OwnFolder() + kPluginFile;
    // RTLD_NOW resolves the undefined functions here, so an unmet dependency fails the load and
    // not a later call.
    m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_handle) {
        const char* why = dlerror();
        QB_FAULT(QB_ERR_NOT_FOUND, "the QuickTime plug-in " + path + " did not load: " + (why ? why : ""));
    }
    m_create = reinterpret_cast<IOrlendar* (*)()>(dlsym(m_handle, "Create_OrlendarImp"));
    if (!m_create) {
        // The destructor does not run when a constructor throws, so the handle is closed here.
        dlclose(m_handle);
        QB_FAULT(QB_ERR_NOT_FOUND, "the QuickTime plug-in " + path + " lacks Create_OrlendarImp");
    }
}

CQTPlugin::~CQTPlugin()
{
    dlclose(m_handle);
}

IOrlendar* CQTPlugin::Create() const
{
    GetQuentaException()->Clear();
    IOrlendar* writer = m_create();
    if (!writer)
        ThrowError(MediaStep::OpenOutput, "", "the QuickTime plug-in made no writer");
    return writer;
}

bool CQTPlugin::HasError() const
{
    return GetQuentaException()->GetExceptionCode() != 0;
}

void CQTPlugin::ThrowError(MediaStep step, const std::string& path, const std::string& detail) const
{
    IQuentaException* record = GetQuentaException();
    if (record->GetExceptionCode() != 0)
        throw CBaseException(record); // the plug-in's code, text and place
    QB_FAIL_STEP(QB_ERR_UNEXPECTED, step, path, detail);
}

} // namespace Solvane
