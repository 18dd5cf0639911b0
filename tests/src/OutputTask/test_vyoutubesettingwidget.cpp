// The upload settings panel: the stored account through the real settings
// file and a restart, and the editing of a bound task's upload metadata.

#include "../MainPages/GuiTestApp.h"

#include "AppConfigure/CAppFixedInfo.h"
#include "AppConfigure/CAppVariableInfo.h"
#include "OutputTask/CYoutubeVideoInfo.h"
#include "OutputTask/vyoutubesettingwidget.h"
#include "OutputTask/youtubeaccount.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// The lambda runs once, on the first call: the application is set up first, then the fixed infos
// are read, then the variable ones. Later calls return the same object, so the settings carry over
// from one test to the next. Tests call this before building a panel, since no QWidget may exist
// without an application.
CAppVariableInfo* Settings()
{
    static CAppVariableInfo* settings = [] {
        GuiTest::App("test_vyoutubesettingwidget");
        CAppFixedInfo::GetInstance()->ReadInfos();
        CAppVariableInfo* s = CAppVariableInfo::GetInstance();
        s->ReadInfos();
        s->InitInfos();
        return s;
    }();
    return settings;
}

QString SettingsFile()
{
    return Settings()->GetAppHomePath() + "/appsettings.plist";
}

// What a new start sees: the file is written, the value in memory spoiled,
// and the file read again.
void Restart()
{
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(Settings()->Sync());
    // Without this, the checks could pass on the value still in memory even if the file had never
    // received it.
    Settings()->SetInfoValue("YoutubeAccountInfo", QString("spoiled"));
    Settings()->InitInfos();
}

// The check is an EXPECT because ASSERT needs a function returning void. A missing child is
// therefore logged by name and still returned as null, and callers use the pointer at once.
template <typename T> T* Child(QWidget& w, const char* name)
{
    T* child = w.findChild<T*>(name);
    EXPECT_NE(child, nullptr) << name;
    return child;
}

} // namespace

TEST(YoutubeAccount, RoundTripsExactlyThroughTheSettingsFile)
{
    Settings();
    struct Case
    {
        const char* what;
        QString user, password;
    } cases[] = {
        {"plain", "someone", "secret"},
        {"tabs", "user\tname", "pa\tss"},
        {"backslashes", "back\\slash", "x\\ty\\"},
        {"beyond Latin-1", QString::fromUtf8("Jürgen 張"), QString::fromUtf8("pässwörd✓")},
        {"empty password", "someone", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // This panel must be gone before the restart, so that the second one can only get the
            // account from the settings. No saveAccount call is made here. The text is set by
            // code, which emits textChanged but not textEdited, so storing must not depend on
            // typing.
            VYoutubeSettingWidget panel;
            Child<QLineEdit>(panel, "edtYoutubeUserName")->setText(c.user);
            Child<QLineEdit>(panel, "edtYoutubePassWord")->setText(c.password);
        } // the panel stores the account as it goes
        Restart();
        VYoutubeSettingWidget panel;
        EXPECT_EQ(Child<QLineEdit>(panel, "edtYoutubeUserName")->text(), c.user);
        EXPECT_EQ(Child<QLineEdit>(panel, "edtYoutubePassWord")->text(), c.password);
    }
}

TEST(YoutubeAccount, StoredTextHasOneCharacterPerCipherByte)
{
    const QByteArray key = YoutubeAccount::AccountKey();
    EXPECT_EQ(key.size(), 32);
    // 8 + 6 characters and one further byte make 15, which fill up to 16.
    EXPECT_EQ(YoutubeAccount::Encode("abcdefgh", "123456", key).size(), 16);  // 15 plain bytes
    // 8 + 7 + 1 make exactly 16, and the result still grows by a whole 8 bytes to 24.
    EXPECT_EQ(YoutubeAccount::Encode("abcdefgh", "1234567", key).size(), 24); // 16 plain bytes
    QString user = "kept", password = "kept";
    EXPECT_FALSE(YoutubeAccount::Decode(QString(), key, user, password));
    // These 17 characters are not a multiple of 8, unlike the lengths above.
    EXPECT_FALSE(YoutubeAccount::Decode("not a cipher text", key, user, password));
    // A failed decode must leave the caller's user name as it was.
    EXPECT_EQ(user, "kept");
}

TEST(YoutubeAccount, RemoveForgetsTheStoredAccount)
{
    Settings();
    {
        VYoutubeSettingWidget panel;
        Child<QLineEdit>(panel, "edtYoutubeUserName")->setText("someone");
        Child<QLineEdit>(panel, "edtYoutubePassWord")->setText("secret");
        panel.saveAccount();
    }
    Restart();
    {
        VYoutubeSettingWidget panel;
        // Stops the test if the account never reached the file, as the emptiness checks after the
        // removal would then prove nothing.
        ASSERT_EQ(Child<QLineEdit>(panel, "edtYoutubeUserName")->text(), "someone");
        QTest::mouseClick(Child<QToolButton>(panel, "btnRemoveCurAccount"), Qt::LeftButton);
        EXPECT_TRUE(Child<QLineEdit>(panel, "edtYoutubeUserName")->text().isEmpty());
        EXPECT_TRUE(Child<QLineEdit>(panel, "edtYoutubePassWord")->text().isEmpty());
    }
    // The fields were already empty in the old panel; this second round shows that the removal was
    // also written out.
    Restart();
    VYoutubeSettingWidget panel;
    EXPECT_TRUE(Child<QLineEdit>(panel, "edtYoutubeUserName")->text().isEmpty());
    EXPECT_TRUE(Child<QLineEdit>(panel, "edtYoutubePassWord")->text().isEmpty());
}

TEST(YoutubeAccount, SettingsFileIsOwnerOnly)
{
    Settings();
    // Written first so that there is a current file to look at.
    ASSERT_TRUE(Settings()->Sync());
    const QFile::Permissions perms = QFileInfo(SettingsFile()).permissions();
    EXPECT_TRUE(perms & QFile::ReadOwner);
    // One set bit out of the four is enough to fail: 0600 passes, 0644 does not, because group and
    // others may read.
    EXPECT_FALSE(perms & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther));
}

// The steps build on each other: edits with no record, binding, edits with a record, unbinding.
TEST(YoutubeSettingPanel, EditsReachTheBoundRecordOnly)
{
    Settings();
    VYoutubeSettingWidget panel;
    auto* title = Child<QLineEdit>(panel, "edtTitle");
    auto* description = Child<QPlainTextEdit>(panel, "edtDescription");
    auto* category = Child<QComboBox>(panel, "cbxCategory");
    auto* upload = Child<QCheckBox>(panel, "cbxUpload");
    ASSERT_EQ(category->count(), 32);
    // The stored value is the position plus one at both ends of the list, 0 holding 1 and 31
    // holding 32, so position and category value must not be mixed up.
    EXPECT_EQ(category->itemData(0).toInt(), 1);
    EXPECT_EQ(category->itemText(0), "Film");
    EXPECT_EQ(category->itemData(31).toInt(), 32);

    // Without a record only the widgets change.
    QTest::keyClicks(title, "free");
    upload->setChecked(false);
    EXPECT_FALSE(Child<QFrame>(panel, "frmAccount")->isEnabled());
    EXPECT_FALSE(Child<QFrame>(panel, "frmYoutubeInfo")->isEnabled());
    upload->setChecked(true);

    // Declared after the panel, the record is destroyed before it. The panel works on it through
    // the pointer, so it has to be unbound before the test ends.
    CYoutubeVideoInfo info;
    info.SetTitle("Holiday");
    info.SetKeywords("sea,sun");
    info.SetCategory(YOUTUBE_CATEGORY_TRAVEL);
    info.SetAccessType(YOUTUBE_ACCESS_PRIVATE);
    info.SetDescription("two weeks");
    panel.SetYoutubeInfo(&info);
    EXPECT_EQ(title->text(), "Holiday");
    EXPECT_EQ(category->currentData().toInt(), int(YOUTUBE_CATEGORY_TRAVEL));
    EXPECT_TRUE(Child<QRadioButton>(panel, "rbtnPrivate")->isChecked());
    EXPECT_EQ(description->toPlainText(), "two weeks");

    // Typing would otherwise add to "Holiday".
    title->clear();
    QTest::keyClicks(title, "a<b>c");
    EXPECT_EQ(title->text(), "abc");
    EXPECT_EQ(info.GetTitle(), "abc");
    description->setPlainText("a<b>c");
    EXPECT_EQ(info.GetDescription(), "abc");
    // Unlike the title, which drops the angle brackets from the field itself, the description
    // keeps them on screen and only the record gets the filtered text.
    EXPECT_EQ(description->toPlainText(), "a<b>c");
    category->setCurrentIndex(2);
    EXPECT_EQ(info.GetCategory(), YOUTUBE_CATEGORY_MUSIC);
    Child<QRadioButton>(panel, "rbtnNoPublic")->setChecked(true);
    EXPECT_EQ(info.GetAccessType(), YOUTUBE_ACCESS_NOT_LISTED);
    upload->setChecked(false);
    EXPECT_FALSE(info.GetEnableUpload());

    // Unbinding empties the fields and lets go of the record.
    panel.SetYoutubeInfo(nullptr);
    EXPECT_TRUE(title->text().isEmpty());
    EXPECT_TRUE(description->toPlainText().isEmpty());
    EXPECT_EQ(category->currentIndex(), 0);
    EXPECT_TRUE(Child<QRadioButton>(panel, "rbtnPublic")->isChecked());
    // Earlier tests may or may not have left an account, so the tick is compared with the panel's
    // own user name instead of a fixed value.
    EXPECT_EQ(upload->isChecked(), !Child<QLineEdit>(panel, "edtYoutubeUserName")->text().isEmpty());
    // Resetting the fields moved the category from index 2 to 0. Had the record still been bound
    // at that moment, the change could have overwritten its category.
    EXPECT_EQ(info.GetCategory(), YOUTUBE_CATEGORY_MUSIC);
    EXPECT_FALSE(info.GetEnableUpload());
}

// Uploading after the output is offered ticked only when an account is stored.
TEST(YoutubeSettingPanel, UploadIsTickedOnlyWithAnAccount)
{
    Settings();
    const struct
    {
        const char* user;
        bool ticked;
    } cases[] = {{"", false}, {"someone", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.user);
        // Set before the panel is built, since the tick is checked right after construction. An
        // empty name stores an empty string in place of an encoded account.
        Settings()->SetInfoValue("YoutubeAccountInfo",
                                 *c.user ? YoutubeAccount::Encode(c.user, "secret", YoutubeAccount::AccountKey())
                                         : QString());
        EXPECT_EQ(YoutubeAccount::HasStoredAccount(), c.ticked);
        VYoutubeSettingWidget panel;
        auto* upload = Child<QCheckBox>(panel, "cbxUpload");
        EXPECT_EQ(upload->isChecked(), c.ticked);
        EXPECT_EQ(Child<QFrame>(panel, "frmAccount")->isEnabled(), c.ticked);
        // Unbinding with nothing bound must come to the same tick as construction did.
        panel.SetYoutubeInfo(nullptr);
        EXPECT_EQ(upload->isChecked(), c.ticked);
        // Ticking it by hand opens the account fields.
        if (!c.ticked) {
            panel.show();
            // A check box reacts only on its indicator and label, so the click goes near the left
            // edge at half height; the centre of a wide box could miss. The panel is shown first
            // so that the layout has given the box its real height.
            QTest::mouseClick(upload, Qt::LeftButton, {}, QPoint(5, upload->height() / 2));
            EXPECT_TRUE(upload->isChecked());
            EXPECT_TRUE(Child<QFrame>(panel, "frmAccount")->isEnabled());
        }
    }
    // The last case leaves an account behind; clearing it keeps it from ticking the box in later
    // tests.
    Settings()->SetInfoValue("YoutubeAccountInfo", QString());
}
