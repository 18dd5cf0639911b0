// The timeline of the real window, driven as the user drives it: clips
// dropped from the library, the track's context menu chosen with the
// pointer, clicks and keys sent through the window system (an open menu
// takes them first, as on a desktop), and the main player after each.

#include "MainWindowTestKit.h"

#include "../../EventLoopWait.h"
#include "../SourcePage/TrackInput.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "MainPages/fmdmediatreeview.h"
#include "MainPages/vdetaildisplayview.h"
#include "MainPages/vicondisplayview.h"
#include "MainPages/vresourcelib.h"
#include "MainPages/vsourcerpage.h"
#include "MainPages/vsourceworkspace.h"
#include "Preview/vdcframeplayer.h"
#include "Preview/vdcmainplayer.h"
#include "ProjectData/csourcedata.h"
#include "ProjectData/ctimelineitem.h"
#include "ProjectData/isourcedataitem.h"
#include "SourcePage/vclipitem.h"
#include "SourcePage/vruler.h"
#include "SourcePage/vtimelineview.h"
#include "SourcePage/vtrackscene.h"
#include "main/mainwindow.h"
#include "ui_mainwindow.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QFrame>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using Fablecut::MainWindow;

namespace {

struct WindowTrack : ::testing::Test
{
    static QString& Folder()
    {
        static QString folder;
        return folder;
    }
    static void SetUpTestSuite()
    {
        GuiTest::App("test_mainwindow_track");
        Folder() = GuiTest::TempRoot() + "/track-clips";
        QDir(Folder()).removeRecursively();
        QDir().mkpath(Folder());
        // 0: 4 s, 1: 3 s, 2: 2 s.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(GuiTest::MakeClip(Folder() + QString("/%1.mp4").arg(i), true, 4.0 - i));
    }

    void SetUp() override
    {
        CAppVariableInfo* s = CAppVariableInfo::GetInstance();
        QFile::remove(s->GetAppHomePath() + "/" + s->GetInfoDefaultValue("MediaLibAutoSaveName").toString());
        s->SetInfoValue("CurSkinPath", QStringLiteral(FABLECUT_BIN_DIR "/skins/default"));
        // Half a second a ruler tick: 24 pixels a second.
        s->SetInfoValue("TimeLineViewScaleValue", 12);
        IVantrel* platform = CreateVantrel();
        platform->GetLanguageProvider()->LoadLanguages(QStringLiteral(FABLECUT_BIN_DIR "/language"));
        platform->GetLanguageProvider()->SetLanguage("en_US");
        window = std::make_unique<MainWindow>(platform, nullptr);
        ASSERT_TRUE(window->StartupError().isEmpty());
        window->resize(1280, 800);
        window->run();
        QApplication::setActiveWindow(window.get());
        page = window->form()->pgSource;
        lib = page->GetSourceWorkSpace()->GetResourceLib();
        panel = page->GetTimeLineView();
        track = panel->getTrackView();
        scene = panel->getScene();
        line = scene->getTimeLineItem();
        for (int i = 0; i < 3; ++i)
            paths << Folder() + QString("/%1.mp4").arg(i);
        page->slot_MediasLib_importSelected(paths);
        ASSERT_EQ(3, window->sourceData()->GetSourceDataItemsCount());
    }
    void TearDown() override { window.reset(); }

    // The library's items (in the order given) dragged onto the track's start.
    void DropFromLibrary(const QList<int>& which)
    {
        // Chosen in the library with the pointer, the first alone, the others
        // added with Ctrl, as a drag takes them.
        VIconDisplayView* grid = lib->iconView();
        bool first = true;
        for (int i : which) {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, first ? Qt::NoModifier : Qt::ControlModifier,
                              grid->visualItemRect(grid->getItemByFullPath(paths[i])).center());
            first = false;
        }
        std::unique_ptr<QMimeData> payload(grid->mimeData({}));
        ASSERT_NE(nullptr, payload);
        MainWindowTest::DropOnTrack(track, payload.get());
    }

    QWindow* Window() const { return window->windowHandle(); }
    QPoint InWindow(double seconds) const
    {
        return track->viewport()->mapTo(window.get(), track->mapFromScene(QPointF(seconds, 40.0)));
    }
    void LeftClick(double seconds) { TrackInput::Click(Window(), InWindow(seconds), Qt::LeftButton); }
    void RightClick(double seconds) { TrackInput::Click(Window(), InWindow(seconds), Qt::RightButton); }
    void Choose(int action) { TrackInput::Choose(track, action); }
    void Press(int key) { QTest::keyClick(Window(), Qt::Key(key)); }

    // The clips by their file's number.
    QStringList Clips() const
    {
        QStringList out;
        for (Fablecut::ISourceDataItem* clip : line->GetChildItems())
            out << QString::number(paths.indexOf(clip->GetSrcFileFullPath()));
        return out;
    }
    QList<int> Shown() const
    {
        QList<int> out;
        const QList<VClipItem*> items = scene->getClipItems();
        for (int i = 0; i < items.size(); ++i)
            if (items[i]->isSelected())
                out << i;
        return out;
    }
    // The main player holds the timeline and shows its picture at the play
    // head, with the timeline's length beside the time.
    void ExpectPlayerShowsTheTimeline(const char* what)
    {
        VDCMainPlayer* player = page->GetMainPlayer();
        EXPECT_EQ(static_cast<const IDCPlaySourceItem*>(line), player->GetSourceItem()) << what;
        auto* time = player->findChild<QLabel*>("lblPlayTime");
        ASSERT_NE(nullptr, time);
        EXPECT_TRUE(EventLoop::WaitFor([&] { return !time->text().endsWith("/00:00:00.000"); })) << what;
        EXPECT_FALSE(time->text().endsWith("/00:00:00.000")) << what << ": " << time->text().toStdString();
        EXPECT_TRUE(EventLoop::WaitFor([&] { return !player->GetFramePlayer()->GetPresentedImage().isNull(); }))
            << what << ": a picture is shown";
    }

    std::unique_ptr<MainWindow> window;
    VSourcerPage* page = nullptr;
    VResourceLib* lib = nullptr;
    VTimeLineView* panel = nullptr;
    VTrackView* track = nullptr;
    VTrackScene* scene = nullptr;
    const CTimelineItem* line = nullptr;
    QStringList paths;
};

} // namespace

// A drop from the library onto the track leaves the main player showing the
// timeline at the play head, not its logo: onto the empty track and onto a
// track the player already shows.
TEST_F(WindowTrack, AfterADropThePlayerShowsTheTimelineAtThePlayHead)
{
    DropFromLibrary({0, 1});
    ASSERT_EQ((QStringList{"0", "1"}), Clips());
    ExpectPlayerShowsTheTimeline("a drop onto the empty track");
    // The play head 1 s in; the clip dropped before it (2 s long) comes to
    // lie under the play head.
    VRuler* ruler = panel->getRuler();
    const QPoint onRuler(int(std::lround(1.0 * 24.0)) - track->horizontalScrollBar()->value(), ruler->height() / 2);
    QTest::mouseMove(Window(), ruler->mapTo(window.get(), onRuler));
    QTest::mouseClick(Window(), Qt::LeftButton, Qt::NoModifier, ruler->mapTo(window.get(), onRuler));
    ASSERT_NEAR(1.0, track->getAnchorPos().ToSeconds(), 0.1);
    DropFromLibrary({2});
    ASSERT_EQ((QStringList{"2", "0", "1"}), Clips());
    ExpectPlayerShowsTheTimeline("a drop onto the track the player shows, under the play head");
}

// The user's sequence: a right-click on an unselected clip, "Duplicate this
// Clip", Delete, Delete again, a click on a clip, Delete. Each Delete
// removes exactly the clips shown selected and leaves none selected, and
// the player shows the timeline after each step.
TEST_F(WindowTrack, DeleteAfterDuplicateRemovesOnlyWhatIsShownSelected)
{
    DropFromLibrary({0, 1, 2});
    ASSERT_EQ((QStringList{"0", "1", "2"}), Clips());
    // 0: 0-4 s, 1: 4-7 s, 2: 7-9 s. The first clip alone is selected.
    LeftClick(2.0);
    ASSERT_EQ((QList<int>{0}), Shown());
    RightClick(5.0);
    Choose(0); // Duplicate this Clip
    ASSERT_EQ((QStringList{"0", "1", "1", "2"}), Clips());
    ASSERT_EQ((QList<int>{2}), Shown()) << "the copy alone is selected";
    ExpectPlayerShowsTheTimeline("after the duplicate");
    Press(Qt::Key_Delete);
    EXPECT_EQ((QStringList{"0", "1", "2"}), Clips()) << "the first Delete removes the selected copy";
    // The clip after the copy slides into its place; shown selected there,
    // it would look as if the Delete had done nothing.
    EXPECT_TRUE(Shown().isEmpty()) << "no clip is selected after the Delete";
    ExpectPlayerShowsTheTimeline("after the first Delete");
    Press(Qt::Key_Delete);
    EXPECT_EQ((QStringList{"0", "1", "2"}), Clips()) << "a Delete with nothing selected takes nothing";
    LeftClick(5.0);
    ASSERT_EQ((QList<int>{1}), Shown()) << "the click selects the clip under the pointer";
    Press(Qt::Key_Delete);
    EXPECT_EQ((QStringList{"0", "2"}), Clips()) << "the second Delete removes that clip alone";
    ExpectPlayerShowsTheTimeline("after the second Delete");
}

// The library's menu opens from the keyboard on the focused item, in the
// icon view and in the details view: the Menu key (as the window system
// gives it, a keyboard context-menu event to the focus widget) and
// Shift+F10, with the item's actions on.
TEST_F(WindowTrack, TheMenuKeyAndShiftF10OpenTheLibraryMenuOnTheFocusedItem)
{
    auto menuKey = [] {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(nullptr, focus);
        const QPoint at = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at));
        QApplication::sendEvent(focus, &menu);
    };
    VIconDisplayView* grid = lib->iconView();
    for (bool shiftF10 : {false, true}) {
        SCOPED_TRACE(shiftF10 ? "Shift+F10" : "Menu key");
        QApplication::setActiveWindow(window.get());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          grid->visualItemRect(grid->getItemByFullPath(paths[1])).center());
        ASSERT_TRUE(grid->hasFocus());
        if (shiftF10)
            QTest::keyClick(Window(), Qt::Key_F10, Qt::ShiftModifier);
        else
            menuKey();
        QMenu* menu = grid->contextMenu();
        ASSERT_TRUE(menu->isVisible());
        const QRect cell = grid->visualItemRect(grid->getItemByFullPath(paths[1]));
        EXPECT_TRUE(
            QRect(grid->viewport()->mapToGlobal(cell.topLeft()), cell.size()).contains(menu->geometry().topLeft()))
            << "the menu opens on the item";
        int on = 0;
        for (QAction* act : menu->actions())
            on += act->isEnabled() && !act->isSeparator();
        EXPECT_GE(on, 3) << "the item's actions are on";
        QTest::keyClick(menu->windowHandle(), Qt::Key_Escape);
        EXPECT_FALSE(menu->isVisible());
    }
    // The details view.
    // Chosen from the library's menu with the pointer.
    QAction* details = nullptr;
    for (QAction* act : lib->libraryMenu()->findChildren<QAction*>() + lib->findChildren<QAction*>())
        if (QString(act->text()).remove('&') == "Details")
            details = act;
    ASSERT_NE(nullptr, details);
    QTest::mouseClick(lib->findChild<QToolButton*>("btnResourceLibMenu"), Qt::LeftButton);
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return lib->libraryMenu()->isVisible(); }));
    QTest::mouseClick(lib->libraryMenu(), Qt::LeftButton, {}, lib->libraryMenu()->actionGeometry(details).center());
    FMDMediaTreeView* tree = lib->detailView()->treeView();
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return tree->isVisible(); }));
    for (bool shiftF10 : {false, true}) {
        SCOPED_TRACE(shiftF10 ? "details, Shift+F10" : "details, Menu key");
        QApplication::setActiveWindow(window.get());
        tree->setFocus(Qt::TabFocusReason);
        tree->setCurrentIndex(tree->model()->index(0, 0));
        tree->selectionModel()->select(tree->currentIndex(),
                                       QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        ASSERT_TRUE(tree->hasFocus());
        if (shiftF10)
            QTest::keyClick(Window(), Qt::Key_F10, Qt::ShiftModifier);
        else
            menuKey();
        QMenu* menu = tree->contextMenu();
        ASSERT_TRUE(menu->isVisible());
        const QRect row = tree->visualRect(tree->currentIndex());
        EXPECT_TRUE(
            QRect(tree->viewport()->mapToGlobal(row.topLeft()), row.size()).contains(menu->geometry().topLeft()))
            << "the menu opens on the row";
        EXPECT_TRUE(tree->menuActions()[0]->isEnabled()) << "Play is on for the focused item";
        QTest::keyClick(menu->windowHandle(), Qt::Key_Escape);
        EXPECT_FALSE(menu->isVisible());
    }
}

// The keyboard reaches every clip: Tab brings the focus into the track,
// framed, and selects the clip under the play head; the arrows (and Home,
// End) go from clip to clip; Shift with an arrow moves the selected clip's
// end, Alt with an arrow its start, a tenth of a second a press, within the
// limits a drag keeps; Delete takes the clip away.
TEST_F(WindowTrack, TheKeyboardReachesSelectsTrimsAndDeletesEveryClip)
{
    DropFromLibrary({0, 1, 2});
    ASSERT_EQ((QStringList{"0", "1", "2"}), Clips());
    // The focus starts in the library, where the user was.
    QApplication::setActiveWindow(window.get());
    VIconDisplayView* grid = lib->iconView();
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualItemRect(grid->getItemByFullPath(paths[0])).center());
    track->scene()->clearSelection();
    ASSERT_FALSE(track->hasFocus());
    for (int i = 0; i < 60 && !track->hasFocus(); ++i)
        Press(Qt::Key_Tab);
    ASSERT_TRUE(track->hasFocus()) << "Tab reaches the track";
    EXPECT_EQ((QList<int>{0}), Shown()) << "the clip under the play head is selected";
    QFrame* frame = window->findChild<QFrame*>("keyFocusFrame");
    ASSERT_NE(nullptr, frame);
    EXPECT_TRUE(frame->isVisible()) << "the focus is framed";
    EXPECT_TRUE(QRect(frame->mapTo(window.get(), QPoint(0, 0)), frame->size())
                    .contains(QRect(track->mapTo(window.get(), QPoint(0, 0)), track->size())));

    const struct
    {
        int key;
        int selected;
    } steps[] = {{Qt::Key_Right, 1}, {Qt::Key_Right, 2}, {Qt::Key_Right, 2}, {Qt::Key_Left, 1},
                 {Qt::Key_Home, 0},  {Qt::Key_Left, 0},  {Qt::Key_End, 2},   {Qt::Key_Left, 1}};
    for (const auto& step : steps) {
        Press(step.key);
        EXPECT_EQ((QList<int>{step.selected}), Shown()) << QKeySequence(step.key).toString().toStdString();
    }
    ExpectPlayerShowsTheTimeline("after the arrows");

    // Clip 1 (3 s): its end 0.3 s earlier, its start 0.2 s later.
    Fablecut::ISourceDataItem* clip = line->GetChildItems()[1];
    const double end = clip->GetTrimEndPoint().ToSeconds();
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(Window(), Qt::Key_Left, Qt::ShiftModifier);
    for (int i = 0; i < 2; ++i)
        QTest::keyClick(Window(), Qt::Key_Right, Qt::AltModifier);
    clip = line->GetChildItems()[1];
    EXPECT_NEAR(end - 0.3, clip->GetTrimEndPoint().ToSeconds(), 1e-3);
    EXPECT_NEAR(0.2, clip->GetTrimStartPoint().ToSeconds(), 1e-3);
    EXPECT_NEAR(end - 0.5, clip->GetTrimDuration().ToSeconds(), 1e-3);
    EXPECT_EQ((QList<int>{1}), Shown()) << "the trimmed clip stays selected";
    // The start never goes before the beginning of the file, the end never
    // past its end.
    for (int i = 0; i < 5; ++i)
        QTest::keyClick(Window(), Qt::Key_Left, Qt::AltModifier);
    for (int i = 0; i < 8; ++i)
        QTest::keyClick(Window(), Qt::Key_Right, Qt::ShiftModifier);
    clip = line->GetChildItems()[1];
    EXPECT_NEAR(0.0, clip->GetTrimStartPoint().ToSeconds(), 1e-3);
    EXPECT_NEAR(end, clip->GetTrimEndPoint().ToSeconds(), 1e-3);
    ExpectPlayerShowsTheTimeline("after the trims");

    Press(Qt::Key_Delete);
    EXPECT_EQ((QStringList{"0", "2"}), Clips()) << "Delete takes the selected clip";
    ExpectPlayerShowsTheTimeline("after the Delete");
    EXPECT_TRUE(track->hasFocus());
    Press(Qt::Key_Right);
    EXPECT_EQ(1, Shown().size()) << "the keys go on from there";
}
