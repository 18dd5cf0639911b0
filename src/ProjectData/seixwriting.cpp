/*
 * Gives edit descriptions their place on disk, replaces them by way of a second file, and tracks
 * which conversions are under way. Descriptions and running records lie in one locked folder per
 * process. A record is put beside its description while a task runs and removed when it ends, so
 * one found in a dead program's folder stands for a task that was cut off, and the sweep of
 * abandoned folders gathers the names from there. The small converters prepare trim, crop and
 * stream values for the simple-edit timeline.
 */
#include "seixwriting.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "CBaseException.h"
#include "CLockedFolder.h"
#include "CTmpFile.h"
#include "IAVImporter.h"
#include "ISimpleEditTimeLine.h"
#include "utility/CBaseTime.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace Fablecut {

namespace {
// Both the making and the sweeping of folders go by this prefix; folders made under another one
// would not be swept.
const char* const kEditFolderPrefix = "fablecut-edit-";
// A running task's record: its description's name and this.
const char* const kRunningSuffix = ".running";
// The home folder of the program that made the folder: its cut-off tasks are
// told to that home folder's next start, not to another user session that
// shares the temporary folder.
const char* const kHomeFile = "home";

QString ThisHome()
{
    // The canonical path makes two spellings of one home, such as through a symbolic link, compare
    // equal. It is empty for a folder that doesn't exist, hence the cleaned path instead.
    const QString home = CAppVariableInfo::GetInstance()->GetAppHomePath();
    const QString real = QFileInfo(home).canonicalFilePath();
    return real.isEmpty() ? QDir::cleanPath(home) : real;
}

void WriteHome(const std::string& folder)
{
    QFile file(QDir(QString::fromStdString(folder)).filePath(kHomeFile));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(ThisHome().toUtf8());
}

QStringList RunningRecords(const QDir& dir)
{
    // Matches "x.seix.running" but not "x.seix.running.new", so a record still being written is
    // never read.
    return dir.entryList({QString("*.seix") + kRunningSuffix}, QDir::Files);
}

// A dead program's folder whose running tasks are another home folder's to
// be told of.
bool AnotherHomesNotice(const std::string& folder, const QString& home)
{
    const QDir dir(QString::fromStdString(folder));
    QFile file(dir.filePath(kHomeFile));
    if (!file.open(QIODevice::ReadOnly))
        return false; // made by a program that wrote no home: anyone's to tell
    const QString owner = QString::fromUtf8(file.read(65536));
    return owner != home && !RunningRecords(dir).isEmpty();
}
// Whether the task's output was put in place after its record was made: an
// output goes to its name only whole, so its worker finished it.
bool FinishedAfter(const QFileInfo& record, const QString& output)
{
    if (output.isEmpty())
        return false;
    const QFileInfo made(output);
    // Equal times count as finished, since file times can be coarse. An output from 09:50 beside a
    // record from 10:00 is left from an earlier run, and the task is still told as cut off.
    return made.isFile() && made.lastModified() >= record.lastModified();
}
} // namespace

std::string EditDescriptionFolder()
{
    static std::mutex lock;
    static std::unique_ptr<QuentaBased::CLockedFolder> folder;
    static std::string parent;
    // Held through the making of the folder, so two threads asking at once get the same one.
    const std::lock_guard<std::mutex> guard(lock);
    const std::string now = QuentaBased::CLockedFolder::TempFolder();
    if (!folder || parent != now || !QFileInfo(QString::fromStdString(folder->Path())).isDir()) {
        folder.reset();
        try {
            folder.reset(new QuentaBased::CLockedFolder(kEditFolderPrefix));
            parent = now;
            WriteHome(folder->Path());
        } catch (const CBaseException&) {
            // The folder pointer is null here, so the next call tries again.
            return std::string(); // the temporary folder itself, as a last resort
        }
    }
    return folder->Path();
}

QStringList RemoveAbandonedEditFolders()
{
    QStringList names;
    const QString home = ThisHome();
    QuentaBased::CLockedFolder::RemoveAbandoned(
        kEditFolderPrefix,
        [&names](const std::string& folder) {
            const QDir dir(QString::fromStdString(folder));
            for (const QString& record : RunningRecords(dir)) {
                QFile file(dir.filePath(record));
                if (!file.open(QIODevice::ReadOnly))
                    continue;
                const QStringList lines = QString::fromUtf8(file.read(8192)).split('\n');
                const QString name = lines.value(0).trimmed();
                // A record without a second line gives an empty output, which never counts as
                // finished, so its name is told.
                if (!name.isEmpty() && !FinishedAfter(QFileInfo(file), lines.value(1)))
                    names << name;
            }
        },
        std::string(), [&home](const std::string& folder) { return AnotherHomesNotice(folder, home); });
    names.sort();
    return names;
}

void RecordRunningTask(const QString& seixPath, const QString& name, const QString& output)
{
    const QString record = seixPath + kRunningSuffix;
    const QString fresh = record + ".new";
    QFile file(fresh);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return; // a task runs without its record rather than not at all
    QString text = name;
    // The line break separates the name from the output path, so one within the name would shift
    // the path.
    text.replace('\n', ' ');
    const QByteArray bytes = (output.isEmpty() ? text : text + '\n' + output).toUtf8();
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    // The rename replaces an earlier record in one step. If it or the write fails, that earlier
    // record stays.
    if (!written || std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(record).constData()) != 0)
        QFile::remove(fresh);
}

void ForgetRunningTask(const QString& seixPath)
{
    QFile::remove(seixPath + kRunningSuffix);
}

QString NewEditDescriptionPath()
{
    return QString::fromStdString(
        QuentaBased::CTmpFile(EditDescriptionFolder(), std::string(".seix")).GetFilePathName());
}

void ImporterRelease::operator()(Moorland::IAVImporter* importer) const
{
    if (importer)
        importer->Release();
}

int32_t TrimMillisecond(const CBaseTime& time)
{
    return time.ToNearestMillisecond();
}

uint32_t CropMarginOf(double value)
{
    // Written as a negation so that NaN, which fails every comparison, also lands here.
    if (!(value > 0.0))
        return 0;
    // Converting a double beyond the range of the target type is undefined, so large values are
    // capped first. Below the cap the fraction is dropped: 12.9 cuts 12 pixels.
    if (value >= 4294967295.0)
        return 0xFFFFFFFFu;
    return static_cast<uint32_t>(value);
}

void FillOutputFormat(Moorland::SimpleEditOutputFormat& format, const Moorland::StreamInfo* video,
                      const Moorland::StreamInfo* audio)
{
    // Reset first, so the fields of a missing stream hold their defaults and not values from an
    // earlier use.
    format = Moorland::SimpleEditOutputFormat{};
    if (video) {
        format.width = video->width;
        format.height = video->height;
        // Copied as raw bytes, so both frame rates must keep the same layout and the source must
        // be at least as large as the target.
        memcpy(format.frameRate, &video->frameRate, sizeof(format.frameRate));
        format.aspect = video->aspect;
    }
    if (audio) {
        format.sampleRate = audio->sampleRate;
        format.channels = audio->channels;
    }
}

void SaveDescriptionOver(Moorland::ISimpleEditTimeLine* timeline, const QString& path)
{
    const QString fresh = path + ".new.seix";
    // A file left by an interrupted save would otherwise satisfy the existence check below.
    QFile::remove(fresh);
    const QByteArray freshPath = fresh.toUtf8();
    if (!timeline->SaveTimeLine(freshPath.constData()) || !QFile::exists(fresh)) {
        QFile::remove(fresh);
        QB_THROW(QB_ERR_FILE_IO, "The edit description could not be written");
    }
    if (std::rename(freshPath.constData(), path.toUtf8().constData()) != 0) {
        // Kept before the removal, which may overwrite errno.
        const int err = errno;
        QFile::remove(fresh);
        QB_THROW_ERRNO(QB_ERR_FILE_IO, "rename", err);
    }
}

} // namespace Fablecut
