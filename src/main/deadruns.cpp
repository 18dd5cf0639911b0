/*
 * Clears the edit folders, then the engine folders; only the first step names conversions.
 */
#include "deadruns.h"

#include "DeadEngineFolders.h"
#include "ProjectData/seixwriting.h"

namespace Fablecut {

QStringList ClearDeadRuns()
{
    const QStringList cutOff = RemoveAbandonedEditFolders();
    RemoveDeadEngineFolders();
    return cutOff;
}

} // namespace Fablecut
