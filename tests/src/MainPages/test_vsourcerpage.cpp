/*
 * Exercises the source page as the place where imports, backups and the main player meet. Import
 * tests feed the page failures, directly or from a real media manager, and read the message boxes
 * it opens at the end. Dialog tests run code from timers or signals, because the page's calls
 * block while a progress dialog is open. HandOver tests follow which source the player holds and
 * whether the timeline hears its play time. Backup tests go from the camcorder wizard to files on
 * disk and to the import request that follows.
 */
#include "GuiTestApp.h"
#include "../../EventLoopWait.h"

#include "../ProjectData/ProjectDataTestMedia.h"
#include "ProjectData/cmprojectmgr.h"
#include "ProjectData/cdcmediasrcmgr.h"
#include "ProjectData/csourcedata.h"

#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/ctimelineitem.h"
#include "BackupFile/cbackupfilethread.h"
#include "BackupFile/ibackupfile.h"
#include "sysutils_file.h"
#include "FakeCamcorders.h"
#include "CamcorderDectet/vcamcorderdialog.h"
#include "AppConfigure/AppConfigDefines.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "ui_vimportfileswidget.h"
#include "CamcorderDectet/vimportfileswidget.h"
#include "Preview/vdcmainplayer.h"
#include "MainPages/vsourcerpage.h"
#include "SourcePage/vtimelineview.h"
#include "SourcePage/vtimelinegotoedit.h"
#include "SourcePage/vtrackscene.h"
#include "SourcePage/vtrackview.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QToolButton>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTranslator>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

using Fablecut::CMediaSourceItem;
using Fablecut::ISourceDataItem;

namespace {

// Widgets can't be made before a QApplication exists, so the tests that use them call this first.
QApplication* App()
{
    return GuiTest::App("test_vsourcerpage");
}

// One import as the page sees it: the paths reported with each code and the boxes that have to
// appear at its end.
struct ReportCase
{
    const char* what;
    QStringList failed;        // code 0
    QStringList refused;       // code 1
    QStringList expectedBoxes; // plain texts that must appear, one per box
    // The number of boxes decides how many entries of expectedBoxes are read; a longer list is cut
    // off there.
    int boxes;
};

} // namespace

// The text is built from a template with numbered markers and shown as rich text, so a file name
// must neither be taken for a marker nor for markup.
TEST(VSourcerPage, ImportErrTextEscapesNamesAndSubstitutesOnce)
{
    App();
    // The first name holds "%4" and a tag. Filling the markers one after another would put a later
    // value into the name; the name has to come out as "a%4" with its brackets escaped.
    const QString text = VSourcerPage::ImportErrText({"/m/a%4<b>.mov", "/m/x.mov", "/m/x.mov"}, "help@fablecut.example",
                                                     "/home/u/Log/fablecut.log", "3d8ee8");
    // The doubled path counts twice: three entries, three names.
    EXPECT_TRUE(text.contains("following 3 files")) << text.toStdString();
    EXPECT_TRUE(text.contains("a%4&lt;b&gt;.mov, x.mov, x.mov")) << text.toStdString();
    EXPECT_TRUE(text.contains("href=\"mailto:help@fablecut.example\"style=\"color:#3d8ee8\""));
    EXPECT_TRUE(text.contains("href=\"file:///home/u/Log/fablecut.log\"style=\"color:#3d8ee8\""));
    EXPECT_FALSE(text.contains("%9"));
    // No files, no text, whatever the other arguments are.
    EXPECT_TRUE(VSourcerPage::ImportErrText({}, "a", "b", "c").isEmpty());

    // Without a support address no empty mail link is offered; the log stays.
    const QString logOnly = VSourcerPage::ImportErrText({"/m/x.mov"}, "", "/home/u/Log/fablecut.log", "3d8ee8");
    EXPECT_FALSE(logOnly.contains("mailto:")) << logOnly.toStdString();
    EXPECT_TRUE(logOnly.contains(
        "href=\"file:///home/u/Log/fablecut.log\"style=\"color:#3d8ee8\">/home/u/Log/fablecut.log</a>"))
        << logOnly.toStdString();
    // The shorter text has fewer values to fill in, so this looks for a marker left behind.
    EXPECT_FALSE(logOnly.contains("%"));
}

// Moves matching paths from one list to the other, keeping order and doubles. The comparison
// ignores case and looks at the last suffix: "clip.tivo.mpg" is an mpg file and stays.
TEST(VSourcerPage, TakeFileListBySuffix)
{
    QStringList from{"/a/clip.TiVo", "/a/clip.tivo.mpg", "/a/x.TIVO", "/a/clip.TiVo", "/a/y.mov"};
    QStringList taken;
    VSourcerPage::takeFileListBySuffix(from, taken, "tivo");
    EXPECT_EQ((QStringList{"/a/clip.TiVo", "/a/x.TIVO", "/a/clip.TiVo"}), taken);
    EXPECT_EQ((QStringList{"/a/clip.tivo.mpg", "/a/y.mov"}), from);
}

// Failures are gathered during the import and shown at its end. TiVo files reported with code 0
// get a box of their own; the rest share one list, failed files before refused ones.
TEST(VSourcerPage, FailureReportAfterImportEnds)
{
    App();
    // In the second row x.mov and pic.png make the "2 files" of the first box, while show.TiVo is
    // left out of that count and gets the second box. With code 1 a TiVo file is listed like the
    // others.
    const std::vector<ReportCase> cases = {
        {"nothing failed", {}, {}, {}, 0},
        {"a failure, a TiVo file and an image",
         {"/a/x.mov", "/a/show.TiVo"},
         {"/a/pic.png"},
         {"following 2 files so far : \n\"x.mov, pic.png\"", "Can not import TIVO files"},
         2},
        {"a refused TiVo file is a plain failure", {}, {"/a/rec.tivo"}, {"following 1 files", ""}, 1},
        {"only TiVo files", {"/a/one.tivo"}, {}, {"Can not import TIVO files"}, 1},
        {"a doubled path counts twice",
         {"/a/x.mov", "/a/x.mov"},
         {},
         {"following 2 files so far : \n\"x.mov, x.mov\""},
         1},
        {"a name holding a marker shows literally", {"/a/a%4<b>.mov"}, {}, {"\"a%4<b>.mov\""}, 1},
    };
    for (const ReportCase& c : cases) {
        VSourcerPage page(nullptr);
        QProgressDialog dialog;
        page.SetImportDialog(&dialog);
        // Collects the name and text of each message box in the order in which they open.
        GuiTest::BoxWatcher boxes;
        for (const QString& path : c.failed)
            page.slot_OnSingleFileImportFailed(path, "error", 0);
        for (const QString& path : c.refused)
            page.slot_OnSingleFileImportFailed(path, "refused", 1);
        // Code 2 is neither a failure nor a refusal for the report, so this name must turn up in
        // no box.
        page.slot_OnSingleFileImportFailed("/a/ignored.mov", "other", 2);
        page.slot_OnAllFilesImportFinished(true);
        // Fatal on a mismatch, because the loop below indexes the recorded boxes by this count.
        ASSERT_EQ(c.boxes, boxes.texts.size()) << c.what;
        for (int i = 0; i < c.boxes; ++i) {
            EXPECT_EQ("importErrMessageBox", boxes.names[i].toStdString()) << c.what;
            EXPECT_TRUE(boxes.texts[i].contains(c.expectedBoxes[i])) << c.what << ": " << boxes.texts[i].toStdString();
            EXPECT_FALSE(boxes.texts[i].contains("ignored.mov")) << c.what;
        }
        // Both lists are emptied with the report; otherwise the next import on the same page would
        // name these files again.
        EXPECT_TRUE(page.failedFiles().isEmpty());
        EXPECT_TRUE(page.refusedFiles().isEmpty());
        EXPECT_FALSE(dialog.isVisible());
    }
}

namespace {

// A media manager whose library's file lies in `dir`, wired to the page as
// the main window wires them: each refused file and the end of the import
// reach the page, which reports the refusals in a message box.
struct ReportedImport
{
    explicit ReportedImport(const QString& dir)
    {
        // The manager gets its library and the place of the library's file before the first import
        // can start.
        mgr.SetSourceStructure(&library);
        mgr.SetDefaultLibraryFile(dir + "/default.fml");
        page.SetImportDialog(&dialog);
        QObject::connect(&mgr, &CDCMediaSrcMgr::signal_OnSingleFileImportFailed, &page,
                         &VSourcerPage::slot_OnSingleFileImportFailed);
        QObject::connect(&mgr, &CDCMediaSrcMgr::signal_OnAllFilesImportFinished, &page,
                         &VSourcerPage::slot_OnAllFilesImportFinished);
    }
    // Order matters here: mgr is built from media.manager and is given a pointer to library, so
    // both are declared before it and destroyed after it.
    MediaTest::ManagerHolder media;
    Fablecut::CSourceData library;
    CDCMediaSrcMgr mgr{nullptr, media.manager};
    VSourcerPage page{nullptr};
    QProgressDialog dialog;
};

} // namespace

// A file the import refuses is named in the report with the reason the
// import gave, after the report's own sentence; the whole file imported
// beside it is not named.
TEST(VSourcerPage, TheImportReportTellsWhyEachFileWasRefused)
{
    // Imports one whole file, one cut short and one picture through a real manager, then checks
    // the report and what reached the library.
    App();
    ASSERT_TRUE(PDTest::Media::Get().Ok());
    const QString dir = QString::fromStdString(PDTest::Media::Get().Dir()) + "/report";
    // Clears what an earlier run left behind, as QFile::copy does not overwrite an existing file.
    QDir(dir).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString whole = dir + "/holiday.mp4";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(PDTest::Media::Get().Clip()), whole));
    const QString cut = dir + "/beach.mp4";
    {
        // The files are opened in a block of their own: leaving it closes them, so the bytes are
        // on disk before the import reads them.
        QFile from(whole);
        ASSERT_TRUE(from.open(QIODevice::ReadOnly));
        QFile to(cut);
        ASSERT_TRUE(to.open(QIODevice::WriteOnly));
        // The first third of the clip keeps a media file's beginning but loses the rest.
        to.write(from.read(from.size() / 3));
    }
    const QString picture = dir + "/pic.png";
    ASSERT_TRUE(QFile::copy(QString::fromStdString(PDTest::Media::Get().Picture()), picture));

    ReportedImport wired(dir);
    GuiTest::BoxWatcher boxes;
    ASSERT_TRUE(wired.mgr.ImportMediaFiles({whole, cut, picture}));
    // The import goes on after the call has returned, so the event loop runs until the report
    // opens. If it doesn't open, the count below ends the test.
    EventLoop::QWaitFor([&] { return !boxes.texts.isEmpty(); });
    ASSERT_EQ(1, boxes.texts.size());
    const QString text = boxes.texts[0];
    const int sentence = text.indexOf("can not import the following 2 files");
    // The line break in front makes sure that the name starts a line of its own, apart from any
    // mention within the sentence.
    const int cutLine = text.indexOf("\nbeach.mp4: ");
    EXPECT_GE(sentence, 0) << text.toStdString();
    EXPECT_GT(cutLine, sentence) << text.toStdString();
    // "\nbeach.mp4: " has twelve characters: the break, nine for the name, then colon and blank.
    // What follows, up to the next break, is the reason.
    const QString reason = text.mid(cutLine + 12).section('\n', 0, 0).trimmed();
    EXPECT_FALSE(reason.isEmpty()) << text.toStdString();
    EXPECT_FALSE(reason.contains("Exception")) << "only the message speaks to the user: " << reason.toStdString();
    EXPECT_TRUE(text.contains("\npic.png: pictures are not imported as media files")) << text.toStdString();
    EXPECT_FALSE(text.contains("holiday.mp4")) << text.toStdString();
    // One item: the two refused files left nothing in the library.
    EXPECT_EQ(1u, wired.library.GetSourceDataItems().size());
}

// A video whose first picture can't be read for its thumbnail: the import
// names it with its fixed text and its failure, and the report words the
// failure.
TEST(VSourcerPage, AThumbnailThatCantBeReadIsReportedInWords)
{
    // No manager takes part; the slot is called as the import would call it, with the failure
    // record as fourth argument.
    App();
    VSourcerPage page(nullptr);
    QProgressDialog dialog;
    page.SetImportDialog(&dialog);
    GuiTest::BoxWatcher boxes;
    // The third argument is code 0, a plain failure. The wording has to come from the "why" part
    // of the record, not from the fixed English text in the second argument.
    page.slot_OnSingleFileImportFailed("/a/dark.mp4", "snapshot failed,skip import file", 0,
                                       "failure:NotMedia; file=/a/dark.mp4; why=FirstPictureUnreadable");
    page.slot_OnAllFilesImportFinished(true);
    ASSERT_EQ(1, boxes.texts.size());
    EXPECT_TRUE(boxes.texts[0].contains("\ndark.mp4: no picture could be read from it"))
        << boxes.texts[0].toStdString();
}

// The German report gives its reasons in German: a file cut short and a file
// gone before its turn, said as what they mean rather than as error numbers.
TEST(VSourcerPage, TheGermanImportReportGivesGermanReasons)
{
    // The reasons are worded with the installed translator, so the whole run from import to report
    // takes place while the German one is in force.
    App();
    ASSERT_TRUE(PDTest::Media::Get().Ok());
    const QString dir = QString::fromStdString(PDTest::Media::Get().Dir()) + "/report_de";
    QDir(dir).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(dir));
    const QString whole = QString::fromStdString(PDTest::Media::Get().Clip());
    const QString cut = dir + "/beach.mp4";
    {
        QFile from(whole);
        ASSERT_TRUE(from.open(QIODevice::ReadOnly));
        QFile to(cut);
        ASSERT_TRUE(to.open(QIODevice::WriteOnly));
        to.write(from.read(from.size() / 3));
    }
    // This file is not created, so the import meets a path that leads to nothing.
    const QString gone = dir + "/gone.mp4";

    QTranslator german;
    ASSERT_TRUE(german.load(QStringLiteral(FABLECUT_BIN_DIR "/language/fablecut_de_DE.qm")));
    // Installed before the page and the manager are made, so texts set at their construction are
    // German too.
    QCoreApplication::installTranslator(&german);
    ReportedImport wired(dir);
    GuiTest::BoxWatcher boxes;
    ASSERT_TRUE(wired.mgr.ImportMediaFiles({cut, gone}));
    EventLoop::QWaitFor([&] { return !boxes.texts.isEmpty(); });
    // Taken out before the checks: a failed ASSERT leaves the test early, and the following tests
    // expect English.
    QCoreApplication::removeTranslator(&german);
    ASSERT_EQ(1, boxes.texts.size());
    const QString text = boxes.texts[0];
    EXPECT_TRUE(text.contains("\nbeach.mp4: es ist keine Mediendatei, oder sie ist beschädigt")) << text.toStdString();
    // The path appears in the platform's own notation, so the expected text is converted in the
    // same way.
    EXPECT_TRUE(text.contains("\ngone.mp4: die Datei " + QDir::toNativeSeparators(gone) + " gibt es nicht mehr"))
        << text.toStdString();
    EXPECT_FALSE(text.contains("errno")) << text.toStdString();
    EXPECT_FALSE(text.contains("error")) << text.toStdString();
}

// A sound-only file is refused as a file without pictures, a kind passed on
// beside the library's fixed text; the report says what it means in the
// window's language.
TEST(VSourcerPage, TheReportSaysASoundOnlyFileHoldsNoPictureInEachLanguage)
{
    App();
    ASSERT_TRUE(PDTest::Media::Get().Ok());
    const QString tone = QString::fromStdString(PDTest::Media::Get().Tone());
    struct Case
    {
        const char* language; // "" the program's own English
        QString line;         // the file's line in the report
    };
    // The whole line is compared, punctuation included: the Chinese one has a full-width colon
    // where the others have a colon and a blank.
    const Case cases[] = {
        {"", "tone.wav: it holds no picture"},
        {"de_DE", QString::fromUtf8("tone.wav: sie enthält kein Bild")},
        {"zh_CN", QString::fromUtf8("tone.wav：其中没有图像")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        QTranslator translator;
        // For English no file is loaded. The translator is still installed, but it is empty and
        // leaves the source texts as they are.
        if (*c.language) {
            ASSERT_TRUE(translator.load(QStringLiteral(FABLECUT_BIN_DIR "/language/fablecut_") + c.language + ".qm"));
        }
        QCoreApplication::installTranslator(&translator);
        // A folder for each language keeps one round's library file out of the next one.
        const QString dir = QString::fromStdString(PDTest::Media::Get().Dir()) + "/report_sound_" + c.language;
        QDir(dir).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(dir));
        ReportedImport wired(dir);
        GuiTest::BoxWatcher boxes;
        ASSERT_TRUE(wired.mgr.ImportMediaFiles({tone}));
        EXPECT_TRUE(EventLoop::QWaitFor([&] { return !boxes.texts.isEmpty(); }, 600000));
        QCoreApplication::removeTranslator(&translator);
        ASSERT_EQ(1, boxes.texts.size());
        const QString text = boxes.texts[0];
        EXPECT_TRUE(text.contains("\n" + c.line)) << text.toStdString();
        // The name of the internal step that failed must not reach the user.
        EXPECT_FALSE(text.contains("StreamInfo")) << text.toStdString();
        // The refused file was the only one in the import, so the library stays empty.
        EXPECT_TRUE(wired.library.GetSourceDataItems().empty());
    }
}

TEST(VSourcerPage, ARefusedImportOpensNoDialogAndLeavesTheRunningOneAlone)
{
    // The import slot normally blocks behind its progress dialog. With a refusal that arrives
    // while the request is still being emitted, it has to return without opening it.
    App();
    VSourcerPage page(nullptr);
    QProgressDialog dialog;
    // With these on, QProgressDialog resets and hides itself when its value reaches the maximum;
    // off, the page alone decides when it closes.
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    page.SetImportDialog(&dialog);
    // A page that closed the dialog by way of cancel would send a cancel for an import that never
    // began.
    QSignalSpy cancels(&page, &VSourcerPage::signal_canceledImportSource);
    GuiTest::BoxWatcher boxes;
    // The manager refuses at once: no dialog runs, the user is told.
    QObject::connect(&page, &VSourcerPage::signal_MediasLib_importSelected, &page,
                     [&page] { page.slot_InitImporterFailed(); });
    {
        // Limits the call to the block: a dialog left waiting here would otherwise hold up the
        // whole run.
        EventLoop::Watch watch("the dialog waits for an import that never started", 3000);
        page.slot_MediasLib_importSelected({"/a/one.mov", "/a/two.mov"});
    }
    EXPECT_EQ(0, cancels.count());
    ASSERT_EQ(1, boxes.texts.size());
    EXPECT_TRUE(boxes.texts[0].contains("Another import is still running"));
}

TEST(VSourcerPage, RefusalDuringARunningImportKeepsItsDialog)
{
    // Here the import is already running when a refusal comes in for a second request; the dialog
    // belongs to the first one and has to stay.
    App();
    VSourcerPage page(nullptr);
    QProgressDialog dialog;
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    page.SetImportDialog(&dialog);
    QSignalSpy cancels(&page, &VSourcerPage::signal_canceledImportSource);
    GuiTest::BoxWatcher boxes;
    bool stillOpen = false;
    // The timer fires inside the dialog's own event loop, as the import call further down does not
    // return before the import ends. That is also why the lambda may refer to local variables.
    QTimer::singleShot(100, &page, [&] {
        // A second request (for example from the project manager) is refused.
        page.slot_InitImporterFailed();
        // Read inside the lambda, between the refusal and the end of the import; later the dialog
        // is closed in any case.
        stillOpen = dialog.isVisible();
        // Reports file 1 of 2, from which the dialog takes its maximum of 2, checked at the end.
        page.slot_BeforeImportSingleFile("/a/one.mov", 2, 1);
        // Ends the import. This closes the dialog and lets the blocked call return.
        page.slot_OnAllFilesImportFinished(true);
    });
    page.slot_MediasLib_importSelected({"/a/one.mov", "/a/two.mov"});
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(2, dialog.maximum());
    // Only the end's own close emits canceled(), after the import ended.
    EXPECT_LE(cancels.count(), 1);
}

namespace {

// A page with its player and timeline view, and two sources to pass between them: a library clip
// and an empty timeline.
struct HandOver : ::testing::Test
{
    std::unique_ptr<VSourcerPage> page;
    CMediaSourceItem clip;
    CTimelineItem timelineItem; // a timeline of no clips, handed over as the track hands it
    // The player deals in this interface and not in the item classes, so the pointers it returns
    // are compared with these.
    IDCPlaySourceItem* clipSource = nullptr;
    IDCPlaySourceItem* timeline = nullptr;
    // The player and the view belong to the page; both pointers end with page.reset().
    VDCMainPlayer* player = nullptr;
    VTimeLineView* view = nullptr;

    void SetUp() override
    {
        App();
        page.reset(new VSourcerPage(nullptr));
        player = page->GetMainPlayer();
        view = page->GetTimeLineView();
        // GetInterFace looks an interface up by name. The cast has to name the same interface as
        // the string, as the compiler can't check it.
        clipSource = static_cast<IDCPlaySourceItem*>(clip.GetInterFace("DC_PLAYSOURCE_INTERFACE"));
        timeline = static_cast<IDCPlaySourceItem*>(timelineItem.GetInterFace("DC_PLAYSOURCE_INTERFACE"));
        ASSERT_NE(nullptr, clipSource);
    }

    // How many deliveries one play-time signal of the player makes.
    int Deliveries()
    {
        // Each delivery moves the track's play head, which asks the ruler to repaint.
        QSignalSpy moved(view->getTrackView(), &VTrackView::signal_rulerAnchorMoved);
        // Sends the player's signal by hand, without any playing. A cut connection gives 0, a
        // single one 1, and a connection made twice would give 2.
        emit player->signal_mainplayer_playtimechanged(CBaseTime(1.0));
        return moved.count();
    }
};

} // namespace

// Runs a chain of events on one page. After each it checks three things that can differ: the
// source in the player, the track's hold flag and the number of play-time deliveries.
TEST_F(HandOver, EventsDecideWhatThePlayerHolds)
{
    struct Step
    {
        const char* what;
        std::function<void()> act;
        // The address of a pointer, so the value is read when the step is checked.
        IDCPlaySourceItem* const* held;
        bool hold;
        int deliveries;
    };
    // Gives the steps after which the player is empty something to point at.
    IDCPlaySourceItem* none = nullptr;
    bool focusFlag = true;
    // Order matters: each step starts from the state the last one left. The second seek would show
    // 2 if connections piled up. The focus step shows that the timeline can be loaded while its
    // deliveries stay at 0.
    const std::vector<Step> steps = {
        {"seek on the timeline loads and connects it", [&] { page->slot_seekToCurTime(timeline, 2.0, false); },
         &timeline, true, 1},
        {"a second seek connects nothing more", [&] { page->slot_seekToCurTime(timeline, 3.0, true); }, &timeline, true,
         1},
        {"playing a library clip cuts the timeline off", [&] { page->slot_MediasLib_itemPlay(&clip); }, &clipSource,
         false, 0},
        {"a focus request with the flag set loads without connecting",
         [&] { focusFlag = page->slot_playerFocusChangeToTimeLineView(timeline, true); }, &timeline, false, 0},
        {"the emptied timeline is unloaded, connections stay as they were",
         [&] { page->slot_TimeLineItemChildCountIsZero(timeline, true); }, &none, false, 0},
        {"seeking again after emptying connects once", [&] { page->slot_seekToCurTime(timeline, 0.0, false); },
         &timeline, true, 1},
        {"emptied again, then sought again: still one delivery",
         [&] {
             page->slot_TimeLineItemChildCountIsZero(timeline, true);
             page->slot_seekToCurTime(timeline, 0.0, false);
         },
         &timeline, true, 1},
        {"a changed timeline is unloaded and cut off", [&] { page->slot_updateAVsouceData(timeline); }, &none, false,
         0},
        {"playing a null item empties the player", [&] { page->slot_MediasLib_itemPlay(nullptr); }, &none, false, 0},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(*step.held, player->GetSourceItem()) << step.what;
        EXPECT_EQ(step.hold, view->getTrackView()->isTimeLineViewHoldThePlayer()) << step.what;
        // Comes last because it emits a signal that moves the play head.
        EXPECT_EQ(step.deliveries, Deliveries()) << step.what;
    }
    // The slot's return value replaces the set flag: the request has been dealt with.
    EXPECT_FALSE(focusFlag);
}

// The track asks the page by call: a press on a clip hands the main player
// the timeline, and the split button cuts the clip under the play head.
TEST_F(HandOver, ThePressAndTheSplitButtonReachThePlayer)
{
    // Uses a real project manager with made-up media, so that the timeline, the track and the
    // player work on the same item.
    PDTest::RecordingManager media;
    CMProjectMgr mgr(nullptr, &media);
    // One movie with a single video stream of 320x240 and 10 seconds; the source built from it
    // goes into the timeline twice.
    PDTest::MovieRecord movie(1, {PDTest::Video(1, 320, 240, 10.0)});
    CMediaSourceItem source;
    source.SetSrcFileFullPath("/m/a.mp4");
    Moorland::MovieInfo* list[] = {movie.get()};
    source.SetMovieInfos(list, 1);
    view->setProjectMgr(&mgr);
    // The clicks below need real positions, so the page gets a size and is shown first.
    page->resize(1000, 700);
    page->show();
    QApplication::processEvents();

    // A time typed for the empty timeline takes the player from a library clip.
    page->slot_MediasLib_itemPlay(&clip);
    // Makes sure the player holds the library clip, so the change to the timeline can be seen
    // after the Return key.
    ASSERT_EQ(clipSource, player->GetSourceItem());
    VTimelineGotoEdit* edit = view->getTimeEdit();
    edit->setFocus();
    edit->setFocusTime(QStringLiteral("none"));
    edit->setText(QStringLiteral("00:00:02"));
    // Return is what submits the typed time; setting the text alone does not.
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(static_cast<const IDCPlaySourceItem*>(mgr.GetTimelineItem()), player->GetSourceItem())
        << "the empty timeline is handed to the player";

    // The same source twice gives two clips, so the timeline is no longer empty.
    ASSERT_TRUE(mgr.slot_InsertItemsByIndex({&source, &source}));
    VTrackView* track = view->getTrackView();
    // The press is aimed in scene coordinates, near the start of the first clip, and mapped to the
    // viewport that receives the mouse event.
    const QPoint onFirst = track->mapFromScene(QPointF(4.0, 40.0));
    QTest::mouseMove(track->viewport(), onFirst);
    QTest::mouseClick(track->viewport(), Qt::LeftButton, Qt::NoModifier, onFirst);
    EXPECT_EQ(static_cast<const IDCPlaySourceItem*>(mgr.GetTimelineItem()), player->GetSourceItem())
        << "a press on a clip hands the player the timeline";

    QSignalSpy changes(&mgr, &CMProjectMgr::signal_TimelineChanged);
    // Puts the play head inside the first clip, as the split acts on the clip under it.
    track->slot_setAnchorPos(4.0, false);
    QTest::mouseClick(view->findChild<QToolButton*>("btnSplit"), Qt::LeftButton);
    EXPECT_EQ(1, changes.count());
    // Two clips, one of them cut in two, make three.
    ASSERT_EQ(3, mgr.GetTimelineItem()->ChildItemsCount());
    EXPECT_NEAR(4.01, mgr.GetTimelineItem()->getItemByIndex(1)->GetStartPoint().ToSeconds(), 1e-6);
    EXPECT_EQ(3, view->getScene()->getClipItems().size()) << "the track follows the split";
    // The page goes before the manager: its player and track point into the timeline.
    page.reset();
}

TEST_F(HandOver, DeletingTheHeldClipUnloadsItBeforeItsDeletionRequest)
{
    CMediaSourceItem other;
    // The player holds the clip that is to be deleted as the second of three.
    page->slot_MediasLib_itemPlay(&clip);
    QList<const IDCPlaySourceItem*> heldAtRequest;
    QList<ISourceDataItem*> requested;
    // Notes what the player holds at the moment of each request. A receiver may delete the item
    // right there, so the player must have let go by then.
    QObject::connect(page.get(), &VSourcerPage::signal_MediasLib_DelSelected, [&](ISourceDataItem* item) {
        heldAtRequest << player->GetSourceItem();
        requested << item;
    });
    // The clip stands in the middle and the other item on both sides, which shows that the player
    // is emptied for the held clip and not at the start of the list.
    page->slot_MediasDetails_DeleteSelectedItem({&other, &clip, &other});
    EXPECT_EQ((QList<ISourceDataItem*>{&other, &clip, &other}), requested);
    // At the first request, for the other item, the clip is still loaded; at the second, its own,
    // the player is already empty.
    EXPECT_EQ(clipSource, heldAtRequest[0]);
    EXPECT_EQ(nullptr, heldAtRequest[1]);
}

namespace {

// Reads that take a while, so that a cancel lands in the middle of a run.
int SlowRead(int fd, void* buffer, unsigned int count)
{
    // The wait comes before the read, so even a tiny file takes 300 ms for each call.
    QThread::msleep(300);
    return QuentaBased::file_read(fd, buffer, count);
}
// Slow reading with ordinary writing: once a block is read, it is written without delay.
const BackupFileIo kSlowIo = {&SlowRead, &QuentaBased::file_write};

// One backup run: the state of the source and backup folders before it, and what is imported or
// told to the user after it.
struct BackupCase
{
    const char* what;
    QStringList folderNames; // sources that are folders: their read fails
    QStringList takenNames;  // names already in the backup folder
    bool cancelAfterFirstPoll;
    bool missingFolder;   // the backup folder does not exist
    QStringList imported; // file names
    const char* message;  // a box text that must appear, or ""
};

} // namespace

// Runs the backup from the wizard's acceptance to the import request, with real files in folders
// made for each round.
TEST(VSourcerPage, BackupThroughTheBackuper)
{
    App();
    // One bad file does not stop the others, and a taken name is not overwritten: a.mts arrives as
    // a_0.mts, and the import request names that copy. After a cancel, or without a backup folder,
    // nothing is imported.
    const std::vector<BackupCase> cases = {
        {"all copied", {}, {}, false, false, {"a.mts", "b.mts", "c.mts"}, ""},
        {"one file failing", {"b.mts"}, {}, false, false, {"a.mts", "c.mts"}, "could not be backed up"},
        {"names taken in the backup folder", {}, {"a.mts", "c.mts"}, false, false, {"a_0.mts", "b.mts", "c_0.mts"}, ""},
        {"cancel", {}, {}, true, false, {}, ""},
        {"no backup folder", {}, {}, false, true, {}, "cannot be backed up to"},
    };
    int round = 0;
    for (const BackupCase& c : cases) {
        const QString src = GuiTest::TempRoot() + "/cam" + QString::number(round);
        // The counter moves on here, after both names are made, so source and backup folder share
        // a number.
        const QString dest = GuiTest::TempRoot() + "/backup" + QString::number(round++);
        QDir().mkpath(src);
        if (!c.missingFolder)
            QDir().mkpath(dest);
        QStringList files;
        for (const char* name : {"a.mts", "b.mts", "c.mts"}) {
            // A folder under a clip's name can be listed but not read as a file, which makes this
            // one copy fail.
            if (c.folderNames.contains(name)) {
                QDir().mkpath(src + "/" + name);
            } else {
                QFile f(src + "/" + name);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("clip");
            }
            // An empty file takes the name in the backup folder beforehand.
            if (c.takenNames.contains(name)) {
                QFile f(dest + "/" + name);
                ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            }
            files << src + "/" + name;
        }
        // The read and write functions are shared by the whole process, so they are set anew for
        // each case; a null pointer brings the ordinary ones back.
        SetBackupFileIo(c.cancelAfterFirstPoll ? &kSlowIo : nullptr);
        // Held by pointer because the cancel case destroys the page before it looks at the folder.
        auto pagePtr = std::make_unique<VSourcerPage>(nullptr);
        VSourcerPage& page = *pagePtr;
        QProgressDialog dialog;
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        page.SetBackupProgressDlg(&dialog);
        FakeCamcorders cams;
        VCamcorderDialog wizard(cams.detector.get(), nullptr, Qt::Dialog);
        page.SetCamcorderDlg(&wizard);
        // Fills in what the user would have chosen in the wizard: the kind of export, the folder
        // and the files.
        CamcorderExportData data;
        data.exportType = CamcorderExportBackup;
        data.backupPath = dest;
        data.fileList = files;
        wizard.setExportData(data);
        QList<QStringList> requests;
        // After the copying the page asks for an import; the lambda keeps the paths of each
        // request.
        QObject::connect(&page, &VSourcerPage::signal_MediasLib_importSelected,
                         [&requests](QStringList paths) { requests << paths; });
        GuiTest::BoxWatcher boxes;
        // At 300 ms a read, at most three reads have ended after 900 ms, so the cancel comes while
        // copying is under way.
        if (c.cancelAfterFirstPoll)
            QTimer::singleShot(900, &dialog, [&dialog] {
                // The user's way: the dialog's own button, which is what
                // tells the page; QProgressDialog::cancel() tells nobody.
                if (QPushButton* button = dialog.findChild<QPushButton*>())
                    QTest::mouseClick(button, Qt::LeftButton);
            });
        {
            EventLoop::Watch watch("the backup dialog has not ended", 20000);
            // The page runs the backup inside this emission and returns when its dialog has ended,
            // so the results can be read directly after it.
            emit wizard.accepted();
        }
        QStringList imported;
        for (const QStringList& request : requests)
            for (const QString& path : request) {
                // The import must use the copies: the camcorder may be unplugged afterwards.
                EXPECT_TRUE(path.startsWith(dest)) << c.what;
                imported << QFileInfo(path).fileName();
            }
        EXPECT_EQ(c.imported, imported) << c.what;
        // The copied files come in a single request, not one by one; a run that copied nothing
        // sends none.
        EXPECT_LE(requests.size(), 1) << c.what;
        const QString all = boxes.texts.join('\n');
        if (*c.message)
            EXPECT_TRUE(all.contains(c.message)) << c.what << ": " << all.toStdString();
        else
            EXPECT_TRUE(boxes.texts.isEmpty()) << c.what << ": " << all.toStdString();
        if (c.cancelAfterFirstPoll) {
            pagePtr.reset(); // waits for the copy thread
            // Stopped within a block: the rest is not copied, the file being
            // copied is not left half written.
            const QFileInfoList left = QDir(dest).entryInfoList(QDir::Files);
            EXPECT_LT(left.size(), 3) << c.what;
            // Each file still there has the four bytes of "clip", so it is a complete copy.
            for (const QFileInfo& f : left)
                EXPECT_EQ(4, f.size()) << c.what << ": " << f.fileName().toStdString();
        }
    }
    // Brings the ordinary functions back for the tests that follow.
    SetBackupFileIo(nullptr);
}

namespace {

// One way of choosing the backup folder in the wizard, and whether the backup then runs or is
// refused.
struct ShownFolderCase
{
    const char* what;
    const char* typed;    // typed into "Backup to:" ("" leaves the field as it opens)
    bool storedIsDeleted; // the stored backup folder is deleted before the wizard opens
    bool refused;         // refused with a message, nothing copied anywhere
};

// Sorted by name, so two listings can be compared as lists. A folder that doesn't exist gives an
// empty list.
QStringList FilesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

} // namespace

// Goes through the wizard by mouse and keyboard. The folder shown in the field is the one that
// counts: the copies land there, or the user is told that they can't.
TEST(VSourcerPage, BackupGoesToTheFolderShownInTheWizardOrIsRefused)
{
    App();
    const QString root = GuiTest::TempRoot() + "/shown";
    const QString typed = root + "/typed";
    const QString stored = root + "/stored";
    QDir().mkpath(typed);
    // "/proc/1" is a folder no user may create files in, root included.
    const ShownFolderCase cases[] = {
        {"a typed folder", "typed", false, false},
        {"a folder that cannot be written", "/proc/1", false, true},
        {"a typed relative folder", "relative/folder", false, true},
        {"the stored folder deleted", "", true, false},
    };
    FakeCamcorders cams;
    // A made-up camcorder volume in AVCHD layout, holding two clips.
    const QString cam = cams.Avchd("CAM", {"00001.MTS", "00002.MTS"});
    CAppVariableInfo* settings = CAppVariableInfo::GetInstance();
    // One page for every case: it keeps its backuper from run to run, as in the program.
    VSourcerPage page(nullptr);
    QProgressDialog dialog;
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    page.SetBackupProgressDlg(&dialog);
    page.show();
    for (const ShownFolderCase& c : cases) {
        // Made anew in each round, as the last case deletes it.
        QDir().mkpath(stored);
        settings->SetInfoValue(STR_VARIABLECONFG_NAME_VIDEO_BACKUP_PATH, stored);
        VCamcorderDialog wizard(cams.detector.get(), nullptr, Qt::Dialog);
        // The wizard looks the volumes over when it is made: the camcorder comes after.
        cams.detector->CheckDiskStructure(cam.toStdString(), "Sony Corp.", "CAM", "");
        page.SetCamcorderDlg(&wizard);
        // Deleted after the wizard was built and before it is opened: the folder has to be checked
        // at opening, not just when the setting is read.
        if (c.storedIsDeleted)
            QDir(stored).removeRecursively();
        QList<QStringList> requests;
        // The connection is kept so that it can be cut by hand: the page lives through the whole
        // loop, while the list the lambda writes to ends with the round.
        const auto connection = QObject::connect(&page, &VSourcerPage::signal_MediasLib_importSelected,
                                                 [&requests](QStringList paths) { requests << paths; });
        // The first case has left its copies in this folder. A refused case must add nothing,
        // which would happen if the kept backuper still used its earlier target.
        const QStringList typedBefore = FilesIn(typed);
        GuiTest::BoxWatcher boxes;

        QToolButton* camButton = page.findChild<QToolButton*>("btnImportCamRes");
        ASSERT_TRUE(camButton);
        QTest::mouseClick(camButton, Qt::LeftButton);
        // The button's work may go on after the click, so the event loop runs until the wizard is
        // on screen.
        ASSERT_TRUE(EventLoop::QWaitFor([&] { return wizard.isVisible(); }, 60000))
            << c.what << ": " << boxes.texts.join(" / ").toStdString();
        Ui::VImportFilesWidget* form = wizard.importFilesPage()->form();
        // Clicks near the left edge at half height, where the box itself is drawn; the middle of a
        // wide check box may lie beyond its label.
        QTest::mouseClick(form->cbxBackUp, Qt::LeftButton, {}, QPoint(6, form->cbxBackUp->height() / 2));
        ASSERT_TRUE(form->cbxBackUp->isChecked()) << c.what;
        if (*c.typed) {
            // "typed" stands for the full path of the prepared folder; the other texts are entered
            // as they are.
            const QString folder = QString(c.typed) == "typed" ? typed : QString(c.typed);
            form->edtBackupPath->setFocus();
            // Selects the old text, so the first key typed replaces it.
            QTest::keyClick(form->edtBackupPath, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(form->edtBackupPath, folder);
        }
        // Read back from the field: in the deleted-folder case the wizard offers a folder of its
        // own choice, and the copies are looked for there.
        const QString shown = form->edtBackupPath->text();
        EXPECT_TRUE(!c.storedIsDeleted || shown != stored) << c.what << ": the deleted folder is still shown";
        // Start: the backup runs behind its dialog inside this click.
        QTest::mouseClick(wizard.findChild<QPushButton*>("btnNext"), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible()) << c.what;
        // Has to come before the end of the round, when the list named in the lambda goes away.
        QObject::disconnect(connection);
        const QString all = boxes.texts.join('\n');
        if (c.refused) {
            EXPECT_TRUE(requests.isEmpty()) << c.what;
            EXPECT_TRUE(all.contains("cannot be backed up to")) << c.what << ": " << all.toStdString();
            EXPECT_EQ(typedBefore, FilesIn(typed)) << c.what << ": copied into an earlier folder";
            EXPECT_TRUE(FilesIn(stored).isEmpty()) << c.what;
        } else {
            ASSERT_EQ(1, requests.size()) << c.what << ": " << all.toStdString();
            QStringList names;
            for (const QString& path : requests[0]) {
                // Compared as absolute paths, so a different spelling of the same folder does not
                // matter.
                EXPECT_EQ(QDir(shown).absolutePath(), QFileInfo(path).absolutePath()) << c.what;
                names << QFileInfo(path).fileName();
            }
            EXPECT_EQ((QStringList{"00001.MTS", "00002.MTS"}), names) << c.what;
        }
        // The wizard is local to this round and the page is not, so the page must let go of it
        // here.
        page.SetCamcorderDlg(nullptr);
    }
}

// Without a backuper the files are not copied, and no import request follows that would name
// copies that don't exist.
TEST(VSourcerPage, NoBackuperRefusesTheBackupWithAMessage)
{
    App();
    VSourcerPage page(nullptr);
    page.SetBackuper(nullptr);
    QProgressDialog dialog;
    page.SetBackupProgressDlg(&dialog);
    QSignalSpy requests(&page, &VSourcerPage::signal_MediasLib_importSelected);
    GuiTest::BoxWatcher boxes;
    // Calls the slot directly, without the wizard; the refusal has to come from the page itself.
    page.slot_performBackupFiles({"/cam/a.mts"}, GuiTest::TempRoot());
    EXPECT_EQ(0, requests.count());
    ASSERT_EQ(1, boxes.texts.size());
    EXPECT_TRUE(boxes.texts[0].contains("no file backuper"));
}

// The failure report of a cancelled import says it was cancelled before it
// names the files refused until then; an import that ran to its end does not.
TEST(VSourcerPage, TheReportOfACancelledImportSaysSo)
{
    App();
    // The third case shows that a cancel alone opens no box: the report depends on there being a
    // failed file.
    const struct
    {
        const char* what;
        bool cancelled;
        QStringList failed;
        int boxes;
    } cases[] = {
        {"cancelled after a failure", true, {"/a/x.mov"}, 1},
        {"ended after a failure", false, {"/a/x.mov"}, 1},
        {"cancelled with nothing failed", true, {}, 0},
    };
    for (const auto& c : cases) {
        VSourcerPage page(nullptr);
        QProgressDialog dialog;
        page.SetImportDialog(&dialog);
        GuiTest::BoxWatcher boxes;
        for (const QString& path : c.failed)
            page.slot_OnSingleFileImportFailed(path, "error", 0);
        // One of the two slots is called, not both; each closes the import and shows the report by
        // itself.
        if (c.cancelled)
            page.slot_OnImportCancelled();
        else
            page.slot_OnAllFilesImportFinished(true);
        ASSERT_EQ(c.boxes, boxes.texts.size()) << c.what;
        // Without a box there is no text to look at.
        if (!c.boxes)
            continue;
        const QString text = boxes.texts[0];
        // Checked in both directions: the sentence has to be there after a cancel and absent after
        // an ordinary end.
        EXPECT_EQ(c.cancelled, text.contains("The import was cancelled")) << c.what << ": " << text.toStdString();
        EXPECT_TRUE(text.contains("x.mov")) << c.what;
        if (c.cancelled) {
            EXPECT_LT(text.indexOf("cancelled"), text.indexOf("x.mov")) << "the cancel is told first";
        }
    }
}
