/*
 * Checks path, size and filter helpers against tables of expected texts, then the opening of a
 * folder through an external program. The opening test puts a script named xdg-open first on the
 * PATH, and the script reports its arguments through a file that the test polls. The environment
 * changes stay in force for the rest of the process.
 */
#include "utility/fileutils.h"
#include "../../../WaitPatience.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <cstdlib>

// Lets gtest print a QString as text in failure messages. It must sit in the namespace of QString
// itself, because gtest finds it by argument-dependent lookup.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
QT_END_NAMESPACE

namespace {

QCoreApplication* App()
{
    // QCoreApplication keeps references to argc and argv, so both must live as long as the object,
    // which is never deleted.
    static int argc = 1;
    static char name[] = "test_fileutils";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return app;
}

// The file's text once its last line is written, however long that takes;
// after `patienceMs` one line on stderr names the waiting call site.
QByteArray WaitForFile(const QString& path, int patienceMs, const char* callerFile = __builtin_FILE(),
                       int callerLine = __builtin_LINE())
{
    TestWait::Patience patience(patienceMs, callerFile, callerLine);
    for (;;) {
        patience.Check();
        QFile file(path);
        // A file that does not exist yet simply fails to open and is tried again after the pause.
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray data = file.readAll();
            if (data.endsWith('\n'))
                return data;
        }
        QThread::msleep(20);
    }
}

} // namespace

TEST(fileutils, PathSeparators)
{
    EXPECT_EQ(includePathSeparator("a/b"), "a/b/");
    EXPECT_EQ(includePathSeparator("a/b/"), "a/b/");
    EXPECT_EQ(includePathSeparator(""), "/");
    // Only one trailing separator is removed per call.
    EXPECT_EQ(excludePathSeparator("a/b//"), "a/b/");
    EXPECT_EQ(excludePathSeparator("a/b"), "a/b");
}

TEST(fileutils, ByteCountTexts)
{
    // The two forms differ in more than the base. The decimal one changes unit only above 1000, so
    // 1000 stays in bytes. The binary one prints the remainder after the dot as a count of the
    // next smaller unit, not as a fraction: 1536 is 1 KB and 512 B, hence 1.512KB.
    const struct
    {
        uint64_t bytes;
        const char* decimal;
        const char* binary;
    } cases[] = {
        {0, "0 B", "0B"},
        {512, "512 B", "512B"},
        {999, "999 B", "999B"},
        {1000, "1000 B", "1000B"},
        {1001, "1.00 KB", "1001B"},
        {1024, "1.02 KB", "1.0KB"},
        {1536, "1.54 KB", "1.512KB"},
        {1000000, "1000.00 KB", "976.576KB"},
        {1048576, "1.05 MB", "1.0MB"},
        {1500000, "1.50 MB", "1.440MB"},
        {1610612736, "1.61 GB", "1.512GB"},
        {2000000000, "2.00 GB", "1.883GB"},
        // Beyond 4 GiB the gigabyte count is not cut to 32 bits.
        {5000ull * 1073741824ull, "5368.71 GB", "5000.0GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FormatBytesToStr2(c.bytes), c.decimal) << c.bytes;
        EXPECT_EQ(fileSizeToString(c.bytes), c.binary) << c.bytes;
    }
}

TEST(fileutils, ExtensionsOfAFilter)
{
    // Duplicates are dropped in order of first appearance, case matters, and a token without "*."
    // such as x is ignored.
    const struct
    {
        const char* filter;
        QStringList exts;
    } cases[] = {
        {"Video (*.mp4 *.mov);;Audio (*.mp3 *.mp4)", {"mp4", "mov", "mp3"}},
        {"All (*.*)", {"*"}},
        {"Mixed (*.MP4 *.mp4  x)", {"MP4", "mp4"}},
        {"*.png *.jpg", {"png", "jpg"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(extractExtsFromFilterStr(c.filter), c.exts) << c.filter;
}

TEST(fileutils, ShellTargetKeepsQuotedPathsWhole)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("odd \"name\"; $(touch x) 'q'");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = "clip \"1\".mp4";
    // The temporary QFile creates an empty file and closes it at the end of the statement.
    QFile(folder + "/" + file).open(QIODevice::WriteOnly);

    QString target, select;
    ASSERT_TRUE(ResolveShellTarget(folder, file, target, select));
    EXPECT_EQ(target, folder + "/");
    EXPECT_EQ(select, folder + "/" + file);
    // The select string still holds the file from the call before, so an empty result shows that
    // it is reset.
    ASSERT_TRUE(ResolveShellTarget(folder + "/", "", target, select));
    EXPECT_EQ(target, folder + "/");
    EXPECT_TRUE(select.isEmpty());
    ASSERT_TRUE(ResolveShellTarget(folder, "absent.mp4", target, select));
    EXPECT_TRUE(select.isEmpty());
    EXPECT_FALSE(ResolveShellTarget(dir.filePath("missing"), file, target, select));
}

TEST(fileutils, OpeningRunsTheOpenerWithOneArgument)
{
    App();
    QTemporaryDir dir;
    // A stand-in opener first on the PATH that lists its arguments, and no session bus.
    const QString tools = dir.filePath("tools");
    QDir().mkpath(tools);
    const QString argsFile = dir.filePath("args.txt");
    {
        // The inner block closes the script before it is run; a file still open for writing cannot
        // be executed on Linux.
        QFile script(tools + "/xdg-open");
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // Each argument is followed by a bar, so a path split at a space would show as several.
        // The list is built under a temporary name and then renamed, so the reader never meets
        // half of it. The final loop also ends when the directory is gone.
        script.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done > \"$ARGS_FILE.tmp\"\n"
                     "printf '\\n' >> \"$ARGS_FILE.tmp\"; mv \"$ARGS_FILE.tmp\" \"$ARGS_FILE\"\n"
                     "while [ -d \"${ARGS_FILE%/*}\" ] && [ ! -e \"$ARGS_FILE.gate\" ]; do sleep 0.02; done\n");
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // The old PATH stays behind the new entry because the script needs mv and sleep.
    setenv("PATH", (tools.toStdString() + ":" + std::getenv("PATH")).c_str(), 1);
    setenv("ARGS_FILE", argsFile.toLocal8Bit().constData(), 1);
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus", 1);

    const QString folder = dir.filePath("a \"b\" c; echo hacked");
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile(folder + "/f.mp4").open(QIODevice::WriteOnly);

    // The opener stays until the test opens its gate: the call comes back
    // without waiting for it.
    OpenFloderWithShell(folder, "f.mp4");
    EXPECT_EQ(QString::fromLocal8Bit(WaitForFile(argsFile, 60000)), folder + "/|\n");
    QFile(argsFile + ".gate").open(QIODevice::WriteOnly);

    // Removed so that its presence later could only come from the second call. The pause gives a
    // wrongly started opener time to write it.
    QFile::remove(argsFile);
    OpenFloderWithShell(dir.filePath("missing"), "f.mp4");
    QThread::msleep(300);
    EXPECT_FALSE(QFile::exists(argsFile));
}
