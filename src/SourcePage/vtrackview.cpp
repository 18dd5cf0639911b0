/*
 * Turns mouse, keyboard and menu input on the track into selections, drags, trims and edit
 * requests, and places the play head line and insert marker over the clips. Hovering picks the
 * operation, a press remembers the clip, moves change the clip item alone, and a left release
 * commits. Edits to the clips' order or length go through editTimeline, which makes the player let
 * go, runs the scene's request and seeks to the play head again; copied effects go straight to the
 * project manager. The scene may destroy clip items during an edit, so forgetClipItem clears the
 * pointers held here.
 */
#include "vtrackview.h"

#include "CBaseException.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/cmprojectmgr.h"
#include "ProjectData/ctimelineitem.h"
#include "utility/fileutils.h"
#include "ProjectData/isourcedataitem.h"
#include "vclipitem.h"
#include "vtrackscene.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFileInfo>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cmath>

using Fablecut::CMediaSourceItem;
using Fablecut::ISourceDataItem;

const char* const STR_MediasLibMimeType = "mediasLibMimeType";
const char* const STR_TimeLineViewMimeType = "ortherSourceMimeType";

namespace {

const QColor COLOR_VALUE_ANCHORLINE(0, 174, 255, 255);
const QColor COLOR_VALUE_LINE_INSERT(255, 162, 0, 255);
// Seconds added to a position so that it falls inside the clip starting there and not on the
// border shared with the clip before: a seek to 5.0 is sent as 5.01.
const double kProbe = 0.01;

} // namespace

VTrackView::VTrackView(VTrackScene* scene, QWidget* parent)
    : QGraphicsView(scene, parent), m_pScene(scene), m_clrAnchorLine(COLOR_VALUE_ANCHORLINE),
      m_clrInsertLine(COLOR_VALUE_LINE_INSERT)
{
    // Moves without a button must arrive, because mouseMoveEventImpl uses them to choose
    // m_nOperationType before the press. The press itself does not work out the operation.
    setMouseTracking(true);
    setAcceptDrops(true);
    // Tab reaches the track too: every clip can be selected, trimmed and
    // deleted from the keyboard.
    setFocusPolicy(Qt::StrongFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setMaximum(80);
    // The scene starts with no width; setDuration widens it once the length of the timeline is
    // known.
    setSceneRect(0, 0, 0, 80);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    setContentsMargins(0, 0, 0, 0);

    m_pAnchorLine = scene->addLine(0, 0, 0, 86);
    m_pAnchorLine->setZValue(1000);
    m_pInsertLine = scene->addRect(0, 0, 0.25, 86, QPen(m_clrInsertLine), QBrush(m_clrInsertLine));
    m_pInsertLine->hide();
    m_pInsertLine->setZValue(1001);
    // The view is stretched horizontally by the zoom. With this flag the marker keeps its width in
    // pixels, and only its position follows the scale.
    m_pInsertLine->setFlag(QGraphicsItem::ItemIgnoresTransformations, true);
    // The sizes of selectedItems() are used below as numbers of selected clips, so neither this
    // marker nor the play head line may be selectable.
    m_pInsertLine->setFlag(QGraphicsItem::ItemIsSelectable, false);
    m_pAnchorLine->setPen(QPen(m_clrAnchorLine, 1));
    m_pAnchorLine->setFlag(QGraphicsItem::ItemIgnoresTransformations, true);
    m_pAnchorLine->setFlag(QGraphicsItem::ItemIsSelectable, false);
    setFrameShape(QFrame::NoFrame);

    m_pTrimDragTimer = new QTimer(this);
    connect(m_pTrimDragTimer, &QTimer::timeout, this, &VTrackView::slot_onTrimDragTimerTrigger);
    connect(horizontalScrollBar(), &QScrollBar::sliderPressed, this, &VTrackView::on_horizontalScrollBar_sliderPressed);
    connect(horizontalScrollBar(), &QScrollBar::sliderReleased, this,
            &VTrackView::on_horizontalScrollBar_sliderReleased);
    horizontalScrollBar()->installEventFilter(this);

    m_pAutoScrollTimer = new QTimer(this);
    m_pAutoScrollTimer->setInterval(100);
    // slot_checkMouseScrolling starts the timer again after each step, so steps cannot pile up
    // when laying out the track takes longer than the interval.
    m_pAutoScrollTimer->setSingleShot(true);
    connect(m_pAutoScrollTimer, &QTimer::timeout, this, &VTrackView::slot_checkMouseScrolling);

    // A clip item the scene destroys must not stay behind in any pointer here.
    connect(scene, &VTrackScene::signal_clipItemRemoved, this, &VTrackView::forgetClipItem);
    // Catches re-reads of the timeline that happen outside editTimeline, for which nobody else
    // would bring the player back to the play head.
    connect(scene, &VTrackScene::signal_TimeLineItemChildCountIsZero, this, &VTrackView::slot_timelineReread);

    // The actions have to exist before ReTranslate, which sets their texts.
    initPopupMenu();
    ReTranslate();
}

VTrackView::~VTrackView()
{
    // With a ghost present this calls into m_pScene, so the scene must still be alive when the
    // view is destroyed.
    removeGhost();
}

const IDCPlaySourceItem* VTrackView::timeline() const
{
    return m_pScene->getTimeLineItem();
}

// Asks the owner's callback for the player and returns its answer. Without a callback the caller's
// own value comes back unchanged, so assigning the result to m_bHoldPlayer is then a no-op.
bool VTrackView::takePlayer(bool hold)
{
    return m_calls.playerFocusChangeToTimeLineView ? m_calls.playerFocusChangeToTimeLineView(timeline(), hold) : hold;
}

// Runs one edit with the player detached. The signal goes out first, so that the player can let go
// of clips the edit may free; afterwards the timeline is shown again at the play head. The edit is
// run before this returns, which is why callers may capture locals by reference.
void VTrackView::editTimeline(const std::function<void()>& edit)
{
    emit signal_updateAVsouceData(timeline());
    // Stays set until slot_setAnchorPos sends a seek to a timeline that has clips. After an edit
    // that empties the track it is therefore still set, and the next re-read that finds clips
    // shows them.
    m_bShowAfterEdit = true;
    // While the depth is above zero slot_timelineReread does nothing, so re-reads during the edit
    // cause no seek of their own. The guard lowers the depth on an exception too; a plain
    // decrement at the end would then be skipped and block later refreshes.
    struct Depth
    {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    } inEdit(m_nEditDepth);
    edit();
    showTimelineAtAnchor();
}

// Seeks to the play head without moving it, or to the start when the head no longer fits.
// slot_setAnchorPos adds kProbe, so it is taken off here: a head at 5.01 in an 8 s timeline is
// passed as 5.00 and stored as 5.01 again. If an edit leaves only 3 s, 0.0 is passed instead.
void VTrackView::showTimelineAtAnchor()
{
    const CTimelineItem* line = m_pScene->getTimeLineItem();
    if (!line || line->ChildItemsCount() == 0)
        return;
    slot_setAnchorPos(m_tAnchorPos + kProbe > line->GetDuration() ? CBaseTime(0.0) : m_tAnchorPos - kProbe, true);
}

void VTrackView::slot_timelineReread(const IDCPlaySourceItem*, bool isZero)
{
    if (!isZero && m_bShowAfterEdit && m_nEditDepth == 0)
        showTimelineAtAnchor();
}

// Runs while the clip item is still alive, just before the scene destroys it. A new member that
// keeps a pointer to a clip item has to be cleared here as well.
void VTrackView::forgetClipItem(VClipItem* clip)
{
    if (m_pPressedClip == clip)
        m_pPressedClip = nullptr;
    if (m_pPopupClip == clip)
        m_pPopupClip = nullptr;
    if (m_pEditorClip == clip)
        m_pEditorClip = nullptr;
    // The ghost shows the same source as the item it was copied from. If that item was the pressed
    // one, its pointer has just been cleared and the ghost goes too; while another clip is
    // pressed, the ghost stays.
    if (m_pDragGhost && m_pDragGhost->getClipItemSouceData() == clip->getClipItemSouceData() && !m_pPressedClip)
        removeGhost();
}

// The hot spot is the middle of the picture, so a 32 by 32 image points with its pixel 16, 16. An
// image that cannot be loaded gives the default cursor.
QCursor VTrackView::cursorFromPath(const QString& path)
{
    QPixmap pm(path);
    if (pm.isNull())
        return QCursor();
    return QCursor(pm, pm.width() / 2, pm.height() / 2);
}

void VTrackView::setResizeEndPath(const QString& path)
{
    m_strResizeEndPath = path;
    m_curResizeEnd = cursorFromPath(path);
}
void VTrackView::setResizeStartPath(const QString& path)
{
    m_strResizeStartPath = path;
    m_curResizeStart = cursorFromPath(path);
}
void VTrackView::setDragMovePath(const QString& path)
{
    m_strDragMovePath = path;
    m_curDragMove = cursorFromPath(path);
}
void VTrackView::setDragCopyPath(const QString& path)
{
    m_strDragCopyPath = path;
    m_curDragCopy = cursorFromPath(path);
}
void VTrackView::setAnchorLineColor(const QColor& color)
{
    m_clrAnchorLine = color;
    m_pAnchorLine->setPen(QPen(color, 1));
}
void VTrackView::setInsertLineColor(const QColor& color)
{
    m_clrInsertLine = color;
    m_pInsertLine->setPen(QPen(color));
    m_pInsertLine->setBrush(QBrush(color));
}
QImage VTrackView::getAudioItemImage() const
{
    return m_pScene->getAudioItemImage();
}
void VTrackView::setAudioItemImage(const QImage& image)
{
    m_pScene->setAudioItemImage(image);
}
QPixmap VTrackView::getItemNormalBG() const
{
    return m_pScene->getItemNormalBG();
}
void VTrackView::setItemNormalBG(const QPixmap& pm)
{
    m_pScene->setItemNormalBG(pm);
}
QPixmap VTrackView::getItemAudioBG() const
{
    return m_pScene->getItemAudioBG();
}
void VTrackView::setItemAudioBG(const QPixmap& pm)
{
    m_pScene->setItemAudioBG(pm);
}
QPixmap VTrackView::getItemDownBG() const
{
    return m_pScene->getItemDownBG();
}
void VTrackView::setItemDownBG(const QPixmap& pm)
{
    m_pScene->setItemDownBG(pm);
}

// ------------------------------------------------------------------ menu

void VTrackView::initPopupMenu()
{
    m_pPopupMenu = new QMenu(this);
    m_pActDuplicate = new QAction(this);
    // Presses on the track are handled in keyPressEvent, so a key changed here has to be changed
    // there too, or the menu shows the wrong one.
    m_pActDuplicate->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_D));
    m_pActDelete = new QAction(this);
    m_pActDelete->setShortcut(QKeySequence(Qt::Key_Backspace));
    m_pActClearAll = new QAction(this);
    m_pActSelectAll = new QAction(this);
    m_pActSelectAll->setShortcut(QKeySequence(Qt::CTRL + Qt::Key_A));
    m_pActPlay = new QAction(this);
    m_pActViewPath = new QAction(this);
    // The keys are the view's own; the menu only shows them.
    for (QAction* action : {m_pActDuplicate, m_pActDelete, m_pActSelectAll})
        action->setShortcutContext(Qt::WidgetShortcut);
    // Duplicate works on the clip the menu was opened for, while Ctrl+D and the menu's delete work
    // on the selection.
    connect(m_pActDuplicate, &QAction::triggered, this, &VTrackView::slot_duplicatePopupClip);
    connect(m_pActDelete, &QAction::triggered, this, &VTrackView::slot_deleteSelectedClips);
    connect(m_pActClearAll, &QAction::triggered, this, &VTrackView::slot_clearAllClips);
    connect(m_pActSelectAll, &QAction::triggered, this, &VTrackView::slot_selectAllClips);
    connect(m_pActPlay, &QAction::triggered, this, &VTrackView::slot_actionPlayCurItem);
    connect(m_pActViewPath, &QAction::triggered, this, &VTrackView::slot_actionViewItemPath);
    m_pPopupMenu->addAction(m_pActDuplicate);
    m_pPopupMenu->addAction(m_pActDelete);
    m_pPopupMenu->addAction(m_pActClearAll);
    m_pPopupMenu->addAction(m_pActSelectAll);
    m_pPopupMenu->addSeparator();
    m_pPopupMenu->addAction(m_pActPlay);
    m_pPopupMenu->addAction(m_pActViewPath);
    m_pPopupMenu->setWindowOpacity(0.75);
}

QList<QAction*> VTrackView::popupActions() const
{
    return {m_pActDuplicate, m_pActDelete, m_pActClearAll, m_pActSelectAll, m_pActPlay, m_pActViewPath};
}

void VTrackView::ReTranslate()
{
    // The second argument of tr() is a disambiguation used to look up the translation and is not
    // shown. Changing it detaches the text from entries stored under the old one.
    m_pActDuplicate->setText(tr("&Duplicate this Clip", "复制选中片段"));
    m_pActDelete->setText(tr("D&elete Selected Clip(s)", "删除选中片段"));
    m_pActClearAll->setText(tr("&Clear All Clips", "清除所有片段"));
    m_pActSelectAll->setText(tr("Select &All Clips", "选择全部片段"));
    m_pActPlay->setText(tr("&Play this Clip", "播放选中片段"));
    m_pActViewPath->setText(tr("&View this Clip", "浏览选中片段"));
}

// Returns the clip item under a point in view coordinates, or null. items() lists the topmost
// first, so the first match wins. The ghost has the same item type as a clip and must be left out
// by its pointer.
VClipItem* VTrackView::clipAt(const QPoint& viewPos) const
{
    // The topmost clip item: the play head's line or the insert marker over
    // a clip does not hide it.
    for (QGraphicsItem* item : items(viewPos))
        if (item->type() == VClipItem::ClipItemType && item != m_pDragGhost)
            return static_cast<VClipItem*>(item);
    return nullptr;
}

void VTrackView::showPopupMenu(QPoint pos)
{
    showPopupMenuFor(clipAt(pos), pos);
}

// Opens the menu for the given clip, which may be null. popup() returns at once and the actions
// run later, so the clip is kept in m_pPopupClip, which forgetClipItem clears if the clip goes
// meanwhile. With three clips selected and the menu on one of them, duplicate and delete are
// enabled but play and view are not, since those need a selection of exactly one.
void VTrackView::showPopupMenuFor(VClipItem* clip, QPoint pos)
{
    m_pPopupClip = clip;
    const int selected = m_pScene->selectedItems().size();
    const bool hasClips = m_pScene->getCurClipsCount() > 0;
    const bool oneOnClip = m_pPopupClip && selected == 1;
    m_pActDuplicate->setEnabled(m_pPopupClip != nullptr);
    m_pActDelete->setEnabled(m_pPopupClip != nullptr);
    m_pActClearAll->setEnabled(hasClips);
    m_pActSelectAll->setEnabled(hasClips);
    m_pActPlay->setEnabled(oneOnClip);
    m_pActViewPath->setEnabled(oneOnClip);
    m_pPopupMenu->popup(viewport()->mapToGlobal(pos));
}

// ------------------------------------------------------------ edit slots

void VTrackView::slot_deleteSelectedClips()
{
    // Returning here avoids editTimeline, which would make the player let go and seek again
    // although nothing changes.
    if (m_pScene->selectedItems().isEmpty())
        return;
    // The player lets go of the timeline before its clips are freed, then
    // shows what is left at the play head (its start when the head now lies
    // past the end).
    editTimeline([this] { m_pScene->deleteSelectedClips(false); });
}

void VTrackView::slot_clearAllClips()
{
    if (m_pScene->getCurClipsCount() == 0)
        return;
    editTimeline([this] { m_pScene->deleteSelectedClips(true); });
}

void VTrackView::slot_selectAllClips()
{
    m_pScene->SelectAllClips();
}

void VTrackView::slot_duplicateSelectedClips()
{
    editTimeline([this] { m_pScene->DuplicateSelectedClips(); });
}

void VTrackView::slot_duplicatePopupClip()
{
    if (!m_pPopupClip)
        return;
    // A local copy, because a clip item destroyed during the edit clears m_pPopupClip through
    // forgetClipItem.
    VClipItem* clip = m_pPopupClip;
    editTimeline([this, clip] { m_pScene->DuplicateClips({clip}); });
}

// Moves the play head itself instead of calling slot_setAnchorPos, which would send a second seek
// with the last argument false. The head is stored as the clip's plain start here, without the
// probe.
void VTrackView::playClip(VClipItem* clip)
{
    const CBaseTime start = clip->getClipStartPos();
    emit signal_seekToCurTime(timeline(), start + kProbe, true);
    emit signal_rulerAnchorMoved();
    m_tAnchorPos = start;
    m_pAnchorLine->setPos(start.ToSeconds(), 0);
}

void VTrackView::slot_actionPlayCurItem()
{
    if (m_pPopupClip)
        playClip(m_pPopupClip);
}

void VTrackView::slot_actionViewItemPath()
{
    if (!m_pPopupClip)
        return;
    const QString name = m_pPopupClip->getClipItemName();
    const QString path = m_pScene->getSourceDataItemPathByClipItem(m_pPopupClip);
    const QString folder = QFileInfo(path).path();
    if (!path.isEmpty() && !folder.isEmpty())
        OpenFloderWithShell(folder, name);
}

void VTrackView::slot_onTrimDragTimerTrigger()
{
    m_pTrimDragTimer->stop();
}

// Does one step of the scrolling that runs while a drag is held at the edge of the view. The bar
// limits its value to its range, so at the end nothing changes and the track is not laid out
// again, yet the timer goes on. It ends when the step is zero or when the pointer moves away from
// the edge.
void VTrackView::slot_checkMouseScrolling()
{
    if (m_nAutoScrollStep == 0) {
        m_pAutoScrollTimer->stop();
        return;
    }
    QScrollBar* bar = horizontalScrollBar();
    const int before = bar->value();
    bar->setValue(before + m_nAutoScrollStep);
    if (bar->value() != before)
        m_pScene->updateClipsTime(false);
    m_pAutoScrollTimer->start();
}

void VTrackView::slot_horizonScrollBarValueChagned(int value)
{
    horizontalScrollBar()->setValue(value);
}

void VTrackView::slot_insert(const bool& bEnable, const CBaseTime& pos)
{
    // The position is not read when the marker is hidden, so callers may pass 0.0 along with
    // false.
    if (!bEnable) {
        m_pInsertLine->hide();
        return;
    }
    m_pInsertLine->show();
    m_pInsertLine->setPos(pos.ToSeconds(), 0);
}

void VTrackView::closeDragData()
{
    m_pInsertLine->hide();
    emit signal_insert(false, CBaseTime(0.0));
    m_bInsertPosValid = false;
    m_tInsertPos = 0.0;
    if (m_pAutoScrollTimer->isActive())
        m_pAutoScrollTimer->stop();
}

void VTrackView::slot_InsertFilesFinished()
{
    // The clips themselves reach the track with the manager's change notice.
    m_bInsertFilesFinished = true;
}

// -------------------------------------------------------------- trimming

void VTrackView::resizeEnd(VClipItem* clip, const CBaseTime& time, bool bCommit)
{
    if (!clip)
        return;
    // Trimming has two phases. Calls with bCommit false follow the pointer and change only the
    // clip item; the final call with true ignores `time` and writes what those calls left on the
    // item.
    if (bCommit) {
        // The player lets go of the timeline before the clip changes.
        ISourceDataItem* item = m_pScene->clipOf(clip);
        // The value and the timeline clip are taken before the edit, so the edit does not need the
        // clip item, which a re-read could replace.
        const CBaseTime end = clip->getTrimEndPos();
        editTimeline([this, item, end] {
            if (item)
                m_pScene->setSouceDataItemTrimEndPosByItem(item, end);
        });
        return;
    }
    const CBaseTime trimStart = clip->getTrimStartPoint();
    // Turns the pointer's distance from the clip's left edge into a place in the source. For a
    // clip at 10 s with trim start 2 and a source of 20 s, a pointer at 15 gives 2 + 5 = 7, so 5 s
    // are shown. A pointer at 40 gives 32, cut to 20, and one at 10.5 gives 2.5, raised to 3 to
    // keep one second.
    CBaseTime end = trimStart + (time - clip->getClipStartPos());
    if (end > clip->getClipDuration())
        end = clip->getClipDuration();
    if (end < trimStart + 1.0)
        end = trimStart + 1.0;
    clip->setTrimEndPos(end);
    clip->setTrimDuration(end - trimStart, false);
}

void VTrackView::resizeStart(VClipItem* clip, CBaseTime time, bool bCommit)
{
    if (!clip)
        return;
    if (bCommit) {
        ISourceDataItem* item = m_pScene->clipOf(clip);
        const CBaseTime start = clip->getTrimStartPoint();
        editTimeline([this, item, start] {
            if (item)
                m_pScene->setSourceDataItemTrimStartPosByItem(item, start);
        });
        return;
    }
    const CBaseTime trimEnd = clip->getTrimEndPos();
    const CBaseTime oldTrimStart = clip->getTrimStartPoint();
    // Measures back from the clip's right edge, which has to stay where it is. For a clip at 10 s
    // with trim 2 to 7 the right edge is at 15; a pointer at 12 gives 7 - (15 - 12) = 4. A pointer
    // at 14.5 gives 6.5, lowered to 6 to keep one second.
    CBaseTime start = trimEnd - (clip->getClipStartPos() + clip->getTrimDuraton() - time);
    if (start > trimEnd - 1.0)
        start = trimEnd - 1.0;
    // Applied after the one second minimum, so that a clip shorter than that ends at 0 and not
    // below: a trim end of 0.5 first gives -0.5.
    if (start < CBaseTime(0.0))
        start = 0.0;
    // The clip's start moves by as much as the trim start did, using the value read before it is
    // overwritten. In the example above 10 + (4 - 2) = 12, and with a length of 7 - 4 = 3 the
    // right edge is still at 15.
    clip->setClipStartPoint(clip->getClipStartPos() + (start - oldTrimStart));
    clip->setTrimStartPoint(start, false);
    clip->setTrimDuration(trimEnd - start, false);
}

// ---------------------------------------------------------------- mouse

bool VTrackView::anchorOutside(const VClipItem* clip) const
{
    // The probe is added on the end side only, so a border belongs to the clip that begins there.
    // For a clip from 10 to 15 a head at 10 is inside, while one at 14.995 is already outside.
    return m_tAnchorPos < clip->getClipStartPos() ||
           m_tAnchorPos + kProbe > clip->getClipStartPos() + clip->getTrimDuraton();
}

// Destroys the ghost if there is one, so calling it twice does no harm. The scene is told first,
// because it holds the pointer in order to leave the ghost out of its lists.
void VTrackView::removeGhost()
{
    if (!m_pDragGhost)
        return;
    m_pScene->setDragGhost(nullptr);
    if (m_pDragGhost->scene())
        m_pDragGhost->scene()->removeItem(m_pDragGhost);
    delete m_pDragGhost;
    m_pDragGhost = nullptr;
}

// Prepares a drag but changes no clip. It records the position and the clip, takes the player on a
// left press, makes the ghost and places the play head, and then hands the event to the base
// class, which does the usual selecting and grabbing.
void VTrackView::mousePressEvent(QMouseEvent* event)
{
    QB_GUARDED_VOID({
        if (!hasFocus())
            setFocus(Qt::MouseFocusReason);
        m_pPressedClip = nullptr;
        m_ptPress = event->pos();
        VClipItem* top = clipAt(event->pos());
        bool mayGhost = false;
        if (event->button() == Qt::LeftButton) {
            // The answer also decides the seek further down: when it is false, a left press brings
            // the play head to the pressed clip, or near the start of the track when no clip is
            // hit.
            m_bHoldPlayer = takePlayer(m_bHoldPlayer);
            emit signal_clipItemEditorEnableChanged(true);
            if (!(event->modifiers() & Qt::ControlModifier) && top && top->isSelected() &&
                m_lstSelectedSources.size() == 1 && anchorOutside(top))
                slot_setAnchorPos(top->getClipStartPos(), true);
            mayGhost = true;
        } else {
            // A right press on a clip opens the menu and gets no ghost. Another button, such as
            // the middle one, does get one.
            mayGhost = !(event->button() == Qt::RightButton && top);
        }
        for (QGraphicsItem* item : items(event->pos()))
            if (item->type() == VClipItem::ClipItemType && item != m_pDragGhost) {
                m_pPressedClip = static_cast<VClipItem*>(item);
                break;
            }
        if (m_pPressedClip && mayGhost && !m_pDragGhost) {
            // The ghost marks the clip's original place while the clip item itself is dragged, and
            // the release reads its position to put the clip back. It stays invisible until the
            // pointer moves, and removeGhost destroys it.
            m_pDragGhost = new VClipItem(*m_pPressedClip);
            m_pDragGhost->setPen(Qt::NoPen);
            m_pDragGhost->setVisible(false);
            // A selected ghost would be counted by selectedItems(), and dragging one clip would
            // look like a selection of two, which mouseMoveEventImpl does not drag.
            m_pDragGhost->setSelected(false);
            // Registered before it is added, so that the scene at no time lists the ghost as a
            // clip.
            m_pScene->setDragGhost(m_pDragGhost);
            m_pScene->addItem(m_pDragGhost);
        }
        if (event->button() == Qt::RightButton) {
            showPopupMenu(m_ptPress);
            setCursor(Qt::ArrowCursor);
        }
        if (!m_bHoldPlayer && event->button() == Qt::LeftButton) {
            if (!m_pPressedClip)
                slot_setAnchorPos(CBaseTime(kProbe), true);
            else if (anchorOutside(m_pPressedClip))
                slot_setAnchorPos(m_pPressedClip->getClipStartPos(), true);
            else
                slot_setAnchorPos(m_tAnchorPos, true);
        }
        QGraphicsView::mousePressEvent(event);
        if (event->button() == Qt::RightButton) {
            // The open menu takes this press's release: the press ends here
            // and leaves nothing behind, neither a pressed clip nor a clip
            // item holding the pointer (which would take the next click).
            if (QGraphicsItem* grabber = m_pScene->mouseGrabberItem())
                grabber->ungrabMouse();
            // The menu's actions use m_pPopupClip, so clearing this pointer does not affect them.
            m_pPressedClip = nullptr;
        }
    });
}

void VTrackView::mouseMoveEvent(QMouseEvent* event)
{
    QB_GUARDED_VOID({ mouseMoveEventImpl(event); });
}

// Without a button this chooses m_nOperationType from the spot under the pointer; with a button
// held it carries that operation out on the pressed clip. The operation is therefore the one found
// by the last hover before the press and does not change during the drag.
void VTrackView::mouseMoveEventImpl(QMouseEvent* event)
{
    emit signal_trackViewMouseMoved(event);
    if (event->buttons() == Qt::NoButton) {
        // The topmost clip item: the play head's line over a clip edge must
        // not hide the edge.
        VClipItem* top = nullptr;
        for (QGraphicsItem* item : items(event->pos()))
            if (item->type() == VClipItem::ClipItemType && item != m_pDragGhost) {
                top = static_cast<VClipItem*>(item);
                break;
            }
        if (top && m_lstSelectedSources.size() < 2) {
            m_nOperationType = top->getOperationType(mapToScene(event->pos()));
            if (m_nOperationType == VClipItem::OperationTrimEnd)
                setCursor(m_curResizeEnd);
            else if (m_nOperationType == VClipItem::OperationTrimStart)
                setCursor(m_curResizeStart);
            else if (m_nOperationType == VClipItem::OperationMove)
                setCursor(m_curDragMove);
            else
                setCursor(Qt::ArrowCursor);
        } else {
            setCursor(Qt::ArrowCursor);
            m_nOperationType = 0;
        }
        QGraphicsView::mouseMoveEvent(event);
        return;
    }
    // The event is not passed on, so the base class cannot drag a multiple selection about.
    // Hovering likewise offers no operation then.
    if (m_pScene->selectedItems().size() >= 2) {
        event->accept();
        return;
    }
    const int d = (event->pos() - m_ptPress).manhattanLength();
    const int D = QApplication::startDragDistance();
    if (!m_pPressedClip)
        return;
    if (m_pDragGhost)
        m_pDragGhost->setVisible(true);
    if (event->buttons() == Qt::LeftButton && event->modifiers() == Qt::ControlModifier)
        setCursor(m_curDragCopy);
    else
        setCursor(m_curDragMove);
    if (event->buttons() != Qt::RightButton)
        m_pPressedClip->setDragged(true);
    const CBaseTime t(mapToScene(event->pos()).x());
    // Below the platform's drag distance nothing moves, so a slightly shaky click stays a click.
    // With a distance of 10, a pointer 6 pixels right and 3 down counts as 9 and is ignored.
    if (d < D)
        return;
    switch (m_nOperationType) {
    case VClipItem::OperationMove:
        // Set before the base class call, which delivers the event to the clip item and lets it
        // move.
        m_pPressedClip->setMouseDragMove(true);
        // The marker shows where this move put the clip, which is where the
        // release will drop it.
        QGraphicsView::mouseMoveEvent(event);
        // Tested again because a clip item destroyed during the base class call would have cleared
        // this pointer through forgetClipItem.
        if (m_pPressedClip) {
            // The pointer on a border (or past the last one) puts the clip
            // there, wherever its left edge stands; elsewhere the left edge
            // decides, as the item found while it moved.
            const CBaseTime at = m_pScene->getInsertSnapPointForPos(t);
            if (m_pScene->isSnapPoint(at))
                m_pPressedClip->setInsertAt(at);
        }
        if (m_pPressedClip && m_pPressedClip->isInsert()) {
            const CBaseTime at = m_pPressedClip->getInsertLinePos();
            m_pInsertLine->setPos(at.ToSeconds(), 0);
            m_pInsertLine->show();
            emit signal_insert(true, at);
        } else {
            m_pInsertLine->hide();
            emit signal_insert(false, CBaseTime(0.0));
        }
        break;
    case VClipItem::OperationTrimStart:
    case VClipItem::OperationTrimEnd:
        // The base class is not called for a trim, so the clip item does not move with the pointer
        // and changes only through the uncommitted resize calls.
        m_pPressedClip->setMouseDragMove(false);
        if (m_nOperationType == VClipItem::OperationTrimStart) {
            setCursor(m_curResizeStart);
            resizeStart(m_pPressedClip, t, false);
        } else {
            setCursor(m_curResizeEnd);
            resizeEnd(m_pPressedClip, t, false);
        }
        // Lets the release send signal_clipTrimFinish once, and only after a trim that really
        // moved.
        m_bTrimming = true;
        if (!m_pTrimDragTimer->isActive())
            m_pTrimDragTimer->start(333);
        break;
    default: return;
    }
    const int x = event->pos().x();
    // The zone is under 5 pixels on the left and under 10 on the right: in a view 800 wide, x = 4
    // scrolls left and 791 scrolls right, but 790 does not. Each move inside a zone restarts the
    // timer, so the first step comes 100 ms after the pointer rests.
    if (x < 5) {
        m_nAutoScrollStep = -kAutoScrollPixels;
        m_pAutoScrollTimer->start();
    } else if (viewport()->width() - x < 10) {
        m_nAutoScrollStep = kAutoScrollPixels;
        m_pAutoScrollTimer->start();
    } else if (m_pAutoScrollTimer->isActive()) {
        m_pAutoScrollTimer->stop();
    }
}

void VTrackView::mouseReleaseEvent(QMouseEvent* event)
{
    QB_GUARDED_VOID({ mouseReleaseEventImpl(event); });
}

// Ends the press. A left release commits the trim or move, and a release of another button puts
// the clip back; then the ghost, the marker and the edge scrolling are cleared away. Values needed
// from the clip item or the ghost have to be read before the edit or the clean-up takes them.
void VTrackView::mouseReleaseEventImpl(QMouseEvent* event)
{
    if (m_pPressedClip && event->button() == Qt::LeftButton) {
        VClipItem* clip = m_pPressedClip;
        clip->setDragged(false);
        const int d = (event->pos() - m_ptPress).manhattanLength();
        const int D = QApplication::startDragDistance();
        const CBaseTime t(mapToScene(event->pos()).x());
        if (m_nOperationType == VClipItem::OperationTrimEnd || m_nOperationType == VClipItem::OperationTrimStart) {
            // A mere click on a clip's edge stays below the drag distance and writes nothing.
            if (d >= D) {
                const bool end = m_nOperationType == VClipItem::OperationTrimEnd;
                // The commit relays the track out; the clip item stays (same clip).
                if (end)
                    resizeEnd(clip, t, true);
                else
                    resizeStart(clip, t, true);
                // Committing made the player let go of the timeline, so it is asked for again
                // before the seek.
                m_bHoldPlayer = takePlayer(m_bHoldPlayer);
                if (m_pPressedClip)
                    slot_setAnchorPos(m_pPressedClip->getClipStartPos(), true);
            }
            m_pPressedClip = nullptr;
            m_nOperationType = 0;
            if (m_bTrimming) {
                emit signal_clipTrimFinish();
                m_bTrimming = false;
            }
        } else if (m_nOperationType == VClipItem::OperationMove) {
            clip->setMouseDragMove(false);
            if (clip->isInsert()) {
                // The index and the target are read before the edit, since the re-read it causes
                // may lay the items out anew.
                const int index = m_pScene->getClipItemIndex(clip);
                const CBaseTime at = clip->getInsertLinePos();
                // Needs Ctrl alone. With Shift held as well the clip is moved, not copied.
                if (event->modifiers() == Qt::ControlModifier) {
                    // The copy inserts a copy of the clip; the dragged item goes back.
                    if (m_pDragGhost)
                        clip->setPos(m_pDragGhost->pos());
                    editTimeline([this, clip, at] { m_pScene->insertDragClipItem(clip, at); });
                } else {
                    editTimeline([this, index, at] { m_pScene->moveItemToTime(index, at); });
                }
                // The layout may have taken the item (it is kept while its clip lives).
                if (m_pPressedClip == clip) {
                    if (clip->isSelected())
                        slot_setAnchorPos(clip->getClipStartPos(), true);
                    clip->setInsert(false);
                }
            } else if (!m_pDragGhost) {
                m_pPressedClip = nullptr;
                QGraphicsView::mouseReleaseEvent(event);
                unsetCursor();
                return;
            } else {
                // There is no place to insert, so the clip goes back to where the ghost stands.
                // Scene x is time in seconds, hence a clip picked up at 12 and let go at 13.4 gets
                // its start set to 12 again. A clip that did not move is left alone.
                const QPointF a = clip->pos();
                const QPointF b = m_pDragGhost->pos();
                if (std::fabs(a.x() - b.x()) > 1e-12 || std::fabs(a.y() - b.y()) > 1e-12)
                    clip->setClipStartPoint(CBaseTime(b.x()));
                m_pDragGhost->setSelected(false);
                m_pPressedClip = nullptr;
                m_nOperationType = 0;
            }
        }
        // Must come after the branches above, which read the ghost's position.
        removeGhost();
        emit signal_insert(false, CBaseTime(0.0));
        m_pInsertLine->hide();
        m_pPressedClip = nullptr;
    } else {
        // Any other release ends the press too: nothing it made may outlive it.
        // Only a left release commits: a trim or move made with another
        // button is undone by reading the clip again.
        if (m_pPressedClip) {
            m_pPressedClip->setDragged(false);
            m_pPressedClip->setMouseDragMove(false);
            m_pPressedClip->setInsert(false);
            m_pPressedClip->updateClipItemSouceData();
            m_bTrimming = false;
        }
        if (m_pDragGhost || m_pPressedClip) {
            removeGhost();
            emit signal_insert(false, CBaseTime(0.0));
            m_pInsertLine->hide();
        }
        m_pPressedClip = nullptr;
    }
    if (m_pAutoScrollTimer->isActive())
        m_pAutoScrollTimer->stop();
    // Should a timeout still arrive, slot_checkMouseScrolling finds a step of zero and does not
    // start the timer again.
    m_nAutoScrollStep = 0;
    QGraphicsView::mouseReleaseEvent(event);
    unsetCursor();
}

void VTrackView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QB_GUARDED_VOID({
        if (event->button() == Qt::LeftButton) {
            QList<VClipItem*> clips;
            for (QGraphicsItem* item : items(event->pos()))
                if (item->type() == VClipItem::ClipItemType && item != m_pDragGhost)
                    clips << static_cast<VClipItem*>(item);
            for (VClipItem* clip : clips)
                playClip(clip);
        }
        QGraphicsView::mouseDoubleClickEvent(event);
    });
}

// The keypad flag is masked out, so keypad keys work like the main ones. Keys that return early
// are finished here; the rest, and also Delete and Backspace, go on to the base class.
void VTrackView::keyPressEvent(QKeyEvent* event)
{
    QB_GUARDED_VOID({
        const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
        const int key = event->key();
        const bool sideways = key == Qt::Key_Left || key == Qt::Key_Right;
        if ((key == Qt::Key_Backspace || key == Qt::Key_Delete) && mods == Qt::NoModifier) {
            if (!m_pScene->selectedItems().isEmpty())
                slot_deleteSelectedClips();
        } else if (mods == Qt::ControlModifier && key == Qt::Key_A && hasFocus()) {
            m_pScene->SelectAllClips();
            return;
        } else if (mods == Qt::ControlModifier && key == Qt::Key_D && hasFocus() &&
                   m_pScene->selectedItems().size() == 1) {
            slot_duplicateSelectedClips();
            return;
        } else if (key == Qt::Key_F10 && mods == Qt::ShiftModifier) {
            // Shift+F10 asks for the menu as the Menu key does.
            QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos(), mods);
            // The position in this event does not matter: for the keyboard reason contextMenuEvent
            // finds the clip and the place for the menu itself.
            contextMenuEvent(&menu);
            return;
        } else if ((mods & ~Qt::ShiftModifier) == Qt::NoModifier &&
                   (key == Qt::Key_Plus || key == Qt::Key_Equal || key == Qt::Key_Minus)) {
            // The timeline panel's zoom keys.
            event->ignore();
            // An ignored key event goes on to the parent widget. The test lets Shift through
            // because on many keyboards plus is typed as Shift with the equals key.
            return;
        } else if (mods == Qt::NoModifier && (sideways || key == Qt::Key_Home || key == Qt::Key_End)) {
            if (stepClipSelection(key))
                return;
        } else if ((mods == Qt::ShiftModifier || mods == Qt::AltModifier) && sideways) {
            // Alt moves the clip's start and Shift its end, and Left gives a negative step. Within
            // the limits, Shift+Left shortens the clip and Alt+Left lengthens it.
            if (trimByKey(keyClip(), mods == Qt::AltModifier, key == Qt::Key_Left ? -kKeyTrimStep : kKeyTrimStep))
                return;
        }
        QGraphicsView::keyPressEvent(event);
    });
}

// Entering by Tab with nothing selected picks the clip under the play head, or the first one if
// the head is over none, so that the keys have a clip to act on. When a mouse press gives the
// focus, the choice is left to that press.
void VTrackView::focusInEvent(QFocusEvent* event)
{
    QGraphicsView::focusInEvent(event);
    QB_GUARDED_VOID({
        const Qt::FocusReason reason = event->reason();
        if ((reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason) && !m_pDragGhost &&
            m_pScene->getSelectedClipItems().isEmpty()) {
            const QList<VClipItem*> clips = m_pScene->getClipItems();
            VClipItem* at = nullptr;
            for (VClipItem* clip : clips)
                if (!anchorOutside(clip))
                    at = clip;
            if (!at && !clips.isEmpty())
                at = clips.first();
            if (at)
                selectClipByKey(at);
        }
    });
}

// Prefers the clip shown in the editor while it is still selected, then the earliest selected one.
// The result is null when nothing is selected, and callers have to allow for that.
VClipItem* VTrackView::keyClip() const
{
    const QList<VClipItem*> selected = m_pScene->getSelectedClipItems();
    if (m_pEditorClip && selected.contains(m_pEditorClip))
        return m_pEditorClip;
    return selected.isEmpty() ? nullptr : selected.first();
}

void VTrackView::selectClipByKey(VClipItem* clip)
{
    // As a click on it: the player shows the timeline, the clip editor the clip.
    const bool held = m_bHoldPlayer;
    m_bHoldPlayer = takePlayer(m_bHoldPlayer);
    emit signal_clipItemEditorEnableChanged(true);
    m_pScene->clearSelection();
    clip->setSelected(true);
    // slot_setAnchorPos adds the probe again, so with a clip from 10 to 15 a head at 12.01 is
    // passed as 12.00 and stays, while a head outside goes to 10.01. The seek depends on
    // m_bHoldPlayer as it was before the player was asked for.
    if (!held)
        slot_setAnchorPos(anchorOutside(clip) ? clip->getClipStartPos() : m_tAnchorPos - kProbe, true);
    ensureVisible(clip, 0, 0);
}

// Moves the selection by one clip or to either end, and returns false during a drag or on an empty
// track so that the base class gets the key. With nothing selected, End picks the last clip and
// the other keys the first. The index is held inside the list: with four clips, Right on the last
// one gives min(3, 4) = 3.
bool VTrackView::stepClipSelection(int key)
{
    if (m_pDragGhost)
        return false;
    const QList<VClipItem*> clips = m_pScene->getClipItems();
    if (clips.isEmpty())
        return false;
    const int at = clips.indexOf(keyClip());
    int next = 0;
    if (key == Qt::Key_End)
        next = clips.size() - 1;
    else if (key == Qt::Key_Left && at >= 0)
        next = std::max(0, at - 1);
    else if (key == Qt::Key_Right && at >= 0)
        next = std::min(int(clips.size()) - 1, at + 1);
    // At the end of the track the same clip comes up again. It is only scrolled into view, which
    // saves a new selection and seek.
    if (clips[next] == keyClip() && m_pScene->getSelectedClipItems().size() == 1) {
        ensureVisible(clips[next], 0, 0);
        return true;
    }
    selectClipByKey(clips[next]);
    return true;
}

// Feeds the resize methods the time a pointer would have after moving the edge by `seconds`. For a
// clip at 10 s with trim 2 to 7, a step of 0.5 on the end passes 15.5 and gives an end of 7.5. An
// edge at its limit still returns true, so the key counts as used; false means no clip or a drag
// in progress.
bool VTrackView::trimByKey(VClipItem* clip, bool start, double seconds)
{
    if (!clip || m_pDragGhost)
        return false;
    // The edge moves as a drag moves it, and is written as a drag's release
    // writes it; an edge at its limit writes nothing.
    if (start) {
        const CBaseTime before = clip->getTrimStartPoint();
        resizeStart(clip, clip->getClipStartPos() + seconds, false);
        if (clip->getTrimStartPoint() == before)
            return true;
        // The time passed here is not used: a commit writes the trim start the call above left on
        // the clip item.
        resizeStart(clip, clip->getClipStartPos(), true);
    } else {
        const CBaseTime before = clip->getTrimEndPos();
        resizeEnd(clip, clip->getClipStartPos() + clip->getTrimDuraton() + seconds, false);
        if (clip->getTrimEndPos() == before)
            return true;
        resizeEnd(clip, clip->getClipStartPos() + clip->getTrimDuraton(), true);
    }
    m_bHoldPlayer = takePlayer(m_bHoldPlayer);
    // The clip is looked up again through the selection, because the commit may have destroyed the
    // item passed in.
    if (VClipItem* trimmed = keyClip()) {
        slot_setAnchorPos(trimmed->getClipStartPos(), true);
        ensureVisible(trimmed, 0, 0);
    }
    emit signal_clipTrimFinish();
    return true;
}

// For the keyboard it picks a clip in this order: the editor's clip if selected, the first
// selected one, the one under the play head. If there is none the menu still opens, beside the
// play head, with its clip actions disabled.
void VTrackView::contextMenuEvent(QContextMenuEvent* event)
{
    QB_GUARDED_VOID({
        if (event->reason() != QContextMenuEvent::Keyboard) {
            // A right press has opened the menu already.
            QGraphicsView::contextMenuEvent(event);
            return;
        }
        event->accept();
        VClipItem* clip = m_pEditorClip;
        const QList<VClipItem*> selected = m_pScene->getSelectedClipItems();
        if (!selected.contains(clip))
            clip = selected.isEmpty() ? nullptr : selected.first();
        if (!clip) {
            const CTimelineItem* line = m_pScene->getTimeLineItem();
            ISourceDataItem* at = line ? line->getItemByTime(m_tAnchorPos) : nullptr;
            for (VClipItem* item : m_pScene->getClipItems())
                if (at && item->getClipItemSouceData() == at)
                    clip = item;
        }
        QPoint pos = mapFromScene(m_pAnchorLine->pos()) + QPoint(1, viewport()->height() / 2);
        if (clip) {
            // The clip is brought into sight; the menu opens on its middle
            // (or on its part in sight).
            ensureVisible(clip, 0, 0);
            // Only the part in sight counts, or the menu of a long clip could open outside the
            // view. A clip reaching from -300 to 500 in a view 800 wide is visible from 0 to 500,
            // so the menu opens at about 250.
            const QRect shown = mapFromScene(clip->sceneBoundingRect()).boundingRect() & viewport()->rect();
            pos = shown.isEmpty() ? pos : shown.center();
        }
        if (!viewport()->rect().contains(pos))
            pos = viewport()->rect().center();
        showPopupMenuFor(clip, pos);
    });
}

void VTrackView::leaveEvent(QEvent* event)
{
    emit signal_trackMouseLeave();
    unsetCursor();
    QGraphicsView::leaveEvent(event);
}

bool VTrackView::eventFilter(QObject* watched, QEvent* event)
{
    // The bar is a child of this view and takes over the view's cursor when it has none of its
    // own. A trim or move cursor left from the track is therefore dropped on entering it.
    if (watched == horizontalScrollBar() && event->type() == QEvent::Enter)
        unsetCursor();
    return QGraphicsView::eventFilter(watched, event);
}

// ------------------------------------------------------------- the anchor

void VTrackView::slot_setAnchorPos(const CBaseTime& nPos, bool bSeek)
{
    if (m_bIgnoreAnchorMoveSignal)
        return;
    // With bSeek set it goes on even if the head is already there, because the player may have to
    // show that place again.
    if (nPos == m_tAnchorPos && !bSeek)
        return;
    const CTimelineItem* line = m_pScene->getTimeLineItem();
    if (bSeek && line) {
        if (line->ChildItemsCount() == 0) {
            // The empty timeline is loaded without taking the play head: the
            // answer is not kept.
            takePlayer(true);
        } else {
            // Cleared before the signal, so that a re-read caused by the seek does not start
            // another one. This seek shows the timeline as the edit asked.
            m_bShowAfterEdit = false;
            emit signal_seekToCurTime(line, nPos + kProbe, false);
        }
    }
    emit signal_rulerAnchorMoved();
    // The head is stored one probe past the position asked for, so 5.0 becomes 5.01. To leave the
    // head where it is, a caller passes m_tAnchorPos - kProbe.
    m_tAnchorPos = nPos + kProbe;
    if (line && line->ChildItemsCount() > 0 && m_tAnchorPos > line->GetDuration())
        m_tAnchorPos = 0.0;
    m_pAnchorLine->setPos(m_tAnchorPos.ToSeconds(), 0);
    // During a drag the view is not scrolled to the head, as that would shift the track under the
    // pointer. The same goes for a scroll bar slider being held.
    if (!m_pDragGhost) {
        const QPoint at = mapFromScene(m_pAnchorLine->pos());
        if (!viewport()->rect().contains(at) && !m_bScrollSliderPressed) {
            QScrollBar* bar = horizontalScrollBar();
            // Brings the head to the left edge of the view as far as the bar's range allows. With
            // the bar at 200 and the head at x = 900 the bar goes to 1100; a head at -50 takes it
            // to 150.
            bar->setValue(bar->value() + at.x());
            emit signal_horizonScrollBarValueChanged(bar->value());
        }
    }
    viewport()->update();
}

// Brings the editor and the play head in line with the selection. It also refills
// m_lstSelectedSources, which the hover code and slot_editorApplayToCurSelectedClips rely on, so
// it has to run after the selection changes.
void VTrackView::updateSelectedSeekPoint()
{
    m_lstSelectedSources.clear();
    if (m_pScene->selectedItems().isEmpty()) {
        m_pEditorClip = nullptr;
        emit signal_initEditorSourceDataItemChanged(nullptr);
        return;
    }
    const QList<VClipItem*> clips = m_pScene->getSelectedClipItems();
    for (VClipItem* clip : clips)
        m_lstSelectedSources << clip->getClipItemSouceData();
    if (clips.size() == 1) {
        VClipItem* clip = clips.first();
        if (clip != m_pEditorClip) {
            m_pEditorClip = clip;
            emit signal_initEditorSourceDataItemChanged(clip->getClipItemSouceData());
        }
        // Stricter than anchorOutside: the head must also lie more than one probe after the clip's
        // start. Otherwise it is set to that start again, with a seek.
        const bool inside = m_tAnchorPos - kProbe > clip->getClipStartPos() &&
                            m_tAnchorPos + kProbe <= clip->getClipStartPos() + clip->getTrimDuraton();
        if (!inside)
            slot_setAnchorPos(clip->getClipStartPos(), true);
    } else if (clips.size() > 1) {
        // The head stays put if one of the selected clips holds it. If none does, it goes to the
        // earliest, since the list is ordered by start time.
        for (VClipItem* clip : clips)
            if (m_tAnchorPos - kProbe >= clip->getClipStartPos() &&
                m_tAnchorPos + kProbe <= clip->getClipStartPos() + clip->getTrimDuraton())
                return;
        slot_setAnchorPos(clips.first()->getClipStartPos(), true);
        if (!clips.contains(m_pEditorClip)) {
            m_pEditorClip = clips.first();
            emit signal_initEditorSourceDataItemChanged(m_pEditorClip->getClipItemSouceData());
        }
    }
}

void VTrackView::splitAnchorClipByCurTime(const long long& nFrameBorderMs, const int& nFrameValue, const QImage& grab)
{
    // At the very start or end of the timeline there is nothing on one side of the head, so no
    // split is asked for.
    if (m_tAnchorPos == 0.0 || m_tAnchorPos == m_tDuration)
        return;
    // Dividing by 1000.0 keeps the fraction: 1500 ms gives 1.5 s, where an integer division would
    // give 1.
    const CBaseTime exact(nFrameBorderMs / 1000.0);
    editTimeline([&] { m_pScene->splitSelectedClipByAccurateTime(m_tAnchorPos, exact, nFrameValue, grab); });
    slot_setAnchorPos(m_tAnchorPos + kProbe, true);
}

void VTrackView::splitAnchorClip(const QImage& grab)
{
    if (m_tAnchorPos == 0.0 || m_tAnchorPos == m_tDuration)
        return;
    editTimeline([&] { m_pScene->splitSelectedClipByTime(m_tAnchorPos, grab); });
    // Moves the head just past the time handed over for the cut. With a head at 5.01, 5.02 is
    // passed and 5.03 is stored.
    slot_setAnchorPos(m_tAnchorPos + kProbe, true);
}

void VTrackView::setDuration(const CBaseTime& d)
{
    const double m11 = transform().m11();
    // Leaves room after the last clip. m11 is the number of pixels per second; from 0.4 upwards
    // the room is 100 s, below that it is 100 pixels. A 60 s timeline is 160 wide at scale 1 and
    // 60 + 1000 = 1060 at scale 0.1. A scale of zero or less takes the first form, which avoids
    // the division. setScale does not work this out again.
    const double width = m11 >= 0.4 || m11 <= 0.0 ? d.ToSeconds() + 100.0 : d.ToSeconds() + 100.0 / m11;
    setSceneRect(0, 0, width, sceneRect().height());
    m_tDuration = d;
}

void VTrackView::setScale(const double& sx, const double& sy)
{
    setTransform(QTransform::fromScale(sx, sy));
    // The scene keeps its own copy of the scale and hands it out through getScale, so both have to
    // be set together.
    m_pScene->setScale(sx, sy);
    m_pInsertLine->setRect(0, 0, 2, 180);
    horizontalScrollBar()->setValue(0);
}

void VTrackView::closeData()
{
    m_bInsertPosValid = false;
    m_tInsertPos = 0.0;
    if (m_pAutoScrollTimer->isActive())
        m_pAutoScrollTimer->stop();
    // Without a seek: the line goes back to the start, but the player is not asked to show
    // anything.
    slot_setAnchorPos(CBaseTime(0.0), false);
}

CBaseTime VTrackView::getCloseUpClipStartTime(bool bPrevious) const
{
    return m_pScene->getCloseUpClipStartTimeByPos(m_tAnchorPos, bPrevious);
}

void VTrackView::SelectClipByAnchorPos()
{
    // A drag in progress relies on the present selection, so it is left alone until the ghost is
    // gone.
    if (!m_pDragGhost)
        m_pScene->SelectClipByTime(m_tAnchorPos);
}

// ---------------------------------------------------------- editor apply

// The settings travel through the project manager, which changes the
// clips and tells the track once.
void VTrackView::applyTheEffectToMediaSourceItem(CMediaSourceItem* pItem, EDITORPAGE page)
{
    applyTheEffectToItems(QList<ISourceDataItem*>{pItem}, page);
}

void VTrackView::applyTheEffectToItems(const QList<ISourceDataItem*>& items, EDITORPAGE page)
{
    CMProjectMgr* manager = m_pScene->getProjectMgr();
    // The settings are copied from the clip shown in the editor, so without one there is nothing
    // to copy.
    if (!manager || !m_pEditorClip || items.isEmpty())
        return;
    manager->CopyItemEffects(m_pEditorClip->getClipItemSouceData(), items, page);
}

void VTrackView::slot_editorApplayToCurSelectedClips()
{
    emit signal_updateMainPlayerAfterEditor(timeline(), false);
    applyTheEffectToItems(m_lstSelectedSources, EDITORPAGE_ALL);
}

void VTrackView::slot_editorApplyToAllTimeLineViewClipItems(EDITORPAGE edtCurPage)
{
    emit signal_updateMainPlayerAfterEditor(timeline(), false);
    const CTimelineItem* line = m_pScene->getTimeLineItem();
    if (!line)
        return;
    // Held in a local so that begin() and end() below belong to the same vector.
    const std::vector<ISourceDataItem*> clips = line->GetChildItems();
    applyTheEffectToItems(QList<ISourceDataItem*>(clips.begin(), clips.end()), edtCurPage);
}
