// The product information and the settings store are process-wide and save
// at process exit, and they find their files beside the program. So every
// case runs in a child process: a copy of this test program in a sandbox
// folder that holds the case's AppConfig and DefaultInfo files, with HOME and
// XDG_DATA_HOME pointing into the sandbox.

#include "AppConfigure/AppConfigDefines.h"
#include "Basilvo/Basilvo.h"
#include "Basilvo/QuentaLogger.h"
#include "AppConfigure/CAppFixedInfo.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "AppConfigure/CPlistSettingsFormat.h"
#include "CBaseException.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegExp>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>
#include <memory>

namespace {

// The product name and identifier here become the last two folders of the settings path,
// data/fablecut-org/fablecut. Both SettingsFile functions spell that path out, so a change here
// must be made in them too.
const char kAppConfig[] =
    "<?xml version=\"1.0\"?>\n"
    "<AppConfig APPS_PRODUCT_NAME=\"fablecut\" APP_IDENTIFIER=\"fablecut-org\" BRAND_KIND=\"brand\"\n"
    "  VERSION=\"1.2.3\" APPS_HELP_URL=\"http://127.0.0.1/help\" APPS_UPDATE_URL=\"http://127.0.0.1/up\"/>\n";

// Exit_Bool_Sync lets a child's values reach the file at exit. No language and no link colour is
// listed, so the cases that expect en_US and ffffff from this file get them from the program's own
// defaults.
const char kDefaultInfo[] =
    "<?xml version=\"1.0\"?>\n"
    "<DefaultInfo Exit_Bool_Sync=\"true\" SkinDirName=\"skins\" CurSkinName=\"default\"\n"
    "  SampleExamplePath=\"sample\" H264DecoderIndex=\"4\" OutputFileExist=\"1\" EmptyShipped=\"\"\n"
    "  DefaultBackupDirName=\"Backup\"/>\n";

// The child side: the application object lives for the whole process, as in
// the program, so the store's destructor runs after it at exit.
QCoreApplication* App()
{
    // QCoreApplication keeps references to argc and argv instead of copying them, so these have to
    // live as long as the object does.
    static int argc = 1;
    static char name[] = "test_AppSettings";
    static char* argv[] = {name, nullptr};
    // Created on the first call and never deleted. A case that needs a process without an
    // application object must not come through here.
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return app;
}

// Reads the environment that Sandbox::Run gives the child, so it belongs to child cases. Parent
// cases use Sandbox::SettingsFile, and both must name the same file.
QString SettingsFile()
{
    return QString::fromLocal8Bit(std::getenv("XDG_DATA_HOME")) + "/fablecut-org/fablecut/appsettings.plist";
}

QString Home()
{
    return QString::fromLocal8Bit(std::getenv("HOME"));
}

// ReadInfos also sets the application and organization names, so child cases call this before they
// touch the store. The ASSERT returns from this function alone: on a failure the calling case is
// marked as failed but still runs on.
void StartProgram()
{
    App();
    ASSERT_TRUE(CAppFixedInfo::GetInstance()->ReadInfos());
}

// The parent side.
class Sandbox
{
public:
    Sandbox()
    {
        // The child's applicationDirPath is this folder because the program is copied into it.
        // Files passed to Write therefore lie beside the program, where it looks for them.
        m_bin = m_root.path() + "/bin";
        QDir().mkpath(m_bin);
        QDir().mkpath(m_root.path() + "/home");
        QDir().mkpath(m_root.path() + "/data");
        // /proc/self/exe is a link to the running program; it is resolved first so that the real
        // binary is copied. QFile::copy carries the permissions over, which leaves the copy
        // executable.
        const QString self = QFileInfo("/proc/self/exe").canonicalFilePath();
        m_program = m_bin + "/test_AppSettings";
        QFile::copy(self, m_program);
    }

    // WriteOnly replaces an existing file of that name. The file is closed when the function
    // returns, so its text is on disk before a following Run starts the child.
    void Write(const QString& name, const QByteArray& text)
    {
        QFile file(m_bin + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
    }

    // Runs one child case; its gtest verdict is the exit code.
    void Run(const char* childCase)
    {
        QProcess child;
        // Starts from the parent's environment, so settings such as library search paths still
        // reach the child, and then replaces just the three folders.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", m_root.path() + "/home");
        env.insert("XDG_DATA_HOME", m_root.path() + "/data");
        env.insert("XDG_CONFIG_HOME", m_root.path() + "/config");
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The DISABLED_ prefix keeps the child cases out of an ordinary run of this program, where
        // they would meet the real home folder. The filter picks one of them, and the second
        // argument lets it run in spite of the prefix.
        child.start(m_program,
                    {QString("--gtest_filter=SettingsChild.DISABLED_") + childCase, "--gtest_also_run_disabled_tests"});
        // A timeout of -1 waits without limit. The result is false when the child could not be
        // started, and then there is no output to judge.
        ASSERT_TRUE(child.waitForFinished(-1));
        const QByteArray output = child.readAll();
        // A crash is told apart from a failed check here. It also catches a crash after the
        // verdict was printed, for example while the store is saved during process exit.
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.constData();
        EXPECT_EQ(child.exitCode(), 0) << output.constData();
        // A filter that matches nothing still ends with exit code 0, so a misspelt case name would
        // pass the two checks above. The count of one passed test rules that out.
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.constData();
    }

    QString SettingsFile() const { return m_root.path() + "/data/fablecut-org/fablecut/appsettings.plist"; }
    QString Root() const { return m_root.path(); }

private:
    // The folder is removed together with the Sandbox, so a case must inspect the saved files
    // while its Sandbox is still alive. Several Run calls on one Sandbox share the same files.
    QTemporaryDir m_root;
    QString m_bin;
    QString m_program;
};

// Returned by pointer because QTemporaryDir, and with it Sandbox, cannot be copied. Cases that
// need other shipped files, or none, build a Sandbox themselves.
std::unique_ptr<Sandbox> StandardSandbox()
{
    std::unique_ptr<Sandbox> box(new Sandbox);
    box->Write("AppConfig.en_US.xml", kAppConfig);
    box->Write("DefaultInfo.xml", kDefaultInfo);
    return box;
}

} // namespace

// ---------------------------------------------------------------- children

TEST(SettingsChild, DISABLED_ProductInformation)
{
    // Calls App and not StartProgram, because this case writes its own configuration before the
    // first ReadInfos.
    App();
    const QString bin = QCoreApplication::applicationDirPath();
    // Replaces a file beside the running child. The ASSERT leaves just the lambda, so the case
    // goes on after a failed write.
    auto writeConfig = [&](const QString& name, const QByteArray& text) {
        QFile file(bin + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    };
    CAppFixedInfo* info = CAppFixedInfo::GetInstance();

    // The last "AppConfig" element wins; keys are case-sensitive; any attribute is held.
    writeConfig("AppConfig.en_US.xml",
                "<root><AppConfig VERSION=\"0.1\" ONLY_FIRST=\"x\"/>"
                "<group><AppConfig APPS_PRODUCT_NAME=\"fablecut\" APP_IDENTIFIER=\"fablecut-org\""
                " VERSION=\"1.2.3\" BRAND_KIND=\"bRAND\" custom_key=\"kept\" APPS_HELP_URL=\"h\"/></group></root>");
    ASSERT_TRUE(info->ReadInfos());
    // Two elements carry VERSION, 0.1 first and 1.2.3 later and deeper in the tree; the later one
    // counts whatever its depth.
    EXPECT_EQ(info->GetInfoValue("VERSION").toString(), "1.2.3");
    EXPECT_FALSE(info->GetInfoValue("version").isValid());
    // ONLY_FIRST stands on the first element alone. Its absence shows that the elements are not
    // merged: the last one replaces the earlier one as a whole.
    EXPECT_FALSE(info->GetInfoValue("ONLY_FIRST").isValid());
    EXPECT_EQ(info->GetInfoValue("custom_key").toString(), "kept");
    // The file says bRAND. Only the first letter is raised and the rest is kept as written, so the
    // result is BRAND and not Brand.
    EXPECT_EQ(info->GetInfoValue(FIXED_INFO_BRANDNAME).toString(), "BRAND");
    // The names come from the file just read, and the settings path is built with them, which is
    // why ReadInfos has to come before the store is used.
    EXPECT_EQ(QCoreApplication::applicationName(), "fablecut");
    EXPECT_EQ(QCoreApplication::organizationName(), "fablecut-org");

    const struct
    {
        const char* attribute;
        const char* held;
    } brands[] = {{" BRAND_KIND=\"brand\"", "Brand"}, {" BRAND_KIND=\"\"", ""}, {"", ""}};
    for (const auto& b : brands) {
        writeConfig("AppConfig.en_US.xml", QByteArray("<AppConfig") + b.attribute + "/>");
        info->ReadInfos();
        EXPECT_EQ(info->GetInfoValue(FIXED_INFO_BRANDNAME).toString(), b.held) << b.attribute;
        // toString gives an empty text for an invalid value too, so validity is checked
        // separately. The last row, with no attribute at all, must still leave a valid, empty
        // brand name.
        EXPECT_TRUE(info->GetInfoValue(FIXED_INFO_BRANDNAME).isValid());
    }

    // A language change re-reads only the web addresses; a missing one becomes empty.
    writeConfig("AppConfig.de_DE.xml", "<AppConfig APPS_UPDATE_URL=\"de-up\" VERSION=\"9\" custom_key=\"de\"/>");
    ASSERT_TRUE(info->ReadURLInfos("de_DE"));
    EXPECT_EQ(info->GetInfoValue(FIXED_INFO_UPDATEURL).toString(), "de-up");
    EXPECT_TRUE(info->GetInfoValue(FIXED_INFO_ONLINE_HELP_URL).isValid());
    EXPECT_EQ(info->GetInfoValue(FIXED_INFO_ONLINE_HELP_URL).toString(), "");
    // The expected 1.2.3 dates from the first ReadInfos. The brand files read since then have no
    // VERSION, and the German file's 9 is ignored, so neither kind of read may drop or replace the
    // value.
    EXPECT_EQ(info->GetInfoValue("VERSION").toString(), "1.2.3");
    EXPECT_EQ(info->GetInfoValue("custom_key").toString(), "kept");
    // No fr_FR file was written. The call fails and leaves the addresses as they were, so the
    // German one is still held afterwards.
    EXPECT_FALSE(info->ReadURLInfos("fr_FR"));
    EXPECT_EQ(info->GetInfoValue(FIXED_INFO_UPDATEURL).toString(), "de-up");
    writeConfig("AppConfig.en_US.xml", "<AppConfig APPS_UPDATE_URL=\"en-up\"/>");
    // The address en-up is found in the en_US file alone, so this call has to read that file.
    ASSERT_TRUE(info->ReadURLInfos(""));
    EXPECT_EQ(info->GetInfoValue(FIXED_INFO_UPDATEURL).toString(), "en-up");

    // The last used language is read from, and defaulted into, the settings file.
    QString language;
    // Nothing has been stored in this sandbox yet, so the en_US expected here is a default and not
    // a saved choice.
    info->GetLastUsedLanguage(language);
    EXPECT_EQ(language, "en_US");
    EXPECT_EQ(QSettings(SettingsFile(), CPlistSettingsFormat::Format()).value("LastUseLanguage").toString(), "en_US");
}

TEST(SettingsChild, DISABLED_MissingProductInformation)
{
    App();
    // Cleared first, so that the code and message checked below must come from this ReadInfos.
    GetQuentaException()->Clear();
    EXPECT_FALSE(CAppFixedInfo::GetInstance()->ReadInfos());
    EXPECT_EQ(GetQuentaException()->GetExceptionCode(), QB_ERR_FILE_IO);
    EXPECT_STREQ(GetQuentaException()->GetExceptionMsg(), "Open appconfig.xml file Error!");
    EXPECT_FALSE(CAppFixedInfo::GetInstance()->GetInfoValue(FIXED_INFO_PRODUCTNAME).isValid());
    // After a failed read the brand name is invalid. After a successful read of a file without a
    // brand it is valid and empty, so callers can tell the two situations apart.
    EXPECT_FALSE(CAppFixedInfo::GetInstance()->GetInfoValue(FIXED_INFO_BRANDNAME).isValid());
}

TEST(SettingsChild, DISABLED_ReadRulesAndDefaults)
{
    StartProgram();
    CAppVariableInfo* store = CAppVariableInfo::GetInstance();

    // First read decides, later fallbacks are ignored.
    EXPECT_EQ(store->GetInfoValue("NoDefaultKey", 5).toInt(), 5);
    // The first read stored 5, so the fallback 7 no longer matters. The parent case finds the same
    // 5 in the saved file.
    EXPECT_EQ(store->GetInfoValue("NoDefaultKey", 7).toInt(), 5);
    EXPECT_FALSE(store->GetInfoValue("NullKey", QVariant()).isValid());
    // A null result is remembered like any other value: the first read with a null fallback
    // settled this key, and the later 7 does not replace it.
    EXPECT_FALSE(store->GetInfoValue("NullKey", 7).isValid());
    // A key with a default: a non-null fallback still wins on the first read.
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_OUTPUTFILEEXIST, 2).toInt(), 2);
    // The default is looked up apart from the held value: the store now holds 2 for this key while
    // the shipped default remains 1.
    EXPECT_EQ(store->GetInfoDefaultValue(VARIABLE_INFO_OUTPUTFILEEXIST).toInt(), 1);
    // A null fallback takes the shipped default; an empty shipped text is a valid default.
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_DEFAULTBACKUP_DIR_NAME, QVariant()).toString(), "Backup");
    EXPECT_TRUE(store->GetInfoDefaultValue("EmptyShipped").isValid());
    EXPECT_FALSE(store->GetInfoDefaultValue("NotShipped").isValid());
    // Neither this value nor the colour below is in kDefaultInfo, so both come from rules in the
    // program itself.
    EXPECT_EQ(store->GetInfoDefaultValue(VARIABLE_INFO_LAST_LANGUAGE_NAME).toString(), "en_US");
    EXPECT_EQ(store->GetInfoDefaultValue(VARIABLE_INFO_URL_COLOR).toString(), "ffffff");

    // Hardware gate: only the software decoder, no hardware encoders.
    const struct
    {
        // The first row is refused although it would switch the encoder off, so the gate for
        // encoders goes by the key and not by the value. For the decoder the value decides: 8 and
        // 2 are refused, 4 is taken.
        const char* key;
        QVariant value;
        bool accepted;
    } writes[] = {
        {VARIABLE_INFO_USECUDAENC, false, false},    {VARIABLE_INFO_USEAMDENC, true, false},
        {VARIABLE_INFO_H264DECODER_INDEX, 8, false}, {VARIABLE_INFO_H264DECODER_INDEX, 2, false},
        {VARIABLE_INFO_H264DECODER_INDEX, 4, true},  {"AnyKey", 1, true},
    };
    for (const auto& w : writes)
        EXPECT_EQ(store->SetInfoValue(w.key, w.value), w.accepted) << w.key;
    // The fallback 0 loses because the accepted write of 4 is already held; the refused 8 and 2
    // left no trace.
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_H264DECODER_INDEX, 0).toInt(), 4);
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_USECUDAENC, QVariant()).toBool(), false);

    // Defaults that store further values or create their folder.
    const QString bin = QCoreApplication::applicationDirPath();
    EXPECT_EQ(store->GetInfoDefaultValue(VARIABLE_INFO_SKINS_STORE_PATH).toString(), bin + "/skins");
    // By the first-read rule the fallback x would win here. It does not, because asking for the
    // default on the line before already stored the path under this key.
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_SKINS_STORE_PATH, "x").toString(), bin + "/skins");
    store->SetInfoValue(VARIABLE_INFO_CURSKIN_NAME, "other");
    // The path is joined from the shipped SkinDirName and CurSkinName. Asking for it also puts the
    // skin name back to its shipped value, so the name other that was just set is lost, as the
    // next check shows.
    EXPECT_EQ(store->GetInfoDefaultValue(VARIABLE_INFO_CURSKIN_PATH).toString(), bin + "/skins/default");
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_CURSKIN_NAME, "x").toString(), "default");

    const QString videos = Home() + "/Videos/fablecut";
    // The folder must be missing beforehand, or finding it after the read would not show that the
    // read created it.
    ASSERT_FALSE(QFileInfo::exists(videos));
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_OUTPUTPATH, QVariant()).toString(), videos);
    EXPECT_TRUE(QFileInfo(videos).isDir());
    // The default library list holds one entry, the output folder. Asking for it stores the list,
    // so the fallback x on the next line is ignored.
    EXPECT_EQ(store->GetInfoDefaultValue(VARIABLE_INFO_VIDEOLIB_PATHS).toStringList(), QStringList(videos));
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_VIDEOLIB_PATHS, "x").toStringList(), QStringList(videos));
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_SNAPSHOTSAVEPATH, QVariant()).toString(),
              Home() + "/Pictures/fablecut");
    EXPECT_TRUE(QFileInfo(Home() + "/Pictures/fablecut").isDir());
    // The shipped value is the relative name sample; the store hands it out joined to the
    // program's folder.
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_SAMPLEEXAMPLE_PATH, QVariant()).toString(), bin + "/sample");

    // Asking for the path creates the Log folder, so a logger can open the file straight away.
    const QString log = store->GetAppLogPath();
    EXPECT_EQ(log, store->GetAppHomePath() + "/Log/fablecut.log");
    EXPECT_TRUE(QFileInfo(store->GetAppHomePath() + "/Log").isDir());
}

// A program that makes no application object (the worker, a benchmark)
// finds the files shipped beside it, and Qt prints nothing about it.
QStringList g_messages;

TEST(SettingsChild, DISABLED_WithoutApplicationObject)
{
    // A Qt message handler is a plain function pointer, so the lambda can capture nothing and the
    // list has to live at namespace scope. It is installed before the first call under test.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) { g_messages << text; });
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    // applicationDirPath would itself print a warning without an application object and spoil the
    // final check, so the folder is taken from the process link.
    const QString bin = QFileInfo("/proc/self/exe").canonicalPath();
    EXPECT_EQ(CAppVariableInfo::ProgramFolder(), bin);
    EXPECT_TRUE(CAppFixedInfo::GetInstance()->ReadInfos());
    CAppVariableInfo* store = CAppVariableInfo::GetInstance();
    // Reads one value straight from DefaultInfo.xml; the two checks below need the program's
    // folder as well, so a wrong folder shows up in each of them.
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_DEFAULTBACKUP_DIR_NAME, QVariant()).toString(), "Backup");
    EXPECT_EQ(store->GetInfoDefaultValue(VARIABLE_INFO_SKINS_STORE_PATH).toString(), bin + "/skins");
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_SAMPLEEXAMPLE_PATH, QVariant()).toString(), bin + "/sample");
    EXPECT_TRUE(g_messages.isEmpty()) << g_messages.join("\n").toStdString();
}

TEST(SettingsChild, DISABLED_SkinPathAndResets)
{
    StartProgram();
    CAppVariableInfo* store = CAppVariableInfo::GetInstance();
    const QString bin = QCoreApplication::applicationDirPath();
    // The folders are created because the skin path depends on them: a skin whose folder is
    // missing is replaced by the default one further down.
    QDir().mkpath(bin + "/skins/default");
    QDir().mkpath(bin + "/skins/dark");

    // Computed on every read, the fallback ignored.
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_CURSKIN_PATH, "ignored").toString(), bin + "/skins/default");
    QDir().mkpath(Home() + "/myskins/dark");
    // Only the last part of the path is kept, as the skin name. Setting home/myskins/dark stores
    // dark, and reading the path back gives bin/skins/dark, not the folder that was set.
    store->SetInfoValue(VARIABLE_INFO_CURSKIN_PATH, Home() + "/myskins/dark");
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_CURSKIN_NAME, QVariant()).toString(), "dark");
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_CURSKIN_PATH, QVariant()).toString(), bin + "/skins/dark");
    // There is no skins/gone folder, so the path read next falls back to the shipped skin instead
    // of naming a folder that does not exist.
    store->SetInfoValue(VARIABLE_INFO_CURSKIN_NAME, "gone");
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_CURSKIN_PATH, QVariant()).toString(), bin + "/skins/default");

    // Reset: rules, shipped entries, and nothing for unknown keys.
    store->SetInfoValue(VARIABLE_INFO_OUTPUTFILEEXIST, 2);
    EXPECT_TRUE(store->Reset(VARIABLE_INFO_OUTPUTFILEEXIST));
    // The fallback 0 would show if Reset merely removed the key; the expected 1 is the shipped
    // default, stored again.
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_OUTPUTFILEEXIST, 0).toInt(), 1);
    EXPECT_FALSE(store->Reset("NotShipped"));
    // The failed Reset left no value behind, so this still counts as the first read and the
    // fallback 3 decides.
    EXPECT_EQ(store->GetInfoValue("NotShipped", 3).toInt(), 3);
    EXPECT_FALSE(store->Reset(VARIABLE_INFO_SKINS_STORE_PATH)); // no shipped entry
    store->SetInfoValue(VARIABLE_INFO_CURSKIN_NAME, "dark");
    // The path is not kept as a value of its own, so resetting it works through the skin name:
    // dark becomes default again.
    EXPECT_TRUE(store->Reset(VARIABLE_INFO_CURSKIN_PATH));
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_CURSKIN_NAME, QVariant()).toString(), "default");

    store->SetInfoValue(VARIABLE_INFO_LAST_LANGUAGE_NAME, "de_DE");
    store->SetInfoValue(STR_APPVARINFO_NAME_MAX_RUN_PROGRESS_COUNT, 2);
    store->SetInfoValue(VARIABLE_INFO_CURSKIN_NAME, "dark");
    // ResetAll does not touch everything. The language returns to its default, while the run count
    // and the skin name keep the values set just above.
    store->ResetAll();
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_LAST_LANGUAGE_NAME, QVariant()).toString(), "en_US");
    // The fallback 4 differs from the stored 2 on purpose: if ResetAll had dropped the key, 4
    // would come back.
    EXPECT_EQ(store->GetInfoValue(STR_APPVARINFO_NAME_MAX_RUN_PROGRESS_COUNT, 4).toInt(), 2);
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_CURSKIN_NAME, QVariant()).toString(), "dark");
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_H264DECODER_INDEX, QVariant()).toInt(), 4);
}

// Phase one of the round trip: the file is prepared by hand, then values of
// every kind are set and saved at exit.
TEST(SettingsChild, DISABLED_RoundTripWrite)
{
    StartProgram();
    {
        // The inner scope matters: QSettings writes the file when it is destroyed, and that has to
        // happen before the store below is first asked for and loads it.
        QSettings file(SettingsFile(), CPlistSettingsFormat::Format());
        file.setValue(FIXED_INFO_INSTALL_PACKAGE_NAME, "original");
        file.setValue("Capital", "True");
        file.setValue(VARIABLE_INFO_H264DECODER_INDEX, 16);
        file.setValue(VARIABLE_INFO_USECUDAENC, "true");
    }
    CAppVariableInfo* store = CAppVariableInfo::GetInstance();
    EXPECT_EQ(store->GetInfoValue(FIXED_INFO_INSTALL_PACKAGE_NAME, QVariant()).toString(), "original");
    // The text True with a capital must stay text; RoundTripRead expects the same after a save and
    // a reload.
    EXPECT_EQ(store->GetInfoValue("Capital", QVariant()).type(), QVariant::String);
    // The gate also covers values that come from the file: the 16 written by hand is read as 4,
    // and the hardware encoder's true as false.
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_H264DECODER_INDEX, QVariant()).toInt(), 4);
    // Compared as a QVariant and not through toBool, which gives false for an invalid value too,
    // so a real bool has to be held.
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_USECUDAENC, QVariant()), QVariant(false));

    // This change holds for the running program only. RoundTripRead expects original, so the key
    // must keep the value the file already had.
    store->SetInfoValue(FIXED_INFO_INSTALL_PACKAGE_NAME, "changed");
    store->SetInfoValue(STR_VARIABLECONFG_NAME_MAIN_WINDOW_MAXIMISE, true);
    store->SetInfoValue(STR_APPVARINFO_SHOW_OPEN_CAMWIZARD_MSGBOX, false);
    store->SetInfoValue(STR_APPVARINFO_NAME_MAX_RUN_PROGRESS_COUNT, 3);
    store->SetInfoValue(STR_APPVARINFO_NAME_USE_CPU_CORE, -1);
    // Commas, quotes and a leading @ have a special meaning in QSettings' ini text, so these two
    // values show that such characters pass through unchanged.
    store->SetInfoValue(STR_APPVARINFO_TIVO_MEDIA_ACCESS_KEY, "12, 34 \"q\"");
    store->SetInfoValue(STR_APPVARINFO_YOUTUBE_ACCOUNT_INFO, "@at the start");
    // A list of one entry containing a comma can come back wrong in two ways, as plain text or as
    // two entries. The reading phase checks both type and content.
    store->SetInfoValue(VARIABLE_INFO_VIDEOLIB_PATHS, QStringList("/one, with comma"));
    store->SetInfoValue("TwoPaths", QStringList{"/a", "/b"});
    // Keys no table knows keep their types too.
    store->SetInfoValue("Other/Integer", 1);
    // 2 to the power of 40 is 1099511627776, too large for a 32-bit integer, so the value must be
    // saved and read back as a 64-bit one.
    store->SetInfoValue("Other/Large", qlonglong(1) << 40);
    store->SetInfoValue("Other/Real", 2.5);
    store->SetInfoValue("Other/Date", QDateTime(QDate(2024, 2, 29), QTime(13, 5, 7), Qt::UTC));
    // The length is given because the data begins with a zero byte, at which a plain C string
    // would end.
    store->SetInfoValue("Other/Data", QByteArray("\x00\x01\xff", 3));
    store->SetInfoValue("Other/OnePath", QStringList("/only"));
    store->SetInfoValue("Other/NoPaths", QStringList());
    store->SetInfoValue("Other/Text", QString::fromUtf8("caf\xc3\xa9 <&> \"1\""));
    // Digits held as text must not turn into a number on reading, unlike Other/Integer above,
    // which must stay one.
    store->SetInfoValue("Other/Digits", QString("42"));
    EXPECT_TRUE(store->SyncOnExit());
    // A change after the explicit save still reaches the file at exit.
    store->SetInfoValue(STR_APPVARINFO_NAME_TIMELINEVIEW_SCALE_VALUE, 9);
}

// Runs as a second process in the same sandbox after RoundTripWrite. The expected values must
// therefore be changed together with those set there, including the 9 that was set after the
// explicit save.
TEST(SettingsChild, DISABLED_RoundTripRead)
{
    StartProgram();
    CAppVariableInfo* store = CAppVariableInfo::GetInstance();
    const struct
    {
        const char* key;
        QVariant expected;
    } cases[] = {
        {STR_VARIABLECONFG_NAME_MAIN_WINDOW_MAXIMISE, true},
        {STR_APPVARINFO_SHOW_OPEN_CAMWIZARD_MSGBOX, false},
        {STR_APPVARINFO_NAME_MAX_RUN_PROGRESS_COUNT, 3},
        {STR_APPVARINFO_NAME_USE_CPU_CORE, -1},
        {STR_APPVARINFO_NAME_TIMELINEVIEW_SCALE_VALUE, 9},
        {VARIABLE_INFO_H264DECODER_INDEX, 4},
        {STR_APPVARINFO_TIVO_MEDIA_ACCESS_KEY, QString("12, 34 \"q\"")},
        {STR_APPVARINFO_YOUTUBE_ACCOUNT_INFO, QString("@at the start")},
        {VARIABLE_INFO_VIDEOLIB_PATHS, QStringList("/one, with comma")},
        {"TwoPaths", QStringList{"/a", "/b"}},
        {"Capital", QString("True")},
        {FIXED_INFO_INSTALL_PACKAGE_NAME, QString("original")},
        {VARIABLE_INFO_USECUDAENC, false},
        {"Other/Integer", 1},
        {"Other/Large", qlonglong(1) << 40},
        {"Other/Real", 2.5},
        {"Other/Date", QDateTime(QDate(2024, 2, 29), QTime(13, 5, 7), Qt::UTC)},
        {"Other/Data", QByteArray("\x00\x01\xff", 3)},
        {"Other/OnePath", QStringList("/only")},
        {"Other/NoPaths", QStringList()},
        {"Other/Text", QString::fromUtf8("caf\xc3\xa9 <&> \"1\"")},
        {"Other/Digits", QString("42")},
    };
    for (const auto& c : cases) {
        // The null fallback keeps the test from supplying the answer itself: a value missing from
        // the file shows up as invalid or as the shipped default.
        const QVariant value = store->GetInfoValue(c.key, QVariant());
        // The type is checked on its own because comparing two QVariants may convert between
        // types, so a 3 that came back as text could still pass as equal.
        EXPECT_EQ(value.type(), c.expected.type()) << c.key << " " << value.typeName();
        EXPECT_EQ(value, c.expected) << c.key << " " << value.toString().toStdString();
    }
}

// The parent wrote the number, the flag and the single path as plain texts. The types expected
// here show that known keys are turned into their own type on load: "3" becomes 3, "true" a bool
// and "/one" a list of one entry.
TEST(SettingsChild, DISABLED_OlderIniFileIsConverted)
{
    StartProgram();
    CAppVariableInfo* store = CAppVariableInfo::GetInstance();
    const struct
    {
        const char* key;
        QVariant expected;
    } cases[] = {
        {STR_APPVARINFO_NAME_MAX_RUN_PROGRESS_COUNT, 3},
        {STR_VARIABLECONFG_NAME_MAIN_WINDOW_MAXIMISE, true},
        {VARIABLE_INFO_VIDEOLIB_PATHS, QStringList("/one")},
        {"TwoPaths", QStringList{"/a", "/b"}},
        {"Plain", QString("text, with comma")},
        {FIXED_INFO_INSTALL_PACKAGE_NAME, QString("kept")},
    };
    for (const auto& c : cases) {
        const QVariant value = store->GetInfoValue(c.key, QVariant());
        EXPECT_EQ(value.type(), c.expected.type()) << c.key << " " << value.typeName();
        EXPECT_EQ(value, c.expected) << c.key;
    }
    // Converted at load, before anything is saved.
    QFile file(SettingsFile());
    // Reads the file from disk while the program is still running, so a conversion done as late as
    // process exit would not satisfy this.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QSettings::SettingsMap map;
    EXPECT_TRUE(CPlistSettingsFormat::ReadText(file.readAll(), map));
}

// Makes no save call: whether Marker reaches the file is left to the exit of the process. The
// parent cases judge the result by looking at the file afterwards.
TEST(SettingsChild, DISABLED_SetAndExit)
{
    StartProgram();
    CAppVariableInfo::GetInstance()->SetInfoValue("Marker", "set");
}

// Differs from SetAndExit in the value alone, so a parent can run one after the other to get a
// changed value.
TEST(SettingsChild, DISABLED_SetOtherAndExit)
{
    StartProgram();
    CAppVariableInfo::GetInstance()->SetInfoValue("Marker", "other");
}

TEST(SettingsChild, DISABLED_ColourDefaultAndExit)
{
    StartProgram();
    CAppVariableInfo* store = CAppVariableInfo::GetInstance();
    // The shipped file of this case has the colour 123456 on its first element and none on its
    // last. Getting ffffff shows that the earlier element is not consulted for missing entries.
    EXPECT_EQ(store->GetInfoDefaultValue(VARIABLE_INFO_URL_COLOR).toString(), "ffffff");
    EXPECT_EQ(store->GetInfoValue(VARIABLE_INFO_URL_COLOR, QVariant()).toString(), "ffffff");
}

TEST(SettingsChild, DISABLED_WriteFailureIsReported)
{
    StartProgram();
    CAppVariableInfo* store = CAppVariableInfo::GetInstance();
    // A folder where the file should be: the save cannot succeed.
    ASSERT_TRUE(QDir().mkpath(SettingsFile()));
    const QString logFile = Home() + "/settings.log";
    // The log has to be open before the failing save, since its text is one of the things checked
    // below.
    ASSERT_TRUE(GetQuentaLogger()->SetLogFile(logFile.toUtf8().constData(), false));
    GetQuentaLogger()->EnableLog(true);
    store->SetInfoValue("Marker", "set");
    // Cleared just before the save, so the code and the file name in the message must come from
    // SyncOnExit.
    GetQuentaException()->Clear();
    EXPECT_FALSE(store->SyncOnExit());
    EXPECT_EQ(GetQuentaException()->GetExceptionCode(), QB_ERR_FILE_IO);
    EXPECT_NE(std::string(GetQuentaException()->GetExceptionMsg()).find("appsettings.plist"), std::string::npos);
    QFile log(logFile);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray lines = log.readAll();
    EXPECT_TRUE(lines.contains("[LV=ERROR]") && lines.contains("Write settings file error")) << lines.constData();
}

TEST(SettingsChild, DISABLED_UncreatableFolders)
{
    StartProgram();
    // Files where the Videos and Log folders belong.
    QFile(Home() + "/Videos").open(QIODevice::WriteOnly);
    // Opening a file does not create missing parent folders, so the settings folder is made first;
    // otherwise the blocking Log file could not be put in place.
    QDir().mkpath(QFileInfo(SettingsFile()).path());
    QFile(QFileInfo(SettingsFile()).path() + "/Log").open(QIODevice::WriteOnly);
    CAppVariableInfo* store = CAppVariableInfo::GetInstance();

    GetQuentaException()->Clear();
    QVariant output;
    // The failure is recorded in the exception object while the call still returns the path it
    // would have used. Callers must not take a returned path as proof that the folder exists.
    EXPECT_NO_THROW(output = store->GetInfoValue(VARIABLE_INFO_OUTPUTPATH, QVariant()));
    EXPECT_EQ(output.toString(), Home() + "/Videos/fablecut");
    EXPECT_NE(GetQuentaException()->GetExceptionCode(), 0);
    // The default library list is built from the output folder, so this read meets the same
    // blocked folder and must not throw either.
    EXPECT_NO_THROW(store->GetInfoValue(VARIABLE_INFO_VIDEOLIB_PATHS, QVariant()));

    // Without this, the code left by the blocked Videos folder would let the check of the Log
    // folder pass on its own.
    GetQuentaException()->Clear();
    EXPECT_EQ(store->GetAppLogPath(), store->GetAppHomePath() + "/Log/fablecut.log");
    EXPECT_NE(GetQuentaException()->GetExceptionCode(), 0);
}

// Works on the files the program ships with, which the parent copies into the sandbox, and not on
// the short samples at the top. A key dropped from those files fails here by name.
TEST(SettingsChild, DISABLED_ShippedFiles)
{
    StartProgram();
    CAppFixedInfo* fixed = CAppFixedInfo::GetInstance();
    EXPECT_EQ(fixed->GetInfoValue(FIXED_INFO_PRODUCTNAME).toString(), "fablecut");
    const char* const productKeys[] = {
        FIXED_INFO_PRODUCTNAME,     FIXED_INFO_APP_IDENTIFIER, FIXED_INFO_BRANDNAME,    FIXED_INFO_PRODUCT_KIND,
        FIXED_INFO_BUILD_PLATFORM,  FIXED_INFO_PRODUCTCODE,    FIXED_INFO_APPVERSION,   FIXED_INFO_DEFAULT_LANGUAGE,
        FIXED_INFO_HOMEPAGEURL,     FIXED_INFO_UPDATEURL,      FIXED_INFO_SUPPORTEMAIL, FIXED_INFO_ORG_HOMEPAGE_URL,
        FIXED_INFO_ONLINE_HELP_URL, FIXED_INFO_ENCODER_URL,    FIXED_INFO_DECODER_URL,  FIXED_INFO_DVD_KNOWLEDGE_URL,
    };
    for (const char* key : productKeys)
        EXPECT_TRUE(fixed->GetInfoValue(key).isValid()) << key;
    EXPECT_FALSE(fixed->GetInfoValue(FIXED_INFO_PRODUCTCODE).toString().isEmpty());
    // The About box shows the version as major.minor.patch(build).
    EXPECT_EQ(fixed->GetInfoValue(FIXED_INFO_APPVERSION).toString().split('.').size(), 4);

    CAppVariableInfo* store = CAppVariableInfo::GetInstance();
    // Equal bounds pin an exact value, such as 4 for the decoder; wider ones merely ask for a
    // usable number.
    const struct
    {
        const char* key;
        int low;
        int high;
    } ranges[] = {
        {VARIABLE_INFO_OUTPUTFILEEXIST, 0, 2},
        {STR_VARIABLECONFG_NAME_LOSSLESS_OUTPUTMODE, 0, 0},
        {STR_APPVARINFO_NAME_MAX_RUN_PROGRESS_COUNT, 4, 4},
        {STR_APPVARINFO_NAME_USE_CPU_CORE, 0, 0},
        {VARIABLE_INFO_SNAPSHOTWIDTH, 10, 1920},
        {VARIABLE_INFO_SNAPSHOTHEIGHT, 10, 1080},
        {STR_APPVARINFO_NAME_TIMELINEVIEW_SCALE_VALUE, 6, 6},
        {VARIABLE_INFO_H264DECODER_INDEX, 4, 4},
        {VARIABLE_INFO_MAINWINDOW_WIDTH, 1, 10000},
        {VARIABLE_INFO_MAINWINDOW_HEIGHT, 1, 10000},
    };
    for (const auto& r : ranges) {
        bool ok = false;
        // toInt gives 0 for a missing or non-numeric text, and 0 lies within several of the
        // ranges, for example 0 to 0 for the CPU core. The ok flag keeps such an entry from
        // passing.
        const int value = store->GetInfoDefaultValue(r.key).toInt(&ok);
        EXPECT_TRUE(ok) << r.key;
        EXPECT_GE(value, r.low) << r.key;
        EXPECT_LE(value, r.high) << r.key;
    }
    const struct
    {
        const char* key;
        bool value;
    } flags[] = {
        {DEF_XML_BOOL_SYNC_EXIT, true},
        {VARIABLE_INFO_SNAPSHOTASORGSIZE, true},
        {STR_APPVARINFO_OPEN_CAMWIZARD_DLG, true},
        {STR_APPVARINFO_SHOW_OPEN_CAMWIZARD_MSGBOX, true},
        {STR_APPVARINFO_MSG_IMPORT_SUBDIR_OPTION, true},
        {STR_APPVARINFO_MSG_IMPORT_SUBDIR_RESULT, true},
        {STR_APPVARINFO_DELELETE_OUTPUTTASK_OPTION, true},
        {STR_APPVARINFO_DELELETE_OUTPUTTASK_RESULT, true},
        {STR_APPVARINFO_SHOWINFO_CAMCORDER_PLAY, true},
        {STR_VARIABLECONFG_NAME_MAIN_WINDOW_MAXIMISE, false},
    };
    for (const auto& f : flags) {
        // A missing flag reads as false, which is what the last row expects, so its presence is
        // checked separately.
        EXPECT_TRUE(store->GetInfoDefaultValue(f.key).isValid()) << f.key;
        EXPECT_EQ(store->GetInfoDefaultValue(f.key).toBool(), f.value) << f.key;
    }
    // These entries may be empty but must be present; the auto save name is additionally required
    // to hold text.
    const char* const texts[] = {
        DEF_XML_STR_SKIN_DIR_NAME,
        VARIABLE_INFO_CURSKIN_NAME,
        VARIABLE_INFO_IMAGE_DIR_NAME,
        VARIABLE_INFO_MEDIALIB_AUTO_SAVE_NAME,
        VARIABLE_INFO_MEDIALIB_FILE_FILTER,
        VARIABLE_INFO_DIR_IMPORT_NAME_FILTER,
        VARIABLE_INFO_SANPSHOT_SAVE_FILTER,
        VARIABLE_INFO_SAMPLEEXAMPLE_PATH,
        VARIABLE_INFO_DEFAULTBACKUP_DIR_NAME,
        STR_APPVARINFO_TIVO_MEDIA_ACCESS_KEY,
        STR_APPVARINFO_YOUTUBE_ACCOUNT_INFO,
    };
    for (const char* key : texts)
        EXPECT_TRUE(store->GetInfoDefaultValue(key).isValid()) << key;
    EXPECT_FALSE(store->GetInfoDefaultValue(VARIABLE_INFO_MEDIALIB_AUTO_SAVE_NAME).toString().isEmpty());
    // exactMatch covers the whole text: ffffff passes, while #ffffff or a shorter form does not.
    EXPECT_TRUE(QRegExp("[0-9a-fA-F]{6}").exactMatch(store->GetInfoDefaultValue(VARIABLE_INFO_URL_COLOR).toString()));
}

// ----------------------------------------------------------------- parents

TEST(ProductInformation, ReadingRulesAndLanguageChange)
{
    auto box = StandardSandbox();
    box->Run("ProductInformation");
}

TEST(ProductInformation, MissingFileIsAnError)
{
    // Nothing is written into this sandbox, so the child finds no product file beside it.
    Sandbox box;
    box.Run("MissingProductInformation");
}

TEST(SettingsStore, FirstReadRulesHardwareGateAndDefaults)
{
    auto box = StandardSandbox();
    box->Run("ReadRulesAndDefaults");
    // Defaults read once are saved like set values.
    QSettings saved(box->SettingsFile(), CPlistSettingsFormat::Format());
    // The child has ended by now, so this reads what its exit left on disk. The path lies under
    // the sandbox's home because Run pointed HOME there.
    EXPECT_EQ(saved.value(VARIABLE_INFO_OUTPUTPATH).toString(), box->Root() + "/home/Videos/fablecut");
    EXPECT_EQ(saved.value("NoDefaultKey").toString(), "5");
}

TEST(SettingsStore, AProgramWithoutApplicationObjectReadsItsShippedFilesQuietly)
{
    auto box = StandardSandbox();
    box->Run("WithoutApplicationObject");
}

TEST(SettingsStore, SkinPathAndResets)
{
    auto box = StandardSandbox();
    box->Run("SkinPathAndResets");
}

// Both children use one sandbox: the second can only pass with what the first one saved when it
// exited.
TEST(SettingsStore, EveryKindOfValueSurvivesTheFile)
{
    auto box = StandardSandbox();
    box->Run("RoundTripWrite");
    ASSERT_TRUE(QFileInfo::exists(box->SettingsFile()));
    // The key is written out here instead of using its macro, which ties the macro to the name
    // used in saved files.
    EXPECT_EQ(QSettings(box->SettingsFile(), CPlistSettingsFormat::Format()).value("MainWindowMaximise").toString(),
              "true");
    box->Run("RoundTripRead");
}

TEST(SettingsStore, OlderIniFileIsReadOnceAndRewritten)
{
    auto box = StandardSandbox();
    QDir().mkpath(QFileInfo(box->SettingsFile()).path());
    {
        // The scope ends the QSettings object so that the ini text is on disk before the child
        // starts. The file has the usual name and differs from a current one in its format alone.
        QSettings ini(box->SettingsFile(), QSettings::IniFormat);
        ini.setValue(STR_APPVARINFO_NAME_MAX_RUN_PROGRESS_COUNT, "3");
        ini.setValue(STR_VARIABLECONFG_NAME_MAIN_WINDOW_MAXIMISE, "true");
        ini.setValue(VARIABLE_INFO_VIDEOLIB_PATHS, "/one");
        ini.setValue("TwoPaths", QStringList{"/a", "/b"});
        ini.setValue("Plain", "text, with comma");
        ini.setValue(FIXED_INFO_INSTALL_PACKAGE_NAME, "kept");
    }
    box->Run("OlderIniFileIsConverted");
    QSettings saved(box->SettingsFile(), CPlistSettingsFormat::Format());
    EXPECT_EQ(saved.status(), QSettings::NoError);
    // The number went in as the text "3" and has to be stored as an integer after the conversion.
    EXPECT_EQ(saved.value(STR_APPVARINFO_NAME_MAX_RUN_PROGRESS_COUNT), QVariant(3));
    EXPECT_EQ(saved.value(FIXED_INFO_INSTALL_PACKAGE_NAME), QVariant("kept"));
}

TEST(SettingsStore, UnreadableSettingsFileIsSetAsideNotLost)
{
    auto box = StandardSandbox();
    QDir().mkpath(QFileInfo(box->SettingsFile()).path());
    // Cut off in the middle of a key, so it cannot be parsed. The child must still start, keep
    // these exact bytes under the .bad name and write a new, readable file in their place.
    const QByteArray broken = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>Cut";
    {
        QFile file(box->SettingsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(broken);
    }
    box->Run("SetAndExit");
    QFile aside(box->SettingsFile() + ".bad");
    ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
    EXPECT_EQ(aside.readAll(), broken);
    QSettings saved(box->SettingsFile(), CPlistSettingsFormat::Format());
    EXPECT_EQ(saved.status(), QSettings::NoError);
    EXPECT_EQ(saved.value("Marker").toString(), "set");
}

TEST(SettingsStore, ExitSyncFollowsTheShippedSwitch)
{
    const struct
    {
        const char* value; // null: attribute left out
        bool saved;
    } cases[] = {{"true", true}, {"1", true}, {"yes", true},   {"FALSE", false},
                 {"0", false},   {"", false}, {nullptr, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(absent)");
        // A new sandbox for each row, so a file saved by an earlier row cannot be taken for this
        // one's.
        Sandbox box;
        box.Write("AppConfig.en_US.xml", kAppConfig);
        box.Write("DefaultInfo.xml", c.value ? QByteArray("<DefaultInfo Exit_Bool_Sync=\"") + c.value + "\"/>"
                                             : QByteArray("<DefaultInfo/>"));
        box.Run("SetAndExit");
        // SetAndExit sets a value in each row, so the switch alone decides whether a file appears.
        // In the table yes counts as on, and a missing attribute as off.
        EXPECT_EQ(QFileInfo::exists(box.SettingsFile()), c.saved);
    }
}

// A run that only sets values as they already stand leaves the settings
// file as it is; a changed value rewrites it.
TEST(SettingsStore, AValueSetAgainAsItStandsDoesNotRewriteTheFile)
{
    Sandbox box;
    box.Write("AppConfig.en_US.xml", kAppConfig);
    box.Write("DefaultInfo.xml", "<DefaultInfo Exit_Bool_Sync=\"true\"/>");
    // Identifies the file by its inode number, or -1 when there is none. This relies on a save
    // putting a new file in the old one's place; a save that wrote into the existing file would
    // leave the number unchanged.
    auto fileId = [&box] {
        struct stat st;
        return ::stat(box.SettingsFile().toUtf8().constData(), &st) == 0 ? static_cast<long>(st.st_ino) : -1L;
    };
    box.Run("SetAndExit");
    const long first = fileId();
    // Without this, a file that was never written would compare equal in the next check, as -1 on
    // both sides.
    ASSERT_NE(first, -1L);
    box.Run("SetAndExit");
    EXPECT_EQ(fileId(), first) << "the file was written again for the same value";
    box.Run("SetOtherAndExit");
    EXPECT_NE(fileId(), first) << "a changed value is saved";
    QSettings saved(box.SettingsFile(), CPlistSettingsFormat::Format());
    EXPECT_EQ(saved.value("Marker").toString(), "other");
}

TEST(SettingsStore, LastDefaultInfoElementAndMissingColour)
{
    Sandbox box;
    box.Write("AppConfig.en_US.xml", kAppConfig);
    // The two elements disagree on the switch. The file found after the run shows that the last
    // one's true was followed, not the first one's false.
    box.Write("DefaultInfo.xml", "<x><DefaultInfo Exit_Bool_Sync=\"false\" URLColor=\"123456\"/>"
                                 "<DefaultInfo Exit_Bool_Sync=\"true\"/></x>");
    box.Run("ColourDefaultAndExit");
    EXPECT_TRUE(QFileInfo::exists(box.SettingsFile()));
}

TEST(SettingsStore, ShippedFilesCarryEveryKey)
{
    Sandbox box;
    // FABLECUT_BIN_DIR is a text fixed when the tests are built and names the folder of the
    // shipped files. They are copied, so the child works beside its own copies and leaves the
    // originals alone.
    for (const char* name : {"AppConfig.en_US.xml", "DefaultInfo.xml"}) {
        QFile shipped(QString(FABLECUT_BIN_DIR) + "/" + name);
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly)) << name;
        box.Write(name, shipped.readAll());
    }
    box.Run("ShippedFiles");
}

TEST(SettingsStore, FailedSaveIsReported)
{
    auto box = StandardSandbox();
    box->Run("WriteFailureIsReported");
}

TEST(SettingsStore, UncreatableFoldersAreRecordedNotThrown)
{
    // The files that block the folders are created by the child inside the sandbox's home and data
    // folders, so they disappear with it.
    auto box = StandardSandbox();
    box->Run("UncreatableFolders");
}
