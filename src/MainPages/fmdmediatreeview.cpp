/*
 * Turns mouse, keyboard and drop input on the details list into signals for other code to carry
 * out. A press decides between an item press and a selection band, moves stretch the band, and the
 * release closes it, remembers the selection and reports it. Right release and the keyboard menu
 * both end in showRightPopupMenu, whose play, find and rename commands act on the shared focus
 * index, so that index has to be set before the menu opens. The focus index, band rectangle and
 * press point are file-level variables used by every instance.
 */
#include "fmdmediatreeview.h"

#include "mediaslibmimetype.h"
#include "mediashowdetailsdelegate.h"

#include <QKeyEvent>
#include <QCursor>
#include <QContextMenuEvent>
#include <QAction>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcut>
#include <QTextOption>
#include <QUrl>

namespace {

// Shared by every details list of the program.
QPersistentModelIndex static_CurFoucsItem;
// The selection band in viewport coordinates; an invalid rectangle means that no band is being
// drawn.
QRect static_CurChbxRect;
QPoint static_StartPressPoint;

} // namespace

FMDMediaTreeView::FMDMediaTreeView(QWidget* parent)
    : QTreeView(parent), m_delegate(new MediaShowDetailsDelegate), m_bandBorder(COLOR_VALUE_SELECT_DRAGING_BORDER),
      m_bandFill(COLOR_VALUE_SELECT_DRAGING_PADDING)
{
    m_menu = new QMenu(this);
    m_menu->setWindowOpacity(0.75);
    m_actPlay = new QAction(this);
    m_actFindTarget = new QAction(this);
    m_actDelete = new QAction(this);
    m_actRename = new QAction(this);
    m_actSelectAll = new QAction(this);
    m_actMoveUp = new QAction(this);
    m_actMoveDown = new QAction(this);
    // WidgetShortcut limits these keys to moments when the list itself has focus, so an open name
    // editor keeps Delete and Select All for its text.
    m_scSelectAll = new QShortcut(QKeySequence::SelectAll, this, nullptr, nullptr, Qt::WidgetShortcut);
    m_scDelete = new QShortcut(QKeySequence::Delete, this, nullptr, nullptr, Qt::WidgetShortcut);
    m_scRename = new QShortcut(QKeySequence(Qt::Key_F2), this, nullptr, nullptr, Qt::WidgetShortcut);
    setItemDelegate(m_delegate);
    createActions();
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDragEnabled(true);
    setAttribute(Qt::WA_MacShowFocusRect, false);
    ReTranslate();
}

FMDMediaTreeView::~FMDMediaTreeView()
{
    delete m_scSelectAll;
    delete m_scDelete;
    delete m_scRename;
    delete m_actPlay;
    delete m_actFindTarget;
    delete m_actDelete;
    delete m_actRename;
    delete m_actSelectAll;
    delete m_actMoveUp;
    delete m_actMoveDown;
    delete m_menu;
    // The delegate is created without a parent, so the view lets go of it here and deletes it by
    // hand.
    setItemDelegate(nullptr);
    delete m_delegate;
}

// Needs the menu, actions and shortcuts to exist and must run once: a second call would connect
// everything again, and each command would then fire twice.
void FMDMediaTreeView::createActions()
{
    connect(m_actPlay, &QAction::triggered, this, &FMDMediaTreeView::slot_PlayCurItem);
    connect(m_actFindTarget, &QAction::triggered, this, &FMDMediaTreeView::slot_ViewItemPath);
    connect(m_actDelete, &QAction::triggered, this, &FMDMediaTreeView::slot_MediasDetails_DelSelected);
    connect(m_actRename, &QAction::triggered, this, &FMDMediaTreeView::slot_Rename);
    m_actRename->setShortcut(QKeySequence(Qt::Key_F2));
    m_actRename->setShortcutContext(Qt::WidgetShortcut);
    connect(m_actSelectAll, &QAction::triggered, this, &FMDMediaTreeView::slot_MediasDetails_SelectAll);
    // Signal to signal: the move commands leave without an index, so the receiver has to work out
    // which row is meant.
    connect(m_actMoveUp, &QAction::triggered, this, &FMDMediaTreeView::signal_MediasDetails_MoveUp);
    connect(m_actMoveDown, &QAction::triggered, this, &FMDMediaTreeView::signal_MediasDetails_MoveDown);
    m_menu->addAction(m_actPlay);
    m_menu->addAction(m_actFindTarget);
    m_menu->addAction(m_actDelete);
    m_menu->addAction(m_actRename);
    m_menu->addSeparator();
    m_menu->addAction(m_actSelectAll);
    m_menu->addAction(m_actMoveUp);
    m_menu->addAction(m_actMoveDown);
    connect(m_scSelectAll, &QShortcut::activated, this, &FMDMediaTreeView::slot_MediasDetails_SelectAll);
    connect(m_scDelete, &QShortcut::activated, this, &FMDMediaTreeView::slot_MediasDetails_DelSelected);
    connect(m_scRename, &QShortcut::activated, this, &FMDMediaTreeView::slot_Rename);
}

void FMDMediaTreeView::ReTranslate()
{
    // The second argument of tr is a disambiguation that takes part in the lookup, not a fallback;
    // without a translation the English text is shown.
    m_actPlay->setText(tr("&Play", "播放"));
    m_actFindTarget->setText(tr("&Find Target", "打开所在文件夹"));
    m_actDelete->setText(tr("&Delete", "删除"));
    m_actRename->setText(tr("&Rename", "重命名"));
    m_actSelectAll->setText(tr("Select &All", "全选"));
    m_actMoveUp->setText(tr("Move &Up", "上移"));
    m_actMoveDown->setText(tr("Move Do&wn", "下移"));
}

QList<QAction*> FMDMediaTreeView::menuActions() const
{
    return {m_actPlay, m_actFindTarget, m_actDelete, m_actRename, m_actSelectAll, m_actMoveUp, m_actMoveDown};
}

QModelIndex FMDMediaTreeView::CurrentFocusItem()
{
    return static_CurFoucsItem;
}

void FMDMediaTreeView::doUpdata()
{
    // Switching updates back on makes Qt schedule a repaint of the view and its viewport.
    setUpdatesEnabled(false);
    setUpdatesEnabled(true);
}

// The selection holds one index per cell, so column 0 stands for the row: two rows selected across
// five columns give ten indexes and two results. They come in selection order, not sorted by row.
QModelIndexList FMDMediaTreeView::getSelectedItemModelIndexs() const
{
    QModelIndexList rows;
    for (const QModelIndex& index : selectedIndexes())
        if (index.column() == 0)
            rows.append(index);
    return rows;
}

void FMDMediaTreeView::rememberSelection()
{
    m_rememberedSelection.clear();
    for (const QModelIndex& index : selectedIndexes())
        m_rememberedSelection.append(QPersistentModelIndex(index));
}

bool FMDMediaTreeView::remembered(const QModelIndex& index) const
{
    // Entries whose row is gone are invalid and would compare equal to the invalid index of a
    // press on empty space, hence the validity test.
    for (const QPersistentModelIndex& kept : m_rememberedSelection)
        if (kept.isValid() && kept == index)
            return true;
    return false;
}

// ---- Commands ----

void FMDMediaTreeView::slot_MediasDetails_SelectAll()
{
    selectAll();
    rememberSelection();
    emit signal_selectedFinished();
}

void FMDMediaTreeView::slot_MediasDetails_DelSelected()
{
    const QModelIndexList rows = getSelectedItemModelIndexs();
    if (!rows.isEmpty())
        emit signal_MediasDetails_DelSelected(rows);
    // Taken after the signal, so rows that a receiver removed during it are no longer remembered.
    rememberSelection();
    emit signal_selectedFinished();
}

void FMDMediaTreeView::slot_PlayCurItem()
{
    // Play shares the double-click signal; the index sent is invalid if its row has since gone.
    emit signal_mouseDoubleClickEvent(static_CurFoucsItem);
}

void FMDMediaTreeView::slot_ViewItemPath()
{
    emit signal_MediasDetails_View(static_CurFoucsItem);
}

void FMDMediaTreeView::slot_Rename()
{
    if (hasFocus())
        emit signal_MediasDetails_Rename(static_CurFoucsItem);
}

// Item commands need a focus index in this view's model, and all of them but Delete also need
// exactly one selected row. With three of five rows selected, Delete and Select All stay enabled;
// with all five, or in an empty list, Select All is disabled.
void FMDMediaTreeView::showRightPopupMenu(QPoint pos)
{
    const bool onItem = static_CurFoucsItem.isValid() && static_CurFoucsItem.model() == model();
    for (QAction* action : {m_actPlay, m_actFindTarget, m_actDelete, m_actRename, m_actMoveUp, m_actMoveDown})
        action->setEnabled(onItem);
    m_actSelectAll->setEnabled(true);
    const int count = getSelectedItemModelIndexs().size();
    if (count != 1)
        for (QAction* action : {m_actPlay, m_actFindTarget, m_actRename, m_actMoveUp, m_actMoveDown})
            action->setEnabled(false);
    if (model() && count == model()->rowCount(QModelIndex()))
        m_actSelectAll->setEnabled(false);
    m_menu->popup(mapToGlobal(pos));
}

void FMDMediaTreeView::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is masked out, but any other extra modifier, such as Ctrl, sends the key to
    // the base class.
    if (event->key() == Qt::Key_F10 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
        // Shift+F10 asks for the menu as the Menu key does.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos(), event->modifiers());
        contextMenuEvent(&menu);
        return;
    }
    QTreeView::keyPressEvent(event);
}

void FMDMediaTreeView::contextMenuEvent(QContextMenuEvent* event)
{
    if (event->reason() != QContextMenuEvent::Keyboard) {
        // The right button opens the menu itself.
        QTreeView::contextMenuEvent(event);
        return;
    }
    event->accept();
    QModelIndex index = currentIndex();
    // The current row counts only while it is selected; otherwise the first selected row is used.
    // With no selection the index stays invalid, and the menu opens at the viewport's centre with
    // its item commands disabled.
    if (!index.isValid() || !selectionModel()->isSelected(index)) {
        const QModelIndexList selected = getSelectedItemModelIndexs();
        index = selected.isEmpty() ? QModelIndex() : selected.first();
    }
    QPoint pos = viewport()->rect().center();
    if (index.isValid()) {
        index = index.sibling(index.row(), 0);
        // Scrolling comes first because visualRect depends on the scroll position.
        scrollTo(index);
        pos = visualRect(index).center();
    }
    static_CurFoucsItem = index;
    showRightPopupMenu(viewport()->mapTo(this, pos));
}

// ---- Mouse ----

void FMDMediaTreeView::mousePressEvent(QMouseEvent* event)
{
    QTreeView::mousePressEvent(event);
    static_StartPressPoint = event->pos();
    m_pressedIndex = indexAt(event->pos());
    // A press on the name column never starts a band, which leaves the movement free for dragging
    // the item out.
    if (m_pressedIndex.isValid() && m_pressedIndex.column() == 0) {
        m_rememberedSelection.append(m_pressedIndex);
        m_pressOnSelection = true;
        emit signal_selectedFinished();
    } else {
        if (!m_rememberedSelection.isEmpty())
            m_pressOnSelection = true;
        // A plain left press outside the remembered selection drops the selection, including what
        // the base class has just selected, and lets mouseMoveEvent draw a band.
        if (!remembered(m_pressedIndex) && event->button() == Qt::LeftButton &&
            !(event->modifiers() & Qt::ControlModifier)) {
            m_pressOnSelection = false;
            clearSelection();
        }
    }
    setFocus(Qt::OtherFocusReason);
}

void FMDMediaTreeView::mouseMoveEvent(QMouseEvent* event)
{
    QTreeView::mouseMoveEvent(event);
    if (event->buttons() == Qt::LeftButton && !m_pressOnSelection) {
        // Dragging up or left of the press point gives a negative size, which normalized()
        // corrects.
        static_CurChbxRect = QRect(static_StartPressPoint, event->pos()).normalized();
        setSelection(static_CurChbxRect, QItemSelectionModel::Select);
        viewport()->update();
    }
}

void FMDMediaTreeView::paintEvent(QPaintEvent* event)
{
    QTreeView::paintEvent(event);
    // Painted after the base class so that the band lies over the rows.
    if (static_CurChbxRect.isValid()) {
        QPainter painter(viewport());
        painter.setPen(m_bandBorder);
        painter.setBrush(QBrush(m_bandFill, Qt::SolidPattern));
        painter.drawRect(static_CurChbxRect);
    }
}

void FMDMediaTreeView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeView::mouseReleaseEvent(event);
    // Set for both buttons, since the right-button branch opens a menu that reads it.
    static_CurFoucsItem = indexAt(event->pos());
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    if (event->button() == Qt::LeftButton) {
        if (!ctrl) {
            // Only a click without a band makes the item current; after a band that would replace
            // the banded rows with a single one.
            if (static_CurFoucsItem.isValid() && !static_CurChbxRect.isValid())
                setCurrentIndex(static_CurFoucsItem);
            static_CurChbxRect = QRect();
            viewport()->update();
            m_pressOnSelection = !selectedIndexes().isEmpty();
        }
        rememberSelection();
        emit signal_selectedFinished();
    } else if (event->button() == Qt::RightButton) {
        showRightPopupMenu(event->pos());
    }
}

void FMDMediaTreeView::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTreeView::mouseDoubleClickEvent(event);
    const QModelIndex index = indexAt(event->pos());
    // Column 0 is left to the base class, where a double-click by default opens the editor if the
    // model allows editing.
    if (index.isValid() && index.column() != 0)
        emit signal_mouseDoubleClickEvent(index);
}

void FMDMediaTreeView::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTreeView::currentChanged(current, previous);
    // Keyboard movement passes through here too, so Rename follows the current row without a mouse
    // click.
    static_CurFoucsItem = current;
}

// ---- Drag out ----

QPixmap FMDMediaTreeView::DragPicture(const QImage& thumbnail, int count)
{
    QImage picture = thumbnail.isNull() ? QImage(96, 72, QImage::Format_ARGB32_Premultiplied) : thumbnail;
    if (thumbnail.isNull())
        picture.fill(Qt::transparent);
    QPixmap pixmap = QPixmap::fromImage(picture.scaled(96, 72, Qt::KeepAspectRatio, Qt::FastTransformation));
    const int W = pixmap.width();
    const int H = pixmap.height();
    QPainter painter(&pixmap);
    // The badge is centred on the scaled picture: 1920 by 1080 becomes 96 by 54, which puts the
    // 18-pixel square at (39, 18). A single digit starts 7 pixels in, a longer count 3 pixels in
    // to gain room.
    const QRect square((W - 18) / 2, (H - 18) / 2, 18, 18);
    painter.setPen(Qt::blue);
    painter.setBrush(Qt::blue);
    painter.drawRect(square);
    painter.setPen(Qt::white);
    const QRect text = count < 10 ? QRect(square.left() + 7, square.top() + 3, 11, 15)
                                  : QRect(square.left() + 3, square.top() + 3, 15, 15);
    painter.drawText(text, QString::number(count), QTextOption());
    return pixmap;
}

void FMDMediaTreeView::startDrag(Qt::DropActions supportedActions)
{
    const QModelIndexList rows = getSelectedItemModelIndexs();
    if (rows.isEmpty() || !model())
        return;
    QMimeData* data = model()->mimeData(rows);
    if (!data)
        return;
    const QPixmap pixmap = DragPicture(rows.first().data(Qt::DecorationRole).value<QImage>(), rows.size());
    auto* drag = new QDrag(this);
    drag->setPixmap(pixmap);
    drag->setMimeData(data);
    drag->setHotSpot(QPoint(pixmap.width() - 5, pixmap.height() - 5));
    const Qt::DropAction defaultAction =
        (supportedActions & Qt::MoveAction) && dragDropMode() != QAbstractItemView::InternalMove ? Qt::MoveAction
                                                                                                 : Qt::IgnoreAction;
    // The result is ignored, so unlike the base class this view removes no rows after a move.
    drag->exec(supportedActions, defaultAction);
}

// ---- Drops ----

QStringList FMDMediaTreeView::LocalPathsOf(const QMimeData* data)
{
    QStringList paths;
    // Null data, or data without URLs, gives an empty list; web URLs are skipped.
    if (data && data->hasUrls())
        for (const QUrl& url : data->urls())
            if (url.isLocalFile())
                paths.append(url.toLocalFile());
    return paths;
}

void FMDMediaTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepts every drag without asking the base class, which would refuse formats the model does
    // not list; dropEvent does the sorting out.
    event->acceptProposedAction();
}

void FMDMediaTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void FMDMediaTreeView::dropEvent(QDropEvent* event)
{
    // The base class is not called, so the drop never reaches the model, and its position plays no
    // part.
    const QStringList paths = LocalPathsOf(event->mimeData());
    if (!paths.isEmpty())
        emit signal_MediasLib_dragTaskList(paths);
    event->acceptProposedAction();
}
