/*
 * Presents the media library as rows under an invisible root and maps each row's node back to its
 * library item. refreshTheModel() rebuilds the nodes from the library, filtered by display type
 * and sorted, so node pointers and indexes do not survive it; a rename and a change of type both
 * go through it. The selection is handed in from outside and kept as persistent indexes, and the
 * drag payload is built from it. Model indexes carry the node pointer, which the other methods
 * read back.
 */
#include "fmdmediatreemodel.h"

#include "ProjectData/csourcedata.h"
#include "ProjectData/isourcedataitem.h"
#include "mediaslibmimetype.h"
#include "thumbnailscalecache.h"
#include "utility/shownlocale.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMimeData>
#include <QRegularExpression>
#include <QSize>

FMDMediaTreeModel::FMDMediaTreeModel(QObject* parent)
    : QAbstractItemModel(parent), m_sorter(new MediaSourceLibSort(this))
{}

FMDMediaTreeModel::~FMDMediaTreeModel()
{
    // Takes the nodes along with it; the library items in m_itemMap are only referred to and stay
    // alive.
    delete m_root;
}

void FMDMediaTreeModel::setDataType(MeDiasSourceDisplayType type)
{
    m_type = type;
    // The filter is applied only while rebuilding, so a new type needs a full refresh.
    refreshTheModel();
}

void FMDMediaTreeModel::clear()
{
    beginResetModel();
    delete m_root;
    // A null root is a valid empty state: rowCount() gives 0 and index() gives invalid indexes
    // until a refresh or insertRows() makes a new root.
    m_root = nullptr;
    m_itemMap.clear();
    endResetModel();
}

void FMDMediaTreeModel::refreshTheModel()
{
    // One reset around deleting and rebuilding: views never see the old
    // nodes after they are gone.
    beginResetModel();
    delete m_root;
    m_root = nullptr;
    m_itemMap.clear();
    m_root = new FMDMediaItem(false, nullptr);
    const std::vector<Fablecut::ISourceDataItem*> items =
        m_data ? m_data->GetSourceDataItems() : std::vector<Fablecut::ISourceDataItem*>();
    for (Fablecut::ISourceDataItem* item : items) {
        if (!item)
            continue;
        // The video filter passes only type 0 and the audio filter only type 1; under another
        // display type items of all types pass.
        const int type = item->GetItemType();
        if ((m_type == MeDiasDisplayVideo && type != 0) || (m_type == MeDiasDisplayAudio && type != 1))
            continue;
        auto* node = new FMDMediaItem(false, m_root);
        node->name = item->Name();
        node->fullPath = item->GetSrcFileFullPath();
        node->fileSize = item->GetSourceFileSize();
        node->typeText = QFileInfo(node->fullPath).suffix();
        node->modified = item->LastModifiedDateTime();
        // Largest unit first and zero-padded, so comparing the texts as strings puts them in time
        // order.
        node->dateText = node->modified.toString("yyyy/MM/dd hh:mm:ss");
        node->setDuration(item->GetDuration());
        node->thumbnailPng = ThumbnailScaleCache::StoredPngOf(item);
        // The item's own picture is asked for only when there are no stored bytes. With stored
        // bytes the node gets m_musicThumbnail, which thumbnailOf() falls back on if they do not
        // decode.
        const QImage* thumb = node->thumbnailPng.isEmpty() ? item->GetThumbnailData() : nullptr;
        node->thumbnail = thumb && !thumb->isNull() ? *thumb : m_musicThumbnail;
        m_itemMap.insert(node, item);
    }
    // Sorted before the reset ends, so views read the final order at once.
    sortChildren();
    endResetModel();
}

// An invalid index, or one from another model, yields the root rather than null; the result is
// null only when there is no root.
FMDMediaItem* FMDMediaTreeModel::itemForIndex(const QModelIndex& index) const
{
    if (index.isValid() && index.model() == this) {
        if (auto* node = static_cast<FMDMediaItem*>(index.internalPointer()))
            return node;
    }
    return m_root;
}

FMDMediaItem* FMDMediaTreeModel::nodeOfParent(const QModelIndex& parent) const
{
    return parent.isValid() ? itemForIndex(parent) : m_root;
}

// Persistent indexes follow inserted and removed rows, but a model reset makes them invalid. After
// a refresh or a sort the selection is therefore empty until it is set again.
void FMDMediaTreeModel::setSelectedModels(QList<QModelIndex> indexes)
{
    m_selected.clear();
    for (const QModelIndex& index : indexes)
        m_selected.append(QPersistentModelIndex(index));
}

QList<QModelIndex> FMDMediaTreeModel::getSelectedModels() const
{
    QList<QModelIndex> list;
    // Skips entries whose rows were removed or whose model was reset since the selection was
    // stored.
    for (const QPersistentModelIndex& index : m_selected)
        if (index.isValid())
            list.append(index);
    return list;
}

// Lists the top-level rows by their first column, in the order shown.
QList<QModelIndex> FMDMediaTreeModel::getCurModels() const
{
    QList<QModelIndex> list;
    for (int row = 0; row < rowCount(); ++row)
        list.append(index(row, 0));
    return list;
}

// ---- Structure ----

QModelIndex FMDMediaTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    // Only column 0 can have children, the usual rule for tree models; rowCount() and
    // columnCount() keep to it as well.
    if (!m_root || row < 0 || column < 0 || column >= ColumnCount || (parent.isValid() && parent.column() != 0))
        return QModelIndex();
    FMDMediaItem* node = nodeOfParent(parent);
    if (!node || row >= node->children().size())
        return QModelIndex();
    // The stored pointer is what data(), setData() and parent() cast back, so an index must not be
    // used after its node is deleted.
    return createIndex(row, column, node->children().at(row));
}

QModelIndex FMDMediaTreeModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return QModelIndex();
    auto* node = static_cast<FMDMediaItem*>(child.internalPointer());
    FMDMediaItem* up = node ? node->parent() : nullptr;
    // A top-level row hangs from the invisible root, which has no index of its own, so its parent
    // is the invalid index.
    if (!up || up == m_root || !up->parent())
        return QModelIndex();
    // The row is the parent's place among its own siblings, not the child's; the column is 0 to
    // match index().
    return createIndex(up->parent()->rowOfChild(up), 0, up);
}

int FMDMediaTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    FMDMediaItem* node = nodeOfParent(parent);
    return node ? node->children().size() : 0;
}

int FMDMediaTreeModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() && parent.column() != 0 ? 0 : ColumnCount;
}

// ---- Data ----

QString FMDMediaTreeModel::shownDate(const FMDMediaItem* node)
{
    // Without a valid date the row shows dateText, which for a node from insertRows() is its
    // default text.
    return node->modified.isValid() ? ShownDateTime(node->modified) : node->dateText;
}

QString FMDMediaTreeModel::toolTipOf(const FMDMediaItem* node) const
{
    QStringList lines{
        QCoreApplication::translate("FMDMediaTreeModel", "Name: ", "名称：") + node->name,
        QCoreApplication::translate("FMDMediaTreeModel", "Type: ", "类型：") + node->typeText,
        QCoreApplication::translate("FMDMediaTreeModel", "Size: ", "大小：") + node->getSizeString(),
        QCoreApplication::translate("FMDMediaTreeModel", "Duration: ", "时长：") + node->durationText,
        QCoreApplication::translate("FMDMediaTreeModel", "Date: ", "日期：") + shownDate(node),
    };
    if (isMissing(node))
        lines << tr("The file no longer exists: %1").arg(QDir::toNativeSeparators(node->fullPath));
    return lines.join("\n");
}

QImage FMDMediaTreeModel::thumbnailOf(const FMDMediaItem* node)
{
    // Damaged stored bytes show what an item without a picture shows.
    const QImage stored = ThumbnailScaleCache::DecodePng(node->thumbnailPng);
    return stored.isNull() ? node->thumbnail : stored;
}

bool FMDMediaTreeModel::isMissing(const FMDMediaItem* node) const
{
    // The set holds the paths as setMissingFiles() got them, so they must use native separators to
    // match here. A node without a path never counts as missing.
    return node && !node->fullPath.isEmpty() && m_missing.contains(QDir::toNativeSeparators(node->fullPath));
}

void FMDMediaTreeModel::setMissingFiles(const QStringList& paths)
{
    const QSet<QString> missing(paths.begin(), paths.end());
    // Compared as sets, so a list in another order or with duplicates is no change and causes no
    // repaint.
    if (missing == m_missing)
        return;
    m_missing = missing;
    const int rows = rowCount(QModelIndex());
    // Names just the two roles that depend on the set, so views need not fetch the other data
    // again.
    if (rows > 0)
        emit dataChanged(index(0, 0), index(rows - 1, ColumnCount - 1), {MissingRole, Qt::ToolTipRole});
}

QVariant FMDMediaTreeModel::data(const QModelIndex& index, int role) const
{
    // This column check also keeps the widths[column] lookup below within its array.
    if (!m_root || !index.isValid() || index.column() >= ColumnCount)
        return QVariant();
    auto* node = static_cast<FMDMediaItem*>(index.internalPointer());
    if (!node)
        return QVariant();
    const int column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        switch (column) {
        case ColumnName: return node->name;
        case ColumnDuration: return node->durationText;
        case ColumnSize: return node->getSizeString();
        case ColumnDate: return shownDate(node);
        case ColumnType: return node->typeText;
        }
        return QVariant();
    case Qt::DecorationRole: return column == ColumnName ? QVariant(thumbnailOf(node)) : QVariant();
    // Hands over the undecoded bytes, so a caller can do the decoding itself instead of asking for
    // DecorationRole.
    case ThumbnailScaleCache::StoredPngRole:
        return column == ColumnName && !node->thumbnailPng.isEmpty() ? QVariant(node->thumbnailPng) : QVariant();
    case Qt::ToolTipRole: return toolTipOf(node);
    case Qt::TextAlignmentRole:
        return column == ColumnName ? int(Qt::AlignLeft | Qt::AlignVCenter) : int(Qt::AlignHCenter | Qt::AlignVCenter);
    case Qt::SizeHintRole: {
        const int widths[ColumnCount] = {m_nameWidth, m_durationWidth, m_sizeWidth, m_dateWidth, m_typeWidth};
        return QSize(widths[column], m_sectionHeight);
    }
    case ThumbnailBorderRole: return m_thumbnailBorder;
    case FullPathRole: return node->fullPath;
    case MissingRole: return isMissing(node);
    }
    return QVariant();
}

// Does not rename anything itself: it emits the request and then rebuilds from the library. The
// new name shows only if the receiver has changed the library by the time the signal returns, so
// it has to run synchronously. True means the request was sent, not that the rename succeeded.
bool FMDMediaTreeModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || index.column() != ColumnName || role != Qt::EditRole || !m_root)
        return false;
    auto* node = static_cast<FMDMediaItem*>(index.internalPointer());
    if (!node)
        return false;
    const QString newName = value.toString();
    // Closing the editor without a change ends here and sends no request.
    if (newName.isEmpty() || newName == node->name)
        return false;
    static const QRegularExpression forbidden("[?:/]");
    if (forbidden.match(newName).hasMatch())
        return false;
    // Nodes made by insertRows() have no library item and cannot be renamed.
    Fablecut::ISourceDataItem* item = m_itemMap.value(node, nullptr);
    if (!item)
        return false;
    emit signal_MediasDetails_RenameSelectedItem(newName, item->GetSrcFileFullPath());
    // Deletes the nodes, so neither node nor index may be used after this call.
    refreshTheModel();
    return true;
}

QVariant FMDMediaTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return QVariant();
    switch (role) {
    case Qt::SizeHintRole: return QSize(0, m_headerHeight);
    case Qt::TextAlignmentRole: return int(Qt::AlignHCenter | Qt::AlignVCenter);
    case Qt::DisplayRole:
        switch (section) {
        case ColumnName: return QCoreApplication::translate("FMDMediaTreeModel", "Name", "名称");
        case ColumnDuration: return QCoreApplication::translate("FMDMediaTreeModel", "Duration", "持续时间");
        case ColumnSize: return QCoreApplication::translate("FMDMediaTreeModel", "Size", "大小");
        case ColumnDate: return QCoreApplication::translate("FMDMediaTreeModel", "Date", "日期");
        case ColumnType: return QCoreApplication::translate("FMDMediaTreeModel", "Type", "类型");
        }
        return QVariant();
    }
    return QVariant();
}

bool FMDMediaTreeModel::setHeaderData(int, Qt::Orientation, const QVariant&, int)
{
    return true;
}

Qt::ItemFlags FMDMediaTreeModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Editing and dragging work from the name column alone; the other columns can just be
    // selected.
    if (index.column() == ColumnName)
        return Qt::ItemIsSelectable | Qt::ItemIsEditable | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
               Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

void FMDMediaTreeModel::sort(int column, Qt::SortOrder order)
{
    if (column >= ColumnCount)
        return;
    // No column: later rebuilds keep the library's order.
    m_sortColumn = column < 0 ? -1 : column;
    if (m_sortColumn < 0)
        return;
    m_sortOrder = order;
    // The column and order are already stored, so a list with fewer than two rows skips the reset
    // but is sorted by them after a later refresh.
    if (!m_root || m_root->children().size() < 2)
        return;
    beginResetModel();
    sortChildren();
    endResetModel();
}

void FMDMediaTreeModel::sortChildren()
{
    if (m_sortColumn < 0 || !m_root || m_root->children().size() < 2)
        return;
    // Sort modes run one ahead of the columns, column 0 giving mode 1, so the two enums must keep
    // the same order.
    m_sorter->setFMD_SortModeType(static_cast<FMD_SortModeType>(m_sortColumn + 1), m_sortOrder);
    // Reorders the list of pointers and leaves the nodes where they are, so the keys of m_itemMap
    // stay valid.
    m_sorter->sortMediaResource(m_root->children());
}

// ---- Drag payload ----

QStringList FMDMediaTreeModel::mimeTypes() const
{
    return {STR_MediasLibMimeType};
}

// The payload comes from the stored selection; the indexes passed in only decide whether there is
// one. Null tells the view not to start a drag.
QMimeData* FMDMediaTreeModel::mimeData(const QModelIndexList& indexes) const
{
    const QList<QModelIndex> selected = getSelectedModels();
    if (selected.isEmpty() || indexes.isEmpty() || !itemForIndex(indexes.first()))
        return nullptr;
    // One entry per selected index, in selection order; an index without a library item keeps 0,
    // so the positions still match.
    QVector<quint32> entries(selected.size(), 0);
    for (int i = 0; i < selected.size(); ++i) {
        Fablecut::ISourceDataItem* item = m_itemMap.value(itemForIndex(selected[i]), nullptr);
        if (item)
            entries[i] = MediasLibPayload::HandleOfPath(item->GetSrcFileFullPath());
    }
    return MediasLibPayload::MakeMimeData(entries);
}

// ---- Row changes ----

bool FMDMediaTreeModel::insertRows(int row, int count, const QModelIndex& parent)
{
    // Lets rows be inserted after clear(), which leaves no root.
    if (!m_root)
        m_root = new FMDMediaItem(false, nullptr);
    FMDMediaItem* node = nodeOfParent(parent);
    if (!node || count < 1 || row < 0 || row > node->children().size())
        return false;
    // Both ends are inclusive: three rows inserted at 2 are announced as 2 to 4.
    beginInsertRows(parent, row, row + count - 1);
    // Blank nodes without library items; the next refresh drops them.
    for (int i = 0; i < count; ++i)
        node->insertChild(row, new FMDMediaItem(false, nullptr));
    endInsertRows();
    return true;
}

// Must run while the subtree is still alive, since it walks the children. An entry left behind
// would keep a dead pointer as its key, which a new node at the same address could match.
void FMDMediaTreeModel::forgetSubtree(FMDMediaItem* node)
{
    m_itemMap.remove(node);
    for (FMDMediaItem* child : node->children())
        forgetSubtree(child);
}

bool FMDMediaTreeModel::removeRows(int row, int count, const QModelIndex& parent)
{
    if (!m_root)
        return false;
    FMDMediaItem* node = nodeOfParent(parent);
    if (!node || count < 1 || row < 0 || row + count > node->children().size())
        return false;
    beginRemoveRows(parent, row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        // Always takes at the same row, because the rows after it move up by one each time.
        FMDMediaItem* child = node->takeChild(row);
        forgetSubtree(child);
        delete child;
    }
    endRemoveRows();
    return true;
}

QModelIndex FMDMediaTreeModel::moveItem(FMDMediaItem* parent, int from, int to)
{
    if (!parent || from < 0 || to < 0 || from >= parent->children().size() || to >= parent->children().size())
        return QModelIndex();
    // A swap equals a move only for neighbours, which is what moveUp() and moveDown() pass; with
    // rows further apart, those between would keep their places.
    parent->children().swapItemsAt(from, to);
    const QModelIndex parentIndex = parent == m_root || !parent->parent()
                                        ? QModelIndex()
                                        : createIndex(parent->parent()->rowOfChild(parent), 0, parent);
    // The changed range runs from the upper to the lower of the two rows, as
    // item models require.
    emit dataChanged(index(qMin(from, to), 0, parentIndex), index(qMax(from, to), 0, parentIndex));
    return index(to, 0, parentIndex);
}

// Returns the index of the row's new place, or the given index unchanged when the row cannot move,
// as for the top row.
QModelIndex FMDMediaTreeModel::moveUp(const QModelIndex& index)
{
    if (!index.isValid() || index.row() < 1)
        return index;
    FMDMediaItem* node = itemForIndex(index);
    if (!node || !node->parent())
        return index;
    return moveItem(node->parent(), index.row(), index.row() - 1);
}

QModelIndex FMDMediaTreeModel::moveDown(const QModelIndex& index)
{
    if (!index.isValid())
        return index;
    FMDMediaItem* node = itemForIndex(index);
    if (!node || !node->parent() || index.row() + 1 >= node->parent()->children().size())
        return index;
    return moveItem(node->parent(), index.row(), index.row() + 1);
}

// Reports the node's row in all columns and then does the same for each ancestor below the root.
// Null or the root itself reports nothing.
void FMDMediaTreeModel::announceItemChanged(FMDMediaItem* node)
{
    while (node && node != m_root && node->parent()) {
        FMDMediaItem* up = node->parent();
        const int row = up->rowOfChild(node);
        const QModelIndex parentIndex =
            up == m_root || !up->parent() ? QModelIndex() : createIndex(up->parent()->rowOfChild(up), 0, up);
        emit dataChanged(index(row, 0, parentIndex), index(row, ColumnCount - 1, parentIndex));
        node = up;
    }
}

QStringList FMDMediaTreeModel::pathForIndex(const QModelIndex& start) const
{
    QStringList path;
    // Climbs from the row to the top, so prepending leaves the names in top-down order.
    for (QModelIndex index = start; index.isValid(); index = index.parent())
        path.prepend(index.data(Qt::DisplayRole).toString());
    return path;
}

QModelIndex FMDMediaTreeModel::indexForPath(const QStringList& path) const
{
    return indexForPath(QModelIndex(), path);
}

// Matches one path element per level against FullPathRole and searches below a match for the rest.
// If that fails it goes on to the next row, since several siblings may share a path.
QModelIndex FMDMediaTreeModel::indexForPath(const QModelIndex& parent, const QStringList& path) const
{
    if (path.isEmpty())
        return QModelIndex();
    for (int row = 0; row < rowCount(parent); ++row) {
        const QModelIndex at = index(row, 0, parent);
        if (at.data(FullPathRole).toString() != path.first())
            continue;
        if (path.size() == 1)
            return at;
        const QModelIndex deeper = indexForPath(at, path.mid(1));
        if (deeper.isValid())
            return deeper;
    }
    return QModelIndex();
}
