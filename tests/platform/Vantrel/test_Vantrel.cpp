/*
 * These tests drive the platform object that CreateVantrel returns, through the interfaces it
 * hands out for languages, skins, update checks, configuration and quit signals. Each test first
 * makes sure the single QApplication exists, since widgets and translations need it, then creates
 * a platform object of its own that is released at the end of its scope. The skin manager and the
 * updater are null until Initialize has run, while the language provider and the configuration can
 * be used before it. Results are read back from outside: label texts, style sheets, recorded
 * callbacks and the process's signal handlers.
 */
#include "IVantrel.h"
#include "../../EventLoopWait.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <csignal>

namespace {

QApplication* App()
{
    // QApplication keeps a reference to argc and uses argv for its whole life, so both must be
    // static; locals would dangle once this function returns.
    static int argc = 1;
    static char name[] = "test_Vantrel";
    static char* argv[] = {name, nullptr};
    // Made on the first call and not deleted, so the tests in this process share one application
    // object and whatever is installed in it.
    static QApplication* app = new QApplication(argc, argv);
    return app;
}

const QString kLanguages = QStringLiteral(FABLECUT_BIN_DIR "/language");

// Owns one platform object and releases it when the scope ends, also when an ASSERT leaves the
// test early. A copy would release the same object twice.
struct Platform
{
    IVantrel* p = CreateVantrel();
    ~Platform() { p->Release(); }
    IVantrel* operator->() const { return p; }
};

// Counts the retranslation calls and keeps the text as it was translated during the last one, so a
// test sees both that the call came and that the new language was already active by then.
struct CountingItem : IProductLangItem
{
    int count = 0;
    QString lastText;
    void ReTranslate() override
    {
        ++count;
        // translate() hands back the source text "&File" when no installed translator has an entry
        // for it.
        lastText = QCoreApplication::translate("Fablecut::MainWindow", "&File", "文件");
    }
};

// Keeps the quit reasons in order of arrival, so that a test can compare the order as well as the
// number.
struct QuitRecorder : IProductConfig::IConfigCallBack
{
    QList<IProductConfig::ProductQuitReason> reasons;
    QWidget widget;
    void QuitApp(IProductConfig::ProductQuitReason reason) override { reasons << reason; }
    QWidget* MainWidget() override { return &widget; }
};

// Finds the label by its object name among the window's children. A missing window or label gives
// an empty string, so a check for some text fails instead of crashing.
QString LabelText(QWidget* window)
{
    auto* label = window ? window->findChild<QLabel*>("platformLabel") : nullptr;
    return label ? label->text() : QString();
}

} // namespace

// The cases run in order on one platform object, and each starts from the language the previous
// one left. That is why the refused codes still expect the Chinese text.
TEST(Vantrel, LanguagesComeFromTheIndexAndTheirTranslations)
{
    App();
    Platform platform;
    IProductLanguage* language = platform->GetLanguageProvider();
    ASSERT_NE(nullptr, language);
    ASSERT_TRUE(language->LoadLanguages(kLanguages));
    EXPECT_EQ((QStringList{"en_US", "de_DE", "zh_CN"}), language->GetLanguageCodes());
    EXPECT_EQ((QStringList{"English", "Deutsch", QString::fromUtf8("简体中文")}), language->GetLanguageNames());

    CountingItem item;
    language->AddLangItem(&item);
    language->AddLangItem(&item); // kept once
    struct Case
    {
        const char* code;
        bool applied;
        const char* file;
    };
    // en_us and fr_FR are not listed: nothing changes.
    const Case cases[] = {
        {"de_DE", true, "&Datei"},    {"zh_CN", true, "文件(&F)"}, {"en_us", false, "文件(&F)"},
        {"fr_FR", false, "文件(&F)"}, {"en_US", true, "&File"},
    };
    // The number of calls the item should have had so far. Over the five cases it goes 1, 2, 2, 2,
    // 3: a refused code must not trigger a retranslation, and the item added twice must not be
    // called twice.
    int calls = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(c.applied, language->SetLanguage(c.code)) << c.code;
        calls += c.applied ? 1 : 0;
        EXPECT_EQ(calls, item.count) << c.code;
        EXPECT_EQ(QString::fromUtf8(c.file), item.lastText) << c.code;
    }
    EXPECT_EQ("en_US", language->GetCurLanguage().toStdString());
    // Qt's own texts follow too.
    language->SetLanguage("de_DE");
    EXPECT_EQ("Abbrechen", QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString());
    // The application object outlives this test, so German would otherwise stay active for the
    // tests that follow.
    language->SetLanguage("en_US");
}

// Loading must fail both for an empty folder and for an index whose only language has no
// translation file; that language must then be neither listed nor selectable.
TEST(Vantrel, AFolderWithoutIndexOrTranslationsListsNothing)
{
    App();
    Platform platform;
    QTemporaryDir dir;
    IProductLanguage* language = platform->GetLanguageProvider();
    EXPECT_FALSE(language->LoadLanguages(dir.path()));
    QFile index(dir.filePath("languages.ini"));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write("de_DE=Deutsch\n");
    index.close();
    EXPECT_FALSE(language->LoadLanguages(dir.path())); // no .qm beside it
    EXPECT_TRUE(language->GetLanguageCodes().isEmpty());
    EXPECT_FALSE(language->SetLanguage("de_DE"));
}

TEST(Vantrel, SkinStylesThePlatformWindowsFromTheSkinFolder)
{
    App();
    Platform platform;
    ASSERT_EQ(nullptr, platform->GetSkinManager()); // only after Initialize
    ASSERT_TRUE(platform->Initialize(4));
    IProductSkin* skin = platform->GetSkinManager();
    ASSERT_NE(nullptr, skin);
    QTemporaryDir dir;
    QFile css(dir.filePath("platformLabel.css"));
    ASSERT_TRUE(css.open(QIODevice::WriteOnly));
    // The placeholder is spelled %SkinPath% here but handed to SetSkinFolder as %skinpath%, so the
    // replacement has to ignore case.
    css.write("QLabel#platformLabel { background: url(\"%SkinPath%/a.png\"); }");
    css.close();
    QWidget* window1 = platform->GetPlatformWindows()->GetWindow(1);
    QWidget* window2 = platform->GetPlatformWindows()->GetWindow(2);
    ASSERT_NE(nullptr, window1);
    ASSERT_NE(nullptr, window2);
    EXPECT_EQ(nullptr, platform->GetPlatformWindows()->GetWindow(3));
    // The sheets are assigned before the skin folder is known. SetSkinFolder must therefore
    // restyle windows that already have their sheet names, whatever order they were registered in.
    skin->SetWindowStyleSheets({"platformLabel.css"}, window2);
    skin->SetWindowStyleSheets({"platformLabel.css"}, window1);
    skin->SetSkinFolder(dir.path(), "%skinpath%");
    const QString expected = "url(\"" + dir.path() + "/a.png\")";
    EXPECT_TRUE(window1->styleSheet().contains(expected)) << window1->styleSheet().toStdString();
    EXPECT_TRUE(window2->styleSheet().contains(expected));
    // Opening with WriteOnly truncates the file, so the old rule is gone. The window shows the new
    // one only if Refresh reads the file again.
    ASSERT_TRUE(css.open(QIODevice::WriteOnly));
    css.write("QLabel { color: red; }");
    css.close();
    skin->Refresh();
    EXPECT_TRUE(window1->styleSheet().contains("color: red"));
}

TEST(Vantrel, UpdateCheckWithoutAnAddressSaysNoServiceIsConfigured)
{
    App();
    Platform platform;
    ASSERT_EQ(nullptr, platform->GetUpdater());
    ASSERT_TRUE(platform->Initialize(2));
    platform->GetProductConfig()->SetConfigItem(IProductConfig::ItemVersion, "1.0.0.1");
    // No address has been set yet. The message is expected as soon as the call returns, without
    // running the event loop.
    platform->GetUpdater()->CheckUpdate(0, 0);
    QWidget* window = platform->GetPlatformWindows()->GetWindow(1);
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(LabelText(window).contains("No update service is configured")) << LabelText(window).toStdString();
    // A check that could not be made must not read as if the program were up to date.
    EXPECT_FALSE(LabelText(window).contains("newest"));
    platform->GetProductConfig()->SetConfigItem(IProductConfig::ItemUpdateUrl, "not an address");
    platform->GetUpdater()->CheckUpdate(0, 0);
    EXPECT_TRUE(LabelText(window).contains("not valid")) << LabelText(window).toStdString();
}

TEST(Vantrel, UpdateAnswerFromAFileAddress)
{
    App();
    Platform platform;
    ASSERT_TRUE(platform->Initialize(2));
    QTemporaryDir dir;
    // The installed version is 1.0.0.1. The reply 1.0.2 is newer because its third part, 2,
    // exceeds 0, and its line break must not disturb the comparison; 0.9 is older, and text
    // without a version gets a message of its own.
    const struct
    {
        const char* reply;
        const char* says;
    } cases[] = {
        {"1.0.2\n", "Version 1.0.2 is available"},
        {"1.0.0.1", "This is the newest version"},
        {"0.9", "This is the newest version"},
        {"<html>", "gave no version"},
    };
    IProductConfig* config = platform->GetProductConfig();
    config->SetConfigItem(IProductConfig::ItemVersion, "1.0.0.1");
    QWidget* window = platform->GetPlatformWindows()->GetWindow(1);
    int n = 0;
    for (const auto& c : cases) {
        // Each case gets its own file, v0.txt to v3.txt, and so its own address.
        QFile file(dir.filePath(QString("v%1.txt").arg(n++)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.reply);
        file.close();
        config->SetConfigItem(IProductConfig::ItemUpdateUrl, QUrl::fromLocalFile(file.fileName()).toString());
        platform->GetUpdater()->CheckUpdate(0, 0);
        // The answer need not be there when CheckUpdate returns, so the label is watched until it
        // shows the text or the time runs out.
        EXPECT_TRUE(EventLoop::QWaitFor([&] { return LabelText(window).contains(c.says); }, 60000))
            << c.reply << ": " << LabelText(window).toStdString();
    }
}

TEST(Vantrel, QuitSignalsReachTheProgramOnItsThread)
{
    App();
    Platform platform;
    QuitRecorder recorder;
    platform->GetProductConfig()->SetConfigCallBack(&recorder);
    ASSERT_TRUE(platform->Initialize(1));
    // raise() returns only after the handler has run. The handlers must be in place by now,
    // because the default action of these three signals ends the process.
    ASSERT_EQ(0, raise(SIGTERM));
    ASSERT_EQ(0, raise(SIGHUP));
    ASSERT_EQ(0, raise(SIGINT));
    // The reasons are expected once the event loop runs, one for each signal and in the order
    // raised.
    EXPECT_TRUE(EventLoop::QWaitFor([&] { return recorder.reasons.size() == 3; }, 60000));
    EXPECT_EQ((QList<IProductConfig::ProductQuitReason>{IProductConfig::QuitByTerminate, IProductConfig::QuitByHangUp,
                                                        IProductConfig::QuitByInterrupt}),
              recorder.reasons);
}

TEST(Vantrel, ReleaseRestoresTheSignalHandlers)
{
    App();
    struct sigaction before = {};
    // With a null new action sigaction only reads the current handler and changes nothing.
    sigaction(SIGTERM, nullptr, &before);
    {
        Platform platform;
        ASSERT_TRUE(platform->Initialize(1));
        struct sigaction during = {};
        sigaction(SIGTERM, nullptr, &during);
        EXPECT_NE(before.sa_handler, during.sa_handler);
        // A second platform object cannot listen at the same time.
        Platform second;
        EXPECT_FALSE(second->Initialize(1));
    }
    // Both platform objects are gone here, the refused second one first, and the handler from
    // before the first Initialize must be back.
    struct sigaction after = {};
    sigaction(SIGTERM, nullptr, &after);
    EXPECT_EQ(before.sa_handler, after.sa_handler);
}
