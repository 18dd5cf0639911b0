// The 3D page: the depth box, slider, +/- and the kind buttons against the
// clip's 3D settings.

#include "EditorTestApp.h"
#include "Editor/v3deffectadjust.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Puts the 3D page into a small window and compares its controls, the clip's settings and the
// signals sent. A test writes the starting state into a clip, hands the clip to the page, works a
// control and then reads all sides back. The page takes its state at the hand-over, so settings
// written straight into the clip are followed by another hand-over. A second button in the window
// gives the focus somewhere to go, which is how an edit of the depth box ends without Return.
struct DepthPage
{
    DepthPage()
    {
        EditorTest::App();
        window.reset(new QWidget);
        // The window is the parent and owns the page and the button; the raw pointers are valid as
        // long as it lives.
        page = new V3DEffectAdjust(window.get());
        other = new QPushButton("other", window.get());
        // At y = 340 the button lies below the page, which is 331 high.
        other->move(0, 340);
        window->resize(520, 380);
        page->resize(510, 331);
        // The lookups go by object name and give null for an unknown one; the tests use the
        // pointers unchecked.
        box = page->findChild<QLineEdit*>("ledtDepth");
        slider = page->findChild<QSlider*>("sld3DDepth");
        add = page->findChild<QToolButton*>("btnDepthAdd");
        reduce = page->findChild<QToolButton*>("btnDepthReduce");
        redBlue = page->findChild<QToolButton*>("btn3DEffectRedBlue");
        redGreen = page->findChild<QToolButton*>("btn3DEffectRedGreen");
        picture = page->findChild<QLabel*>("lbl3DEffectPixmap");
        name = page->findChild<QLabel*>("lblCurrentClipName");
        window->show();
        window->activateWindow();
        // Keyboard focus takes effect in the active window only, and the box needs real focus
        // changes to end an edit.
        QApplication::setActiveWindow(window.get());
    }
    void focusBox()
    {
        box->setFocus(Qt::MouseFocusReason);
        QApplication::processEvents();
    }
    void leaveBox()
    {
        // Moving the focus to the button makes the box lose it, which ends the edit.
        other->setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
    }
    std::unique_ptr<QWidget> window;
    V3DEffectAdjust* page;
    QPushButton* other;
    QLineEdit* box;
    QSlider* slider;
    QToolButton* add;
    QToolButton* reduce;
    QToolButton* redBlue;
    QToolButton* redGreen;
    QLabel* picture;
    QLabel* name;
};

QPixmap Filled(Qt::GlobalColor colour)
{
    QPixmap pm(30, 20);
    pm.fill(colour);
    return pm;
}

} // namespace

// Whatever is typed, and whether the edit ends with Return or by leaving the
// box, box, slider and clip end in agreement within 20..100.
TEST(V3DEffectAdjust, DepthBoxTable)
{
    // Each row gives an input, the way it is entered and ended, and the depth expected after it.
    // Values are pulled to the nearer limit, so 7 becomes 20 and 150 becomes 100, and an empty box
    // also ends at 20.
    const struct
    {
        const char* typed;
        // setText places the whole text at once, without key events, so numbers such as 250 reach
        // the page in another way than by typing.
        bool setDirectly; // pasted rather than typed
        bool byReturn;
        int depth;
    } cases[] = {
        {"", false, false, 20},     {"7", false, false, 20}, {"15", false, false, 20},  {"55", false, false, 55},
        {"150", false, false, 100}, {"55", false, true, 55}, {"150", false, true, 100}, {"100", false, true, 100},
        {"7", false, true, 20},     {"", false, true, 20},   {"250", true, false, 100}, {"999", true, true, 100},
    };
    for (const auto& c : cases) {
        // A new page and clip for each row, so no row depends on what the one before left behind.
        DepthPage d;
        auto clip = EditorTest::Clip();
        {
            CClipSettingsChange change;
            change.depthOn = true;
            // 40 is the result of no row, so a depth that was never written can't pass by chance.
            // The group is on because the page is disabled otherwise and would take no keys.
            change.depth = 40;
            change.WriteTo(*clip);
        }
        d.page->setEditedSourceDataItem(clip.get());
        d.focusBox();
        if (c.setDirectly) {
            d.box->setText(c.typed);
        } else {
            // Emptying the box by key first makes the rows with no text a real edit too.
            d.box->selectAll();
            QTest::keyClick(d.box, Qt::Key_Backspace);
            QTest::keyClicks(d.box, c.typed);
        }
        if (c.byReturn) {
            QTest::keyClick(d.box, Qt::Key_Return);
            QApplication::processEvents();
        }
        // Runs after Return as well, so the end of focus comes as a second end of the same edit
        // and must not alter the result.
        d.leaveBox();
        const std::string what = std::string("\"") + c.typed + (c.byReturn ? "\" + Return" : "\" + focus out");
        EXPECT_EQ(d.box->text(), QString::number(c.depth)) << what;
        EXPECT_EQ(d.slider->value(), c.depth) << what;
        EXPECT_EQ(clip->Get3DEffectDepth(), c.depth) << what;
    }
}

TEST(V3DEffectAdjust, PlusAndMinusStopAtTheLimits)
{
    DepthPage d;
    auto clip = EditorTest::Clip();
    {
        CClipSettingsChange change;
        change.depthOn = true;
        change.depth = 100;
        change.WriteTo(*clip);
    }
    d.page->setEditedSourceDataItem(clip.get());
    QSignalSpy apply(d.page, &V3DEffectAdjust::signal_effect3DAdjustApplayToCurSelectedClips);
    QTest::mouseClick(d.add, Qt::LeftButton);
    EXPECT_EQ(clip->Get3DEffectDepth(), 100);
    // At the limit the button neither writes nor announces; one signal is expected only for a real
    // step, such as 100 to 99.
    EXPECT_EQ(apply.count(), 0);
    QTest::mouseClick(d.reduce, Qt::LeftButton);
    EXPECT_EQ(clip->Get3DEffectDepth(), 99);
    EXPECT_EQ(d.box->text(), "99");
    EXPECT_EQ(apply.count(), 1);

    {
        // Only the members that are set get written: the depth becomes 20 while the group stays on
        // from before.
        CClipSettingsChange change;
        change.depth = 20;
        change.WriteTo(*clip);
    }
    d.page->setEditedSourceDataItem(clip.get());
    // Drops the signal of the step to 99, so the counts below start from zero.
    apply.clear();
    QTest::mouseClick(d.reduce, Qt::LeftButton);
    EXPECT_EQ(clip->Get3DEffectDepth(), 20);
    EXPECT_EQ(apply.count(), 0);
    QTest::mouseClick(d.add, Qt::LeftButton);
    EXPECT_EQ(clip->Get3DEffectDepth(), 21);
    EXPECT_EQ(apply.count(), 1);
}

TEST(V3DEffectAdjust, ShowingAClipWritesOnlyAMissingKind)
{
    DepthPage d;
    // Two plain colours stand in for the skin's pictures, so one pixel tells which kind is shown.
    d.page->set3DEffectRBImg(Filled(Qt::red));
    d.page->set3DEffectRGImg(Filled(Qt::green));
    const struct
    {
        int stored;
        int shown;
        // Kinds 1 and 2 are kept as stored. The values 0 and 7 are neither, and become 1,
        // red/blue.
        bool redBlue;
    } cases[] = {{0, 1, true}, {1, 1, true}, {2, 2, false}, {7, 1, true}};
    for (const auto& c : cases) {
        auto clip = EditorTest::Clip();
        {
            CClipSettingsChange change;
            change.depthOn = true;
            change.depthType = E3DEffectType(c.stored);
            change.depth = 66;
            change.WriteTo(*clip);
        }
        // The spies are set up before the hand-over, because the signals it sends are what is
        // being counted.
        QSignalSpy apply(d.page, &V3DEffectAdjust::signal_effect3DAdjustApplayToCurSelectedClips);
        QSignalSpy init(d.page, &V3DEffectAdjust::signal_Init3DAdjustEnableByItem);
        d.page->setEditedSourceDataItem(clip.get());
        EXPECT_EQ(int(clip->Get3DEffectType()), c.shown) << c.stored;
        EXPECT_EQ(d.redBlue->isChecked(), c.redBlue);
        EXPECT_EQ(d.redGreen->isChecked(), !c.redBlue);
        EXPECT_EQ(d.picture->pixmap(Qt::ReturnByValue).toImage().pixelColor(0, 0),
                  c.redBlue ? QColor(Qt::red) : QColor(Qt::green));
        EXPECT_EQ(d.slider->value(), 66);
        EXPECT_EQ(d.box->text(), "66");
        // Even when the kind is corrected from 0 or 7 to 1, showing a clip is not an edit and
        // sends no apply signal.
        EXPECT_EQ(apply.count(), 0);
        // Asserted because the next lines read the first recorded signal: the group's state and
        // the number 3.
        ASSERT_EQ(init.count(), 1);
        EXPECT_EQ(init.at(0).at(0).toBool(), true);
        EXPECT_EQ(init.at(0).at(1).toInt(), 3);
    }
}

TEST(V3DEffectAdjust, KindButtonsWriteAndAnnounce)
{
    DepthPage d;
    auto clip = EditorTest::Clip();
    {
        CClipSettingsChange change;
        change.depthOn = true;
        change.WriteTo(*clip);
    }
    d.page->setEditedSourceDataItem(clip.get());
    QSignalSpy apply(d.page, &V3DEffectAdjust::signal_effect3DAdjustApplayToCurSelectedClips);
    QTest::mouseClick(d.redGreen, Qt::LeftButton);
    // The red/green button stores kind 2 and the red/blue button kind 1, with one apply signal for
    // each click.
    EXPECT_EQ(int(clip->Get3DEffectType()), 2);
    EXPECT_EQ(apply.count(), 1);
    QTest::mouseClick(d.redBlue, Qt::LeftButton);
    EXPECT_EQ(int(clip->Get3DEffectType()), 1);
    EXPECT_EQ(apply.count(), 2);

    // Reset of a clip already at red/blue and 50 writes and announces nothing.
    {
        CClipSettingsChange change;
        // The kind is already 1 from the last click, so setting the depth to 50 completes the
        // reset state.
        change.depth = 50;
        change.WriteTo(*clip);
    }
    d.page->setEditedSourceDataItem(clip.get());
    apply.clear();
    d.page->slot_reset();
    EXPECT_EQ(apply.count(), 0);
    {
        CClipSettingsChange change;
        change.depthType = E3DEffectType(2);
        change.depth = 80;
        change.WriteTo(*clip);
    }
    d.page->setEditedSourceDataItem(clip.get());
    d.page->slot_reset();
    EXPECT_EQ(int(clip->Get3DEffectType()), 1);
    EXPECT_EQ(clip->Get3DEffectDepth(), 50);
    // Kind and depth both differ from the reset state here, 2 and 80 against 1 and 50, and two
    // signals are expected.
    EXPECT_EQ(apply.count(), 2);
}

TEST(V3DEffectAdjust, TheGroupSwitchAndTheNameLabel)
{
    DepthPage d;
    auto clip = EditorTest::Clip("anaglyph");
    d.page->setEditedSourceDataItem(clip.get());
    EXPECT_FALSE(d.page->isEnabled());
    EXPECT_EQ(d.name->text(), " Current Clip Name: anaglyph") << "a selected clip is named with its 3D off";
    // The switch has to do two things: store the flag in the clip and enable or disable the page
    // itself.
    d.page->editorEnabledChanged(true);
    EXPECT_TRUE(clip->Enable3DEffect());
    EXPECT_TRUE(d.page->isEnabled());
    EXPECT_EQ(d.name->text(), " Current Clip Name: anaglyph");
    d.page->editorEnabledChanged(false);
    EXPECT_FALSE(clip->Enable3DEffect());
    EXPECT_FALSE(d.page->isEnabled());

    // Without a clip the controls still move and announce, writing nothing.
    d.page->setEditedSourceDataItem(nullptr);
    // There is no clip whose flag could enable the page, so the test does it by hand.
    d.page->setEnabled(true);
    QSignalSpy apply(d.page, &V3DEffectAdjust::signal_effect3DAdjustApplayToCurSelectedClips);
    d.slider->setValue(77);
    EXPECT_EQ(d.box->text(), "77");
    EXPECT_EQ(apply.count(), 1);
    // The clip is still alive but no longer edited, so it must keep the 50 it started with while
    // the slider is at 77.
    EXPECT_EQ(clip->Get3DEffectDepth(), 50);
    d.page->slot_reset();
    // Without a clip, Reset leaves the controls where they are.
    EXPECT_EQ(d.slider->value(), 77);
}

// The skin's pictures arrive when the page is polished, after a clip may
// already be shown: the picture of the checked kind appears then.
TEST(V3DEffectAdjust, SkinPicturesArriveAfterTheClip)
{
    DepthPage d;
    auto clip = EditorTest::Clip();
    {
        CClipSettingsChange change;
        change.depthOn = true;
        change.depthType = E3DEffectType(2);
        change.WriteTo(*clip);
    }
    d.page->setEditedSourceDataItem(clip.get());
    // No picture has been set yet, so the label must be empty although a clip with a kind is
    // shown.
    EXPECT_TRUE(d.picture->pixmap(Qt::ReturnByValue).isNull());
    QTemporaryDir dir;
    QImage rb(20, 10, QImage::Format_ARGB32), rg(20, 10, QImage::Format_ARGB32);
    rb.fill(Qt::red);
    rg.fill(Qt::green);
    ASSERT_TRUE(rb.save(dir.path() + "/rb.png") && rg.save(dir.path() + "/rg.png"));
    // Qt sets qproperty values when a widget is polished, the route by which a skin sheet delivers
    // its pictures. One arg call fills in both %1 marks.
    d.window->setStyleSheet(QString("V3DEffectAdjust { qproperty-i3DEffectRBImg: url(%1/rb.png); "
                                    "qproperty-i3DEffectRGImg: url(%1/rg.png); }")
                                .arg(dir.path()));
    // Forces the polish now instead of waiting for the widget to be painted.
    d.page->ensurePolished();
    QApplication::processEvents();
    EXPECT_EQ(d.page->get3DEffectRBImg().size(), QSize(20, 10));
    ASSERT_FALSE(d.picture->pixmap(Qt::ReturnByValue).isNull());
    // The clip is of kind 2, so the late picture must be the green one; a page that took whichever
    // came first would show red.
    EXPECT_EQ(d.picture->pixmap(Qt::ReturnByValue).toImage().pixelColor(0, 0), QColor(Qt::green));
    QTest::mouseClick(d.redBlue, Qt::LeftButton);
    EXPECT_EQ(d.picture->pixmap(Qt::ReturnByValue).toImage().pixelColor(0, 0), QColor(Qt::red));
}
