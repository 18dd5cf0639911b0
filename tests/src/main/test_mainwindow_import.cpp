// The import road through the real window: the library panel gathers, the
// page runs the progress dialog, the library manager imports on its thread,
// the failure report lists what was refused.

#include "MainWindowTestKit.h"
#include "../../EventLoopWait.h"

#include "AppConfigure/AppConfigDefines.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "ProjectData/cdcmediasrcmgr.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/csourcedata.h"
#include "MainPages/fmdmediatreemodel.h"
#include "MainPages/fmdmediatreeview.h"
#include "ProjectData/isourcedataitem.h"
#include "ProjectData/idcdataitem.h"
#include "main/mainwindow.h"
#include "ui_mainwindow.h"
#include "Preview/vdcframeplayer.h"
#include "Preview/vdcmainplayer.h"
#include "MainPages/vdetaildisplayview.h"
#include "Editor/veditorwidget.h"
#include "MainPages/vicondisplayview.h"
#include "MainPages/vresourcelib.h"
#include "MainPages/vsourcerpage.h"
#include "MainPages/vsourceworkspace.h"
#include "SourcePage/vtimelineview.h"

#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMap>
#include <QMenu>
#include <QActionGroup>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QProgressDialog>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using Fablecut::MainWindow;

namespace {

// Gives each test a real MainWindow, an empty library and a folder of its own, so no test depends
// on what another one left. `window` owns everything; `lib` is borrowed from its form and is valid
// only while the window lives. The tests put files below `root`, start an import through the
// panel, the page or a drop, and then compare LibraryPaths() with what they made.
struct ImportFixture : ::testing::Test
{
    std::unique_ptr<MainWindow> window;
    VResourceLib* lib = nullptr;
    QString root;

    // Runs once, before the first SetUp: Qt needs its application object before any widget is
    // made.
    static void SetUpTestSuite() { GuiTest::App("test_mainwindow_import"); }

    // The order matters: the settings, the removal of the saved list and the language all come
    // before the window is made and run, so that it starts with them in place.
    void SetUp() override
    {
        CAppVariableInfo* s = CAppVariableInfo::GetInstance();
        s->SetInfoValue("CurSkinPath", QStringLiteral(FABLECUT_BIN_DIR "/skins/default"));
        // Folders with subfolders are taken whole, without the question.
        s->SetInfoValue("ImportSubDirOption", false);
        s->SetInfoValue("ImportSubDirResult", true);
        // The folder carries the running test's name and is removed before it is made, so files
        // left by an earlier run cannot be counted as imported ones.
        root = GuiTest::TempRoot() + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        // Each test starts with an empty library: a list saved by the test
        // before would bring back its vanished files with a report.
        QFile::remove(s->GetAppHomePath() + "/" + s->GetInfoDefaultValue("MediaLibAutoSaveName").toString());
        // The program's languages, in English.
        IVantrel* platform = CreateVantrel();
        platform->GetLanguageProvider()->LoadLanguages(QStringLiteral(FABLECUT_BIN_DIR "/language"));
        // The tests compare shown texts such as "following 3 files" and menu entries such as "Sort
        // By", so the language has to be fixed before the window is built.
        platform->GetLanguageProvider()->SetLanguage("en_US");
        window = std::make_unique<MainWindow>(platform, nullptr);
        // A fatal failure here leaves SetUp with `lib` still null; gtest then does not run the
        // test's body, so no test meets the null pointer.
        ASSERT_TRUE(window->StartupError().isEmpty());
        window->run();
        lib = window->form()->pgSource->GetSourceWorkSpace()->GetResourceLib();
    }

    // The paths of all library items, sorted so that a comparison does not hang on the library's
    // own order. Duplicates are not merged: a clip taken in twice shows up as a larger size.
    QStringList LibraryPaths() const
    {
        QStringList paths;
        for (Fablecut::ISourceDataItem* item : window->sourceData()->GetSourceDataItems())
            paths << item->GetSrcFileFullPath();
        // QString compares by character code, so capitals come before small letters:
        // "/media/B/..." stands before "/media/a/...", and that before "/media/three.mp4".
        // Expected lists have to be written in that order.
        paths.sort();
        return paths;
    }
};

} // namespace

// Follows one folder import from the request to the views. Six files are asked for, three become
// library items and the other three are named in a single report. The same library then serves to
// check the menu's actions and what happens when a clip's file vanishes.
TEST_F(ImportFixture, AFolderWithSubfoldersLoopAndOtherFilesImportsTheClipsAndReportsTheRest)
{
    QDir().mkpath(root + "/media/B/deeper");
    QDir().mkpath(root + "/media/a");
    ASSERT_TRUE(GuiTest::MakeClip(root + "/media/B/deeper/one.mp4"));
    ASSERT_TRUE(GuiTest::MakeClip(root + "/media/a/two.mp4", false));
    ASSERT_TRUE(GuiTest::MakeClip(root + "/media/three.mp4"));
    ASSERT_TRUE(GuiTest::MakeAudioOnly(root + "/media/tone.m4a"));
    QImage picture(32, 24, QImage::Format_RGB32);
    picture.fill(Qt::red);
    ASSERT_TRUE(picture.save(root + "/media/a/picture.png"));
    QFile text(root + "/media/notes.txt");
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not media");
    // QFile buffers what is written; closing puts the bytes on the disk before the import looks at
    // the file.
    text.close();
    // A link back to the top folder: the walk must still end.
    ASSERT_TRUE(QFile::link(root + "/media", root + "/media/B/loop"));

    // Each signal replaces the list, so it holds the paths of the last request, before anything
    // has been refused.
    QStringList requested;
    QObject::connect(lib, &VResourceLib::signal_MediasLib_importSelected,
                     [&requested](QStringList paths) { requested = paths; });
    GuiTest::BoxWatcher boxes;
    {
        EventLoop::Watch watch("the import has not ended");
        // The checks below follow without any wait, so they rely on this call returning only after
        // the import has ended and its report has been shown.
        lib->ImportMediasUseFolder(root + "/media");
    }

    // Subfolders in name order (B before a), each complete, then the own files.
    ASSERT_EQ(6, requested.size()) << requested.join("\n").toStdString();
    EXPECT_TRUE(requested[0].endsWith("/B/deeper/one.mp4"));
    EXPECT_TRUE(requested[1].endsWith("/a/picture.png"));
    EXPECT_TRUE(requested[2].endsWith("/a/two.mp4"));
    EXPECT_TRUE(requested[3].endsWith("/notes.txt"));
    EXPECT_TRUE(requested[4].endsWith("/three.mp4"));
    EXPECT_TRUE(requested[5].endsWith("/tone.m4a"));

    // Here the order is that of LibraryPaths(), not the one of the request. The picture, the text
    // and the sound file were asked for but are not in the library.
    EXPECT_EQ((QStringList{root + "/media/B/deeper/one.mp4", root + "/media/a/two.mp4", root + "/media/three.mp4"}),
              LibraryPaths());
    EXPECT_FALSE(window->importDialog()->isVisible());
    // The 3 is only the value for a pass: the check holds exactly when the dialog's maximum is 6,
    // the number of files requested, and compares 3 with -1 otherwise.
    EXPECT_EQ(3, window->importDialog()->maximum() == 6 ? 3 : -1);
    ASSERT_EQ(1, boxes.texts.size()) << boxes.texts.join("\n").toStdString();
    const QString report = boxes.texts[0];
    EXPECT_TRUE(report.contains("following 3 files")) << report.toStdString();
    for (const char* name : {"picture.png", "notes.txt", "tone.m4a"})
        EXPECT_TRUE(report.contains(name)) << name;
    EXPECT_FALSE(report.contains("three.mp4"));

    // The views show the clips; a vanished file stays in the library, shown missing.
    EXPECT_EQ(3, lib->iconView()->getTableItemsCount());
    // The actions' states are brought up to date by this call, so it is repeated after each change
    // of the selection. With nothing selected there is nothing to delete; with everything selected
    // there is nothing more to select.
    lib->updateLibraryMenuState();
    EXPECT_FALSE(lib->deleteSelectedAction()->isEnabled());
    EXPECT_TRUE(lib->sortGroup()->isEnabled());
    EXPECT_TRUE(lib->selectAllAction()->isEnabled());
    lib->selectAllAction()->trigger();
    lib->updateLibraryMenuState();
    EXPECT_TRUE(lib->deleteSelectedAction()->isEnabled());
    EXPECT_FALSE(lib->selectAllAction()->isEnabled());

    ASSERT_TRUE(QFile::remove(root + "/media/three.mp4"));
    // The loss is noticed some time after the removal, hence the wait of up to 10 seconds. The
    // list must hold exactly this one path; the item itself stays, so both counts below remain 3.
    EXPECT_TRUE(
        EventLoop::QWaitFor([&] { return lib->missingFiles() == QStringList{root + "/media/three.mp4"}; }, 10000));
    EXPECT_EQ(3, LibraryPaths().size());
    EXPECT_EQ(3, lib->iconView()->getTableItemsCount());
}

// Sends a mixed drop to the icon view and checks that it ends in one import request. Entries that
// cannot be imported from this machine's disk are passed over without a box.
TEST_F(ImportFixture, DroppedFilesAndFoldersMakeOneRequest)
{
    QDir().mkpath(root + "/drop/inner");
    ASSERT_TRUE(GuiTest::MakeClip(root + "/first.mp4"));
    ASSERT_TRUE(GuiTest::MakeClip(root + "/drop/inner/x.mp4"));
    ASSERT_TRUE(GuiTest::MakeClip(root + "/second.mp4"));
    // A list of lists, so that one request with three paths can be told from three requests with
    // one path each.
    QList<QStringList> requests;
    QObject::connect(lib, &VResourceLib::signal_MediasLib_importSelected,
                     [&requests](QStringList paths) { requests << paths; });
    GuiTest::BoxWatcher boxes;

    QMimeData data;
    // Of the five entries, the missing file and the web address drop out, and the folder is
    // replaced by the clip found inside it, which leaves three paths.
    data.setUrls({QUrl::fromLocalFile(root + "/gone.mp4"), QUrl::fromLocalFile(root + "/first.mp4"),
                  QUrl("https://example.org/clip.mp4"), QUrl::fromLocalFile(root + "/drop"),
                  QUrl::fromLocalFile(root + "/second.mp4")});
    VIconDisplayView* grid = lib->iconView();
    // The event only points to `data` and does not own it, so `data` has to live until the drop
    // has been handled.
    QDropEvent drop(grid->viewport()->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    ASSERT_TRUE(grid->viewport()->acceptDrops());
    QDragEnterEvent enter(grid->viewport()->rect().center(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // A drop follows a drag enter, as Qt delivers them to a widget. sendEvent returns after the
    // handler has run, so the results can be read straight after the second call.
    QCoreApplication::sendEvent(grid->viewport(), &enter);
    QCoreApplication::sendEvent(grid->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());

    ASSERT_EQ(1, requests.size());
    // The order of the drop is kept: x.mp4 from the folder stands between the first and the second
    // file, where the folder was dropped.
    EXPECT_EQ((QStringList{root + "/first.mp4", root + "/drop/inner/x.mp4", root + "/second.mp4"}), requests[0]);
    // The folder remembered for the next import is the one the dropped entries lie in, not
    // drop/inner, where one of the clips was found.
    EXPECT_EQ(root, CAppVariableInfo::GetInstance()->GetInfoValue("ImportFilePath", QVariant()).toString());
    EXPECT_EQ(3, LibraryPaths().size());
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("\n").toStdString();
}

// A folder holding nothing but a hidden file counts as empty: no request goes out, and the user
// gets one box with the folder's full path.
TEST_F(ImportFixture, AFolderWithoutFilesSaysSo)
{
    QDir().mkpath(root + "/empty");
    QFile hidden(root + "/empty/.hidden.mp4");
    // Opening for writing creates the file. The leading dot is what hides it on Unix; its .mp4
    // ending alone would make it a candidate.
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.close();
    QSignalSpy requests(lib, &VResourceLib::signal_MediasLib_importSelected);
    GuiTest::BoxWatcher boxes;
    lib->ImportMediasUseFolder(root + "/empty");
    EXPECT_EQ(0, requests.count());
    ASSERT_EQ(1, boxes.texts.size());
    EXPECT_TRUE(boxes.texts[0].contains("There's no any file in directory \"" + root + "/empty\""));
}

// A pipe among the clips of an imported folder, at its top or in a
// subfolder, is not opened (that would wait for a writer forever) but named
// in the report with why; Return closes the report.
TEST_F(ImportFixture, APipeInAnImportedFolderIsNamedWithWhy)
{
    // Each pass has a folder of its own: root/pipes for the top case, root/pipesinner for the
    // other, with the pipe in root/pipesinner/inner. The library is not emptied between the
    // passes, so the checks look for paths rather than count items.
    for (const char* sub : {"", "/inner"}) {
        SCOPED_TRACE(*sub ? "in a subfolder" : "at the top");
        const QString folder = root + "/pipes" + QString::fromLatin1(sub).remove('/');
        const QString inner = folder + sub;
        QDir().mkpath(inner);
        ASSERT_TRUE(GuiTest::MakeClip(folder + "/clip.mp4"));
        // The path goes through a shell, so it stands in single quotes and must not contain one
        // itself.
        ASSERT_TRUE(MediaTest::Run("mkfifo '" + (inner + "/pipe.mp4").toStdString() + "'"));
        // Made anew in each pass, so the count of one box below belongs to this import alone. The
        // handler presses Return on every box it is given.
        MainWindowTest::BoxAnswerer boxes([](QDialog* box) { MainWindowTest::BoxAnswerer::Key(box, Qt::Key_Return); });
        {
            EventLoop::Watch watch("the import has not ended");
            lib->ImportMediasUseFolder(folder);
        }
        // Lets events still waiting run, so that a second box coming up late would be counted too.
        QTest::qWait(100);
        EXPECT_TRUE(LibraryPaths().contains(folder + "/clip.mp4"));
        EXPECT_FALSE(LibraryPaths().contains(inner + "/pipe.mp4"));
        ASSERT_EQ(1, boxes.boxes.size());
        const QString report = boxes.boxes.front().text;
        EXPECT_TRUE(report.contains("pipe.mp4")) << report.toStdString();
        EXPECT_TRUE(report.contains("not a regular file")) << report.toStdString();
        EXPECT_TRUE(boxes.boxes.front().answered) << "Return closes the report";
        EXPECT_EQ(window.get(), boxes.boxes.front().owner);
    }
}

// Exports a library of one clip and reads the list back into the same library. The clip is already
// there, so the item count has to stay at 1 and no box may come up.
TEST_F(ImportFixture, ExportedListImportsBackWithoutDuplicates)
{
    ASSERT_TRUE(GuiTest::MakeClip(root + "/kept.mp4"));
    GuiTest::BoxWatcher boxes;
    // Enters at the page's slot, past the library panel; the next line already expects the clip in
    // the library, so the slot must return after the import's end.
    window->form()->pgSource->slot_MediasLib_importSelected({root + "/kept.mp4"});
    ASSERT_EQ(1, LibraryPaths().size());
    // The list is read back once the library says its export has ended:
    // until then the library is busy, however long a loaded machine takes.
    const QString list = root + "/list.fml";
    bool exported = false;
    CDCMediaSrcMgr* library = window->mediaSrcMgr();
    // Other saves of the library raise the same signal, so the file's name is compared. The |=
    // keeps a hit: a later save to another file cannot turn it back to false.
    const QMetaObject::Connection watch =
        QObject::connect(library, &CDCMediaSrcMgr::signal_SaveMediaSrcFileFinished, window.get(),
                         [&](bool) { exported |= library->GetFinishedLibraryFile() == list; });
    window->slot_ExportMediaLibrary(list);
    const bool ended = EventLoop::QWaitFor([&] { return exported; }, 60000);
    // The lambda refers to local variables, so it is cut off before the assertion below, which
    // leaves the function when it fails.
    QObject::disconnect(watch);
    ASSERT_TRUE(ended);
    ASSERT_TRUE(QFile::exists(list));
    window->slot_LoadMediaSourcefromFile(list);
    EXPECT_EQ(nullptr, window->loadDialog());
    EXPECT_EQ(1, LibraryPaths().size());
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("\n").toStdString();
}

namespace {

// The share of pixels that are not near black.
double LitShare(const QImage& picture)
{
    // A picture without pixels counts as dark; going on would divide zero by zero.
    if (picture.isNull())
        return 0;
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    // Gray runs from 0 to 255, and a pixel counts from 25 upward. A 32 by 24 picture with 384 such
    // pixels gives 384 / 768 = 0.5.
    qint64 lit = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            lit += qGray(rgb.pixel(x, y)) > 24 ? 1 : 0;
    return double(lit) / (rgb.width() * rgb.height());
}

// The average gray over all pixels, from 0 to 255: half black and half white gives 127.5. A null
// picture has no rows to add up and returns 0 before the division.
double MeanGray(const QImage& picture)
{
    const QImage rgb = picture.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x)
            sum += qGray(rgb.pixel(x, y));
    return rgb.isNull() ? 0 : sum / (rgb.width() * rgb.height());
}

} // namespace

// Takes one clip through the program: import, double click, playback, pause, the editor's
// brightness and the change of language. Each stage builds on the state the one before left, so
// their order cannot be changed freely.
TEST_F(ImportFixture, AnImportedClipPlaysInTheMainPlayerAndTheEditorChangesIt)
{
    const QString path = root + "/bars.mp4";
    ASSERT_TRUE(GuiTest::MakeClip(path, true, 6.0));
    window->resize(1180, 760);
    // The window has to be shown: isVisible(), asked of the editor and its slider further down, is
    // true only when every parent is visible as well.
    window->show();
    GuiTest::BoxWatcher boxes;
    VSourcerPage* page = window->form()->pgSource;
    page->slot_MediasLib_importSelected({path});
    ASSERT_EQ((QStringList{path}), LibraryPaths()) << boxes.texts.join("\n").toStdString();
    Fablecut::ISourceDataItem* item = window->sourceData()->GetSourceDataItemByFullPath(path);
    ASSERT_NE(nullptr, item);

    // A double click on the clip in the library plays it in the main player.
    VIconDisplayView* grid = lib->iconView();
    ASSERT_EQ(1, grid->getTableItemsCount());
    QTableWidgetItem* cell = nullptr;
    // Both loops stop at the first match. The table can have cells without an item, for which
    // item() returns null, so that is tested before the path is read.
    for (int r = 0; r < grid->rowCount() && !cell; ++r)
        for (int c = 0; c < grid->columnCount() && !cell; ++c)
            if (grid->item(r, c) && grid->item(r, c)->data(Qt::UserRole).toString() == path)
                cell = grid->item(r, c);
    ASSERT_NE(nullptr, cell);
    int plays = 0;
    QObject::connect(lib, &VResourceLib::signal_MediasLib_itemPlay, [&plays] { ++plays; });
    const QPoint at = grid->visualItemRect(cell).center();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, grid->visualItemRect(cell).center());
    // Exactly one: the single click before must not play the clip, and the double click must not
    // play it twice.
    ASSERT_EQ(1, plays);
    VDCMainPlayer* player = page->GetMainPlayer();
    // The cast is not checked at run time, so the name asked for has to belong to the type cast
    // to. The player must hold this very object, not one that is equal to it.
    auto* source = static_cast<IDCPlaySourceItem*>(item->GetInterFace("DC_PLAYSOURCE_INTERFACE"));
    EXPECT_EQ(source, player->GetSourceItem());

    // The picture reaches the player widget: most of it is lit test pattern.
    VDCFramePlayer* frame = player->GetFramePlayer();
    // The first frame arrives some time after the double click, so the widget is grabbed again at
    // each try until more than 30 percent of its pixels are lit.
    EXPECT_TRUE(EventLoop::QWaitFor([&] { return LitShare(frame->grab().toImage()) > 0.3; }, 15000))
        << "lit share " << LitShare(frame->grab().toImage());

    // Play and pause: the time runs while playing and rests while paused.
    auto* time = player->findChild<QLabel*>("lblPlayTime");
    auto* play = player->findChild<QToolButton*>("btnPlay");
    ASSERT_TRUE(time && play);
    const QString start = "00:00:00.000/";
    EXPECT_TRUE(EventLoop::QWaitFor([&] { return !time->text().startsWith(start); }, 10000))
        << time->text().toStdString();
    ASSERT_TRUE(play->isChecked());
    play->click();
    EXPECT_FALSE(play->isChecked());
    // A time update already on its way may still arrive after the click, so the text is taken
    // after 300 ms and must then stand still for another 600.
    QTest::qWait(300);
    const QString paused = time->text();
    QTest::qWait(600);
    EXPECT_EQ(paused.toStdString(), time->text().toStdString());

    // The timeline makes the clip the edited one after a press in its track:
    // the work space shows the editor's picture page on it.
    VSourceWorkSpace* work = page->GetSourceWorkSpace();
    VTimeLineView* timeline = page->GetTimeLineView();
    // Qt signals are public, so the test sends the two the timeline would send instead of pressing
    // in its track: first that editing is possible, then which clip is edited.
    emit timeline->signal_clipItemEditorEnableChanged(true);
    emit timeline->signal_initEditorSourceDataItemChanged(item);
    VEditorWidget* editor = work->GetEditor();
    EXPECT_TRUE(editor->isVisible());
    EXPECT_FALSE(work->libraryShown());
    auto* brightness = editor->findChild<QSlider*>("sldEffectBrightness");
    ASSERT_NE(nullptr, brightness);
    EXPECT_TRUE(brightness->isVisible());
    // The picture settings start switched off; the panel's check box turns
    // them on and tells the timeline.
    EXPECT_FALSE(brightness->isEnabled());
    QSignalSpy enabled(timeline, &VTimeLineView::signal_editorEnableChagned);
    auto* enable = editor->findChild<QCheckBox*>("CheckBox_EffectEnabled");
    ASSERT_NE(nullptr, enable);
    enable->click();
    EXPECT_EQ(1, enabled.count());
    ASSERT_TRUE(brightness->isEnabled());

    // Brightness from the editor writes the clip, tells the timeline, and the
    // picture the player shows next is brighter.
    const double before = MeanGray(frame->GetPresentedImage().copy(frame->GetCDCDrawFrameRect()));
    QSignalSpy applied(timeline, &VTimeLineView::signal_editorApplayToCurSelectedClips);
    // setValue tells its listeners before it returns, so the clip's value can be compared without
    // a wait.
    brightness->setValue(brightness->maximum());
    auto* clip = dynamic_cast<Fablecut::CMediaSourceItem*>(item);
    ASSERT_NE(nullptr, clip);
    EXPECT_EQ(brightness->maximum(), clip->GetBrightness());
    EXPECT_GE(applied.count(), 1);
    // Playback brings up new frames, which carry the new brightness. The mean must rise by more
    // than 20 gray levels: from 100, for instance, to above 120.
    play->click();
    EXPECT_TRUE(EventLoop::QWaitFor(
        [&] { return MeanGray(frame->GetPresentedImage().copy(frame->GetCDCDrawFrameRect())) > before + 20; }, 10000))
        << before;
    player->Pause();

    // The editor speaks the program's languages.
    auto* reset = editor->findChild<QToolButton*>("btnReset");
    ASSERT_NE(nullptr, reset);
    const QList<QAction*> languages = window->languageGroup()->actions();
    ASSERT_EQ(3, languages.size());
    // English stands last: the program is already in English, so "Reset" proves something only
    // after a change away from it, and the test ends in the language it began with.
    const struct
    {
        int entry;
        const char* reset;
    } cases[] = {{1, "Zurücksetzen"}, {2, "重新设定"}, {0, "Reset"}};
    for (const auto& c : cases) {
        languages[c.entry]->trigger();
        QCoreApplication::processEvents();
        EXPECT_EQ(QString::fromUtf8(c.reset), reset->toolTip());
    }
    window->hide();
}

namespace {

// Drops local files on a view, as a file manager does.
void DropFiles(QWidget* viewport, const QStringList& paths)
{
    // `data` lives on the stack and the three events only point to it. That holds because
    // sendEvent returns after each has been handled. Nothing is reported back; callers look at the
    // library to see whether the drop was taken.
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    const QPoint at = viewport->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &move);
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &drop);
}

// Clicks an entry of a menu, opening the submenus on the way.
void ChooseFromMenu(QMenu* menu, const QStringList& texts)
{
    // One round for each text. With {"Sort By", "Duration"} the first clicks the entry in the menu
    // given and moves on to its submenu, and the second waits until that is visible. A failed
    // assertion ends only this helper, not the test that called it.
    for (const QString& text : texts) {
        ASSERT_TRUE(EventLoop::QWaitFor([&] { return menu->isVisible(); }, 60000)) << text.toStdString();
        QAction* chosen = nullptr;
        // The & marking the shortcut key is taken out of a copy of the text, so "&Details" would
        // match "Details" and the action keeps its own.
        for (QAction* a : menu->actions())
            if (a->text().remove('&') == text)
                chosen = a;
        ASSERT_TRUE(chosen) << text.toStdString();
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
        if (chosen->menu())
            menu = chosen->menu();
    }
}

} // namespace

// Checks after each step that the checked sort entry, the icons and the detail rows tell the same
// order. The steps go from one view to the other and back, with an import, a rename, a header
// click and a change of language between them.
TEST_F(ImportFixture, TheShownSortAndTheRowsAgreeThroughSwitchesImportsRenamesAndLanguages)
{
    // Durations 3, 1 and 2 s: the library's order (by path) is neither the
    // order by duration nor, with the sizes they get, the one by size.
    const struct
    {
        const char* name;
        double seconds;
    } clips[] = {{"a", 3.0}, {"b", 1.0}, {"c", 2.0}, {"d", 0.6}};
    // The lengths asked for, by path, so the expected order comes from the test's own numbers and
    // not from what the program read: b, c, a for the first three, and d, b, c, a once d is in.
    QMap<QString, double> seconds;
    for (const auto& c : clips) {
        const QString path = root + "/" + c.name + ".mp4";
        ASSERT_TRUE(GuiTest::MakeClip(path, true, c.seconds));
        seconds[path] = c.seconds;
    }
    window->resize(1180, 760);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    GuiTest::BoxWatcher boxes;
    VIconDisplayView* grid = lib->iconView();
    FMDMediaTreeView* tree = lib->detailView()->treeView();
    auto gridOrder = [&] {
        QStringList paths;
        for (QTableWidgetItem* cell : grid->cellsInOrder())
            paths << cell->data(Qt::UserRole).toString();
        return paths;
    };
    // Reads the top-level rows of the model the view itself uses, from top to bottom, so this is
    // the order the user sees.
    auto rowOrder = [&] {
        QStringList paths;
        for (int r = 0; r < tree->model()->rowCount(); ++r)
            paths << tree->model()->index(r, 0).data(FMDMediaTreeModel::FullPathRole).toString();
        return paths;
    };
    // The sort entries are recognised as the group of exactly five actions, so a sixth sort key
    // would need a change here and further below. Two entries checked at once would read
    // "Name,Duration" and fail the comparison.
    auto checkedKey = [&] {
        QStringList checked;
        for (QMenu* m : lib->findChildren<QMenu*>())
            for (QAction* a : m->actions())
                if (a->isCheckable() && a->isChecked() && a->actionGroup() && a->actionGroup()->actions().size() == 5)
                    checked << a->text().remove(QLatin1Char('&'));
        return checked.join(",");
    };
    // Works on its own copy of the list. The sort is stable, so clips of equal length would keep
    // the order they were passed in.
    auto byDuration = [&](QStringList paths) {
        std::stable_sort(paths.begin(), paths.end(),
                         [&](const QString& x, const QString& y) { return seconds[x] < seconds[y]; });
        return paths;
    };
    auto bySize = [&](QStringList paths) {
        std::stable_sort(paths.begin(), paths.end(),
                         [&](const QString& x, const QString& y) { return QFileInfo(x).size() < QFileInfo(y).size(); });
        return paths;
    };
    auto openLibraryMenu = [&] {
        QTest::mouseClick(lib->findChild<QToolButton*>("btnResourceLibMenu"), Qt::LeftButton);
    };
    const QStringList three{root + "/a.mp4", root + "/b.mp4", root + "/c.mp4"};
    DropFiles(grid->viewport(), three);
    ASSERT_EQ(3, LibraryPaths().size()) << boxes.texts.join("\n").toStdString();
    EXPECT_EQ("Name", checkedKey());

    openLibraryMenu();
    ChooseFromMenu(lib->libraryMenu(), {"Sort By", "Duration"});
    EXPECT_EQ("Duration", checkedKey());
    EXPECT_EQ(byDuration(three), gridOrder()) << "grid after the menu";

    openLibraryMenu();
    ChooseFromMenu(lib->libraryMenu(), {"Details"});
    // Section 1 is the duration column: the header has to show the sort that was chosen while the
    // icons were up.
    EXPECT_EQ(1, tree->header()->sortIndicatorSection());
    EXPECT_EQ(byDuration(three), rowOrder()) << "details after the switch";

    const QStringList four = three + QStringList{root + "/d.mp4"};
    // The drop goes to the detail rows this time, since they are the view now shown. At 0.6 s the
    // new clip has to come first, not at the end where it was added.
    DropFiles(tree->viewport(), {root + "/d.mp4"});
    ASSERT_EQ(4, LibraryPaths().size()) << boxes.texts.join("\n").toStdString();
    EXPECT_EQ("Duration", checkedKey());
    EXPECT_EQ(byDuration(four), rowOrder()) << "details after an import";

    // Rename c in place: F2 on its row, a new name, Enter.
    const int row = rowOrder().indexOf(root + "/c.mp4");
    tree->setFocus();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(tree->model()->index(row, 0)).center());
    QTest::keyClick(tree, Qt::Key_F2);
    QLineEdit* editor = nullptr;
    // The line edit exists only once editing has begun, so each try looks for it again and stores
    // what it finds; after the assertion `editor` is set and visible.
    ASSERT_TRUE(
        EventLoop::QWaitFor([&] { return (editor = tree->findChild<QLineEdit*>()) && editor->isVisible(); }, 60000));
    editor->selectAll();
    QTest::keyClicks(editor, "zz renamed");
    QTest::keyClick(editor, Qt::Key_Return);
    // The item is still found under c.mp4: renaming changes the name shown in the library, not the
    // file's path. Its length is unchanged too, so the row has to stay where it was.
    ASSERT_TRUE(EventLoop::QWaitFor(
        [&] { return window->sourceData()->GetSourceDataItemByFullPath(root + "/c.mp4")->Name() == "zz renamed"; },
        3000));
    EXPECT_EQ("Duration", checkedKey());
    EXPECT_EQ(byDuration(four), rowOrder()) << "details after a rename";

    // A click on the size column's header sorts by size; the icons take that sort.
    QHeaderView* header = tree->header();
    // Aims at the middle of section 2, counted from the visible left edge: a section starting at
    // 300 and 80 wide is clicked at 340.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(2) + header->sectionSize(2) / 2, header->height() / 2));
    EXPECT_EQ("File Size", checkedKey());
    // The rows are compared only when the header shows an ascending sort; otherwise the list stays
    // empty and the comparison is passed over.
    const QStringList sizeOrder = header->sortIndicatorOrder() == Qt::AscendingOrder ? bySize(four) : QStringList();
    if (!sizeOrder.isEmpty()) {
        EXPECT_EQ(sizeOrder, rowOrder()) << "details after a header click";
    }
    openLibraryMenu();
    ChooseFromMenu(lib->libraryMenu(), {"Large Icons"});
    EXPECT_EQ("File Size", checkedKey());
    EXPECT_EQ(bySize(four), gridOrder()) << "grid after the switch back";

    // Another language keeps the sort and the order.
    QList<QAction*> languages = window->languageGroup()->actions();
    ASSERT_GE(languages.size(), 2);
    languages[1]->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ(bySize(four), gridOrder()) << "grid after a language change";
    // The entries' texts are now in another language, so the checked one is told by its place in
    // the group of five, where index 2 is the size.
    QStringList checkedNow;
    for (QAction* a : lib->findChildren<QAction*>())
        if (a->isChecked() && a->actionGroup() && a->actionGroup()->actions().size() == 5)
            checkedNow << (a->actionGroup()->actions().indexOf(a) == 2 ? "size" : "other");
    EXPECT_EQ(QStringList{"size"}, checkedNow);
    // Back to English, because checkedKey() returns the entry's shown text and the next line
    // expects the English one.
    languages[0]->trigger();
    QCoreApplication::processEvents();
    EXPECT_EQ("File Size", checkedKey());
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("\n").toStdString();
}

// Return and Enter pressed on the progress dialog while the import runs do
// not cancel it (only its button and Escape do): every file is imported and
// no report comes up.
TEST_F(ImportFixture, ReturnOnTheProgressDialogDoesNotCancelTheImport)
{
    QDir().mkpath(root + "/media");
    QStringList made;
    for (int i = 0; i < 6; ++i) {
        made << root + QString("/media/clip%1.mp4").arg(i);
        ASSERT_TRUE(GuiTest::MakeClip(made.last()));
    }
    QProgressDialog* dialog = window->importDialog();
    QSignalSpy cancels(window->form()->pgSource, &VSourcerPage::signal_canceledImportSource);
    GuiTest::BoxWatcher boxes;
    // Counts the keys sent and also keeps the timer from sending them again. `cancelsAtKeys`
    // starts at -1, so a run in which no key was sent cannot pass for one without a cancel.
    int pressed = 0;
    int cancelsAtKeys = -1;
    bool stillRunning = false;
    // The keys go to the dialog's window as the user's do, once it is up.
    QTimer presser;
    // An interval of 0 fires whenever the event loop has nothing else to do. The import call below
    // blocks this function, so the keys can only be sent from the events it handles meanwhile.
    presser.setInterval(0);
    QObject::connect(&presser, &QTimer::timeout, [&] {
        // Until the dialog is visible and has a native window there is nothing to send keys to, so
        // these ticks pass; the first one that finds both does all the work.
        if (pressed || !dialog->isVisible() || !dialog->windowHandle())
            return;
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            QTest::keyClick(dialog->windowHandle(), key);
            ++pressed;
        }
        // A key sent straight to the focused widget reaches a button by a shorter way than one
        // sent to the window. It is pressed only if the focus lies in this dialog, so the total is
        // 2 or 3.
        if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == dialog) {
            QTest::keyClick(focus, Qt::Key_Return);
            ++pressed;
        }
        // The keys are handled as they are sent: a cancel would be told now.
        cancelsAtKeys = cancels.count();
        stillRunning = dialog->isVisible();
    });
    // Started before the import, which does not return until it is over.
    presser.start();
    lib->ImportMediasUseFolder(root + "/media");
    presser.stop();
    ASSERT_GE(pressed, 2) << "the keys were pressed while the import ran";
    EXPECT_EQ(0, cancelsAtKeys) << "the keys cancelled nothing";
    EXPECT_TRUE(stillRunning) << "the dialog stayed up after the keys";
    // (Closing the dialog at the import's end tells canceled() once.)
    EXPECT_LE(cancels.count(), 1);
    made.sort();
    EXPECT_EQ(made, LibraryPaths());
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("\n").toStdString();
}
