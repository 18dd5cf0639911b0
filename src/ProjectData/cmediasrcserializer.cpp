#include "cmediasrcserializer.h"

#include "clibraryfilereader.h"
#include "cmovieinfoserializer.h"
#include "csourcedata.h"
#include "seixwriting.h"
#include "userfailuretext.h"

#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "Failure.h"
#include "IAVImporter.h"
#include "IAVManager.h"
#include "sysutils_stored.h"

#include <QDataStream>
#include <QDateTime>
#include <QByteArray>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QThread>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far more than any real file holds; a larger count is a damaged record.
constexpr qint32 kMaxMovies = 4096;
// Far beyond a library of many thousand items with their thumbnails.
constexpr uint64_t kMaxLibraryFileBytes = uint64_t(4) << 30;
constexpr quint32 kMaxPngChunk = 64u * 1024 * 1024;
const char kPngSignature[8] = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};

// The facts a lossless join compares, which the library file does not keep,
// read again from the item's file. Answers why the file can no longer be
// opened as the media it was imported as ("" when it opens): a file zeroed
// or damaged in place keeps its size and time but is no longer that clip.
QString ReadJoinFactsAgain(Moorland::MovieInfo* stored, const QString& path, Moorland::IAVManager* manager)
{
    if (!stored || !manager)
        return QString();
    QString refusal;
    GetQuentaException()->Clear();
    const bool ran = QuentaBased::CallGuardedVoid(__LINE__, __FILE__, [&] {
        Fablecut::ImporterHolder importer(manager->CreateImporter(path.toUtf8().constData()));
        if (!importer) {
            refusal = QString::fromUtf8(GetQuentaException()->GetExceptionMsg());
            if (refusal.trimmed().isEmpty())
                refusal = QString::fromStdString(QuentaBased::FailureMessage(
                    {FailureKind::NotMedia, {{"file", path.toStdString()}, {"why", "NoStreams"}}}));
            return;
        }
        const uint32_t movies = importer->GetMovieCount();
        for (uint32_t i = 0; i < movies; ++i) {
            const Moorland::MovieInfo* fresh = importer->GetMovieInfoAt(i);
            if (fresh && fresh->id == stored->id) {
                Fablecut::FillMissingJoinFacts(*stored, *fresh);
                return;
            }
        }
    });
    if (!ran && refusal.isEmpty())
        refusal = QString::fromUtf8(GetQuentaException()->GetExceptionMsg());
    GetQuentaException()->Clear();
    return refusal;
}

// Why the item of a path recorded in the library is not restored, said in
// the user's language; "" when the path still holds the file imported.
QString RefusalOfChangedPath(const QFileInfo& info, const QDateTime& modified, qint64 size)
{
    if (info.isDir())
        return CMediaSrcSerializer::tr("a folder now stands in the place of the file");
    if (!info.isFile())
        return CMediaSrcSerializer::tr("a pipe, a device or a socket now stands in the place of the file");
    if (info.lastModified() != modified || info.size() != size)
        return CMediaSrcSerializer::tr("the file was changed after it was imported (its size or time differs)");
    return QString();
}

struct FreeMovie
{
    void operator()(Moorland::MovieInfo* movie) const { Fablecut::FreeMovieInfo(movie); }
};

// A thumbnail as the library file holds it: its PNG bytes, or where they lie
// in the file.
struct StoredThumbnail
{
    QByteArray png;
    qint64 at = -1;
    qint64 length = 0;
};

// One record of the library file as read, before its item is made.
struct StoredRecord
{
    QString path;
    QString importer;
    QString name;
    bool interlaced = false;
    StoredThumbnail thumbnail;
    std::unique_ptr<Moorland::MovieInfo, FreeMovie> movie;
    QDateTime modified;
    qint64 size = 0;
    bool missing = false;
    // Why the record is not restored, and under which entry ("" to restore).
    QString refusal;
    QString refusedEntry;
    bool damaged = false;
    // Why its file no longer opens as the clip imported ("" when it does).
    QString unreadable;
};

// Files checked at once while a library loads, one a core: each check opens
// a file and reads its streams, and a library of thousands waits for all of
// them.
constexpr unsigned kLoadCheckThreads = 8;

// The PNG bytes noted by where they lie in the library file, read from it.
// A file that can no longer be read there leaves the item without a picture.
void ReadStoredPng(int fd, StoredThumbnail& thumbnail)
{
    if (thumbnail.at < 0 || thumbnail.length <= 0)
        return;
    QByteArray bytes(int(thumbnail.length), Qt::Uninitialized);
    qint64 done = 0;
    while (done < thumbnail.length) {
        const ssize_t n = ::pread(fd, bytes.data() + done, size_t(thumbnail.length - done), off_t(thumbnail.at + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        done += n;
    }
    thumbnail.png = bytes;
}

// What each record to restore needs besides its record, on several threads:
// its thumbnail's bytes from the library file `fd` (a library of thousands
// holds hundreds of megabytes of them) and the join facts from its clip's
// file.
void CompleteRecords(std::vector<StoredRecord>& records, Moorland::IAVManager* manager, int fd)
{
    std::vector<StoredRecord*> restored;
    for (StoredRecord& stored : records)
        if (stored.refusal.isEmpty() && stored.movie)
            restored.push_back(&stored);
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (size_t i = next++; i < restored.size(); i = next++) {
            StoredRecord& stored = *restored[i];
            // Nothing may leave a helper thread: a check that throws refuses
            // its record with what it threw.
            try {
                ReadStoredPng(fd, stored.thumbnail);
                if (manager && !stored.missing)
                    stored.unreadable = ReadJoinFactsAgain(stored.movie.get(), stored.path, manager);
            } catch (...) {
                QuentaBased::RecordCurrentException(__LINE__, __FILE__);
                stored.unreadable = QString::fromUtf8(GetQuentaException()->GetExceptionMsg());
            }
        }
    };
    const unsigned threads = unsigned(std::min<size_t>(
        {size_t(kLoadCheckThreads), size_t(std::max(1, QThread::idealThreadCount())), restored.size() / 8 + 1}));
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t)
        helpers.emplace_back([&] {
            work();
            ReleaseQuentaException();
        });
    work();
    for (std::thread& helper : helpers)
        helper.join();
}

// A PNG chunk's head: its length (big-endian), then four letters. False
// where it cannot be a chunk's head.
bool ChunkLength(const char* head, quint32& length)
{
    length = (quint32(quint8(head[0])) << 24) | (quint32(quint8(head[1])) << 16) | (quint32(quint8(head[2])) << 8) |
             quint32(quint8(head[3]));
    bool letters = true;
    for (int i = 4; i < 8; ++i)
        letters = letters && ((head[i] >= 'A' && head[i] <= 'Z') || (head[i] >= 'a' && head[i] <= 'z'));
    return letters && length <= kMaxPngChunk;
}

// The length of the whole PNG at the reader's position, found from its
// chunks' heads without reading their data; 0 where it is not whole, for
// the chunk by chunk reading to say what is wrong with it.
qint64 WholePngLength(CLibraryFileReader& reader)
{
    const qint64 at = reader.pos();
    const char* signature = reader.Bytes(at, 8);
    if (!signature || memcmp(signature, kPngSignature, 8) != 0)
        return 0;
    qint64 length = 8;
    for (;;) {
        const char* head = reader.Bytes(at + length, 8);
        quint32 chunk = 0;
        if (!head || !ChunkLength(head, chunk))
            return 0;
        const bool end = memcmp(head + 4, "IEND", 4) == 0;
        length += 8 + qint64(chunk) + 4;
        if (end)
            break;
    }
    return at + length <= reader.size() && length <= INT_MAX ? length : 0;
}

// The thumbnail in the data stream's picture form: a marker (0 none, 1 a
// picture), then for a picture its PNG bytes. The PNG is taken whole, chunk
// by chunk, without decoding it; damaged picture data shows when it is
// decoded (no thumbnail), a chunk that cannot be a chunk damages the stream.
// From the library file's reader only where the PNG lies is noted: its bytes
// are read later, on several threads, for the records restored.
void ReadThumbnail(QDataStream& in, StoredThumbnail& thumbnail)
{
    thumbnail = StoredThumbnail();
    QByteArray& png = thumbnail.png;
    qint32 marker = -1;
    in >> marker;
    if (in.status() != QDataStream::Ok || marker == 0)
        return;
    if (marker != 1) {
        in.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    if (auto* reader = dynamic_cast<CLibraryFileReader*>(in.device())) {
        if (const qint64 length = WholePngLength(*reader)) {
            thumbnail.at = reader->pos();
            thumbnail.length = length;
            if (in.skipRawData(int(length)) != int(length))
                in.setStatus(QDataStream::ReadPastEnd);
            return;
        }
    }
    QByteArray bytes(8, Qt::Uninitialized);
    if (in.readRawData(bytes.data(), 8) != 8 || memcmp(bytes.constData(), kPngSignature, 8) != 0) {
        in.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    for (;;) {
        char head[8];
        if (in.readRawData(head, 8) != 8) {
            in.setStatus(QDataStream::ReadPastEnd);
            return;
        }
        quint32 length = 0;
        if (!ChunkLength(head, length)) {
            in.setStatus(QDataStream::ReadCorruptData);
            return;
        }
        const int at = bytes.size();
        bytes.append(head, 8);
        bytes.resize(at + 8 + int(length) + 4);
        if (in.readRawData(bytes.data() + at + 8, int(length) + 4) != int(length) + 4) {
            in.setStatus(QDataStream::ReadPastEnd);
            return;
        }
        if (memcmp(head + 4, "IEND", 4) == 0)
            break;
    }
    png = bytes;
}

} // namespace

namespace Fablecut {

QDataStream& operator<<(QDataStream& out, const CMediaSourceItem& item)
{
    auto& clip = const_cast<CMediaSourceItem&>(item);
    out << clip.GetSrcFileFullPath() << clip.GetSrcInterlaced() << clip.GetImporterName();
    // The picture form of the data stream, written from the PNG the clip
    // keeps, so a save does not encode every thumbnail again.
    const QByteArray png = clip.GetThumbnailPng();
    if (png.isEmpty()) {
        out << qint32(0);
    } else {
        out << qint32(1);
        if (out.writeRawData(png.constData(), png.size()) != png.size())
            out.setStatus(QDataStream::WriteFailed);
    }
    out << clip.Name();
    int count = 0;
    Moorland::MovieInfo** movies = clip.GetMovieInfos(count);
    out << static_cast<qint32>(count);
    for (int i = 0; i < count; ++i) {
        CMovieInfoSerializer record;
        record.SetMovieInfo(movies[i]);
        out << record;
    }
    out << clip.LastModifiedDateTime() << static_cast<qint64>(clip.GetSourceFileSize());
    return out;
}

} // namespace Fablecut

CMediaSrcSerializer::CMediaSrcSerializer(QObject* parent, QMutex& mutex, QString filePath, bool bLoad,
                                         QString signature)
    : QThread(parent), m_mutex(mutex), m_path(filePath), m_load(bLoad), m_signature(signature)
{}

CMediaSrcSerializer::~CMediaSrcSerializer()
{
    wait();
    for (Fablecut::CMediaSourceItem* item : m_loaded)
        item->Free();
}

void CMediaSrcSerializer::Start()
{
    QTimer::singleShot(50, this, SLOT(slot_Start()));
}

void CMediaSrcSerializer::slot_Start()
{
    start(QThread::InheritPriority);
}

void CMediaSrcSerializer::run()
{
    // Nothing may leave the thread: a failure ends in one of the signals.
    if (m_load)
        LoadMediaSourceItems();
    else
        SaveMediaSourceItems();
}

namespace {

// A save that failed, recorded with its reason: what keeps the library file
// from being saved at all (a folder in its place, a disk that can only be
// read) where that is the cause, else what the writing said.
bool SaveRefused(const QString& path, const QString& said)
{
    const QByteArray name = QFile::encodeName(path);
    if (QuentaBased::CallGuardedVoid(__LINE__, __FILE__,
                                     [&] { QuentaBased::check_stored_file_savable(name.constData()); }))
        GetQuentaException()->SetException(QB_ERR_FILE_IO, said.toUtf8().constData(), __LINE__, __FILE__);
    return false;
}

} // namespace

bool CMediaSrcSerializer::WriteLibraryFile(const QString& path, const QString& signature,
                                           const Fablecut::CSourceData* data, QMutex* mutex)
{
    if (!data)
        return false;
    try {
        // Written straight into the new file, each write checked (no buffer
        // hides a full disk), then flushed to the disk and its size checked
        // before it replaces the list saved before.
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return SaveRefused(path, file.errorString());
        QDataStream out(&file);
        out.setVersion(12);
        {
            QMutexLocker lock(mutex);
            out << signature;
            for (Fablecut::ISourceDataItem* item : data->GetSourceDataItems()) {
                auto* clip = dynamic_cast<Fablecut::CMediaSourceItem*>(item);
                if (clip)
                    out << *clip;
                if (out.status() != QDataStream::Ok)
                    break;
            }
        }
        struct stat st
        {
        };
        const bool whole = out.status() == QDataStream::Ok && ::fsync(file.handle()) == 0 &&
                           ::fstat(file.handle(), &st) == 0 && st.st_size == file.pos();
        if (!whole) {
            const QString why = file.errorString();
            file.cancelWriting();
            return SaveRefused(path, why);
        }
        return file.commit() || SaveRefused(path, file.errorString());
    } catch (...) {
        QuentaBased::RecordCurrentException(__LINE__, __FILE__);
        return false;
    }
}

bool CMediaSrcSerializer::ReadLibraryFile(const QString& path, const QString& signature, Moorland::IAVManager* manager,
                                          QList<Fablecut::CMediaSourceItem*>& loaded, QStringList& failed,
                                          bool* damaged, QStringList* reasons)
{
    const auto refuse = [&](const QString& entry, const QString& why) {
        failed << entry;
        if (reasons)
            *reasons << why;
    };
    if (damaged)
        *damaged = false;
    // A regular file only: a FIFO or a device in the library file's place
    // would hold the load forever.
    int fd = -1;
    if (!QuentaBased::CallGuardedVoid(__LINE__, __FILE__, [&] {
            fd = QuentaBased::open_stored_file(path.toLocal8Bit().constData(), kMaxLibraryFileBytes);
        }))
        return false;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return false;
    }
    CLibraryFileReader file(fd, qint64(st.st_size));
    struct CloseAtEnd
    {
        int fd;
        ~CloseAtEnd() { ::close(fd); }
    } closer{fd};
    QDataStream in(&file);
    in.setVersion(12);
    QString stored;
    in >> stored;
    if (in.status() != QDataStream::Ok || stored != signature)
        return false;

    std::vector<StoredRecord> records;
    int record = 0;
    while (!in.atEnd()) {
        ++record;
        QString itemPath, importer, name;
        bool interlaced = false;
        StoredThumbnail thumbnail;
        qint32 movieCount = 0;
        QList<Fablecut::CMovieInfoSerializer> movies;
        QDateTime modified;
        qint64 size = 0;
        in >> itemPath >> interlaced >> importer;
        ReadThumbnail(in, thumbnail);
        in >> name >> movieCount;
        bool broken = in.status() != QDataStream::Ok || movieCount < 0 || movieCount > kMaxMovies || itemPath.isEmpty();
        for (qint32 i = 0; !broken && i < movieCount; ++i) {
            Fablecut::CMovieInfoSerializer movie;
            in >> movie;
            if (in.status() != QDataStream::Ok)
                broken = true;
            else
                movies.append(movie);
        }
        if (!broken) {
            in >> modified >> size;
            broken = in.status() != QDataStream::Ok;
        }
        StoredRecord stored;
        if (broken) {
            stored.refusedEntry = tr("%1: damaged from item %2 on; the items after it could not be read")
                                      .arg(path, QString::number(record));
            stored.refusal =
                tr("the library file is damaged from item %1 on: the items after it could not be read").arg(record);
            stored.damaged = true;
            records.push_back(std::move(stored));
            break;
        }

        // A file that is missing (its disk unplugged, its folder renamed) keeps
        // its item as recorded: it is shown missing until it comes back. A
        // file that changed since is another file and is not restored.
        const QFileInfo info(itemPath);
        stored.path = itemPath;
        stored.refusedEntry = itemPath;
        stored.missing = !info.exists();
        if (movies.isEmpty())
            stored.refusal = tr("its record in the library is incomplete");
        else if (!stored.missing)
            stored.refusal = RefusalOfChangedPath(info, modified, size);
        if (stored.refusal.isEmpty()) {
            stored.movie.reset(movies.front().GetMovieInfo());
            stored.interlaced = interlaced;
            stored.importer = importer;
            stored.name = name;
            stored.thumbnail = thumbnail;
            stored.modified = modified;
            stored.size = size;
        }
        records.push_back(std::move(stored));
    }

    CompleteRecords(records, manager, fd);

    for (StoredRecord& stored : records) {
        if (stored.damaged && damaged)
            *damaged = true;
        if (!stored.refusal.isEmpty()) {
            refuse(stored.refusedEntry, stored.refusal);
            continue;
        }
        if (!stored.unreadable.isEmpty()) {
            refuse(stored.path, tr("the file can no longer be read as the clip imported: %1")
                                    .arg(UserFailureText::Explain(stored.unreadable)));
            continue;
        }
        auto* item = new Fablecut::CMediaSourceItem;
        item->SetAVManager(manager);
        item->SetSrcFileFullPath(stored.path);
        if (stored.missing)
            item->SetRecordedFileState(stored.modified, stored.size);
        item->SetSrcInterlaced(stored.interlaced);
        item->SetImporterName(stored.importer);
        item->setName(stored.name);
        item->SetThumbnailPng(stored.thumbnail.png);
        Moorland::MovieInfo* first = stored.movie.get();
        const bool ok = first && item->SetMovieInfos(&first, 1);
        stored.movie.reset();
        if (!ok || item->GetItemType() != 0) {
            item->Free();
            refuse(stored.path, tr("its record in the library is incomplete"));
            continue;
        }
        loaded.append(item);
    }
    return true;
}

QString CMediaSrcSerializer::KeepDamagedCopy() const
{
    const QString aside = m_path + ".damaged";
    QFile::remove(aside);
    return QFile::copy(m_path, aside) ? tr(" (the file was kept as %1)").arg(aside) : QString();
}

QString CMediaSrcSerializer::UnreadLibraryText(const QString& openFailure) const
{
    const QFileInfo info(m_path);
    if (!info.exists() || info.isDir())
        return QString();
    if (!info.isFile())
        return UserFailureText::Explain(openFailure);
    if (info.size() == 0)
        return tr("the file is empty");
    // Whatever it holds is not written over unkept by the next save.
    return tr("it is not a media library of this program, or it is damaged") +
           (m_keepUnread ? KeepDamagedCopy() : QString());
}

void CMediaSrcSerializer::SaveMediaSourceItems()
{
    bool ok = false;
    GetQuentaException()->Clear();
    if (m_data)
        ok = WriteLibraryFile(m_path, m_signature, m_data, &m_mutex);
    if (!ok)
        m_saveFailure = QString::fromUtf8(GetQuentaException()->GetExceptionMsg());
    emit signal_SaveMediaSrcFileFinished(ok);
}

void CMediaSrcSerializer::LoadMediaSourceItems()
{
    QList<Fablecut::CMediaSourceItem*> loaded;
    QStringList failed;
    QStringList reasons;
    bool ok = false;
    bool damaged = false;
    GetQuentaException()->Clear();
    try {
        ok = ReadLibraryFile(m_path, m_signature, m_manager, loaded, failed, &damaged, &reasons);
    } catch (...) {
        QuentaBased::RecordCurrentException(__LINE__, __FILE__);
        ok = false;
    }
    if (!ok) {
        for (Fablecut::CMediaSourceItem* item : loaded)
            item->Free();
        m_loadFailure = UnreadLibraryText(QString::fromUtf8(GetQuentaException()->GetExceptionMsg()));
        emit signal_LoadMediaSrcFileFailed();
        return;
    }
    if (damaged) {
        // The library is saved again without what could not be read: the
        // damaged file is kept aside for whoever wants to rescue the rest.
        // The entry names where; its reason below says what was lost.
        const QString kept = KeepDamagedCopy();
        failed.last() = m_path + kept;
    }
    // Kept until the receiver adopts them, so none is lost if it never does.
    m_loaded = loaded;
    emit signal_LoadMediaSrcFileFinished(loaded, failed, reasons);
}
