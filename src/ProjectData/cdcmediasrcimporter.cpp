/*
 * Imports a list of paths one after another on a worker thread and reports each by signal. run
 * sorts the paths and calls ImportOne, which turns away unsuitable files, skips those already in
 * the library, and otherwise opens the clip, makes its thumbnail and puts it in the outbox under a
 * new id. TakeItem then hands it over to the caller. The outbox and the library lookup are each
 * guarded by a mutex; paths, data node and image switch are read without one, so they must be set
 * before the thread starts.
 */
#include "cdcmediasrcimporter.h"

#include "cmediaitemgrappic.h"
#include "cmediasourceitem.h"
#include "csourcedata.h"

#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "Failure.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QTimer>

#include <memory>

CDCMediaSrcImporter::CDCMediaSrcImporter(QObject* parent, Moorland::IAVManager* manager, QMutex* libraryLock)
    : QThread(parent), m_manager(manager), m_libraryLock(libraryLock)
{}

CDCMediaSrcImporter::~CDCMediaSrcImporter()
{
    // The thread must have ended before the outbox is emptied, as it may still be adding to it.
    // This does not cancel the run, so without Cancel it waits for the remaining files.
    wait();
    for (Fablecut::ISourceDataItem* item : m_outbox)
        item->Free();
}

void CDCMediaSrcImporter::Start()
{
    // The timer fires in the event loop of the thread this object lives in, so that loop must be
    // running; if the object is destroyed first, nothing starts.
    QTimer::singleShot(50, this, SLOT(slot_Start()));
}

void CDCMediaSrcImporter::slot_Start()
{
    start(QThread::InheritPriority);
}

Fablecut::ISourceDataItem* CDCMediaSrcImporter::TakeItem(int nItemId)
{
    QMutexLocker lock(&m_outboxLock);
    // take removes the entry, so the destructor no longer frees it, and gives null for an id that
    // is not there.
    return m_outbox.take(nItemId);
}

void CDCMediaSrcImporter::run()
{
    m_allSucceeded = true;
    m_paths.sort();
    const int total = m_paths.size();
    for (int i = 0; i < total; ++i) {
        // Nothing here sets the flag back, so a cancelled importer stays cancelled if it is
        // started again.
        if (m_cancel)
            break;
        // A file that fails in an unforeseen way is reported like any failure;
        // nothing leaves the thread.
        const QString path = QDir::toNativeSeparators(m_paths[i]);
        try {
            ImportOne(path, i, total);
        } catch (...) {
            QuentaBased::RecordCurrentException(__LINE__, __FILE__);
            m_allSucceeded = false;
            emit signal_OnSingleFileImportFailed(path, QString::fromUtf8(GetQuentaException()->GetExceptionMsg()), 0);
        }
    }
    // Exactly one closing signal is sent per run. A cancel during the last file still counts as
    // cancelled. ImportOne returns silently on a cancel, so that file gets no result signal of its
    // own.
    if (m_cancel)
        emit signal_OnImportCancelled();
    else
        emit signal_OnAllFilesImportFinished(m_allSucceeded);
}

void CDCMediaSrcImporter::ImportOne(const QString& path, int index, int total)
{
    emit signal_BeforeImportSingleFile(path, total, index + 1);

    // A pipe or a device is never opened: reading one waits for a writer.
    if (const QFileInfo info(path); info.exists() && !info.isFile() && !info.isDir()) {
        m_allSucceeded = false;
        const QuentaBased::Failure refusal{FailureKind::NotMedia,
                                           {{"file", path.toStdString()}, {"why", "NotRegularFile"}}};
        emit signal_OnSingleFileImportFailed(path, QString::fromStdString(QuentaBased::FailureMessage(refusal)), 0);
        return;
    }

    if (!m_importImage) {
        // canRead judges whether Qt can decode the file as a picture; fail code 1 sets this
        // refusal apart from the others, which use 0.
        QImageReader reader;
        reader.setFileName(path);
        if (reader.canRead()) {
            m_allSucceeded = false;
            emit signal_OnSingleFileImportFailed(path, "can not import image file", 1);
            return;
        }
    }

    // The lock covers only the lookup, not the slow opening below. Only a yes or no leaves the
    // block, since the found item belongs to the library and may change once the lock is gone.
    // Without a data node no file counts as known.
    bool known = false;
    if (m_data) {
        QMutexLocker lock(m_libraryLock);
        known = m_data->GetSourceDataItemByFullPath(path) != nullptr;
    }
    if (known) {
        emit signal_OnSingleFileImportFinished(path, -1, false);
        return;
    }

    struct Free
    {
        // Items are released through Free, so the pointer needs this deleter; it covers every
        // early return and an exception on the way.
        void operator()(Fablecut::CMediaSourceItem* item) const { item->Free(); }
    };
    std::unique_ptr<Fablecut::CMediaSourceItem, Free> item(new Fablecut::CMediaSourceItem);
    item->SetAVManager(m_manager);
    item->SetSrcFileFullPath(path);
    if (!item->OpenImporter()) {
        IQuentaException* error = GetQuentaException();
        int line = 0;
        const char* source = error->GetExceptionSource(&line);
        const QString text = QStringLiteral("Source:") + path + "\n" +
                             "Exception Code:" + QString::number(error->GetExceptionCode()) + "\n" +
                             "Exception Message" + QString::fromUtf8(error->GetExceptionMsg()) + "\n" +
                             "File:" + QString::fromUtf8(source ? source : "") + "\n" + "Line:" + QString::number(line);
        m_allSucceeded = false;
        // A reference into the clip, valid only until item is freed on return; the message is
        // built from it before that.
        const QuentaBased::Failure& refusal = item->Refusal();
        emit signal_OnSingleFileImportFailed(path, text, 0,
                                             refusal.kind == FailureKind::Unknown
                                                 ? QString()
                                                 : QString::fromStdString(QuentaBased::FailureMessage(refusal)));
        return;
    }
    item->setName(QFileInfo(path).completeBaseName());
    item->UpdateMovieInfos();
    if (m_cancel)
        return;

    // Only type 0 gets a thumbnail, and for it the thumbnail is a must: a clip whose first picture
    // cannot be read is refused.
    if (item->GetItemType() == 0) {
        QImage image;
        if (!GrapMediaItemPic(item.get(), 0, image, 640, 480, true, false)) {
            m_allSucceeded = false;
            const QuentaBased::Failure unreadable{FailureKind::NotMedia,
                                                  {{"file", path.toStdString()}, {"why", "FirstPictureUnreadable"}}};
            emit signal_OnSingleFileImportFailed(path, "snapshot failed,skip import file", 0,
                                                 QString::fromStdString(QuentaBased::FailureMessage(unreadable)));
            return;
        }
        item->SetThumbnailPic(image);
        // Encoded once here, off the GUI thread, instead of at every save.
        // The item then keeps only these bytes, as a restored item does: a
        // library of thousands holds no decoded pictures.
        const QByteArray png = item->GetThumbnailPng();
        // If encoding gave nothing, the item keeps the decoded picture set above.
        if (!png.isEmpty())
            item->SetThumbnailPng(png);
    }
    // A library item keeps no file open while idle.
    item->CloseImporter();
    if (m_cancel)
        return;

    int id = 0;
    {
        // The block ends the lock before the signal: a directly connected slot calling TakeItem
        // would otherwise block on the same mutex.
        QMutexLocker lock(&m_outboxLock);
        id = m_nextId++;
        // From here the outbox owns the item. It has to be stored before its id is announced, or a
        // quick receiver would find nothing.
        m_outbox.insert(id, item.release());
    }
    emit signal_OnSingleFileImportFinished(path, id, true);
}
