// The clip editor panel: the enable check box and the clip's flag groups on
// each page, Reset and Apply to all, and items that are no media clip.

#include "EditorTestApp.h"
#include "ProjectData/isourcedataitem.h"
#include "Editor/v3deffectadjust.h"
#include "Editor/veditorwidget.h"
#include "Editor/veffectadjust.h"
#include "Editor/vvolumeadjust.h"

#include <QCheckBox>
#include <QLabel>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

// A data item of another class than the media clip: the panel and its pages
// must not write into it.
class ForeignItem : public Fablecut::ISourceDataItem
{
public:
    // Points at a member, so a caller gets a valid though empty image for as long as the item
    // lives.
    const QImage* GetThumbnailData() const override { return &m_image; }
    unsigned int GetPixelHeight() const override { return 0; }
    unsigned int GetPixelWidth() const override { return 0; }
    unsigned int GetViewHeight() const override { return 0; }
    unsigned int GetViewWidth() const override { return 0; }
    // Finds no interface whatever name is asked for, so the item can't be taken for a media clip
    // this way.
    void* GetInterFace(const char*) override { return nullptr; }
    CBaseTime GetDuration() const override { return CBaseTime(); }
    bool Interlaced() const override { return false; }
    // Does nothing because the test keeps the item on its stack; deleting it here would be wrong.
    void Free() override {}
    ISourceDataItem* CloneDataItem() override { return nullptr; }
    int GetItemType() const override { return 0; }
    QString GetSourceFormat() const override { return QString(); }
    QString GetSrcFileFullPath() const override { return QString(); }
    void setName(QString) override {}
    // The one text this item supplies; path and format are empty, and the sizes and times are zero
    // or default values.
    QString Name() const override { return "foreign"; }
    CBaseTime GetTrimStartPoint() const override { return CBaseTime(); }
    void SetTrimStartPoint(const CBaseTime&, bool) override {}
    CBaseTime GetTrimEndPoint() const override { return CBaseTime(); }
    void SetTrimEndPoint(const CBaseTime&, bool) override {}
    CBaseTime GetTrimDuration() const override { return CBaseTime(); }
    void SetStartPoint(const CBaseTime&) override {}
    CBaseTime GetStartPoint() const override { return CBaseTime(); }
    QDateTime LastModifiedDateTime() const override { return QDateTime(); }
    qint64 GetSourceFileSize() const override { return 0; }

private:
    QImage m_image;
};

// A shown panel with its shared controls looked up by object name. The raw pointers belong to the
// panel and live as long as it does. No page is chosen here, so each test starts from the panel's
// initial page.
struct Panel
{
    Panel()
    {
        EditorTest::App();
        panel.reset(new VEditorWidget);
        panel->resize(600, 520);
        // isVisible is true only when the parents are shown too, so the checks on the hidden box
        // need a panel that is on screen.
        panel->show();
        box = panel->findChild<QCheckBox*>("CheckBox_EffectEnabled");
        title = panel->findChild<QLabel*>("llblEditorEffectName");
        reset = panel->findChild<QToolButton*>("btnReset");
        applyAll = panel->findChild<QToolButton*>("btnApplyToAllClipItems");
    }
    std::unique_ptr<VEditorWidget> panel;
    QCheckBox* box;
    QLabel* title;
    QToolButton* reset;
    QToolButton* applyAll;
};

} // namespace

// The clip's flags and the check box after the clip is handed over on each
// page and the work space calls setEditorEnabled.
TEST(VEditorWidget, FlagsAndCheckBoxAfterHandOver)
{
    const struct
    {
        // The effects group consists of two flags and counts as on only when both are set. A clip
        // with just one of them gets both cleared, as in the rows {true, false, false}, and this
        // happens on the volume page too. The 3D flag stands alone and keeps its value in every
        // row.
        bool effect, turn, threeD;
        EDITORPAGE page;
        // What is expected after the hand-over: the box is shown on the effects and 3D pages, and
        // is checked when the group of that page is on.
        bool boxShown, boxChecked, effectAfter, turnAfter, threeDAfter;
    } cases[] = {
        {true, true, false, EDITORPAGE_EFFECTS, true, true, true, true, false},
        {true, false, false, EDITORPAGE_EFFECTS, true, false, false, false, false},
        {false, true, true, EDITORPAGE_EFFECTS, true, false, false, false, true},
        {false, false, true, EDITORPAGE_3D, true, true, false, false, true},
        {true, true, false, EDITORPAGE_3D, true, false, true, true, false},
        {true, true, true, EDITORPAGE_VOLUME, false, false, true, true, true},
        {true, false, false, EDITORPAGE_VOLUME, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        // Each row gets its own panel, as the check box would otherwise carry its state into the
        // next one.
        Panel p;
        p.panel->setCurrentEditorPage(c.page);
        auto clip = EditorTest::Clip();
        {
            CClipSettingsChange change;
            change.videoEffectOn = c.effect;
            change.videoTurnOn = c.turn;
            change.depthOn = c.threeD;
            change.WriteTo(*clip);
        }
        // Both spies must exist before the hand-over, or signals sent during it would go
        // unnoticed.
        QSignalSpy enable(p.panel.get(), &VEditorWidget::signal_editorEnableChagned);
        QSignalSpy apply(p.panel.get(), &VEditorWidget::signal_editorApplayToCurSelectedClips);
        p.panel->setInitEditorPageSourceDataItem(clip.get());
        p.panel->setEditorEnabled();
        const std::string what = "page " + std::to_string(c.page) + " flags " + std::to_string(c.effect) +
                                 std::to_string(c.turn) + std::to_string(c.threeD);
        EXPECT_EQ(p.box->isVisible(), c.boxShown) << what;
        // Page 2 is the volume page. The box is hidden there and stands for no group, so its state
        // isn't compared.
        if (c.page != 2) {
            EXPECT_EQ(p.box->isChecked(), c.boxChecked) << what;
        }
        EXPECT_EQ(clip->EnableVideoEffect(), c.effectAfter) << what;
        EXPECT_EQ(clip->EnableVideoTurn(), c.turnAfter) << what;
        EXPECT_EQ(clip->Enable3DEffect(), c.threeDAfter) << what;
        // The effects page is usable only with both of its flags on; one alone would leave it
        // disabled.
        EXPECT_EQ(p.panel->getEffectAdjustWidget()->isEnabled(), c.effectAfter && c.turnAfter) << what;
        EXPECT_EQ(p.panel->get3DEffectAdjustWidget()->isEnabled(), c.threeDAfter) << what;
        // Showing a clip is not an edit. Even the rows in which flags are cleared must send
        // neither signal.
        EXPECT_EQ(enable.count(), 0) << what;
        EXPECT_EQ(apply.count(), 0) << what;
    }
}

TEST(VEditorWidget, TheUsersCheckBoxSwitchesTheGroup)
{
    Panel p;
    auto clip = EditorTest::Clip();
    p.panel->setCurrentEditorPage(EDITORPAGE_EFFECTS);
    p.panel->setInitEditorPageSourceDataItem(clip.get());
    p.panel->setEditorEnabled();
    QSignalSpy enable(p.panel.get(), &VEditorWidget::signal_editorEnableChagned);
    // Clicks the indicator at the left edge, since the centre of a wide box may not react.
    QTest::mouseClick(p.box, Qt::LeftButton, {}, QPoint(5, p.box->height() / 2));
    EXPECT_TRUE(p.box->isChecked());
    // A single click sets both flags of the effects group, so the clip isn't left half switched
    // on.
    EXPECT_TRUE(clip->EnableVideoEffect());
    EXPECT_TRUE(clip->EnableVideoTurn());
    EXPECT_TRUE(p.panel->getEffectAdjustWidget()->isEnabled());
    EXPECT_EQ(enable.count(), 1);

    p.panel->setCurrentEditorPage(EDITORPAGE_3D);
    // Has to follow the page change: it brings the box in line with the 3D group, which is still
    // off, so the next click switches on and not off.
    p.panel->setEditorEnabled();
    EXPECT_FALSE(p.box->isChecked());
    QTest::mouseClick(p.box, Qt::LeftButton, {}, QPoint(5, p.box->height() / 2));
    EXPECT_TRUE(clip->Enable3DEffect());
    EXPECT_TRUE(p.panel->get3DEffectAdjustWidget()->isEnabled());
    // One signal for each of the two clicks; the page change and setEditorEnabled in between add
    // none.
    EXPECT_EQ(enable.count(), 2);
    EXPECT_TRUE(clip->EnableVideoEffect()) << "the 3D box leaves the effects group alone";
}

TEST(VEditorWidget, ResetPerPage)
{
    {
        // Effects, box off: switched on (one enable signal), values reset.
        Panel p;
        auto clip = EditorTest::Clip();
        {
            CClipSettingsChange change;
            // Gives Reset a value to clear while the group itself is off.
            change.brightness = 40;
            change.WriteTo(*clip);
        }
        p.panel->setCurrentEditorPage(EDITORPAGE_EFFECTS);
        p.panel->setInitEditorPageSourceDataItem(clip.get());
        p.panel->setEditorEnabled();
        // Set up after the hand-over, so that only the click on Reset is counted.
        QSignalSpy enable(p.panel.get(), &VEditorWidget::signal_editorEnableChagned);
        QSignalSpy apply(p.panel.get(), &VEditorWidget::signal_editorApplayToCurSelectedClips);
        QTest::mouseClick(p.reset, Qt::LeftButton);
        EXPECT_TRUE(p.box->isChecked());
        EXPECT_TRUE(clip->EnableVideoEffect());
        EXPECT_TRUE(clip->EnableVideoTurn());
        EXPECT_EQ(clip->GetBrightness(), 0);
        EXPECT_EQ(enable.count(), 1);
        EXPECT_EQ(apply.count(), 1);
        // With the box already on, no enable signal.
        QTest::mouseClick(p.reset, Qt::LeftButton);
        EXPECT_EQ(enable.count(), 1);
        // No value is left to change on the second click, yet it is announced again: on this page
        // the apply signal follows each Reset.
        EXPECT_EQ(apply.count(), 2);
    }
    {
        // 3D: switched off.
        Panel p;
        auto clip = EditorTest::Clip();
        {
            CClipSettingsChange change;
            change.depthOn = true;
            change.depth = 90;
            change.WriteTo(*clip);
        }
        p.panel->setCurrentEditorPage(EDITORPAGE_3D);
        p.panel->setInitEditorPageSourceDataItem(clip.get());
        p.panel->setEditorEnabled();
        // The box has to be on at the start, or finding it off after Reset would prove nothing.
        ASSERT_TRUE(p.box->isChecked());
        QSignalSpy enable(p.panel.get(), &VEditorWidget::signal_editorEnableChagned);
        QTest::mouseClick(p.reset, Qt::LeftButton);
        EXPECT_FALSE(p.box->isChecked());
        EXPECT_FALSE(clip->Enable3DEffect());
        // The depth goes back to 50 even though the group is switched off, so switching it on
        // again starts from the default.
        EXPECT_EQ(clip->Get3DEffectDepth(), 50);
        EXPECT_EQ(enable.count(), 1);
    }
    {
        // Volume: the hidden box stays as it is.
        Panel p;
        auto clip = EditorTest::Clip();
        {
            CClipSettingsChange change;
            change.videoEffectOn = true;
            change.videoTurnOn = true;
            change.volume = 3.0;
            change.WriteTo(*clip);
        }
        // The clip is handed over on the effects page so that its flags check the box; only then
        // does the page change to volume, where the box is hidden but keeps its state.
        p.panel->setCurrentEditorPage(EDITORPAGE_EFFECTS);
        p.panel->setInitEditorPageSourceDataItem(clip.get());
        p.panel->setCurrentEditorPage(EDITORPAGE_VOLUME);
        QSignalSpy enable(p.panel.get(), &VEditorWidget::signal_editorEnableChagned);
        QSignalSpy apply(p.panel.get(), &VEditorWidget::signal_editorApplayToCurSelectedClips);
        p.panel->findChild<QToolButton*>("btnReset")->click();
        EXPECT_TRUE(p.box->isChecked());
        EXPECT_DOUBLE_EQ(clip->GetVolume(), 1.0);
        EXPECT_EQ(enable.count(), 0);
        // Two apply signals are expected for a Reset from 3.0 to 1.0, and no enable signal, as
        // this page has no group to switch.
        EXPECT_EQ(apply.count(), 2);
    }
}

TEST(VEditorWidget, ApplyToAllSendsTheCurrentPage)
{
    Panel p;
    QSignalSpy all(p.panel.get(), &VEditorWidget::signal_editorApplyToAllTimeLineViewClipItems);
    // The first click comes before a page is chosen, and so sends the panel's initial page.
    QTest::mouseClick(p.applyAll, Qt::LeftButton);
    for (EDITORPAGE page : {EDITORPAGE_EFFECTS, EDITORPAGE_VOLUME, EDITORPAGE_3D}) {
        p.panel->setCurrentEditorPage(page);
        QTest::mouseClick(p.applyAll, Qt::LeftButton);
    }
    ASSERT_EQ(all.count(), 4);
    // The signals came in the order of the clicks: the initial page, effects, volume, 3D.
    // Comparing them with the index also fixes the enum values at 0 to 3, so reordering the enum
    // breaks this test.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(all.at(i).at(0).value<EDITORPAGE>(), static_cast<EDITORPAGE>(i));
}

// Handing over null or an item of another class, then working every control
// of every page: nothing is written into the item that was edited before,
// nothing crashes.
TEST(VEditorWidget, NullAndForeignItemsThroughEveryHandler)
{
    Panel p;
    ForeignItem foreign;
    auto before = EditorTest::Clip();
    {
        CClipSettingsChange change;
        change.brightness = 10;
        change.WriteTo(*before);
    }
    Fablecut::ISourceDataItem* items[] = {nullptr, &foreign};
    for (Fablecut::ISourceDataItem* item : items) {
        // Each round hands over the real clip first. A page that held on to its old pointer when
        // given null or the foreign item would then write into this clip, and the checks at the
        // end would see it.
        p.panel->setInitEditorPageSourceDataItem(before.get());
        p.panel->setInitEditorPageSourceDataItem(item);
        for (EDITORPAGE page : {EDITORPAGE_EFFECTS, EDITORPAGE_VOLUME, EDITORPAGE_3D, EDITORPAGE_ALL}) {
            p.panel->setCurrentEditorPage(page);
            p.panel->setEditorEnabled();
            // The pages are enabled by hand, because a disabled page would swallow the clicks and
            // the handlers would never run.
            p.panel->getEffectAdjustWidget()->setEnabled(true);
            p.panel->get3DEffectAdjustWidget()->setEnabled(true);
            // Switched twice, so the handler runs for both directions and the box ends as it
            // began.
            p.box->setChecked(!p.box->isChecked());
            p.box->setChecked(!p.box->isChecked());
            QTest::mouseClick(p.reset, Qt::LeftButton);
            QTest::mouseClick(p.applyAll, Qt::LeftButton);
            // One above the minimum is a valid position near the end of the range, far from the
            // neutral values the clip started with.
            for (QSlider* slider : p.panel->findChildren<QSlider*>())
                slider->setValue(slider->minimum() + 1);
            // Reset and Apply to all have been clicked already. The other buttons include flips,
            // turns and mute, whose settings are checked below.
            for (QToolButton* button : p.panel->findChildren<QToolButton*>())
                if (button != p.reset && button != p.applyAll)
                    button->click();
        }
    }
    // 10 is the value written at the start; the volume, mute, depth, angle and mirror checks
    // expect the settings of a new clip.
    EXPECT_EQ(before->GetBrightness(), 10);
    EXPECT_DOUBLE_EQ(before->GetVolume(), 1.0);
    EXPECT_FALSE(before->GetMute());
    EXPECT_EQ(before->Get3DEffectDepth(), 50);
    EXPECT_EQ(before->GetRotationAngle(), 0);
    EXPECT_FALSE(before->IsMirror());
}

TEST(VEditorWidget, TitlesAndALanguageChange)
{
    Panel p;
    // The title stays empty until a page is chosen.
    EXPECT_TRUE(p.title->text().isEmpty());
    const struct
    {
        EDITORPAGE page;
        // The last row uses 7, a number none of the other rows has. It comes directly after the 3D
        // row, and the title must read the same.
        const char* title;
    } titles[] = {{EDITORPAGE_EFFECTS, "Effects"},
                  {EDITORPAGE_VOLUME, "Volume Adjustment"},
                  {EDITORPAGE_3D, "3D Effect"},
                  {static_cast<EDITORPAGE>(7), "3D Effect"}};
    for (const auto& t : titles) {
        p.panel->setCurrentEditorPage(t.page);
        EXPECT_EQ(p.title->text(), t.title);
    }
    // Returns to a page with a known title, so the change of language has a text to act on.
    p.panel->setCurrentEditorPage(EDITORPAGE_EFFECTS);

    // A translator that answers for the panel's and the picture page's texts.
    class Translator : public QTranslator
    {
    public:
        // Wraps the source text in brackets for three contexts, which makes a translated text easy
        // to recognise. For other contexts it returns a null string, which Qt takes as no
        // translation, so the source text is used.
        QString translate(const char* context, const char* source, const char*, int) const override
        {
            const QString c(context);
            if (c == "VEditorWidget" || c == "VEffectAdjust" || c == "VEffectOptions")
                return QString("[") + source + "]";
            return QString();
        }
        // A QTranslator with nothing loaded calls itself empty, and Qt sends no language change
        // event for an empty one. Without this override the panel would not be told to renew its
        // texts.
        bool isEmpty() const override { return false; }
    } translator;
    QCoreApplication::installTranslator(&translator);
    // Delivers the language change events still waiting in the queue before the texts are read.
    QApplication::processEvents();
    EXPECT_EQ(p.title->text(), "[Effects]");
    EXPECT_EQ(p.reset->toolTip(), "[Reset]");
    EXPECT_EQ(p.applyAll->toolTip(), "[Apply to all]");
    // This button is on the effects page, not in the panel's own frame, so it shows that the
    // change reaches the child widgets too.
    EXPECT_EQ(p.panel->findChild<QToolButton*>("btnFlipHorizontal")->toolTip(), "[Flip Horizontally]");
    // The translator is a local object, so it is taken out before the function ends. Removing it
    // sends another language change, and the title must go back to the source text.
    QCoreApplication::removeTranslator(&translator);
    QApplication::processEvents();
    EXPECT_EQ(p.title->text(), "Effects");
}
