/*
 * Checks the main window from its start-up settings to its keyboard handling. Most tests build a
 * real window through MakeWindow, which prepares skin and languages first, and then drive it by
 * clicks, keys and menu actions. The window and the tests read and write one settings store: a
 * test writes the keys it depends on before the window is built, and destroying the window saves
 * its layout back. That store outlives a test, so several tests end by putting English or the
 * unmaximised state back. MenuWords, Mnemonic and Contrast turn what is on screen into values that
 * can be compared.
 */
#include "../MainPages/GuiTestApp.h"
#include "../../EventLoopWait.h"

#include "dialogs/AboutDialog.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "ProjectData/cdcmediasrcmgr.h"
#include "ProjectData/csourcedata.h"
#include "ProjectData/isourcedataitem.h"
#include "main/mainwindow.h"
#include "ui_mainwindow.h"
#include "ExportPage/vexportpage.h"
#include "OutputTask/vmoutputtaskmgr.h"
#include "ProjectData/vimportmedialibdialog.h"
#include "MainPages/vresourcelib.h"
#include "MainPages/vsourcerpage.h"
#include "MainPages/vsourceworkspace.h"
#include "SourcePage/vtimelineview.h"
#include "SourcePage/vtrackview.h"

#include <QAction>
#include <QActionGroup>
#include <QListWidget>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <QFile>
#include <QFrame>
#include <QGraphicsView>
#include <QMenuBar>
#include <QRegularExpression>
#include <QSet>
#include <QSlider>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using Fablecut::MainWindow;

namespace {

// The App call stands ahead of GetInstance, so a test that comes through here has the application
// set up before it touches the store. Tests that need no setting still call this for that effect
// alone.
CAppVariableInfo* Settings()
{
    GuiTest::App("test_mainwindow");
    return CAppVariableInfo::GetInstance();
}

// A main window as the program builds it, with its skin and languages from
// the build's program folder.
std::unique_ptr<MainWindow> MakeWindow()
{
    // The skin path must be in the store, and the languages loaded and chosen on the platform
    // object, before the window is constructed, because the constructor is handed both in their
    // finished state.
    CAppVariableInfo* settings = Settings();
    settings->SetInfoValue("CurSkinPath", QStringLiteral(FABLECUT_BIN_DIR "/skins/default"));
    IVantrel* platform = CreateVantrel();
    platform->GetLanguageProvider()->LoadLanguages(QStringLiteral(FABLECUT_BIN_DIR "/language"));
    platform->GetLanguageProvider()->SetLanguage("en_US");
    auto window = std::make_unique<MainWindow>(platform, nullptr);
    // A start-up error is recorded with EXPECT because GoogleTest's ASSERT macros cannot be used
    // in a function that returns a value. The caller therefore gets the window even then, and its
    // own checks go on.
    EXPECT_TRUE(window->StartupError().isEmpty()) << window->StartupError().toStdString();
    return window;
}

// A menu text as shown: without its mnemonic marker, in either of the two
// forms ("&File", "文件(&F)").
QString MenuWords(QString text)
{
    // The bracketed form has to go first. "文件(&F)" becomes "文件" here, whereas dropping the "&"
    // first would leave "文件(F)", which the pattern no longer matches. "&File" passes this line
    // unchanged and loses its marker in the next.
    text.remove(QRegularExpression("\\(&.\\)$"));
    return text.remove('&');
}

// The mnemonic letter of a menu text, or 0 when it has none or more than one.
QChar Mnemonic(const QString& text)
{
    QChar found;
    int count = 0;
    // Stopping one short of the end keeps text[i + 1] inside the string, so an "&" as the last
    // character marks nothing.
    for (int i = 0; i + 1 < text.size(); ++i)
        if (text[i] == '&') {
            // "&&" is how Qt writes a literal ampersand, so both characters are stepped over. In
            // "Cut && &Paste" the pair is skipped and only the "P" is counted, which gives 'p'.
            if (text[i + 1] == '&') {
                ++i;
                continue;
            }
            // Lower case makes "&Save" and "&selection" count as the same letter, as they are for
            // the user pressing Alt.
            found = text[i + 1].toLower();
            ++count;
        }
    // Two markers give the null character just as none does, so a caller needs only one isNull
    // check for both mistakes.
    return count == 1 ? found : QChar();
}

// Contrast ratio of two colours by their relative luminance.
double Contrast(QColor a, QColor b)
{
    // Each channel is first taken from its sRGB value to linear light, then weighted by how bright
    // the eye sees it. White comes to 1 and black to 0.
    auto lum = [](QColor c) {
        auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    };
    const double x = lum(a), y = lum(b);
    // The lighter colour always goes on top, so the order of the arguments does not matter. The
    // result runs from 1 for equal colours to 21 for black and white: 1.05 / 0.05.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

} // namespace

// Each Apply function is checked twice: for the value it returns for this session, and for what it
// leaves in the store. The two can differ, which is why the tables have separate columns for them.
TEST(MainWindow, StartSettingsAreCorrectedAndStored)
{
    CAppVariableInfo* s = Settings();
    const struct
    {
        // A QVariant rather than an int, so that a stored text can be tried as well. "many" does
        // not convert to a number and ends at 4, like the out-of-range 0, 5 and -3, while 1 and 3
        // stand.
        QVariant stored;
        int given;
        int kept;
    } maxRun[] = {{0, 4, 4}, {5, 4, 4}, {-3, 4, 4}, {1, 1, 1}, {3, 3, 3}, {"many", 4, 4}};
    for (const auto& c : maxRun) {
        s->SetInfoValue("MaxRunProgressCount", c.stored);
        EXPECT_EQ(c.given, MainWindow::ApplyMaxRunProgressCount(s)) << c.stored.toString().toStdString();
        EXPECT_EQ(c.kept, s->GetInfoValue("MaxRunProgressCount", QVariant()).toInt());
    }
    // With 8 cores passed in, -1 and 0 are choices that stay stored as they are but resolve to 1
    // and 8 cores for use. A meaningless -5 is stored back as 0, and 12 is cut to 8 both in use
    // and in the store.
    const struct
    {
        int stored;
        int given;
        int kept;
    } cores[] = {{-1, 1, -1}, {0, 8, 0}, {-5, 8, 0}, {12, 8, 8}, {3, 3, 3}, {8, 8, 8}};
    for (const auto& c : cores) {
        s->SetInfoValue("UseCPUCore", c.stored);
        EXPECT_EQ(c.given, MainWindow::ApplyUseCPUCore(s, 8)) << c.stored;
        EXPECT_EQ(c.kept, s->GetInfoValue("UseCPUCore", QVariant()).toInt()) << c.stored;
    }
    const struct
    {
        int stored;
        const char* decoder;
        int kept;
    } decoders[] = {// (The settings store itself keeps the hardware choices 1 and 2 only
                    // where those decoders exist.)
                    {4, "X264_DECODER", 4},
                    {3, "X264_DECODER", 4},
                    {8, "X264_DECODER", 4},
                    {0, "X264_DECODER", 4}};
    for (const auto& c : decoders) {
        s->SetInfoValue("H264DecoderIndex", c.stored);
        // Converting to std::string makes this a comparison of the characters; two plain char
        // pointers would be compared by address.
        EXPECT_EQ(c.decoder, MainWindow::ApplyDecoderIndex(s).toStdString()) << c.stored;
        EXPECT_EQ(c.kept, s->GetInfoValue("H264DecoderIndex", QVariant()).toInt()) << c.stored;
    }
}

// The two axes are judged separately, and an axis is replaced only when nothing of the window
// would show on it. At x = 2000 the window is off a 1920 wide desktop, so x becomes (1920 - 1024)
// / 2 = 448 while y stays 100. At x = -50 most of an 800 wide window still shows and the position
// stands; at -800 its right edge just reaches 0 and it is moved. Centring uses the default size,
// since 800 would have given 560.
TEST(MainWindow, PlacementOnTheDesktop)
{
    const QSize defaults(1024, 700);
    const QSize desktop(1920, 1080);
    const struct
    {
        int x, y;
        QSize window;
        QPoint expected;
    } cases[] = {
        {448, 190, defaults, {448, 190}},    {2000, 100, defaults, {448, 100}},
        {1920, 100, defaults, {448, 100}},   {-50, 100, {800, 600}, {-50, 100}},
        {-800, 100, {800, 600}, {448, 100}}, {100, 1200, defaults, {100, 190}},
        {100, -700, defaults, {100, 190}},   {0, 0, defaults, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, MainWindow::PlacedPosition(c.x, c.y, c.window, desktop, defaults)) << c.x << "," << c.y;
}

TEST(MainWindow, LayoutComesBackAgainstThisDesktop)
{
    CAppVariableInfo* s = Settings();
    // The expected values are worked out from the real screen and the store's own defaults, so the
    // test does not depend on the size of the display it runs on.
    const QSize desktop = QGuiApplication::primaryScreen()->virtualGeometry().size();
    const int dw = s->GetInfoDefaultValue("MainWindowWidth").toInt();
    const int dh = s->GetInfoDefaultValue("MainWindowHeight").toInt();
    ASSERT_GT(dw, 0);
    const QPoint centre((desktop.width() - dw) / 2, (desktop.height() - dh) / 2);
    const struct
    {
        const char* what;
        bool firstRun;
        bool maximised;
        int x, y, w, h;
        QPoint pos;
        QSize size;
    } cases[] = {
        {"first run", true, false, 0, 0, 0, 0, centre, {dw, dh}},
        {"too small", false, false, 10, 20, 300, 200, {10, 20}, {dw, dh}},
        {"larger", false, false, 10, 20, dw + 40, dh + 30, {10, 20}, {dw + 40, dh + 30}},
        {"x beyond the desktop", false, false, desktop.width() + 80, 20, dw, dh, {centre.x(), 20}, {dw, dh}},
        {"x = -50", false, false, -50, 20, dw, dh, {-50, 20}, {dw, dh}},
    };
    for (const auto& c : cases) {
        // The window of the case before saved its layout on destruction, so these keys are cleared
        // or the next case would start from that layout.
        for (const char* key : {"MainWindowPosX", "MainWindowPosY", "MainWindowWidth", "MainWindowHeight"})
            s->Reset(key);
        s->SetInfoValue("MainWindowMaximise", c.maximised);
        if (!c.firstRun) {
            s->SetInfoValue("MainWindowPosX", c.x);
            s->SetInfoValue("MainWindowPosY", c.y);
            s->SetInfoValue("MainWindowWidth", c.w);
            s->SetInfoValue("MainWindowHeight", c.h);
        } else {
            // A fresh store has no position: the caller's centre applies.
            s->SetInfoValue("MainWindowPosX", QVariant());
            s->SetInfoValue("MainWindowPosY", QVariant());
            s->SetInfoValue("MainWindowWidth", QVariant());
            s->SetInfoValue("MainWindowHeight", QVariant());
        }
        auto window = MakeWindow();
        // The size is checked in each case, the position only where one was stored. A saved 300 x
        // 200 falls back to the default size, yet its position 10, 20 is still honoured.
        EXPECT_EQ(c.size, window->size()) << c.what;
        if (!c.firstRun) {
            EXPECT_EQ(c.pos, window->pos()) << c.what;
        }
        window.reset(); // saves
        // Read after the window is gone, so this is what the window itself wrote: the corrected
        // width in the "too small" case, and in the first run a width where there was none.
        EXPECT_EQ(c.size.width(), s->GetInfoValue("MainWindowWidth", QVariant()).toInt()) << c.what;
    }
    // Saved maximised: opens maximised; the size before stays stored.
    s->SetInfoValue("MainWindowWidth", dw + 10);
    s->SetInfoValue("MainWindowMaximise", true);
    {
        // The inner scope destroys the window, and so makes it save, before the store is read
        // below.
        auto window = MakeWindow();
        EXPECT_TRUE(window->isMaximized());
    }
    EXPECT_TRUE(s->GetInfoValue("MainWindowMaximise", false).toBool());
    // The odd width dw + 10 is neither the default nor a likely screen width, so finding it again
    // shows that the maximised size did not overwrite the normal one.
    EXPECT_EQ(dw + 10, s->GetInfoValue("MainWindowWidth", QVariant()).toInt());
    // The store outlives this test; left at true, later windows would open maximised.
    s->SetInfoValue("MainWindowMaximise", false);
}

TEST(MainWindow, UnmaximisingAfterAMaximisedSessionGivesTheSavedLayout)
{
    CAppVariableInfo* s = Settings();
    const int dw = s->GetInfoDefaultValue("MainWindowWidth").toInt();
    const int dh = s->GetInfoDefaultValue("MainWindowHeight").toInt();
    const QSize desktop = QGuiApplication::primaryScreen()->virtualGeometry().size();
    const QPoint centre((desktop.width() - dw) / 2, (desktop.height() - dh) / 2);
    const struct
    {
        const char* what;
        bool stored; // a normal layout was saved before the maximised session
        QPoint pos;
        QSize size;
    } cases[] = {
        {"saved before maximising", true, {30, 40}, {dw + 60, dh + 20}},
        {"never saved: the defaults", false, centre, {dw, dh}},
    };
    for (const auto& c : cases) {
        // Null values wipe the layout, so that the second case has nothing saved and must come out
        // at the defaults, centred.
        for (const char* key : {"MainWindowPosX", "MainWindowPosY", "MainWindowWidth", "MainWindowHeight"})
            s->SetInfoValue(key, QVariant());
        if (c.stored) {
            s->SetInfoValue("MainWindowPosX", c.pos.x());
            s->SetInfoValue("MainWindowPosY", c.pos.y());
            s->SetInfoValue("MainWindowWidth", c.size.width());
            s->SetInfoValue("MainWindowHeight", c.size.height());
        }
        s->SetInfoValue("MainWindowMaximise", true);
        auto window = MakeWindow();
        // The window state may change only once events have been handled, so it is waited for here
        // and after the change below instead of being read at once.
        ASSERT_TRUE(EventLoop::QWaitFor([&] { return window->isMaximized(); }, 60000)) << c.what;
        // The user un-maximises the window (the window manager's button).
        window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
        ASSERT_TRUE(EventLoop::QWaitFor([&] { return !window->isMaximized(); }, 60000)) << c.what;
        // The new geometry can arrive later than the state change, hence a short pause before size
        // and position are compared.
        QTest::qWait(50);
        EXPECT_EQ(c.size, window->size()) << c.what;
        // (A test screen smaller than the default size keeps a window from
        // standing above or left of it.)
        const bool onScreen = c.pos.x() >= 0 && c.pos.y() >= 0;
        // The centre turns negative on a screen smaller than the default size: an 800 wide screen
        // and a 1024 wide window would give x = -112. Such a position is not compared, neither on
        // the window nor in the store.
        if (onScreen) {
            EXPECT_EQ(c.pos, window->pos()) << c.what;
        }
        window.reset(); // saves
        // The fallback passed here is the opposite of the expected value, so a missing entry fails
        // the check instead of passing it.
        EXPECT_FALSE(s->GetInfoValue("MainWindowMaximise", true).toBool()) << c.what;
        EXPECT_EQ(c.size.width(), s->GetInfoValue("MainWindowWidth", QVariant()).toInt()) << c.what;
        EXPECT_EQ(c.size.height(), s->GetInfoValue("MainWindowHeight", QVariant()).toInt()) << c.what;
        if (onScreen) {
            EXPECT_EQ(c.pos.x(), s->GetInfoValue("MainWindowPosX", QVariant()).toInt()) << c.what;
        }
    }
    s->SetInfoValue("MainWindowMaximise", false);
}

TEST(MainWindow, StartUpLeavesTheImportPageShownAndNoDialogOpen)
{
    auto window = MakeWindow();
    Ui::MainWindow* ui = window->form();
    EXPECT_TRUE(ui->btnSourcePage->isChecked());
    EXPECT_TRUE(ui->btnTest->isHidden());
    EXPECT_EQ(ui->pgSource, ui->stackedWidget->currentWidget());
    ASSERT_NE(nullptr, window->aboutBox());
    // ASSERT rather than EXPECT, because the dialogs are dereferenced further down and a null one
    // would crash the test program.
    ASSERT_NE(nullptr, window->importDialog());
    ASSERT_NE(nullptr, window->backupDialog());
    // The import page's timeline and the export page's task list must hold the very same timeline
    // item, not two equal ones, so the pointers are compared.
    EXPECT_EQ(ui->pgSource->GetTimeLineView()->getTimeLineItem(), ui->pgExport->taskList()->timeLineItem());
    window->run();
    EXPECT_EQ(nullptr, window->loadDialog());
    // Qt shows a progress dialog by itself 4 s after it is made.
    QTest::qWait(4500);
    // Read after more than those 4 s, when a progress dialog left running would have opened by
    // itself.
    EXPECT_FALSE(window->importDialog()->isVisible());
    EXPECT_FALSE(window->backupDialog()->isVisible());
    QTest::mouseClick(ui->btnExportPage, Qt::LeftButton);
    EXPECT_EQ(ui->pgExport, ui->stackedWidget->currentWidget());
    QTest::mouseClick(ui->btnSourcePage, Qt::LeftButton);
    EXPECT_EQ(ui->pgSource, ui->stackedWidget->currentWidget());
}

TEST(MainWindow, LanguageSwitchRetranslatesAndIsStored)
{
    CAppVariableInfo* s = Settings();
    // Stored before the window is built, since the check below that the first entry is ticked
    // depends on the language the window starts with, and an earlier test may have left another.
    s->SetInfoValue("LastUseLanguage", "en_US");
    auto window = MakeWindow();
    QList<QAction*> entries = window->languageGroup()->actions();
    ASSERT_EQ(3, entries.size());
    EXPECT_TRUE(entries[0]->isChecked());
    const struct
    {
        int entry;
        const char* file;
        const char* tools;
        const char* cancel;
        const char* tip;
        const char* help;
        const char* about;
        const char* preference;
    } cases[] = {
        {1, "Datei", "Extras", "Abbrechen", "Importieren/Bearbeiten", "Hilfe", "Über", "Einstellungen"},
        {2, "文件", "工具", "取消", "导入/编辑", "帮助", "关于", "首选项"},
        {0, "File", "Tools", "Cancel", "Import/Edit", "Help", "About", "Preferences"},
    };
    // Going 1, 2, 0 from an English start makes each step a real change of language, and the last
    // one leaves English stored for the tests that follow.
    for (const auto& c : cases) {
        entries[c.entry]->trigger();
        // Delivers events the switch may have posted, so that the texts read below are the new
        // ones.
        QCoreApplication::processEvents();
        EXPECT_EQ(QString::fromUtf8(c.file), MenuWords(window->fileMenu()->title()));
        EXPECT_EQ(QString::fromUtf8(c.tools), MenuWords(window->toolsMenu()->title()));
        EXPECT_EQ(QString::fromUtf8(c.tip), window->form()->btnSourcePage->toolTip());
        // Without a name, findChild returns the first push button it meets in the dialog, which is
        // expected to be the cancel button. Its "&" marker is dropped before the words are
        // compared.
        EXPECT_EQ(QString::fromUtf8(c.cancel), window->importDialog()->findChild<QPushButton*>()->text().remove('&'));
        EXPECT_EQ(QString::fromUtf8(c.help), MenuWords(window->helpMenu()->title()));
        QStringList help;
        for (QAction* a : window->helpMenu()->actions())
            help << MenuWords(a->text());
        EXPECT_TRUE(help.contains(QString::fromUtf8(c.help))) << help.join("|").toStdString();
        EXPECT_TRUE(help.contains(QString::fromUtf8(c.about))) << help.join("|").toStdString();
        EXPECT_EQ(QString::fromUtf8(c.preference), MenuWords(window->toolsMenu()->actions().value(0)->text()));
        // The entry carries its language's identifier as data, and the same identifier must be
        // what is stored for the next start.
        EXPECT_EQ(entries[c.entry]->data().toString(), s->GetInfoValue("LastUseLanguage", QVariant()).toString());
        // Counting the ticks shows that the old entry lost its mark, which a look at the new entry
        // alone would not.
        int checked = 0;
        for (QAction* a : entries)
            checked += a->isChecked() ? 1 : 0;
        EXPECT_EQ(1, checked);
    }
}

TEST(MainWindow, ReloadFailureListsEveryPathNumbered)
{
    Settings();
    // The text is shown as rich text, so paths are joined by <br> and "<c>" has to be escaped;
    // unescaped it would be taken for a tag and vanish from the path. The total, here 2, comes
    // from the length of the list.
    const QString text = MainWindow::ReloadFailureText({"/a.mov", "/b<c>.mov"});
    EXPECT_TRUE(text.contains("following 2 meida sources  load failed:<br>1. /a.mov<br>2. /b&lt;c&gt;.mov"))
        << text.toStdString();
}

TEST(MainWindow, BusyLoadAndExportEndWithoutHanging)
{
    auto window = MakeWindow();
    window->run();
    CDCMediaSrcMgr* mgr = window->mediaSrcMgr();
    const QString dir = GuiTest::TempRoot();
    GuiTest::BoxWatcher boxes;
    // The library-file thread is free again once the job on this file ended.
    const auto waitForEndOf = [mgr](const QString& path) {
        // Jobs are told apart by path only, which is why the second save below uses the new name
        // busy2.fml: the finished busy.fml cannot satisfy the wait for it.
        return EventLoop::QWaitFor([&] { return mgr->GetFinishedLibraryFile() == path; }, 60000);
    };

    // The library-file thread is busy with a save: a list import is refused
    // and the user told; no load dialog waits.
    ASSERT_TRUE(mgr->SaveMediaSourcetoFile(dir + "/busy.fml"));
    // Called straight after the save has started, with no wait between, so that the request meets
    // the thread still at work.
    window->slot_LoadMediaSourcefromFile(dir + "/busy.fml");
    EXPECT_EQ(nullptr, window->loadDialog());
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return !boxes.texts.isEmpty(); }, 60000));
    EXPECT_TRUE(boxes.texts.last().contains("busy")) << boxes.texts.last().toStdString();

    // An export while it is busy is refused with a message too.
    ASSERT_TRUE(waitForEndOf(dir + "/busy.fml"));
    ASSERT_TRUE(mgr->SaveMediaSourcetoFile(dir + "/busy2.fml"));
    // The count is taken before the call, because the box may be shown and answered either during
    // the call or after it. Waiting for growth covers both.
    const int before = boxes.texts.size();
    window->slot_ExportMediaLibrary(dir + "/export.fml");
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return boxes.texts.size() > before; }, 60000));
    EXPECT_TRUE(boxes.texts.last().contains("busy"));

    // An export that cannot be written is reported.
    ASSERT_TRUE(waitForEndOf(dir + "/busy2.fml"));
    const int before2 = boxes.texts.size();
    window->slot_ExportMediaLibrary("/nonexistent-folder/x/list.fml");
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return boxes.texts.size() > before2; }, 60000));
    EXPECT_TRUE(boxes.texts.last().contains("could not be written")) << boxes.texts.last().toStdString();

    // A list that loads ends its dialog.
    window->slot_LoadMediaSourcefromFile(dir + "/busy.fml");
    EXPECT_EQ(nullptr, window->loadDialog());
    // before2 + 1 allows for the failed export's box alone, so a box brought up by this load would
    // fail here.
    EXPECT_EQ(before2 + 1, boxes.texts.size()) << boxes.texts.last().toStdString();
}

TEST(MainWindow, CutOffConversionsAreNamedOnceInEveryLanguage)
{
    CAppVariableInfo* s = Settings();
    s->SetInfoValue("LastUseLanguage", "en_US");
    auto window = MakeWindow();
    window->run();
    GuiTest::BoxWatcher boxes;
    // Nothing was cut off: no box.
    window->TellCutOffTasks({});
    QCoreApplication::processEvents();
    EXPECT_TRUE(boxes.texts.isEmpty());

    QList<QAction*> entries = window->languageGroup()->actions();
    ASSERT_EQ(3, entries.size());
    const struct
    {
        int entry;
        const char* words;
    } cases[] = {{1, "Umwandlungen"}, {2, "转换"}, {0, "conversions"}};
    for (const auto& c : cases) {
        entries[c.entry]->trigger();
        QCoreApplication::processEvents();
        const int before = boxes.texts.size();
        window->TellCutOffTasks({"holiday 2024", "party <night>"});
        // Compared right after the call, with no wait: by the time TellCutOffTasks returns, its
        // single box has been shown and answered. One box has to name both tasks.
        ASSERT_EQ(boxes.texts.size(), before + 1) << "one box, answered";
        const QString text = boxes.texts.last();
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.words))) << text.toStdString();
        EXPECT_TRUE(text.contains("holiday 2024")) << text.toStdString();
        // The angle brackets are part of the task's name and must reach the user as characters,
        // not disappear as markup.
        EXPECT_TRUE(text.contains("party <night>")) << text.toStdString();
    }
}

TEST(MainWindow, QuitRequestClosesAndEndsTheLoop)
{
    auto window = MakeWindow();
    window->run();
    // Set up before exec, since no statement after exec runs until the loop has ended.
    EventLoop::Watch watch("the quit request has not ended the loop", 5000);
    // Asked for before the loop runs. A plain QCoreApplication::quit at this point would have no
    // effect, so the request has to last until exec has started and then end it with code 0.
    window->QuitApp(IProductConfig::QuitByTerminate);
    EXPECT_EQ(0, QApplication::exec());
    EXPECT_FALSE(window->isVisible());
}

TEST(MainWindow, NoPlatformEndsStartUpWithAMessageInsteadOfACrash)
{
    Settings();
    // Built directly, because MakeWindow supplies a platform and expects no start-up error. The
    // object must still be usable and destructible after its start-up broke off.
    MainWindow window(nullptr, nullptr);
    EXPECT_FALSE(window.StartupError().isEmpty());
    EXPECT_TRUE(window.StartupError().contains("Bad pointer")) << window.StartupError().toStdString();
    EXPECT_EQ(nullptr, window.mediaSrcMgr());
    window.run(); // does nothing: no reload dialog waits
    EXPECT_FALSE(window.isVisible());
}

// Shrunk as far as it goes, the window still shows the output page whole in
// every language: each profile page's name inside the name bar, the task
// list at its own width.
TEST(MainWindow, TheSmallestWindowKeepsTheOutputPageWhole)
{
    Settings()->SetInfoValue("LastUseLanguage", "en_US");
    auto window = MakeWindow();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Asks for less than the window can take; Qt stops at the minimum size, which is the size
    // under test.
    window->resize(100, 100);
    QTest::qWait(50);
    QTest::mouseClick(window->form()->btnExportPage, Qt::LeftButton);
    VExportPage* page = window->form()->pgExport;
    auto* names = page->findChild<QListWidget*>("lstPageNames");
    ASSERT_NE(names, nullptr);
    QWidget* list = page->taskList();
    QList<QAction*> entries = window->languageGroup()->actions();
    ASSERT_EQ(3, entries.size());
    for (int e : {1, 2, 0}) {
        entries[e]->trigger();
        QTest::qWait(50);
        SCOPED_TRACE(entries[e]->data().toString().toStdString());
        // The minimum can change with the length of the translated texts, so the window is
        // squeezed again after each switch.
        window->resize(100, 100);
        QTest::qWait(50);
        EXPECT_GE(list->width(), list->minimumWidth());
        // With no names the loop below would check nothing and the test would pass emptily.
        ASSERT_GT(names->count(), 0);
        for (int i = 0; i < names->count(); ++i) {
            QListWidgetItem* item = names->item(i);
            if (item->isHidden())
                continue;
            const QRect r = names->visualItemRect(item);
            // The rectangle is in viewport coordinates, and QRect's right edge is left + width -
            // 1. An item from 0 with width 200 ends at 199 and just fits a viewport 200 wide.
            EXPECT_TRUE(r.left() >= 0 && r.right() < names->viewport()->width())
                << item->text().toStdString() << " at " << r.x() << "+" << r.width() << " in "
                << names->viewport()->width();
            // Lying inside the bar is not enough: the item must also be as wide as its text, or
            // the name would be cut short.
            EXPECT_GE(r.width(), names->fontMetrics().horizontalAdvance(item->text())) << item->text().toStdString();
        }
    }
}

// In every language each menu entry has one mnemonic, no two entries of a menu
// share it, and Alt with a menu bar letter opens that menu.
TEST(MainWindow, EveryMenuHasMnemonicsInEveryLanguage)
{
    CAppVariableInfo* s = Settings();
    s->SetInfoValue("LastUseLanguage", "en_US");
    auto window = MakeWindow();
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    const QList<QAction*> entries = window->languageGroup()->actions();
    ASSERT_EQ(3, entries.size());
    const struct
    {
        int entry;
        // The letters expected on the menu bar, in the order file, tools, help. German has D, X
        // and H, for "Datei", "Extras" and "Hilfe".
        Qt::Key file, tools, help;
    } languages[] = {{0, Qt::Key_F, Qt::Key_T, Qt::Key_H},
                     {1, Qt::Key_D, Qt::Key_X, Qt::Key_H},
                     {2, Qt::Key_F, Qt::Key_T, Qt::Key_H}};
    for (const auto& l : languages) {
        entries[l.entry]->trigger();
        QCoreApplication::processEvents();
        QApplication::setActiveWindow(window.get());
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        const std::string lang = entries[l.entry]->data().toString().toStdString();
        // Every menu of the program (the language list names languages in
        // their own words and has no letters).
        QList<QPair<QString, QStringList>> menus;
        QStringList bar;
        for (QAction* a : window->menuBar()->actions())
            bar << a->text();
        // The bar is checked like a menu of its own, since its titles must not share a letter
        // either.
        menus << qMakePair(QString("menu bar"), bar);
        int seen = 0;
        // Goes through all widgets of the application, because a menu need not be a child of the
        // main window.
        for (QWidget* w : QApplication::allWidgets()) {
            auto* menu = qobject_cast<QMenu*>(w);
            if (!menu)
                continue;
            QStringList texts;
            for (QAction* a : menu->actions())
                if (!a->isSeparator() && !window->languageGroup()->actions().contains(a))
                    texts << a->text();
            // The language list has no texts left after the filter above, so it is neither checked
            // nor counted in seen.
            if (texts.isEmpty())
                continue;
            ++seen;
            // Only names the menu in a failure message: by its title, or failing that by the class
            // of its parent.
            const QObject* owner = menu->parent();
            menus << qMakePair(menu->title().isEmpty() ? QString(owner ? owner->metaObject()->className() : "menu")
                                                       : MenuWords(menu->title()),
                               texts);
        }
        EXPECT_GE(seen, 9) << "the window's, the timeline's, the task list's and the library's menus";
        for (const auto& menu : menus) {
            // Starts afresh for each menu: a letter may be used again in another menu, just not
            // twice in the same one.
            QSet<QChar> letters;
            for (const QString& text : menu.second) {
                const QChar letter = Mnemonic(text);
                EXPECT_FALSE(letter.isNull()) << lang << " " << menu.first.toStdString() << ": " << text.toStdString();
                EXPECT_FALSE(letters.contains(letter))
                    << lang << " " << menu.first.toStdString() << ": " << text.toStdString() << " repeats a letter";
                letters << letter;
            }
        }
        const struct
        {
            Qt::Key key;
            QMenu* menu;
        } opens[] = {{l.file, window->fileMenu()}, {l.tools, window->toolsMenu()}, {l.help, window->helpMenu()}};
        for (const auto& o : opens) {
            // As the display delivers them: each key to the focus, and the
            // releases to the menu once it has opened and grabbed the keys.
            auto target = [&]() -> QWidget* {
                // Worked out anew for each key, because the letter's press may open the popup and
                // the releases then belong to it.
                if (QWidget* popup = QApplication::activePopupWidget())
                    return popup;
                return QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
            };
            QTest::keyPress(target(), Qt::Key_Alt, Qt::AltModifier);
            QTest::keyPress(target(), o.key, Qt::AltModifier);
            QTest::keyRelease(target(), o.key, Qt::AltModifier);
            QTest::keyRelease(target(), Qt::Key_Alt, Qt::NoModifier);
            EXPECT_TRUE(EventLoop::QWaitFor([&] { return o.menu->isVisible(); }, 60000))
                << lang << ": Alt+" << QKeySequence(o.key).toString().toStdString();
            // Escape closes the menu, a second one leaves the menu bar.
            QTest::keyClick(target(), Qt::Key_Escape);
            QTest::keyClick(target(), Qt::Key_Escape);
            // ASSERT, because a menu still open would take the keys meant for the next one.
            ASSERT_TRUE(EventLoop::QWaitFor([&] { return !o.menu->isVisible(); }, 60000));
            // The offscreen display gives the activation back to no window.
            QApplication::setActiveWindow(window.get());
            ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        }
    }
    entries[0]->trigger();
}

// The keys the zoom buttons name change the zoom while the timeline has the
// focus: "+" (and "=") one step in, "-" one step out.
TEST(MainWindow, ZoomKeysZoomTheTimeline)
{
    auto window = MakeWindow();
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    VTimeLineView* panel = window->form()->pgSource->GetTimeLineView();
    auto* zoom = panel->findChild<QSlider*>("sldZoom");
    // A fixed start, and the steps below add up from it: 6 goes to 7, 8 and 9, then back to 8 and
    // 7. A row holds only if those before it worked.
    zoom->setValue(6);
    QGraphicsView* track = panel->getTrackView();
    QTest::mouseClick(track->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
    ASSERT_TRUE(track->hasFocus());
    const struct
    {
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        int step;
    } keys[] = {{Qt::Key_Plus, Qt::ShiftModifier, 7},
                {Qt::Key_Plus, Qt::KeypadModifier, 8},
                {Qt::Key_Equal, Qt::NoModifier, 9},
                {Qt::Key_Minus, Qt::NoModifier, 8},
                {Qt::Key_Minus, Qt::KeypadModifier, 7}};
    for (const auto& k : keys) {
        // "+" comes with Shift from the main keys and with the keypad modifier from the number
        // pad. "=" is the same key as "+" without Shift on a US keyboard, so it zooms in too.
        QTest::keyClick(track, k.key, k.mods);
        EXPECT_EQ(k.step, zoom->value()) << QKeySequence(k.key).toString().toStdString();
    }
}

// Tab puts a frame around the focused widget that stands out from the ground
// around it by at least 3:1, measured on the window's picture.
TEST(MainWindow, KeyboardFocusIsFramedVisibly)
{
    auto window = MakeWindow();
    // The skin, as the program lays it over the whole application.
    QFile css(QStringLiteral(FABLECUT_BIN_DIR "/skins/default/skin.css"));
    ASSERT_TRUE(css.open(QIODevice::ReadOnly));
    const QString sheet = QString::fromLatin1(css.readAll());
    // The sheet names its pictures relative to a placeholder, which is replaced by the skin's real
    // folder. replace changes the string in place, so it works on a copy of the constant sheet.
    qApp->setStyleSheet(QString(sheet).replace("%skinpath%", FABLECUT_BIN_DIR "/skins/default"));
    window->resize(1100, 760);
    window->show();
    QApplication::setActiveWindow(window.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    int framed = 0;
    for (int i = 0; i < 12; ++i) {
        QWidget* before = QApplication::focusWidget();
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : window.get(), Qt::Key_Tab);
        QCoreApplication::processEvents();
        QWidget* focused = QApplication::focusWidget();
        // Rounds in which Tab moved nothing, or gave the focus to the window itself, have no
        // widget to frame and are not counted.
        if (!focused || focused == before || focused == window.get())
            continue;
        QFrame* frame = window->findChild<QFrame*>("keyFocusFrame");
        ASSERT_NE(frame, nullptr) << focused->metaObject()->className();
        ASSERT_TRUE(frame->isVisible()) << focused->metaObject()->className();
        // Frame and widget may have different parents, so both are mapped to the window's
        // coordinates, which also serve as pixel positions in the picture.
        const QRect ring(frame->mapTo(window.get(), QPoint(0, 0)), frame->size());
        EXPECT_TRUE(ring.contains(QRect(focused->mapTo(window.get(), QPoint(0, 0)), focused->size())));
        const QImage shot = window->grab().toImage();
        // The frame's left edge at its middle and the ground outside it, or
        // its right edge where the left one lies past the window's edge.
        const int y = ring.center().y();
        // The ground is read one pixel outside the frame and the edge one pixel inside its border.
        // With the left side at 10 these are pixels 9 and 11; with it at 0 there is no pixel
        // outside, so the right side is used.
        const bool left = ring.left() >= 1;
        const QColor edge = shot.pixelColor(left ? ring.left() + 1 : ring.right() - 1, y);
        const QColor ground = shot.pixelColor(left ? ring.left() - 1 : ring.right() + 1, y);
        EXPECT_GE(Contrast(edge, ground), 3.0) << focused->objectName().toStdString() << " "
                                               << edge.name().toStdString() << " on " << ground.name().toStdString();
        ++framed;
    }
    // Guards against a run in which all twelve rounds were skipped and no contrast was ever
    // measured.
    EXPECT_GT(framed, 0) << "Tab reached no widget";
    // A click takes the frame away again.
    QTest::mouseClick(window->form()->pgSource->GetTimeLineView()->getTrackView()->viewport(), Qt::LeftButton);
    QFrame* frame = window->findChild<QFrame*>("keyFocusFrame");
    // Either way of taking the frame away will do: deleted or just hidden.
    EXPECT_TRUE(!frame || !frame->isVisible());
    // The sheet was set on the whole application, so it is removed for the tests that run after
    // this one.
    qApp->setStyleSheet(QString());
}
