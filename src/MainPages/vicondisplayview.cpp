/*
 * Shows the library's items as a grid of thumbnail cells and turns mouse, keyboard, menu and drop
 * input into signals for the library. refreshData rebuilds the whole table from the source data,
 * so cells are short-lived: the library is reached through the path stored in a cell, and the
 * pressed-cell pointer and drag list are dropped before a rebuild deletes what they point at. Size
 * changes lead to updateColumnCount, which rebuilds when the number of columns changes. A press
 * inside a thumbnail prepares a drag, while one on empty space starts a rubber band that
 * mouseMoveEvent grows and paintEvent draws. Blank filler cells carry Qt::NoItemFlags, the mark by
 * which the rest of the code skips them.
 */
#include "vicondisplayview.h"

#include "utility/fileutils.h"
#include "ProjectData/csourcedata.h"
#include "ProjectData/isourcedataitem.h"
#include "mediaslibmimetype.h"
#include "thumbnailscalecache.h"

#include <QCursor>
#include <QContextMenuEvent>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QToolTip>
#include <QUrl>

// File-wide rather than per grid, and not reset by the constructor, so a grid built later starts
// with the size type chosen last. For cell sizes anything but MediaItemViewLarge counts as small.
MediaItemViewType Static_Enum_ItemViewType = MediaItemViewUnset;

namespace {

// State of the one grid of the program.
int Static_Num_CurColumnCount = 3;
// The rubber band in viewport coordinates. An invalid rectangle means that no band is drawn;
// paintEvent and mouseReleaseEvent rely on this, so clearing it means assigning QRect().
QRect Static_Rect_DragSelected;
// Fixed corner of the rubber band, set by each press; the moving corner is the mouse position.
QPoint Static_Pos_DragStart;
QPoint Static_Pos_SelectedItem;

// Zero-padded with the largest unit first, so comparing two such texts also compares their times:
// "2020/01/05 09:00:00" sorts before "2020/01/05 13:00:00".
const char* const kDateFormat = "yyyy/MM/dd hh:mm:ss";

// A cell of an item whose thumbnail is held as its stored PNG bytes: the
// cell shares the bytes and decodes them only when asked for the picture,
// so a grid of thousands holds no decoded pictures.
class StoredThumbnailCell : public QTableWidgetItem
{
public:
    explicit StoredThumbnailCell(const QByteArray& png) : QTableWidgetItem(VIconDisplayView::CellItemType), m_png(png)
    {}
    QVariant data(int role) const override
    {
        // Hands out the undecoded bytes, so that code which wants the stored form does not pay for
        // a decode.
        if (role == ThumbnailScaleCache::StoredPngRole)
            return m_png;
        // Each request decodes again, as nothing is kept here. When decoding fails the call falls
        // through to the base class, which returns the picture set with setData.
        if (role == Qt::DecorationRole) {
            // Damaged bytes show what an item without a picture shows.
            const QImage image = ThumbnailScaleCache::DecodePng(m_png);
            if (!image.isNull())
                return image;
        }
        return QTableWidgetItem::data(role);
    }
    // The base class's clone would make a plain cell without the PNG bytes; the copy made here
    // shares them.
    QTableWidgetItem* clone() const override { return new StoredThumbnailCell(*this); }

private:
    QByteArray m_png;
};

} // namespace

// The delegate and the sorter are created before the body runs because the set-up below already
// calls the delegate. Neither has a parent, so the destructor has to delete them.
VIconDisplayView::VIconDisplayView(QWidget* parent)
    : QTableWidget(parent), m_delegate(new MediaShowImageDelegate), m_sorter(new MediaSourceLibSort)
{
    // These values outlive a grid. Without the reset a new grid would begin with the column count
    // and perhaps a half-drawn rubber band of the one before it.
    Static_Num_CurColumnCount = 3;
    Static_Rect_DragSelected = QRect();
    Static_Pos_DragStart = QPoint();
    Static_Pos_SelectedItem = QPoint();

    setFrameShape(QFrame::NoFrame);
    setAcceptDrops(true);
    setDragEnabled(true);
    setFocusPolicy(Qt::ClickFocus);
    // Tab leaves the grid for the next part of the window; the arrows go
    // from item to item.
    setTabKeyNavigation(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setShowGrid(false);
    // A bar that is always there keeps the viewport equally wide whether or not the rows overflow,
    // so a rebuild with more rows does not change the room for the columns.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    horizontalHeader()->hide();
    verticalHeader()->hide();
    horizontalHeader()->setDefaultSectionSize(m_itemSmallWidth);
    verticalHeader()->setDefaultSectionSize(m_itemSmallHeight);
    horizontalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setMinimumSectionSize(1);
    m_delegate->setThumbnailImgSmallWidth(m_thumbSmallWidth);
    m_delegate->setThumbnailImgSmallHeight(m_thumbSmallHeight);
    m_delegate->setThumbnailImgLargWidth(m_thumbLargeWidth);
    m_delegate->setThumbnailImgLargHeight(m_thumbLargeHeight);
    setItemDelegate(m_delegate);
    connect(this, &QTableWidget::itemDoubleClicked, this, &VIconDisplayView::slot_tblItemDoubleClicked);
    // Move events now arrive with no button held as well, which is why mouseMoveEvent checks the
    // buttons before it draws a band.
    setMouseTracking(true);

    // Made without a parent, so it is deleted by hand; the actions belong to the grid and only
    // appear in the menu.
    m_menu = new QMenu;
    m_menu->setWindowOpacity(0.75);
    m_actPlay = new QAction(this);
    m_actFindTarget = new QAction(this);
    m_actDelete = new QAction(this);
    connect(m_actPlay, &QAction::triggered, this, &VIconDisplayView::slot_playCurrentItem);
    connect(m_actFindTarget, &QAction::triggered, this, &VIconDisplayView::slot_actionViewItemPath);
    connect(m_actDelete, &QAction::triggered, this, &VIconDisplayView::slot_removeSelectedItem);
    m_menu->addAction(m_actPlay);
    m_menu->addAction(m_actFindTarget);
    m_menu->addAction(m_actDelete);
    // With Qt::WidgetShortcut both keys work only while the grid itself has the focus, so Delete
    // pressed in another widget does not remove library items.
    m_scSelectAll = new QShortcut(QKeySequence::SelectAll, this, nullptr, nullptr, Qt::WidgetShortcut);
    m_scDelete = new QShortcut(QKeySequence::Delete, this, nullptr, nullptr, Qt::WidgetShortcut);
    connect(m_scSelectAll, &QShortcut::activated, this, &VIconDisplayView::slot_mediasLibSelectedAll);
    connect(m_scDelete, &QShortcut::activated, this, &VIconDisplayView::slot_removeSelectedItem);
    ReTranslate();
    setColumnCount(Static_Num_CurColumnCount);
}

// Runs before the base class deletes the cells. The delegate is detached before its deletion
// because a view does not own its delegate and would otherwise keep a dangling pointer.
VIconDisplayView::~VIconDisplayView()
{
    m_dragList.clear();
    m_pressedItem = nullptr;
    delete m_sorter;
    delete m_scSelectAll;
    delete m_scDelete;
    setItemDelegate(nullptr);
    delete m_delegate;
    delete m_menu;
}

void VIconDisplayView::ReTranslate()
{
    m_actPlay->setText(tr("&Play", "播放"));
    m_actFindTarget->setText(tr("&Find Target", "打开所在文件夹"));
    m_actDelete->setText(tr("&Delete", "删除"));
    // The tooltips of missing files contain translated text, so they are rebuilt from the
    // remembered list.
    slot_setMissingFiles(m_missing);
}

QList<QAction*> VIconDisplayView::menuActions() const
{
    return {m_actPlay, m_actFindTarget, m_actDelete};
}

bool VIconDisplayView::event(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        ReTranslate();
    return QTableWidget::event(event);
}

// ---- Properties set by the skin ----

void VIconDisplayView::setThumbnailImgSmallWidth(int v)
{
    // The size is kept here for the property's reader and passed to the delegate, which does the
    // drawing; a repaint is enough because the cell size stays the same.
    m_thumbSmallWidth = v;
    m_delegate->setThumbnailImgSmallWidth(v);
    viewport()->update();
}

void VIconDisplayView::setThumbnailImgSmallHeight(int v)
{
    m_thumbSmallHeight = v;
    m_delegate->setThumbnailImgSmallHeight(v);
    viewport()->update();
}

void VIconDisplayView::setThumbnailImgLargWidth(int v)
{
    m_thumbLargeWidth = v;
    m_delegate->setThumbnailImgLargWidth(v);
    viewport()->update();
}

void VIconDisplayView::setThumbnailImgLargHeight(int v)
{
    m_thumbLargeHeight = v;
    m_delegate->setThumbnailImgLargHeight(v);
    viewport()->update();
}

// The skin's sizes arrive when the style polishes the grid, after it was
// built and laid out: the grid takes them on at once.
void VIconDisplayView::setItemSmallWidth(int v)
{
    // At least 1, because columnsForWidth divides by this width.
    m_itemSmallWidth = qMax(1, v);
    applySectionSizes();
    updateColumnCount();
}

void VIconDisplayView::setItemSmallHeight(int v)
{
    // A height has no influence on how many columns fit, so unlike the width setters this one
    // leaves the column count alone.
    m_itemSmallHeight = qMax(1, v);
    applySectionSizes();
}

void VIconDisplayView::setItemLargWidth(int v)
{
    m_itemLargeWidth = qMax(1, v);
    applySectionSizes();
    updateColumnCount();
}

void VIconDisplayView::setItemLargHeight(int v)
{
    m_itemLargeHeight = qMax(1, v);
    applySectionSizes();
}

void VIconDisplayView::setItemSelectedImgPath(const QString& path)
{
    m_selectedImgPath = path;
    m_delegate->setItemSelectedImg(QImage(path));
    viewport()->update();
}

// ---- Size type and columns ----

void VIconDisplayView::setCurItemViewType(MediaItemViewType type)
{
    // Only the cell sizes change here. The column count follows in afterChangeViewSize or at the
    // next resize.
    Static_Enum_ItemViewType = type;
    applySectionSizes();
}

MediaItemViewType VIconDisplayView::getCurItemViewType() const
{
    return Static_Enum_ItemViewType;
}

void VIconDisplayView::applySectionSizes()
{
    const bool large = Static_Enum_ItemViewType == MediaItemViewLarge;
    const int w = large ? m_itemLargeWidth : m_itemSmallWidth;
    const int h = large ? m_itemLargeHeight : m_itemSmallHeight;
    // A new default size reaches every row and column at once.
    horizontalHeader()->setDefaultSectionSize(w);
    verticalHeader()->setDefaultSectionSize(h);
    viewport()->update();
}

// A column counts only if 16 pixels are left over beside the cells. With cells 120 wide, a width
// of 500 gives 4, since 4 * 120 + 16 = 496 fits; a width of 490 also divides to 4 but falls short
// of 496 and gives 3.
int VIconDisplayView::columnsForWidth(int width) const
{
    const int w = Static_Enum_ItemViewType == MediaItemViewLarge ? m_itemLargeWidth : m_itemSmallWidth;
    int c = width / w;
    if (width < c * w + 16)
        --c;
    // A grid narrower than one cell still shows one column.
    return qMax(1, c);
}

int VIconDisplayView::gridColumns() const
{
    return Static_Num_CurColumnCount;
}

// Rebuilds only when the count really changes, so most steps of a resize cost nothing. The new
// count has to be stored first because refreshData reads it. Without source data refreshData
// returns early and the count waits for the next rebuild.
void VIconDisplayView::updateColumnCount()
{
    const int c = columnsForWidth(width());
    if (c != Static_Num_CurColumnCount) {
        Static_Num_CurColumnCount = c;
        refreshData(true);
    }
}

void VIconDisplayView::afterChangeViewSize()
{
    // Rebuilds without the selection, and then a second time if the new cell width changes the
    // column count.
    refreshData(false);
    updateColumnCount();
}

void VIconDisplayView::resizeEvent(QResizeEvent* event)
{
    QTableWidget::resizeEvent(event);
    updateColumnCount();
}

// ---- Rebuild and sort ----

QString VIconDisplayView::DisplayText(const QString& name, const QString& suffix)
{
    if (name.contains("." + suffix, Qt::CaseSensitive))
        return name;
    return name + "." + suffix;
}

// Deletes every cell and builds the table anew from the library, or does nothing while no source
// data is set. The selection can survive only as paths, since the selected cells are deleted; they
// are collected first and matched against the new cells.
void VIconDisplayView::refreshData(bool keepSelection)
{
    if (!m_data)
        return;
    QStringList selectedPaths;
    if (keepSelection) {
        for (QTableWidgetItem* cell : selectedItems()) {
            const QString path = cell->data(Qt::UserRole).toString();
            if (!path.isEmpty())
                selectedPaths.append(path);
        }
    }
    // The cells are deleted below: nothing may keep pointing at them.
    m_dragList.clear();
    m_pressedItem = nullptr;
    clear();
    const int n = m_data->GetSourceDataItemsCount();
    const int c = qMax(1, Static_Num_CurColumnCount);
    setColumnCount(c);
    // Rounds up so that a part-filled last row counts: 7 items in 3 columns give (7 + 2) / 3 = 3
    // rows, and the loop below fills the 2 places left over with blank cells.
    setRowCount((n + c - 1) / c);
    m_shownItems.clear();
    applySectionSizes();

    QVector<QTableWidgetItem*> cells;
    QVector<QTableWidgetItem*> selected;
    for (int i = 0; i < rowCount() * c; ++i) {
        Fablecut::ISourceDataItem* source = i < n ? m_data->GetSourceDataItemByIndex(i) : nullptr;
        const QByteArray png = ThumbnailScaleCache::StoredPngOf(source);
        QTableWidgetItem* cell = png.isEmpty() ? new QTableWidgetItem(CellItemType) : new StoredThumbnailCell(png);
        // Each cell starts out blank and gets real flags only if its item is shown; sortCells,
        // cellsInOrder and the mouse code tell the two kinds apart by this.
        cell->setFlags(Qt::NoItemFlags);
        bool shown = false;
        if (source) {
            const int type = source->GetItemType();
            // The video display takes only items of type 0 and the audio display only those of
            // type 1; with another display type everything is shown.
            shown = !((m_type == MeDiasDisplayVideo && type != 0) || (m_type == MeDiasDisplayAudio && type != 1));
        }
        if (shown) {
            const QString path = source->GetSrcFileFullPath();
            const QString suffix = QFileInfo(QDir::toNativeSeparators(path)).suffix();
            const QString text = DisplayText(source->Name(), suffix);
            cell->setData(Qt::DisplayRole, text);
            // A stored thumbnail is decoded when its cell is drawn; this
            // stands for it if its bytes turn out damaged.
            const QImage* thumb = png.isEmpty() ? source->GetThumbnailData() : nullptr;
            const bool hasThumb = thumb && thumb->width() > 0 && thumb->height() > 0;
            // An item without a usable picture gets the audio thumbnail, whatever its type.
            cell->setData(Qt::DecorationRole, hasThumb ? *thumb : m_audioThumbnail);
            cell->setData(RolePath, path);
            // Has to follow the path, which showMissingState reads back from the cell.
            showMissingState(cell, text);
            cell->setData(RoleDuration, source->GetDuration().ToSeconds());
            cell->setData(RoleSize, source->GetSourceFileSize());
            cell->setData(RoleDate, source->LastModifiedDateTime().toString(kDateFormat));
            cell->setData(RoleSuffix, suffix);
            cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
            m_shownItems.append(cell);
        }
        cells.append(cell);
        if (shown && keepSelection && selectedPaths.contains(source->GetSrcFileFullPath()))
            selected.append(cell);
    }
    // A rebuild keeps the sort the panel shows; without one it is the library's order.
    if (m_sortMode != FMD_SortNone)
        sortCells(cells);
    for (int i = 0; i < cells.size(); ++i)
        setItem(i / c, i % c, cells[i]);
    // A cell can be selected only once it sits in the table, so this waits until all of them are
    // placed, which also lets the selection follow the items through the sort.
    for (QTableWidgetItem* cell : selected)
        cell->setSelected(true);
}

// Sorts only the cells with an item and puts the blank ones behind them, so that a sorted grid has
// its gaps at the end.
void VIconDisplayView::sortCells(QVector<QTableWidgetItem*>& cells)
{
    QVector<QTableWidgetItem*> filled;
    QVector<QTableWidgetItem*> blank;
    for (QTableWidgetItem* cell : cells)
        (cell->flags() == Qt::NoItemFlags ? blank : filled).append(cell);
    m_sorter->setFMD_SortModeType(m_sortMode, m_sortOrder);
    m_sorter->sortMediaResource(filled);
    cells = filled + blank;
}

void VIconDisplayView::setDataType(MeDiasSourceDisplayType type)
{
    m_type = type;
    refreshData(false);
}

// Reorders the existing cells instead of rebuilding. takeItem hands a cell over without deleting
// it, and all are taken out before the first is put back, because setItem would delete a cell
// still in its place. The key and order are remembered for later rebuilds.
void VIconDisplayView::setFMD_SortModeType(FMD_SortModeType type, Qt::SortOrder order)
{
    m_sortMode = type;
    m_sortOrder = order;
    m_shownItems.clear();
    const int c = qMax(1, columnCount());
    for (int r = 0; r < rowCount(); ++r)
        for (int col = 0; col < c; ++col)
            if (QTableWidgetItem* cell = takeItem(r, col))
                m_shownItems.append(cell);
    sortCells(m_shownItems);
    for (int k = 0; k < m_shownItems.size(); ++k)
        setItem(k / c, k % c, m_shownItems[k]);
}

int VIconDisplayView::getCurItemsCount() const
{
    return cellsInOrder().size();
}

// Lists the cells that show an item, row by row from the left; the blank fillers are left out, so
// the size of the result is the number of items shown.
QVector<QTableWidgetItem*> VIconDisplayView::cellsInOrder() const
{
    QVector<QTableWidgetItem*> cells;
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (QTableWidgetItem* cell = item(r, c); cell && cell->flags() != Qt::NoItemFlags)
                cells.append(cell);
    return cells;
}

// The path must use native separators, since the stored path is converted before the comparison.
// Returns null when no shown cell has it.
QTableWidgetItem* VIconDisplayView::getItemByFullPath(QString path) const
{
    for (QTableWidgetItem* cell : cellsInOrder())
        if (QDir::toNativeSeparators(cell->data(Qt::UserRole).toString()) == path)
            return cell;
    return nullptr;
}

// Compares with the path exactly as the cell stores it, without the separator conversion that
// getItemByFullPath does.
bool VIconDisplayView::isDelCurPlayingItem(const QString& path) const
{
    for (QTableWidgetItem* cell : selectedItems())
        if (cell->data(Qt::UserRole).toString() == path)
            return true;
    return false;
}

void VIconDisplayView::closeData()
{
    clearSelection();
}

// ---- Removal ----

void VIconDisplayView::removeItems(QList<QTableWidgetItem*> items)
{
    if (items.isEmpty())
        return;
    QStringList paths;
    int largestColumn = 0;
    int lastRow = 0;
    for (QTableWidgetItem* cell : items) {
        paths.append(cell->data(Qt::UserRole).toString());
        emit signal_MediasLib_DelSelected(paths);
        largestColumn = qMax(largestColumn, cell->column());
        lastRow = cell->row();
    }
    const int shown = cellsInOrder().size();
    clearSelection();
    refreshData(false);
    if (shown == items.size()) {
        if (rowCount() > 0)
            setCurrentCell(0, 0);
        return;
    }
    const int m = m_data ? m_data->GetSourceDataItemsCount() : 0;
    if (m > 0) {
        const int c = qMax(1, columnCount());
        // r is the number of items in a part-filled last row, 0 if that row is full. With 7 items
        // left in 3 columns r is 1; if the largest removed column was 2, that place is now blank,
        // so column r - 1 = 0 is taken. With 6 left and column 0 removed, the last column is taken
        // instead.
        const int r = m % c;
        int column = largestColumn;
        if (largestColumn == 0 && r == 0)
            column = c - 1;
        else if (r != 0 && r <= largestColumn)
            column = r - 1;
        // Limited to the last row that still holds an item, as the removal may have shortened the
        // grid.
        const int row = qMin((m - 1) / c, lastRow);
        setCurrentCell(row, column);
    }
    // The rebuild emptied the drag list; it is filled again with cells of the new table.
    m_dragList = selectedItems();
}

void VIconDisplayView::slot_removeSelectedItem()
{
    removeItems(selectedItems());
}

void VIconDisplayView::slot_mediasLibSelectedAll()
{
    if (cellsInOrder().isEmpty())
        return;
    selectAll();
    m_dragList = selectedItems();
}

void VIconDisplayView::slot_setMissingFiles(QStringList paths)
{
    // Replaces the earlier list as a whole, so a file that is back loses its mark. The list is
    // kept because rebuilt cells and a change of language need it again.
    m_missing = paths;
    for (QTableWidgetItem* cell : cellsInOrder())
        showMissingState(cell, cell->data(Qt::DisplayRole).toString());
}

// Sets both the flag and the tooltip, and so also clears them for a file that is present. The
// stored path is converted because the missing list uses native separators; a cell without a path
// never counts as missing.
void VIconDisplayView::showMissingState(QTableWidgetItem* cell, const QString& text) const
{
    const QString path = QDir::toNativeSeparators(cell->data(RolePath).toString());
    const bool missing = !path.isEmpty() && m_missing.contains(path);
    cell->setData(RoleMissing, missing);
    cell->setData(Qt::ToolTipRole, missing ? text + "\n" + tr("The file no longer exists: %1").arg(path) : text);
}

void VIconDisplayView::slot_removeThoseDonotExistMedias(QString prefix)
{
    // An empty prefix would name every item: it names none.
    if (prefix.isEmpty())
        return;
    // Collects first and removes afterwards, because the removal rebuilds the table and would
    // delete the cells being walked. The prefix has to use native separators, like the converted
    // paths.
    QList<QTableWidgetItem*> found;
    for (QTableWidgetItem* cell : cellsInOrder())
        if (QDir::toNativeSeparators(cell->data(Qt::UserRole).toString()).indexOf(prefix) == 0)
            found.append(cell);
    removeItems(found);
}

// ---- Commands ----

Fablecut::ISourceDataItem* VIconDisplayView::libraryItemOf(QTableWidgetItem* cell) const
{
    if (!cell || !m_data)
        return nullptr;
    const QString path = cell->data(Qt::UserRole).toString();
    return path.isEmpty() ? nullptr : m_data->GetSourceDataItemByFullPath(path);
}

void VIconDisplayView::slot_playCurrentItem()
{
    // Nobody is asked to play a path the library no longer holds.
    if (Fablecut::ISourceDataItem* item = libraryItemOf(currentItem()))
        emit signal_MediasLib_itemPlay(item);
}

void VIconDisplayView::slot_tblItemDoubleClicked(QTableWidgetItem* cell)
{
    if (Fablecut::ISourceDataItem* item = libraryItemOf(cell))
        emit signal_MediasLib_itemPlay(item);
}

void VIconDisplayView::slot_actionViewItemPath()
{
    // Works on the cell the menu was opened on, which showContextMenu stored. A rebuild in the
    // meantime sets it to null, and then nothing is opened.
    Fablecut::ISourceDataItem* item = libraryItemOf(m_pressedItem);
    if (!item)
        return;
    const QString folder = QFileInfo(item->GetSrcFileFullPath()).path();
    if (!folder.isEmpty())
        OpenFloderWithShell(folder, item->Name());
}

// ---- Drag payload ----

QMimeData* VIconDisplayView::mimeData(const QList<QTableWidgetItem*>) const
{
    QList<QTableWidgetItem*> list = m_dragList;
    if (list.isEmpty())
        return nullptr;
    list.removeAll(nullptr);
    QVector<quint32> entries(list.size(), 0);
    int k = 0;
    for (QTableWidgetItem* cell : list) {
        const QVariant path = cell->data(Qt::UserRole);
        if (!path.isValid())
            continue;
        Fablecut::ISourceDataItem* item = m_data ? m_data->GetSourceDataItemByFullPath(path.toString()) : nullptr;
        // A cell without a path takes no place, so the handles stay packed at the front: of three
        // cells whose second has no path, the entries are the first handle, the third handle and
        // 0. A path the library does not know also gives 0.
        entries[k++] = item ? MediasLibPayload::HandleOfPath(item->GetSrcFileFullPath()) : 0;
    }
    return MediasLibPayload::MakeMimeData(entries);
}

// ---- Mouse and keys ----

QRect VIconDisplayView::thumbnailZone(QTableWidgetItem* cell) const
{
    if (!cell || cell->flags() == Qt::NoItemFlags)
        return QRect();
    const QRect r = visualItemRect(cell);
    if (Static_Enum_ItemViewType == MediaItemViewSmall)
        return r.adjusted(10, 6, -12, -10);
    if (Static_Enum_ItemViewType == MediaItemViewLarge)
        return r.adjusted(18, 6, -18, -22);
    return r;
}

void VIconDisplayView::mousePressEvent(QMouseEvent* event)
{
    // The base class goes first so that selectedItems already reflects this press when the drag
    // list is taken from it.
    QTableWidget::mousePressEvent(event);
    Static_Pos_DragStart = event->pos();
    m_pressedItem = itemAt(event->pos());
    if (thumbnailZone(m_pressedItem).contains(event->pos())) {
        m_dragList = selectedItems();
        m_dragReady = true;
        return;
    }
    // Outside the thumbnail m_dragList still holds the earlier selection, so pressing the margin
    // of a cell in that list can drag it. A plain left press anywhere else clears the selection
    // and leaves m_dragReady false, which lets mouseMoveEvent draw a band.
    m_dragReady = !m_dragList.isEmpty();
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ControlModifier) &&
        (!m_pressedItem || m_pressedItem->flags() == Qt::NoItemFlags || !m_dragList.contains(m_pressedItem))) {
        clearSelection();
        m_dragReady = false;
        viewport()->update();
    }
}

void VIconDisplayView::mouseMoveEvent(QMouseEvent* event)
{
    QTableWidget::mouseMoveEvent(event);
    QToolTip::hideText();
    if (event->buttons() == Qt::LeftButton && !m_dragReady) {
        // The mouse may move up or left of the starting point; normalizing swaps the corners so
        // that the rectangle stays valid and intersects works.
        Static_Rect_DragSelected = QRect(Static_Pos_DragStart, event->pos()).normalized();
        for (int r = 0; r < rowCount(); ++r) {
            for (int c = 0; c < columnCount(); ++c) {
                QTableWidgetItem* cell = item(r, c);
                // Sets the state of every shown cell on each move, so a cell that the band no
                // longer touches is deselected again.
                if (cell && cell->flags() != Qt::NoItemFlags)
                    cell->setSelected(visualItemRect(cell).intersects(Static_Rect_DragSelected));
            }
        }
        update();
        viewport()->update();
    }
}

void VIconDisplayView::mouseReleaseEvent(QMouseEvent* event)
{
    QTableWidget::mouseReleaseEvent(event);
    QApplication::restoreOverrideCursor();
    Static_Pos_SelectedItem = event->pos();
    if (event->button() == Qt::RightButton) {
        showContextMenu(event->pos());
        return;
    }
    if (!(event->modifiers() & Qt::ControlModifier)) {
        QTableWidgetItem* cell = itemAt(event->pos());
        // Read before the band is cleared below. After a band the selection is already final, and
        // the cell under the mouse must not be added to it.
        const bool bandDrawn = Static_Rect_DragSelected.isValid();
        if (cell && !bandDrawn && cell->flags() != Qt::NoItemFlags)
            cell->setSelected(true);
        Static_Rect_DragSelected = QRect();
        Static_Pos_DragStart = QPoint();
        update();
        viewport()->update();
        m_dragReady = !selectedItems().isEmpty();
    }
    m_dragList = selectedItems();
    emit signal_LeftMouseReleseEvt();
}

// Only a left double click reaches the base class and through it itemDoubleClicked, so the other
// buttons do not start a play.
void VIconDisplayView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        QTableWidget::mouseDoubleClickEvent(event);
}

void VIconDisplayView::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_F10 && (event->modifiers() & ~Qt::KeypadModifier) == Qt::ShiftModifier) {
        // Shift+F10 asks for the menu as the Menu key does.
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, QPoint(), QCursor::pos(), event->modifiers());
        contextMenuEvent(&menu);
        return;
    }
    QTableWidget::keyPressEvent(event);
    // Delete is handled by its shortcut; Backspace has none and is handled here.
    if (hasFocus() && !selectedItems().isEmpty() && event->key() == Qt::Key_Backspace)
        slot_removeSelectedItem();
}

void VIconDisplayView::contextMenuEvent(QContextMenuEvent* event)
{
    // mouseReleaseEvent already shows the menu for the right button; opening it here as well would
    // show it twice.
    if (event->reason() != QContextMenuEvent::Keyboard) {
        // The right button opens the menu itself.
        QTableWidget::contextMenuEvent(event);
        return;
    }
    event->accept();
    QTableWidgetItem* cell = currentItem();
    // The menu belongs to the current cell if that is selected, otherwise to the first selected
    // one.
    if (!cell || cell->flags() == Qt::NoItemFlags || !cell->isSelected()) {
        const QList<QTableWidgetItem*> selected = selectedItems();
        cell = selected.isEmpty() ? nullptr : selected.first();
    }
    QPoint pos = viewport()->rect().center();
    if (cell) {
        // Scrolling comes first because the cell's rectangle depends on the scroll position, and
        // showContextMenu finds the cell again from the point passed to it.
        scrollToItem(cell);
        pos = visualItemRect(cell).center();
    }
    showContextMenu(pos);
}

void VIconDisplayView::showContextMenu(const QPoint& pos)
{
    m_pressedItem = itemAt(pos);
    if (m_pressedItem && m_pressedItem->flags() == Qt::NoItemFlags)
        m_pressedItem = nullptr;
    if (m_pressedItem)
        m_pressedItem->setSelected(true);
    const bool onItem = m_pressedItem != nullptr;
    m_actPlay->setEnabled(onItem);
    m_actFindTarget->setEnabled(onItem);
    m_actDelete->setEnabled(onItem);
    // popup returns at once instead of waiting for a choice, so the two lines after the count
    // still change the open menu. Opened on an item while two are selected, it offers Delete but
    // neither Play nor Find Target.
    m_menu->popup(viewport()->mapToGlobal(pos));
    const bool single = selectedItems().size() == 1;
    m_actPlay->setEnabled(single);
    m_actFindTarget->setEnabled(single);
}

void VIconDisplayView::prepareShownThumbnails()
{
    // rowAt gives -1 where there is no row: at the top this means an empty table, at the bottom
    // that the rows end above the lower edge, in which case the last row is used.
    const int first = rowAt(0);
    if (first < 0)
        return;
    const int last = rowAt(viewport()->height() - 1);
    QVector<QPair<QModelIndex, QRect>> shown;
    for (int row = first; row <= (last < 0 ? rowCount() - 1 : last); ++row)
        for (int column = 0; column < columnCount(); ++column)
            if (QTableWidgetItem* cell = item(row, column); cell && cell->flags() != Qt::NoItemFlags)
                shown.append({indexFromItem(cell), m_delegate->thumbnailRect(visualItemRect(cell))});
    // Each index goes along with the rectangle its picture will fill, so only cells in the visible
    // rows are prepared.
    ThumbnailScaleCache::PrepareItems(shown);
}

void VIconDisplayView::paintEvent(QPaintEvent* event)
{
    // The pictures scrolled into view are decoded together before the
    // cells draw them one by one.
    prepareShownThumbnails();
    QTableWidget::paintEvent(event);
    // Drawn after the base class so that the band lies on top of the cells.
    if (Static_Rect_DragSelected.isValid()) {
        QPainter painter(viewport());
        painter.setPen(COLOR_VALUE_SELECT_DRAGING_BORDER);
        painter.setBrush(COLOR_VALUE_SELECT_DRAGING_PADDING);
        painter.drawRect(Static_Rect_DragSelected);
    }
}

// ---- Drops ----

void VIconDisplayView::dragEnterEvent(QDragEnterEvent* event)
{
    // Accepted whatever the drag carries, here and in dragMoveEvent, since Qt delivers a drop only
    // after an accepted move; dropEvent does the sorting out.
    event->acceptProposedAction();
}

void VIconDisplayView::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void VIconDisplayView::dropEvent(QDropEvent* event)
{
    QStringList paths;
    if (event->mimeData()->hasUrls())
        for (const QUrl& url : event->mimeData()->urls())
            if (url.isLocalFile())
                paths.append(url.toLocalFile());
    event->acceptProposedAction();
    if (!paths.isEmpty())
        emit signal_MediasLib_dragTaskList(paths);
}
