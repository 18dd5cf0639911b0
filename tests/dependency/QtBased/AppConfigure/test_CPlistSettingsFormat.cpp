/*
 * Sends settings maps and hand-made bytes through CPlistSettingsFormat, and files on disk through
 * CAppVariableInfo::ConvertOlderSettingsFile, and checks what comes back or is left behind. The
 * earlier tests stay in memory, using Written and ReadBack. The later ones work on one path in a
 * temporary directory: they save and load it through QSettings, or put damaged content there, run
 * the conversion and look both at the path and at the .bad names beside it. Each test builds its
 * own map or directory, so none depends on what another left.
 */
#include "AppConfigure/CAppVariableInfo.h"
#include "AppConfigure/CPlistSettingsFormat.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sys/stat.h>
#include <limits>

namespace {

// EXPECT is used because ASSERT can't stand in a function that returns a value. After a failed
// write the caller still gets whatever bytes reached the buffer.
QByteArray Written(const QSettings::SettingsMap& map)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(CPlistSettingsFormat::Write(buffer, map));
    return buffer.data();
}

// Returns the reader's verdict without asserting it, so a test can also expect a refusal. The data
// is set before the buffer is opened because QBuffer ignores setData while open.
bool ReadBack(const QByteArray& bytes, QSettings::SettingsMap& map)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    return CPlistSettingsFormat::Read(buffer, map);
}

} // namespace

TEST(PlistSettingsFormat, EveryValueComesBackWithItsType)
{
    QVariantMap inner;
    inner.insert("n", 5);
    inner.insert("s", "x");
    // Many of these values are close to another type: the text "42" must not become a number, nor
    // a list of one item a plain string. 1 << 63 is 9223372036854775808, one more than a signed
    // 64-bit integer holds. The byte array needs its length of 4, since it starts with a zero byte
    // that would otherwise end it at once.
    const struct
    {
        const char* key;
        QVariant value;
    } cases[] = {
        {"int", 1},
        {"negative", -7},
        {"zero", 0},
        {"large", qlonglong(1) << 40},
        {"beyondSigned", QVariant(quint64(1) << 63)},
        {"real", 2.5},
        {"tiny", 1e-300},
        {"true", true},
        {"false", false},
        {"string", QString("plain")},
        {"emptyString", QString("")},
        {"numberText", QString("42")},
        {"markup", QString("<a href=\"x\">&amp;</a>")},
        {"unicode", QString::fromUtf8("\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xac caf\xc3\xa9")},
        {"spaces", QString("  both ends  ")},
        {"lines", QString("one\ntwo\tthree")},
        {"list", QStringList{"a", "b, c", ""}},
        {"oneItem", QStringList("only")},
        {"noItems", QStringList()},
        {"mixed", QVariantList{1, "two", true}},
        {"dict", inner},
        {"date", QDateTime(QDate(2024, 2, 29), QTime(23, 59, 58), Qt::UTC)},
        {"data", QByteArray("\x00\x01\x02\xff", 4)},
        {"group/key", QString("in a group")},
        {"InstallPackagePath/.", QString("dot key")},
    };
    QSettings::SettingsMap map;
    for (const auto& c : cases)
        map.insert(c.key, c.value);
    const QByteArray bytes = Written(map);
    QSettings::SettingsMap back;
    ASSERT_TRUE(ReadBack(bytes, back)) << bytes.constData();
    // The loop below looks up only known keys, so an extra entry would show only in this count.
    EXPECT_EQ(back.size(), map.size());
    for (const auto& c : cases) {
        const QVariant got = back.value(c.key);
        // Integers come back as int when they fit, as the settings readers expect.
        QVariant expected = c.value;
        // For "large", 1 << 40 has only zeros in its low 32 bits, so int() gives 0, the comparison
        // fails and LongLong stays the expected type.
        if (expected.type() == QVariant::LongLong && expected.toLongLong() == int(expected.toLongLong()))
            expected = expected.toInt();
        // Types are compared on their own because QVariant equality lets numbers of different
        // types match, such as int 1 and double 1.0.
        EXPECT_EQ(got.type(), expected.type()) << c.key << " " << got.typeName();
        EXPECT_EQ(got, expected) << c.key;
    }
}

TEST(PlistSettingsFormat, TextsXmlCannotHoldAndOddNumbers)
{
    QSettings::SettingsMap map;
    // XML 1.0 has no way to hold the character 7, and a parser turns a bare carriage return into a
    // newline, so this text can't travel as an ordinary string element.
    map.insert("control", QString("bell\x07 and return\r"));
    map.insert("invalid", QVariant());
    map.insert("noDate", QDateTime());
    map.insert("nan", std::numeric_limits<double>::quiet_NaN());
    map.insert("inf", -std::numeric_limits<double>::infinity());
    QSettings::SettingsMap back;
    ASSERT_TRUE(ReadBack(Written(map), back));
    // Carried as data, so not one character is lost.
    EXPECT_EQ(QString::fromUtf8(back.value("control").toByteArray()), QString("bell\x07 and return\r"));
    EXPECT_FALSE(back.contains("invalid"));
    EXPECT_FALSE(back.contains("noDate")) << "an empty date element would spoil the whole file";
    // NaN is unequal even to itself, so an equality check would fail on a correct result.
    EXPECT_TRUE(std::isnan(back.value("nan").toDouble()));
    EXPECT_EQ(back.value("inf").toDouble(), -std::numeric_limits<double>::infinity());
}

TEST(PlistSettingsFormat, RefusesWhatIsNotAPropertyList)
{
    const QByteArray header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    // The first two rows show that a list with no entries is valid, with or without its dict. The
    // others must be refused as a whole: "1x" may not be read as 1, and a second list after a
    // complete one spoils the text.
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool ok;
    } cases[] = {
        {"empty list", header + "<plist version=\"1.0\"><dict/></plist>", true},
        {"no dict", header + "<plist version=\"1.0\"/>", true},
        {"ini text", "[General]\nKey=1\n", false},
        {"cut short", header + "<plist version=\"1.0\"><dict><key>a</key><integer>1", false},
        {"other root", header + "<settings><dict/></settings>", false},
        {"key without value", header + "<plist><dict><key>a</key></dict></plist>", false},
        {"value without key", header + "<plist><dict><string>a</string></dict></plist>", false},
        {"bad integer", header + "<plist><dict><key>a</key><integer>1x</integer></dict></plist>", false},
        {"bad date", header + "<plist><dict><key>a</key><date>yesterday</date></dict></plist>", false},
        {"unknown element", header + "<plist><dict><key>a</key><colour>red</colour></dict></plist>", false},
        {"second list", header + "<plist><dict/></plist><plist/>", false},
    };
    for (const auto& c : cases) {
        // Only the verdict is compared, so this loop says nothing about what a refused read leaves
        // in the map.
        QSettings::SettingsMap map;
        EXPECT_EQ(ReadBack(c.bytes, map), c.ok) << c.name;
    }
    // The older INI text is told apart by reading it whole, not by its start.
    EXPECT_FALSE(CAppVariableInfo::IsOlderIniText(header));
    // Blanks before the tag don't turn a list into INI text, and in the next check a "<" inside a
    // value doesn't turn INI text into a list.
    EXPECT_FALSE(CAppVariableInfo::IsOlderIniText("\n  <plist>"));
    EXPECT_TRUE(CAppVariableInfo::IsOlderIniText("[General]\nKey=<x>"));
}

TEST(PlistSettingsFormat, SettingsFileIsARealPropertyListWrittenWhole)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/appsettings.plist";
    {
        QSettings settings(path, CPlistSettingsFormat::Format());
        settings.setValue("Count", 3);
        settings.setValue("Ratio", 0.75);
        settings.setValue("Paths", QStringList{"/a", "/b"});
        settings.setValue("Group/Name", QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
        settings.setValue("When", QDateTime(QDate(2024, 2, 29), QTime(13, 5, 7), Qt::UTC));
        // An explicit sync lets status() report how the write went; the destructor would also
        // save, but leaves no object to ask.
        settings.sync();
        EXPECT_EQ(settings.status(), QSettings::NoError);
    }
    {
        QSettings settings(path, CPlistSettingsFormat::Format());
        // toInt() would accept the text "3" as well, so the stored type itself is checked.
        EXPECT_EQ(settings.value("Count").type(), QVariant::Int);
        EXPECT_EQ(settings.value("Ratio").type(), QVariant::Double);
        EXPECT_EQ(settings.value("Paths").toStringList(), (QStringList{"/a", "/b"}));
        EXPECT_EQ(settings.value("When"), QVariant(QDateTime(QDate(2024, 2, 29), QTime(13, 5, 7), Qt::UTC)));
        settings.beginGroup("Group");
        EXPECT_EQ(settings.value("Name").toString(), QString::fromUtf8("\xc3\xa9t\xc3\xa9"));
    }
    // Only the file itself is left, and a second save puts a new file in
    // place (a new inode) rather than rewriting the old one, so a save cut
    // short leaves the earlier settings whole.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList("appsettings.plist"));
    struct stat before;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &before), 0);
    {
        // There is no sync here: the change is saved when the object is destroyed, so the second
        // stat has to come after this block.
        QSettings settings(path, CPlistSettingsFormat::Format());
        settings.setValue("Count", 4);
    }
    struct stat after;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(QSettings(path, CPlistSettingsFormat::Format()).value("Count"), QVariant(4));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList("appsettings.plist"));

    // A property-list reader of another make reads the same values.
    const QString python = QStandardPaths::findExecutable("python3");
    // GTEST_SKIP leaves the test at once, so whatever doesn't need python3 has to stay above this
    // point.
    if (python.isEmpty())
        GTEST_SKIP() << "no python3 to cross-check the file";
    QProcess check;
    // The path goes in as an argument rather than inside the script, so its characters need no
    // quoting for Python.
    check.start(python, {"-c",
                         "import plistlib,sys\n"
                         "d=plistlib.load(open(sys.argv[1],'rb'))\n"
                         "print(repr(d['Count']),repr(d['Ratio']),d['Paths'],d['Group/Name'],d['When'].isoformat())",
                         path});
    ASSERT_TRUE(check.waitForFinished(-1));
    EXPECT_EQ(check.exitCode(), 0) << check.readAllStandardError().constData();
    // Count is 4 from the second save, and repr would show quotes if a number had been stored as
    // text. Group/Name is looked up as one flat key, not as a nested dictionary.
    EXPECT_EQ(QString::fromUtf8(check.readAllStandardOutput()).trimmed().toStdString(),
              std::string("4 0.75 ['/a', '/b'] \xc3\xa9t\xc3\xa9 2024-02-29T13:05:07"));
}

TEST(PlistSettingsFormat, NestingAndSizeAreBounded)
{
    // The header ends after a key, so each case supplies just the value that belongs to it.
    const QByteArray header = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>k</key>";
    const QByteArray footer = "</dict></plist>";
    // Depth 30 must pass and 5,000 must fail; the exact limit between them is not pinned down. In
    // the comment case, a plain count of tags would fall by 5,000 inside the comment and climb
    // back only to 0, hiding the real depth. The last text is 17 << 20, or 17,825,792, characters
    // long.
    const struct
    {
        const char* what;
        QByteArray bytes;
        bool ok;
    } cases[] = {
        {"arrays 30 deep", header + QByteArray("<array>").repeated(30) + QByteArray("</array>").repeated(30) + footer,
         true},
        {"arrays 5,000 deep",
         header + QByteArray("<array>").repeated(5000) + QByteArray("</array>").repeated(5000) + footer, false},
        {"dictionaries 5,000 deep",
         header + QByteArray("<dict><key>k</key>").repeated(5000) + "<true/>" + QByteArray("</dict>").repeated(5000) +
             footer,
         false},
        {"nesting behind a comment",
         header + "<!--" + QByteArray("</array>").repeated(5000) + "-->" + QByteArray("<array>").repeated(5000) +
             QByteArray("</array>").repeated(5000) + footer,
         false},
        {"larger than a settings file", header + "<string>" + QByteArray(17 << 20, 'x') + "</string>" + footer, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QSettings::SettingsMap map;
        EXPECT_EQ(ReadBack(c.bytes, map), c.ok);
    }
}

TEST(PlistSettingsFormat, ADamagedListIsSetAsideNeverReadAsIniText)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/appsettings.plist";
    QSettings::SettingsMap values;
    // Every third key holds text and the rest integers, so the cuts below fall within both kinds
    // of element.
    for (int i = 0; i < 21; ++i)
        values.insert(QString("Key%1").arg(i), i % 3 == 0 ? QVariant(QString("text %1").arg(i)) : QVariant(i));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(CPlistSettingsFormat::Write(buffer, values));
    const QByteArray good = buffer.data();
    // Both names are cleared first, because a .bad file left by the previous case would make the
    // conversion choose another name. The file is closed when the lambda ends, so the bytes are on
    // disk before the conversion runs. A failed ASSERT leaves only the lambda, not the test.
    auto write = [&](const QByteArray& bytes) {
        QFile::remove(path);
        QFile::remove(path + ".bad");
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // A file that can't be opened reads as empty, the same as one with no content.
    auto read = [](const QString& name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    struct Case
    {
        QString what;
        QByteArray bytes;
    };
    QList<Case> cases;
    // Flips one bit at a time in the first five bytes, giving 40 cases; a "<" (0x3C) with bit 0
    // flipped, for example, becomes "=" (0x3D).
    for (int i = 0; i < 5; ++i)
        for (int bit = 0; bit < 8; ++bit) {
            QByteArray flipped = good;
            flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
            cases << Case{QString("byte %1 bit %2").arg(i).arg(bit), flipped};
        }
    // Cuts after 1, 8, 15 and so on, always short of the full size, so the undamaged text is never
    // among the cases.
    for (int n = 1; n < good.size(); n += 7)
        cases << Case{QString("cut at %1").arg(n), good.left(n)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what.toStdString());
        write(c.bytes);
        CAppVariableInfo::ConvertOlderSettingsFile(path);
        QSettings::SettingsMap map;
        // The reader itself decides which outcome is expected, since some damage may still leave a
        // readable list. What is tested is that the conversion agrees with the reader.
        if (CPlistSettingsFormat::ReadText(c.bytes, map)) {
            EXPECT_EQ(read(path), c.bytes); // a list that reads is left alone
        } else if (c.bytes.trimmed().isEmpty()) {
            // Text of nothing but blanks holds no settings to keep, and it stays in place.
            EXPECT_EQ(read(path), c.bytes);
        } else {
            // Set aside as it was; nothing in its place, so the defaults are used.
            EXPECT_FALSE(QFileInfo::exists(path));
            EXPECT_EQ(read(path + ".bad"), c.bytes);
        }
    }
}

TEST(PlistSettingsFormat, WhatIsNoFileIsMovedAwayWithoutWaiting)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/appsettings.plist";
    const struct
    {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"FIFO", [&] { ASSERT_EQ(mkfifo(path.toLocal8Bit().constData(), 0600), 0); }},
        {"endless device", [&] { ASSERT_TRUE(QFile::link("/dev/zero", path)); }},
        {"folder", [&] { ASSERT_TRUE(QDir().mkpath(path)); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The previous case may have left a folder, a FIFO or a link under this name, and each of
        // the two calls clears what the other can't. Removing a link leaves its target alone.
        QDir(path + ".bad").removeRecursively();
        QFile::remove(path + ".bad");
        c.make();
        // A conversion that waited on what is no settings file would not
        // come back.
        CAppVariableInfo::ConvertOlderSettingsFile(path);
        QSettings settings(path, CPlistSettingsFormat::Format());
        EXPECT_TRUE(settings.allKeys().isEmpty());
        // QFileInfo::exists follows links and is false for one whose target is gone, so a link is
        // asked about separately. The QSettings object is still alive here and, having been given
        // no values, must not have created a file.
        EXPECT_FALSE(QFileInfo::exists(path) || QFileInfo(path).isSymLink());
        EXPECT_TRUE(QFileInfo::exists(path + ".bad") || QFileInfo(path + ".bad").isSymLink());
    }
}

TEST(PlistSettingsFormat, EveryDamagedFileIsKeptAsideAndNoneReplacesAnother)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/appsettings.plist";
    // The third is a good list: it stays in place, and the two kept before
    // it stay as they were.
    const QList<QByteArray> written = {"<?xml version=\"1.0\"?><plist><dict><key>A</key>",
                                       "[General]\nbroken line without equals\n\x01\x02",
                                       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">"
                                       "<dict><key>A</key><integer>1</integer></dict></plist>\n"};
    const QStringList kept = {path + ".bad", path + ".bad-2"};
    auto read = [](const QString& name) {
        QFile file(name);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    // Nothing is cleared between rounds: each damaged file has to be moved off the path before the
    // next is written, and the second must find .bad taken and go to .bad-2.
    for (const QByteArray& bytes : written) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing writes out the buffered bytes; without it the conversion could meet an
        // incomplete file.
        file.close();
        CAppVariableInfo::ConvertOlderSettingsFile(path);
    }
    EXPECT_EQ(read(kept[0]), written[0]);
    EXPECT_EQ(read(kept[1]), written[1]);
    EXPECT_EQ(read(path), written[2]);
    // The good list and the two kept files make three; hidden names are counted too, so a leftover
    // temporary file would fail this.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);
}
