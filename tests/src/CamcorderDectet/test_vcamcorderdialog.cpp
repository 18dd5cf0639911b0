/*
 * Drives the camcorder wizard as a user would, with real clicks on its buttons, and checks its
 * pages, its messages and the data it hands over. Most tests put camcorders straight into the
 * detector's records; the removal test goes through the mount table and a watcher whose signals
 * are connected to the wizard's slots. Each test keeps one wizard object and opens it repeatedly,
 * so state left from an earlier opening is tested too. A box watcher collects the texts of message
 * boxes, which are compared in the order they appeared.
 */
#include "FakeCamcorders.h"
#include "../../EventLoopWait.h"
#include "GuiTestApp.h"

#include "AppConfigure/AppConfigDefines.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "CamcorderDectet/ccamdetectwatcher.h"
#include "ui_vimportfileswidget.h"
#include "CamcorderDectet/vcamcorderdialog.h"
#include "CamcorderDectet/vimportfileswidget.h"
#include "Preview/vmpreviewplayer.h"
#include "CamcorderDectet/vselectcamcorderwidget.h"

#include <QCheckBox>
#include <QComboBox>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The application with its settings in a home folder of its own. Nothing is
// copied beside the test program: other tests share that folder.
QApplication* App()
{
    // These must outlive the application, which keeps references to them, so they are static like
    // the application itself.
    static int argc = 1;
    static char name[] = "test_vcamcorderdialog";
    static char* argv[] = {name, nullptr};
    // The lambda runs once, on the first call. The environment is changed before QApplication
    // exists, so that whatever it or the settings look up in the home folder already finds the
    // temporary one.
    static QApplication* app = [] {
        const QString home = GuiTest::TempRoot() + "/home";
        QDir().mkpath(home);
        setenv("HOME", home.toLocal8Bit().constData(), 1);
        setenv("XDG_DATA_HOME", (home + "/.local/share").toLocal8Bit().constData(), 1);
        return new QApplication(argc, argv);
    }();
    return app;
}

// Searches all children by object name and gives null when there is none; the callers use the
// result unchecked, so a renamed button in the form must be renamed here.
QPushButton* Button(VCamcorderDialog& w, const char* name)
{
    return w.findChild<QPushButton*>(name);
}

// Leaves out the rows a grouping has hidden, where Texts below returns hidden rows as well. Tests
// of grouping need this one.
QStringList Shown(QListWidget* list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        if (!list->item(i)->isHidden())
            names << list->item(i)->text();
    return names;
}

QStringList Texts(QListWidget* list)
{
    QStringList texts;
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Records the camcorder directly, without a mount line, so no watch is needed and no signal has to
// be awaited. The result is null if the detector does not accept the folder.
const CCamcorderInfo* AddCamcorder(FakeCamcorders& cams, const QString& name, const QStringList& videos,
                                   const char* maker = "Sony Corp.")
{
    const QString root = cams.Avchd(name, videos);
    return cams.detector->CheckDiskStructure(root.toStdString(), maker, name.toStdString(), "");
}

} // namespace

TEST(VCamcorderDialog, OpeningWithNoneOneOrTwoCamcorders)
{
    App();
    FakeCamcorders cams;
    VCamcorderDialog wizard(cams.detector.get(), nullptr, Qt::Dialog);
    {
        GuiTest::BoxWatcher boxes;
        // Starts as the opposite of the expected answer, so the check proves that show wrote to
        // it.
        bool shown = true;
        wizard.show(shown);
        EXPECT_FALSE(shown);
        EXPECT_FALSE(wizard.isVisible());
        EXPECT_EQ(QStringList{"No camcorder is connected"}, boxes.texts);
    }
    // One camcorder: straight to page 2, Back disabled, every file ticked.
    AddCamcorder(cams, "ONE", {"00001.MTS", "00002.MTS"});
    bool shown = false;
    wizard.show(shown);
    ASSERT_TRUE(shown);
    // The step is 0 on the camcorder page and 2 on the file page.
    EXPECT_EQ(2, wizard.step());
    EXPECT_TRUE(wizard.importFilesPage()->isVisible());
    EXPECT_FALSE(wizard.selectCamcorderPage()->isVisible());
    EXPECT_FALSE(Button(wizard, "btnBack")->isEnabled());
    EXPECT_EQ("Start", Button(wizard, "btnNext")->text());
    EXPECT_EQ(2, wizard.importFilesPage()->getSelectedFileList().size());
    EXPECT_EQ("ONE      Sony Corp.", wizard.importFilesPage()->form()->lblCamcorderName->text());
    wizard.reject();
    EXPECT_FALSE(wizard.isVisible());
    // Closing resets the step, so the next opening chooses its page afresh from the number of
    // camcorders.
    EXPECT_EQ(0, wizard.step());

    // Two: page 1 first; Next goes to page 2, where Back is enabled and leads back.
    AddCamcorder(cams, "TWO", {"00009.MTS"});
    wizard.show(shown);
    ASSERT_TRUE(shown);
    EXPECT_EQ(0, wizard.step());
    EXPECT_EQ("Next", Button(wizard, "btnNext")->text());
    VSelectCamcorderWidget* page1 = wizard.selectCamcorderPage();
    ASSERT_EQ(2, page1->lstvCamcorder->count());
    // Same maker, told apart by their tool tips.
    EXPECT_EQ(page1->lstvCamcorder->item(0)->text(), page1->lstvCamcorder->item(1)->text());
    // The second row is chosen because the first could be mistaken for a default. Its single file
    // then has to appear on this page, on the next one, and the row has to be still selected after
    // going Back.
    page1->lstvCamcorder->setCurrentRow(1);
    EXPECT_EQ(QStringList{"00009.MTS"}, Texts(page1->lstvVideoFiles));
    QTest::mouseClick(Button(wizard, "btnNext"), Qt::LeftButton);
    EXPECT_EQ(2, wizard.step());
    EXPECT_TRUE(Button(wizard, "btnBack")->isEnabled());
    EXPECT_EQ(QStringList{"00009.MTS"}, Texts(wizard.importFilesPage()->form()->lstvImportFiles));
    QTest::mouseClick(Button(wizard, "btnBack"), Qt::LeftButton);
    EXPECT_EQ(0, wizard.step());
    EXPECT_EQ(cams.detector->GetCamCorder(1)->rootPath, page1->getSelectedRootPath().toStdString());
    wizard.reject();
}

TEST(VCamcorderDialog, NextNeedsACamcorderWithVideos)
{
    App();
    FakeCamcorders cams;
    VCamcorderDialog wizard(cams.detector.get(), nullptr, Qt::Dialog); // its first scan finds no mounts
    AddCamcorder(cams, "A", {"1.MTS"});
    // The folder is created even without videos, so this counts as a camcorder and is listed, with
    // a file count of zero.
    AddCamcorder(cams, "EMPTY", {});
    bool shown = false;
    wizard.show(shown);
    ASSERT_TRUE(shown);
    VSelectCamcorderWidget* page1 = wizard.selectCamcorderPage();
    GuiTest::BoxWatcher boxes;
    // Two refusals follow, first with no row selected and then with the empty camcorder. Each
    // shows one message and leaves the wizard on page 1.
    page1->lstvCamcorder->clearSelection();
    QTest::mouseClick(Button(wizard, "btnNext"), Qt::LeftButton);
    EXPECT_EQ(0, wizard.step());
    page1->lstvCamcorder->setCurrentRow(1);
    QTest::mouseClick(Button(wizard, "btnNext"), Qt::LeftButton);
    EXPECT_EQ(0, wizard.step());
    ASSERT_EQ(2, boxes.texts.size());
    EXPECT_EQ("Please select a camcorder first.", boxes.texts[0]);
    EXPECT_TRUE(boxes.texts[1].startsWith("This camcorder does not contain any video file"));
    wizard.reject();
}

TEST(VCamcorderDialog, StartGivesImportOrBackupWithTheTickedFiles)
{
    App();
    FakeCamcorders cams;
    VCamcorderDialog wizard(cams.detector.get(), nullptr, Qt::Dialog);
    AddCamcorder(cams, "CAM", {"00001.MTS", "00002.MTS", "00003.MTS"});
    QSignalSpy accepted(&wizard, &QDialog::accepted);
    VImportFilesWidget* page2 = wizard.importFilesPage();
    struct Case
    {
        bool backup;
        QList<int> unticked;
        CamcorderExportType type;
    };
    // With three files, leaving out row 1 expects 00001 and 00003, and leaving out rows 0 and 2
    // expects 00002 alone. The backup lies between two imports to show that its folder remains in
    // the data but the export type does not.
    const Case cases[] = {
        {false, {1}, CamcorderExportImport}, {true, {}, CamcorderExportBackup}, {false, {0, 2}, CamcorderExportImport}};
    QString backupPath;
    for (const Case& c : cases) {
        bool shown = false;
        wizard.show(shown);
        ASSERT_TRUE(shown);
        QListWidget* files = page2->form()->lstvImportFiles;
        QStringList expected;
        // Every opening starts with all files ticked, so only the rows to leave out are changed.
        // The expected value is the path stored in the item's user data, since its text is just
        // the file name.
        for (int i = 0; i < files->count(); ++i) {
            if (c.unticked.contains(i))
                files->item(i)->setCheckState(Qt::Unchecked);
            else
                expected << files->item(i)->data(Qt::UserRole).toString();
        }
        page2->form()->cbxBackUp->setChecked(c.backup);
        EXPECT_EQ(c.backup, page2->form()->frmBackupDst->isEnabled());
        QTest::mouseClick(Button(wizard, "btnNext"), Qt::LeftButton);
        EXPECT_FALSE(wizard.isVisible());
        const CamcorderExportData data = wizard.getExportData();
        EXPECT_EQ(c.type, data.exportType);
        EXPECT_EQ(expected, data.fileList);
        if (c.backup) {
            // Still empty during the first import, which therefore expects an empty path; from
            // here on it holds the folder the third case must still report.
            backupPath = data.backupPath;
            EXPECT_TRUE(QDir(backupPath).exists());
            EXPECT_EQ(backupPath, CAppVariableInfo::GetInstance()
                                      ->GetInfoValue(STR_VARIABLECONFG_NAME_VIDEO_BACKUP_PATH, QVariant())
                                      .toString());
        } else {
            EXPECT_EQ(backupPath, data.backupPath); // the earlier folder stays in the record
        }
    }
    EXPECT_EQ(3, accepted.count());

    // Start follows the ticks within the page's 100 ms poll.
    bool shown = false;
    wizard.show(shown);
    QListWidget* files = page2->form()->lstvImportFiles;
    // Clears every tick, after which Start has to become disabled. The ten seconds are only an
    // upper limit for a slow machine.
    page2->form()->cbxCheckAll->setChecked(false);
    EXPECT_TRUE(EventLoop::QWaitFor([&] { return !Button(wizard, "btnNext")->isEnabled(); }, 10000));
    files->item(1)->setCheckState(Qt::Checked);
    EXPECT_TRUE(EventLoop::QWaitFor([&] { return Button(wizard, "btnNext")->isEnabled(); }, 10000));
    // One tick of three is enough for Start but not for "Check All", which turns itself on only
    // once the other two rows are ticked as well.
    EXPECT_FALSE(page2->form()->cbxCheckAll->isChecked());
    files->item(0)->setCheckState(Qt::Checked);
    files->item(2)->setCheckState(Qt::Checked);
    EXPECT_TRUE(EventLoop::QWaitFor([&] { return page2->form()->cbxCheckAll->isChecked(); }, 10000));
    QTest::mouseClick(Button(wizard, "btnCancel"), Qt::LeftButton);
    // Cancel closes the wizard without accepting, so the count stays at the three runs above.
    EXPECT_EQ(3, accepted.count());
}

TEST(VCamcorderDialog, GroupingsByDateAndType)
{
    App();
    FakeCamcorders cams("AVCHD\tSD_VIDEO");
    const QString root = cams.dir + "/CAM";
    const QDateTime y2020(QDate(2020, 5, 1), QTime(12, 0));
    const QDateTime y2021a(QDate(2021, 3, 4), QTime(12, 0));
    // Five days after the date before it, so the two fall together by year and by month but apart
    // by day.
    const QDateTime y2021b(QDate(2021, 3, 9), QTime(12, 0));
    FakeCamcorders::Video(root + "/AVCHD/A/00001.MTS", y2020);
    FakeCamcorders::Video(root + "/AVCHD/B/00001.MTS", y2021a); // one name in two folders
    FakeCamcorders::Video(root + "/AVCHD/B/00002.MTS", y2021b);
    FakeCamcorders::Video(root + "/SD_VIDEO/MOV001.MOD", y2021b);
    // Built before the camcorder is recorded, so the file list has to be filled when the wizard is
    // shown.
    VCamcorderDialog wizard(cams.detector.get(), nullptr, Qt::Dialog);
    ASSERT_NE(nullptr, cams.detector->CheckDiskStructure(root.toStdString(), "", "", ""));
    bool shown = false;
    wizard.show(shown);
    ASSERT_TRUE(shown);
    Ui::VImportFilesWidget* form = wizard.importFilesPage()->form();
    EXPECT_EQ(root, form->lblCamcorderName->text()); // no maker: the root path
    EXPECT_EQ(QStringList{""}, Texts(form->lstvClassifyOptions));
    struct Case
    {
        int index;
        QStringList options;
        QString pick;
        QStringList shown;
    };
    // The index selects the grouping: 1 by year, 2 by month, 3 by day, 4 by file type, 0 none.
    // Dates run from newest to oldest, types by letter. March 2021 takes in three files, from two
    // folders and both dates. The ungrouped case comes last to show that all four files, hidden by
    // the earlier picks, return.
    const Case cases[] = {
        // Months and days as the shown language (English here) writes them.
        {1, {"2021", "2020"}, "2020", {"00001.MTS"}},
        {2, {"March 2021", "May 2020"}, "March 2021", {"00001.MTS", "00002.MTS", "MOV001.MOD"}},
        {3, {"3/9/21", "3/4/21", "5/1/20"}, "3/4/21", {"00001.MTS"}},
        {4, {"MOD", "MTS"}, "MOD", {"MOV001.MOD"}},
        {0, {""}, "", {"00001.MTS", "00001.MTS", "00002.MTS", "MOV001.MOD"}},
    };
    for (const Case& c : cases) {
        form->cbbxClassifyOptions->setCurrentIndex(c.index);
        EXPECT_EQ(c.options, Texts(form->lstvClassifyOptions)) << c.index;
        const QList<QListWidgetItem*> match = form->lstvClassifyOptions->findItems(c.pick, Qt::MatchExactly);
        ASSERT_EQ(1, match.size());
        form->lstvClassifyOptions->setCurrentItem(match.first());
        EXPECT_EQ(c.shown, Shown(form->lstvImportFiles)) << c.index;
    }
    // A group hides files but keeps their ticks; "Check All" touches only shown files.
    form->cbbxClassifyOptions->setCurrentIndex(4);
    form->lstvClassifyOptions->setCurrentRow(0); // MOD
    // Only MOV001.MOD is shown at this moment, so it alone loses its tick and three of the four
    // files remain selected.
    form->cbxCheckAll->setChecked(false);
    const QStringList ticked = wizard.importFilesPage()->getSelectedFileList();
    EXPECT_EQ(3, ticked.size());
    EXPECT_FALSE(ticked.join('\n').contains("MOV001.MOD"));
    wizard.reject();
}

TEST(VCamcorderDialog, RemovalsWhileOpenAndAFailingPreview)
{
    App();
    FakeCamcorders cams;
    const QString a = cams.Avchd("A", {"1.MTS"});
    const QString b = cams.Avchd("B", {"2.MTS"});
    cams.Mount(a, 17);
    cams.Mount(b, 33);
    CCamDetectWatcher watcher(cams.detector.get(), nullptr);
    VCamcorderDialog wizard(cams.detector.get(), nullptr, Qt::Dialog);
    QObject::connect(&watcher, &CCamDetectWatcher::signal_OnCamCorderConnect, &wizard,
                     &VCamcorderDialog::slot_OnCamCorderConnect);
    QObject::connect(&watcher, &CCamDetectWatcher::signal_OnCamCorderDisConnect, &wizard,
                     &VCamcorderDialog::slot_OnCamCorderDisConnect);
    // Called after both signals are connected, so no change reported by the watch can miss the
    // wizard.
    watcher.InstallConnectionCallBack();
    bool shown = false;
    wizard.show(shown);
    ASSERT_TRUE(shown);
    ASSERT_EQ(2, wizard.selectCamcorderPage()->lstvCamcorder->count());
    wizard.selectCamcorderPage()->lstvCamcorder->setCurrentRow(0);
    QTest::mouseClick(Button(wizard, "btnNext"), Qt::LeftButton);
    ASSERT_EQ(2, wizard.step());

    GuiTest::BoxWatcher boxes;
    QSignalSpy gone(&watcher, &CCamDetectWatcher::signal_OnCamCorderDisConnect);
    // The volume removed is not the one being imported from. The user is told, but page 2 stays
    // open with the files of A.
    cams.Unmount(b);
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return gone.count() == 1; }, 60000));
    QTest::qWait(100);
    EXPECT_EQ(QStringList{"The camcorder is disconnected!"}, boxes.texts);
    EXPECT_TRUE(wizard.isVisible());
    EXPECT_EQ(2, wizard.step());
    EXPECT_EQ(QStringList{"1.MTS"}, Texts(wizard.importFilesPage()->form()->lstvImportFiles));

    // A file the player cannot open is reported, and nothing leaves the slot.
    CAppVariableInfo::GetInstance()->SetInfoValue(STR_APPVARINFO_SHOWINFO_CAMCORDER_PLAY, false);
    QListWidget* files = wizard.importFilesPage()->form()->lstvImportFiles;
    files->setCurrentRow(0);
    // The file holds just the text "video", which no player can decode, so playing it has to end
    // in a message.
    wizard.importFilesPage()->form()->importPlayer->Play(); // the player's own play button
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return boxes.texts.size() == 2; }, 10000));
    EXPECT_TRUE(boxes.texts[1].startsWith("The video cannot be previewed")) << boxes.texts[1].toStdString();

    // The last camcorder going closes the wizard without a message of its own.
    QSignalSpy rejected(&wizard, &QDialog::rejected);
    cams.Unmount(a);
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return gone.count() == 2; }, 60000));
    QTest::qWait(100);
    EXPECT_EQ(1, rejected.count());
    EXPECT_FALSE(wizard.isVisible());
    // Still the two earlier messages: the one about the lost camcorder and the one about the
    // preview.
    EXPECT_EQ(2, boxes.texts.size());

    // Connected again while the wizard is hidden: it lists it at the next opening.
    cams.Mount(a, 17);
    QSignalSpy back(&watcher, &CCamDetectWatcher::signal_OnCamCorderConnect);
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return back.count() == 1; }, 60000));
    wizard.show(shown);
    EXPECT_TRUE(shown);
    // With A as the only camcorder again, the opening skips page 1, as it does for a single
    // camcorder at first start.
    EXPECT_EQ(2, wizard.step());
    wizard.reject();
}
