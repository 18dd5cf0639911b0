/*
 * Imports media files on several threads, loads and saves the library file on another, and applies
 * changes to the library list. An import deals the sorted paths out to its importers, parks their
 * results in m_arrived, and has TakeArrivals pass them on in request order until the last thread
 * reports and EndImport clears up. One serializer at a time works on the library file, and
 * EndSerializer then starts a save that had to wait. The worker objects share m_lock with the list
 * changes made here. SetSourceStructure has to come before an import or a load, or the new items
 * are freed instead of kept.
 */
#include "cdcmediasrcmgr.h"

#include "cdcmediasrcimporter.h"
#include "cmediasrcserializer.h"
#include "csourcedata.h"

#include "AppConfigure/AppConfigDefines.h"
#include "AppConfigure/CAppFixedInfo.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "CBaseException.h"

#include <QCryptographicHash>
#include <QDir>
#include <QMetaType>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <vector>

using Fablecut::CMediaSourceItem;
using Fablecut::ISourceDataItem;

namespace {

// Import threads at most, one a core: probing a file, its first picture and
// its PNG take a core each.
constexpr int kImportThreads = 8;

} // namespace

// Joins three application values in a fixed order and returns their MD5 digest as 32 hex
// characters. Changing the order changes the signature that is handed to the serializer.
QString CDCMediaSrcMgr::ComputeLibrarySignature()
{
    CAppFixedInfo* info = CAppFixedInfo::GetInstance();
    const QString joined = info->GetInfoValue("BRAND_KIND").toString() + info->GetInfoValue("PRODUCT_KIND").toString() +
                           info->GetInfoValue("build_platform").toString();
    return QString::fromLatin1(QCryptographicHash::hash(joined.toLatin1(), QCryptographicHash::Md5).toHex());
}

CDCMediaSrcMgr::CDCMediaSrcMgr(QObject* parent, Moorland::IAVManager* manager)
    : QObject(parent), m_manager(manager), m_fixedInfo(CAppFixedInfo::GetInstance()),
      m_variableInfo(CAppVariableInfo::GetInstance())
{
    // Signal arguments that cross threads are queued, which needs their types registered with Qt.
    // The list goes in under two names because Qt can look a type up by the spelling in the
    // signal's declaration.
    qRegisterMetaType<CBaseTime>("CBaseTime");
    qRegisterMetaType<QList<CMediaSourceItem*>>("QList<CMediaSourceItem*>");
    qRegisterMetaType<QList<CMediaSourceItem*>>("QList<Fablecut::CMediaSourceItem*>");
    m_signature = ComputeLibrarySignature();
    m_defaultFile = m_variableInfo->GetAppHomePath() + QDir::separator() +
                    m_variableInfo->GetInfoDefaultValue(VARIABLE_INFO_MEDIALIB_AUTO_SAVE_NAME).toString();
}

CDCMediaSrcMgr::~CDCMediaSrcMgr()
{
    // A running import is stopped first, so shut-down does not wait for it
    // to work through every remaining file.
    for (CDCMediaSrcImporter* importer : m_importers)
        importer->Cancel();
    // Deleting an importer whose thread still runs would pull the object from under it, so each
    // one is waited for first.
    for (CDCMediaSrcImporter* importer : m_importers) {
        importer->wait();
        delete importer;
    }
    m_importers.clear();
    // An item is still held here when its file finished but an earlier one had not reported yet.
    // The list never received it, so it is freed now; TakeArrivals nulls the pointers it passes
    // on, which rules out a second free.
    for (const ArrivedFile& file : m_arrived)
        if (file.item)
            file.item->Free();
    // A running load or save is waited for, not cancelled. A save still noted in m_queuedSave or
    // m_savePending is not started from here.
    if (m_serializer) {
        m_serializer->wait();
        delete m_serializer;
        m_serializer = nullptr;
    }
}

// Saves the default file from the event loop about 10 ms later, so the caller can finish its
// change first. Calls are not merged: each sets its own timer, and one that fires during a running
// job is remembered in m_savePending.
void CDCMediaSrcMgr::ScheduleSave()
{
    QTimer::singleShot(10, this, SLOT(slot_SaveMediaSourceToDefaultFile()));
}

// ----------------------------------------------------------------- imports

void CDCMediaSrcMgr::CancelImport()
{
    // This only asks the threads to stop. The import counts as running until every thread has
    // reported its end and EndImport has emptied m_importers.
    for (CDCMediaSrcImporter* importer : m_importers)
        importer->Cancel();
}

// Starts an import and returns at once; true means it was accepted, and the outcome arrives
// through the signals.
bool CDCMediaSrcMgr::ImportMediaFiles(QStringList paths)
{
    // The sorted order decides both which thread gets a file and the order in which the library
    // receives them.
    std::sort(paths.begin(), paths.end());
    // One import at a time: the slots, counters and importers below belong to a single request, so
    // a second one is refused until EndImport has cleared them.
    if (!m_requested.isEmpty() || !m_importers.isEmpty()) {
        emit signal_InitImporterFailed();
        return false;
    }
    m_finishedThreads = 0;
    m_cancelledThreads = 0;
    m_importSucceeded = true;
    m_nextProgress = 1;
    if (paths.isEmpty()) {
        // Nothing to import: the end arrives as it would after a real import,
        // through the event loop, so a dialog waiting for it sees it.
        QTimer::singleShot(0, this, [this]() { emit signal_OnAllFilesImportFinished(true); });
        return true;
    }
    // Probing, the first picture and its PNG take a core each: files are
    // imported a few at a time, and the library still gets them in order.
    const int threads = std::max(1, std::min({kImportThreads, QThread::idealThreadCount(), int(paths.size())}));
    // Files are dealt out in turn: 7 files on 3 threads give shares 0, 3, 6, then 1, 4, then 2, 5.
    // ArrivalSlot computes positions from exactly this deal. There are never more threads than
    // files, so no share is empty.
    std::vector<QStringList> shares(threads);
    for (int i = 0; i < paths.size(); ++i)
        shares[i % threads] << paths[i];
    m_arrived = QVector<ArrivedFile>(paths.size());
    m_reported = QVector<int>(threads, 0);
    m_inOrder = 0;
    m_requested = paths;
    for (const QStringList& share : shares) {
        auto* importer = new CDCMediaSrcImporter(this, m_manager, &m_lock);
        connect(importer, &CDCMediaSrcImporter::signal_BeforeImportSingleFile, this,
                &CDCMediaSrcMgr::slot_BeforeImportSingleFile);
        connect(importer, &CDCMediaSrcImporter::signal_OnSingleFileImportFailed, this,
                &CDCMediaSrcMgr::slot_OnSingleFileImportFailed);
        connect(importer, &CDCMediaSrcImporter::signal_OnSingleFileImportFinished, this,
                &CDCMediaSrcMgr::slot_OnSingleFileImportFinished);
        connect(importer, &CDCMediaSrcImporter::signal_OnAllFilesImportFinished, this,
                &CDCMediaSrcMgr::slot_OnAllFilesImportFinished);
        connect(importer, &CDCMediaSrcImporter::signal_OnImportCancelled, this,
                &CDCMediaSrcMgr::slot_OnImportCancelled);
        importer->AddImportFilesPaths(share);
        importer->SetDataNode(m_data);
        // The position in m_importers must equal the index of the share, because ArrivalSlot takes
        // it as the thread's number.
        m_importers.append(importer);
    }
    // Threads start only after all importers are in the list, since its size is both the step in
    // ArrivalSlot and the number of end reports to wait for.
    for (CDCMediaSrcImporter* importer : m_importers)
        importer->Start();
    return true;
}

// The result is dropped here; a caller using the slot learns of a refusal from
// signal_InitImporterFailed.
void CDCMediaSrcMgr::slot_ImportMediaFiles(QStringList paths)
{
    ImportMediaFiles(paths);
}

void CDCMediaSrcMgr::slot_CancelImport()
{
    CancelImport();
}

// The thread's own total and index are ignored, as they cover just its share. The first report
// shows the first sorted path with index 1, whichever thread sent it; past the end of the request
// the reported path itself is shown.
void CDCMediaSrcMgr::slot_BeforeImportSingleFile(QString sFileFullPath, int, int)
{
    // Several threads start files at once: the count and the name shown go
    // through the request in its order.
    emit signal_BeforeImportSingleFile(m_requested.value(m_nextProgress - 1, sFileFullPath), m_requested.size(),
                                       m_nextProgress);
    ++m_nextProgress;
}

// Turns a thread's running count of reports into a position in the request. With 3 threads, the
// third report of thread 1 finds a count of 2 and gives 1 + 2 * 3 = 7. Each call uses up one
// report, so it must be made exactly once per finished or failed file.
int CDCMediaSrcMgr::ArrivalSlot(QObject* from)
{
    const int thread = m_importers.indexOf(qobject_cast<CDCMediaSrcImporter*>(from));
    if (thread < 0 || thread >= m_reported.size())
        return -1;
    // A thread reports its files one by one in its share's order.
    const int slot = thread + m_reported[thread]++ * m_importers.size();
    return slot < m_arrived.size() ? slot : -1;
}

// Takes charge of the item: either the list accepts it or it is freed here. Null is allowed and
// means the file brought no new item.
void CDCMediaSrcMgr::AddImported(ISourceDataItem* item)
{
    if (!item)
        return;
    if (m_data) {
        QMutexLocker lock(&m_lock);
        if (m_data->AppendSoureDataItem(item))
            return;
    }
    item->Free();
}

// Passes results on from m_inOrder and stops at the first file not yet done. If files 0 and 2 are
// done, only 0 goes out; once 1 reports, 1 and 2 follow together. With all set, unfinished files
// are stepped over without a signal.
void CDCMediaSrcMgr::TakeArrivals(bool all)
{
    while (m_inOrder < m_arrived.size()) {
        ArrivedFile& file = m_arrived[m_inOrder];
        if (!file.done && !all)
            return;
        // The index moves on and the item is detached before any signal goes out, so a nested call
        // does not deliver the same file again.
        ++m_inOrder;
        ISourceDataItem* item = file.item;
        file.item = nullptr;
        AddImported(item);
        if (file.finished)
            emit signal_OnSingleFileImportFinished(file.path);
        else if (file.failed)
            emit signal_OnSingleFileImportFailed(file.path, file.errMsg, file.failCode, file.failure);
    }
}

void CDCMediaSrcMgr::slot_OnSingleFileImportFinished(QString sFileFullPath, int nItemId, bool bNewAdded)
{
    auto* importer = qobject_cast<CDCMediaSrcImporter*>(sender());
    if (!importer && !m_importers.isEmpty())
        importer = m_importers.front();
    // An item is fetched only for a newly added file. Otherwise it stays null, and the file is
    // still reported as finished.
    ISourceDataItem* item = bNewAdded && importer ? importer->TakeItem(nItemId) : nullptr;
    const int slot = ArrivalSlot(sender());
    // Without a place in the request there is no order to keep, so the item goes to the list and
    // the signal out at once.
    if (slot < 0) {
        AddImported(item);
        emit signal_OnSingleFileImportFinished(sFileFullPath);
        return;
    }
    ArrivedFile& file = m_arrived[slot];
    file.path = sFileFullPath;
    file.item = item;
    file.done = true;
    file.finished = true;
    TakeArrivals(false);
}

void CDCMediaSrcMgr::slot_OnSingleFileImportFailed(QString sFileFullPath, QString errMsg, int nFailCode,
                                                   QString failure)
{
    // A failure takes up its slot like a success does; otherwise the files behind it would wait
    // until the end of the import.
    const int slot = ArrivalSlot(sender());
    if (slot < 0) {
        emit signal_OnSingleFileImportFailed(sFileFullPath, errMsg, nFailCode, failure);
        return;
    }
    ArrivedFile& file = m_arrived[slot];
    file.path = sFileFullPath;
    file.done = true;
    file.failed = true;
    file.errMsg = errMsg;
    file.failCode = nFailCode;
    file.failure = failure;
    TakeArrivals(false);
}

void CDCMediaSrcMgr::EndImport()
{
    {
        // The lock is confined to this block because TakeArrivals reaches AddImported, which locks
        // m_lock again. A default QMutex is not recursive, so holding it any longer would block
        // this thread on itself.
        QMutexLocker lock(&m_lock);
        for (CDCMediaSrcImporter* importer : m_importers) {
            importer->wait();
            delete importer;
        }
        m_importers.clear();
        m_requested.clear();
    }
    // After a cancel, what was finished joins the library all the same.
    TakeArrivals(true);
    m_arrived.clear();
    m_reported.clear();
    m_inOrder = 0;
}

void CDCMediaSrcMgr::slot_OnAllFilesImportFinished(bool bSuccess)
{
    m_importSucceeded = m_importSucceeded && bSuccess;
    // Finished and cancelled threads share this counter, and only the last report ends the import.
    // With 3 threads of which one was cancelled, a normal finish coming last still announces a
    // cancel, as m_cancelledThreads is 1.
    if (++m_finishedThreads != m_importers.size())
        return;
    const bool cancelled = m_cancelledThreads > 0;
    const bool succeeded = m_importSucceeded;
    EndImport();
    ScheduleSave();
    if (cancelled)
        emit signal_OnImportCancelled();
    else
        emit signal_OnAllFilesImportFinished(succeeded);
}

void CDCMediaSrcMgr::slot_OnImportCancelled()
{
    // Counted even when another thread reports last, so that slot_OnAllFilesImportFinished can
    // tell the import was cancelled.
    ++m_cancelledThreads;
    if (++m_finishedThreads != m_importers.size())
        return;
    EndImport();
    ScheduleSave();
    emit signal_OnImportCancelled();
}

// ---------------------------------------------------------- library file

bool CDCMediaSrcMgr::StartSerializer(const QString& path, bool bLoad, bool bDefaultSave)
{
    // Only one such save can wait, and only behind a save of the default file. It counts as
    // accepted; EndSerializer starts it.
    if (m_serializer && !bLoad && !bDefaultSave && !m_serializerLoads && m_serializerPath == m_defaultFile &&
        m_queuedSave.isEmpty()) {
        // A save of the library somewhere else while it is being saved (most
        // often its own save after a change) follows that save at once.
        m_queuedSave = path;
        return true;
    }
    // Any other request during a running job returns false. A default save is remembered and made
    // up for later, while a load or another save gets its failure signal through the event loop,
    // after this call has returned.
    if (m_serializer) {
        emit signal_InitSerializerFailed();
        if (bDefaultSave) {
            // Written once the running job is over.
            m_savePending = true;
        } else if (bLoad) {
            // Whoever waits for the load's end must hear of the refusal.
            QTimer::singleShot(0, this, [this]() { emit signal_LoadMediaSrcFileFailed(); });
        } else {
            QTimer::singleShot(0, this, [this]() { emit signal_SaveMediaSrcFileFinished(false); });
        }
        return false;
    }
    // The save starting now covers the remembered one, so EndSerializer need not schedule another.
    if (bDefaultSave)
        m_savePending = false;
    m_serializer = new CMediaSrcSerializer(this, m_lock, path, bLoad, m_signature);
    m_serializerLoads = bLoad;
    m_serializerPath = path;
    connect(m_serializer, &CMediaSrcSerializer::signal_LoadMediaSrcFileFailed, this,
            &CDCMediaSrcMgr::slot_LoadMediaSrcFileFailed);
    connect(m_serializer, &CMediaSrcSerializer::signal_LoadMediaSrcFileFinished, this,
            &CDCMediaSrcMgr::slot_LoadMediaSrcFileFinished);
    connect(m_serializer, &CMediaSrcSerializer::signal_SaveMediaSrcFileFinished, this,
            &CDCMediaSrcMgr::slot_SaveMediaSrcFileFinished);
    if (bLoad)
        m_serializer->SetAVManager(m_manager);
    else
        m_serializer->SetMediaSourceData(m_data);
    // Set only when loading the default file, the same path that ScheduleSave later writes to.
    m_serializer->SetKeepUnreadFile(bLoad && path == m_defaultFile);
    m_serializer->Start();
    return true;
}

bool CDCMediaSrcMgr::LoadMediaSourcefromFile(QString path)
{
    return StartSerializer(path, true, false);
}

bool CDCMediaSrcMgr::SaveMediaSourcetoFile(QString path)
{
    // The paths are compared as plain strings, so the default file must be spelled exactly as in
    // m_defaultFile to be treated as a default save.
    return StartSerializer(path, false, path == m_defaultFile);
}

void CDCMediaSrcMgr::slot_SaveMediaSourcetoFile(QString path)
{
    SaveMediaSourcetoFile(path);
}

void CDCMediaSrcMgr::slot_SaveMediaSourceToDefaultFile()
{
    SaveMediaSourcetoFile(m_defaultFile);
}

void CDCMediaSrcMgr::slot_LoadMediaSourcefromFile(QString path)
{
    LoadMediaSourcefromFile(path);
}

void CDCMediaSrcMgr::slot_LoadMediaSourceFromDefaultFile()
{
    LoadMediaSourcefromFile(m_defaultFile);
}

void CDCMediaSrcMgr::EndSerializer()
{
    if (!m_serializer)
        return;
    // The end signal is sent while the thread may still be running, so it is waited for before the
    // delete.
    m_serializer->wait();
    delete m_serializer;
    m_serializer = nullptr;
    // Kept apart from m_serializerPath, which a queued save started below overwrites before the
    // caller emits its signal for the job just ended.
    m_finishedPath = m_serializerPath;
    m_serializerPath.clear();
    // A queued save goes first. m_savePending stays set meanwhile and is dealt with when that save
    // ends. m_serializer must already be null here, or StartSerializer would refuse.
    if (!m_queuedSave.isEmpty()) {
        const QString queued = m_queuedSave;
        m_queuedSave.clear();
        StartSerializer(queued, false, false);
    } else if (m_savePending) {
        ScheduleSave();
    }
}

void CDCMediaSrcMgr::slot_LoadMediaSrcFileFinished(QList<CMediaSourceItem*> vSucceedItems, QStringList vFailedFiles,
                                                   QStringList vReasons)
{
    // This has to happen before EndSerializer deletes the serializer, as the items are passed to
    // the list or freed below.
    if (m_serializer && sender() == m_serializer)
        m_serializer->AdoptLoadedItems();
    {
        QMutexLocker lock(&m_lock);
        for (CMediaSourceItem* item : vSucceedItems) {
            ISourceDataItem* asItem = item;
            // Entries the list does not accept, or all of them when there is no list, are freed
            // here.
            if (!m_data || !m_data->AppendSoureDataItem(asItem))
                item->Free();
        }
    }
    EndSerializer();
    // The save goes to the default file even if another file was loaded, because the list has
    // changed.
    ScheduleSave();
    emit signal_LoadMediaSrcFileFinished(vFailedFiles, vReasons);
}

void CDCMediaSrcMgr::slot_LoadMediaSrcFileFailed()
{
    // The reason is read first, since EndSerializer deletes the object that holds it. No save
    // follows a failed load.
    m_loadFailure = m_serializer && sender() == m_serializer ? m_serializer->LoadFailure() : QString();
    EndSerializer();
    emit signal_LoadMediaSrcFileFailed();
}

void CDCMediaSrcMgr::slot_SaveMediaSrcFileFinished(bool bSucceed)
{
    m_finishedFailure.clear();
    if (!bSucceed && m_serializer)
        m_finishedFailure = m_serializer->SaveFailure();
    EndSerializer();
    emit signal_SaveMediaSrcFileFinished(bSucceed);
}

// ------------------------------------------------------- list changes

void CDCMediaSrcMgr::slot_RenameSourceDataItem(QString sName, ISourceDataItem* pItem)
{
    // An item that is not in the list is ignored, and no save is scheduled for it.
    if (!m_data || m_data->IndexOfSourceDataItem(pItem) == -1)
        return;
    {
        QMutexLocker lock(&m_lock);
        pItem->setName(sName);
    }
    ScheduleSave();
}

void CDCMediaSrcMgr::slot_RenameSourceDataItem(QString sName, QString sFullPath)
{
    ISourceDataItem* item = m_data ? m_data->GetSourceDataItemByFullPath(sFullPath) : nullptr;
    if (!item)
        return;
    {
        QMutexLocker lock(&m_lock);
        item->setName(sName);
    }
    ScheduleSave();
}

void CDCMediaSrcMgr::slot_RemoveSourceDataItem(ISourceDataItem* pItem)
{
    if (m_data && m_data->IndexOfSourceDataItem(pItem) != -1) {
        // The path is copied before the removal, after which the item may no longer be used.
        const QString path = pItem->GetSrcFileFullPath();
        QMutexLocker lock(&m_lock);
        if (m_data->RemoveSourceDataItem(pItem))
            emit signal_SourceDataItemRemoved(path);
    }
    ScheduleSave();
}

void CDCMediaSrcMgr::slot_RemoveSourceDataItemByFullPath(QString sFullPath)
{
    if (m_data) {
        QMutexLocker lock(&m_lock);
        if (m_data->RemoveSourceDataItemByFullPath(sFullPath))
            emit signal_SourceDataItemRemoved(sFullPath);
    }
    ScheduleSave();
}

// Empties the list in one go, without a signal_SourceDataItemRemoved for the single items.
void CDCMediaSrcMgr::slot_ClearAllSourceDataItems()
{
    if (m_data) {
        QMutexLocker lock(&m_lock);
        m_data->ClearAllSourceDataItems();
    }
    ScheduleSave();
}

ISourceDataItem* CDCMediaSrcMgr::slot_QueryItemByFullPath(QString sFullPath)
{
    ISourceDataItem* item = m_data ? m_data->GetSourceDataItemByFullPath(sFullPath) : nullptr;
    // A look-up schedules a save as well, whether or not it finds an item.
    ScheduleSave();
    return item;
}
