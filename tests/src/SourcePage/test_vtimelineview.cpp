/*
 * Drives the timeline panel through pointer, key, button and drop input and compares the resulting
 * clips with tables written out in each test. An edit goes from the panel or the track to the
 * project manager, changes the timeline held in line, and comes back to the track scene through
 * the manager's change notice. Each expected row gives a clip's path, trim start and trim end;
 * ExpectMirror checks the track against the timeline. Setup that inserts through the manager calls
 * scene->updateClipsTime before it addresses clips by time.
 */
#include "TimelineFixture.h"

#include "SourcePage/vtimelinegotoedit.h"

#include <QAction>
#include <QDialog>
#include <QGraphicsRectItem>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QSlider>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>
#include <QToolButton>

#include <random>

using namespace TimelineTest;
using Fablecut::ISourceDataItem;

namespace {

const QString A = "/m/a.mp4";
const QString B = "/m/b.mp4";
const QString C = "/m/c.mp4";

// Looked up by object name, so the result is null if the panel's slider is renamed. Its value is
// the zoom step, not a scale.
QSlider* Zoom(VTimeLineView* panel)
{
    return panel->findChild<QSlider*>("sldZoom");
}
QToolButton* Button(VTimeLineView* panel, const char* name)
{
    return panel->findChild<QToolButton*>(name);
}

void Goto(VTimeLineView* panel, const QString& text)
{
    // The pointer leaves the track for the field first.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(panel->getTrackView(), &leave);
    VTimelineGotoEdit* edit = panel->getTimeEdit();
    edit->setFocus();
    // Sets the text the field remembers to one no test types. Return on unchanged text seeks
    // nothing, and a refused text is replaced by the remembered one, so GotoTexts can look for it.
    edit->setFocusTime(QStringLiteral("none"));
    edit->setText(text);
    QTest::keyClick(edit, Qt::Key_Return);
}

} // namespace

// One scripted session through the pointer, the keys, the buttons and drops;
// after each step the timeline equals the table and the track mirrors it.
TEST_F(Timeline, ScriptedEditRun)
{
    const quint32 a = library.Add(A, 10.0);
    const quint32 b = library.Add(B, 6.0);
    const quint32 c = library.Add(C, 8.0);
    QSignalSpy letGo(panel.get(), &VTimeLineView::signal_updateAVsouceData);

    // Handles are what a library drag carries. On an empty track 0 s is the only border, so a drop
    // at 5 s still goes to the start.
    EXPECT_TRUE(DropLibrary({a, b}, 5.0));
    ExpectTimeline({{A, 0, 10}, {B, 0, 6}}, "items dropped on the empty track land at its start");
    EXPECT_EQ(QList<int>{0}, SelectedIndexes());

    // The borders are now 0, 10 and 16 s. At the starting 2 px/s the reach is 3 s, so 11 s goes to
    // 10, between A and B.
    EXPECT_TRUE(DropLibrary({c}, 11.0));
    ExpectTimeline({{A, 0, 10}, {C, 0, 8}, {B, 0, 6}}, "a drop near a border lands on it");

    // 5 s is 5 s away from both 0 and 10, beyond the reach of 3 s, so there is no place to insert.
    EXPECT_FALSE(DropLibrary({c}, 5.0));
    ExpectTimeline({{A, 0, 10}, {C, 0, 8}, {B, 0, 6}}, "a drop into the middle of a clip inserts nothing");
    EXPECT_FALSE(view->insertLine()->isVisible());

    letGo.clear();
    // B covers 18..24 s and is held 3 s from its left edge. The release at 3.5 puts that edge at
    // 0.5 s, near enough to the border at 0.
    Drag(21.0, 3.5);
    ExpectTimeline({{B, 0, 6}, {A, 0, 10}, {C, 0, 8}}, "a clip dragged to the start moves in front");
    EXPECT_GE(letGo.count(), 1) << "the player lets go of the timeline before a move";

    // A now covers 6..16 s and is held 5 s in, so its left edge is let go at 24.5 s, next to the
    // end of the track at 24 s.
    Drag(11.0, 29.5, Qt::ControlModifier);
    ExpectTimeline({{B, 0, 6}, {A, 0, 10}, {C, 0, 8}, {A, 0, 10}}, "Ctrl at the release copies to the end");

    // Trims at the finest step, where the edge zones are a quarter second.
    QTest::mouseClick(Button(panel.get(), "btnZoomIn"), Qt::LeftButton);
    Zoom(panel.get())->setValue(12);
    ASSERT_DOUBLE_EQ(24.0, panel->getPixelsPerSecond());

    letGo.clear();
    // C covers 16..24 s, and 23.9 lies in its end zone. Following the pointer to 16.5 would leave
    // half a second, so the trim is held at one.
    Drag(23.9, 16.5);
    ExpectTimeline({{B, 0, 6}, {A, 0, 10}, {C, 0, 1}, {A, 0, 10}}, "an end trim keeps a second");
    EXPECT_GE(letGo.count(), 1) << "the player lets go of the timeline before a trim";

    // C is now 16..17 s, so its end is grabbed at 16.95. The pointer goes far beyond the 8 s of
    // the source, and the trim takes back all that was cut, but no more.
    Drag(16.95, 40.0);
    ExpectTimeline({{B, 0, 6}, {A, 0, 10}, {C, 0, 8}, {A, 0, 10}}, "an end trim stops at the source's end");

    // 6.1 s lies in the start zone of A, which begins at 6 s. Its trim start is already 0, so
    // pulling it to the left has nothing to give back.
    Drag(6.1, 3.0);
    ExpectTimeline({{B, 0, 6}, {A, 0, 10}, {C, 0, 8}, {A, 0, 10}}, "a start trim stops at the source's start");

    // The pull of 9.4 s would leave 0.6 s of A, so its trim start stops at 9. The clips then stand
    // at 0..6, 6..7, 7..15 and 15..25 s.
    Drag(6.1, 15.5);
    ExpectTimeline({{B, 0, 6}, {A, 9, 10}, {C, 0, 8}, {A, 0, 10}}, "a start trim keeps a second");

    // Split C (now 7..15) at 10 s with a player that knows the picture's time.
    calls.GetCurPicBorderTime = [](qint64& ms, qint32& value) {
        // C starts at 7 s, so 3000 ms into its source is 10 s on the timeline.
        ms = 3000;
        value = 75;
        return true;
    };
    // The player's picture at its own size (-1) is what the panel asks for.
    calls.CaptureCurFrame = [](int w, int h) {
        QImage image(w < 0 ? 1280 : w, h < 0 ? 720 : h, QImage::Format_RGB32);
        image.fill(Qt::red);
        return image;
    };
    // Both callbacks are set before SetHost is called, an order each test here that replaces one
    // keeps.
    SetHost();
    QSignalSpy changes(mgr.get(), &CMProjectMgr::signal_TimelineChanged);
    Click(11.0);
    Goto(panel.get(), "00:00:10");
    // The anchor is put 0.01 s after the time asked for. The split below still cuts C at exactly 3
    // s, since the picture's own time is taken and not the anchor's.
    EXPECT_NEAR(10.01, view->getAnchorPos().ToSeconds(), 1e-9);
    QTest::mouseClick(Button(panel.get(), "btnSplit"), Qt::LeftButton);
    EXPECT_EQ(1, changes.count()) << "one split, one change";
    ExpectTimeline({{B, 0, 6}, {A, 9, 10}, {C, 0, 3}, {C, 3, 8}, {A, 0, 10}}, "split at the picture's own time");
    // Index 3 is the new part: B, A and the first part of C stand before it.
    auto* second = dynamic_cast<Fablecut::CMediaSourceItem*>(line->getItemByIndex(3));
    ASSERT_NE(nullptr, second);
    EXPECT_NEAR(10.0, second->GetStartPoint().ToSeconds(), 1e-9) << "the second part starts at the anchor";
    EXPECT_EQ(75, second->GetFrameValue()) << "the player's frame value travels with the split";
    // The 4:3 part of a picture 1280 by 720 is 960 by 720, and the thumbnail has half of that on
    // each side.
    EXPECT_EQ(QSize(480, 360), second->GetThumbnailData()->size())
        << "the clip's part of the shown picture (a 4:3 clip in a wide timeline) becomes its thumbnail";
    EXPECT_NEAR(10.03, view->getAnchorPos().ToSeconds(), 1e-9) << "the anchor ends 0.02 s after the split";
    EXPECT_TRUE(SelectedIndexes().isEmpty()) << "a split clears the selection";

    // The click selects B at 0..6 s. The key then copies the selected clip to the place right
    // behind it.
    Click(3.0);
    Key(Qt::Key_D, Qt::ControlModifier);
    ExpectTimeline({{B, 0, 6}, {B, 0, 6}, {A, 9, 10}, {C, 0, 3}, {C, 3, 8}, {A, 0, 10}}, "Ctrl+D duplicates");
    EXPECT_EQ(QList<int>{1}, SelectedIndexes()) << "the copy is selected";

    Key(Qt::Key_Backspace);
    ExpectTimeline({{B, 0, 6}, {A, 9, 10}, {C, 0, 3}, {C, 3, 8}, {A, 0, 10}}, "Backspace deletes");
    EXPECT_TRUE(SelectedIndexes().isEmpty()) << "no clip is selected in the copy's place";
    // The delete above has left nothing selected, so this key must not take the clip that moved
    // up.
    Key(Qt::Key_Delete);
    ExpectTimeline({{B, 0, 6}, {A, 9, 10}, {C, 0, 3}, {C, 3, 8}, {A, 0, 10}}, "Delete with nothing selected");

    // The A trimmed to 9..10 is one second long and covers 6..7 s, so 6.5 hits its middle.
    Click(6.5);
    EXPECT_EQ(QList<int>{1}, SelectedIndexes()) << "the click selects the clip after the one in front";
    Key(Qt::Key_Delete);
    ExpectTimeline({{B, 0, 6}, {C, 0, 3}, {C, 3, 8}, {A, 0, 10}}, "Delete deletes too");

    Key(Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ((QList<int>{0, 1, 2, 3}), SelectedIndexes());
    view->slot_clearAllClips();
    ExpectTimeline({}, "clear all");
    // Even the start of an empty track carries the 0.01 s that is added to an anchor time.
    EXPECT_NEAR(0.01, view->getAnchorPos().ToSeconds(), 1e-9) << "the emptied track puts the anchor at its start";
}

// Moves and copies follow the clip item's insert state at the release.
TEST_F(Timeline, PointerEdgeCases)
{
    library.Add(A, 10.0);
    library.Add(B, 10.0);
    library.Add(C, 10.0);
    mgr->slot_InsertItemsByIndex({library.items[0].get(), library.items[1].get(), library.items[2].get()}, -1);
    // Gives the clips their start times one after another, 0, 10 and 20 s here, which the drags
    // below count on.
    scene->updateClipsTime(false);

    // A press and release within the start-drag distance changes nothing.
    QSignalSpy marks(view, &VTrackView::signal_insert);
    // The press still begins a possible drag, so the last insert mark has to be the one that
    // switches the marker off.
    Drag(15.0, 15.0);
    ExpectTimeline({{A, 0, 10}, {B, 0, 10}, {C, 0, 10}}, "a click moves nothing");
    ASSERT_GE(marks.count(), 1);
    EXPECT_FALSE(marks.last()[0].toBool());

    // Released where the clip has no insert position: back where it was.
    Drag(15.0, 20.0);
    ExpectTimeline({{A, 0, 10}, {B, 0, 10}, {C, 0, 10}}, "a move to no border puts the clip back");

    // Ctrl held while dragging but let go before the release moves.
    Drag(15.0, 36.0, Qt::NoModifier, Qt::ControlModifier);
    ExpectTimeline({{A, 0, 10}, {C, 0, 10}, {B, 0, 10}}, "Ctrl let go before the release moves");

    // Ctrl with Shift at the release moves too.
    Drag(15.0, 1.0, Qt::ControlModifier | Qt::ShiftModifier);
    ExpectTimeline({{C, 0, 10}, {A, 0, 10}, {B, 0, 10}}, "Ctrl+Shift at the release moves");

    // A middle-button press and drag leaves no ghost a later drag could reuse.
    Hover(15.0);
    Mouse(QEvent::MouseButtonPress, At(15.0), Qt::MiddleButton, Qt::MiddleButton);
    Mouse(QEvent::MouseMove, At(18.0), Qt::NoButton, Qt::MiddleButton);
    Mouse(QEvent::MouseButtonRelease, At(18.0), Qt::MiddleButton, Qt::NoButton);
    ExpectMirror("after a middle-button drag");

    // Two selected clips can be neither moved nor trimmed.
    Key(Qt::Key_A, Qt::ControlModifier);
    // Without the selection of all clips this same drag would bring the middle clip to the front,
    // so the unchanged order comes from the selection alone.
    Drag(15.0, 1.0);
    ExpectTimeline({{C, 0, 10}, {A, 0, 10}, {B, 0, 10}}, "a drag of several clips does nothing");
}

// The context menu's actions and their enabled states, and the clip items
// a delete destroys leave no pointer behind.
TEST_F(Timeline, ContextMenu)
{
    library.Add(A, 10.0);
    library.Add(B, 10.0);
    QMenu* menu = view->popupMenu();
    const QList<QAction*> acts = view->popupActions();
    // Reads the states at the moment of the call, so one lambda serves before and after each
    // right-click.
    auto enabled = [&] {
        QList<bool> out;
        for (QAction* act : acts)
            out << act->isEnabled();
        return out;
    };
    Mouse(QEvent::MouseButtonPress, At(5.0), Qt::RightButton, Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, At(5.0), Qt::RightButton, Qt::NoButton);
    // The menu is put away by hand, since this test triggers the actions directly. The states set
    // when it opened stay readable.
    menu->hide();
    EXPECT_EQ((QList<bool>{false, false, false, false, false, false}), enabled()) << "empty track";

    mgr->slot_InsertItemsByIndex({library.items[0].get(), library.items[1].get()}, -1);
    scene->updateClipsTime(false);
    Click(5.0);
    Mouse(QEvent::MouseButtonPress, At(5.0), Qt::RightButton, Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, At(5.0), Qt::RightButton, Qt::NoButton);
    menu->hide();
    EXPECT_EQ((QList<bool>{true, true, true, true, true, true}), enabled()) << "one clip selected, under the pointer";
    // Makes sure the first clip is selected for the delete further down, whatever the right-click
    // did to the selection.
    scene->getClipItems()[0]->setSelected(true);
    EXPECT_FALSE(view->IsDraggingClip()) << "a right-click on a clip makes no ghost";

    QSignalSpy seeks(view, &VTrackView::signal_seekToCurTime);
    acts[4]->trigger(); // play
    ASSERT_EQ(1, seeks.count());
    EXPECT_NEAR(0.01, seeks[0][1].value<CBaseTime>().ToSeconds(), 1e-9);
    // The last argument is true for a play request; a seek through slot_setAnchorPos sends false,
    // as AnchorRules shows.
    EXPECT_TRUE(seeks[0][2].toBool());
    EXPECT_NEAR(0.0, view->getAnchorPos().ToSeconds(), 1e-9);

    acts[1]->trigger(); // delete
    ExpectTimeline({{B, 0, 10}}, "menu delete");
    // The delete destroys the clip's item, so a pointer kept from the right-click would dangle and
    // the play action below would use it.
    EXPECT_EQ(nullptr, view->popupClip()) << "the deleted clip's item is forgotten";
    seeks.clear();
    acts[4]->trigger();
    EXPECT_EQ(0, seeks.count()) << "play without a clip does nothing";

    Key(Qt::Key_A, Qt::ControlModifier);
    Key(Qt::Key_D, Qt::ControlModifier | Qt::ShiftModifier);
    ExpectTimeline({{B, 0, 10}}, "Ctrl+Shift+D is no duplicate");
    // B is selected here, yet nothing happens: the menu's duplicate works on the clip it was
    // opened on and not on the selection.
    acts[0]->trigger();
    ExpectTimeline({{B, 0, 10}}, "the menu was not opened on a clip: nothing duplicated");
    Mouse(QEvent::MouseButtonPress, At(5.0), Qt::RightButton, Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, At(5.0), Qt::RightButton, Qt::NoButton);
    menu->hide();
    acts[0]->trigger();
    ExpectTimeline({{B, 0, 10}, {B, 0, 10}}, "menu duplicate");
    QSignalSpy changes(mgr.get(), &CMProjectMgr::signal_TimelineChanged);
    scene->clearSelection();
    // The two clips end at 20 s, so 30 s is empty track.
    Mouse(QEvent::MouseButtonPress, At(30.0), Qt::RightButton, Qt::RightButton);
    Mouse(QEvent::MouseButtonRelease, At(30.0), Qt::RightButton, Qt::NoButton);
    menu->hide();
    EXPECT_FALSE(acts[0]->isEnabled()) << "no clip under the pointer";
    acts[0]->trigger();
    EXPECT_EQ(0, changes.count()) << "no clip under the pointer: nothing duplicated";
    ExpectTimeline({{B, 0, 10}, {B, 0, 10}}, "no clip under the pointer");
}

// A clip dragged so that its left edge lands exactly on a border goes there:
// every clip of a five-clip track to every border, the marker shown where the
// release puts it.
TEST_F(Timeline, DragsLandOnEveryBorder)
{
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        // Five clips of 10 s put the borders at 0, 10, 20, 30, 40 and 50 s, far enough apart that
        // no second one is within the 3 s reach.
        paths << QString("/m/%1.mp4").arg(i);
        library.Add(paths.last(), 10.0);
    }
    QSignalSpy marks(view, &VTrackView::signal_insert);
    for (int from = 0; from < 5; ++from)
        for (int border = 0; border <= 5; ++border) {
            // With true, this empties the whole track whatever is selected, so each of the 30
            // combinations starts from the same order.
            scene->deleteSelectedClips(true);
            QList<ISourceDataItem*> items;
            for (auto& item : library.items)
                items << item.get();
            mgr->slot_InsertItemsByIndex(items, -1);
            scene->updateClipsTime(false);
            // The clip goes in front of the clip that started at that border
            // (after the last one for the end); onto its own borders it stays.
            QStringList want = paths;
            const QString moved = want.takeAt(from);
            // Taking the clip out shifts the later ones down by one, hence border - 1 when it
            // moves right. Clip 1 to border 4 gives 0, 2, 3, 1, 4; clip 3 to border 1 gives 0, 3,
            // 1, 2, 4.
            want.insert(border > from ? border - 1 : border, moved);
            // The clip is held at its middle and let go 5 s right of the border, so its left edge
            // lands on the border exactly, with no help from snapping.
            const double grab = from * 10.0 + 5.0;
            const double to = border * 10.0 + 5.0;
            Hover(grab);
            Mouse(QEvent::MouseButtonPress, At(grab), Qt::LeftButton, Qt::LeftButton);
            marks.clear();
            // The pointer goes in six even steps; the last one, i = 6, is the release point
            // itself, so the last mark belongs to the place of the release.
            for (int i = 1; i <= 6; ++i)
                Mouse(QEvent::MouseMove, At(grab + (to - grab) * i / 6), Qt::NoButton, Qt::LeftButton);
            const std::string what = "clip " + std::to_string(from) + " to border " + std::to_string(border);
            // A clip brought back to its own start has not moved, so nothing is asked of the
            // marker there. Its own end, border from + 1, is checked like the others.
            if (from != border) {
                ASSERT_FALSE(marks.isEmpty()) << what;
                EXPECT_TRUE(marks.last()[0].toBool()) << what << ": the marker shows";
                EXPECT_NEAR(border * 10.0, marks.last()[1].value<CBaseTime>().ToSeconds(), 1e-9) << what;
                EXPECT_TRUE(view->insertLine()->isVisible()) << what;
            }
            Mouse(QEvent::MouseButtonRelease, At(to), Qt::LeftButton, Qt::NoButton);
            QStringList got;
            for (ISourceDataItem* clip : line->GetChildItems())
                got << clip->GetSrcFileFullPath();
            EXPECT_EQ(want, got) << what;
            ExpectMirror(what.c_str());
        }
}

// "Duplicate this Clip" copies the clip the menu was opened on, whatever is
// selected: one other clip, none, or several.
TEST_F(Timeline, DuplicateCopiesTheRightClickedClip)
{
    library.Add(A, 10.0);
    library.Add(B, 6.0);
    library.Add(C, 8.0);
    // One right-click with the selection before it and the whole track after it.
    struct Case
    {
        QList<int> selected; // indexes selected before the right-click
        double at;           // where the right-click lands
        std::vector<Expect> after;
    };
    // A covers 0..10 s, B 10..16 s and C 16..24 s, so the clicks hit B, C, A and C. In the first
    // three rows the clicked clip is not selected; in the last it is the selected one.
    const Case cases[] = {
        {{0}, 13.0, {{A, 0, 10}, {B, 0, 6}, {B, 0, 6}, {C, 0, 8}}},
        {{}, 20.0, {{A, 0, 10}, {B, 0, 6}, {C, 0, 8}, {C, 0, 8}}},
        {{1, 2}, 2.0, {{A, 0, 10}, {A, 0, 10}, {B, 0, 6}, {C, 0, 8}}},
        {{2}, 19.0, {{A, 0, 10}, {B, 0, 6}, {C, 0, 8}, {C, 0, 8}}},
    };
    QMenu* menu = view->popupMenu();
    for (const Case& c : cases) {
        scene->deleteSelectedClips(true);
        mgr->slot_InsertItemsByIndex({library.items[0].get(), library.items[1].get(), library.items[2].get()}, -1);
        scene->updateClipsTime(false);
        // Selection goes by the clip's index on the timeline, found through its source data, so it
        // does not depend on the order of the item list.
        for (VClipItem* clip : scene->getClipItems())
            clip->setSelected(c.selected.contains(line->IndexOfItem(clip->getClipItemSouceData())));
        RightClick(c.at);
        ASSERT_TRUE(menu->isVisible());
        // Chosen the way a user chooses it: the menu's own item, clicked.
        SCOPED_TRACE(c.at);
        Choose(0); // duplicate
        ExpectTimeline(c.after, "duplicate of the right-clicked clip");
    }
}

// Snap points and snapping at steps 6 and 12, and the resize snap.
TEST_F(Timeline, SnapTable)
{
    library.Add(A, 10.0);
    library.Add(B, 10.0);
    EXPECT_EQ(1, scene->getSnapPoints().size()) << "an empty timeline has the one point 0 s";
    // 0 s is the last point as well as the first on an empty timeline, and an insert past the last
    // point goes back to it.
    EXPECT_NEAR(0.0, scene->getInsertSnapPointForPos(7.0).ToSeconds(), 1e-9);
    mgr->slot_InsertItemsByIndex({library.items[0].get(), library.items[1].get()}, -1);
    scene->updateClipsTime(false);
    // insert and resize are the results for one and the same time. They part only past the last
    // border, where an insert falls back to it and a resize edge stays under the pointer.
    struct Row
    {
        int step;
        double p;
        double insert;
        double resize;
    };
    // Step 6 is 2 px/s with a reach of 3 s, so 2.9 snaps to 0 and 3.0 does not. Step 12 is 24
    // px/s, where 10 pixels are about 0.417 s: 10.4 snaps, 10.5 stays. At step 1 the reach is 15
    // s, and the first border in order wins: 12 goes to 0 although 10 is nearer.
    const Row rows[] = {
        {6, 11.5, 10, 10},  {6, 15, 15, 15},    {6, 18, 20, 20},        {6, 40, 20, 40},    {6, 2.9, 0, 0},
        {6, 3.0, 3.0, 3.0}, {12, 10.4, 10, 10}, {12, 10.5, 10.5, 10.5}, {12, 19.7, 20, 20}, {12, 0.41, 0, 0},
        {12, 25, 20, 25},   {1, 12, 0, 0},      {1, 16, 10, 10},
    };
    for (const Row& row : rows) {
        Zoom(panel.get())->setValue(row.step);
        EXPECT_NEAR(row.insert, scene->getInsertSnapPointForPos(row.p).ToSeconds(), 1e-9)
            << "step " << row.step << " at " << row.p;
        EXPECT_NEAR(row.resize, scene->getResizeSnapPointForPos(row.p).ToSeconds(), 1e-9)
            << "step " << row.step << " at " << row.p;
    }
}

// Move requests by drop time, and deletes that take exactly the selected
// clips and leave nothing selected.
TEST_F(Timeline, MoveRequestsAndDeleteNeighbours)
{
    for (int i = 0; i < 4; ++i)
        library.Add(QString("/m/%1.mp4").arg(i), 10.0);
    // Puts the first n library clips on an emptied track in their library order, so each row
    // starts from clips at 0, 10, 20 s and so on.
    auto reset = [&](int n) {
        scene->deleteSelectedClips(true);
        QList<ISourceDataItem*> items;
        for (int i = 0; i < n; ++i)
            items << library.items[size_t(i)].get();
        mgr->slot_InsertItemsByIndex(items, -1);
        scene->updateClipsTime(false);
    };
    QSignalSpy changes(mgr.get(), &CMProjectMgr::signal_TimelineChanged);
    // A dropped clip goes in front of the clip that covers t, or to the end past the last one.
    // Clip 0 at 25 s goes in front of clip 2 and so ends at index 1; clip 1 at 40 s becomes the
    // last. Where that is the place it already has, no change is expected.
    struct Move
    {
        int from;
        double t;
        int to; // -1: no change
    };
    // The last row drops the first clip at its own end: it stays where it is.
    const Move table[] = {{0, 25.0, 1}, {2, 5.0, 0}, {1, 40.0, 2}, {2, 40.0, -1}, {1, 15.0, -1}, {0, 10.0, -1}};
    for (const Move& m : table) {
        reset(3);
        // reset itself deletes and inserts, which also gives notices, so the count starts here.
        changes.clear();
        scene->moveItemToTime(m.from, m.t);
        if (m.to < 0) {
            EXPECT_EQ(0, changes.count()) << m.from << " to " << m.t;
            for (int i = 0; i < 3; ++i)
                EXPECT_EQ(QString("/m/%1.mp4").arg(i), line->getItemByIndex(i)->GetSrcFileFullPath());
        } else {
            EXPECT_EQ(1, changes.count()) << m.from << " to " << m.t;
            EXPECT_EQ(QString("/m/%1.mp4").arg(m.from), line->getItemByIndex(m.to)->GetSrcFileFullPath())
                << m.from << " to " << m.t;
        }
        ExpectMirror("after a move");
    }

    // selected holds timeline indexes before the delete, and left the paths in their order after
    // it.
    struct Delete
    {
        int count;
        QList<int> selected;
        QStringList left; // the clips' paths afterwards
    };
    // No clip is selected afterwards: a neighbour shown selected in the
    // deleted clip's place makes the delete look undone, and the next
    // Delete would take it.
    const Delete deletes[] = {{4, {1, 2}, {"/m/0.mp4", "/m/3.mp4"}},
                              {4, {2, 3}, {"/m/0.mp4", "/m/1.mp4"}},
                              {3, {0}, {"/m/1.mp4", "/m/2.mp4"}},
                              {3, {1}, {"/m/0.mp4", "/m/2.mp4"}},
                              {1, {0}, {}}};
    for (const Delete& d : deletes) {
        reset(d.count);
        for (VClipItem* clip : scene->getClipItems())
            clip->setSelected(d.selected.contains(line->IndexOfItem(clip->getClipItemSouceData())));
        view->slot_deleteSelectedClips();
        ExpectMirror("after a delete");
        QStringList left;
        for (ISourceDataItem* clip : line->GetChildItems())
            left << clip->GetSrcFileFullPath();
        EXPECT_EQ(d.left, left) << d.count << " clips, " << d.selected.size() << " selected";
        EXPECT_TRUE(scene->getSelectedClipItems().isEmpty())
            << d.count << " clips, " << d.selected.size() << " selected";
        view->slot_deleteSelectedClips();
        EXPECT_EQ(d.left.size(), line->ChildItemsCount()) << "a second delete with nothing selected takes nothing";
    }
}

// The anchor: the 0.01 s shift, the wrap at the end, the page turn.
TEST_F(Timeline, AnchorRules)
{
    library.Add(A, 60.0);
    mgr->slot_InsertItemsByIndex({library.items[0].get()}, -1);
    scene->updateClipsTime(false);
    QSignalSpy seeks(view, &VTrackView::signal_seekToCurTime);
    QSignalSpy ruler(view, &VTrackView::signal_rulerAnchorMoved);

    // The second argument says whether to seek. With false the anchor moves and the ruler is told,
    // but no seek goes out.
    view->slot_setAnchorPos(5.0, false);
    EXPECT_NEAR(5.01, view->getAnchorPos().ToSeconds(), 1e-9);
    EXPECT_EQ(0, seeks.count());
    view->slot_setAnchorPos(5.0, false);
    // The repeat check compares the time asked for with the shifted anchor, so asking twice for 5
    // s moves it and tells the ruler twice.
    EXPECT_EQ(2, ruler.count()) << "5 s is not the anchor's 5.01 s: no repeat";
    view->slot_setAnchorPos(5.0, true);
    ASSERT_EQ(1, seeks.count());
    EXPECT_NEAR(5.01, seeks[0][1].value<CBaseTime>().ToSeconds(), 1e-9);
    EXPECT_FALSE(seeks[0][2].toBool());
    view->slot_setAnchorPos(60.0, false);
    // 60 s with the added 0.01 s lies past the end of the 60 s clip. The wrap gives a plain 0,
    // without the shift.
    EXPECT_NEAR(0.0, view->getAnchorPos().ToSeconds(), 1e-12) << "past the end wraps to 0";

    view->slot_SetIgnoreAnchorMoveSignal(true);
    // The ruler's drag state outweighs a seek request: neither the anchor nor its time changes.
    view->slot_setAnchorPos(7.0, true);
    EXPECT_NEAR(0.0, view->getAnchorPos().ToSeconds(), 1e-12) << "ignored while the ruler drags";
    view->slot_SetIgnoreAnchorMoveSignal(false);

    // Page turn: at 12 px/s a 505 px point lies past a 500 px viewport.
    view->setFixedWidth(500);
    // The new width reaches the viewport only once the layout events have run, and the figures
    // below are taken from it.
    QApplication::processEvents();
    const int width = view->viewport()->width();
    ASSERT_LE(width, 500);
    view->setScale(12.0, 1.0);
    EXPECT_EQ(0, view->horizontalScrollBar()->value()) << "setScale goes back to the start";
    // The 0.01 s taken off here is added again by the anchor, which so lands on pixel width + 5.
    // The page turn then scrolls by just that much and puts the anchor at the left edge.
    view->slot_setAnchorPos((width + 5) / 12.0 - 0.01, false);
    EXPECT_EQ(width + 5, view->horizontalScrollBar()->value());
    view->horizontalScrollBar()->setValue(0);
    view->on_horizontalScrollBar_sliderPressed();
    // This anchor also lies beyond the right edge and would turn the page, were the slider not
    // pressed.
    view->slot_setAnchorPos((width + 20) / 12.0, false);
    EXPECT_EQ(0, view->horizontalScrollBar()->value()) << "no page turn while the slider is held";
    view->on_horizontalScrollBar_sliderReleased();

    // The scene's width follows the duration and the scale.
    view->setDuration(60.0);
    // Scene units are seconds: 60 s and 100 more at 12 px/s. At 0.2 px/s the extra room grows to
    // 500 s, which is 100 pixels there.
    EXPECT_NEAR(160.0, view->sceneRect().width(), 1e-9);
    view->setScale(0.2, 1.0);
    view->setDuration(60.0);
    EXPECT_NEAR(560.0, view->sceneRect().width(), 1e-9);

    // The player's time and stop signals drive the anchor without seeking.
    seeks.clear();
    panel->slot_mainplayer_playtimechanged(12.0);
    EXPECT_NEAR(12.01, view->getAnchorPos().ToSeconds(), 1e-9);
    // A stop takes the anchor to the start like a time of 0, so it too shows the added 0.01 s.
    panel->slot_mainplayer_stoped();
    EXPECT_NEAR(0.01, view->getAnchorPos().ToSeconds(), 1e-9);
    EXPECT_EQ(0, seeks.count());
}

// Selecting clips moves the anchor to them and fills the clip editor.
TEST_F(Timeline, SelectionMovesAnchorAndEditor)
{
    QList<ISourceDataItem*> items;
    for (int i = 0; i < 4; ++i) {
        library.Add(QString("/m/%1.mp4").arg(i), 10.0);
        items << library.items.back().get();
    }
    mgr->slot_InsertItemsByIndex(items, -1);
    scene->updateClipsTime(false);
    QSignalSpy editor(panel.get(), &VTimeLineView::signal_initEditorSourceDataItemChanged);
    const QList<VClipItem*> clips = scene->getClipItems();
    // 15 s lies in the second clip, which covers 10..20 s.
    view->slot_setAnchorPos(15.0, false);
    clips[1]->setSelected(true);
    EXPECT_NEAR(15.01, view->getAnchorPos().ToSeconds(), 1e-9) << "the anchor inside the clip stays";
    ASSERT_EQ(1, editor.count());
    EXPECT_EQ(line->getItemByIndex(1), editor[0][0].value<ISourceDataItem*>());
    scene->clearSelection();
    // The signal is still sent when the selection empties, with a null item, so the editor does
    // not go on with the old clip.
    EXPECT_EQ(nullptr, editor.last()[0].value<ISourceDataItem*>()) << "no selection empties the editor";
    clips[2]->setSelected(true);
    // The anchor was at 15.01 s, outside this clip's 20..30 s, so it has to move.
    EXPECT_NEAR(20.01, view->getAnchorPos().ToSeconds(), 1e-9) << "the anchor goes to the clip's start";
    EXPECT_EQ(clips[2], view->editorClip());
    view->slot_setAnchorPos(35.0, false);
    // The third clip stays selected beside this one. The anchor at 35.01 s lies in neither, so it
    // goes to the start of the first.
    clips[0]->setSelected(true);
    EXPECT_NEAR(0.01, view->getAnchorPos().ToSeconds(), 1e-9) << "several clips: the earliest start";
    EXPECT_EQ(clips[2], view->editorClip()) << "the editor clip is one of them and stays";
    scene->clearSelection();
    view->slot_setAnchorPos(35.0, false);
    clips[1]->setSelected(true);
    clips[2]->setSelected(true);
    // The first of the two selections already brings the anchor to 10.01 s. Adding the later clip
    // does not pull it on to 20 s.
    EXPECT_NEAR(10.01, view->getAnchorPos().ToSeconds(), 1e-9);
}

// The go-to field: what it reads and what it refuses.
TEST_F(Timeline, GotoTexts)
{
    // Long enough that the largest time in the table, 4500 s, does not wrap at the end of the
    // track.
    library.Add(A, 6000.0);
    mgr->slot_InsertItemsByIndex({library.items[0].get()}, -1);
    scene->updateClipsTime(false);
    struct Row
    {
        const char* text;
        double anchor; // < 0: refused, the anchor stays
    };
    // Three fields are needed and none may be negative. 1:2:3 is 3600 + 120 + 3 = 3723 s, minutes
    // may exceed 59 (75 of them are 4500 s), and a fourth field is ignored. Each accepted time
    // carries the anchor's 0.01 s.
    const Row rows[] = {
        {"00:01:30.5", 90.51}, {"1:2:3", 3723.01}, {"00:75:00", 4500.01},  {"-1:0:0", -1}, {"12", -1},
        {"a:b:c", -1},         {"0:0", -1},        {"00:00:05.250", 5.26}, {"0:-3:0", -1}, {"0:0:1:junk", 1.01}};
    for (const Row& row : rows) {
        // Each row starts from the same anchor, 100.01 s, so a refused text is told by the anchor
        // still being there.
        view->slot_setAnchorPos(100.0, false);
        Goto(panel.get(), row.text);
        const double want = row.anchor < 0 ? 100.01 : row.anchor;
        EXPECT_NEAR(want, view->getAnchorPos().ToSeconds(), 1e-6) << row.text;
        if (row.anchor < 0) {
            EXPECT_EQ("none", panel->getTimeEdit()->text()) << row.text << ": the shown text is restored";
        }
    }
    // Return with the text unchanged seeks nothing.
    QSignalSpy seeks(view, &VTrackView::signal_seekToCurTime);
    VTimelineGotoEdit* edit = panel->getTimeEdit();
    edit->setFocus();
    // Makes the remembered text equal to the shown one, the opposite of what Goto does.
    edit->setFocusTime(edit->text());
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(0, seeks.count());
}

// Hovering shows the time under the mouse, never a negative one.
TEST_F(Timeline, HoverTime)
{
    Hover(30.0);
    EXPECT_EQ("00:00:30.000", panel->getTimeEdit()->text());
    // 40 pixels left of the ruler's start is 20 s before zero at 2 px/s, which the field shows as
    // zero.
    QMouseEvent left(QEvent::MouseMove, QPoint(-40, 10), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(panel->getRuler(), &left);
    EXPECT_EQ("00:00:00.000", panel->getTimeEdit()->text());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view, &leave);
    EXPECT_TRUE(panel->getTimeEdit()->isShowFocus());
}

// Zoom: steps 1 to 12, the buttons stop at the ends, the step persists and
// a stored step out of range is clamped.
TEST_F(Timeline, ZoomSteps)
{
    EXPECT_EQ(6, Zoom(panel.get())->value());
    // The pixels per second are 12 divided by the ruler's seconds per tick: step 6 has 6 s, which
    // gives 2. Panel, view and scene each report the scale and have to agree.
    EXPECT_DOUBLE_EQ(2.0, panel->getPixelsPerSecond());
    EXPECT_DOUBLE_EQ(2.0, view->transform().m11());
    Zoom(panel.get())->setValue(12);
    QTest::mouseClick(Button(panel.get(), "btnZoomIn"), Qt::LeftButton);
    EXPECT_EQ(12, Zoom(panel.get())->value());
    EXPECT_DOUBLE_EQ(24.0, scene->getScale().first);
    Zoom(panel.get())->setValue(1);
    QTest::mouseClick(Button(panel.get(), "btnZoomOut"), Qt::LeftButton);
    EXPECT_EQ(1, Zoom(panel.get())->value());
    // Step 1 has 30 s a tick, and 12 / 30 = 0.4.
    EXPECT_DOUBLE_EQ(0.4, panel->getPixelsPerSecond());
    Zoom(panel.get())->setValue(9);
    // The panel is destroyed first, so the step read below comes from the stored settings and not
    // from the slider. Nothing after this may use the fixture's panel.
    panel.reset();
    EXPECT_EQ(9, CAppVariableInfo::GetInstance()->GetInfoValue("TimeLineViewScaleValue", 6).toInt());

    for (int stored : {13, 40, 0, -5}) {
        // Stored before the panel is built, because a new panel takes its step from there.
        CAppVariableInfo::GetInstance()->SetInfoValue("TimeLineViewScaleValue", stored);
        VTimeLineView other(nullptr);
        // Each stored value is out of range on one side: 13 and 40 come down to 12, 0 and -5 go up
        // to 1.
        const int want = stored > 12 ? 12 : 1;
        EXPECT_EQ(want, Zoom(&other)->value()) << stored;
        EXPECT_DOUBLE_EQ(12.0 / VRuler::getScaleByIndex(unsigned(want)), other.getPixelsPerSecond()) << stored;
    }
}

// The library payload: 4-byte little-endian handles, zeros skipped, a
// remainder ignored, unreadable data read as nothing.
TEST(TrackDropPayload, Parsing)
{
    // what names the row in a failure; handles are those expected, in payload order.
    struct Row
    {
        const char* what;
        QByteArray payload;
        QList<quint32> handles;
    };
    // The first handle has four different bytes, so a wrong byte order would show. The
    // uncompressed row would read as handle 1 if its bytes were taken directly, and the last row
    // is compressed data cut off after 6 bytes.
    const Row rows[] = {
        {"two handles and two spare bytes", LibraryPayload({0x04030201, 7}, 2), {0x04030201, 7}},
        {"zeros are skipped", LibraryPayload({0, 5, 0, 0, 6}), {5, 6}},
        {"all zeros", LibraryPayload({0, 0}), {}},
        {"empty", LibraryPayload({}), {}},
        {"not compressed", QByteArray("\x01\x00\x00\x00", 4), {}},
        {"truncated", LibraryPayload({1, 2, 3}).left(6), {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.handles, VTrackView::readLibraryHandles(row.payload)) << row.what;
}

// Where a drag may drop, and what the marker and the ruler show meanwhile.
TEST_F(Timeline, DropValidity)
{
    const quint32 a = library.Add(A, 20.0);
    const quint32 b = library.Add(B, 20.0);
    ASSERT_TRUE(DropLibrary({a, b}, 0.0)) << "exactly on the empty track's start inserts there";
    ExpectTimeline({{A, 0, 20}, {B, 0, 20}}, "dropped at 0");
    QSignalSpy marks(view, &VTrackView::signal_insert);
    // at is the expected insert time and counts only in rows that are valid.
    struct Row
    {
        double pointer;
        bool valid;
        double at;
    };
    // The borders are 0, 20 and 40 s with a reach of 3 s. 17.5 and 22 go to 20, 10 and 30 are 10 s
    // from any border and allow no drop, and 90 lies past the end and goes to it.
    const Row rows[] = {{10.0, false, 0}, {17.5, true, 20}, {20.0, true, 20}, {22.0, true, 20}, {2.0, true, 0},
                        {30.0, false, 0}, {38.0, true, 40}, {40.0, true, 40}, {90.0, true, 40}};
    for (const Row& row : rows) {
        QMimeData data;
        data.setData(STR_MediasLibMimeType, LibraryPayload({a}));
        const QPoint pos = At(row.pointer);
        // A drag enters before it moves, as Qt delivers it; the leave at the end of each pass
        // clears the marker so that no row inherits it.
        QDragEnterEvent enter(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(pos, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        EXPECT_EQ(row.valid, view->insertPosValid()) << row.pointer;
        EXPECT_EQ(row.valid, view->insertLine()->isVisible()) << row.pointer;
        ASSERT_GE(marks.count(), 1);
        EXPECT_EQ(row.valid, marks.last()[0].toBool()) << row.pointer << ": the ruler's mark";
        if (row.valid) {
            EXPECT_NEAR(row.at, view->insertPos().ToSeconds(), 1e-9) << row.pointer;
        }
        QDragLeaveEvent leave;
        QApplication::sendEvent(view->viewport(), &leave);
        EXPECT_FALSE(view->insertLine()->isVisible());
        EXPECT_FALSE(marks.last()[0].toBool());
    }

    // Plain text is not taken.
    QMimeData text;
    text.setText("hello");
    EXPECT_FALSE(DropAt(&text, 20.0));
    ExpectTimeline({{A, 0, 20}, {B, 0, 20}}, "text dropped");

    // A stale handle and zeros are skipped; a payload with URLs too is read
    // as library items.
    QMimeData both;
    // 99 was never given out by the library. Only b is left to insert, once, at the end of the
    // track.
    both.setData(STR_MediasLibMimeType, LibraryPayload({0, 99, b, 0}));
    both.setUrls({QUrl::fromLocalFile("/m/whatever.mp4")});
    EXPECT_TRUE(DropAt(&both, 40.0));
    ExpectTimeline({{A, 0, 20}, {B, 0, 20}, {B, 0, 20}}, "stale handle skipped");
    // The URL in the same drag must not start an import besides.
    EXPECT_TRUE(library.importRequests.isEmpty());
}

// Autoscroll while a drag hovers near an edge.
TEST_F(Timeline, DropAutoscroll)
{
    QMimeData data;
    data.setData(STR_MediasLibMimeType, LibraryPayload({1}));
    view->setFixedWidth(400);
    QApplication::processEvents();
    const int w = view->viewport()->width();
    struct Row
    {
        int x;
        int step;
        bool running;
    };
    // The left zone is narrower than the right one: x below 30 scrolls by -30, x above w - 50 by
    // 30. The two limits themselves do not scroll, and the step is not looked at there.
    const Row rows[] = {{29, -30, true}, {30, -30, false}, {w - 49, 30, true}, {w - 50, 30, false}};
    for (const Row& row : rows) {
        QDragEnterEvent enter(QPoint(row.x, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &enter);
        QDragMoveEvent move(QPoint(row.x, 40), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &move);
        // No leave comes between the rows, so each false row also shows that scrolling started by
        // the row before it has stopped.
        EXPECT_EQ(row.running, view->autoScrollTimer()->isActive()) << row.x;
        if (row.running) {
            EXPECT_EQ(row.step, view->autoScrollStep()) << row.x;
        }
    }
    QDragLeaveEvent leave;
    QApplication::sendEvent(view->viewport(), &leave);
    EXPECT_FALSE(view->autoScrollTimer()->isActive());
}

// Files dropped from outside: folders are left out; files that need an
// import first land when the manager reports the insert finished.
TEST_F(Timeline, FileDrops)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString one = dir.filePath("one.mp4");
    const QString two = dir.filePath("two.mp4");
    for (const QString& path : {one, two}) {
        // Opening for writing creates the file, and leaving the loop body closes it. The files are
        // empty; their lengths come from the library entries below.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QDir(dir.path()).mkdir("folder");
    library.Add(one, 5.0);
    library.Add(two, 7.0);
    QMimeData folderOnly;
    folderOnly.setUrls({QUrl::fromLocalFile(dir.filePath("folder"))});
    // The drop is accepted although nothing comes of it, so the return value alone does not tell
    // that something was inserted.
    EXPECT_TRUE(DropAt(&folderOnly, 0.0));
    EXPECT_TRUE(library.queried.isEmpty()) << "a folder alone sends nothing";

    QMimeData mixed;
    mixed.setUrls({QUrl::fromLocalFile(one), QUrl::fromLocalFile(dir.filePath("folder")), QUrl("http://x/y.mp4"),
                   QUrl::fromLocalFile(two)});
    EXPECT_TRUE(DropAt(&mixed, 0.0));
    // The number of times a file is asked for is left open; only which files, and in which order,
    // counts.
    library.queried.removeDuplicates();
    EXPECT_EQ((QStringList{one, two}), library.queried) << "only the local files are asked for";
    EXPECT_TRUE(library.importRequests.isEmpty());
    ExpectTimeline({{one, 0, 5}, {two, 0, 7}}, "files in the library land at once");

    const QString three = dir.filePath("three.mp4");
    // The file exists on disk but not yet in the library, so the drop has to ask for an import.
    QFile(three).open(QIODevice::WriteOnly);
    QMimeData later;
    later.setUrls({QUrl::fromLocalFile(three)});
    // 5.5 s is near the border at 5 s. That place has to be kept until the import is done, since
    // the file lands there later.
    EXPECT_TRUE(DropAt(&later, 5.5));
    ASSERT_EQ(1, library.importRequests.size());
    ExpectTimeline({{one, 0, 5}, {two, 0, 7}}, "waiting for the import");
    // The library has to know the file before the finish is reported, because the waiting insert
    // then looks for it.
    library.Add(three, 3.0);
    mgr->slot_OnAllFilesImportFinished(true);
    ExpectTimeline({{one, 0, 5}, {three, 0, 3}, {two, 0, 7}}, "the imported file lands when the insert finishes");
}

// A seeded run of random edits through the entry points the pointer, the
// keys, the buttons and drops use; the track mirrors the timeline after each.
TEST_F(Timeline, RandomEdits)
{
    std::vector<quint32> handles;
    // The clips last 4, 7, 10, 13 and 16 s.
    for (int i = 0; i < 5; ++i)
        handles.push_back(library.Add(QString("/m/r%1.mp4").arg(i), 4.0 + 3 * i));
    // With no picture time from the player, splits cut at the anchor.
    calls.GetCurPicBorderTime = [](qint64&, qint32&) { return false; };
    SetHost();
    // The standard fixes the numbers of mt19937 for a seed. They are reduced with % instead of a
    // library distribution, whose results may differ between platforms.
    std::mt19937 rng(29);
    auto pick = [&rng](int n) { return int(rng() % unsigned(n)); };
    // Goes up to 5 s past the end, so the empty part of the track is hit as well.
    auto anyTime = [&] {
        const double d = line->GetDuration().ToSeconds();
        return (d + 5.0) * double(rng() % 10000) / 10000.0;
    };
    // Holds each clip's address and trimmed length in order, so a move, copy, trim or delete makes
    // it differ from the one taken before the step.
    auto shape = [&] {
        std::vector<std::pair<ISourceDataItem*, double>> out;
        for (ISourceDataItem* clip : line->GetChildItems())
            out.emplace_back(clip, clip->GetTrimDuration().ToSeconds());
        return out;
    };
    int changed = 0;
    for (int step = 0; step < 300; ++step) {
        const auto before = shape();
        const int n = line->ChildItemsCount();
        // Above 14 clips the step is always a delete key, which keeps the track short. Otherwise
        // 0..11 is drawn: a drop has two numbers and 11 goes to the default case.
        const int op = n > 14 ? 7 : pick(12);
        std::string what;
        switch (op) {
        case 0:
        case 1:
            what = "drop";
            DropLibrary({handles[size_t(pick(5))], handles[size_t(pick(5))]}, anyTime());
            break;
        case 2:
            what = "drag";
            if (n)
                Drag(anyTime(), anyTime(), pick(2) ? Qt::ControlModifier : Qt::NoModifier);
            break;
        case 3:
            what = "click";
            Click(anyTime(), pick(3) == 0 ? Qt::ControlModifier : Qt::NoModifier);
            break;
        case 4:
            what = "split";
            // Moves the anchor without a seek. The time may fall on a border or past the last
            // clip, where a split has nothing to cut.
            view->slot_setAnchorPos(anyTime(), false);
            QTest::mouseClick(panel->findChild<QToolButton*>("btnSplit"), Qt::LeftButton);
            break;
        case 5:
            what = "duplicate";
            Key(Qt::Key_D, Qt::ControlModifier);
            break;
        case 6:
            what = "trim";
            // The guard is needed: with no clips, pick(0) would take a remainder by zero.
            if (n) {
                VClipItem* clip = scene->getClipItems()[pick(n)];
                const double s = clip->getClipStartPos().ToSeconds();
                const double e = s + clip->getTrimDuraton().ToSeconds();
                // 0.01 s inside the clip is within its edge zone, provided the zoom is at step 12,
                // where a zone is a quarter second wide.
                const double edge = pick(2) ? s + 0.01 : e - 0.01;
                Zoom(panel.get())->setValue(12);
                // Pulls the edge less than 6 s to either side, often beyond what the source or the
                // shortest length allows.
                Drag(edge, edge + (pick(2) ? 1 : -1) * 6.0 * double(rng() % 100) / 100.0);
            }
            break;
        case 7:
            what = "delete";
            Key(pick(2) ? Qt::Key_Backspace : Qt::Key_Delete);
            break;
        case 8:
            what = "select all";
            Key(Qt::Key_A, Qt::ControlModifier);
            break;
        case 9:
            what = "zoom";
            Zoom(panel.get())->setValue(1 + pick(12));
            break;
        case 10:
            what = "player time";
            panel->slot_mainplayer_playtimechanged(anyTime());
            break;
        default:
            what = "middle drag";
            if (n) {
                const double t = anyTime();
                Hover(t);
                Mouse(QEvent::MouseButtonPress, At(t), Qt::MiddleButton, Qt::MiddleButton);
                Mouse(QEvent::MouseMove, At(t + 5), Qt::NoButton, Qt::MiddleButton);
                Mouse(QEvent::MouseButtonRelease, At(t + 5), Qt::MiddleButton, Qt::NoButton);
            }
            break;
        }
        const std::string label = "step " + std::to_string(step) + " " + what;
        ExpectMirror(label.c_str());
        // Splits may leave short parts; nothing leaves its source.
        for (Fablecut::ISourceDataItem* clip : line->GetChildItems()) {
            ASSERT_GE(clip->GetTrimStartPoint().ToSeconds(), -1e-9) << label;
            ASSERT_LT(clip->GetTrimStartPoint().ToSeconds(), clip->GetTrimEndPoint().ToSeconds()) << label;
            ASSERT_LE(clip->GetTrimEndPoint().ToSeconds(), clip->GetDuration().ToSeconds() + 1e-9) << label;
        }
        // Stops at the first failing step, since later ones would only repeat its damage under
        // other labels.
        if (HasFailure())
            break;
        changed += shape() != before ? 1 : 0;
    }
    // The run must really edit, not only click about.
    EXPECT_GT(changed, 40);
}

// While the timeline plays, the main player lets go of it before each edit
// reaches the project manager (it frees or changes clips the player reads).
TEST_F(Timeline, PlayerLetsGoBeforeEveryEdit)
{
    const quint32 a = library.Add(A, 10.0);
    const quint32 b = library.Add(B, 10.0);
    bool holding = true;
    // Letting go is seen as this signal carrying the timeline itself; the signal with another item
    // does not count.
    QObject::connect(panel.get(), &VTimeLineView::signal_updateAVsouceData, [&](const IDCPlaySourceItem* item) {
        if (item == line)
            holding = false;
    });
    QStringList heldAt;
    const char* current = "";
    // The notice is the moment the edit has reached the manager. If the player has not let go by
    // then, the running edit's name is noted.
    QObject::connect(mgr.get(), &CMProjectMgr::signal_TimelineChanged, [&] {
        if (holding)
            heldAt << current;
    });

    // The edits run in this order on one track, each on what the one before left. The split near 4
    // s, for example, makes the end that the trim then grabs at 3.9 s, within the quarter-second
    // zone of step 12.
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"drop",
         [&] {
             DropLibrary({a, b}, 0.0);
         }},
        {"move", [&] { Drag(15.0, 1.0); }},
        {"copy", [&] { Drag(15.0, 1.0, Qt::ControlModifier); }},
        {"duplicate",
         [&] {
             Click(5.0);
             Key(Qt::Key_D, Qt::ControlModifier);
         }},
        {"split",
         [&] {
             Click(5.0);
             view->slot_setAnchorPos(4.0, false);
             QTest::mouseClick(Button(panel.get(), "btnSplit"), Qt::LeftButton);
         }},
        {"trim end",
         [&] {
             Zoom(panel.get())->setValue(12);
             Drag(3.9, 3.0);
         }},
        {"trim start", [&] { Drag(3.08, 3.6); }},
        {"delete",
         [&] {
             Click(5.0);
             Key(Qt::Key_Backspace);
         }},
        {"clear all", [&] { view->slot_clearAllClips(); }},
    };
    for (const auto& edit : edits) {
        const int before = line->ChildItemsCount();
        const auto shape = Actual();
        // The player takes hold again before each edit, so one edit's letting go cannot cover for
        // the next.
        holding = true;
        current = edit.first;
        edit.second();
        ExpectMirror(edit.first);
        const auto after = Actual();
        bool changed = before != line->ChildItemsCount();
        // Runs only when the number of clips is unchanged, so both lists have the same length and
        // i is valid in each.
        for (size_t i = 0; !changed && i < after.size(); ++i)
            changed = after[i].path != shape[i].path || after[i].trimStart != shape[i].trimStart ||
                      after[i].trimEnd != shape[i].trimEnd;
        EXPECT_TRUE(changed) << edit.first << " changed nothing";
    }
    EXPECT_TRUE(heldAt.isEmpty()) << heldAt.join(", ").toStdString();
}

// The clip editor's settings copied from the edited clip: one page to every
// other clip, or everything to the other selected clips.
TEST_F(Timeline, EditorApply)
{
    for (int i = 0; i < 3; ++i)
        library.Add(QString("/m/%1.mp4").arg(i), 10.0);
    mgr->slot_InsertItemsByIndex({library.items[0].get(), library.items[1].get(), library.items[2].get()}, -1);
    scene->updateClipsTime(false);
    auto clip = [&](int i) { return dynamic_cast<Fablecut::CMediaSourceItem*>(line->getItemByIndex(i)); };
    // Selecting the clip makes it the one being edited, which is the source of both copies below.
    scene->getClipItems()[0]->setSelected(true);
    ASSERT_EQ(clip(0), view->editorClip()->getClipItemSouceData());
    {
        // The values differ from those of a fresh clip, so a copied setting can be told from one
        // that was left alone.
        CClipSettingsChange change;
        change.volume = 0.25;
        change.mute = true;
        change.brightness = 40;
        change.depth = 7;
        change.WriteTo(*(clip(0)));
    }
    QSignalSpy redraws(panel.get(), &VTimeLineView::signal_updateMainPlayerAfterEditor);

    // Emitted on the panel directly, in place of the clip editor's button. The page number picks
    // which group of settings is copied.
    emit panel->signal_editorApplyToAllTimeLineViewClipItems(EDITORPAGE_VOLUME);
    EXPECT_EQ(1, redraws.count());
    for (int i : {1, 2}) {
        EXPECT_DOUBLE_EQ(0.25, clip(i)->GetVolume()) << i;
        EXPECT_TRUE(clip(i)->GetMute()) << i;
        EXPECT_EQ(0, clip(i)->GetBrightness()) << i << ": page 2 copies volume and mute only";
    }
    EXPECT_EQ(40, clip(0)->GetBrightness()) << "the edited clip stays as it is";

    // Adds to the selection. The first clip stays selected and stays the edited one, so the third
    // is the only other selected clip.
    scene->getClipItems()[2]->setSelected(true);
    emit panel->signal_editorApplayToCurSelectedClips();
    EXPECT_EQ(40, clip(2)->GetBrightness());
    EXPECT_EQ(clip(0)->Get3DEffectDepth(), clip(2)->Get3DEffectDepth());
    EXPECT_EQ(0, clip(1)->GetBrightness()) << "not selected";
}

// The track follows the project manager's change notice: an edit by the
// pointer, the keys or the buttons re-reads the timeline once when it changed
// something and not at all when it was refused, and changes made past the
// track (by the manager's other callers) reach it as well.
TEST_F(Timeline, TrackFollowsTheChangeNotice)
{
    library.Add(A, 10.0);
    library.Add(B, 10.0);
    library.Add(C, 10.0);
    calls.GetCurPicBorderTime = [](qint64&, qint32&) { return false; };
    SetHost();
    QSignalSpy changes(mgr.get(), &CMProjectMgr::signal_TimelineChanged);
    // Counts the track's re-reads apart from the manager's notices, so a second re-read for one
    // edit shows even if the notice came once.
    QSignalSpy rereads(scene, &VTrackScene::signal_timeLineSourceDataItemUpdated);
    // The one number stands for both counts: 1 for an edit that changed something, 0 for one that
    // was refused.
    struct Row
    {
        const char* what;
        std::function<void()> edit;
        int changes; // notices (and re-reads of the track)
        std::vector<Expect> after;
    };
    const Row rows[] = {
        {"clips inserted past the track",
         [&] {
             // No updateClipsTime follows here, unlike in the other tests' setup: the notice alone
             // has to bring the clips to the track.
             mgr->slot_InsertItemsByIndex({library.items[0].get(), library.items[1].get(), library.items[2].get()});
         },
         1,
         {{A, 0, 10}, {B, 0, 10}, {C, 0, 10}}},
        {"a clip dragged to the front", [&] { Drag(15.0, 1.0); }, 1, {{B, 0, 10}, {A, 0, 10}, {C, 0, 10}}},
        {"a clip dragged onto its own place", [&] { Drag(15.0, 11.0); }, 0, {{B, 0, 10}, {A, 0, 10}, {C, 0, 10}}},
        {"a clip dragged to no border", [&] { Drag(15.0, 25.0); }, 0, {{B, 0, 10}, {A, 0, 10}, {C, 0, 10}}},
        {"split by the button",
         [&] {
             // The anchor becomes 25.01 s and C starts at 20 s, so without a picture time the cut
             // is 5.01 s into C.
             Goto(panel.get(), "00:00:25");
             QTest::mouseClick(Button(panel.get(), "btnSplit"), Qt::LeftButton);
         },
         1,
         {{B, 0, 10}, {A, 0, 10}, {C, 0, 5.01}, {C, 5.01, 10}}},
        {"split at a clip border",
         [&] {
             // 9.990 s and the anchor's added 0.01 s make exactly 10 s, the border between B and
             // A, where there is nothing to cut.
             Goto(panel.get(), "00:00:09.990");
             QTest::mouseClick(Button(panel.get(), "btnSplit"), Qt::LeftButton);
         },
         0,
         {{B, 0, 10}, {A, 0, 10}, {C, 0, 5.01}, {C, 5.01, 10}}},
        {"a clip deleted by its key",
         [&] {
             Click(5.0);
             Key(Qt::Key_Delete);
         },
         1,
         {{A, 0, 10}, {C, 0, 5.01}, {C, 5.01, 10}}},
        {"clips deleted past the track", [&] { mgr->slot_DeleteItemsByFullPath(C); }, 1, {{A, 0, 10}}},
    };
    // The rows build on each other. The last one removes both parts of C by their common path and
    // still gives a single notice.
    for (const Row& row : rows) {
        changes.clear();
        rereads.clear();
        row.edit();
        EXPECT_EQ(row.changes, changes.count()) << row.what;
        EXPECT_EQ(row.changes, rereads.count()) << row.what << ": the track re-reads only after a change";
        ExpectTimeline(row.after, row.what);
    }
}

// Clips whose files vanished stay with their edits, drawn as missing, and
// are named once in a message; they come back with their files.
TEST_F(Timeline, ClipsWhoseFilesVanishedStayAndAreNamed)
{
    const quint32 a = library.Add(A, 10.0);
    const quint32 b = library.Add(B, 10.0);
    // B goes in twice, to show that both of its clips are marked while the message names the file
    // once.
    DropLibrary({a, b, b}, 0.0);
    ASSERT_EQ(3, line->ChildItemsCount());
    // Watches for half a second, 25 times 20 ms, and does not stop at the first message, so a
    // second one would be counted too.
    auto told = [] {
        QStringList texts;
        for (int i = 0; i < 25; ++i) {
            QTest::qWait(20);
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible() && w->objectName() == "vanishedClipsMessageBox") {
                    if (auto* caption = w->findChild<QLabel*>("lblCaption"))
                        texts << caption->text();
                    // Closes the box, so the next round does not read the same message again.
                    static_cast<QDialog*>(w)->accept();
                }
        }
        return texts;
    };
    // Gives one name per marked clip, so a file used twice appears twice.
    auto missingClips = [&] {
        QStringList names;
        for (VClipItem* clip : scene->getClipItems())
            if (clip->isSourceMissing())
                names << QFileInfo(scene->getSourceDataItemPathByClipItem(clip)).fileName();
        return names;
    };
    panel->slot_setMissingFiles({"/m/never-on-the-timeline.mp4"});
    EXPECT_TRUE(told().isEmpty());
    // On Windows this path has backslashes while the clip's has slashes; the two must still be
    // taken for the same file.
    panel->slot_setMissingFiles({"/m/never-on-the-timeline.mp4", QDir::toNativeSeparators(B)});
    EXPECT_EQ(3, line->ChildItemsCount()) << "no clip leaves the timeline";
    EXPECT_EQ((QStringList{"b.mp4", "b.mp4"}), missingClips());
    const QStringList texts = told();
    ASSERT_EQ(1, texts.size()) << "one message, only for the clips that went missing";
    // Counts the name within the text, because two missing clips share this file.
    EXPECT_EQ(1, texts[0].count("b.mp4")) << texts[0].toStdString();
    EXPECT_FALSE(texts[0].contains("a.mp4")) << texts[0].toStdString();
    // The same list again tells nothing new; the file back clears the marks.
    panel->slot_setMissingFiles({"/m/never-on-the-timeline.mp4", QDir::toNativeSeparators(B)});
    EXPECT_TRUE(told().isEmpty());
    panel->slot_setMissingFiles({});
    // An empty list means no file is missing any more, so the marks go while the clips themselves
    // were there all along.
    EXPECT_TRUE(missingClips().isEmpty());
    EXPECT_EQ(3, line->ChildItemsCount());
}
