/*
 * Drives message boxes built from real Qt widgets and checks their layout, their answers and the
 * settings they write. Child widgets are found by object name, so those names are part of what the
 * tests depend on. A box that blocks is answered by a lambda given to a ModalDriver, which has to
 * exist before the blocking call; its seen() then tells whether a dialog came up. Settings go
 * through one shared CAppVariableInfo instance, so the tests that use them first store a known
 * state.
 */
#include "WidgetTestApp.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "dialogs/VRichMessageBox.h"

#include <QCheckBox>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSoundEffect>
#include <QTextBrowser>

namespace {

// The default handed over is an invalid QVariant, which toBool() turns into false. A check that
// expects true therefore needs a value that was really stored.
QVariant setting(const char* key)
{
    return CAppVariableInfo::GetInstance()->GetInfoValue(QString::fromLatin1(key), QVariant());
}

void setSetting(const char* key, const QVariant& value)
{
    CAppVariableInfo::GetInstance()->SetInfoValue(QString::fromLatin1(key), value);
}

// Callers use the result without a null test, so the box must keep a check box named cbxOption.
QCheckBox* checkBox(QDialog* d)
{
    return d->findChild<QCheckBox*>(QStringLiteral("cbxOption"));
}

// QDialogButtonBox::button() returns null for a button the box does not hold, so ask just for
// buttons the box was given.
QPushButton* boxButton(QDialog* d, QDialogButtonBox::StandardButton which)
{
    return d->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(which);
}

// The key goes straight to the dialog, whatever child has the focus. sendEvent() delivers before
// it returns and does not take ownership, so the event may live on the stack; postEvent() would
// need one from the heap.
void pressEscape(QDialog* d)
{
    QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(d, &esc);
}

// Captures links the box hands to the desktop services.
class LinkCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    // QDesktopServices calls this by its name through the meta-object system, so it must stay a
    // slot of a Q_OBJECT class and keep the name passed to setUrlHandler().
    void open(const QUrl& url) { urls.append(url); }
};

} // namespace

TEST(VRichMessageBox, ElementsIconsAndSounds)
{
    VRichMessageBox box(nullptr, QDialogButtonBox::Ok, QMessageBox::NoIcon, VRichMessageBox::ShowCaption);
    // The box is not shown in this test, so isVisible() would be false for all children.
    // isHidden() still tells which ones were switched off explicitly.
    EXPECT_FALSE(box.findChild<QLabel*>(QStringLiteral("lblCaption"))->isHidden());
    EXPECT_TRUE(box.findChild<QTextBrowser*>(QStringLiteral("edtRich"))->isHidden());
    EXPECT_TRUE(box.findChild<QCheckBox*>(QStringLiteral("cbxOption"))->isHidden());
    QLabel* icon = box.findChild<QLabel*>(QStringLiteral("lblIcon"));
    EXPECT_FALSE(icon->isHidden());
    EXPECT_EQ(icon->size(), QSize(0, 0)) << "no icon leaves no gap";
    EXPECT_EQ(box.GetMsgBoxWidth(), 350);
    EXPECT_EQ(box.GetMsgBoxHeight(), 135);
    EXPECT_EQ(box.getContentWidget()->objectName(), QStringLiteral("VRichMessageBox"));
    EXPECT_FALSE(box.windowFlags() & Qt::FramelessWindowHint);

    struct Case
    {
        QMessageBox::Icon icon;
        const char* sound;
    };
    const Case cases[] = {
        {QMessageBox::NoIcon, ""},
        {QMessageBox::Information, "notify.wav"},
        {QMessageBox::Question, "notify.wav"},
        {QMessageBox::Warning, "warning.wav"},
        {QMessageBox::Critical, "error.wav"},
    };
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/sound/");
    for (const Case& c : cases) {
        box.setIcon(c.icon);
        // An empty name in the table means no sound at all: the expected path is then empty, not
        // the bare folder.
        const QString expected = *c.sound ? folder + QLatin1String(c.sound) : QString();
        EXPECT_EQ(box.notifySoundPath(), expected) << c.icon;
        if (c.icon != QMessageBox::NoIcon) {
            EXPECT_GT(icon->width(), 10);
        }
        // No sound folder beside the test program: playing is silent and
        // leaves no sound object behind.
        const int effectsBefore = qApp->findChildren<QSoundEffect*>().size();
        box.playNotifySound();
        EXPECT_EQ(effectsBefore, qApp->findChildren<QSoundEffect*>().size()) << c.icon;
    }
}

// The false given with Ok means disabled while ticked. After the buttons are replaced, the new Ok
// button must no longer follow the check box, although it has the same role as the linked one.
TEST(VRichMessageBox, ReplacingTheButtonsForgetsTheLinkedOnes)
{
    VRichMessageBox box(nullptr, QDialogButtonBox::Ok, QMessageBox::Information,
                        VRichMessageBox::ShowCaption | VRichMessageBox::ShowCheckBox);
    box.connectCheckBoxChange(QDialogButtonBox::Ok, false);
    box.connectCheckBoxChange(QDialogButtonBox::Help, true); // not held: ignored
    box.SetChecked(true);
    EXPECT_FALSE(boxButton(&box, QDialogButtonBox::Ok)->isEnabled());

    box.SetStandardButtons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    // A check box signals changes of state, not repeated values. Unticking first makes the
    // following tick a real change that would reach a link still in place.
    box.SetChecked(false);
    box.SetChecked(true);
    EXPECT_TRUE(boxButton(&box, QDialogButtonBox::Ok)->isEnabled());
}

TEST(VRichMessageBox, RichTextLinksGoToTheDesktopAndLeaveTheText)
{
    LinkCatcher catcher;
    // The handler is global to the process but limited to the fctest scheme, so no browser is
    // started for the link.
    QDesktopServices::setUrlHandler(QStringLiteral("fctest"), &catcher, "open");
    VRichMessageBox box(nullptr, QDialogButtonBox::Ok, QMessageBox::Information, VRichMessageBox::ShowRichText);
    box.SetRichText(QStringLiteral("<p>see <a href=\"fctest://here\">here</a></p>"));
    auto* browser = box.findChild<QTextBrowser*>(QStringLiteral("edtRich"));
    const QString before = browser->toHtml();
    // Emitting the signal stands for a click and needs no mouse position inside the laid-out text.
    emit browser->anchorClicked(QUrl(QStringLiteral("fctest://here")));
    // Taken out before the assertions, since a failing ASSERT leaves the function at once and the
    // global table would keep pointing at the destroyed catcher.
    QDesktopServices::unsetUrlHandler(QStringLiteral("fctest"));
    // ASSERT rather than EXPECT, because first() must not be called on an empty list.
    ASSERT_EQ(catcher.urls.size(), 1);
    EXPECT_EQ(catcher.urls.first(), QUrl(QStringLiteral("fctest://here")));
    EXPECT_EQ(browser->toHtml(), before);
}

// The steps build on each other through the stored value: true shows the notice and false
// suppresses it. The value stored by OK is the opposite of the tick.
TEST(ExecVarAttrInfoMessageBox, EscapeStoresNothingTickedButtonSwitchesOff)
{
    const char* key = "TestInfoShowKey";
    setSetting(key, true);

    // Ticked, then Escape: nothing is stored, so the notice stays on.
    {
        ModalDriver driver([](QDialog* d) {
            checkBox(d)->setChecked(true);
            pressEscape(d);
        });
        ExecVarAttrInfoMessageBox(QString::fromLatin1(key), QStringLiteral("notice"), QDialogButtonBox::Ok,
                                  QMessageBox::Warning);
        EXPECT_TRUE(driver.seen());
    }
    EXPECT_TRUE(setting(key).toBool());

    // Unticked OK stores true.
    {
        ModalDriver driver([](QDialog* d) { boxButton(d, QDialogButtonBox::Ok)->click(); });
        ExecVarAttrInfoMessageBox(QString::fromLatin1(key), QStringLiteral("notice"), QDialogButtonBox::Ok,
                                  QMessageBox::Warning);
        EXPECT_TRUE(driver.seen());
    }
    EXPECT_TRUE(setting(key).toBool());

    // Ticked OK stores false, and the notice is not shown again.
    {
        ModalDriver driver([](QDialog* d) {
            checkBox(d)->setChecked(true);
            boxButton(d, QDialogButtonBox::Ok)->click();
        });
        ExecVarAttrInfoMessageBox(QString::fromLatin1(key), QStringLiteral("notice"), QDialogButtonBox::Ok,
                                  QMessageBox::Warning);
    }
    EXPECT_FALSE(setting(key).toBool());
    {
        // Should the box appear after all, reject() closes it, so the test fails at the seen()
        // check instead of hanging in the modal loop.
        ModalDriver driver([](QDialog* d) { d->reject(); });
        ExecVarAttrInfoMessageBox(QString::fromLatin1(key), QStringLiteral("notice"), QDialogButtonBox::Ok,
                                  QMessageBox::Warning);
        EXPECT_FALSE(driver.seen());
    }
}

// Two settings work together: one holds the answer, the other whether to ask. While the second is
// false, the call returns the first without opening a dialog.
TEST(ExecVarAttrConfirmMessageBox, RememberedAnswerIsReturnedSilently)
{
    const char* answerKey = "TestConfirmAnswer";
    const char* showKey = "TestConfirmShow";
    // The store lives for the whole process: start from a fresh question.
    setSetting(answerKey, false);
    setSetting(showKey, true);
    // Yes is the accepting button. No is both the button locked by the check box and, as the last
    // argument, the default.
    auto ask = [&] {
        return ExecVarAttrConfirmMessageBox(QString::fromLatin1(answerKey), QString::fromLatin1(showKey),
                                            QStringLiteral("go on?"), QDialogButtonBox::Yes, QDialogButtonBox::No,
                                            QMessageBox::Question, QDialogButtonBox::No);
    };

    // Escape answers no and leaves the question switched on.
    {
        ModalDriver driver([](QDialog* d) { pressEscape(d); });
        EXPECT_FALSE(ask());
        EXPECT_TRUE(driver.seen());
    }
    EXPECT_FALSE(setting(answerKey).toBool());
    EXPECT_TRUE(setting(showKey).toBool());

    // No is the default; the locked No follows the check box; ticked Yes
    // stores the answer and switches the question off.
    bool defaultIsNo = false;
    // These flags start with the opposite of what is expected, so the checks below fail if the
    // lambda does not run.
    bool noWhileTicked = true;
    bool noAfterUntick = false;
    {
        ModalDriver driver([&](QDialog* d) {
            QPushButton* no = boxButton(d, QDialogButtonBox::No);
            defaultIsNo = no->isDefault();
            checkBox(d)->setChecked(true);
            noWhileTicked = no->isEnabled();
            // Unticking shows that the lock on No is lifted again. The box must then be ticked
            // once more before Yes, or the answer would not be remembered.
            checkBox(d)->setChecked(false);
            noAfterUntick = no->isEnabled();
            checkBox(d)->setChecked(true);
            boxButton(d, QDialogButtonBox::Yes)->click();
        });
        EXPECT_TRUE(ask());
    }
    EXPECT_TRUE(defaultIsNo);
    EXPECT_FALSE(noWhileTicked);
    EXPECT_TRUE(noAfterUntick);
    EXPECT_TRUE(setting(answerKey).toBool());
    EXPECT_FALSE(setting(showKey).toBool());

    {
        ModalDriver driver([](QDialog* d) { d->reject(); });
        // The true comes from the store: the driver would reject a box, which answers false.
        EXPECT_TRUE(ask());
        EXPECT_FALSE(driver.seen()) << "switched off: answered without a box";
    }

    // Just the stored answer is turned round while the question stays off. The result must follow
    // it, which rules out a fixed yes for a silenced question.
    setSetting(answerKey, false);
    {
        ModalDriver driver([](QDialog* d) { d->reject(); });
        EXPECT_FALSE(ask());
        EXPECT_FALSE(driver.seen());
    }
}

#include "test_VRichMessageBox.moc"

// Width stays at 350 in both cases and growth goes into the height. Three words make 17 characters
// with their spaces and fit into 135; fifty make 339 and need more lines.
TEST(VRichMessageBox, ShortMessagesKeepTheFixedSizeLongOnesAreShownWhole)
{
    const struct
    {
        int words;
        bool grows;
    } cases[] = {{3, false}, {50, true}};
    for (const auto& c : cases) {
        VRichMessageBox box(nullptr, QDialogButtonBox::Ok, QMessageBox::Warning, VRichMessageBox::ShowCaption);
        QStringList words;
        for (int i = 0; i < c.words; ++i)
            words.append(QStringLiteral("word%1").arg(i));
        box.SetCaption(words.join(QLatin1Char(' ')));
        box.show();
        // Lets the pending show and layout events run, so that the sizes read below are the final
        // ones.
        QCoreApplication::processEvents();
        QLabel* caption = box.findChild<QLabel*>(QStringLiteral("lblCaption"));
        EXPECT_EQ(box.width(), 350) << c.words;
        if (c.grows)
            EXPECT_GT(box.height(), 135) << c.words;
        else
            EXPECT_EQ(box.height(), 135) << c.words;
        // heightForWidth() is the height the wrapped text needs at the label's present width; a
        // smaller label would clip it.
        EXPECT_GE(caption->height(), caption->heightForWidth(caption->width()))
            << c.words << " words: the message is not cut off";
        // The getter reports the nominal height and stays at 135 even when the real window has
        // grown.
        EXPECT_EQ(box.GetMsgBoxHeight(), 135);
        box.hide();
    }
}

namespace {

// A key as the user types it: to the widget that has the focus in the box.
void typeKey(QDialog* d, Qt::Key key)
{
    // focusWidget() names the child that last received setFocus() in this window, even if the
    // window system has not made the window active. Without such a child the dialog gets the key
    // itself.
    QWidget* at = d->focusWidget() ? d->focusWidget() : d;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QCoreApplication::sendEvent(at, &press);
    // The press may already have ended the dialog, but its widgets still exist, because exec() has
    // not returned while the driver's lambda runs.
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
    QCoreApplication::sendEvent(at, &release);
}

} // namespace

// Return answers with the default button (or the only one) wherever the
// focus is, the text area and the check box included; Escape cancels.
TEST(VRichMessageBox, ReturnAndEscapeAnswerWhereverTheFocusIs)
{
    // The result code alone cannot tell Escape from a click on No, as both give Rejected. The
    // clicked column separates them: NoButton for Escape, No for the default button.
    const struct
    {
        const char* what;
        VRichMessageBox::ControlElements elements;
        QDialogButtonBox::StandardButtons buttons;
        QDialogButtonBox::StandardButton defaultButton;
        const char* focus; // the child that has the focus
        Qt::Key key;
        int result;
        QDialogButtonBox::StandardButton clicked;
    } rows[] = {
        {"report, Return in its text", VRichMessageBox::ShowRichText, QDialogButtonBox::Ok, QDialogButtonBox::NoButton,
         "edtRich", Qt::Key_Return, QDialog::Accepted, QDialogButtonBox::Ok},
        {"report, Enter in its text", VRichMessageBox::ShowRichText, QDialogButtonBox::Ok, QDialogButtonBox::NoButton,
         "edtRich", Qt::Key_Enter, QDialog::Accepted, QDialogButtonBox::Ok},
        {"report, Escape in its text", VRichMessageBox::ShowRichText, QDialogButtonBox::Ok, QDialogButtonBox::NoButton,
         "edtRich", Qt::Key_Escape, QDialog::Rejected, QDialogButtonBox::NoButton},
        {"question, Return on its check box", VRichMessageBox::ShowCaption | VRichMessageBox::ShowCheckBox,
         QDialogButtonBox::Yes | QDialogButtonBox::No, QDialogButtonBox::No, "cbxOption", Qt::Key_Return,
         QDialog::Rejected, QDialogButtonBox::No},
        {"question, Return in its text", VRichMessageBox::ShowCaption | VRichMessageBox::ShowRichText,
         QDialogButtonBox::Ok | QDialogButtonBox::Cancel, QDialogButtonBox::Ok, "edtRich", Qt::Key_Return,
         QDialog::Accepted, QDialogButtonBox::Ok},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        VRichMessageBox box(nullptr, row.buttons, QMessageBox::Warning, row.elements);
        box.SetRichText(QStringLiteral("<b>one</b><br>two"));
        // NoButton in a row means that no default is set, which covers the case where the single
        // button must answer Return.
        if (row.defaultButton != QDialogButtonBox::NoButton)
            box.SetDefaultButton(row.defaultButton);
        ModalDriver driver([&row](QDialog* d) {
            QWidget* target = d->findChild<QWidget*>(QString::fromLatin1(row.focus));
            target->setFocus(Qt::TabFocusReason);
            typeKey(d, row.key);
        });
        EXPECT_EQ(row.result, box.exec());
        EXPECT_TRUE(driver.seen());
        EXPECT_EQ(row.clicked, box.resultButton());
    }
}

// The one-call boxes belong to the window the user works in: a dialog the
// window system keeps above it, which a click there cannot bury.
TEST(ExecPromptMessageBox, TheBoxBelongsToTheActiveWindow)
{
    QWidget window;
    window.resize(300, 200);
    window.show();
    window.activateWindow();
    // Sets Qt's own idea of the active window directly, so the result does not hang on when the
    // window system grants the activation.
    QApplication::setActiveWindow(&window);
    QWidget* owner = nullptr;
    bool dialog = false;
    ModalDriver driver([&](QDialog* d) {
        // Parent and window type are read while the box is open, since the call does not hand the
        // box back.
        owner = d->parentWidget();
        dialog = d->windowType() == Qt::Dialog;
        typeKey(d, Qt::Key_Return);
    });
    ExecPromptMessageBox(QStringLiteral("The file could not be written."), QDialogButtonBox::Ok, QMessageBox::Warning);
    EXPECT_TRUE(driver.seen());
    EXPECT_EQ(&window, owner);
    EXPECT_TRUE(dialog);
    EXPECT_FALSE(QApplication::activeModalWidget()) << "Return closed the box";
}
