/*
 * Builds the timeline panel and joins its parts: the scene with the clip items, the track view
 * showing it, the ruler above it and the time field. Zoom and scroll position run from the slider
 * and the view's scroll bar to the ruler, so that both strips show the same stretch of time.
 * Anchor moves from the ruler, the field and the player all end in the track view's
 * slot_setAnchorPos, with a flag that says whether a seek is wanted. Edits go on to the track view
 * or the scene, and player requests are passed up as signals.
 */
#include "vtimelineview.h"

#include "ui_vtimelineview.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "dialogs/VRichMessageBox.h"
#include "ProjectData/cmprojectmgr.h"
#include "ProjectData/ctimelineitem.h"
#include "ProjectData/isourcedataitem.h"
#include "vruler.h"
#include "vtimelinegotoedit.h"
#include "vtrackscene.h"
#include "vtrackview.h"

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QTimer>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QKeyEvent>

#include <algorithm>

using Fablecut::ISourceDataItem;

namespace {

const char* const kZoomKey = "TimeLineViewScaleValue";
const int kZoomMin = 1;
const int kZoomMax = 12;
const int kZoomDefault = 6;
// The width of every clip thumbnail (the import grabs them this wide).
const int kThumbnailWidth = 640;

// The layout belongs to the parent it is installed on. Margins and spacing are zero because the
// ruler and the track must share the same left edge for their pixels to mean the same time.
QHBoxLayout* BareRow(QWidget* parent)
{
    auto* row = new QHBoxLayout(parent);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    return row;
}

} // namespace

VTimeLineView::VTimeLineView(QWidget* parent)
    : QFrame(parent), m_ui(new Ui::VTimeLineViewClass), m_settings(CAppVariableInfo::GetInstance())
{
    m_ui->setupUi(this);
    setFocusPolicy(Qt::ClickFocus);

    // The scene has no parent, so the destructor deletes it by hand, after the view that shows it.
    m_scene = new VTrackScene(nullptr);
    m_trackView = new VTrackView(m_scene, this);
    m_trackView->setTransform(QTransform());
    m_trackView->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_ruler = new VRuler(m_trackView);
    QHBoxLayout* rulerRow = BareRow(m_ui->frameRuler);
    // The view's frame pushes its content right by frameWidth; the same margin here puts the
    // ruler's pixel 0 above the track's pixel 0.
    rulerRow->setContentsMargins(m_trackView->frameWidth(), 0, 0, 0);
    rulerRow->addWidget(m_ruler);
    BareRow(m_ui->frameTracks)->addWidget(m_trackView);

    m_timeEdit = new VTimelineGotoEdit(this);
    BareRow(m_ui->frm_editTime)->addWidget(m_timeEdit);

    m_ui->sldZoom->setMaximum(kZoomMax);
    m_ui->sldZoom->setMinimum(kZoomMin);
    m_ui->sldZoom->setPageStep(1);
    // A stored step outside the ruler's range would index past its table.
    int step = m_settings ? m_settings->GetInfoValue(kZoomKey, kZoomDefault).toInt() : kZoomDefault;
    step = std::max(kZoomMin, std::min(kZoomMax, step));
    {
        // Blocked so that the zoom handler does not run from here. It is called directly below
        // instead, which also covers a stored step equal to the slider's present value, for which
        // no change signal would come.
        const QSignalBlocker block(m_ui->sldZoom);
        m_ui->sldZoom->setValue(step);
    }
    m_timeEdit->setText(QStringLiteral("00:00:00.000"));
    on_sldZoom_valueChanged(step);
    initConnection();
}

VTimeLineView::~VTimeLineView()
{
    // The step is read from the slider, so this has to come before m_ui is deleted.
    if (m_settings)
        m_settings->SetInfoValue(kZoomKey, m_ui->sldZoom->value());
    delete m_ui;
    m_ui = nullptr;
    // The view first: it still takes its drag ghost out of the scene. The
    // scene's last selection change then reaches nobody.
    m_scene->disconnect(this);
    // The ruler's callback holds a plain pointer to the track view and is called at each paint, so
    // it is dropped before the view is deleted.
    m_ruler->setAnchorPosCall(nullptr);
    delete m_trackView;
    m_trackView = nullptr;
    // Just the pointer is cleared: adding the ruler to its row made frameRuler its parent, and it
    // is destroyed with the panel's child widgets.
    m_ruler = nullptr;
    delete m_scene;
    m_scene = nullptr;
}

const CTimelineItem* VTimeLineView::getTimeLineItem() const
{
    return m_scene ? m_scene->getTimeLineItem() : nullptr;
}

// Runs once, at the end of the constructor, when the scene, view, ruler and time field all exist.
// Connecting a second time would deliver each signal twice.
void VTimeLineView::initConnection()
{
    VTrackScene* scene = m_scene;
    VTrackView* view = m_trackView;
    connect(scene, &VTrackScene::signal_DuplicateClip_refreshRuler, this, &VTimeLineView::slot_refreshRuler);
    connect(scene, &QGraphicsScene::selectionChanged, this, &VTimeLineView::slot_scence_selectionChanged);
    connect(scene, &VTrackScene::signal_timeLineSourceDataItemUpdated, view,
            &VTrackView::slot_timeLineSourceDataItemUpdated);
    connect(scene, &VTrackScene::signal_timeLineSourceDataItemUpdated, m_ruler, &VRuler::setDuration);
    connect(scene, &VTrackScene::signal_changeAnchorPosToTime, view,
            [view](CBaseTime t, bool seek) { view->slot_setAnchorPos(t, seek); });
    connect(scene, &VTrackScene::signal_updateAVsouceData, this, &VTimeLineView::signal_updateAVsouceData);
    connect(scene, &VTrackScene::signal_TimeLineItemChildCountIsZero, this,
            &VTimeLineView::signal_TimeLineItemChildCountIsZero);

    connect(view, &VTrackView::signal_insert, m_ruler,
            [this](const bool& on, const CBaseTime& at) { m_ruler->slot_insert(on, at); });
    // Mouse moves over the track and over the ruler go to one slot, and leaving either of them
    // resets the time field.
    connect(view, &VTrackView::signal_trackViewMouseMoved, this, &VTimeLineView::slot_timeLineMouseMoved);
    connect(view, &VTrackView::signal_trackMouseLeave, m_timeEdit, &VTimelineGotoEdit::slot_timeLineMouseLeave);
    connect(view, &VTrackView::signal_rulerAnchorMoved, m_ruler, &VRuler::slot_rulerAnchorMoved);
    // The ruler does not scroll by itself; it takes its offset from the view's horizontal scroll
    // bar.
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, m_ruler, &VRuler::slot_moveRuler);
    connect(view, &VTrackView::signal_updateAVsouceData, this, &VTimeLineView::signal_updateAVsouceData);
    connect(view, &VTrackView::signal_seekToCurTime, this, &VTimeLineView::signal_seekToCurTime);
    connect(view, &VTrackView::signal_updateMainPlayerAfterEditor, this,
            &VTimeLineView::signal_updateMainPlayerAfterEditor);
    connect(view, &VTrackView::signal_clipItemEditorEnableChanged, this,
            &VTimeLineView::signal_clipItemEditorEnableChanged);
    connect(view, &VTrackView::signal_initEditorSourceDataItemChanged, this,
            &VTimeLineView::signal_initEditorSourceDataItemChanged);

    connect(m_ruler, &VRuler::signal_rulerMouseMoved, this, &VTimeLineView::slot_timeLineMouseMoved);
    connect(m_ruler, &VRuler::signal_rulerMouseLeave, m_timeEdit, &VTimelineGotoEdit::slot_timeLineMouseLeave);
    m_ruler->setAnchorPosCall([view] { return view->getAnchorPos(); });
    connect(m_ruler, &VRuler::signal_SetIgnoreAnchorMoveSignal, view, &VTrackView::slot_SetIgnoreAnchorMoveSignal);
    connect(m_ruler, &VRuler::signal_AnchorPosChanged, this,
            [this](const CBaseTime& t, const bool& seek) { slot_seekPalyTimeByRuler(t, seek); });
    connect(m_timeEdit, &QLineEdit::returnPressed, this, &VTimeLineView::slot_edtTime_returnPressed);

    // This signal and signal_editorEnableChagned below end in the same slot, so switching the
    // editor on or off is applied to the selected clips just as an edit is.
    connect(this, &VTimeLineView::signal_editorApplayToCurSelectedClips, view,
            &VTrackView::slot_editorApplayToCurSelectedClips);
    connect(this, &VTimeLineView::signal_editorApplyToAllTimeLineViewClipItems, view,
            &VTrackView::slot_editorApplyToAllTimeLineViewClipItems);
    connect(this, &VTimeLineView::signal_editorEnableChagned, view, &VTrackView::slot_editorApplayToCurSelectedClips);
}

void VTimeLineView::setProjectMgr(CMProjectMgr* manager)
{
    // The first manager stays for the panel's lifetime: null and later calls are ignored. Handing
    // it to the scene reads its timeline at once, and the signals this sends already reach the
    // view and the ruler through the constructor's connections.
    if (!manager || m_projectMgr)
        return;
    m_projectMgr = manager;
    // Edits go to the manager as calls; the track follows its change notice.
    m_scene->setProjectMgr(manager);
    connect(manager, &CMProjectMgr::signal_InsertFilesFinished, m_trackView, &VTrackView::slot_InsertFilesFinished);
}

void VTimeLineView::setHostCalls(const TimeLineHostCalls& calls)
{
    m_calls = calls;
    m_trackView->setHostCalls(calls);
}

void VTimeLineView::slot_mainplayer_playtimechanged(CBaseTime time)
{
    // The time comes from the player itself, so the anchor follows without asking for a seek back
    // to it.
    m_trackView->slot_setAnchorPos(time, false);
}

void VTimeLineView::slot_mainplayer_stoped()
{
    m_trackView->slot_setAnchorPos(CBaseTime(0.0), false);
}

void VTimeLineView::slot_IsTimeLineViewHoldThePlayer(bool hold)
{
    m_trackView->setIsTimeLineViewHoldThePlayer(hold);
}

void VTimeLineView::slot_ClearSelectionOfTimeLineIClipItems()
{
    if (m_scene)
        m_scene->clearSelection();
}

// Collects first and deletes afterwards, so the child list is not changed while it is walked. The
// first match of a path brings in the other clips of that file too. With clips a, b, a and both
// files matching, three clips are removed and two names returned.
QStringList VTimeLineView::removeClipsWhere(const std::function<bool(const QString&)>& matches)
{
    const CTimelineItem* line = getTimeLineItem();
    if (!line)
        return {};
    QList<ISourceDataItem*> collected;
    QStringList names;
    for (ISourceDataItem* clip : line->GetChildItems()) {
        // Already taken along with an earlier clip of the same file; going on would list the
        // file's name again.
        if (collected.contains(clip))
            continue;
        const QString path = QDir::toNativeSeparators(clip->GetSrcFileFullPath());
        if (!matches(path))
            continue;
        names << QFileInfo(path).fileName();
        for (ISourceDataItem* same : line->getItemsByFullPath(clip->GetSrcFileFullPath()))
            if (!collected.contains(same))
                collected << same;
    }
    if (collected.isEmpty())
        return {};
    // The player lets go of the timeline before its clips are freed.
    emit signal_updateAVsouceData(line);
    // False says that the clip items are still in the scene, so the scene takes them out before it
    // asks for the delete.
    m_scene->deleteSourceDataItemList(collected, false);
    return names;
}

void VTimeLineView::slot_setMissingFiles(QStringList paths)
{
    // The clips whose files have just gone are named once; they keep their
    // place and edits, and come back to life with their files.
    QStringList names;
    // isSourceMissing answers from the list given last time, so this comparison must come before
    // setMissingFiles. If the last list was {a} and the new one is {a, b}, just the clips of b are
    // reported.
    if (const CTimelineItem* line = getTimeLineItem()) {
        for (ISourceDataItem* clip : line->GetChildItems()) {
            const QString path = QDir::toNativeSeparators(clip->GetSrcFileFullPath());
            const QString name = QFileInfo(path).fileName();
            if (paths.contains(path) && !m_scene->isSourceMissing(path) && !names.contains(name))
                names << name;
        }
    }
    // Done even when there is nothing to report, because a shorter list is how clips whose files
    // are back stop being shown as missing.
    m_scene->setMissingFiles(paths);
    if (names.isEmpty())
        return;
    const QString text = tr("The files of these clips no longer exist. The clips stay on the timeline with their "
                            "edits, shown as missing. A conversion already running goes on with what it has opened; "
                            "a new one cannot start until their files are back:") +
                         "\n\n" + names.join("\n");
    // Not waited for: the periodic check that found the files goes on.
    QTimer::singleShot(0, this, [this, text] {
        // With the panel as the timer's context, nothing is shown if the panel is deleted before
        // the shot. open() returns at once, so the box deletes itself when it is finished.
        auto* box = new VRichMessageBox(this, QDialogButtonBox::Ok, QMessageBox::Warning, VRichMessageBox::ShowCaption);
        box->setObjectName("vanishedClipsMessageBox");
        box->SetDefaultButton(QDialogButtonBox::Ok);
        box->SetCaption(text);
        connect(box, &QDialog::finished, box, &QObject::deleteLater);
        box->open();
    });
}

void VTimeLineView::slot_removeThoseDonotExistMedias(QString prefix)
{
    // The paths compared have native separators, so the prefix must have them too, and the same
    // letter case.
    removeClipsWhere([&prefix](const QString& path) { return path.startsWith(prefix, Qt::CaseSensitive); });
}

void VTimeLineView::on_btnSplit_clicked()
{
    qint64 borderMs = 0;
    qint32 frameValue = 0;
    const bool found = m_calls.GetCurPicBorderTime && m_calls.GetCurPicBorderTime(borderMs, frameValue);
    // The piece's thumbnail is the picture at its own shown shape, as an
    // imported clip's is (640 wide): a phone's tall picture stays tall.
    QImage grab = m_calls.CaptureCurFrame ? m_calls.CaptureCurFrame(-1, -1) : QImage();
    // The height follows the width: a 1080x1920 picture becomes about 640x1138. A grab already 640
    // wide is not resampled.
    if (!grab.isNull() && grab.width() != kThumbnailWidth)
        grab = grab.scaledToWidth(kThumbnailWidth, Qt::SmoothTransformation);
    // With a border time from the player the cut uses that exact picture time and frame value;
    // without one it falls back to the anchor's own time. A null grab is passed on in both cases.
    if (found)
        m_trackView->splitAnchorClipByCurTime(static_cast<long long>(borderMs), frameValue, grab);
    else
        m_trackView->splitAnchorClip(grab);
}

void VTimeLineView::on_btnDelete_clicked()
{
    m_trackView->slot_deleteSelectedClips();
}

void VTimeLineView::keyPressEvent(QKeyEvent* event)
{
    // The keys the zoom buttons' tips name, from wherever the focus is in
    // the timeline: "+" with or without Shift, "=" (the same key unshifted)
    // and the keypad's.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    // Ctrl, Alt or Meta is still in mods here, so a shortcut such as Ctrl and "+" goes on to the
    // base class.
    if (mods == Qt::NoModifier && (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Equal)) {
        on_btnZoomIn_clicked();
        event->accept();
        return;
    }
    if (mods == Qt::NoModifier && event->key() == Qt::Key_Minus) {
        on_btnZoomOut_clicked();
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

void VTimeLineView::on_btnZoomIn_clicked()
{
    // The slider holds its value within 1 to 12, so a press at the end of the range changes
    // nothing and sends no signal.
    m_ui->sldZoom->setValue(m_ui->sldZoom->value() + 1);
}

void VTimeLineView::on_btnZoomOut_clicked()
{
    m_ui->sldZoom->setValue(m_ui->sldZoom->value() - 1);
}

void VTimeLineView::on_sldZoom_valueChanged(int value)
{
    // The slider can report a change while there is no ruler yet, or none any more.
    if (!m_ruler)
        return;
    const unsigned int step = static_cast<unsigned int>(std::max(kZoomMin, std::min(kZoomMax, value)));
    m_ruler->setRateByIndex(step);
    // A tick is 12 pixels wide, so the scale is 12 divided by the seconds per tick: 60 seconds per
    // tick give 0.2 pixels per second. The ruler and the view must be set from the same step, or
    // clips and ticks drift apart.
    m_pixelsPerSecond = 12.0 / VRuler::getScaleByIndex(step);
    m_trackView->setScale(m_pixelsPerSecond, m_scene->getScale().second);
}

void VTimeLineView::slot_scence_selectionChanged()
{
    if (m_trackView)
        m_trackView->updateSelectedSeekPoint();
}

void VTimeLineView::slot_timeLineMouseMoved(QMouseEvent* event)
{
    if (!event)
        return;
    CBaseTime t;
    // The ruler turns x into a time for events from the track as well, which works because both
    // have the same left edge and scroll offset.
    m_ruler->getHoriPosTime(event->pos().x(), t);
    if (t < CBaseTime(0.0))
        t = 0.0;
    m_timeEdit->slot_timeLineMouseMoved(t);
}

void VTimeLineView::slot_edtTime_returnPressed()
{
    // Text equal to the focus text was not edited, so Return just leaves the field and the anchor
    // stays.
    if (m_timeEdit->text() == m_timeEdit->getFocusTime()) {
        m_timeEdit->clearFocus();
        return;
    }
    if (!getTimeLineItem()) {
        m_timeEdit->setText(QStringLiteral("00:00:00.000"));
    } else {
        CBaseTime t;
        if (!m_timeEdit->getDisplayTime(t)) {
            // Text that is no time: the field shows its last time again.
            m_timeEdit->setText(m_timeEdit->getFocusTime());
            m_timeEdit->clearFocus();
            return;
        }
        m_trackView->slot_setAnchorPos(t, true);
    }
    // The accepted text must become the focus text before the focus goes, because focusOutEvent
    // writes the focus text back into the field.
    m_timeEdit->setFocusTime(m_timeEdit->text());
    m_timeEdit->clearFocus();
}

void VTimeLineView::slot_refreshRuler()
{
    m_ruler->update();
}

void VTimeLineView::slot_seekPalyTimeByRuler(CBaseTime time, bool seek)
{
    m_trackView->slot_setAnchorPos(time, seek);
}

bool VTimeLineView::event(QEvent* event)
{
    // retranslateUi renews the texts from the form; the track view is created in code and has to
    // be told separately. The base class still gets the event.
    if (event->type() == QEvent::LanguageChange && m_ui) {
        m_ui->retranslateUi(this);
        if (m_trackView)
            m_trackView->ReTranslate();
    }
    return QFrame::event(event);
}
