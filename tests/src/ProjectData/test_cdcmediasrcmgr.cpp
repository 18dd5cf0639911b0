/*
 * Checks how the media library is imported into, saved, loaded and shut down, judged by the
 * signals the manager sends and by what the library then holds. The Manager fixture gives each
 * test an empty folder, a library and a manager that writes its default file there. Requests
 * return at once and their results arrive through the event loop, so a test makes its signal
 * spies, starts the work and then waits. Changes to the library start a save of their own, and
 * tests wait for it before they begin a step that needs the manager idle. The last test drives the
 * importer without a manager.
 */
#include "ProjectData/cdcmediasrcmgr.h"

#include "ProjectData/cdcmediasrcimporter.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/cmediasrcserializer.h"
#include "ProjectData/csourcedata.h"

#include "ProjectDataTestMedia.h"
#include "../../EventLoopWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Fablecut;

namespace {

// QCoreApplication keeps references to argc and argv, so they are static and live as long as the
// application. The lambda runs once, on the first call; later calls return the same pointer.
QCoreApplication* App()
{
    static int argc = 1;
    static char name[] = "test_cdcmediasrcmgr";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        // Settings and the library file stay inside the test's own folder.
        static std::string home = PDTest::Media::Get().Dir() + "/home";
        // The folder must exist and HOME must name it before the application object is made, so
        // that paths taken from HOME lead into the test folder from the start.
        PDTest::Run("mkdir -p '" + home + "'");
        setenv("HOME", home.c_str(), 1);
        // A program may have an application already, and Qt allows just one, so an existing
        // instance is used.
        return QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    }();
    return app;
}

// Keeps the library's order, so comparing the result checks the order of the items as well as
// their presence.
QStringList Paths(const CSourceData& list)
{
    QStringList out;
    for (ISourceDataItem* item : list.GetSourceDataItems())
        out << item->GetSrcFileFullPath();
    return out;
}

// Members are destroyed in reverse order, so the manager goes before the library and the media
// manager it points to. Keep mgr declared after both.
struct Manager : ::testing::Test
{
    PDTest::ManagerHolder media;
    CSourceData library;
    std::unique_ptr<CDCMediaSrcMgr> mgr;
    QString dir;

    void SetUp() override
    {
        App();
        ASSERT_TRUE(PDTest::Media::Get().Ok());
        // The test name makes the folder its own, so no test finds the default.fml of another. It
        // is emptied first in case something was left in it.
        dir = QString::fromStdString(PDTest::Media::Get().Dir()) + "/mgr-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        QDir(dir).removeRecursively();
        QDir().mkpath(dir);
        mgr.reset(new CDCMediaSrcMgr(nullptr, media.manager));
        // The manager works on the fixture's own library, which lets a test look into it directly,
        // even after the manager is gone.
        mgr->SetSourceStructure(&library);
        mgr->SetDefaultLibraryFile(dir + "/default.fml");
    }
    void TearDown() override
    {
        // The manager goes first, so that it is no longer at work when its folder is removed. A
        // test may have reset it already; a second reset does nothing.
        mgr.reset();
        QDir(dir).removeRecursively();
    }
    // The library tells items apart by path, so copies of one clip count as different files.
    // QFile::copy does not overwrite: a name used twice in one test keeps its first copy.
    QString Copy(const std::string& from, const QString& name)
    {
        const QString to = dir + "/" + name;
        QFile::copy(QString::fromStdString(from), to);
        return to;
    }
    QString Clip(const QString& name) { return Copy(PDTest::Media::Get().Clip(), name); }
    // Runs an import to its end, however long that takes; true when it
    // finished (not cancelled).
    bool Import(const QStringList& paths, const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        // Both spies exist before the import starts, so neither end can be missed. A refused
        // request returns false below without waiting.
        QSignalSpy done(mgr.get(), &CDCMediaSrcMgr::signal_OnAllFilesImportFinished);
        QSignalSpy cancelled(mgr.get(), &CDCMediaSrcMgr::signal_OnImportCancelled);
        if (!mgr->ImportMediaFiles(paths))
            return false;
        // The file and line defaults are filled in where Import is called, so running out of
        // patience points at the test and not at this helper.
        TestWait::Patience patience(60000, file, line);
        while (done.isEmpty() && cancelled.isEmpty()) {
            patience.Check();
            // Runs the event loop for up to 50 ms and returns early when the import finishes. A
            // cancel is noticed on the next round of the loop.
            done.wait(50);
        }
        return !done.isEmpty();
    }
    // The spy hears only what is sent after this call, so call it while the save is still to end.
    // A failed wait leaves this helper alone, and the test goes on with the failure recorded.
    void WaitForSave(const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        QSignalSpy saved(mgr.get(), &CDCMediaSrcMgr::signal_SaveMediaSrcFileFinished);
        ASSERT_TRUE(EventLoop::WaitForSignal(saved, 60000, file, line));
    }
};

} // namespace

// Eight files, two good and six bad in different ways, are handed over out of order. Sorted by
// path they become a to h, which fixes the position of every expected signal.
TEST_F(Manager, ImportsInPathOrderAndReportsEachFailureWithItsReason)
{
    const QString b = Clip("b.mp4");
    const QString a = Clip("a.mp4");
    const QString picture = Copy(PDTest::Media::Get().Picture(), "c.png");
    const QString tone = Copy(PDTest::Media::Get().Tone(), "d.wav");
    const QString empty = dir + "/e.mp4";
    // The temporary file object creates the file and closes it at the end of the statement,
    // leaving it at zero bytes.
    QFile(empty).open(QIODevice::WriteOnly);
    const QString text = dir + "/f.mp4";
    {
        // The inner block closes the file, so its bytes are on disk before the import reads it.
        // The truncated file below is written the same way.
        QFile f(text);
        f.open(QIODevice::WriteOnly);
        f.write("this is not a movie\n");
    }
    const QString truncated = dir + "/g.mp4";
    {
        QFile whole(a);
        whole.open(QIODevice::ReadOnly);
        QFile f(truncated);
        f.open(QIODevice::WriteOnly);
        // The first 3000 bytes of a real clip: it begins like a movie but most of it is gone.
        f.write(whole.read(3000));
    }
    const QString gone = dir + "/h.mp4";
    // A link to a file that does not exist: the folder has an entry of that name, yet there is
    // nothing to open.
    QFile::link(dir + "/nowhere.mp4", gone);

    QSignalSpy progress(mgr.get(), &CDCMediaSrcMgr::signal_BeforeImportSingleFile);
    QSignalSpy finished(mgr.get(), &CDCMediaSrcMgr::signal_OnSingleFileImportFinished);
    QSignalSpy failed(mgr.get(), &CDCMediaSrcMgr::signal_OnSingleFileImportFailed);
    QSignalSpy ended(mgr.get(), &CDCMediaSrcMgr::signal_OnAllFilesImportFinished);
    ASSERT_TRUE(Import({gone, truncated, text, empty, tone, picture, a, b}));

    ASSERT_EQ(8, progress.size());
    const QStringList sorted{a, b, picture, tone, empty, text, truncated, gone};
    // Each signal carries the path, the total and a position counted from 1, so the first file
    // reports 1 of 8 and the last 8 of 8. Files that fail are announced too.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(sorted[i], progress[i][0].toString());
        EXPECT_EQ(8, progress[i][1].toInt());
        EXPECT_EQ(i + 1, progress[i][2].toInt());
    }
    EXPECT_EQ(QStringList({a, b}), Paths(library));
    EXPECT_EQ(2, finished.size());
    ASSERT_EQ(6, failed.size());
    // Failures come in path order as well: the picture is 0, the sound file 1, and the empty,
    // text, truncated and linked files are 2 to 5.
    EXPECT_EQ(picture, failed[0][0].toString());
    EXPECT_EQ("can not import image file", failed[0][1].toString());
    EXPECT_EQ(1, failed[0][2].toInt());
    const QString toneText = failed[1][1].toString();
    // The text is compared exactly up to "File:". What follows names a place in the source, which
    // moves with edits, so below only the presence of "Line:" is checked.
    EXPECT_TRUE(toneText.startsWith("Source:" + tone +
                                    "\nException Code:10021017\nException MessageNo Video StreamInfo\nFile:"))
        << toneText.toStdString();
    EXPECT_TRUE(toneText.contains("\nLine:"));
    // Beside the fixed text its record keeps, the refusal comes as its kind.
    EXPECT_EQ(
        failed[1][3].toString().toStdString(),
        QuentaBased::FailureMessage({FailureKind::NotMedia, {{"file", tone.toStdString()}, {"why", "NoPicture"}}}));
    // These four files come after the sound file, so an empty fourth argument shows that its kind
    // was not carried over to them.
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(failed[i][3].toString(), QString()) << "no kind beside another file's reason";
    // Starts at 1 because the picture has its own short text and a third argument of 1. The others
    // carry the full record and 0.
    for (int i = 1; i < 6; ++i) {
        EXPECT_EQ(0, failed[i][2].toInt());
        EXPECT_TRUE(failed[i][1].toString().startsWith("Source:" + failed[i][0].toString() + "\nException Code:"))
            << failed[i][1].toString().toStdString();
    }
    // The end signal is false as soon as some file failed, although two were imported.
    EXPECT_FALSE(ended.front().front().toBool());

    // Index 0 is a.mp4, first by path. Its name is the file name without the extension, and its
    // thumbnail measures 640x480 though the clip is 320x240.
    auto* item = dynamic_cast<CMediaSourceItem*>(library.GetSourceDataItemByIndex(0));
    EXPECT_EQ(QString("a"), item->Name());
    EXPECT_EQ(QSize(640, 480), item->GetThumbnailData()->size());
    EXPECT_EQ(nullptr, item->GetImporter()) << "a library item keeps no file open";
    // The test asks for no save: the import itself must lead to one, written to the default file
    // set in SetUp.
    WaitForSave();
    EXPECT_TRUE(QFile::exists(dir + "/default.fml"));
}

TEST_F(Manager, AFileHalfWrittenIsRefusedAndCraftedBytesAnswerAtOnce)
{
    // Twelve seconds, whole; its first half with zeros to its full size (a
    // download not finished); whole with 60 MB of bytes made to look like
    // Matroska clusters after it.
    ASSERT_TRUE(PDTest::Run("cd '" + dir.toStdString() +
                            "' && ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=12 "
                            "-f lavfi -i sine=duration=12 -c:v libx264 -preset ultrafast -g 25 -b:v 400k -c:a aac "
                            "whole.mkv"));
    const QString whole = dir + "/whole.mkv";
    const QString zeros = dir + "/zeros.mkv";
    const QString crafted = dir + "/crafted.mkv";
    // The size stays that of the whole file, so comparing sizes would not show that the second
    // half is missing.
    ASSERT_TRUE(MediaTest::ZeroTheSecondHalf(whole.toStdString(), zeros.toStdString()));
    ASSERT_TRUE(MediaTest::WriteBytes(crafted.toStdString(), MediaTest::ReadBytes(whole.toStdString()) +
                                                                 MediaTest::CraftedMatroskaBytes(60000000)));

    QSignalSpy failed(mgr.get(), &CDCMediaSrcMgr::signal_OnSingleFileImportFailed);
    ASSERT_TRUE(Import({whole, zeros, crafted}));
    // By path "crafted" comes before "whole", though it was handed over last. The zeroed file is
    // absent.
    EXPECT_EQ(QStringList({crafted, whole}), Paths(library));
    // The bytes appended to the crafted file must not count as playing time: it lasts 12 seconds
    // like the file it was made from.
    for (ISourceDataItem* item : library.GetSourceDataItems())
        EXPECT_NEAR(12.0, item->GetDuration().ToSeconds(), 0.1) << item->GetSrcFileFullPath().toStdString();
    ASSERT_EQ(1, failed.size());
    EXPECT_EQ(zeros, failed[0][0].toString());
    const QString text = failed[0][1].toString();
    // The text must name the kind of failure and carry a zerosFrom figure. The figure's value is
    // left open, since it depends on how ffmpeg laid out the file.
    EXPECT_TRUE(text.contains("failure:SourceCut;")) << text.toStdString();
    EXPECT_TRUE(text.contains("; zerosFrom=")) << text.toStdString();
}

TEST_F(Manager, RepeatedBusyEmptyAndCancelledImports)
{
    const QString a = Clip("a.mp4");
    ASSERT_TRUE(Import({a}));
    ASSERT_EQ(1, library.GetSourceDataItemsCount());
    // Kept to show later that importing the path again leaves the same object in place, so
    // pointers held elsewhere remain good.
    ISourceDataItem* held = library.GetSourceDataItemByIndex(0);

    // Known paths, and one path twice: one item each, all reported finished.
    const QString b = Clip("b.mp4");
    QSignalSpy finished(mgr.get(), &CDCMediaSrcMgr::signal_OnSingleFileImportFinished);
    QSignalSpy ended(mgr.get(), &CDCMediaSrcMgr::signal_OnAllFilesImportFinished);
    // Three paths give three finished signals but one new item: a is known already and b is added
    // once. The spies were made after the first import, so its signal is not counted.
    ASSERT_TRUE(Import({a, b, b}));
    EXPECT_EQ(3, finished.size());
    EXPECT_TRUE(ended.front().front().toBool());
    EXPECT_EQ(QStringList({a, b}), Paths(library));
    EXPECT_EQ(held, library.GetSourceDataItemByIndex(0));

    // Busy: the second request is refused and disturbs nothing.
    QSignalSpy refused(mgr.get(), &CDCMediaSrcMgr::signal_InitImporterFailed);
    const QString c = Clip("c.mp4");
    // No events run between the two requests, so the first has not been reported finished when the
    // second arrives.
    ASSERT_TRUE(mgr->ImportMediaFiles({c}));
    EXPECT_FALSE(mgr->ImportMediaFiles({a}));
    EXPECT_EQ(1, refused.size());
    QSignalSpy done(mgr.get(), &CDCMediaSrcMgr::signal_OnAllFilesImportFinished);
    ASSERT_TRUE(EventLoop::WaitForSignal(done));
    // The items are a, b and c. The refused request for a added nothing and did not stop the
    // import of c.
    EXPECT_EQ(3, library.GetSourceDataItemsCount());

    // Nothing to import still ends, through the event loop.
    QSignalSpy emptyEnd(mgr.get(), &CDCMediaSrcMgr::signal_OnAllFilesImportFinished);
    EXPECT_TRUE(mgr->ImportMediaFiles({}));
    // The end must not be sent from inside the call, so a caller may still connect to the signal
    // after asking.
    EXPECT_TRUE(emptyEnd.isEmpty());
    ASSERT_TRUE(EventLoop::WaitForSignal(emptyEnd));
    EXPECT_TRUE(emptyEnd.front().front().toBool());

    // Cancelled before it starts: the cancel signal, nothing added.
    QSignalSpy cancelled(mgr.get(), &CDCMediaSrcMgr::signal_OnImportCancelled);
    ASSERT_TRUE(mgr->ImportMediaFiles({Clip("d.mp4")}));
    // Cancelled straight after the request, before events run. The count stays at 3, so d.mp4 was
    // not added.
    mgr->CancelImport();
    ASSERT_TRUE(EventLoop::WaitForSignal(cancelled));
    EXPECT_EQ(3, library.GetSourceDataItemsCount());
}

TEST_F(Manager, ShutDownDuringAnImportCancelsIt)
{
    QStringList many;
    // The number is padded to two digits, m00 to m39, so that path order equals number order.
    for (int i = 0; i < 40; ++i)
        many << Clip(QString("m%1.mp4").arg(i, 2, 10, QChar('0')));
    QSignalSpy progress(mgr.get(), &CDCMediaSrcMgr::signal_BeforeImportSingleFile);
    ASSERT_TRUE(mgr->ImportMediaFiles(many));
    // Waiting for the first progress signal makes sure that the import is really under way when
    // the manager is destroyed.
    ASSERT_TRUE(EventLoop::WaitForSignal(progress));
    // The import stops at its next file: not all forty are in.
    mgr.reset();
    // The library belongs to the fixture and can still be counted here. Files imported before the
    // stop may remain; reaching 40 would mean that the shutdown waited for the whole list.
    EXPECT_LT(library.GetSourceDataItemsCount(), 40);
}

TEST_F(Manager, SavesAfterChangesAndNeverLosesALaterOne)
{
    const QString a = Clip("a.mp4");
    const QString b = Clip("b.mp4");
    ASSERT_TRUE(Import({a, b}));
    WaitForSave();

    // A rename during a running save: refused at first, written right after.
    ASSERT_TRUE(mgr->SaveMediaSourcetoFile(mgr->GetDefaultLibraryFile()));
    // The save just started may already have taken the old name, so the rename needs a save of its
    // own. The test expects two finished signals for this one explicit request.
    mgr->slot_RenameSourceDataItem("renamed", a);
    QSignalSpy saved(mgr.get(), &CDCMediaSrcMgr::signal_SaveMediaSrcFileFinished);
    EventLoop::WaitFor([&] { return saved.size() >= 2; });
    ASSERT_EQ(2, saved.size()) << "the change is saved after the running save";

    QList<CMediaSourceItem*> loaded;
    QStringList failed;
    ASSERT_TRUE(CMediaSrcSerializer::ReadLibraryFile(mgr->GetDefaultLibraryFile(), mgr->GetLibrarySignature(), nullptr,
                                                     loaded, failed));
    ASSERT_EQ(2, loaded.size());
    EXPECT_EQ(QString("renamed"), loaded[0]->Name());
    // The items read from the file belong to the caller, who frees them one by one; clearing the
    // list would drop only the pointers.
    for (CMediaSourceItem* item : loaded)
        item->Free();

    // An export asked for during the library's own save follows it; a second
    // export while that one waits is refused and heard.
    const QString exported = dir + "/exported.fml";
    QSignalSpy ends(mgr.get(), &CDCMediaSrcMgr::signal_SaveMediaSrcFileFinished);
    QSignalSpy refused(mgr.get(), &CDCMediaSrcMgr::signal_InitSerializerFailed);
    // The file name is read inside the signal, while it still tells which save has just ended.
    // Read after the wait, it could tell only about the last one.
    QStringList finishedFiles;
    QObject::connect(mgr.get(), &CDCMediaSrcMgr::signal_SaveMediaSrcFileFinished, mgr.get(),
                     [&](bool) { finishedFiles << mgr->GetFinishedLibraryFile(); });
    ASSERT_TRUE(mgr->SaveMediaSourcetoFile(mgr->GetDefaultLibraryFile()));
    EXPECT_TRUE(mgr->SaveMediaSourcetoFile(exported));
    EXPECT_TRUE(refused.isEmpty());
    // One export is already waiting behind the running save. This one is turned away at once with
    // a signal, and its file must not appear.
    EXPECT_FALSE(mgr->SaveMediaSourcetoFile(dir + "/third.fml"));
    EXPECT_EQ(1, refused.size());
    EventLoop::WaitFor([&] { return ends.size() >= 3; });
    // Two requests were accepted but three ends are expected. Their full order is left open: the
    // default file must be among them and the export must come last.
    ASSERT_EQ(3, ends.size());
    EXPECT_TRUE(finishedFiles.contains(mgr->GetDefaultLibraryFile()));
    EXPECT_EQ(exported, finishedFiles.last());
    EXPECT_TRUE(ends.last().front().toBool());
    EXPECT_FALSE(QFile::exists(dir + "/third.fml"));
    // The list still holds pointers freed above, and the loop after the next read frees what it
    // finds, so both lists are emptied first.
    loaded.clear();
    failed.clear();
    ASSERT_TRUE(CMediaSrcSerializer::ReadLibraryFile(exported, mgr->GetLibrarySignature(), nullptr, loaded, failed));
    EXPECT_EQ(2, loaded.size());
    for (CMediaSourceItem* item : loaded)
        item->Free();
    loaded.clear();

    // Removing an item not in the library still saves; a real removal is told.
    QSignalSpy removed(mgr.get(), &CDCMediaSrcMgr::signal_SourceDataItemRemoved);
    mgr->slot_RemoveSourceDataItemByFullPath(dir + "/none.mp4");
    EXPECT_TRUE(removed.isEmpty());
    // Nothing was removed, yet a save still follows. It is waited for here so that the next wait
    // belongs to the real removal.
    WaitForSave();
    mgr->slot_RemoveSourceDataItemByFullPath(b);
    EXPECT_EQ(1, removed.size());
    EXPECT_EQ(QStringList({a}), Paths(library));
    EXPECT_EQ(nullptr, mgr->slot_QueryItemByFullPath(b));
    ASSERT_NE(nullptr, mgr->slot_QueryItemByFullPath(a));
    EXPECT_EQ(a, mgr->slot_QueryItemByFullPath(a)->GetSrcFileFullPath());
    WaitForSave();
}

TEST_F(Manager, LoadingAddsToTheLibraryAndBusyRefusalsAreHeard)
{
    const QString a = Clip("a.mp4");
    const QString b = Clip("b.mp4");
    ASSERT_TRUE(Import({a, b}));
    WaitForSave();
    const QString saved = dir + "/export.fml";
    QSignalSpy savedSpy(mgr.get(), &CDCMediaSrcMgr::signal_SaveMediaSrcFileFinished);
    // The export is written while the library holds a and b. Removing b afterwards makes the file
    // and the library differ, so the load has one known item and one to add.
    ASSERT_TRUE(mgr->SaveMediaSourcetoFile(saved));
    ASSERT_TRUE(EventLoop::WaitForSignal(savedSpy));
    ASSERT_TRUE(savedSpy.front().front().toBool());

    mgr->slot_RemoveSourceDataItemByFullPath(b);
    // Compared after the load, to show that the item already present was kept and not replaced by
    // one from the file.
    ISourceDataItem* keptA = library.GetSourceDataItemByFullPath(a);
    // The removal started a save. It has to end before the load is asked for, or the load could
    // find the manager busy.
    WaitForSave();

    QSignalSpy loadedSpy(mgr.get(), &CDCMediaSrcMgr::signal_LoadMediaSrcFileFinished);
    ASSERT_TRUE(mgr->LoadMediaSourcefromFile(saved));
    // A load while one runs is refused, and whoever waits for its end hears it.
    QSignalSpy failedSpy(mgr.get(), &CDCMediaSrcMgr::signal_LoadMediaSrcFileFailed);
    QSignalSpy busy(mgr.get(), &CDCMediaSrcMgr::signal_InitSerializerFailed);
    EXPECT_FALSE(mgr->LoadMediaSourcefromFile(saved));
    // The refusal is heard at once through this signal. The load-failed signal comes as well, but
    // through the event loop.
    EXPECT_EQ(1, busy.size());
    ASSERT_TRUE(EventLoop::WaitForSignal(loadedSpy));
    // The failure may arrive before or after the end of the running load. Waiting when it has
    // already come would wait for a second one that is not expected.
    if (failedSpy.isEmpty()) {
        ASSERT_TRUE(EventLoop::WaitForSignal(failedSpy));
    }
    EXPECT_TRUE(loadedSpy.front().front().toStringList().isEmpty());
    EXPECT_EQ(QStringList({a, b}), Paths(library)) << "present items stay, the rest is appended";
    EXPECT_EQ(keptA, library.GetSourceDataItemByFullPath(a));

    QSignalSpy loadFailed(mgr.get(), &CDCMediaSrcMgr::signal_LoadMediaSrcFileFailed);
    // The load added b, which leads to another save; it must end before the next load can start.
    WaitForSave();
    // A missing file does not refuse the request: the call returns true and the failure arrives
    // later as a signal. The library keeps its two items.
    ASSERT_TRUE(mgr->LoadMediaSourcefromFile(dir + "/missing.fml"));
    ASSERT_TRUE(EventLoop::WaitForSignal(loadFailed));
    EXPECT_EQ(2, library.GetSourceDataItemsCount());
}

// The null pointers will do because neither run opens a file: one has no paths and the other is
// cancelled before it starts.
TEST(CDCMediaSrcImporter, EmptyAndCancelledRunsEndAtOnce)
{
    App();
    // Declared outside both blocks, so the mutex outlives the importers that hold its address.
    QMutex lock;
    {
        CDCMediaSrcImporter importer(nullptr, nullptr, &lock);
        QSignalSpy progress(&importer, &CDCMediaSrcImporter::signal_BeforeImportSingleFile);
        QSignalSpy done(&importer, &CDCMediaSrcImporter::signal_OnAllFilesImportFinished);
        importer.start();
        ASSERT_TRUE(EventLoop::WaitForSignal(done));
        EXPECT_TRUE(done.front().front().toBool());
        EXPECT_TRUE(progress.isEmpty());
    }
    {
        CDCMediaSrcImporter importer(nullptr, nullptr, &lock);
        importer.AddImportFilesPaths({"/nowhere/a.mp4"});
        // Cancelled before start(), so the request has to be remembered until the run begins. No
        // progress signal may come, which shows that the path was not even tried.
        importer.Cancel();
        QSignalSpy progress(&importer, &CDCMediaSrcImporter::signal_BeforeImportSingleFile);
        QSignalSpy cancelled(&importer, &CDCMediaSrcImporter::signal_OnImportCancelled);
        importer.start();
        ASSERT_TRUE(EventLoop::WaitForSignal(cancelled));
        EXPECT_TRUE(progress.isEmpty());
    }
}
