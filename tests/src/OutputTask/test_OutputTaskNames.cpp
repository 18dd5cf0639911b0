// The naming rules of the output task list: unique names among the tasks,
// and the clash with files already in the output folder.

#include "OutputTask/OutputTaskNames.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace OutputTaskNames;

namespace {

struct UniqueCase
{
    const char* input;
    QStringList reg;
    bool rename;
    const char* expected;
};

void touch(const QString& path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

} // namespace

TEST(OutputTaskNames, TaskListRuleInBothModes)
{
    const UniqueCase cases[] = {
        {"Clip", {}, false, "Clip"},
        {"Clip9", {}, false, "Clip9"},
        {"Clip", {"Clip"}, false, "Clip_1"},
        {"Clip", {"Clip", "Clip_1"}, false, "Clip_2"},
        {"Clip", {"Clip", "Clip_2"}, false, "Clip_1"},
        // a number the user typed is part of the name, never a counter
        {"h60", {"h60"}, false, "h60_1"},
        {"Clip9", {"Clip9"}, false, "Clip9_1"},
        {"Clip8", {"Clip8", "Clip9"}, false, "Clip8_1"},
        {"Clip10", {"Clip10", "Clip10_1"}, false, "Clip10_2"},
        {"Trip 2012", {"Trip 2012"}, false, "Trip 2012_1"},
        {"a1b1", {"a1b1"}, false, "a1b1_1"},
        {"5", {"5"}, false, "5_1"},
        {"Clip99999999999", {"Clip99999999999"}, false, "Clip99999999999_1"},
        {"clip", {"Clip"}, false, "clip"},
        {"Clip", {"Clip"}, true, "Clip_1"},
        {"Clip", {"Clip", "Clip_1"}, true, "Clip_2"},
        {"Clip_1", {"Clip_1"}, true, "Clip_1_1"},
        {"Clip", {"Other"}, true, "Clip"},
        {"Clip1", {}, true, "Clip1"},
    };
    for (const UniqueCase& c : cases) {
        const QString got = MakeNameUniqueInTaskList(QString::fromUtf8(c.input), c.rename, c.reg);
        EXPECT_EQ(got.toStdString(), std::string(c.expected))
            << c.input << " rename=" << c.rename << " register=" << c.reg.join(",").toStdString();
        EXPECT_FALSE(c.reg.contains(got));
    }
}

// Adding the same name again and again: each add keeps the typed name whole
// and numbers it as the output folder's check numbers a clash.
TEST(OutputTaskNames, RepeatedAddsKeepTheTypedName)
{
    for (const char* typed : {"t20", "h60_1080p60", "clip", "clip9", "a2b2"}) {
        QStringList reg;
        for (int i = 0; i < 5; ++i) {
            const QString got = MakeNameUniqueInTaskList(QString::fromUtf8(typed), false, reg);
            const QString want =
                i == 0 ? QString::fromUtf8(typed) : QString::fromUtf8(typed) + "_" + QString::number(i);
            EXPECT_EQ(got.toStdString(), want.toStdString()) << typed << " add " << i + 1;
            reg.append(got);
        }
    }
}

// A second task of the same clip is named past the files the output folder
// holds where a clash there is renamed; where it is overwritten or skipped,
// the folder's files do not count.
TEST(OutputTaskNames, AClashInTheListIsNumberedPastTheFolderFiles)
{
    struct Case
    {
        QStringList files;
        QVariant policy;
        QStringList reg;
        const char* expected;
    };
    const Case cases[] = {
        {{"h60.mp4"}, 0, {"h60"}, "h60_1"},
        {{"h60.mp4", "h60_1.mp4"}, 0, {"h60"}, "h60_2"},
        {{"h60.mp4", "h60_1.mp4", "h60_2.mkv"}, 0, {"h60"}, "h60_2"},
        {{"h60_1.mp4"}, QVariant(), {"h60"}, "h60_2"},
        {{"h60_1.mp4/"}, 0, {"h60"}, "h60_2"},
        {{"h60_1.mp4"}, 0, {"h60", "h60_2"}, "h60_3"},
        {{"h60_1.mp4"}, 1, {"h60"}, "h60_1"},
        {{"h60_1.mp4"}, 2, {"h60"}, "h60_1"},
        // no clash in the list: the name stays, the start's check decides
        {{"h60.mp4"}, 0, {}, "h60"},
        {{"h60.mp4"}, 0, {"other"}, "h60"},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const QString& f : c.files) {
            if (f.endsWith('/'))
                ASSERT_TRUE(QDir(dir.path()).mkdir(f.chopped(1)));
            else
                touch(QDir(dir.path()).filePath(f));
        }
        const QString got = MakeNameUniqueInTaskList("h60", false, c.reg, dir.path(), ".mp4", c.policy);
        EXPECT_EQ(got.toStdString(), std::string(c.expected))
            << c.files.join(",").toStdString() << " policy=" << c.policy.toString().toStdString();
        EXPECT_EQ(MakeNameUniqueInTaskList("h60", true, c.reg, dir.path(), ".mp4", c.policy), got) << "a rename alike";
    }
}

TEST(OutputTaskNames, SlashAndNulBecomeUnderscore)
{
    EXPECT_EQ(SanitizeTaskName("AC/DC live").toStdString(), "AC_DC live");
    EXPECT_EQ(SanitizeTaskName(QString("a") + QChar(0) + "b").toStdString(), "a_b");
    EXPECT_EQ(SanitizeTaskName("../x").toStdString(), ".._x");
    EXPECT_EQ(SanitizeTaskName("Straße 中文").toStdString(), "Straße 中文");
}

TEST(OutputTaskNames, DestinationFolderCheck)
{
    struct Case
    {
        QStringList files; // entries in the output folder
        QVariant policy;
        QStringList others; // names of other tasks in the register
        QString expected;   // null for a refusal
        QStringList regAfter;
    };
    const QString null;
    const Case cases[] = {
        {{"Clip.mp4"}, 0, {}, "Clip_1", {"Clip_1"}},
        {{"Clip.mp4", "Clip_1.mp4"}, 0, {}, "Clip_2", {"Clip_2"}},
        {{"Clip.mp4"}, 0, {"Clip_1"}, "Clip_1_1", {"Clip_1", "Clip_1_1"}},
        {{"Clip.mp4"}, 1, {}, "Clip", {"Clip"}},
        {{"Clip.mp4"}, 2, {}, null, {"Clip"}},
        {{"Clip.mp4"}, 2, {"Other"}, null, {"Other", "Clip"}},
        {{"Clip.mp4"}, 3, {}, "Clip", {"Clip"}},
        {{"Clip.mp4"}, QVariant("rename please"), {}, "Clip_1", {"Clip_1"}},
        {{"Clip.mp4"}, QVariant(), {}, "Clip_1", {"Clip_1"}},
        {{}, 0, {}, "Clip", {"Clip"}},
        {{}, 2, {}, "Clip", {"Clip"}},
        {{"Clip.mkv"}, 2, {}, "Clip", {"Clip"}},
        // names on Linux are case-sensitive: clip.mp4 is another file
        {{"clip.mp4"}, 2, {}, "Clip", {"Clip"}},
        // a folder of that name counts as well
        {{"Clip.mp4/"}, 0, {}, "Clip_1", {"Clip_1"}},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const QString& f : c.files) {
            if (f.endsWith('/'))
                ASSERT_TRUE(QDir(dir.path()).mkdir(f.chopped(1)));
            else
                touch(QDir(dir.path()).filePath(f));
        }
        QStringList reg = c.others;
        reg.append("Clip");
        const QString got = CheckNameInOutputDir("Clip", ".mp4", reg, dir.path(), c.policy);
        const std::string label = c.files.join(",").toStdString() + " policy=" + c.policy.toString().toStdString();
        EXPECT_EQ(got.isNull(), c.expected.isNull()) << label;
        EXPECT_EQ(got.toStdString(), c.expected.toStdString()) << label;
        QStringList after = reg, want = c.regAfter;
        after.sort();
        want.sort();
        EXPECT_EQ(after, want) << label << " got register " << reg.join(",").toStdString();
    }
}

TEST(OutputTaskNames, MissingFolderHasNoEntries)
{
    QStringList reg{"Clip"};
    EXPECT_EQ(CheckNameInOutputDir("Clip", ".mp4", reg, "/nonexistent/fablecut-out", 2).toStdString(), "Clip");
    EXPECT_EQ(reg, QStringList{"Clip"});
}
