#pragma once

// The media library file: a Qt data stream (version 12) holding a signature
// of the build and then one record per library item. The facts a lossless
// join compares besides (pixel format, bit depth, field order, sound
// layout) are not in it: a load with a media manager reads them again from
// the items' files. One serializer thread does one save or one load.

#include "cmediasourceitem.h"

#include <QList>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QThread>

namespace Moorland {
class IAVManager;
}

namespace Fablecut {
class CSourceData;
// One item record of the library file.
QDataStream& operator<<(QDataStream& out, const CMediaSourceItem& item);
} // namespace Fablecut

Q_DECLARE_METATYPE(QList<Fablecut::CMediaSourceItem*>)

class CMediaSrcSerializer : public QThread
{
    Q_OBJECT
public:
    CMediaSrcSerializer(QObject* parent, QMutex& mutex, QString filePath, bool bLoad, QString signature);
    // Frees loaded items nobody adopted.
    ~CMediaSrcSerializer() override;

    void SetMediaSourceData(const Fablecut::CSourceData* data) { m_data = data; }
    void SetAVManager(Moorland::IAVManager* manager) { m_manager = manager; }
    // Starts the thread 50 ms later.
    void Start();
    // The receiver of signal_LoadMediaSrcFileFinished takes the items over.
    void AdoptLoadedItems() { m_loaded.clear(); }
    // Why the save failed, as the layer below said it; read once the thread is done.
    QString SaveFailure() const { return m_saveFailure; }
    // Why the load read nothing, in the user's language: "" for a library
    // file that is not there (the first start) or a folder in its place
    // (the save says so). With `keep`, a file that is not a library is kept
    // as "<file>.damaged": the library is saved over it next.
    QString LoadFailure() const { return m_loadFailure; }
    void SetKeepUnreadFile(bool keep) { m_keepUnread = keep; }

    // The work itself, callable on any thread. Write replaces the file only
    // once every record is out; the old file stays otherwise.
    static bool WriteLibraryFile(const QString& path, const QString& signature, const Fablecut::CSourceData* data,
                                 QMutex* mutex);
    // False when the file cannot be opened or carries another signature.
    // Reading stops at the first damaged record: the records before it come
    // back, and a line naming the damage is added to the failed list. The
    // load of a damaged file keeps a copy of it as "<file>.damaged" before
    // the library is saved over it. With a media manager, each file that is
    // there is opened again: one that no longer opens (zeroed or damaged in
    // place) is not restored. reasons, when given, gets one line per failed
    // entry saying why, in the user's language.
    static bool ReadLibraryFile(const QString& path, const QString& signature, Moorland::IAVManager* manager,
                                QList<Fablecut::CMediaSourceItem*>& loaded, QStringList& failed,
                                bool* damaged = nullptr, QStringList* reasons = nullptr);

signals:
    void signal_LoadMediaSrcFileFailed();
    void signal_LoadMediaSrcFileFinished(QList<Fablecut::CMediaSourceItem*> vSucceedItems, QStringList vFailedFiles,
                                         QStringList vReasons);
    void signal_SaveMediaSrcFileFinished(bool bSucceed);

private slots:
    void slot_Start();

protected:
    void run() override;

private:
    void LoadMediaSourceItems();
    void SaveMediaSourceItems();
    QString UnreadLibraryText(const QString& openFailure) const;
    QString KeepDamagedCopy() const;

    QMutex& m_mutex;
    QString m_path;
    bool m_load;
    const Fablecut::CSourceData* m_data = nullptr;
    Moorland::IAVManager* m_manager = nullptr;
    QString m_signature;
    QList<Fablecut::CMediaSourceItem*> m_loaded;
    QString m_saveFailure;
    QString m_loadFailure;
    bool m_keepUnread = false;
};
