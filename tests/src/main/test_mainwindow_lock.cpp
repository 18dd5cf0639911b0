// A start opens the library unless a living window holds it: whatever the
// lock file holds or has become, and whichever home folder another program
// works in, only a window that lives on this very library refuses the start.

#include "EnglishWindow.h"
#include "../../EventLoopWait.h"

#include "AppConfigure/AppConfigDefines.h"
#include "AppConfigure/CAppFixedInfo.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "ProjectData/cdcmediasrcmgr.h"
#include "ProjectData/csourcedata.h"
#include "main/mainwindow.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using Fablecut::MainWindow;

namespace {

std::unique_ptr<MainWindow> OpenWindow()
{
    return MainWindowTest::OpenEnglishWindow("test_mainwindow_lock");
}

QString Home()
{
    GuiTest::App("test_mainwindow_lock");
    const QString home = CAppVariableInfo::GetInstance()->GetAppHomePath();
    QDir().mkpath(home);
    return home;
}

QString LockFile()
{
    return Home() + "/library.lock";
}

void Put(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Empties the lock file's place, whatever stands there.
void ClearLock()
{
    const QString lock = LockFile();
    if (QFileInfo(lock).isDir())
        QDir(lock).removeRecursively();
    else
        QFile::remove(lock);
}

// A living process of this very program that holds no library: the child
// waits until it is killed.
pid_t LivingProgram()
{
    const pid_t child = fork();
    if (child == 0) {
        for (;;)
            pause();
    }
    return child;
}

void End(pid_t child)
{
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
}

// The window opened the library: it reloads the saved list and the next
// start after it has gone opens it again.
void ExpectOpened(MainWindow* window, const char* what)
{
    EXPECT_TRUE(window->StartupError().isEmpty()) << what << ": " << window->StartupError().toStdString();
    ASSERT_NE(window->mediaSrcMgr(), nullptr) << what;
}

} // namespace

// A lock file nobody lives behind never keeps the library shut: empty,
// garbled, a folder, left by a killed run, naming a living program of another
// home folder, or unreadable. Each start opens the library, and the window
// after it opens it again.
TEST(MainWindowLock, ALockNoLivingWindowHoldsIsTakenOver)
{
    const pid_t living = LivingProgram();
    ASSERT_GT(living, 0);
    char hostName[256] = {};
    ASSERT_EQ(gethostname(hostName, sizeof hostName - 1), 0);
    const QByteArray host(hostName);
    const QByteArray app = QCoreApplication::applicationName().toUtf8();
    const struct
    {
        const char* what;
        std::function<void()> make;
    } rows[] = {
        {"empty", [] { Put(LockFile(), QByteArray()); }},
        {"random bytes", [] { Put(LockFile(), QByteArray("\x9f\x00\xff\x12garbled\x01\n", 13)); }},
        {"a folder",
         [] {
             ASSERT_TRUE(QDir().mkpath(LockFile()));
             Put(LockFile() + "/notes.txt", "the user's\n");
         }},
        {"a killed run's", [&] { Put(LockFile(), "2147483000\n" + app + "\n" + host + "\n"); }},
        {"a living program of another home folder",
         [&] { Put(LockFile(), QByteArray::number(living) + "\n" + app + "\n" + host + "\n"); }},
        {"unreadable",
         [&] {
             Put(LockFile(), QByteArray::number(living) + "\n" + app + "\n" + host + "\n");
             ASSERT_EQ(chmod(QFile::encodeName(LockFile()).constData(), 0), 0);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ClearLock();
        row.make();
        {
            auto window = OpenWindow();
            ExpectOpened(window.get(), row.what);
            // A second window on the same library is still refused.
            auto second = OpenWindow();
            EXPECT_TRUE(second->StartupError().contains("already open in another window"))
                << second->StartupError().toStdString();
        }
        auto next = OpenWindow();
        ExpectOpened(next.get(), "the next start");
        if (QString(row.what) == "a folder") {
            EXPECT_TRUE(QFileInfo(LockFile()).isDir());
            QFile notes(LockFile() + "/notes.txt");
            ASSERT_TRUE(notes.open(QIODevice::ReadOnly));
            EXPECT_EQ(notes.readAll(), QByteArray("the user's\n")) << "a folder there is never touched";
        }
    }
    ClearLock();
    End(living);
}

// Something in the lock file's place that the program cannot use is said
// once the window shows, naming it; a file it can use is taken silently.
TEST(MainWindowLock, WhatStandsWhereTheLockFileGoesIsSaidWhenUnusable)
{
    const struct
    {
        const char* what;
        std::function<void()> make;
        bool said;
    } rows[] = {
        {"a folder", [] { ASSERT_TRUE(QDir().mkpath(LockFile())); }, true},
        {"a garbled file", [] { Put(LockFile(), QByteArray("\x9f\x00garbled", 9)); }, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ClearLock();
        row.make();
        auto window = OpenWindow();
        ExpectOpened(window.get(), row.what);
        MainWindowTest::BoxAnswerer boxes(
            [](QDialog* shown) { MainWindowTest::BoxAnswerer::Key(shown, Qt::Key_Return); });
        window->run();
        QList<MainWindowTest::SeenBox> said;
        for (const MainWindowTest::SeenBox& seen : boxes.boxes)
            if (seen.text.contains("library.lock"))
                said << seen;
        QStringList texts;
        for (const MainWindowTest::SeenBox& seen : boxes.boxes)
            texts << seen.text;
        ASSERT_EQ(said.size(), row.said ? 1 : 0) << texts.join("|").toStdString();
        if (row.said) {
            EXPECT_TRUE(said.front().text.contains(QDir::toNativeSeparators(LockFile())))
                << said.front().text.toStdString();
            EXPECT_EQ(said.front().icon, int(QMessageBox::Warning));
        }
    }
    ClearLock();
}

// Runs only inside the child of the next test: a window of this program on
// the library of the home folder it is given, which says it holds it and
// waits to be killed.
TEST(MainWindowLockHelper, HoldTheLibrary)
{
    const char* home = getenv("FC_LOCK_HOME");
    const char* ready = getenv("FC_LOCK_READY");
    if (!home || !ready)
        GTEST_SKIP() << "helper of ALivingWindowOnThisLibraryRefusesTheStartUntilItIsGone";
    GuiTest::App("test_mainwindow_lock");
    setenv("XDG_DATA_HOME", home, 1);
    auto window = OpenWindow();
    ASSERT_TRUE(window->StartupError().isEmpty()) << window->StartupError().toStdString();
    {
        std::ofstream out(std::string(ready) + ".new");
        out << GuiTest::TempRoot().toStdString() << "\n";
    }
    ASSERT_EQ(std::rename((std::string(ready) + ".new").c_str(), ready), 0);
    for (;;)
        pause();
}

// Another process's window on this library refuses the start, naming the
// library; killed, it leaves the library to the next start.
TEST(MainWindowLock, ALivingWindowOnThisLibraryRefusesTheStartUntilItIsGone)
{
    GuiTest::App("test_mainwindow_lock");
    ClearLock();
    const QString ready = GuiTest::TempRoot() + "/holder-ready";
    char self[4096] = {};
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
    const QByteArray home = qgetenv("XDG_DATA_HOME");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        setenv("FC_LOCK_HOME", home.constData(), 1);
        setenv("FC_LOCK_READY", QFile::encodeName(ready).constData(), 1);
        execl(self, self, "--gtest_filter=MainWindowLockHelper.HoldTheLibrary", static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    pid_t ended = 0;
    while (!QFileInfo::exists(ready) && (ended = waitpid(child, &status, WNOHANG)) == 0)
        usleep(2000);
    ASSERT_TRUE(QFileInfo::exists(ready)) << "the window holding the library ended early, status " << status;
    QString childRoot;
    {
        QFile file(ready);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        childRoot = QString::fromLocal8Bit(file.readAll()).trimmed();
    }
    {
        auto refused = OpenWindow();
        EXPECT_TRUE(refused->StartupError().contains("already open in another window"))
            << refused->StartupError().toStdString();
        EXPECT_TRUE(refused->StartupError().contains(QDir::toNativeSeparators(Home())))
            << "the refusal names the library: " << refused->StartupError().toStdString();
        EXPECT_EQ(refused->mediaSrcMgr(), nullptr) << "a refused window touches nothing";
        // The start says so in the program's own box, named as the program
        // and with the notice's icon: nothing is broken, the library is open
        // elsewhere.
        MainWindowTest::BoxAnswerer box(
            [](QDialog* shown) { MainWindowTest::BoxAnswerer::Key(shown, Qt::Key_Return); });
        refused->TellStartupError();
        ASSERT_EQ(box.boxes.size(), 1);
        const MainWindowTest::SeenBox& seen = box.boxes.front();
        EXPECT_EQ(seen.text.toStdString(), refused->StartupError().toStdString());
        EXPECT_EQ(seen.title.toStdString(),
                  CAppFixedInfo::GetInstance()->GetInfoValue(FIXED_INFO_PRODUCTNAME).toString().toStdString());
        EXPECT_NE(seen.title, "Error");
        EXPECT_EQ(seen.icon, int(QMessageBox::Information));
    }
    End(child);
    // The killed window's own test folder goes by the name it gave.
    if (childRoot.startsWith("/tmp/fablecut-gui-"))
        MediaTest::Run("rm -rf '" + childRoot.toStdString() + "'");
    QFile::remove(ready);
    auto next = OpenWindow();
    ExpectOpened(next.get(), "after the holder was killed");
}
