/*
 * Settles name clashes among the tasks in the register and with files in the output folder.
 * MakeNameUniqueInTaskList only reads the register, while CheckNameInOutputDir takes the task's
 * old name out and puts the settled one in. Both look into the folder through OutputDirHasEntry.
 */
#include "OutputTaskNames.h"

#include <QDir>
#include <QFileInfo>

namespace OutputTaskNames {

QString SanitizeTaskName(const QString& name)
{
    QString out = name;
    out.replace(QLatin1Char('/'), QLatin1Char('_'));
    out.replace(QChar(0), QLatin1Char('_'));
    return out;
}

QString MakeNameUniqueInTaskList(const QString& name, bool, const QStringList& lstRegister, const QString& outputFolder,
                                 const QString& ext, const QVariant& policy)
{
    // A name free in the register is kept even if the folder has such a file; CheckNameInOutputDir
    // deals with that at the start.
    if (!lstRegister.contains(name, Qt::CaseSensitive))
        return name;
    // Numbered as the output folder's check numbers a clash, so that the
    // names a user sees, in the list and in the folder, count alike; where a
    // clash in the folder is renamed, a number its files already use is
    // passed over.
    bool ok = false;
    const int nPolicy = policy.toInt(&ok);
    const bool passFiles = (!ok || nPolicy == 0) && !outputFolder.isEmpty();
    QString n;
    for (qint64 i = 1;; ++i) {
        n = name + QStringLiteral("_%1").arg(i);
        // With "clip" and "clip_1" in the register and "clip_2.mp4" in the folder, "clip" becomes
        // "clip_3".
        if (!lstRegister.contains(n, Qt::CaseSensitive) && !(passFiles && OutputDirHasEntry(outputFolder, n + ext)))
            return n;
    }
}

bool OutputDirHasEntry(const QString& outputFolder, const QString& fileName)
{
    if (outputFolder.isEmpty() || fileName.isEmpty())
        return false;
    const QFileInfo info(QDir(outputFolder).filePath(fileName));
    // exists() follows links and is false for one whose target is gone; isSymLink() still finds
    // that entry.
    return info.exists() || info.isSymLink();
}

QString CheckNameInOutputDir(const QString& name, const QString& ext, QStringList& lstRegister,
                             const QString& outputFolder, const QVariant& policy)
{
    bool ok = false;
    int nPolicy = policy.toInt(&ok);
    if (!ok)
        nPolicy = 0;

    // The task's own name is taken out so that it doesn't clash with itself; the copy restores the
    // register, order included, when the task is skipped.
    const QStringList onEntry = lstRegister;
    QString n = name;
    lstRegister.removeOne(n);

    if (OutputDirHasEntry(outputFolder, n + ext)) {
        if (nPolicy == 2) {
            lstRegister = onEntry;
            return QString();
        }
        if (nPolicy == 0) {
            const QString given = n;
            // Numbers go onto the given name, giving "clip_2" and not "clip_1_2".
            for (qint64 i = 1; OutputDirHasEntry(outputFolder, n + ext); ++i)
                n = given + QStringLiteral("_%1").arg(i);
            const QString folderFree = n;
            bool changed = false;
            for (qint64 i = 1; lstRegister.contains(n, Qt::CaseSensitive); ++i) {
                n = folderFree + QStringLiteral("_%1").arg(i);
                changed = true;
            }
            // The number added for the register may hit a file in the folder, so the new name goes
            // through the whole check again.
            if (changed)
                n = CheckNameInOutputDir(n, ext, lstRegister, outputFolder, policy);
        }
    }
    // The repeated check may have entered the name already; it must not be listed twice.
    if (!n.isNull() && !lstRegister.contains(n, Qt::CaseSensitive))
        lstRegister.append(n);
    return n;
}

} // namespace OutputTaskNames
