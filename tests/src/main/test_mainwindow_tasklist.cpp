// The output page of the real window changes only what the user aims at:
// a task released by a click on the empty list frees the settings, and Add
// then makes exactly what they show (converted by the real engine and
// convworker); the wheel over a list of settings changes nothing until the
// list has the focus; the task list's menu and keys are reached from the
// keyboard; a refused start's warning tip gives the reason its box gives.

#include "EnglishWindow.h"
#include "MainWindowTestKit.h"
#include "../../EventLoopWait.h"
#include "../../FilePackets.h"
#include "../../GstRead.h"
#include "../../ProbeOutput.h"
#include "../../TestFolder.h"
#include "../../WorkerFaults.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "ConvertTaskInfo2.h"
#include "ExportPage/vexportpage.h"
#include "ExportPage/vprofilemanagerwidget.h"
#include "ExportPage/vprofilemgrpagewidget.h"
#include "IProfile.h"
#include "OutputTask/CYoutubeVideoInfo.h"
#include "OutputTask/cmmoutputtask.h"
#include "OutputTask/vmoutputtaskitem.h"
#include "OutputTask/vmoutputtaskmgr.h"
#include "ProjectData/cdcmediasrcmgr.h"
#include "ProjectData/csourcedata.h"
#include "ProjectData/ctimelineitem.h"
#include "main/mainwindow.h"
#include "ui_mainwindow.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QTableWidget>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>
#include <QToolButton>
#include <QWheelEvent>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>
#include <unistd.h>

using Fablecut::MainWindow;

namespace {

bool WorkerBuilt()
{
    return access(FABLECUT_BIN_DIR "/convworker", X_OK) == 0;
}

// The window in a language, its timeline holding one clip of its own, the
// output page shown; each window writes into a folder of its own.
struct OutputPageWindow
{
    std::unique_ptr<MainWindow> window;
    VExportPage* page = nullptr;
    VMOutPutTaskMgr* list = nullptr;
    VProfileManagerWidget* area = nullptr;
    QString out;
    QString clip;

    explicit OutputPageWindow(const char* name, const char* language = "en_US")
    {
        GuiTest::App("test_mainwindow_tasklist");
        out = GuiTest::TempRoot() + "/" + name + "-out";
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        CAppVariableInfo* settings = CAppVariableInfo::GetInstance();
        settings->SetInfoValue("OutputPath", out);
        settings->SetInfoValue("OutputFileExist", 0);
        // The delete question is asked, whatever an earlier window was told.
        settings->SetInfoValue("DeleteOutputTaskOption", true);
        QFile::remove(settings->GetAppHomePath() + "/" +
                      settings->GetInfoDefaultValue("MediaLibAutoSaveName").toString());
        window = MainWindowTest::OpenWindowIn("test_mainwindow_tasklist", language);
        EXPECT_TRUE(window->StartupError().isEmpty()) << window->StartupError().toStdString();
        window->resize(1280, 800);
        window->run();
        QApplication::setActiveWindow(window.get());
        clip = GuiTest::TempRoot() + "/" + name + ".avi";
        EXPECT_TRUE(GuiTest::MakeClip(clip, true, 1.0));
        EXPECT_TRUE(window->mediaSrcMgr()->ImportMediaFiles(QStringList{clip}));
        EventLoop::QWaitFor([&] { return !window->sourceData()->GetSourceDataItems().empty(); });
        page = window->form()->pgExport;
        list = page->taskList();
        area = page->profileArea();
        auto* timeline = const_cast<CTimelineItem*>(list->timeLineItem());
        EXPECT_TRUE(timeline->AppendItem(window->sourceData()->GetSourceDataItems().front()));
        page->updateOutputResListWidget();
        QTest::mouseClick(window->form()->btnExportPage, Qt::LeftButton);
        EventLoop::QWaitFor([&] { return list->isVisible(); });
    }
    ~OutputPageWindow()
    {
        // Tasks leave the engine before the window goes.
        for (VMOutputTaskItem* row : list->taskItems())
            list->removeTaskItem(row);
        const_cast<CTimelineItem*>(list->timeLineItem())->clearAllItems();
    }

    // The timeline holds `path` alone, imported into the library and cut
    // to `fromS`..`toS` (seconds; a negative end: as it was).
    void useClip(const QString& path, double fromS, double toS)
    {
        auto find = [&] {
            for (Fablecut::ISourceDataItem* i : window->sourceData()->GetSourceDataItems())
                if (i->GetSrcFileFullPath() == path)
                    return i;
            return static_cast<Fablecut::ISourceDataItem*>(nullptr);
        };
        if (!find()) {
            ASSERT_TRUE(window->mediaSrcMgr()->ImportMediaFiles(QStringList{path}));
        }
        EventLoop::QWaitFor([&] { return find() != nullptr; });
        Fablecut::ISourceDataItem* item = find();
        if (toS >= 0)
            item->SetTrimEndPoint(toS, true);
        item->SetTrimStartPoint(fromS, true);
        auto* timeline = const_cast<CTimelineItem*>(list->timeLineItem());
        timeline->clearAllItems();
        ASSERT_TRUE(timeline->AppendItem(item));
        page->updateOutputResListWidget();
    }

    QWindow* handle() const { return window->windowHandle(); }
    bool locked() const { return area->findChild<QLabel*>("lblSettingsLocked")->isVisible(); }

    VMOutputTaskItem* add()
    {
        const int before = list->taskItems().size();
        QTest::mouseClick(list->findChild<QToolButton*>("btnAddOutPutTask"), Qt::LeftButton);
        return list->taskItems().size() == before + 1 ? list->taskItems().last() : nullptr;
    }
    void clickRow(VMOutputTaskItem* row) { QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(row->width() - 5, 5)); }
    // A click on the list below its last row.
    void clickEmptyList()
    {
        auto* frame = list->findChild<QFrame*>("frmOutputTaskItemList");
        const int below = list->taskItems().last()->geometry().bottom() + 10;
        ASSERT_LT(below, frame->height()) << "the list shows room below its rows";
        QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(frame->width() / 2, below));
    }
    // Started with its row's button; true once the engine finished it.
    bool runToItsEnd(VMOutputTaskItem* row)
    {
        auto* start = row->findChild<QToolButton*>("btnStopOrStart");
        if (!start)
            return false;
        QTest::mouseClick(start, Qt::LeftButton);
        CMMOutputTask* task = row->getMOutputTask();
        auto state = [task] {
            const Moorland::ConvertTaskInfo2* rec = task->GetBaseConvertTaskInfo();
            return rec ? rec->GetState() : 0;
        };
        auto* fail = row->findChild<QToolButton*>("btnFailInfo");
        EventLoop::QWaitFor([&] {
            return fail->isVisible() ||
                   ((state() == Moorland::CONVERT_TASK_FINISHED || state() == Moorland::CONVERT_TASK_FAILED) &&
                    list->runningTaskCount() == 0);
        });
        return state() == Moorland::CONVERT_TASK_FINISHED;
    }
};

void ClickPageName(VProfileManagerWidget* area, VProfileMgrPageWidget::Function func)
{
    auto* names = area->findChild<QListWidget*>("lstPageNames");
    for (int i = 0; i < names->count(); ++i)
        if (names->item(i)->data(Qt::UserRole).toInt() == func)
            QTest::mouseClick(names->viewport(), Qt::LeftButton, {}, names->visualItemRect(names->item(i)).center());
    ASSERT_EQ(area->GetCurrentPage(), area->GetPageByFunc(func));
}

// The page's chooser: the category grid, or the online page's icon list.
QAbstractItemView* Chooser(VProfileMgrPageWidget* page)
{
    if (auto* grid = page->findChild<QTableWidget*>("tbwProfileCata"))
        return grid;
    return page->findChild<QListWidget*>("lstwProfileCata");
}

// Clicks the chooser's cell of that category, paged into view with the
// page's arrow first.
void ClickCategory(VProfileMgrPageWidget* page, int category)
{
    QAbstractItemView* chooser = Chooser(page);
    QAbstractItemModel* model = chooser->model();
    QModelIndex cell;
    for (int r = 0; r < model->rowCount() && !cell.isValid(); ++r)
        for (int c = 0; c < model->columnCount() && !cell.isValid(); ++c)
            if (model->index(r, c).data(Qt::UserRole).toInt() == category)
                cell = model->index(r, c);
    ASSERT_TRUE(cell.isValid()) << "category " << category;
    auto* next = page->findChild<QToolButton*>("btnNext");
    for (int i = 0; i < model->rowCount() + model->columnCount() &&
                    !chooser->viewport()->rect().contains(chooser->visualRect(cell).center());
         ++i)
        QTest::mouseClick(next, Qt::LeftButton);
    ASSERT_TRUE(chooser->viewport()->rect().contains(chooser->visualRect(cell).center()));
    QTest::mouseClick(chooser->viewport(), Qt::LeftButton, {}, chooser->visualRect(cell).center());
}

// Everything a task would be made with: its profile's whole text and its
// upload settings.
std::string TaskSettings(VMOutputTaskItem* row)
{
    CMMOutputTask* task = row->getMOutputTask();
    IProfile* profile = task->GetProfile(true);
    const CYoutubeVideoInfo* upload = task->GetYoutubeInfo();
    return std::string(profile ? profile->GetText() : "") + "\ncategory " + std::to_string(int(upload->GetCategory())) +
           " access " + std::to_string(int(upload->GetAccessType()));
}

void Wheel(QWidget* target, int notches)
{
    const QPoint at = target->rect().center();
    QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &wheel);
}

QString Plain(const QString& text)
{
    QTextDocument doc;
    doc.setHtml(text);
    return doc.toPlainText().simplified();
}

} // namespace

// A started task is selected (its settings locked), then released by a click
// on the empty list: the settings are free again, the format clicked next is
// chosen, and Add makes a task that converts into that format's container
// and codec.
TEST(OutputPageWindow, ATaskReleasedByAClickOnTheEmptyListFreesTheSettingsForAdd)
{
    if (!WorkerBuilt())
        GTEST_SKIP() << "convworker is not built";
    struct Case
    {
        VProfileMgrPageWidget::Function func;
        int category;
        const char* ext;
        const char* container; // as ffprobe names the format
        const char* codec;     // the first picture stream's
    } cases[] = {
        {VProfileMgrPageWidget::FUNC_FORMAT, 5102, ".mp4", "mov,mp4,m4a,3gp,3g2,mj2", "hevc"},
        {VProfileMgrPageWidget::FUNC_FORMAT, 5105, ".avi", "avi", "mpeg4"},
        // The clip's own MPEG-4 pictures, copied.
        {VProfileMgrPageWidget::FUNC_LOSSLESS, 31, ".mkv", "matroska,webm", "mpeg4"},
    };
    OutputPageWindow w("released");
    VMOutputTaskItem* first = w.add();
    ASSERT_NE(first, nullptr);
    ASSERT_TRUE(w.runToItsEnd(first)) << first->failureMessage().toStdString();
    const std::string firstFile = first->getMOutputTask()->GetTaskDstFilePath().toStdString();
    ASSERT_EQ(MediaTest::Probe(firstFile, "v", "stream=codec_name")["codec_name"], "h264");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ext + std::string(" ") + c.codec);
        w.clickRow(first);
        ASSERT_EQ(w.list->selectedTaskItem(), first);
        ASSERT_TRUE(w.locked()) << "a finished task's settings are locked";
        w.clickEmptyList();
        EXPECT_EQ(w.list->selectedTaskItem(), nullptr);
        EXPECT_FALSE(w.locked()) << "no task is selected: the settings are free";
        ClickPageName(w.area, c.func);
        VProfileMgrPageWidget* page = w.area->GetPageByFunc(c.func);
        ClickCategory(page, c.category);
        ASSERT_NE(page->GetCurProfile(), nullptr);
        const int shown = page->GetCurProfile()->GetDesc()->GetID();
        VMOutputTaskItem* added = w.add();
        ASSERT_NE(added, nullptr);
        EXPECT_EQ(added->getMOutputTask()->GetProfile(true)->GetDesc()->GetID(), shown);
        ASSERT_TRUE(w.runToItsEnd(added)) << added->failureMessage().toStdString();
        const QString file = added->getMOutputTask()->GetTaskDstFilePath();
        EXPECT_TRUE(file.endsWith(c.ext)) << file.toStdString();
        auto probed = MediaTest::Probe(file.toStdString(), "v", "stream=codec_name:format=format_name");
        EXPECT_EQ(probed["format_name"], c.container);
        EXPECT_EQ(probed["codec_name"], c.codec);
        std::string why;
        EXPECT_TRUE(MediaTest::GstPlays(file.toStdString(), &why)) << why;
        EXPECT_EQ(MediaTest::Probe(firstFile, "v", "stream=codec_name")["codec_name"], "h264")
            << "the finished task's file is untouched";
    }
}

// The wheel over any list of the settings, on every page that has them, the
// Online page's included, changes neither the list nor the selected task
// while the list has no focus; once the user has clicked it, the wheel
// steps it.
TEST(OutputPageWindow, TheWheelChangesAListOnlyOnceItHasTheFocus)
{
    OutputPageWindow w("wheel");
    w.window->resize(1024, 640);
    VMOutputTaskItem* row = w.add();
    ASSERT_NE(row, nullptr);
    for (auto func :
         {VProfileMgrPageWidget::FUNC_FORMAT, VProfileMgrPageWidget::FUNC_DEVICE, VProfileMgrPageWidget::FUNC_ONLINE}) {
        ClickPageName(w.area, func);
        VProfileMgrPageWidget* page = w.area->GetPageByFunc(func);
        // A profile chosen on the page, as the user does it, is the task's.
        QAbstractItemView* chooser = Chooser(page);
        QTest::mouseClick(chooser->viewport(), Qt::LeftButton, {},
                          chooser->visualRect(chooser->model()->index(0, 0)).center());
        int lists = 0;
        for (QComboBox* box : page->findChildren<QComboBox*>()) {
            if (!box->isVisible() || !box->isEnabled() || box->count() < 2)
                continue;
            SCOPED_TRACE(std::to_string(int(func)) + " " + box->objectName().toStdString());
            ++lists;
            // Out of the list: the focus is on the task's row.
            w.clickRow(row);
            const std::string before = TaskSettings(row);
            const int index = box->currentIndex();
            const QString text = box->currentText();
            for (int notches : {-1, 1, -1})
                Wheel(box, notches);
            EXPECT_EQ(box->currentIndex(), index);
            EXPECT_EQ(box->currentText(), text);
            w.clickRow(row); // a value typed meanwhile would be handed over now
            EXPECT_EQ(TaskSettings(row), before) << "the wheel passing over changed the task";

            // Clicked (its list closed again with Escape), the list takes the wheel.
            // Given the focus, as Tab gives it, the list takes the wheel.
            box->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(box->hasFocus());
            Wheel(box, box->currentIndex() == 0 ? -1 : 1);
            EXPECT_NE(box->currentIndex(), index) << "with the focus the wheel steps the list";
        }
        EXPECT_GT(lists, 0) << "the page shows lists of settings";
    }
}

// The task list's menu opens from the keyboard on the row the user clicked,
// with Shift+F10 and with the Menu key; Delete there asks about that task,
// while Delete with the focus on the page's formats leaves the tasks alone.
TEST(OutputPageWindow, TheTaskListsMenuAndKeysComeFromTheKeyboard)
{
    OutputPageWindow w("keys");
    VMOutputTaskItem* a = w.add();
    VMOutputTaskItem* b = w.add();
    ASSERT_TRUE(a && b);
    auto* menu = w.list->findChild<QMenu*>();
    ASSERT_NE(menu, nullptr);
    enum Way { ShiftF10, MenuKey };
    for (Way way : {ShiftF10, MenuKey}) {
        SCOPED_TRACE(int(way));
        w.clickRow(a);
        ASSERT_EQ(w.list->selectedTaskItem(), a);
        if (way == ShiftF10) {
            QTest::keyClick(w.handle(), Qt::Key_F10, Qt::ShiftModifier);
        } else {
            // The window system turns the Menu key into a menu request to
            // the widget with the focus.
            QWidget* focus = QApplication::focusWidget();
            ASSERT_NE(focus, nullptr) << "a click on the row gives it the focus";
            QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(), focus->mapToGlobal(QPoint()));
            QApplication::sendEvent(focus, &key);
        }
        ASSERT_TRUE(menu->isVisible());
        EXPECT_TRUE(QRect(a->mapToGlobal(QPoint(0, 0)), a->size()).contains(menu->geometry().topLeft()))
            << "the menu is the clicked row's";
        QTest::keyClick(menu->windowHandle(), Qt::Key_Escape);
        EXPECT_FALSE(menu->isVisible());
    }

    // Delete with the focus on the formats: no task is asked about or lost.
    {
        GuiTest::BoxWatcher boxes;
        ClickPageName(w.area, VProfileMgrPageWidget::FUNC_FORMAT);
        QAbstractItemView* grid = Chooser(w.area->GetCurrentPage());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
        for (Qt::Key key : {Qt::Key_Delete, Qt::Key_Backspace})
            QTest::keyClick(w.handle(), key);
        QTest::qWait(100);
        EXPECT_TRUE(boxes.texts.isEmpty()) << boxes.texts.join("|").toStdString();
        EXPECT_EQ(w.list->taskItems().size(), 2);
    }
    // Delete on a clicked row asks about it; the answer Yes removes it alone.
    MainWindowTest::BoxAnswerer yes([](QDialog* box) {
        auto* buttons = box->findChild<QDialogButtonBox*>();
        if (buttons && buttons->button(QDialogButtonBox::Yes))
            QTest::mouseClick(buttons->button(QDialogButtonBox::Yes), Qt::LeftButton);
    });
    w.clickRow(b);
    // The question is modal: the key returns once it has been answered.
    QTest::keyClick(w.handle(), Qt::Key_Delete);
    ASSERT_EQ(yes.boxes.size(), 1);
    ASSERT_EQ(w.list->taskItems().size(), 1);
    EXPECT_EQ(w.list->taskItems().front(), a);
}

// A start refused because a clip's file is gone: the warning's tip gives the
// reason its box gives, in the language the window speaks, and the box is
// as tall as its text, with no empty area below it.
TEST(OutputPageWindow, ARefusedStartsTipGivesTheReasonOfItsBox)
{
    for (const char* language : {"en_US", "de_DE", "zh_CN"}) {
        SCOPED_TRACE(language);
        OutputPageWindow w((std::string("refused-") + language).c_str(), language);
        VMOutputTaskItem* row = w.add();
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(QFile::remove(w.clip));
        QTest::mouseClick(row->findChild<QToolButton*>("btnStopOrStart"), Qt::LeftButton);
        auto* fail = row->findChild<QToolButton*>("btnFailInfo");
        EventLoop::QWaitFor([&] { return fail->isVisible(); });
        const QString tip = Plain(fail->toolTip());
        // How much taller than its text the failure's box shows it.
        int spare = -1;
        MainWindowTest::BoxAnswerer box([&spare](QDialog* shown) {
            auto* rich = shown->findChild<QTextBrowser*>("edtRich");
            auto* caption = shown->findChild<QLabel*>("lblCaption");
            if (rich && rich->isVisible())
                spare = rich->viewport()->height() - int(std::ceil(rich->document()->size().height()));
            else if (caption && caption->isVisible())
                spare = caption->height() - caption->heightForWidth(caption->width());
            MainWindowTest::BoxAnswerer::Key(shown, Qt::Key_Return);
        });
        QTest::mouseClick(fail, Qt::LeftButton);
        // The failure's box, not the notice that the clip's file went.
        QString said;
        for (const MainWindowTest::SeenBox& seen : box.boxes)
            if (seen.text.contains(w.clip))
                said = Plain(seen.text);
        EXPECT_EQ(tip.toStdString(), said.toStdString());
        EXPECT_TRUE(tip.contains(w.clip)) << tip.toStdString();
        const QString english = QStringLiteral("These files of the timeline no longer exist:");
        EXPECT_EQ(tip.contains(english), QString(language) == "en_US") << tip.toStdString();
        EXPECT_GE(spare, 0) << "the box shows its text";
        EXPECT_LE(spare, 2 * QFontMetrics(fail->font()).lineSpacing()) << "the box is as tall as its text";
    }
}

// The English window names the upload site as it writes itself and its
// access choices as it names them, and asks about one task in plain words.
TEST(OutputPageWindow, TheUploadWordsAndTheDeleteQuestionReadRight)
{
    OutputPageWindow w("words");
    VMOutputTaskItem* row = w.add();
    ASSERT_NE(row, nullptr);
    ClickPageName(w.area, VProfileMgrPageWidget::FUNC_ONLINE);
    QStringList shown;
    for (QWidget* part : w.area->GetCurrentPage()->findChildren<QWidget*>()) {
        if (!part->isVisible())
            continue;
        if (auto* label = qobject_cast<QLabel*>(part))
            shown << label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(part))
            shown << button->text();
    }
    const QString all = shown.join("|");
    EXPECT_TRUE(all.contains("YouTube Account:")) << all.toStdString();
    EXPECT_TRUE(all.contains("Unlisted")) << all.toStdString();
    EXPECT_FALSE(all.contains(QRegularExpression("\\bYoutube\\b|No Public"))) << all.toStdString();

    // The question the task list asks before a task goes, as the English
    // window words it.
    EXPECT_EQ(QCoreApplication::translate("VMOutPutTaskMgr", "Are you sure you want to delete conversion Output task?")
                  .toStdString(),
              "Are you sure you want to delete this output task?");
}

// A lossless task's row moves as its job goes, whatever the job does: the
// pictures decoded and encoded again at a cut, the copy, and the read-back
// of the written file that measures it. The worker is stopped from outside
// at its steps (30 pictures into an encoding, before the file's trailer, 200
// packets into its read-back) and let go once the row shows the figure the
// job record holds there; each stop must show more than the one before,
// short of 100 %, and the bar never goes back. What the row shows decides,
// not how long anything took; a job that ends early ends the waits.
TEST(OutputPageWindow, ALosslessTasksRowMovesAsItsJobGoes)
{
    if (!WorkerBuilt())
        GTEST_SKIP() << "convworker is not built";
    // A 20 s clip in 1080p, a key picture every 4 s; made before the stops
    // are set.
    MediaTest::Folder media("fablecut-progress");
    const QString clip = QString::fromStdString(media.Dir()) + "/progress-source.mp4";
    ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi -i "
                               "sine=frequency=440:sample_rate=48000 -t 20 -c:v libx264 -preset ultrafast -g 100 "
                               "-c:a aac '" +
                               clip.toStdString() + "'"));
    MediaTest::Folder gates("fablecut-gates");
    const QString gateDir = QString::fromStdString(gates.Dir());
    // The engine starts its workers with the window: they stop from the start.
    WorkerFaults::Preloaded stops("FABLECUT_TEST_STEP_GATE", gates.Dir());
    OutputPageWindow w("progress");
    struct Case
    {
        const char* name;
        int category;
        double fromS, toS; // the clip's cut; toS < 0 as it was
        const char* ext;
        std::vector<const char*> steps; // where the worker stops, in their order
    } cases[] = {
        {"whole", 31, 0, -1, ".mkv", {"trailer", "readback"}},
        // Cut inside a group of pictures: its pictures from the cut to the
        // next key picture are encoded again before anything is copied.
        {"cut", 32, 1.5, 18.7, ".mp4", {"encode", "trailer", "readback"}},
    };
    // Lets every stop go on: those the test does not look at, and all at
    // the end, whatever happened.
    auto letGo = [&] {
        for (const QString& stop : QDir(gateDir).entryList({"*.at"})) {
            QFile go(gateDir + "/" + QFileInfo(stop).completeBaseName() + ".go");
            go.open(QIODevice::WriteOnly);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.useClip(clip, c.fromS, c.toS);
        ClickPageName(w.area, VProfileMgrPageWidget::FUNC_LOSSLESS);
        ClickCategory(w.area->GetPageByFunc(VProfileMgrPageWidget::FUNC_LOSSLESS), c.category);
        VMOutputTaskItem* row = w.add();
        ASSERT_NE(row, nullptr);
        auto* bar = row->findChild<QProgressBar*>("pgBarOutPutItemConvert");
        ASSERT_NE(bar, nullptr);
        QList<int> shown;
        QObject::connect(bar, &QProgressBar::valueChanged, bar, [&shown](int value) { shown << value; });
        QTest::mouseClick(row->findChild<QToolButton*>("btnStopOrStart"), Qt::LeftButton);
        CMMOutputTask* task = row->getMOutputTask();
        auto record = [task] { return task->GetBaseConvertTaskInfo(); };
        auto ended = [&] {
            const int state = record() ? record()->GetState() : 0;
            return row->findChild<QToolButton*>("btnFailInfo")->isVisible() ||
                   ((state == Moorland::CONVERT_TASK_FINISHED || state == Moorland::CONVERT_TASK_FAILED) &&
                    w.list->runningTaskCount() == 0);
        };
        std::vector<int> at;
        for (const char* step : c.steps) {
            const QString mark = gateDir + "/" + step + ".at";
            EventLoop::QWaitFor([&] { return QFileInfo::exists(mark) || ended(); });
            if (!QFileInfo::exists(mark)) {
                ADD_FAILURE() << "the job ended before the step " << step;
                break;
            }
            // The worker stands still: the row shows the record's figure
            // once it has polled it.
            EventLoop::QWaitFor([&] { return ended() || (record() && bar->value() == int(record()->GetPercent())); });
            at.push_back(bar->value());
            QFile go(gateDir + "/" + step + ".go");
            ASSERT_TRUE(go.open(QIODevice::WriteOnly));
        }
        EventLoop::QWaitFor([&] {
            letGo();
            return ended();
        });
        ASSERT_EQ(record()->GetState(), Moorland::CONVERT_TASK_FINISHED) << row->failureMessage().toStdString();
        QStringList seen;
        for (int value : shown)
            seen << QString::number(value);
        SCOPED_TRACE("the row showed " + seen.join(" ").toStdString());
        ASSERT_EQ(at.size(), c.steps.size());
        for (size_t i = 0; i < at.size(); ++i) {
            EXPECT_GT(at[i], i == 0 ? 0 : at[i - 1]) << "the row moved by " << c.steps[i];
            EXPECT_LT(at[i], 100) << "the row shows 100 % once the job is done";
        }
        for (int i = 1; i < shown.size(); ++i)
            EXPECT_GE(shown[i], shown[i - 1]) << "the row went back";
        EXPECT_EQ(bar->value(), 100);
        const std::string file = task->GetTaskDstFilePath().toStdString();
        EXPECT_TRUE(QString::fromStdString(file).endsWith(c.ext)) << file;
        const MediaTest::FilePackets read = MediaTest::ReadPackets(file);
        EXPECT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.kinds, (std::vector<std::string>{"video", "audio"}));
        std::string why;
        EXPECT_TRUE(MediaTest::GstPlays(file, &why)) << why;
        w.clickEmptyList();
    }
}
