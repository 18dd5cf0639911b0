#include "CJobTempFolder.h"

#include "Basilvo/Basilvo.h"
#include "Basilvo/QuentaLogger.h"
#include "CBaseException.h"
#include "WorkNames.h"

#include <cstdlib>

namespace Moorland {

CJobTempFolder::CJobTempFolder(CMemFileMapping* pFile, ConvertTaskInfo2* pRecord) : m_pFile(pFile), m_pRecord(pRecord)
{
    CWorkNames names(pFile, pRecord);
    if (!names.Reserved())
        return;
    const char* sTmp = std::getenv("TMPDIR");
    m_bHadTmpDir = sTmp != nullptr;
    m_sTmpDir = sTmp ? sTmp : "";
    std::string sParent = (sTmp && *sTmp) ? sTmp : "/tmp";
    while (sParent.size() > 1 && sParent.back() == '/')
        sParent.pop_back();
    // Its name is noted before the folder is made, so that a worker killed
    // in between leaves nothing the engine does not know of.
    uint32_t nHandle = 0;
    try {
        m_made = QuentaBased::create_working_folder(sParent + "/fablecut-job", nullptr, names.FolderNote(&nHandle));
    } catch (const CBaseException& e) {
        // A job that keeps nothing there runs all the same.
        if (nHandle != 0)
            names.SetState(nHandle, WORK_NAME_GONE);
        GetQuentaLogger()->Log(LOG_WARN, "CJobTempFolder", e.GetMsg(), nullptr, 0);
        return;
    }
    m_nHandle = nHandle;
    ::setenv("TMPDIR", m_made.path.c_str(), 1);
}

CJobTempFolder::~CJobTempFolder()
{
    if (m_nHandle == 0)
        return;
    if (m_bHadTmpDir)
        ::setenv("TMPDIR", m_sTmpDir.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    QuentaBased::remove_made_folder(m_made);
    CWorkNames(m_pFile, m_pRecord).SetState(m_nHandle, WORK_NAME_GONE);
}

} // namespace Moorland
