// What the window says, as the user reads it: English that reads right, dates
// as the shown language writes them, refusals that name the folder, and the
// name a second task of the timeline gets next to the files already in the
// output folder.

#include "MainWindowTestKit.h"
#include "../../EventLoopWait.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "ExportPage/vexportpage.h"
#include "ExportPage/vprofilemanagerwidget.h"
#include "MainPages/fmdmediatreemodel.h"
#include "MainPages/fmdmediatreeview.h"
#include "MainPages/vdetaildisplayview.h"
#include "MainPages/vresourcelib.h"
#include "MainPages/vsourcerpage.h"
#include "MainPages/vsourceworkspace.h"
#include "OutputTask/cmmoutputtask.h"
#include "OutputTask/vmoutputtaskitem.h"
#include "OutputTask/vmoutputtaskmgr.h"
#include "ProjectData/cdcmediasrcmgr.h"
#include "ProjectData/csourcedata.h"
#include "ProjectData/ctimelineitem.h"
#include "main/mainwindow.h"
#include "ui_mainwindow.h"

#include <QActionGroup>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

using Fablecut::MainWindow;
using MainWindowTest::BoxAnswerer;

namespace {

std::unique_ptr<MainWindow> OpenWindow(const char* language = "en_US")
{
    GuiTest::App("test_mainwindow_words");
    for (const char* name : {"all_profile.xml", "profile", "ICON"})
        MainWindowTest::ShipFromBuild(name);
    CAppVariableInfo* settings = CAppVariableInfo::GetInstance();
    settings->SetInfoValue("CurSkinPath", QStringLiteral(FABLECUT_BIN_DIR "/skins/default"));
    settings->SetInfoValue("LastUseLanguage", QString(language));
    IVantrel* platform = CreateVantrel();
    platform->GetLanguageProvider()->LoadLanguages(QStringLiteral(FABLECUT_BIN_DIR "/language"));
    platform->GetLanguageProvider()->SetLanguage(language);
    auto window = std::make_unique<MainWindow>(platform, nullptr);
    EXPECT_TRUE(window->StartupError().isEmpty()) << window->StartupError().toStdString();
    return window;
}

QString LibraryFile()
{
    CAppVariableInfo* s = CAppVariableInfo::GetInstance();
    return s->GetAppHomePath() + "/" + s->GetInfoDefaultValue("MediaLibAutoSaveName").toString();
}

void Import(MainWindow* window, const QStringList& clips)
{
    const int after = int(window->sourceData()->GetSourceDataItems().size()) + clips.size();
    ASSERT_TRUE(window->mediaSrcMgr()->ImportMediaFiles(clips));
    ASSERT_TRUE(
        EventLoop::QWaitFor([&] { return int(window->sourceData()->GetSourceDataItems().size()) == after; }, 120000));
}

// Answers the folder chooser that opens with the folder given.
class FolderChooser
{
public:
    explicit FolderChooser(const QString& folder)
    {
        m_timer.setInterval(30);
        QObject::connect(&m_timer, &QTimer::timeout, [this, folder] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QFileDialog*>(w); dialog && dialog->isVisible() && !seen) {
                    seen = true;
                    dialog->setDirectory(folder);
                    QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                }
        });
        m_timer.start();
    }
    bool seen = false;

private:
    QTimer m_timer;
};

} // namespace

// The English window reads right: the reload report of a file that could not
// be restored (it changed while the program was closed) has no typing error
// of its source text, and neither has any text the English language file
// gives.
TEST(MainWindowWords, TheEnglishWindowReadsRight)
{
    QFile::remove(LibraryFile());
    const QString clip = GuiTest::TempRoot() + "/words-gone.avi";
    ASSERT_TRUE(GuiTest::MakeClip(clip, true, 1.0));
    {
        auto window = OpenWindow();
        window->run();
        ASSERT_NO_FATAL_FAILURE(Import(window.get(), {clip}));
        EventLoop::QWaitFor([&] { return QFile::exists(LibraryFile()); });
    }
    // The file changes (another length): the next start cannot restore it.
    ASSERT_TRUE(GuiTest::MakeClip(clip, true, 2.0));
    BoxAnswerer boxes([](QDialog* box) { BoxAnswerer::Key(box, Qt::Key_Return); });
    auto window = OpenWindow();
    window->run();
    EventLoop::QWaitFor([&] { return !boxes.boxes.isEmpty(); });
    ASSERT_EQ(1, boxes.boxes.size());
    const QString report = boxes.boxes.front().text;
    EXPECT_TRUE(report.startsWith("Media sources that could not be loaded (1):")) << report.toStdString();
    EXPECT_TRUE(report.contains("1. " + clip)) << "numbered apart from the file: " << report.toStdString();

    // The typing errors of the source texts never reach the English reader.
    const QRegularExpression typo("\\b(meida|Meidas|[Ff]loder|falsed|Rearch|Medias|ouput|accecpt|PreFrame|NextFrame)"
                                  "\\b|[a-z],[a-z]|[a-z]\\.[A-Z]|\\w  \\w");
    QStringList menuTexts;
    for (QAction* action : window->fileMenu()->actions())
        menuTexts << action->text();
    EXPECT_FALSE(menuTexts.join("|").contains(typo)) << menuTexts.join("|").toStdString();
    QFile english(QStringLiteral(FABLECUT_SOURCE_DIR "/src/main/language/fablecut_en_US.ts"));
    ASSERT_TRUE(english.open(QIODevice::ReadOnly));
    const QString ts = QString::fromUtf8(english.readAll());
    QRegularExpression message(
        "<message( numerus=\"yes\")?>\\s*<source>(.*?)</source>(?:\\s*<comment>(.*?)</comment>)?",
        QRegularExpression::DotMatchesEverythingOption);
    int checked = 0;
    for (auto m = message.globalMatch(ts); m.hasNext();) {
        const QRegularExpressionMatch one = m.next();
        const QString context = ts.left(one.capturedStart()).section("<name>", -1).section("</name>", 0, 0);
        auto unescape = [](QString s) {
            return s.replace("&lt;", "<")
                .replace("&gt;", ">")
                .replace("&quot;", "\"")
                .replace("&apos;", "'")
                .replace("&amp;", "&");
        };
        const QString source = unescape(one.captured(2));
        const QByteArray comment = unescape(one.captured(3)).toUtf8();
        const QString shown = QCoreApplication::translate(context.toUtf8().constData(), source.toUtf8().constData(),
                                                          comment.isEmpty() ? nullptr : comment.constData(),
                                                          one.captured(1).isEmpty() ? -1 : 2);
        EXPECT_FALSE(shown.contains(typo)) << context.toStdString() << ": " << shown.toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 100);
}

// The library's dates are written as the shown language writes them, in the
// details view and in its tool tip.
TEST(MainWindowWords, DatesAreWrittenAsTheShownLanguageWritesThem)
{
    QFile::remove(LibraryFile());
    const QString clip = GuiTest::TempRoot() + "/words-dated.avi";
    ASSERT_TRUE(GuiTest::MakeClip(clip, true, 1.0));
    const QDateTime when(QDate(2012, 6, 19), QTime(15, 4, 9));
    utimbuf times{when.toSecsSinceEpoch(), when.toSecsSinceEpoch()};
    ASSERT_EQ(0, utime(QFile::encodeName(clip).constData(), &times));
    auto window = OpenWindow();
    window->run();
    ASSERT_NO_FATAL_FAILURE(Import(window.get(), {clip}));
    VResourceLib* lib = window->form()->pgSource->GetSourceWorkSpace()->GetResourceLib();
    QAction* details = nullptr;
    for (QAction* act : lib->libraryMenu()->findChildren<QAction*>() + lib->findChildren<QAction*>())
        if (QString(act->text()).remove('&') == "Details")
            details = act;
    ASSERT_NE(nullptr, details);
    details->trigger();
    FMDMediaTreeView* tree = lib->detailView()->treeView();
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return tree->isVisible(); }));
    const struct
    {
        int entry;
        const char* pattern;
    } languages[] = {{0, "^6/19/12 3:04:09\\sPM$"}, {1, "^19\\.06\\.12 15:04:09$"}, {2, "^2012/6/19 .*3:04:09$"}};
    for (const auto& l : languages) {
        window->languageGroup()->actions()[l.entry]->trigger();
        EventLoop::RunFor(20);
        const QModelIndex date = tree->model()->index(0, FMDMediaTreeModel::ColumnDate);
        const QString shown = date.data(Qt::DisplayRole).toString();
        SCOPED_TRACE(window->languageGroup()->actions()[l.entry]->data().toString().toStdString());
        EXPECT_TRUE(QRegularExpression(l.pattern).match(shown).hasMatch()) << shown.toStdString();
        EXPECT_TRUE(date.data(Qt::ToolTipRole).toString().contains(shown));
    }
    window->languageGroup()->actions()[0]->trigger();
}

// A folder that cannot be written is refused by a message that names it.
TEST(MainWindowWords, AReadOnlyOutputFolderIsRefusedByName)
{
    const QString folder = GuiTest::TempRoot() + "/read-only out";
    ASSERT_TRUE(QDir().mkpath(folder));
    bool mounted = false;
    if (geteuid() == 0) {
        // The superuser writes into any folder: a read-only disk is mounted
        // over the test's own folder.
        mounted = MediaTest::Run("mount -t tmpfs -o ro,size=16k tmpfs '" + folder.toStdString() + "' 2>/dev/null");
        if (!mounted)
            GTEST_SKIP() << "a read-only folder cannot be made here";
    } else {
        ASSERT_EQ(0, chmod(QFile::encodeName(folder).constData(), 0555));
    }
    auto window = OpenWindow();
    window->run();
    QTest::mouseClick(window->form()->btnExportPage, Qt::LeftButton);
    VProfileManagerWidget* area = window->form()->pgExport->profileArea();
    const QString before = area->findChild<QLineEdit*>("edtOutputPath")->text();
    {
        BoxAnswerer boxes([](QDialog* box) { BoxAnswerer::Key(box, Qt::Key_Return); });
        FolderChooser chooser(folder);
        QTest::mouseClick(area->findChild<QToolButton*>("btnBrowse"), Qt::LeftButton);
        EventLoop::QWaitFor([&] { return !boxes.boxes.isEmpty() && boxes.boxes.back().answered; });
        ASSERT_TRUE(chooser.seen);
        ASSERT_EQ(1, boxes.boxes.size());
        EXPECT_TRUE(boxes.boxes.front().text.contains(QDir::toNativeSeparators(folder)))
            << boxes.boxes.front().text.toStdString();
    }
    EXPECT_EQ(before, area->findChild<QLineEdit*>("edtOutputPath")->text()) << "the folder is not taken";
    window.reset();
    if (mounted)
        MediaTest::Run("umount '" + folder.toStdString() + "'");
    else
        chmod(QFile::encodeName(folder).constData(), 0755);
}

// A second task of the timeline is named past the files already in the
// output folder, numbered as a clash there is numbered.
TEST(MainWindowWords, ASecondTaskIsNamedAfterWhatTheOutputFolderHolds)
{
    QFile::remove(LibraryFile());
    const QString clip = GuiTest::TempRoot() + "/h60.avi";
    ASSERT_TRUE(GuiTest::MakeClip(clip, true, 1.0));
    const struct
    {
        QStringList files;
        const char* second;
    } rows[] = {
        {{}, "h60_1"},
        {{"h60"}, "h60_1"},
        {{"h60", "h60_1"}, "h60_2"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.files.join(",").toStdString());
        const QString out = GuiTest::TempRoot() + "/names-" + QString::number(row.files.size());
        QDir(out).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(out));
        CAppVariableInfo::GetInstance()->SetInfoValue("OutputPath", out);
        CAppVariableInfo::GetInstance()->SetInfoValue("OutputFileExist", 0);
        auto window = OpenWindow();
        window->run();
        ASSERT_NO_FATAL_FAILURE(Import(window.get(), {clip}));
        VExportPage* page = window->form()->pgExport;
        VMOutPutTaskMgr* list = page->taskList();
        auto* timeline = const_cast<CTimelineItem*>(list->timeLineItem());
        ASSERT_TRUE(timeline->AppendItem(window->sourceData()->GetSourceDataItems().front()));
        page->updateOutputResListWidget();
        QTest::mouseClick(window->form()->btnExportPage, Qt::LeftButton);
        auto* add = list->findChild<QToolButton*>("btnAddOutPutTask");
        QTest::mouseClick(add, Qt::LeftButton);
        ASSERT_EQ(1, list->taskItems().size());
        const QString ext = list->taskItems()[0]->getMOutputTask()->GetDstFileExt();
        ASSERT_FALSE(ext.isEmpty());
        for (const QString& name : row.files) {
            QFile file(out + "/" + name + ext);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        QTest::mouseClick(add, Qt::LeftButton);
        ASSERT_EQ(2, list->taskItems().size());
        EXPECT_EQ("h60", list->taskItems()[0]->getMOutputTask()->GetTaskDstName().toStdString());
        EXPECT_EQ(row.second, list->taskItems()[1]->getMOutputTask()->GetTaskDstName().toStdString());
        auto* shown = list->taskItems()[1]->findChild<QLineEdit*>("ledtOutputItemName");
        EXPECT_EQ(QString(row.second) + ext, shown->text()) << "the row shows the name the task has";
        timeline->clearAllItems();
    }
}
