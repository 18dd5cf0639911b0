/*
 * Drives CMediaSrcSerializer through real files on disk: Library builds a list of items over
 * copied clips, WriteLibraryFile saves it to library.fml, and Read loads it back and frees what it
 * got. Around that round trip the tests change the media files, cut or flip bytes of the library
 * file, kill a process that is saving, and run the same work through the serializer's signals. The
 * tests share one folder: the fixture deletes the library file before each test, but the media
 * copies stay and are used again. Expected results come from the sizes of libraries with fewer
 * items, not from any knowledge of the format.
 */
#include "ProjectData/cmediasrcserializer.h"

#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/csourcedata.h"

#include "ProjectDataTestMedia.h"
#include "../../EventLoopWait.h"
#include "Basilvo/Basilvo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <QDateTime>
#include <iterator>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Fablecut;

namespace {

// Writer and reader must be given the same signature. Read uses this one by default, so a test
// gets a mismatch only by passing another.
const QString kSignature = "0123456789abcdef0123456789abcdef";

// Reuses an application that already exists, else creates one that is never deleted. argc and argv
// are static because QCoreApplication keeps referring to them for as long as it lives.
QCoreApplication* App()
{
    static int argc = 1;
    static char name[] = "test_cmediasrcserializer";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return app;
}

// A library item as the import thread leaves one: a real file, its
// descriptions (here made by hand, two movies) and a small thumbnail.
CMediaSourceItem* Item(const QString& path, int thumbShade = 0x40)
{
    PDTest::MovieRecord first(0, {PDTest::Video(0, 320, 240, 2.0), PDTest::Audio(1, 2.0)});
    PDTest::MovieRecord second(1, {PDTest::Video(0, 160, 120, 1.0)});
    auto* item = new CMediaSourceItem;
    item->SetSrcFileFullPath(path);
    item->setName(QFileInfo(path).completeBaseName());
    item->SetImporterName("FFImporter");
    item->SetSrcInterlaced(true);
    QImage thumb(16, 9, QImage::Format_RGB32);
    thumb.fill(qRgb(thumbShade, 0x80, 0xC0));
    item->SetThumbnailPic(thumb);
    Moorland::MovieInfo* movies[] = {first.get(), second.get()};
    item->SetMovieInfos(movies, 2);
    return item;
}

// The list, the mutex that guards it during a save, and the paths in list order, so paths[i]
// belongs to item i.
struct Library
{
    CSourceData list;
    QMutex mutex;
    std::vector<QString> paths;
    // n real files, copies of the clip so every item has its own path.
    explicit Library(int n, const std::string& dir)
    {
        for (int i = 0; i < n; ++i) {
            const QString path = QString::fromStdString(dir) + QString("/item%1.mp4").arg(i);
            // An existing copy is kept, so a later Library over the same folder, also one in a
            // child process, finds its files ready and copies nothing.
            if (!QFile::exists(path))
                QFile::copy(QString::fromStdString(PDTest::Media::Get().Clip()), path);
            paths.push_back(path);
            // The shade gives neighbouring items different thumbnails. qRgb keeps the low eight
            // bits, so the shades repeat after 16 items: item 16 gets 0x100, which becomes 0
            // again.
            list.AppendSoureDataItem(Item(path, 0x10 * i));
        }
    }
};

// Owns the items it loaded and frees them in its destructor, so a pointer taken from loaded is
// good only while the Read lives, and a list that should outlast it needs a clone. It passes no
// importer manager.
struct Read
{
    bool ok = false;
    QList<CMediaSourceItem*> loaded;
    QStringList failed;
    explicit Read(const QString& path, const QString& signature = kSignature)
    {
        ok = CMediaSrcSerializer::ReadLibraryFile(path, signature, nullptr, loaded, failed);
    }
    ~Read()
    {
        for (CMediaSourceItem* item : loaded)
            item->Free();
    }
    // Looks for the word in the failed entries, which also hold plain media paths. A test that
    // uses this must therefore not have "damaged" in the path of a clip that can fail.
    bool Damaged() const { return !failed.filter("damaged").isEmpty(); }
};

// Returns an empty array when the file cannot be opened, so callers that depend on the content
// compare its size or bytes afterwards.
QByteArray Bytes(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

// The bytes are on disk when this returns, since the local QFile closes on leaving. A failed
// ASSERT here leaves only this function, not the test that called it.
void Put(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

struct Serializer : ::testing::Test
{
    std::string dir;
    QString file;
    // A failed ASSERT in here keeps the test body from running. Removing the library file means
    // that a file found later was written by the test itself.
    void SetUp() override
    {
        App();
        ASSERT_TRUE(PDTest::Media::Get().Ok());
        dir = PDTest::Media::Get().Dir() + "/lib";
        PDTest::Run("mkdir -p '" + dir + "'");
        file = QString::fromStdString(dir) + "/library.fml";
        QFile::remove(file);
    }
};

} // namespace

TEST_F(Serializer, RoundTripKeepsEveryFieldAndTheFirstMovie)
{
    Library lib(3, dir);
    ASSERT_TRUE(CMediaSrcSerializer::WriteLibraryFile(file, kSignature, &lib.list, &lib.mutex));
    Read read(file);
    ASSERT_TRUE(read.ok);
    EXPECT_TRUE(read.failed.isEmpty()) << read.failed.join("|").toStdString();
    ASSERT_EQ(3, read.loaded.size());
    for (int i = 0; i < 3; ++i) {
        CMediaSourceItem* item = read.loaded[i];
        auto* original = dynamic_cast<CMediaSourceItem*>(lib.list.GetSourceDataItemByIndex(i));
        EXPECT_EQ(original->GetSrcFileFullPath(), item->GetSrcFileFullPath());
        EXPECT_EQ(original->Name(), item->Name());
        EXPECT_EQ(QString("FFImporter"), item->GetImporterName());
        EXPECT_TRUE(item->GetSrcInterlaced());
        // Both sides are dereferenced, so this compares the thumbnail contents and not the two
        // pointers.
        EXPECT_EQ(*original->GetThumbnailData(), *item->GetThumbnailData());
        EXPECT_EQ(1u, item->GetMovieCount()) << "only the first movie comes back";
        EXPECT_EQ(320u, item->GetPixelWidth());
        EXPECT_EQ(0, item->GetItemType());
        EXPECT_EQ(nullptr, item->GetImporter());
    }
}

TEST_F(Serializer, RefusalsAndChangedFiles)
{
    {
        Library lib(2, dir);
        ASSERT_TRUE(CMediaSrcSerializer::WriteLibraryFile(file, kSignature, &lib.list, &lib.mutex));
        Read other(file, "ffffffffffffffffffffffffffffffff");
        EXPECT_FALSE(other.ok) << "another build's file is refused as a whole";
        EXPECT_TRUE(other.loaded.isEmpty());
        Read missing(file + ".none");
        EXPECT_FALSE(missing.ok);

        // One media file grows: another file, reported and not loaded. One
        // disappears (a disk unplugged): its item comes back as recorded,
        // with the time and size the file had, and is written so again.
        auto* gone = dynamic_cast<CMediaSourceItem*>(lib.list.GetSourceDataItemByIndex(1));
        // Time and size are noted while the file is still there, because after the rename there is
        // nothing on disk to compare the restored item with.
        const QDateTime goneTime = gone->LastModifiedDateTime();
        const qint64 goneSize = gone->GetSourceFileSize();
        QFile grown(lib.paths[0]);
        ASSERT_TRUE(grown.open(QIODevice::Append));
        grown.write("x");
        // Closing flushes the extra byte, so the size on disk differs from the recorded one before
        // the library is read.
        grown.close();
        QFile::rename(lib.paths[1], lib.paths[1] + ".moved");
        Read read(file);
        EXPECT_TRUE(read.ok);
        // The exact comparison also proves that the missing file is not reported: only the grown
        // one is in the list.
        EXPECT_EQ(QStringList({lib.paths[0]}), read.failed);
        ASSERT_EQ(1, read.loaded.size());
        CMediaSourceItem* kept = read.loaded[0];
        EXPECT_EQ(lib.paths[1], kept->GetSrcFileFullPath());
        EXPECT_EQ(gone->Name(), kept->Name());
        EXPECT_EQ(goneTime, kept->LastModifiedDateTime());
        EXPECT_EQ(goneSize, kept->GetSourceFileSize());
        EXPECT_EQ(*gone->GetThumbnailData(), *kept->GetThumbnailData());
        EXPECT_EQ(0, kept->GetItemType());
        CSourceData again;
        QMutex againLock;
        // The Read above frees kept when it goes, so the second list is given a clone of its own.
        again.AppendSoureDataItem(kept->CloneDataItem());
        ASSERT_TRUE(CMediaSrcSerializer::WriteLibraryFile(file + ".again", kSignature, &again, &againLock));
        // Saved while missing, read again once the file is back: the same file.
        QFile::rename(lib.paths[1] + ".moved", lib.paths[1]);
        Read back(file + ".again");
        EXPECT_TRUE(back.ok);
        EXPECT_TRUE(back.failed.isEmpty()) << back.failed.join("|").toStdString();
        ASSERT_EQ(1, back.loaded.size());
        EXPECT_EQ(lib.paths[1], back.loaded[0]->GetSrcFileFullPath());
        QFile::remove(file + ".again");
    }
    {
        // An empty list is a valid library: it is written, and it reads back as success with
        // nothing loaded and nothing failed. Only a null list, tested below, is refused.
        CSourceData empty;
        QMutex mutex;
        ASSERT_TRUE(CMediaSrcSerializer::WriteLibraryFile(file, kSignature, &empty, &mutex));
        Read read(file);
        EXPECT_TRUE(read.ok);
        EXPECT_TRUE(read.loaded.isEmpty());
        EXPECT_TRUE(read.failed.isEmpty());
    }
    // Removed first, so that the existence check below can only find a file made by the refused
    // write.
    QFile::remove(file);
    QMutex mutex;
    EXPECT_FALSE(CMediaSrcSerializer::WriteLibraryFile(file, kSignature, nullptr, &mutex));
    EXPECT_FALSE(QFile::exists(file)) << "no list, no file";
    CSourceData empty;
    EXPECT_FALSE(CMediaSrcSerializer::WriteLibraryFile("/proc/no/such/folder/x.fml", kSignature, &empty, &mutex));
}

TEST_F(Serializer, TruncatedFilesLoadTheRecordsBeforeTheCut)
{
    // Record boundaries from libraries of 0..4 items.
    std::vector<int> ends;
    {
        Library lib(4, dir);
        for (int n = 0; n <= 4; ++n) {
            CSourceData part;
            for (int i = 0; i < n; ++i)
                part.AddSoureDataItem(lib.list.GetSourceDataItemByIndex(i));
            CMediaSrcSerializer::WriteLibraryFile(file, kSignature, &part, &lib.mutex);
            ends.push_back(Bytes(file).size());
        }
    }
    const QByteArray whole = Bytes(file);
    ASSERT_EQ(ends.back(), whole.size());
    // Starts at ends[0], so the part before the records is always whole and the read itself must
    // succeed at each cut.
    for (int cut = ends[0]; cut < whole.size(); cut += 5) {
        Put(file, whole.left(cut));
        Read read(file);
        ASSERT_TRUE(read.ok) << cut;
        int complete = 0;
        // Counts the records that fit completely before the cut. With ends of 40, 100 and 160, a
        // cut at 105 gives 1, and so does a cut at exactly 100.
        while (complete + 1 < static_cast<int>(ends.size()) && ends[complete + 1] <= cut)
            ++complete;
        EXPECT_EQ(complete, read.loaded.size()) << "cut at " << cut;
        // A cut exactly on a record boundary cannot be told from a smaller library, so it is not
        // damage. Any other cut leaves part of a record and must be reported.
        EXPECT_EQ(cut != ends[complete], read.Damaged()) << "cut at " << cut;
    }
}

// A clip damaged in place (its size and time kept, a table of its MP4
// stating far more entries than it holds) is not restored, and the reason
// says it is damaged: it is no shortage of memory. Its whole twin is.
TEST_F(Serializer, AClipDamagedInPlaceIsRefusedAsDamagedNotShortOfMemory)
{
    const QString whole = QString::fromStdString(dir) + "/in-place-whole.mp4";
    const QString damaged = QString::fromStdString(dir) + "/in-place-damaged.mp4";
    for (const QString& path : {whole, damaged}) {
        // QFile::copy does not overwrite, so a clip left by an earlier run has to go first.
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(QString::fromStdString(PDTest::Media::Get().Clip()), path));
    }
    CSourceData list;
    QMutex mutex;
    list.AppendSoureDataItem(Item(whole));
    list.AppendSoureDataItem(Item(damaged));
    // The library is saved before the clip is changed, so it records the time and size of the
    // sound clip.
    ASSERT_TRUE(CMediaSrcSerializer::WriteLibraryFile(file, kSignature, &list, &mutex));
    {
        const QDateTime modified = QFileInfo(damaged).lastModified();
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        const int table = f.readAll().indexOf("stts");
        ASSERT_GT(table, 0);
        // In an MP4 the four letters of the box type are followed by four bytes of version and
        // flags, then by the entry count, hence the 8. The count becomes 0x3FFFFFFF, which at 8
        // bytes an entry claims nearly 8 GiB of table. Four bytes replace four, so the file size
        // stays the same.
        ASSERT_TRUE(f.seek(table + 8));
        ASSERT_EQ(4, f.write("\x3F\xFF\xFF\xFF", 4));
        // The flush must come before the time is set back: a write reaching the disk later would
        // change the modification time again, and the clip would be refused as a changed file
        // instead.
        ASSERT_TRUE(f.flush());
        ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
    }
    PDTest::ManagerHolder manager;
    QList<CMediaSourceItem*> loaded;
    QStringList failed, reasons;
    // Called directly and not through Read, because this test needs a real manager and the list of
    // reasons. The items must then be freed by hand.
    ASSERT_TRUE(
        CMediaSrcSerializer::ReadLibraryFile(file, kSignature, manager.manager, loaded, failed, nullptr, &reasons));
    ASSERT_EQ(1, loaded.size());
    EXPECT_EQ(whole, loaded[0]->GetSrcFileFullPath());
    for (CMediaSourceItem* item : loaded)
        item->Free();
    EXPECT_EQ(QStringList({damaged}), failed);
    ASSERT_EQ(1, reasons.size());
    EXPECT_TRUE(reasons[0].contains("damaged")) << reasons[0].toStdString();
    EXPECT_FALSE(reasons[0].contains("memory")) << reasons[0].toStdString();
    EXPECT_TRUE(reasons[0].contains(damaged)) << reasons[0].toStdString();
    QFile::remove(whole);
    QFile::remove(damaged);
}

TEST_F(Serializer, BitFlipsNeverLoseTheRecordsBeforeThem)
{
    std::vector<int> ends;
    {
        Library lib(3, dir);
        for (int n = 0; n <= 3; ++n) {
            CSourceData part;
            for (int i = 0; i < n; ++i)
                part.AddSoureDataItem(lib.list.GetSourceDataItemByIndex(i));
            CMediaSrcSerializer::WriteLibraryFile(file, kSignature, &part, &lib.mutex);
            ends.push_back(Bytes(file).size());
        }
    }
    const QByteArray whole = Bytes(file);
    // One bit is flipped per pass, in every third byte. As 3 and 8 have no common factor, the bit
    // number runs through all eight positions: 0, 3, 6, 1, 4, 7, 2, 5.
    for (int at = 0; at < whole.size(); at += 3) {
        QByteArray flipped = whole;
        flipped[at] = static_cast<char>(flipped[at] ^ (1 << (at % 8)));
        Put(file, flipped);
        Read read(file);
        if (at < ends[0]) {
            EXPECT_FALSE(read.ok) << "a damaged signature refuses the file, byte " << at;
            continue;
        }
        ASSERT_TRUE(read.ok) << at;
        int before = 0;
        // Counts the records that end at or before the flipped byte. With ends of 40, 100, 160 and
        // 220, byte 120 gives 1. The loop stops inside the array because at is always below the
        // last end.
        while (ends[before + 1] <= at)
            ++before;
        // Only a lower bound: records at or after the flip may load or not, but those before it
        // must.
        EXPECT_GE(read.loaded.size(), before) << "byte " << at;
        if (read.loaded.size() < 3) {
            EXPECT_FALSE(read.failed.isEmpty()) << "what did not load is reported, byte " << at;
        }
    }
}

// Thumbnails of pictures that do not compress, some larger than the reader
// takes from the file at once and one larger than all of them together: a
// library whose records cross the reader's every edge loads every picture
// byte for byte, and a cut inside the largest loads the records before it.
TEST_F(Serializer, LargeThumbnailsLoadByteForByteWhereverTheyLie)
{
    // Noise takes about three bytes a pixel even as PNG, so 1300x1100 comes to about 4.29 million
    // bytes, just above the 4,194,304 checked below. Making that picture smaller would lose the
    // case. The 16x9 ones put small records between large ones.
    const QSize sizes[] = {{700, 700}, {900, 500}, {16, 9}, {700, 700}, {1300, 1100}, {640, 480}, {16, 9}};
    const int count = int(std::size(sizes));
    Library lib(count, dir);
    QVector<QByteArray> pngs;
    // The fixed seed makes each run produce the same pictures. The sequence runs on from one
    // picture to the next, so the two of 700x700 differ and a mix-up between them would show.
    quint32 noise = 12345;
    for (int i = 0; i < count; ++i) {
        QImage picture(sizes[i], QImage::Format_RGB32);
        for (int y = 0; y < picture.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x) {
                // The unsigned arithmetic wraps at 32 bits by design. The upper 24 bits become the
                // colour and the alpha byte stays opaque.
                noise = noise * 1664525u + 1013904223u;
                line[x] = 0xff000000u | (noise >> 8);
            }
        }
        auto* item = dynamic_cast<CMediaSourceItem*>(lib.list.GetSourceDataItemByIndex(i));
        item->SetThumbnailPic(picture);
        // Caching follows SetThumbnailPic so that the PNG kept for comparison is made from the new
        // picture. Those exact bytes are also searched for in the file below.
        item->CacheThumbnailPng();
        pngs << item->GetThumbnailPng();
    }
    ASSERT_GT(pngs[4].size(), 4 * 1024 * 1024) << "one picture is larger than the reader's block";
    ASSERT_TRUE(CMediaSrcSerializer::WriteLibraryFile(file, kSignature, &lib.list, &lib.mutex));
    const QByteArray whole = Bytes(file);
    const int largest = whole.indexOf(pngs[4]);
    ASSERT_GT(largest, 0);
    // The largest picture has index 4, so a cut inside it leaves records 0 to 3, which is 4
    // loaded. A PNG ends with a 12-byte closing chunk, so cutting 10 bytes before its end leaves 2
    // bytes of that chunk's head. Four bytes missing at the end of the file cost only the last
    // record, leaving 6 of 7.
    const struct
    {
        const char* what;
        int cut;
        int loaded;
        bool damaged;
    } cases[] = {{"the whole file", whole.size(), count, false},
                 {"cut inside the largest picture's data", largest + pngs[4].size() / 2, 4, true},
                 {"cut inside the largest picture's last chunk head", largest + pngs[4].size() - 10, 4, true},
                 {"cut four bytes short of the end", whole.size() - 4, count - 1, true}};
    for (const auto& c : cases) {
        Put(file, whole.left(c.cut));
        Read read(file);
        ASSERT_TRUE(read.ok) << c.what;
        EXPECT_EQ(c.damaged, read.Damaged()) << c.what;
        ASSERT_EQ(c.loaded, read.loaded.size()) << c.what;
        for (int i = 0; i < c.loaded; ++i) {
            EXPECT_EQ(lib.paths[size_t(i)], read.loaded[i]->GetSrcFileFullPath()) << c.what;
            EXPECT_TRUE(read.loaded[i]->GetThumbnailPng() == pngs[i]) << c.what << ": picture " << i;
        }
    }
}

// Runs only inside the child of the next test: saves the library again and
// again until it is killed.
TEST(SerializerKillHelper, SaveForever)
{
    // The variable is set only in the forked child, so an ordinary run of all tests skips this one
    // instead of looping forever.
    const char* target = getenv("PD_SAVE_FOREVER");
    if (!target)
        GTEST_SKIP() << "helper of SigkillDuringASaveKeepsTheOldFile";
    App();
    Library lib(400, std::string(getenv("PD_SAVE_DIR")));
    for (;;)
        CMediaSrcSerializer::WriteLibraryFile(QString::fromUtf8(target), kSignature, &lib.list, &lib.mutex);
}

TEST_F(Serializer, SigkillDuringASaveKeepsTheOldFile)
{
    {
        Library lib(400, dir);
        ASSERT_TRUE(CMediaSrcSerializer::WriteLibraryFile(file, kSignature, &lib.list, &lib.mutex));
    }
    char self[4096] = {};
    // readlink adds no terminating zero. The zeroed buffer and the size less one guarantee it.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    QDir folder(QString::fromStdString(dir));
    int midSave = 0;
    for (int delayMs : {3, 17, 41, 67, 97}) {
        const QDateTime before = QFileInfo(file).lastModified();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The environment is changed after the fork, so the parent's stays clean. If execl fails,
        // _exit ends the child without running the rest of the test a second time, and the
        // WIFSIGNALED check then fails on the normal exit.
        if (child == 0) {
            setenv("PD_SAVE_FOREVER", file.toUtf8().constData(), 1);
            setenv("PD_SAVE_DIR", dir.c_str(), 1);
            execl(self, self, "--gtest_filter=SerializerKillHelper.SaveForever", static_cast<char*>(nullptr));
            _exit(127);
        }
        // Once the child has finished one save it is saving all the time.
        TestWait::Until([&] { return QFileInfo(file).lastModified() != before; }, 6000);
        // The different delays spread the kills over different points of a save.
        usleep(delayMs * 1000);
        // Stopping the child first freezes its open files while they are listed. SIGKILL also ends
        // a stopped process.
        kill(child, SIGSTOP);
        // A save in progress holds its unfinished file open in the folder.
        const QDir fds(QString("/proc/%1/fd").arg(child));
        for (const QString& fd : fds.entryList(QDir::Files | QDir::System))
            if (QFileInfo(fds.filePath(fd)).symLinkTarget().startsWith(QString::fromStdString(dir)))
                ++midSave;
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the saver ran until killed";
        // A killed save can leave its unfinished file beside the library. These are removed each
        // round so they do not pile up.
        const QStringList leftovers = folder.entryList(QStringList() << "library.fml.*", QDir::Files | QDir::Hidden);
        for (const QString& name : leftovers)
            QFile::remove(folder.filePath(name));
        Read read(file);
        ASSERT_TRUE(read.ok) << "killed " << delayMs << " ms into saving";
        EXPECT_EQ(400, read.loaded.size()) << "killed " << delayMs << " ms into saving";
        EXPECT_FALSE(read.Damaged());
    }
    // Counted over all five rounds, since a single kill may fall between two saves.
    EXPECT_GT(midSave, 0) << "at least one kill must land in the middle of writing";
}

TEST_F(Serializer, ThreadReportsThroughItsSignals)
{
    Library lib(2, dir);
    {
        CMediaSrcSerializer save(nullptr, lib.mutex, file, false, kSignature);
        save.SetMediaSourceData(&lib.list);
        // The spy is connected before Start, here and in the blocks below, so a thread that
        // finishes at once cannot emit its signal unseen.
        QSignalSpy done(&save, &CMediaSrcSerializer::signal_SaveMediaSrcFileFinished);
        save.Start();
        ASSERT_TRUE(EventLoop::WaitForSignal(done));
        EXPECT_TRUE(done.front().front().toBool());
    }
    {
        CMediaSrcSerializer load(nullptr, lib.mutex, file, true, kSignature);
        QSignalSpy done(&load, &CMediaSrcSerializer::signal_LoadMediaSrcFileFinished);
        load.Start();
        ASSERT_TRUE(EventLoop::WaitForSignal(done));
        // Not adopted: the serializer frees the items itself when it goes.
    }
    {
        // A damaged file loads what it can and is kept aside before the
        // library is saved over it.
        const QByteArray whole = Bytes(file);
        // Seven bytes short cuts into the last record, so the load still finishes, and the second
        // argument of its signal carries the report.
        Put(file, whole.left(whole.size() - 7));
        CMediaSrcSerializer load(nullptr, lib.mutex, file, true, kSignature);
        QSignalSpy done(&load, &CMediaSrcSerializer::signal_LoadMediaSrcFileFinished);
        load.Start();
        ASSERT_TRUE(EventLoop::WaitForSignal(done));
        const QStringList failed = done.front().at(1).toStringList();
        ASSERT_EQ(1, failed.size());
        EXPECT_TRUE(failed.front().contains("library.fml.damaged")) << failed.front().toStdString();
        EXPECT_EQ(whole.left(whole.size() - 7), Bytes(file + ".damaged"));
        QFile::remove(file + ".damaged");
        Put(file, whole);
    }
    {
        // A file that does not exist ends in the failed signal, unlike the damaged one above,
        // which still ends in the finished signal.
        CMediaSrcSerializer load(nullptr, lib.mutex, file + ".none", true, kSignature);
        QSignalSpy failed(&load, &CMediaSrcSerializer::signal_LoadMediaSrcFileFailed);
        load.Start();
        ASSERT_TRUE(EventLoop::WaitForSignal(failed, 5000));
    }
    {
        // SetMediaSourceData is left out on purpose: the save still emits its finished signal, but
        // with false.
        CMediaSrcSerializer save(nullptr, lib.mutex, file, false, kSignature);
        QSignalSpy done(&save, &CMediaSrcSerializer::signal_SaveMediaSrcFileFinished);
        save.Start();
        ASSERT_TRUE(EventLoop::WaitForSignal(done));
        EXPECT_FALSE(done.front().front().toBool()) << "no list to save";
    }
}

TEST_F(Serializer, WhatIsNoLibraryFileFailsTheLoadWithoutWaiting)
{
    const QString fifo = QString::fromStdString(dir) + "/fifo.fml";
    // mkfifo fails when the name is already taken, so one left by an earlier run is removed.
    QFile::remove(fifo);
    ASSERT_EQ(mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
    for (const QString& path : {fifo, QString("/dev/zero"), QString::fromStdString(dir)}) {
        SCOPED_TRACE(path.toStdString());
        // A load that waited on the FIFO or read the endless device would
        // not come back.
        GetQuentaException()->Clear();
        Read read(path);
        EXPECT_FALSE(read.ok);
        EXPECT_TRUE(read.loaded.isEmpty());
        EXPECT_NE(QString(GetQuentaException()->GetExceptionMsg()).indexOf(path), -1)
            << "the recorded reason names the file";
    }
    QFile::remove(fifo);
}
