// What the window keeps for the user, driven by mouse and keys: a quit that
// would drop the timeline asks first, a second window on the same library is
// refused before it can write over the first one's, the boxes belong to the
// window and answer Return and Escape, and a reload names each file it could
// not restore and why.

#include "MainWindowTestKit.h"
#include "../../EventLoopWait.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "ExportPage/vexportpage.h"
#include "OutputTask/vmoutputtaskitem.h"
#include "OutputTask/vmoutputtaskmgr.h"
#include "ProjectData/cdcmediasrcmgr.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/cmediasrcserializer.h"
#include "ProjectData/csourcedata.h"
#include "ProjectData/ctimelineitem.h"
#include "ProjectData/isourcedataitem.h"
#include "main/mainwindow.h"
#include "ui_mainwindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using Fablecut::MainWindow;
using MainWindowTest::BoxAnswerer;

namespace {

std::unique_ptr<MainWindow> OpenWindow(const char* language = "en_US")
{
    GuiTest::App("test_mainwindow_keep");
    for (const char* name : {"all_profile.xml", "profile", "ICON"})
        MainWindowTest::ShipFromBuild(name);
    CAppVariableInfo* settings = CAppVariableInfo::GetInstance();
    settings->SetInfoValue("CurSkinPath", QStringLiteral(FABLECUT_BIN_DIR "/skins/default"));
    // The delete question is asked every time.
    settings->SetInfoValue("DeleteOutputTaskOption", true);
    // The window speaks the language last chosen.
    settings->SetInfoValue("LastUseLanguage", QString(language));
    IVantrel* platform = CreateVantrel();
    platform->GetLanguageProvider()->LoadLanguages(QStringLiteral(FABLECUT_BIN_DIR "/language"));
    platform->GetLanguageProvider()->SetLanguage(language);
    return std::make_unique<MainWindow>(platform, nullptr);
}

QString LibraryFile()
{
    CAppVariableInfo* s = CAppVariableInfo::GetInstance();
    return s->GetAppHomePath() + "/" + s->GetInfoDefaultValue("MediaLibAutoSaveName").toString();
}

// The saved library holds these many items (read as the next start reads it).
int SavedItems(MainWindow* window)
{
    QList<Fablecut::CMediaSourceItem*> loaded;
    QStringList failed;
    CDCMediaSrcMgr* library = window->mediaSrcMgr();
    if (!CMediaSrcSerializer::ReadLibraryFile(library->GetDefaultLibraryFile(), library->GetLibrarySignature(), nullptr,
                                              loaded, failed))
        return -1;
    for (Fablecut::CMediaSourceItem* item : loaded)
        item->Free();
    return loaded.size();
}

// Imports the clips as the import dialog does and waits until they are in
// the library and the library is saved with them.
void Import(MainWindow* window, const QStringList& clips)
{
    const int before = int(window->sourceData()->GetSourceDataItems().size());
    ASSERT_TRUE(window->mediaSrcMgr()->ImportMediaFiles(clips));
    const int after = before + clips.size();
    ASSERT_TRUE(
        EventLoop::QWaitFor([&] { return int(window->sourceData()->GetSourceDataItems().size()) == after; }, 120000));
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return SavedItems(window) == after; }, 120000));
}

QString Clip(const QString& name)
{
    const QString path = GuiTest::TempRoot() + "/" + name;
    if (!QFile::exists(path)) {
        EXPECT_TRUE(GuiTest::MakeClip(path, true, 1.0));
    }
    return path;
}

// File > Exit, clicked in the menu bar and the menu.
void ClickExit(MainWindow* window)
{
    QMenuBar* bar = window->menuBar();
    QMenu* file = window->fileMenu();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return file->isVisible(); }, 10000));
    QAction* exit = file->actions().last();
    QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(exit).center());
}

void ClickButton(QDialog* box, QDialogButtonBox::StandardButton which)
{
    auto* buttons = box->findChild<QDialogButtonBox*>("buttonBox");
    ASSERT_NE(nullptr, buttons);
    QPushButton* button = buttons->button(which);
    ASSERT_NE(nullptr, button);
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

// A quit with clips on the timeline asks first: Escape and Return (its
// default is Cancel) keep the window and its edit; OK closes it.
TEST(MainWindowKeep, QuittingWithClipsOnTheTimelineAsksFirst)
{
    auto window = OpenWindow();
    ASSERT_TRUE(window->StartupError().isEmpty()) << window->StartupError().toStdString();
    window->run();
    ASSERT_NO_FATAL_FAILURE(Import(window.get(), {Clip("quit-a.avi"), Clip("quit-b.avi")}));
    auto* timeline = const_cast<CTimelineItem*>(window->form()->pgExport->taskList()->timeLineItem());
    ASSERT_NE(nullptr, timeline);
    for (Fablecut::ISourceDataItem* item : window->sourceData()->GetSourceDataItems())
        ASSERT_TRUE(timeline->AppendItem(item));

    const struct
    {
        const char* what;
        std::function<void(QDialog*)> answer;
        bool closes;
    } rows[] = {
        {"Escape", [](QDialog* box) { BoxAnswerer::Key(box, Qt::Key_Escape); }, false},
        {"Return", [](QDialog* box) { BoxAnswerer::Key(box, Qt::Key_Return); }, false},
        {"OK clicked", [](QDialog* box) { ClickButton(box, QDialogButtonBox::Ok); }, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        BoxAnswerer boxes(row.answer);
        ClickExit(window.get());
        QTest::qWait(100);
        ASSERT_EQ(1, boxes.boxes.size()) << "the quit asks before the timeline is lost";
        const MainWindowTest::SeenBox& box = boxes.boxes.front();
        EXPECT_TRUE(box.text.contains("2 clips")) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains("not kept")) << box.text.toStdString();
        EXPECT_TRUE(box.answered) << "the box answers " << row.what;
        EXPECT_EQ(window.get(), box.owner);
        EXPECT_EQ(!row.closes, window->isVisible());
        EXPECT_EQ(2u, timeline->GetChildItems().size());
    }
}

// A second start on the same library is told the library is in use and
// writes nothing; what the first window imports before and after is all
// there at the next start.
TEST(MainWindowKeep, ASecondWindowOnTheSameLibraryIsRefusedAndNothingImportedIsLost)
{
    QFile::remove(LibraryFile());
    const QString a = Clip("one-a.avi");
    const QString b = Clip("one-b.avi");
    const QString c = Clip("one-c.avi");
    {
        auto first = OpenWindow();
        ASSERT_TRUE(first->StartupError().isEmpty()) << first->StartupError().toStdString();
        first->run();
        ASSERT_NO_FATAL_FAILURE(Import(first.get(), {a}));
        {
            auto second = OpenWindow();
            EXPECT_TRUE(second->StartupError().contains("already open in another window"))
                << second->StartupError().toStdString();
            if (second->StartupError().isEmpty()) {
                // Without the refusal the second imports and saves its own list.
                second->run();
                ASSERT_NO_FATAL_FAILURE(Import(second.get(), {b}));
            }
        }
        ASSERT_NO_FATAL_FAILURE(Import(first.get(), {c}));
    }
    auto next = OpenWindow();
    ASSERT_TRUE(next->StartupError().isEmpty())
        << "the library is free once its window is gone: " << next->StartupError().toStdString();
    BoxAnswerer boxes([](QDialog* box) { BoxAnswerer::Key(box, Qt::Key_Return); });
    next->run();
    QStringList paths;
    for (Fablecut::ISourceDataItem* item : next->sourceData()->GetSourceDataItems())
        paths << QDir::fromNativeSeparators(item->GetSrcFileFullPath());
    paths.sort();
    EXPECT_EQ((QStringList{a, c}), paths);
}

// The header's delete button asks about the checked tasks by their count,
// says the finished files stay, in a box the window owns; a click on the
// window leaves the box in front, Return answers its default (No) and Yes
// deletes them.
TEST(MainWindowKeep, DeletingCheckedTasksAsksByCountInABoxTheWindowOwns)
{
    auto window = OpenWindow();
    ASSERT_TRUE(window->StartupError().isEmpty()) << window->StartupError().toStdString();
    window->resize(1280, 800);
    window->run();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    ASSERT_NO_FATAL_FAILURE(Import(window.get(), {Clip("delete-a.avi")}));
    VExportPage* page = window->form()->pgExport;
    VMOutPutTaskMgr* list = page->taskList();
    auto* timeline = const_cast<CTimelineItem*>(list->timeLineItem());
    ASSERT_TRUE(timeline->AppendItem(window->sourceData()->GetSourceDataItems().front()));
    page->updateOutputResListWidget();
    QTest::mouseClick(window->form()->btnExportPage, Qt::LeftButton);
    for (int i = 0; i < 2; ++i)
        QTest::mouseClick(list->findChild<QToolButton*>("btnAddOutPutTask"), Qt::LeftButton);
    ASSERT_EQ(2, list->taskItems().size());
    auto* all = list->findChild<QCheckBox*>("ckbxOutPutTaskLst");
    QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(4, all->height() / 2));
    auto* remove = list->findChild<QToolButton*>("btnDelOutPutTask");
    ASSERT_TRUE(remove->isEnabled());

    {
        BoxAnswerer boxes([](QDialog* box) { BoxAnswerer::Key(box, Qt::Key_Return); });
        QTest::mouseClick(remove, Qt::LeftButton);
        QTest::qWait(100);
        ASSERT_EQ(1, boxes.boxes.size());
        const MainWindowTest::SeenBox& box = boxes.boxes.front();
        EXPECT_TRUE(box.text.contains("2 checked output tasks")) << box.text.toStdString();
        EXPECT_TRUE(box.text.contains("finished are kept")) << box.text.toStdString();
        EXPECT_EQ(window.get(), box.owner) << "the box belongs to the window that opened it";
        EXPECT_TRUE(box.isDialog) << "the window system keeps a dialog above its owner";
        EXPECT_TRUE(box.ownedByWindowSystem);
        EXPECT_TRUE(box.stayedModal);
        EXPECT_TRUE(box.answered) << "Return answers the box";
        EXPECT_EQ(2, list->taskItems().size()) << "Return is No: nothing is deleted";
    }
    {
        BoxAnswerer boxes([](QDialog* box) { ClickButton(box, QDialogButtonBox::Yes); });
        QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(4, all->height() / 2));
        if (!all->isChecked())
            QTest::mouseClick(all, Qt::LeftButton, {}, QPoint(4, all->height() / 2));
        QTest::mouseClick(remove, Qt::LeftButton);
        QTest::qWait(100);
        ASSERT_EQ(1, boxes.boxes.size());
        EXPECT_TRUE(list->taskItems().isEmpty());
    }
}

// The next start names each item it could not restore with the reason: a
// folder or a pipe in the file's place, a file zeroed in place that keeps
// its size and time. Return closes the report; the whole clip comes back.
TEST(MainWindowKeep, TheReloadNamesEachFileNotRestoredAndWhy)
{
    QFile::remove(LibraryFile());
    const QString dir = GuiTest::TempRoot() + "/reload";
    QDir().mkpath(dir);
    QStringList clips;
    for (const char* name : {"whole.avi", "folder.avi", "pipe.avi", "zeroed.avi"}) {
        clips << dir + "/" + name;
        ASSERT_TRUE(GuiTest::MakeClip(clips.last(), true, 1.0));
    }
    {
        auto window = OpenWindow();
        ASSERT_TRUE(window->StartupError().isEmpty()) << window->StartupError().toStdString();
        window->run();
        ASSERT_NO_FATAL_FAILURE(Import(window.get(), clips));
    }
    const std::string d = dir.toStdString();
    ASSERT_TRUE(MediaTest::Run("rm '" + d + "/folder.avi' && mkdir '" + d + "/folder.avi'"));
    ASSERT_TRUE(MediaTest::Run("rm '" + d + "/pipe.avi' && mkfifo '" + d + "/pipe.avi'"));
    ASSERT_TRUE(
        MediaTest::Run("cd '" + d +
                       "' && cp -p zeroed.avi stamp && dd if=/dev/zero of=zeroed.avi conv=notrunc "
                       "bs=$(stat -c %s zeroed.avi) count=1 status=none && touch -r stamp zeroed.avi && rm stamp"));

    auto window = OpenWindow();
    ASSERT_TRUE(window->StartupError().isEmpty()) << window->StartupError().toStdString();
    BoxAnswerer boxes([](QDialog* box) { BoxAnswerer::Key(box, Qt::Key_Return); });
    window->run();
    QTest::qWait(100);
    ASSERT_EQ(1, boxes.boxes.size());
    const MainWindowTest::SeenBox& report = boxes.boxes.front();
    EXPECT_EQ("importErrMessageBox", report.name.toStdString());
    EXPECT_TRUE(report.answered) << "Return closes the report";
    const QStringList lines = report.text.split('\n');
    const auto reasonOf = [&](const QString& path) {
        for (int i = 0; i + 1 < lines.size(); ++i)
            if (lines[i].endsWith(path))
                return lines[i + 1].trimmed();
        return QString();
    };
    EXPECT_TRUE(report.text.contains("Media sources that could not be loaded (3):")) << report.text.toStdString();
    EXPECT_TRUE(reasonOf(clips[1]).contains("a folder")) << report.text.toStdString();
    EXPECT_TRUE(reasonOf(clips[2]).contains("a pipe")) << report.text.toStdString();
    EXPECT_TRUE(reasonOf(clips[3]).contains("can no longer be read")) << report.text.toStdString();
    // Its data zeroed is damage, not a shortage of memory.
    EXPECT_FALSE(reasonOf(clips[3]).contains("memory")) << report.text.toStdString();
    EXPECT_FALSE(report.text.contains("whole.avi"));
    QStringList paths;
    for (Fablecut::ISourceDataItem* item : window->sourceData()->GetSourceDataItems())
        paths << QDir::fromNativeSeparators(item->GetSrcFileFullPath());
    EXPECT_EQ(QStringList{clips[0]}, paths);
}

// A library file damaged after its first item is reported in the shown
// language: the line that names the file with the name the damaged file is
// kept under, and the reason once, below it.
TEST(MainWindowKeep, TheReloadOfADamagedLibrarySpeaksTheUsersLanguage)
{
    QFile::remove(LibraryFile());
    {
        auto window = OpenWindow();
        ASSERT_TRUE(window->StartupError().isEmpty()) << window->StartupError().toStdString();
        window->run();
        ASSERT_NO_FATAL_FAILURE(Import(window.get(), {Clip("damaged-a.avi"), Clip("damaged-b.avi")}));
    }
    QByteArray damaged;
    {
        QFile library(LibraryFile());
        ASSERT_TRUE(library.open(QIODevice::ReadOnly));
        damaged = library.readAll();
        damaged.chop(7);
    }
    const struct
    {
        const char* code;
        const char* entry;
        const char* reason;
        const char* kept;
    } rows[] = {
        {"en_US", ": damaged from item 2 on; the items after it could not be read",
         "the library file is damaged from item 2 on: the items after it could not be read", "(the file was kept as "},
        {"de_DE", ": ab Eintrag 2 beschädigt; die Einträge danach konnten nicht gelesen werden",
         "die Bibliotheksdatei ist ab Eintrag 2 beschädigt: die Einträge danach konnten nicht gelesen werden",
         "(die Datei wurde als "},
        {"zh_CN", "：从第 2 项起已损坏；其后的项目无法读取", "媒体库文件从第 2 项起已损坏：其后的项目无法读取",
         "（该文件已保留为 "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        {
            QFile library(LibraryFile());
            ASSERT_TRUE(library.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_EQ(damaged.size(), library.write(damaged));
        }
        QFile::remove(LibraryFile() + ".damaged");
        auto window = OpenWindow(row.code);
        ASSERT_TRUE(window->StartupError().isEmpty()) << window->StartupError().toStdString();
        BoxAnswerer boxes([](QDialog* box) { BoxAnswerer::Key(box, Qt::Key_Return); });
        window->run();
        QTest::qWait(100);
        ASSERT_EQ(1, boxes.boxes.size());
        const QStringList lines = boxes.boxes.front().text.split('\n');
        int at = -1;
        for (int i = 0; i < lines.size() && at < 0; ++i)
            if (lines[i].contains(LibraryFile()))
                at = i;
        ASSERT_GE(at, 0) << boxes.boxes.front().text.toStdString();
        ASSERT_LT(at + 1, lines.size());
        // The reason is said once, on the line below the file's.
        EXPECT_FALSE(lines[at].contains(QString::fromUtf8(row.entry))) << lines[at].toStdString();
        EXPECT_EQ(1, boxes.boxes.front().text.count(QString::fromUtf8(row.reason)))
            << boxes.boxes.front().text.toStdString();
        EXPECT_TRUE(lines[at].contains(QString::fromUtf8(row.kept) + LibraryFile() + ".damaged"))
            << lines[at].toStdString();
        EXPECT_TRUE(lines[at + 1].contains(QString::fromUtf8(row.reason))) << lines[at + 1].toStdString();
        EXPECT_EQ(1u, window->sourceData()->GetSourceDataItems().size()) << "the item before the damage is kept";
    }
    QFile::remove(LibraryFile() + ".damaged");
}
