// The output task list on real widgets: the header with the timeline's first
// clip, names and ordinals of added rows, the current row, check boxes and
// the select-all box, renaming, and a language change before an add.

#include "../MainPages/GuiTestApp.h"
#include "../../EventLoopWait.h"

#include "AppConfigure/CAppFixedInfo.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "ProjectData/cmediasourceitem.h"
#include "OutputTask/cmmoutputtask.h"
#include "ProjectData/ctimelineitem.h"
#include "OutputTask/vmoutputtaskitem.h"
#include "OutputTask/vmoutputtaskmgr.h"
#include "OutputTask/vmoutputtasknameedt.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QContextMenuEvent>
#include <QMenu>
#include <QWindow>
#include <QPushButton>
#include <QTimer>
#include <QTranslator>
#include <QCoreApplication>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Must come first in each test, since widgets need the application object. The static makes the
// set-up run once, however many tests call it.
void Prepare()
{
    static bool once = [] {
        GuiTest::App("test_vmoutputtaskmgr");
        CAppFixedInfo::GetInstance()->ReadInfos();
        CAppVariableInfo::GetInstance()->ReadInfos();
        CAppVariableInfo::GetInstance()->InitInfos();
        return true;
    }();
    (void)once;
}

// The timeline places a copy of the clip; the test's own goes at once.
bool AppendClip(CTimelineItem& timeline, const QString& name, QColor colour = Qt::red)
{
    // The clip is given back with Free(), not delete, and whether or not it was placed; that is
    // why the result is kept in a variable first. The one-colour thumbnail lets a test tell by a
    // single pixel whose picture is shown.
    auto* clip = new Fablecut::CMediaSourceItem;
    clip->setName(name);
    QImage thumb(160, 90, QImage::Format_RGB32);
    thumb.fill(colour);
    clip->SetThumbnailPic(thumb);
    const bool placed = timeline.AppendItem(clip);
    clip->Free();
    return placed;
}

QString HeaderName(VMOutPutTaskMgr& list)
{
    return list.findChild<QLabel*>("lblOuPuMgrName")->text();
}

// Answers the program's message boxes as the user would: records the
// question, ticks "Do not show this message again." when asked to, and
// clicks the given button.
class Answerer
{
public:
    // A message box runs its own event loop and holds up the code that opened it, so the answer
    // has to come from a timer firing inside that loop. Create the object before the call that
    // asks; it stops answering when it goes out of scope, because the timer is its member.
    explicit Answerer(QDialogButtonBox::StandardButton answer, bool dontAskAgain = false)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [this, answer, dontAskAgain] {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                // The box is recognised by its class name at run time, so its header isn't needed
                // here. Hidden boxes are passed over, so one that was answered but not yet deleted
                // isn't counted again.
                if (!w->isVisible() || !w->inherits("VRichMessageBox"))
                    continue;
                auto* caption = w->findChild<QLabel*>("lblCaption");
                // A box without a caption still adds an empty string, so the size of texts equals
                // the number of boxes answered.
                texts << (caption ? caption->text() : QString());
                // A check box that exists but is hidden within the box is not recorded, so
                // checkBoxTexts tells what the user could really see.
                if (auto* box = w->findChild<QCheckBox*>(); box && box->isVisibleTo(w)) {
                    checkBoxTexts << box->text();
                    if (dontAskAgain)
                        box->setChecked(true);
                }
                w->findChild<QDialogButtonBox*>()->button(answer)->click();
            }
        });
        m_timer.start();
    }
    QStringList texts;
    QStringList checkBoxTexts;

private:
    QTimer m_timer;
};

// Ticking "Do not show this message again." is kept in the settings singleton, which outlives the
// test. Tests that count questions call this first, and the one that ticks the box calls it again
// at its end.
void AskAgain()
{
    CAppVariableInfo::GetInstance()->SetInfoValue("DeleteOutputTaskOption", true);
}

// Gives the numbers as shown, in the order of taskItems(), so a gap or a wrong order after a
// deletion is seen directly.
QStringList Ordinals(VMOutPutTaskMgr& list)
{
    QStringList out;
    for (VMOutputTaskItem* row : list.taskItems())
        out << row->findChild<QLabel*>("lblNumericalOrder")->text();
    return out;
}

} // namespace

TEST(OutputTaskList, FormKeepsEveryObjectName)
{
    Prepare();
    VMOutPutTaskMgr list;
    // The other tests find their widgets by these names, so renaming one in the form would make
    // their findChild calls return null.
    for (const char* name : {"frmOutputTaskMgr", "ckbxOutPutTaskLst", "lblOutPutMgrPic", "lblOuPuMgrName",
                             "btnAddOutPutTask", "btnStartCheckedTaskLst", "btnDelOutPutTask", "scrollArea",
                             "scrollAreaWidgetContents", "frmOutputTaskItemList"})
        EXPECT_NE(list.findChild<QWidget*>(name), nullptr) << name;
    EXPECT_EQ(list.objectName(), "VMOutPutTaskMgr");
    // With Ignored the frame's size hint plays no part in its width, so long contents can't force
    // the list wider.
    EXPECT_EQ(list.findChild<QFrame*>("frmOutputTaskMgr")->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
    // Both buttons act on ticked rows, and a new list has none.
    EXPECT_FALSE(list.findChild<QToolButton*>("btnDelOutPutTask")->isEnabled());
    EXPECT_FALSE(list.findChild<QToolButton*>("btnStartCheckedTaskLst")->isEnabled());
}

TEST(OutputTaskList, HeaderFollowsTheFirstClip)
{
    Prepare();
    VMOutPutTaskMgr list;
    EXPECT_EQ(HeaderName(list), "No media source for conversion");
    EXPECT_FALSE(list.findChild<QToolButton*>("btnAddOutPutTask")->isEnabled());
    EXPECT_FALSE(list.findChild<QCheckBox*>("ckbxOutPutTaskLst")->isEnabled());

    CTimelineItem timeline;
    // A timeline that is set but empty must look the same as no timeline at all. Changes to the
    // timeline are followed by an explicit updateOutputMgrWidget() in these tests.
    list.setTimeLineItem(&timeline);
    list.updateOutputMgrWidget();
    EXPECT_EQ(HeaderName(list), "No media source for conversion");

    // The first clip is blue and the second takes the default red, so the pixel checked below
    // shows which clip gave the picture.
    ASSERT_TRUE(AppendClip(timeline, "Beach", Qt::blue));
    ASSERT_TRUE(AppendClip(timeline, "Second"));
    list.updateOutputMgrWidget();
    EXPECT_EQ(HeaderName(list), "Beach");
    EXPECT_TRUE(list.findChild<QToolButton*>("btnAddOutPutTask")->isEnabled());
    const QPixmap pic = list.findChild<QLabel*>("lblOutPutMgrPic")->pixmap(Qt::ReturnByValue);
    ASSERT_FALSE(pic.isNull());
    // A 160x90 thumbnail kept in proportion would be 48x27, yet the label's picture must be
    // exactly 48x32. The point (10, 10) lies inside the thumbnail whether it is stretched or
    // padded.
    EXPECT_EQ(pic.size(), QSize(48, 32));
    EXPECT_EQ(pic.toImage().pixelColor(10, 10), QColor(Qt::blue));
}

TEST(OutputTaskList, AddedRowsAreNamedNumberedAndCurrent)
{
    Prepare();
    CTimelineItem timeline;
    ASSERT_TRUE(AppendClip(timeline, "Trip 2012"));
    VMOutPutTaskMgr list;
    list.setTimeLineItem(&timeline);
    list.updateOutputMgrWidget();

    auto* add = list.findChild<QToolButton*>("btnAddOutPutTask");
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(add, Qt::LeftButton);
    const QList<VMOutputTaskItem*> rows = list.taskItems();
    ASSERT_EQ(rows.size(), 3);
    // The first task takes the clip's bare name and later ones a suffix, which is therefore one
    // less than the row number: row 3 is "Trip 2012_2".
    const char* names[] = {"Trip 2012", "Trip 2012_1", "Trip 2012_2"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(rows[i]->getMOutputTask()->GetTaskDstName().toStdString(), names[i]);
        EXPECT_EQ(rows[i]->findChild<QLabel*>("lblNumericalOrder")->text(), QString::number(i + 1));
    }
    EXPECT_EQ(list.selectedTaskItem(), rows[2]);
    // isChecked() on a row means that it is the current one; the tick in its check box is a
    // separate state, read with isOutputTaskItemChecked().
    EXPECT_TRUE(rows[2]->isChecked());
    EXPECT_FALSE(rows[0]->isChecked());
    EXPECT_EQ(list.taskNameRegister().size(), 3);
    EXPECT_EQ(list.runningTaskCount(), 0);
    EXPECT_EQ(list.getOutputTaskCount(), 0) << "tasks never started leave nothing for the quit question";

    // Clicking a row makes it current through the button group.
    QTest::mouseClick(rows[0], Qt::LeftButton, {}, QPoint(rows[0]->width() - 5, 5));
    // The list's selection and the rows' own state have to move together: the clicked row gains
    // the mark and the former one loses it.
    EXPECT_EQ(list.selectedTaskItem(), rows[0]);
    EXPECT_TRUE(rows[0]->isChecked());
    EXPECT_FALSE(rows[2]->isChecked());

    // Deleting the second renumbers the rest.
    list.removeTaskItem(rows[1]);
    // The rows are asked for again because the earlier copy still holds the pointer of the removed
    // one.
    ASSERT_EQ(list.taskItems().size(), 2);
    EXPECT_EQ(list.taskItems()[1]->findChild<QLabel*>("lblNumericalOrder")->text(), "2");
    // The name must leave the register with its row, or it would stay taken.
    EXPECT_FALSE(list.taskNameRegister().contains("Trip 2012_1"));
}

TEST(OutputTaskList, ClipNameWithSlashBecomesAFileName)
{
    Prepare();
    CTimelineItem timeline;
    ASSERT_TRUE(AppendClip(timeline, "AC/DC"));
    VMOutPutTaskMgr list;
    list.setTimeLineItem(&timeline);
    list.updateOutputMgrWidget();
    // A slash would split the name into a folder and a file, so it is replaced and the name stays
    // in one piece.
    EXPECT_EQ(list.addOutputTask()->getMOutputTask()->GetTaskDstName().toStdString(), "AC_DC");
}

TEST(OutputTaskList, CheckBoxesAndSelectAll)
{
    Prepare();
    CTimelineItem timeline;
    ASSERT_TRUE(AppendClip(timeline, "Clip"));
    VMOutPutTaskMgr list;
    list.setTimeLineItem(&timeline);
    list.updateOutputMgrWidget();
    VMOutputTaskItem* a = list.addOutputTask();
    VMOutputTaskItem* b = list.addOutputTask();
    auto* all = list.findChild<QCheckBox*>("ckbxOutPutTaskLst");
    auto* del = list.findChild<QToolButton*>("btnDelOutPutTask");
    auto* start = list.findChild<QToolButton*>("btnStartCheckedTaskLst");

    // One ticked row is enough to enable both buttons, while the select-all box waits until no row
    // is left unticked.
    a->setOutputTaskItemChecked(true);
    EXPECT_TRUE(del->isEnabled());
    EXPECT_TRUE(start->isEnabled());
    EXPECT_FALSE(all->isChecked());
    b->setOutputTaskItemChecked(true);
    EXPECT_TRUE(all->isChecked());
    EXPECT_EQ(list.checkedTaskItems(), (QList<VMOutputTaskItem*>{a, b}));

    // Here the select-all box is cleared by the program and not by the user. If that were handled
    // like a user's click, it would untick the other row as well.
    b->setOutputTaskItemChecked(false);
    EXPECT_FALSE(all->isChecked());
    EXPECT_TRUE(a->isOutputTaskItemChecked()) << "unticking one row leaves the others";

    all->setChecked(true);
    EXPECT_TRUE(a->isOutputTaskItemChecked());
    EXPECT_TRUE(b->isOutputTaskItemChecked());
    // A new row unticks the select-all box silently: the others stay ticked.
    VMOutputTaskItem* c = list.addOutputTask();
    EXPECT_FALSE(all->isChecked());
    EXPECT_TRUE(a->isOutputTaskItemChecked());
    EXPECT_FALSE(c->isOutputTaskItemChecked());

    // Adding the row left the box unticked, and setChecked(false) on an unticked box emits
    // nothing. It is ticked first so that clearing it is a real change that reaches the rows.
    all->setChecked(true);
    all->setChecked(false);
    for (VMOutputTaskItem* row : list.taskItems())
        EXPECT_FALSE(row->isOutputTaskItemChecked());
    EXPECT_FALSE(del->isEnabled());
    EXPECT_FALSE(start->isEnabled());
}

TEST(OutputTaskList, RenameKeepsNamesApart)
{
    Prepare();
    CTimelineItem timeline;
    ASSERT_TRUE(AppendClip(timeline, "Clip"));
    VMOutPutTaskMgr list;
    list.setTimeLineItem(&timeline);
    list.updateOutputMgrWidget();
    VMOutputTaskItem* a = list.addOutputTask();
    VMOutputTaskItem* b = list.addOutputTask();
    ASSERT_EQ(b->getMOutputTask()->GetTaskDstName(), "Clip_1");

    auto* edit = b->findChild<VMOutputTaskNameEdt*>("ledtOutputItemName");
    b->renameOutputTask();
    edit->setText("Clip");
    // Emitting the signal stands for the user ending the edit. "Clip" belongs to the first row, so
    // the second must still be "Clip_1" afterwards.
    emit edit->signal_reNameTaskItemFinished();
    EXPECT_EQ(b->getMOutputTask()->GetTaskDstName().toStdString(), "Clip_1");

    // Renaming a row to the name it already has must not count as a clash with itself, which would
    // give it a needless suffix.
    a->renameOutputTask();
    a->findChild<VMOutputTaskNameEdt*>("ledtOutputItemName")->setText("Clip");
    emit a->findChild<VMOutputTaskNameEdt*>("ledtOutputItemName")->signal_reNameTaskItemFinished();
    EXPECT_EQ(a->getMOutputTask()->GetTaskDstName().toStdString(), "Clip");
    QStringList reg = list.taskNameRegister();
    // Sorted because the register's order doesn't matter here. Exactly two entries show that the
    // renames left no old name behind and added none twice.
    reg.sort();
    EXPECT_EQ(reg, (QStringList{"Clip", "Clip_1"}));
}

TEST(OutputTaskList, LanguageChangeThenAddKeepsTheClipsName)
{
    Prepare();
    CTimelineItem timeline;
    ASSERT_TRUE(AppendClip(timeline, "Harbour"));
    VMOutPutTaskMgr list;
    list.setTimeLineItem(&timeline);
    list.updateOutputMgrWidget();
    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers at once, so the checks can follow without running the event loop.
    QCoreApplication::sendEvent(&list, &change);
    EXPECT_EQ(HeaderName(list), "Harbour");
    EXPECT_FALSE(list.findChild<QLabel*>("lblOutPutMgrPic")->pixmap(Qt::ReturnByValue).isNull());
    // New tasks are named after the clip, so the name must survive the language change and not
    // give way to the header's default text.
    EXPECT_EQ(list.addOutputTask()->getMOutputTask()->GetTaskDstName().toStdString(), "Harbour");
}

TEST(OutputTaskList, DeletingAsksAndPicksTheNextRow)
{
    Prepare();
    CTimelineItem timeline;
    ASSERT_TRUE(AppendClip(timeline, "Clip"));
    VMOutPutTaskMgr list;
    list.setTimeLineItem(&timeline);
    list.updateOutputMgrWidget();
    AskAgain();
    for (int i = 0; i < 3; ++i)
        list.addOutputTask();
    VMOutputTaskItem* third = list.taskItems()[2];
    // The middle row is made current, since the last one added would be otherwise; this way there
    // is a row after it to move on to.
    list.selectTaskItem(list.taskItems()[1]);

    {
        // The braces end this Answerer before the next one starts. Two alive at once would compete
        // for the same box with different answers.
        Answerer no(QDialogButtonBox::No);
        list.slot_delteOutputTask();
        EXPECT_EQ(no.texts, QStringList{"Are you sure you want to delete conversion Output task?"});
        EXPECT_EQ(no.checkBoxTexts, QStringList{"Do not show this message again."});
    }
    EXPECT_EQ(list.taskItems().size(), 3);

    {
        Answerer yes(QDialogButtonBox::Yes);
        list.slot_delteOutputTask();
        EXPECT_EQ(yes.texts.size(), 1);
    }
    // The number 2 of the deleted row passes to the one after it, and that row also becomes
    // current.
    EXPECT_EQ(Ordinals(list), (QStringList{"1", "2"}));
    EXPECT_EQ(list.selectedTaskItem(), third);
    EXPECT_TRUE(third->isChecked());

    // Once "Do not show this message again." was ticked, no question comes.
    {
        Answerer yes(QDialogButtonBox::Yes, true);
        // This deletes the last row in the list, after which the first must become current: the
        // next deletion works without any selection being made.
        list.slot_delteOutputTask();
        EXPECT_EQ(yes.texts.size(), 1);
    }
    ASSERT_EQ(list.taskItems().size(), 1);
    {
        // Should a box appear after all, this would answer and record it, so the test fails on the
        // check and doesn't hang in the box.
        Answerer watch(QDialogButtonBox::No);
        list.slot_delteOutputTask();
        EXPECT_TRUE(watch.texts.isEmpty());
    }
    EXPECT_TRUE(list.taskItems().isEmpty());
    EXPECT_TRUE(list.taskNameRegister().isEmpty());
    AskAgain();
}

TEST(OutputTaskList, DeletingCheckedRows)
{
    Prepare();
    CTimelineItem timeline;
    ASSERT_TRUE(AppendClip(timeline, "Clip"));
    VMOutPutTaskMgr list;
    list.setTimeLineItem(&timeline);
    list.updateOutputMgrWidget();
    AskAgain();
    for (int i = 0; i < 3; ++i)
        list.addOutputTask();
    // Rows 1 and 3 are ticked and the middle one isn't. Row 3 is also the current one, being the
    // last added, so the deletion removes the current row too.
    VMOutputTaskItem* middle = list.taskItems()[1];
    list.taskItems()[0]->setOutputTaskItemChecked(true);
    list.taskItems()[2]->setOutputTaskItemChecked(true);
    auto* del = list.findChild<QToolButton*>("btnDelOutPutTask");
    {
        Answerer no(QDialogButtonBox::No);
        QTest::mouseClick(del, Qt::LeftButton);
        // Two ticked rows are covered by one question, not one for each.
        EXPECT_EQ(no.texts.size(), 1);
    }
    EXPECT_EQ(list.taskItems().size(), 3);
    {
        Answerer yes(QDialogButtonBox::Yes);
        QTest::mouseClick(del, Qt::LeftButton);
    }
    // The unticked row alone is left. It is renumbered from 2 to 1 and becomes current, and with
    // no ticks remaining the delete button and the select-all box go back to their idle state.
    ASSERT_EQ(list.taskItems(), QList<VMOutputTaskItem*>{middle});
    EXPECT_EQ(Ordinals(list), QStringList{"1"});
    EXPECT_EQ(list.selectedTaskItem(), middle);
    EXPECT_FALSE(del->isEnabled());
    EXPECT_FALSE(list.findChild<QCheckBox*>("ckbxOutPutTaskLst")->isChecked());
}

TEST(OutputTaskList, RightClickMakesTheRowCurrentAndBackspaceInTheEditorDeletesNothing)
{
    Prepare();
    CTimelineItem timeline;
    ASSERT_TRUE(AppendClip(timeline, "Clip"));
    VMOutPutTaskMgr list;
    list.setTimeLineItem(&timeline);
    list.updateOutputMgrWidget();
    list.show();
    list.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    VMOutputTaskItem* a = list.addOutputTask();
    VMOutputTaskItem* b = list.addOutputTask();
    ASSERT_EQ(list.selectedTaskItem(), b);

    // The second row is current at this point, so the change to the first can only come from
    // opening the menu on it.
    list.slot_showRightMenu(a, list.mapToGlobal(QPoint(5, 5)));
    EXPECT_EQ(list.selectedTaskItem(), a);
    auto* menu = list.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    // The actions are addressed by position below and in the language test, so a new or moved
    // entry needs both changed.
    ASSERT_EQ(menu->actions().size(), 3);
    EXPECT_EQ(menu->actions()[0]->text(), "&Delete");
    EXPECT_EQ(menu->actions()[1]->text(), "&Rename");
    EXPECT_EQ(menu->actions()[2]->text(), "&Find Target");
    EXPECT_TRUE(menu->actions()[1]->isEnabled());
    menu->hide();

    AskAgain();
    // It answers Yes, so if one of the keys did start a deletion, it would be carried through and
    // seen in the row count as well as in the recorded texts.
    Answerer yes(QDialogButtonBox::Yes);
    list.slot_renameOutputTask();
    auto* edit = a->findChild<QLineEdit*>("ledtOutputItemName");
    edit->setFocus();
    QApplication::setActiveWindow(&list);
    // With the cursor at the end, Backspace has a character to remove and Delete has none; in
    // neither case may the key end up deleting the row.
    QTest::keyClick(edit, Qt::Key_End);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Delete);
    // This spans several of the Answerer's 20 ms ticks, so a box opened a little late would still
    // be noticed.
    QTest::qWait(100);
    EXPECT_EQ(list.taskItems().size(), 2);
    EXPECT_TRUE(yes.texts.isEmpty());
}

TEST(OutputTaskList, GermanAndChineseTexts)
{
    Prepare();
    CTimelineItem timeline;
    ASSERT_TRUE(AppendClip(timeline, "Harbour"));
    VMOutPutTaskMgr list;
    list.setTimeLineItem(&timeline);
    list.updateOutputMgrWidget();
    struct Case
    {
        const char* qm;
        const char* del;
        const char* rename;
    };
    const Case cases[] = {{"fablecut_de_DE.qm", "&Löschen", "&Umbenennen"},
                          {"fablecut_zh_CN.qm", "删除(&D)", "重命名(&R)"}};
    for (const Case& c : cases) {
        QTranslator translator;
        ASSERT_TRUE(translator.load(QStringLiteral(FABLECUT_BIN_DIR "/language/") + c.qm)) << c.qm;
        // Installing a translator makes Qt announce a language change to the widgets; the short
        // wait lets it arrive before the texts are read.
        QCoreApplication::installTranslator(&translator);
        QTest::qWait(10);
        auto* menu = list.findChild<QMenu*>();
        EXPECT_EQ(menu->actions()[0]->text(), QString::fromUtf8(c.del));
        EXPECT_EQ(menu->actions()[1]->text(), QString::fromUtf8(c.rename));
        EXPECT_EQ(HeaderName(list), "Harbour") << "the header is filled again";
        // Takes the language back out, so the next case and the empty list after the loop don't
        // start with this one's texts.
        QCoreApplication::removeTranslator(&translator);
    }
    VMOutPutTaskMgr empty;
    EXPECT_EQ(HeaderName(empty), "No media source for conversion");
}

TEST(OutputTaskList, ClickOnAnEmptyPlaceLeavesNoRowCurrent)
{
    Prepare();
    CTimelineItem timeline;
    ASSERT_TRUE(AppendClip(timeline, "Clip"));
    VMOutPutTaskMgr list;
    list.setTimeLineItem(&timeline);
    list.updateOutputMgrWidget();
    // The height leaves free space below the single row, so a click 3 pixels above the frame's
    // lower edge meets no row.
    list.resize(640, 390);
    list.show();
    VMOutputTaskItem* row = list.addOutputTask();
    ASSERT_EQ(list.selectedTaskItem(), row);
    auto* frame = list.findChild<QFrame*>("frmOutputTaskItemList");
    QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(frame->width() / 2, frame->height() - 3));
    EXPECT_EQ(list.selectedTaskItem(), nullptr);
    EXPECT_FALSE(row->isChecked());
    // Deleting now finds no current row: nothing is asked or removed.
    Answerer watch(QDialogButtonBox::Yes);
    list.slot_delteOutputTask();
    EXPECT_TRUE(watch.texts.isEmpty());
    EXPECT_EQ(list.taskItems().size(), 1);
}

// The row's menu opens from the keyboard on the focused row (the Menu key as
// the window system gives it, and Shift+F10), and a right-click on an
// unstarted task's name opens the row's menu, not the text field's; while
// the name is being renamed the text field keeps its own.
TEST(OutputTaskList, RowMenuFromTheKeysAndFromTheName)
{
    Prepare();
    CTimelineItem timeline;
    ASSERT_TRUE(AppendClip(timeline, "Clip"));
    VMOutPutTaskMgr list;
    list.setTimeLineItem(&timeline);
    list.updateOutputMgrWidget();
    list.show();
    list.activateWindow();
    QApplication::setActiveWindow(&list);
    // Key events and focus need an active window, so being exposed would not be enough here.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    VMOutputTaskItem* a = list.addOutputTask();
    VMOutputTaskItem* b = list.addOutputTask();
    // Rows added to the shown list show a moment later.
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return a->isVisible() && b->isVisible(); }));
    auto* menu = list.findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    // Counts open context menus of text fields, which Qt names "qt_edit_menu"; the row's own menu
    // is not among them.
    auto textMenus = [] {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && qobject_cast<QMenu*>(w) && w->objectName() == "qt_edit_menu")
                ++n;
        return n;
    };
    enum Way { MenuKey, ShiftF10, RightOnName };
    for (Way way : {MenuKey, ShiftF10, RightOnName}) {
        SCOPED_TRACE(int(way));
        QApplication::setActiveWindow(&list);
        // The other row is made current before each way, so finding the first row current
        // afterwards is the work of the menu.
        list.selectTaskItem(b);
        auto* name = a->findChild<QLineEdit*>("ledtOutputItemName");
        if (way == RightOnName) {
            const QPoint at = name->rect().center();
            // The events go to the window in window coordinates, and Qt itself finds the widget
            // under the point, as with a real mouse. Sending them to the text field directly would
            // skip that step.
            QTest::mouseMove(name->window()->windowHandle(), name->mapTo(name->window(), at));
            QTest::mouseClick(name->window()->windowHandle(), Qt::RightButton, Qt::NoModifier,
                              name->mapTo(name->window(), at));
        } else {
            a->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(a->hasFocus());
            if (way == ShiftF10) {
                QTest::keyClick(a->window()->windowHandle(), Qt::Key_F10, Qt::ShiftModifier);
            } else {
                // A context menu event from the keyboard has no mouse position, so the place is
                // taken from the widget's input cursor rectangle.
                const QPoint at = a->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
                QContextMenuEvent key(QContextMenuEvent::Keyboard, at, a->mapToGlobal(at));
                QApplication::sendEvent(a, &key);
            }
        }
        // The check follows at once, so the menu has to open without blocking its caller.
        ASSERT_TRUE(menu->isVisible());
        EXPECT_EQ(0, textMenus()) << "no text field menu";
        EXPECT_EQ(list.selectedTaskItem(), a) << "the menu is the row's: the row is current";
        EXPECT_TRUE(QRect(a->mapToGlobal(QPoint(0, 0)), a->size()).contains(menu->geometry().topLeft()))
            << "the menu opens on the row";
        // The menu must be closed before the next way is tried, or that one would find it already
        // visible.
        QTest::keyClick(menu->windowHandle(), Qt::Key_Escape);
        EXPECT_FALSE(menu->isVisible());
    }
}

// The row number shows all its digits in rows 10 and up, also while the
// task runs and its progress bar takes the rest of the row.
TEST(OutputTaskList, RowNumbersStayWholeWhileTasksRun)
{
    Prepare();
    CTimelineItem timeline;
    ASSERT_TRUE(AppendClip(timeline, "A clip with a rather long name that fills the row"));
    VMOutPutTaskMgr list;
    list.setTimeLineItem(&timeline);
    list.updateOutputMgrWidget();
    // The narrow width makes the long name and the progress bar compete with the number for room.
    list.resize(420, 600);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    // Twelve rows give three numbers with two digits: 10, 11 and 12.
    for (int i = 0; i < 12; ++i)
        list.addOutputTask();
    for (VMOutputTaskItem* row : list.taskItems())
        row->setConvertStart(true);
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return list.taskItems().last()->isVisible(); }));
    // Lets pending layout work finish, so the widths measured below are the final ones.
    QApplication::processEvents();
    for (VMOutputTaskItem* row : list.taskItems()) {
        auto* number = row->findChild<QLabel*>("lblNumericalOrder");
        SCOPED_TRACE(number->text().toStdString());
        // A label cuts off text wider than its contents, so the room inside it must be at least
        // the width of the number in the label's own font.
        EXPECT_GE(number->contentsRect().width(), number->fontMetrics().horizontalAdvance(number->text()));
    }
}
