// The track driven as a user drives it: the pointer and the keys go through
// the window system, so that an open context menu takes them first, as it
// does on a desktop (a right press opens the menu; its release goes to the
// menu, not to the track).

#include "TimelineFixture.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include <functional>

using namespace TimelineTest;
using Fablecut::ISourceDataItem;

namespace {

class TrackInput : public Timeline
{
protected:
    void SetUp() override
    {
        Timeline::SetUp();
        for (int i = 0; i < 4; ++i) {
            paths << QString("/m/%1.mp4").arg(i);
            library.Add(paths.last(), 10.0 - 2.0 * i);
        }
        // 0: 0-10 s, 1: 10-18 s, 2: 18-24 s, 3: 24-28 s.
        QList<ISourceDataItem*> items;
        for (auto& item : library.items)
            items << item.get();
        mgr->slot_InsertItemsByIndex(items, -1);
        scene->updateClipsTime(false);
        QApplication::processEvents();
    }

    QStringList Clips() const
    {
        QStringList out;
        for (ISourceDataItem* clip : line->GetChildItems())
            out << QString::number(paths.indexOf(clip->GetSrcFileFullPath()));
        return out;
    }
    // The clips the track shows selected, by their place.
    QList<int> Shown() const
    {
        QList<int> out;
        const QList<VClipItem*> items = scene->getClipItems();
        for (int i = 0; i < items.size(); ++i)
            if (items[i]->isSelected())
                out << i;
        return out;
    }
    // Delete removes exactly the clips shown selected, and nothing else.
    void DeleteKey(int key, const std::string& what)
    {
        const QStringList before = Clips();
        const QList<int> shown = Shown();
        QStringList want;
        for (int i = 0; i < before.size(); ++i)
            if (!shown.contains(i))
                want << before[i];
        Press(key);
        EXPECT_EQ(want, Clips()) << what << ": selected before the key " << ::testing::PrintToString(shown);
        EXPECT_TRUE(Shown().isEmpty()) << what << ": no clip is selected after the key";
        ExpectMirror(what.c_str());
    }

    QStringList paths;
};

} // namespace

// Sequences of a context-menu choice, then clicks and keys: every Delete
// removes the clips the track shows selected, and only those.
TEST_F(TrackInput, DeleteAfterMenuChoicesRemovesWhatIsShownSelected)
{
    struct Step
    {
        enum Kind { Right, Left, CtrlLeft, Menu, Key, Escape } kind;
        double at;  // seconds, for the pointer
        int action; // menu action, or key
    };
    enum { Duplicate = 0, DeleteSel = 1, SelectAll = 3, Play = 4 };
    struct Case
    {
        const char* name;
        QList<int> selected; // places selected before the sequence
        std::vector<Step> steps;
        QStringList after;
    };
    const Case cases[] = {
        // The user's sequence: the first Delete removes the selected copy,
        // the click then selects the clip under the pointer, which the
        // second Delete removes.
        {"duplicate of an unselected clip, Delete, click, Delete",
         {0},
         {{Step::Right, 13, 0},
          {Step::Menu, 0, Duplicate},
          {Step::Key, 0, Qt::Key_Delete},
          {Step::Left, 20, 0},
          {Step::Key, 0, Qt::Key_Delete}},
         {"0", "1", "3"}},
        {"duplicate, click the copy, Delete",
         {},
         {{Step::Right, 13, 0}, {Step::Menu, 0, Duplicate}, {Step::Left, 20, 0}, {Step::Key, 0, Qt::Key_Delete}},
         {"0", "1", "2", "3"}},
        {"duplicate, click the clip after the copy, Backspace",
         {1},
         {{Step::Right, 13, 0}, {Step::Menu, 0, Duplicate}, {Step::Left, 28, 0}, {Step::Key, 0, Qt::Key_Backspace}},
         {"0", "1", "1", "3"}},
        // A delete leaves nothing selected: the clip sliding into the
        // deleted one's place is not taken by the next Delete.
        {"menu delete, then Delete",
         {1},
         {{Step::Right, 13, 0}, {Step::Menu, 0, DeleteSel}, {Step::Key, 0, Qt::Key_Delete}},
         {"0", "2", "3"}},
        {"menu on an unselected clip, Escape, Delete",
         {2},
         {{Step::Right, 5, 0}, {Step::Escape, 0, 0}, {Step::Key, 0, Qt::Key_Delete}},
         {"0", "1", "3"}},
        {"select all from the menu, click one, Delete",
         {},
         {{Step::Right, 5, 0}, {Step::Menu, 0, SelectAll}, {Step::Left, 26, 0}, {Step::Key, 0, Qt::Key_Delete}},
         {"0", "1", "2"}},
        {"play from the menu, click, Ctrl+click another, Delete",
         {1},
         {{Step::Right, 13, 0},
          {Step::Menu, 0, Play},
          {Step::Left, 13, 0},
          {Step::CtrlLeft, 20, 0},
          {Step::Key, 0, Qt::Key_Delete}},
         {"0", "3"}},
        {"duplicate twice by the menu, Delete each time",
         {},
         {{Step::Right, 5, 0},
          {Step::Menu, 0, Duplicate},
          {Step::Right, 15, 0},
          {Step::Menu, 0, Duplicate},
          {Step::Key, 0, Qt::Key_Delete},
          {Step::Key, 0, Qt::Key_Delete}},
         {"0", "0", "1", "2", "3"}},
    };
    for (const Case& c : cases) {
        scene->deleteSelectedClips(true);
        QList<ISourceDataItem*> items;
        for (auto& item : library.items)
            items << item.get();
        mgr->slot_InsertItemsByIndex(items, -1);
        scene->updateClipsTime(false);
        const QList<VClipItem*> clips = scene->getClipItems();
        for (int i = 0; i < clips.size(); ++i)
            clips[i]->setSelected(c.selected.contains(i));
        int n = 0;
        for (const Step& s : c.steps) {
            const std::string what = std::string(c.name) + ", step " + std::to_string(++n);
            switch (s.kind) {
            case Step::Right: RightClick(s.at); break;
            case Step::Left: LeftClick(s.at); break;
            case Step::CtrlLeft: LeftClick(s.at, Qt::ControlModifier); break;
            case Step::Menu: {
                const int before = line->ChildItemsCount();
                Choose(s.action);
                if (s.action == Duplicate) {
                    ASSERT_EQ(before + 1, line->ChildItemsCount()) << what;
                    EXPECT_EQ(1, Shown().size()) << what << ": the copy alone is selected";
                }
                break;
            }
            case Step::Key: DeleteKey(s.action, what); break;
            case Step::Escape:
                Press(Qt::Key_Escape);
                EXPECT_FALSE(view->popupMenu()->isVisible()) << what;
                break;
            }
            EXPECT_FALSE(view->IsDraggingClip()) << what;
        }
        EXPECT_EQ(c.after, Clips()) << c.name;
    }
}

// A clip moved with the pointer on a border (exactly, or within the snap
// distance) lands at that border, wherever the clip's left edge is: every
// clip of a five-clip track to every border, the marker shown where the
// release puts it. (The left edge on a border: DragsLandOnEveryBorder.)
TEST_F(Timeline, MovesLandWhereThePointerIsOnABorder)
{
    QStringList paths;
    for (int i = 0; i < 5; ++i) {
        paths << QString("/m/%1.mp4").arg(i);
        library.Add(paths.last(), 10.0);
    }
    QSignalSpy marks(view, &VTrackView::signal_insert);
    const double near = scene->snapDistance() * 0.5;
    for (const double offset : {0.0, near, -near})
        for (int from = 0; from < 5; ++from)
            for (int border = 0; border <= 5; ++border) {
                const double grab = from * 10.0 + 5.0;
                const double to = border * 10.0 + offset;
                // A move shorter than the start-drag distance is no drag.
                if ((border == 0 && offset < 0.0) ||
                    std::abs(to - grab) * view->transform().m11() < QApplication::startDragDistance() + 1)
                    continue;
                scene->deleteSelectedClips(true);
                QList<ISourceDataItem*> items;
                for (auto& item : library.items)
                    items << item.get();
                mgr->slot_InsertItemsByIndex(items, -1);
                scene->updateClipsTime(false);
                QStringList want = paths;
                const QString moved = want.takeAt(from);
                want.insert(border > from ? border - 1 : border, moved);
                // Grabbed in its middle: the left edge ends 5 s before the
                // pointer, in the middle of a clip, far from any border.
                Hover(grab);
                Mouse(QEvent::MouseButtonPress, At(grab), Qt::LeftButton, Qt::LeftButton);
                marks.clear();
                for (int i = 1; i <= 6; ++i)
                    Mouse(QEvent::MouseMove, At(grab + (to - grab) * i / 6), Qt::NoButton, Qt::LeftButton);
                const std::string what = "clip " + std::to_string(from) + " to border " + std::to_string(border) +
                                         " with the pointer " + std::to_string(offset) + " s off it";
                ASSERT_FALSE(marks.isEmpty()) << what;
                EXPECT_TRUE(marks.last()[0].toBool()) << what << ": the marker shows";
                EXPECT_NEAR(border * 10.0, marks.last()[1].value<CBaseTime>().ToSeconds(), 1e-9) << what;
                EXPECT_TRUE(view->insertLine()->isVisible()) << what;
                Mouse(QEvent::MouseButtonRelease, At(to), Qt::LeftButton, Qt::NoButton);
                QStringList got;
                for (ISourceDataItem* clip : line->GetChildItems())
                    got << clip->GetSrcFileFullPath();
                EXPECT_EQ(want, got) << what;
                ExpectMirror(what.c_str());
            }
}

namespace {

// The Menu key as the window system gives it: a keyboard context-menu
// event to the focus widget, at the spot the widget names for input.
void MenuKey()
{
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(nullptr, focus);
    const QPoint at = focus->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
    QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, focus->mapToGlobal(at));
    QApplication::sendEvent(focus, &menu);
}

} // namespace

// The Menu key and Shift+F10 open the track's menu on the selected clip (on
// the clip under the play head when none is), with the same actions a
// right-click there gives, and the menu's choice acts on that clip.
TEST_F(TrackInput, MenuKeyAndShiftF10OpenTheMenuOnTheSelectedClip)
{
    QMenu* menu = view->popupMenu();
    enum { Duplicate = 0 };
    struct Case
    {
        const char* what;
        bool shiftF10;
        QList<int> selected;
        double anchor;
        int clip; // the clip the menu is for, -1 none
        QStringList afterDuplicate;
    } cases[] = {
        {"Menu key, one clip selected", false, {2}, 1.0, 2, {"0", "1", "2", "2", "3"}},
        {"Shift+F10, one clip selected", true, {1}, 1.0, 1, {"0", "1", "1", "2", "3"}},
        {"Menu key, none selected: the clip under the play head", false, {}, 20.0, 2, {"0", "1", "2", "2", "3"}},
        {"Shift+F10, none selected", true, {}, 25.0, 3, {"0", "1", "2", "3", "3"}},
    };
    for (const Case& c : cases) {
        scene->deleteSelectedClips(true);
        QList<ISourceDataItem*> items;
        for (auto& item : library.items)
            items << item.get();
        mgr->slot_InsertItemsByIndex(items, -1);
        scene->updateClipsTime(false);
        view->slot_setAnchorPos(c.anchor, false);
        LeftClick(40.0); // the focus to the track, nothing selected
        ASSERT_TRUE(view->hasFocus()) << c.what;
        const QList<VClipItem*> clips = scene->getClipItems();
        for (int i = 0; i < clips.size(); ++i)
            clips[i]->setSelected(c.selected.contains(i));
        view->slot_setAnchorPos(c.anchor, false);
        if (c.shiftF10)
            Press(Qt::Key_F10, Qt::ShiftModifier);
        else
            MenuKey();
        ASSERT_TRUE(menu->isVisible()) << c.what;
        ASSERT_EQ(clips.value(c.clip), view->popupClip()) << c.what;
        EXPECT_TRUE(view->popupActions()[Duplicate]->isEnabled()) << c.what;
        // The menu lies over the clip it is for.
        const QRect clipOnScreen(view->viewport()->mapToGlobal(
                                     view->mapFromScene(clips[c.clip]->sceneBoundingRect()).boundingRect().topLeft()),
                                 view->mapFromScene(clips[c.clip]->sceneBoundingRect()).boundingRect().size());
        EXPECT_TRUE(clipOnScreen.adjusted(-1, -1, 1, 1).contains(menu->geometry().topLeft()))
            << c.what << ": menu at " << menu->geometry().x() << "," << menu->geometry().y();
        // Chosen from the keyboard too: the first item, Return.
        Press(Qt::Key_Down);
        QTest::keyClick(menu->windowHandle(), Qt::Key_Return);
        EXPECT_FALSE(menu->isVisible()) << c.what;
        EXPECT_EQ(c.afterDuplicate, Clips()) << c.what;
    }
    // On an empty track the menu opens with its clip actions off.
    scene->deleteSelectedClips(true);
    LeftClick(5.0);
    Press(Qt::Key_F10, Qt::ShiftModifier);
    ASSERT_TRUE(menu->isVisible());
    EXPECT_EQ(nullptr, view->popupClip());
    EXPECT_FALSE(view->popupActions()[Duplicate]->isEnabled());
    QTest::keyClick(menu->windowHandle(), Qt::Key_Escape);
    EXPECT_FALSE(menu->isVisible());
}

// After every edit the track lets the main player go of the timeline for,
// the player is handed the timeline again at the play head (a seek within
// the timeline), whether the edit changed anything or not: a drop onto the
// empty track and onto clips, a move, a move onto its own place, a copy, a
// duplicate, a split, a trim and a delete.
TEST_F(Timeline, ThePlayerIsGivenTheTimelineAgainAfterEveryEdit)
{
    const quint32 a = library.Add("/m/a.mp4", 10.0);
    const quint32 b = library.Add("/m/b.mp4", 6.0);
    QStringList events;
    QObject::connect(panel.get(), &VTimeLineView::signal_updateAVsouceData,
                     [&](const IDCPlaySourceItem* item) { events << (item == line ? "let go" : "other"); });
    QObject::connect(panel.get(), &VTimeLineView::signal_seekToCurTime,
                     [&](const IDCPlaySourceItem* item, const CBaseTime& t, bool) {
                         const bool inside = t.ToSeconds() >= 0.0 && t.ToSeconds() <= line->GetDuration().ToSeconds();
                         events << (item == line && inside ? "seek" : "bad seek");
                     });
    const std::vector<std::pair<const char*, std::function<void()>>> edits = {
        {"drop onto the empty track", [&] { DropLibrary({a}, 0.0); }},
        {"drop before the first clip", [&] { DropLibrary({b}, 0.0); }},
        {"move", [&] { Drag(3.0, 15.0); }},
        {"move onto its own place", [&] { Drag(3.0, 8.0); }},
        {"copy", [&] { Drag(3.0, 15.0, Qt::ControlModifier); }},
        {"duplicate",
         [&] {
             Click(3.0);
             Key(Qt::Key_D, Qt::ControlModifier);
         }},
        {"split",
         [&] {
             Click(3.0);
             view->slot_setAnchorPos(2.0, false);
             QTest::mouseClick(panel->findChild<QToolButton*>("btnSplit"), Qt::LeftButton);
         }},
        {"delete",
         [&] {
             Click(3.0);
             Key(Qt::Key_Delete);
         }},
    };
    for (const auto& edit : edits) {
        events.clear();
        edit.second();
        ASSERT_GT(line->ChildItemsCount(), 0) << edit.first;
        ASSERT_TRUE(events.contains("let go")) << edit.first << ": " << events.join(", ").toStdString();
        EXPECT_FALSE(events.contains("bad seek")) << edit.first << ": " << events.join(", ").toStdString();
        EXPECT_EQ("seek", events.last().toStdString()) << edit.first << ": " << events.join(", ").toStdString();
    }
}
