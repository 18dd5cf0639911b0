// The files of the user's home folder in every state a user meets (empty,
// cut in half, garbled, a folder in a file's place, a disk that is full, a
// file or folder that may not be changed): each start works and says once
// what it could not read or will not be able to save, nothing the user had
// is replaced by less, and what was imported is there at the next start.
//
// Each program run is a run of this test program on its own (the settings
// and the home folder are read once a process), driving the real window:
// start, an import, File > Exit clicked in the menu, the next start.

#include "MainWindowTestKit.h"
#include "../../EventLoopWait.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "AppConfigure/CPlistSettingsFormat.h"
#include "ProjectData/cdcmediasrcmgr.h"
#include "ProjectData/csourcedata.h"
#include "main/mainwindow.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>

using Fablecut::MainWindow;
using MainWindowTest::BoxAnswerer;

namespace {

// ------------------------------------------------------------ the child run

// What one run of the program is asked to do, from the parent's environment.
bool Asked(const char* step)
{
    const char* steps = std::getenv("HOME_TEST_STEPS");
    return steps && QString::fromLatin1(steps).split(',').contains(QString::fromLatin1(step));
}

// File > Exit, clicked in the menu bar and the menu.
void ClickExit(MainWindow* window)
{
    QMenuBar* bar = window->menuBar();
    QMenu* file = window->fileMenu();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(file->menuAction()).center());
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return file->isVisible(); }, 10000));
    QTest::mouseClick(file, Qt::LeftButton, {}, file->actionGeometry(file->actions().last()).center());
}

void Print(const char* key, const QString& value)
{
    QString line = value;
    line.replace('\n', " | ");
    std::printf("%s=%s\n", key, line.toUtf8().constData());
    std::fflush(stdout);
}

// Runs the steps asked for in one window, as the program's main does, and
// prints what the parent checks: the app's home, each box the window showed
// and the library's items once started and imported.
void RunAskedSteps()
{
    CAppVariableInfo* settings = CAppVariableInfo::GetInstance();
    Print("APPHOME", settings->GetAppHomePath());
    settings->SetInfoValue("CurSkinPath", QStringLiteral(FABLECUT_BIN_DIR "/skins/default"));
    settings->SetInfoValue("LastUseLanguage", QStringLiteral("en_US"));
    IVantrel* platform = CreateVantrel();
    platform->GetLanguageProvider()->LoadLanguages(QStringLiteral(FABLECUT_BIN_DIR "/language"));
    platform->GetLanguageProvider()->SetLanguage("en_US");
    BoxAnswerer boxes([](QDialog* box) { BoxAnswerer::Key(box, Qt::Key_Return); });
    {
        auto window = std::make_unique<MainWindow>(platform, nullptr);
        ASSERT_TRUE(window->StartupError().isEmpty()) << window->StartupError().toStdString();
        CDCMediaSrcMgr* library = window->mediaSrcMgr();
        QSignalSpy loaded(library, &CDCMediaSrcMgr::signal_LoadMediaSrcFileFinished);
        QSignalSpy saved(library, &CDCMediaSrcMgr::signal_SaveMediaSrcFileFinished);
        window->run();
        // A load that read the library saves it again at once.
        ASSERT_TRUE(EventLoop::QWaitFor([&] { return saved.count() >= loaded.count(); }, 120000));
        if (Asked("import")) {
            const int before = saved.count();
            const QString clip = QString::fromLocal8Bit(std::getenv("HOME_TEST_CLIP"));
            ASSERT_TRUE(library->ImportMediaFiles({clip}));
            ASSERT_TRUE(EventLoop::QWaitFor([&] { return saved.count() > before; }, 120000));
        }
        QTest::qWait(100);
        Print("ITEMS", QString::number(window->sourceData()->GetSourceDataItems().size()));
        if (Asked("quit")) {
            ASSERT_NO_FATAL_FAILURE(ClickExit(window.get()));
            ASSERT_TRUE(EventLoop::QWaitFor([&] { return !window->isVisible(); }, 60000));
        }
    }
    // As the program's main does once its window is gone.
    if (Asked("quit"))
        settings->SyncOnExit();
    QTest::qWait(100);
    for (const MainWindowTest::SeenBox& box : boxes.boxes)
        Print("BOX", box.text);
}

// ------------------------------------------------------------ the parent

// How the parent puts a home file in its state.
enum class State {
    Empty,
    Half,
    Garbled,
    Folder,       // a folder where the file stands
    Immutable,    // chattr +i: not even the owner may change it
    ReadOnlyHome, // the app's home folder mounted read-only
    FullDisk,     // the home folder on a small file system, filled up
};

const char* StateName(State state)
{
    switch (state) {
    case State::Empty: return "empty";
    case State::Half: return "half";
    case State::Garbled: return "garbled";
    case State::Folder: return "a folder";
    case State::Immutable: return "immutable";
    case State::ReadOnlyHome: return "read-only home";
    case State::FullDisk: return "full disk";
    }
    return "";
}

struct WindowRun
{
    bool passed = false;
    std::string output;
    QStringList boxes;
    int items = -1;
    QString appHome;
};

// One run of the program on the home folder, with the steps given.
WindowRun RunWindow(const std::string& home, const std::string& steps, const std::string& clip)
{
    MediaTest::Program program;
    program.path = "/proc/self/exe";
    program.args = {"--gtest_filter=HomeChild.DISABLED_Run", "--gtest_also_run_disabled_tests"};
    program.env = {{"HOME", home},
                   {"XDG_DATA_HOME", home + "/.local/share"},
                   {"XDG_CONFIG_HOME", home + "/.config"},
                   {"HOME_TEST_STEPS", steps},
                   {"HOME_TEST_CLIP", clip}};
    const MediaTest::ProgramExit exit = MediaTest::RunProgram(program);
    WindowRun run;
    run.output = exit.out + exit.err;
    run.passed = exit.Clean() && exit.out.find("[  PASSED  ] 1 test") != std::string::npos;
    for (const QString& line : QString::fromStdString(exit.out).split('\n')) {
        if (line.startsWith("BOX="))
            run.boxes << line.mid(4);
        else if (line.startsWith("ITEMS="))
            run.items = line.mid(6).toInt();
        else if (line.startsWith("APPHOME="))
            run.appHome = line.mid(8);
    }
    return run;
}

// Every regular file below `folder` by its path, with its bytes; not the
// program's log, which each start begins anew.
std::map<QString, QByteArray> Files(const QString& folder)
{
    std::map<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (it.filePath().startsWith(folder + "/Log/"))
            continue;
        if (file.open(QIODevice::ReadOnly))
            files[it.filePath()] = file.readAll();
    }
    return files;
}

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteAll(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Undoes what a row did to the home folder that a plain removal cannot (a
// mount, an immutable file): the state's own steps before the next start
// (Free), the rest on the way out.
class Undo
{
public:
    ~Undo()
    {
        Free();
        Run(m_atEnd);
    }
    void AtEnd(const std::string& command) { m_atEnd.push_back(command); }
    void BeforeNext(const std::string& command) { m_beforeNext.push_back(command); }
    void Free() { Run(m_beforeNext); }

private:
    static void Run(std::vector<std::string>& steps)
    {
        for (auto it = steps.rbegin(); it != steps.rend(); ++it)
            MediaTest::Run(*it);
        steps.clear();
    }
    std::vector<std::string> m_atEnd;
    std::vector<std::string> m_beforeNext;
};

// Puts `file` of the app's home in `state`. False, with the reason in
// `skip`, where this machine cannot make the state.
bool PutInState(const QString& appHome, const QString& file, State state, Undo& undo, std::string& skip)
{
    const QString path = appHome + "/" + file;
    const std::string p = path.toStdString();
    const QByteArray held = ReadAll(path);
    switch (state) {
    case State::Empty: return WriteAll(path, QByteArray());
    case State::Half: return WriteAll(path, held.left(held.size() / 2));
    case State::Garbled: {
        QByteArray garbled = held;
        for (int i = 0; i < garbled.size(); i += 7)
            garbled[i] = char(0xA5 ^ garbled[i]);
        return WriteAll(path, garbled.isEmpty() ? QByteArray("\x01\xff garbled <\x02") : garbled);
    }
    case State::Folder: return QFile::remove(path) && QDir().mkpath(path + "/inside");
    case State::Immutable:
        if (!MediaTest::Run("chattr +i '" + p + "' 2>/dev/null")) {
            skip = "this file system keeps no immutable flag";
            return false;
        }
        undo.BeforeNext("chattr -i '" + p + "'");
        return true;
    case State::ReadOnlyHome: {
        const std::string home = appHome.toStdString();
        if (!MediaTest::Run("mount --bind '" + home + "' '" + home + "' 2>/dev/null")) {
            skip = "no mount can be made here (not root, or no mount rights)";
            return false;
        }
        undo.BeforeNext("umount '" + home + "'");
        return MediaTest::Run("mount -o remount,bind,ro '" + home + "' '" + home + "'");
    }
    case State::FullDisk: {
        // What is left of the small disk the home folder lies on is filled.
        const std::string filler = appHome.toStdString() + "/../filler";
        undo.BeforeNext("rm -f '" + filler + "'");
        MediaTest::Run("dd if=/dev/zero of='" + filler + "' bs=4096 status=none 2>/dev/null");
        return MediaTest::Run("test \"$(df --output=avail -B1 '" + appHome.toStdString() +
                              "' | tail -1 | tr -d ' ')\" -lt 4096");
    }
    }
    return false;
}

// A profile file as the profile pages write it.
const char* Written(const char* file)
{
    const struct
    {
        const char* file;
        const char* text;
    } written[] = {
        {"profile.cfg", "<?xml version=\"1.0\" ?>\n<ProfileCfg>\n    <ProfileList ViewMode=\"1\" ShowMode=\"0\" />\n"
                        "</ProfileCfg>\n"},
        {"custom.xml", "<?xml version=\"1.0\" ?>\n<ProfileLib>\n</ProfileLib>\n"},
        {"profile_config.xml", "<?xml version=\"1.0\" ?>\n<ProfileConfig>\n</ProfileConfig>\n"},
    };
    for (const auto& w : written)
        if (std::strcmp(w.file, file) == 0)
            return w.text;
    return nullptr;
}

struct HomeRow
{
    const char* file; // in the app's home folder
    State state;
    // Words the boxes of the run that meets the state say, and how many
    // times: once, or once at the start and again at the import; other
    // words said once (or null).
    const char* said;
    int times;
    const char* alsoSaid;
    // The library's items at the next start, once the state is undone
    // where it can be: 2 when the import of the run before was kept.
    int itemsNext;
};

// Whether the bytes the home held before are all still there: each file
// under its own name, or kept aside under another (`keptAside`), or (for
// the library and the settings, which the runs write) replaced by a file
// that holds at least as much.
void ExpectNothingLost(const std::map<QString, QByteArray>& before, const std::map<QString, QByteArray>& after,
                       const QString& appHome)
{
    for (const auto& [path, bytes] : before) {
        bool kept = false;
        for (const auto& [afterPath, afterBytes] : after)
            kept = kept || afterBytes == bytes;
        if (kept)
            continue;
        const auto now = after.find(path);
        ASSERT_NE(now, after.end()) << path.toStdString() << " is gone";
        if (path == appHome + "/appsettings.plist") {
            QSettings::SettingsMap was, is;
            if (!CPlistSettingsFormat::ReadText(bytes, was))
                continue; // a damaged file is kept aside or said
            ASSERT_TRUE(CPlistSettingsFormat::ReadText(now->second, is))
                << path.toStdString() << " was replaced by " << now->second.size() << " bytes that do not read";
            for (auto it = was.constBegin(); it != was.constEnd(); ++it)
                EXPECT_TRUE(is.contains(it.key())) << path.toStdString() << " lost " << it.key().toStdString();
        } else {
            EXPECT_GE(now->second.size(), bytes.size()) << path.toStdString() << " was replaced by less";
        }
    }
}

class HomeFiles : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.Ok());
        m_clip = m_folder.Path("first.avi");
        m_nextClip = m_folder.Path("next.avi");
        ASSERT_TRUE(GuiTest::MakeClip(QString::fromStdString(m_clip), true, 1.0));
        ASSERT_TRUE(GuiTest::MakeClip(QString::fromStdString(m_nextClip), true, 1.0));
    }

    // A home folder of its own for a row, on a small disk of its own when
    // asked. False with the reason in `skip` where no disk can be mounted.
    bool MakeHome(const std::string& name, bool smallDisk, Undo& undo, std::string& skip)
    {
        const std::string home = m_folder.Path(name);
        if (!MediaTest::Run("mkdir -p '" + home + "'"))
            return false;
        if (smallDisk) {
            if (!MediaTest::Run("mount -t tmpfs -o size=4m,mode=0700 tmpfs '" + home + "' 2>/dev/null")) {
                skip = "no file system can be mounted here (not root, or no mount rights)";
                return false;
            }
            undo.AtEnd("umount '" + home + "'");
        }
        m_home = home;
        return true;
    }

    void RunRow(const HomeRow& row);

    MediaTest::Folder m_folder{"fablecut-home"};
    std::string m_clip;
    std::string m_nextClip; // imported in the state
    std::string m_home;
};

void HomeFiles::RunRow(const HomeRow& row)
{
    SCOPED_TRACE(std::string(row.file) + " " + StateName(row.state));
    Undo undo;
    std::string skip;
    const std::string name = std::string(row.file) + "-" + StateName(row.state);
    if (!MakeHome(QString::fromStdString(name).replace(' ', '-').toStdString(), row.state == State::FullDisk, undo,
                  skip)) {
        ASSERT_FALSE(skip.empty()) << "the home folder could not be made";
        GTEST_SKIP() << skip;
    }
    // A first start, an import and a quit write every file of the home.
    const WindowRun first = RunWindow(m_home, "import,quit", m_clip);
    ASSERT_TRUE(first.passed) << first.output;
    ASSERT_EQ(1, first.items) << first.output;
    ASSERT_TRUE(first.boxes.isEmpty()) << first.boxes.join("\n").toStdString();
    const QString appHome = first.appHome;
    const QString path = appHome + "/" + row.file;
    // A profile file the runs did not write is put there as the profile
    // pages write it.
    if (!QFile::exists(path) && Written(row.file)) {
        ASSERT_TRUE(WriteAll(path, Written(row.file)));
    }
    ASSERT_TRUE(QFile::exists(path)) << row.file << " was not written by the first run";

    if (!PutInState(appHome, row.file, row.state, undo, skip)) {
        ASSERT_FALSE(skip.empty()) << "the state could not be made";
        GTEST_SKIP() << skip;
    }
    const std::map<QString, QByteArray> before = Files(appHome);

    // The start in that state, an import and a quit.
    const WindowRun second = RunWindow(m_home, "import,quit", m_nextClip);
    EXPECT_TRUE(second.passed) << "the program did not run to its end:\n" << second.output;
    for (const auto& [said, times] : {std::make_pair(row.said, row.times), std::make_pair(row.alsoSaid, 1)}) {
        if (!said)
            continue;
        int saying = 0;
        for (const QString& box : second.boxes)
            saying += box.count(QString::fromUtf8(said));
        EXPECT_EQ(times, saying) << "said " << times << " times: " << said << "\nthe boxes:\n"
                                 << second.boxes.join("\n").toStdString();
    }
    ExpectNothingLost(before, Files(appHome), appHome);

    // The next start, on a home that can be written again where the state
    // can be undone.
    undo.Free();
    const WindowRun third = RunWindow(m_home, "", m_clip);
    EXPECT_TRUE(third.passed) << third.output;
    EXPECT_EQ(row.itemsNext, third.items) << third.output;
}

} // namespace

TEST(HomeChild, DISABLED_Run)
{
    static int argc = 1;
    static char name[] = "test_mainwindow_home";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    GuiTest::ShipBesideProgram("DefaultInfo.xml");
    GuiTest::ShipBesideProgram("AppConfig.en_US.xml");
    for (const char* shipped : {"all_profile.xml", "profile", "ICON"})
        MainWindowTest::ShipFromBuild(shipped);
    RunAskedSteps();
}

// A full home disk: the quit keeps the settings file as it was and says so,
// the import that cannot be kept is said.
TEST_F(HomeFiles, AFullDiskLosesNothing)
{
    RunRow({"appsettings.plist", State::FullDisk, "The media library cannot be saved in", 2,
            "Your settings could not be saved: the disk is full", 1});
}

// A damaged profile file is kept aside and said once; the start goes on.
TEST_F(HomeFiles, DamagedProfileFilesAreKeptAsideAndSaid)
{
    const HomeRow rows[] = {
        {"profile.cfg", State::Empty, "could not be read. They were kept aside", 1, nullptr, 2},
        {"profile.cfg", State::Half, "could not be read. They were kept aside", 1, nullptr, 2},
        {"profile.cfg", State::Garbled, "could not be read. They were kept aside", 1, nullptr, 2},
        {"custom.xml", State::Empty, "could not be read. They were kept aside", 1, nullptr, 2},
        {"custom.xml", State::Half, "could not be read. They were kept aside", 1, nullptr, 2},
        {"custom.xml", State::Garbled, "could not be read. They were kept aside", 1, nullptr, 2},
        {"profile_config.xml", State::Empty, "could not be read. They were kept aside", 1, nullptr, 2},
        {"profile_config.xml", State::Half, "could not be read. They were kept aside", 1, nullptr, 2},
        {"profile_config.xml", State::Garbled, "could not be read. They were kept aside", 1, nullptr, 2},
    };
    for (const HomeRow& row : rows)
        RunRow(row);
}

// A library that cannot be written is said at the start and at the import,
// one that cannot be read is said and kept, an empty settings file is said.
TEST_F(HomeFiles, ALibraryOrSettingsFileInTheWayIsSaidOnce)
{
    const HomeRow rows[] = {
        {"medialib.fml", State::Folder, "is a folder, not a file", 2, nullptr, 0},
        {"medialib.fml", State::Immutable, "The media library cannot be saved in", 2, nullptr, 1},
        {"medialib.fml", State::ReadOnlyHome, "The media library cannot be saved in", 2, nullptr, 1},
        {"medialib.fml", State::Empty, "the file is empty", 1, nullptr, 1},
        {"medialib.fml", State::Garbled, "it is not a media library of this program", 1, nullptr, 1},
        {"appsettings.plist", State::Empty, "was empty", 1, nullptr, 2},
        {"appsettings.plist", State::Garbled, "could not be read; it was kept as", 1, nullptr, 2},
    };
    for (const HomeRow& row : rows)
        RunRow(row);
}
