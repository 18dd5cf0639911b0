/*
 * Drives a file backuper through its IBackupFile interface and checks the copies, the progress
 * record and the reported errors. A test fills a source folder with known bytes, lists the files,
 * sets a destination, starts a run and polls until it ends, because the copying goes on while the
 * test's own thread continues. Two tests swap the read and write functions through
 * SetBackupFileIo, which takes no backuper: the table goes in before the start and is put back
 * with nullptr after the run has ended. The replacement functions share atomic counters with the
 * test, so failures and pauses can be placed at a chosen read or write.
 */
#include "Basilvo.h"
#include "CBaseException.h"
#include "BackupFile/cbackupfilethread.h"
#include "BackupFile/ibackupfile.h"
#include "sysutils_file.h"
#include "../../TestFolder.h"
#include "../../WaitPatience.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>

namespace {

struct Folder
{
    // Must stay declared before dir, whose initialiser calls made.Dir(); members are initialised
    // in declaration order.
    MediaTest::Folder made{"fablecut-backup"};
    QString dir = QString::fromLocal8Bit(made.Dir().c_str());
};

// Bytes repeat every 256 positions and the seed shifts the start: seed 1 begins 7, 38 and seed 2
// begins 14, 45. Files of equal size but different small seeds therefore differ, so a mixed-up
// copy shows in the hash.
QByteArray Pattern(int size, int seed)
{
    QByteArray bytes(size, 0);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 31 + seed * 7) & 0xFF);
    return bytes;
}

// Creates missing parent folders and replaces existing content. A failed ASSERT_TRUE leaves only
// this helper; the calling test is marked failed but runs on.
void WriteFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// An unreadable file gives an empty array, which can't equal the 32-byte digest of a file that was
// read.
QByteArray Hash(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Ties the backuper to a scope and releases it through Free(). Tests declare it after their
// folders, so it is destroyed before them.
struct Backuper
{
    IBackupFile* b = CreateBackuper();
    ~Backuper() { b->Free(); }
    IBackupFile* operator->() const { return b; }
};

// Waits, however long it takes, until the run has ended.
bool WaitEnded(IBackupFile* b)
{
    return TestWait::Until(
        [b] {
            // Read once, so that both comparisons judge the same state even if the run moves on in
            // between.
            const int s = b->GetState();
            return s == BACKUP_STATE_FINISHED || s == BACKUP_STATE_STOPPED;
        },
        20000);
}

// Keeps the backuper's own order and drops the folders, so expected lists must name files in the
// order they were copied.
QStringList Succeeded(IBackupFile* b)
{
    QStringList list;
    for (int i = 0; i < b->GetSucceedFileCount(); ++i)
        list << QFileInfo(QString::fromUtf8(b->GetSucceedFilePath(i))).fileName();
    return list;
}

// Injected failures: the n-th read of a file named like `failName` fails, or
// every write after `writeLimit` bytes reports a full disk.
std::atomic<int> g_readsBeforeFailure{-1};
// A negative value switches an injection off, here and in the read counter, so one table can serve
// cases that use only one of them.
std::atomic<long long> g_writeRoom{-1};
int FailingRead(int fd, void* buffer, unsigned int count)
{
    if (g_readsBeforeFailure.load() == 0) {
        g_readsBeforeFailure = -1; // one failure only
        // EIO is passed explicitly because no system call has failed and errno would say nothing
        // useful.
        GetQuentaException()->SetException(10021013, QuentaBased::ErrnoMessage("file_read error", EIO).c_str(),
                                           __LINE__, __FILE__);
        return -1;
    }
    if (g_readsBeforeFailure.load() > 0)
        --g_readsBeforeFailure;
    // The cap forces many short reads: a file of 50000 bytes needs 13 with data, so a failure at
    // the fourth falls inside the file.
    return QuentaBased::file_read(fd, buffer, count > 4096 ? 4096 : count);
}
int FullDiskWrite(int fd, const void* buffer, unsigned int count)
{
    // A write that doesn't fit fails whole and leaves the room unchanged, so later writes of that
    // size fail too.
    if (g_writeRoom.load() >= 0 && g_writeRoom.load() < count) {
        GetQuentaException()->SetException(10021013, QuentaBased::ErrnoMessage("file_write error", ENOSPC).c_str(),
                                           __LINE__, __FILE__);
        return -1;
    }
    if (g_writeRoom.load() >= 0)
        g_writeRoom -= count;
    return QuentaBased::file_write(fd, buffer, count);
}
const BackupFileIo kFaultyIo = {&FailingRead, &FullDiskWrite};

} // namespace

// Runs the same two files through every policy case, with files of the same names already present
// or not, then checks that an ended run needs a reset before anything else.
TEST(BackupFile, ExistPoliciesAndCopies)
{
    struct Case
    {
        int policy;
        QStringList existing;
        QStringList succeeded;
        int backedUp;
    };
    // Renaming takes the first free suffix: with 00001.MTS and 00001_0.MTS present, the copy
    // becomes 00001_1.MTS. A skipped file still counts as backed up, hence 2 in the last row, but
    // is missing from the succeeded list.
    const Case cases[] = {
        {BACKUP_EXIST_RENAME, {}, {"00001.MTS", "00002.MTS"}, 2},
        {BACKUP_EXIST_RENAME, {"00001.MTS"}, {"00001_0.MTS", "00002.MTS"}, 2},
        {BACKUP_EXIST_RENAME, {"00001.MTS", "00001_0.MTS"}, {"00001_1.MTS", "00002.MTS"}, 2},
        {BACKUP_EXIST_OVERWRITE, {"00001.MTS"}, {"00001.MTS", "00002.MTS"}, 2},
        {7, {"00001.MTS"}, {"00001.MTS", "00002.MTS"}, 2}, // any other value overwrites
        {BACKUP_EXIST_SKIP, {"00001.MTS"}, {"00002.MTS"}, 2},
    };
    for (const Case& c : cases) {
        Folder src, dst;
        WriteFile(src.dir + "/00001.MTS", Pattern(200000, 1));
        WriteFile(src.dir + "/00002.MTS", Pattern(3000, 2));
        for (const QString& name : c.existing)
            WriteFile(dst.dir + "/" + name, "old");
        Backuper b;
        b->SetBackupFileExistPolicy(static_cast<BackuFileExistPolicy>(c.policy));
        // The temporary UTF-8 array lives until the end of the statement, so the pointer passed is
        // valid only during the call.
        ASSERT_EQ(1, b->SetBackupDestPath(dst.dir.toUtf8().constData()));
        ASSERT_EQ(1, b->AddBackupFile((src.dir + "/00001.MTS").toUtf8().constData()));
        ASSERT_EQ(1, b->AddBackupFile((src.dir + "/00002.MTS").toUtf8().constData()));
        EXPECT_EQ(203000, b->GetBackupFilesTotalSize());
        ASSERT_EQ(1, b->StartBackupFiles());
        ASSERT_TRUE(WaitEnded(b.b));
        const BackupProgressInfo* p = b->GetBackupProgressInfo();
        EXPECT_EQ(BACKUP_STATE_FINISHED, p->nState);
        EXPECT_EQ(2, p->nTotalFiles);
        EXPECT_EQ(c.backedUp, p->nBackedUpFiles) << c.policy;
        EXPECT_EQ(c.succeeded, Succeeded(b.b)) << c.policy;
        long long bytes = 0;
        for (const QString& name : c.succeeded) {
            // Maps a renamed copy such as 00001_0.MTS back to its source.
            const QString source = src.dir + "/" + (name.startsWith("00001") ? "00001.MTS" : "00002.MTS");
            EXPECT_EQ(Hash(source), Hash(dst.dir + "/" + name)) << name.toStdString();
            bytes += QFileInfo(source).size();
        }
        // Skipped files add no bytes: the skip case expects 3000, the others 203000.
        EXPECT_EQ(bytes, p->llBackedUpBytes) << c.policy;
        if (c.policy == BACKUP_EXIST_SKIP) {
            EXPECT_EQ(QByteArray("old"), [&] {
                QFile f(dst.dir + "/00001.MTS");
                f.open(QIODevice::ReadOnly);
                return f.readAll();
            }());
        }
        // Runs are not restarted without a reset.
        EXPECT_EQ(0, b->StartBackupFiles());
        EXPECT_STREQ("Backup State not ready", GetQuentaException()->GetExceptionMsg());
        EXPECT_EQ(1, b->ResetBackupState());
        EXPECT_EQ(0, b->GetSucceedFileCount());
        EXPECT_EQ(nullptr, b->GetSucceedFilePath(0));
    }
}

// One backuper goes through all the steps in turn, so each step relies on the list, destination
// and state left by those before it.
TEST(BackupFile, RefusalsAndRules)
{
    Folder src, dst;
    WriteFile(src.dir + "/a.MTS", Pattern(1000, 3));
    Backuper b;
    // A start without a destination is refused: copies would land in "/".
    ASSERT_EQ(1, b->AddBackupFile((src.dir + "/a.MTS").toUtf8().constData()));
    EXPECT_EQ(0, b->StartBackupFiles());
    // The refused start leaves the state ready, so the same object can be used further without a
    // reset.
    EXPECT_EQ(BACKUP_STATE_READY, b->GetState());
    EXPECT_EQ(0, b->AddBackupFile((src.dir + "/none.MTS").toUtf8().constData()));
    EXPECT_EQ(std::string("File ") + (src.dir + "/none.MTS").toStdString() + " Not exist",
              GetQuentaException()->GetExceptionMsg());
    EXPECT_EQ(0, b->SetBackupDestPath((dst.dir + "/none").toUtf8().constData()));
    EXPECT_EQ(10021005, GetQuentaException()->GetExceptionCode());
    EXPECT_EQ(0, b->RemoveBackupFile("/not/listed"));
    // Empties the list, which the run with no files below depends on.
    EXPECT_EQ(1, b->RemoveBackupFile((src.dir + "/a.MTS").toUtf8().constData()));
    EXPECT_EQ(0, b->PauseBackup());
    EXPECT_EQ(0, b->ContinueBackup());
    EXPECT_EQ(0, b->StopBackup());
    EXPECT_EQ(1, b->SetBackupThreadPriority(static_cast<BackupThreadPriority>(7)));
    EXPECT_GT(b->GetDiskFreeRoom(dst.dir.toUtf8().constData()), 0);
    // Zero is the failure value here; the exception message tells it from a measured amount.
    EXPECT_EQ(0, b->GetDiskFreeRoom("/nonexistent/folder"));
    EXPECT_STREQ("Can not Detect Disk FreeRoom", GetQuentaException()->GetExceptionMsg());

    // An empty list ends at once, finished, with nothing copied.
    ASSERT_EQ(1, b->SetBackupDestPath(dst.dir.toUtf8().constData()));
    ASSERT_EQ(1, b->StartBackupFiles());
    ASSERT_TRUE(WaitEnded(b.b));
    EXPECT_EQ(BACKUP_STATE_FINISHED, b->GetState());
    EXPECT_EQ(0, b->GetSucceedFileCount());
    EXPECT_EQ(nullptr, b->GetSucceedFilePath(-1));

    // A listed file removed before the start leaves the list.
    ASSERT_EQ(1, b->ResetBackupState());
    // The file has to exist when it is added, since adding a missing one is refused; it is deleted
    // only afterwards.
    WriteFile(src.dir + "/gone.MTS", "x");
    ASSERT_EQ(1, b->AddBackupFile((src.dir + "/gone.MTS").toUtf8().constData()));
    ASSERT_EQ(1, b->AddBackupFile((src.dir + "/a.MTS").toUtf8().constData()));
    QFile::remove(src.dir + "/gone.MTS");
    // No destination is set again after the reset, so this start also shows that a reset keeps it.
    ASSERT_EQ(1, b->StartBackupFiles());
    ASSERT_TRUE(WaitEnded(b.b));
    EXPECT_EQ(1, b->GetBackupProgressInfo()->nTotalFiles);
    EXPECT_EQ(QStringList{"a.MTS"}, Succeeded(b.b));

    // Overwriting a file onto itself never empties it.
    ASSERT_EQ(1, b->ResetBackupState());
    b->ClearBackupFilesList();
    // With source and destination the same, opening the target for overwriting would truncate the
    // source before it was read.
    b->SetBackupFileExistPolicy(BACKUP_EXIST_OVERWRITE);
    ASSERT_EQ(1, b->SetBackupDestPath(src.dir.toUtf8().constData()));
    ASSERT_EQ(1, b->AddBackupFile((src.dir + "/a.MTS").toUtf8().constData()));
    ASSERT_EQ(1, b->StartBackupFiles());
    ASSERT_TRUE(WaitEnded(b.b));
    EXPECT_EQ(0, b->GetSucceedFileCount());
    EXPECT_EQ(Pattern(1000, 3).size(), QFileInfo(src.dir + "/a.MTS").size());
}

TEST(BackupFile, FailingReadsAndAFullDisk)
{
    struct Case
    {
        const char* what;
        int readsBeforeFailure;
        long long writeRoom;
    };
    // Three reads succeed, the fourth fails and the counter drops to -1, so the second file copies
    // normally. With room for 10000 bytes and writes of 4096, two fit and leave 1808; the third
    // fails, and so does the first write of the next file.
    const Case cases[] = {
        {"a read failing part-way", 3, -1},
        {"a full destination", -1, 10000},
    };
    for (const Case& c : cases) {
        Folder src, dst;
        WriteFile(src.dir + "/1.MTS", Pattern(50000, 4));
        WriteFile(src.dir + "/2.MTS", Pattern(50000, 5));
        // Both counters are set before the start, because the running copy reads and changes them.
        g_readsBeforeFailure = c.readsBeforeFailure;
        g_writeRoom = c.writeRoom;
        SetBackupFileIo(&kFaultyIo);
        Backuper b;
        ASSERT_EQ(1, b->SetBackupDestPath(dst.dir.toUtf8().constData()));
        b->AddBackupFile((src.dir + "/1.MTS").toUtf8().constData());
        b->AddBackupFile((src.dir + "/2.MTS").toUtf8().constData());
        ASSERT_EQ(1, b->StartBackupFiles());
        ASSERT_TRUE(WaitEnded(b.b));
        SetBackupFileIo(nullptr);
        // The failed file's partial copy is gone and it is not listed.
        EXPECT_FALSE(QFile::exists(dst.dir + "/1.MTS")) << c.what;
        const QStringList ok = Succeeded(b.b);
        if (c.writeRoom >= 0) {
            EXPECT_TRUE(ok.isEmpty()) << c.what; // the disk stays full
        } else {
            EXPECT_EQ(QStringList{"2.MTS"}, ok) << c.what;
            EXPECT_EQ(Hash(src.dir + "/2.MTS"), Hash(dst.dir + "/2.MTS"));
        }
    }
    g_readsBeforeFailure = -1;
    g_writeRoom = -1;
}

namespace {
std::atomic<int> g_slowReads{0};
int SlowRead(int fd, void* buffer, unsigned int count)
{
    // Counted on entry, before the sleep, so a read still in progress is already included.
    ++g_slowReads;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return QuentaBased::file_read(fd, buffer, count > 65536 ? 65536 : count);
}
const BackupFileIo kSlowIo = {&SlowRead, &QuentaBased::file_write};
} // namespace

TEST(BackupFile, PauseContinueStopAndProgress)
{
    Folder src, dst;
    WriteFile(src.dir + "/1.MTS", Pattern(65536 * 4, 6));
    // At 65536 bytes and at least 20 ms a read, this file takes 40 reads or 800 ms, which leaves
    // time to pause within it.
    WriteFile(src.dir + "/2.MTS", Pattern(65536 * 40, 7));
    WriteFile(src.dir + "/3.MTS", Pattern(100, 8));
    SetBackupFileIo(&kSlowIo);
    Backuper b;
    ASSERT_EQ(1, b->SetBackupDestPath(dst.dir.toUtf8().constData()));
    for (const char* name : {"1.MTS", "2.MTS", "3.MTS"})
        b->AddBackupFile((src.dir + "/" + name).toUtf8().constData());
    ASSERT_EQ(1, b->SetBackupThreadPriority(BACKUP_PRIORITY_LOWEST));
    ASSERT_EQ(1, b->StartBackupFiles());
    EXPECT_EQ(0, b->ResetBackupState());
    EXPECT_STREQ("Running", GetQuentaException()->GetExceptionMsg());
    EXPECT_EQ(0, b->GetSucceedFileCount()); // not while running
    // Wait until the second file is being copied, watching the record.
    const BackupProgressInfo* p = b->GetBackupProgressInfo();
    bool beyondItsBounds = false;
    TestWait::Until(
        [&] {
            p = b->GetBackupProgressInfo();
            // Checked at every poll, since an overshoot might be gone by the time the run ends.
            beyondItsBounds = beyondItsBounds || p->llBackedUpBytes > p->llTotalBytes;
            // One finished file and more than its 262144 bytes means that part of the second has
            // been counted.
            return p->nBackedUpFiles == 1 && p->llBackedUpBytes > 65536 * 4;
        },
        20000);
    EXPECT_FALSE(beyondItsBounds) << "more bytes backed up than the run holds";
    EXPECT_EQ(p, b->GetBackupProgressInfo()); // one address for the backuper's life
    EXPECT_EQ((src.dir + "/2.MTS").toStdString(), std::string(p->szCurrentFile));
    // 4 + 40 blocks of 65536 plus 100 bytes, 2883684 in all.
    EXPECT_EQ(65536LL * 44 + 100, p->llTotalBytes);
    // The run looks at its flags before each read: after the pause, the
    // read it may have begun is its last, however long the pause lasts
    // and however busy the machine is.
    const int readsBeforePause = g_slowReads.load();
    ASSERT_EQ(1, b->PauseBackup());
    // Longer than the 500 ms between looks at the flags, so the run must look again and stay
    // paused; unpaused, it could make about 30 reads.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    const int readsWhilePaused = g_slowReads.load();
    EXPECT_LE(readsWhilePaused, readsBeforePause + 1);
    // Pausing is not a state of its own: a paused run still reports running.
    EXPECT_EQ(BACKUP_STATE_RUNNING, b->GetState());
    ASSERT_EQ(1, b->ContinueBackup());
    // A paused run looks at its flags every 500 ms; it reads on once it has.
    TestWait::Until([&] { return g_slowReads.load() > readsWhilePaused; }, 5000);
    // Stop while paused ends the run.
    ASSERT_EQ(1, b->PauseBackup());
    ASSERT_EQ(1, b->StopBackup());
    ASSERT_TRUE(WaitEnded(b.b));
    SetBackupFileIo(nullptr);
    EXPECT_EQ(BACKUP_STATE_STOPPED, b->GetState());
    EXPECT_EQ(QStringList{"1.MTS"}, Succeeded(b.b));
    EXPECT_FALSE(QFile::exists(dst.dir + "/2.MTS")); // the partial copy is deleted
    EXPECT_FALSE(QFile::exists(dst.dir + "/3.MTS"));
}

TEST(BackupFile, LongSourcePathIsCutInTheRecord)
{
    Folder src, dst;
    // Each level adds 31 bytes, 310 over ten levels, which passes the 259 the record can show
    // while each folder name stays short.
    QString deep = src.dir;
    for (int i = 0; i < 10; ++i)
        deep += QString::fromUtf8("/ordner_mit_langem_namen_\xC3\xA4\xC3\xB6_") + QString::number(i);
    WriteFile(deep + "/clip.MTS", Pattern(10, 9));
    Backuper b;
    ASSERT_EQ(1, b->SetBackupDestPath(dst.dir.toUtf8().constData()));
    ASSERT_EQ(1, b->AddBackupFile((deep + "/clip.MTS").toUtf8().constData()));
    ASSERT_EQ(1, b->StartBackupFiles());
    ASSERT_TRUE(WaitEnded(b.b));
    const BackupProgressInfo* p = b->GetBackupProgressInfo();
    const std::string shown(p->szCurrentFile);
    EXPECT_LE(shown.size(), 259u);
    // Position 0 means that the shown text is the beginning of the path, cut at its end.
    EXPECT_EQ(0u, (deep + "/clip.MTS").toStdString().find(shown));
    // A cut inside a two-byte letter would decode to a replacement character and encode back to
    // different bytes.
    EXPECT_TRUE(QString::fromUtf8(shown.c_str()).toUtf8().toStdString() == shown); // whole characters only
    // Only the record is shortened; the copy itself still works from the full path.
    EXPECT_EQ(QStringList{"clip.MTS"}, Succeeded(b.b));
}
