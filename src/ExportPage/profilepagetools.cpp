/*
 * Fills and paints the grids of profile categories, and loads, names and releases the profiles
 * behind them. A grid cell carries its category's id under Qt::UserRole, with -1 for a filler;
 * naming, finding and activating a category go by that id, not by cell position. Filling places
 * the cells first and then names them through the view's model, which lets the same naming step
 * run again on a grid that is already filled. Profiles are reached through the links the manager
 * holds, and a null profile means that none could be loaded.
 */
#include "profilepagetools.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "CBaseException.h"
#include "IProfile.h"
#include "ProfileManager/ProfileNodeManager.h"
#include "ProfileManager/profileConfig.h"
#include "dialogs/VRichMessageBox.h"
#include "vprofileparambase.h"
#include "Basilvo/Basilvo.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTableWidget>

#include <algorithm>
#include <cstdlib>

namespace ProfilePageTools {

namespace {

// Paints the icon and a ring for selection or hover, without calling the base class, so no style
// background, focus frame or text appears. A cell without an icon, such as a filler, stays blank
// and gets no ring.
class CCategoryCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QPixmap icon = index.data(Qt::DecorationRole).value<QPixmap>();
        // Keeps room for the ring. An 80 x 56 cell leaves 72 x 48; a cell under 9 pixels either
        // way leaves no valid room and is not drawn.
        const QRect room = option.rect.adjusted(kRing, kRing, -kRing, -kRing);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        QRect place;
        if (!icon.isNull() && room.isValid()) {
            // Shrinks to fit but does not enlarge: in a 72 x 48 room a 64 x 64 icon becomes 48 x
            // 48, and a 32 x 32 one keeps its size.
            const QSize shown = icon.size().scaled(room.size(), Qt::KeepAspectRatio).boundedTo(icon.size());
            place = QRect(QPoint(0, 0), shown);
            place.moveCenter(room.center());
            painter->drawPixmap(place, icon);
        }
        if (!place.isNull() && (option.state & QStyle::State_Selected)) {
            painter->setPen(QPen(QColor(0x7c, 0xbc, 0xff), 2));
            painter->setBrush(Qt::NoBrush);
            // The outline lies 2 pixels out and half of its 2-pixel pen adds 1, so it reaches 3
            // pixels beyond the icon, inside the margin of kRing.
            painter->drawRoundedRect(QRectF(place).adjusted(-2, -2, 2, 2), 6, 6);
        } else if (!place.isNull() && (option.state & QStyle::State_MouseOver)) {
            painter->setPen(QPen(QColor(0x98, 0xa1, 0xac), 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRoundedRect(QRectF(place).adjusted(-1.5, -1.5, 1.5, 1.5), 6, 6);
        }
        painter->restore();
    }

private:
    static constexpr int kRing = 4;
};

// Category tiles are drawn on a 64-pixel square; the name goes under the
// glyph, as the format tiles carry theirs.
constexpr int kTile = 64;

QFont TileFont(int pixels, bool bold)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(bold);
    font.setPixelSize(pixels);
    return font;
}

// Takes off one pixel at a time and stops at 7, so a very long text can still be wider than asked.
// The font must be sized in pixels: with a point size pixelSize() is -1 and nothing shrinks.
void FitFont(QFont& font, const QString& text, int width)
{
    while (font.pixelSize() > 7 && QFontMetrics(font).horizontalAdvance(text) > width)
        font.setPixelSize(font.pixelSize() - 1);
}

const QChar kSoftHyphen(0x00AD);

// The name on one line when it fits, else in two where the halves are most
// even: between words, after a hyphen, or at a soft hyphen (which then
// shows as a hyphen), as a language file marks a long word's joint.
QStringList NameLines(const QString& name)
{
    const QFontMetrics metrics(TileFont(11, true));
    QString whole = name;
    whole.remove(kSoftHyphen);
    // The result has two entries in every case, the second empty for a single line, so NamedTile
    // can index both.
    QStringList best{whole, QString()};
    if (metrics.horizontalAdvance(whole) <= kTile - 8)
        return best;
    // Larger than a real difference in width, so the first possible break is taken. A long name
    // with no break stays whole, and FitFont shrinks it.
    int bestGap = 1 << 30;
    // The bounds leave at least one character on either side of a break.
    for (int i = 1; i + 1 < name.size(); ++i) {
        QString first, second;
        // A space or soft hyphen at i is dropped from both halves, while a real hyphen stays with
        // the first: "Full-Screen" breaks at i = 5 into "Full-" and "Screen".
        if (name[i] == ' ' || name[i] == kSoftHyphen) {
            first = name.left(i) + (name[i] == kSoftHyphen ? QStringLiteral("-") : QString());
            second = name.mid(i + 1);
        } else if (name[i - 1] == '-') {
            first = name.left(i);
            second = name.mid(i);
        } else {
            continue;
        }
        // Soft hyphens at the places not chosen must not reach the measured or drawn text.
        first.remove(kSoftHyphen);
        second.remove(kSoftHyphen);
        const int gap =
            std::abs(metrics.horizontalAdvance(first.trimmed()) - metrics.horizontalAdvance(second.trimmed()));
        if (gap < bestGap) {
            bestGap = gap;
            best = QStringList{first.trimmed(), second.trimmed()};
        }
    }
    return best;
}

// Draws the name onto a copy, so the tile passed in stays unnamed and can be used again for
// another language. The tile must not be null; CategoryIcon checks that.
QPixmap NamedTile(const QPixmap& tile, const QString& name)
{
    QPixmap named = tile.copy();
    QPainter p(&named);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QSizeF size = named.size() / named.devicePixelRatioF();
    // Lets the text be placed in 64-unit coordinates whatever the tile's size: a 128-pixel tile at
    // ratio 1 is scaled by 2, at ratio 2 by 1.
    p.scale(size.width() / kTile, size.height() / kTile);
    const QStringList lines = NameLines(name);
    QFont first = TileFont(13, true);
    FitFont(first, lines[0], kTile - 8);
    p.setFont(first);
    p.setPen(Qt::white);
    p.drawText(QRectF(3, 24, kTile - 6, 18), Qt::AlignCenter, lines[0]);
    if (!lines[1].isEmpty()) {
        QFont second = TileFont(11, false);
        FitFont(second, lines[1], kTile - 8);
        p.setFont(second);
        p.drawText(QRectF(3, 42, kTile - 6, 16), Qt::AlignCenter, lines[1]);
    }
    return named;
}

// The format categories' tiles name their formats ("MP4", "H.264"): the
// same in every language, drawn with the icon.
constexpr int kFormatCategory = 2;

// A category's name as the shown language's file gives it, soft hyphens
// included.
QString TranslatedName(const CatData* pCat)
{
    // The stored name is the lookup key; translate() returns it unchanged when the language has no
    // entry for it.
    return QCoreApplication::translate("ProfileCatalogue", pCat->name.toUtf8().constData());
}

} // namespace

// The name as plain text for tooltips and screen readers. Soft hyphens matter just to the line
// breaks on a tile, so they are removed here.
QString CategoryName(const CatData* pCat)
{
    if (!pCat)
        return QString();
    return TranslatedName(pCat).remove(kSoftHyphen);
}

// Sets icon, tooltip and accessible text on the cells whose id is in cats and leaves the others
// alone. Icons are drawn afresh from the unnamed tile, so a repeated call replaces the old name
// instead of drawing over it.
void NameCategoryCells(QAbstractItemView* view, ProfileNodeManager* pMgr, const QList<CatData*>& cats)
{
    QAbstractItemModel* model = view ? view->model() : nullptr;
    if (!model)
        return;
    for (int r = 0; r < model->rowCount(); ++r)
        for (int c = 0; c < model->columnCount(); ++c) {
            const QModelIndex cell = model->index(r, c);
            const int id = cell.data(Qt::UserRole).toInt();
            const auto cat = std::find_if(cats.begin(), cats.end(), [id](CatData* d) { return d && d->id == id; });
            // Tested before the iterator is dereferenced; it skips fillers and ids that are not in
            // the list.
            if (id == -1 || cat == cats.end())
                continue;
            const QString name = CategoryName(*cat);
            model->setData(cell, CategoryIcon(pMgr, *cat), Qt::DecorationRole);
            // The picture alone names nothing to a screen reader.
            model->setData(cell, name, Qt::ToolTipRole);
            model->setData(cell, name, Qt::AccessibleTextRole);
        }
}

void PaintCategoryCellsPlainly(QTableWidget* grid)
{
    // The view does not own its delegate; the grid as parent deletes it.
    grid->setItemDelegate(new CCategoryCellDelegate(grid));
    grid->setMouseTracking(true);
}

QPixmap CategoryIcon(ProfileNodeManager* pMgr, CatData* pCat)
{
    QVariant value;
    pMgr->getProfileConfig()->ondataFromCatNode(value, QVariant(pCat->id), pCat);
    const QPixmap* cached = PixmapFromIconValue(value);
    if (!cached || cached->isNull())
        return QPixmap();
    // These tiles already carry their text, so no name is drawn over it.
    if (pCat->type == kFormatCategory)
        return *cached;
    return NamedTile(*cached, TranslatedName(pCat));
}

// Puts the categories of one type into rows of four and returns the row count. The grid must
// already have its four columns, since just the rows are set here. Matches are appended to cats,
// which is not cleared first.
int FillCategoryGrid(QTableWidget* grid, ProfileNodeManager* pMgr, int type, QList<CatData*>& cats)
{
    QList<QTableWidgetItem*> cells;
    for (CatData* cat : pMgr->getCatNode()->GetList()) {
        if (!cat || cat->type != type)
            continue;
        auto* cell = new QTableWidgetItem;
        cell->setData(Qt::UserRole, unsigned(cat->id));
        cell->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
        cells << cell;
        cats << cat;
    }
    const int n = cells.size();
    // Rounds up with a minimum of two: 9 categories give (9 + 3) / 4 = 3 rows, and 3 categories
    // give 1, raised to 2. Every collected cell therefore finds a place below.
    const int rows = std::max(2, (n + 3) / 4);
    grid->setRowCount(rows);
    // Two rows show at once; the arrows scroll through the rest.
    grid->setFixedHeight(2 * grid->verticalHeader()->defaultSectionSize());
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < 4; ++c) {
            const int index = 4 * r + c;
            QTableWidgetItem* cell = index < n ? cells[index] : nullptr;
            if (!cell) {
                cell = new QTableWidgetItem;
                // The id -1 and the missing flags mark a filler: it cannot be selected, and naming
                // passes over it.
                cell->setData(Qt::UserRole, -1);
                cell->setFlags(Qt::NoItemFlags);
            }
            // The table takes ownership of the cell and deletes the one that was there.
            grid->setItem(r, c, cell);
        }
    }
    // Has to follow the placing, because it reads the ids back through the grid's model.
    NameCategoryCells(grid, pMgr, cats);
    return rows;
}

void SelectFirstCell(QTableWidget* grid)
{
    QTableWidgetItem* first = grid->item(0, 0);
    // With no categories the first cell is a filler, and nothing gets selected.
    if (!first || !(first->flags() & Qt::ItemIsSelectable))
        return;
    // NoUpdate moves the current cell without touching the selection, which is then changed just
    // when needed, so an already selected cell causes no further selection signal.
    grid->setCurrentItem(first, QItemSelectionModel::NoUpdate);
    if (!first->isSelected())
        first->setSelected(true);
}

void ReportSaveFailure(QWidget* page)
{
    // The reason is read from the exception object at the time of the call, not handed in by the
    // caller.
    const QString reason = QString::fromUtf8(GetQuentaException()->GetExceptionMsg());
    ExecPromptMessageBox(
        QCoreApplication::translate("VProfileMgrPageWidget", "The profile settings could not be kept: %1").arg(reason),
        QDialogButtonBox::Ok, QMessageBox::Warning);
    Q_UNUSED(page);
}

// Returns the first match row by row, or null. Asking for -1 finds the first filler, if there is
// one.
QTableWidgetItem* FindCategoryCell(QTableWidget* grid, int id)
{
    for (int r = 0; r < grid->rowCount(); ++r)
        for (int c = 0; c < grid->columnCount(); ++c) {
            QTableWidgetItem* cell = grid->item(r, c);
            if (cell && cell->data(Qt::UserRole).toInt() == id)
                return cell;
        }
    return nullptr;
}

// Gives -1 both for no selection and for several cells, the same value that marks a filler.
int SelectedCategoryId(QTableWidget* grid)
{
    const QList<QTableWidgetItem*> selected = grid->selectedItems();
    if (selected.size() != 1)
        return -1;
    return selected.first()->data(Qt::UserRole).toInt();
}

// True means the category exists, even if it was active already; in that case the link list is not
// rebuilt. An unknown id changes nothing and returns false.
bool ActivateCategory(ProfileNodeManager* pMgr, int id)
{
    for (CatData* cat : pMgr->getCatNode()->GetList()) {
        if (!cat || cat->id != id)
            continue;
        if (cat != pMgr->getActiveCatData()) {
            pMgr->setActiveCatData(cat);
            pMgr->reBuildLnkViewList(false);
        }
        return true;
    }
    return false;
}

IProfile* LoadLinkProfile(ProfileNodeManager* pMgr, LnkData* pLnk)
{
    if (!pLnk)
        return nullptr;
    // Starts as null, so a load that fails before the assignment gives the caller null.
    IProfile* profile = nullptr;
    QB_GUARDED_VOID({ profile = pMgr->loadProfile(*pLnk); });
    return profile;
}

IProfile* LoadFirstLinkProfile(ProfileNodeManager* pMgr)
{
    const auto& links = pMgr->getLnkNode()->GetList();
    if (links.isEmpty())
        return nullptr;
    return LoadLinkProfile(pMgr, links.first());
}

// Prefers the name in the profile's own description, then the link's name, and returns an empty
// string when neither is there.
QString ProfileName(IProfile* pProfile, LnkData* pLnk)
{
    if (pProfile && pProfile->GetDesc()) {
        const QString name = QString::fromUtf8(pProfile->GetDesc()->GetName());
        if (!name.isEmpty())
            return name;
    }
    return pLnk ? pLnk->name : QString();
}

QString ReadComboStyleSheet(bool& found)
{
    found = false;
    const QString skin =
        QDir::fromNativeSeparators(CAppVariableInfo::GetInstance()->GetInfoValue("CurSkinPath", QVariant()).toString());
    QFile file(skin + QDir::separator() + "combobox.css");
    if (!file.exists())
        return QString();
    // Tells a missing file from an unreadable one: if the file exists but cannot be opened, found
    // is true and the sheet is empty.
    found = true;
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QString sheet = QString::fromLatin1(file.readAll());
    // Replaced after decoding, so a skin path with characters outside Latin-1 stays intact. With
    // the skin in C:/skin, "%skinpath%/a.png" becomes "C:/skin/a.png".
    sheet.replace("%skinpath%", skin, Qt::CaseInsensitive);
    return sheet;
}

void ApplyComboStyleSheet(VProfileParamBase* editor, QString& kept)
{
    bool found = false;
    const QString sheet = ReadComboStyleSheet(found);
    // Without a file, the editor and the kept sheet stay as they are.
    if (!found)
        return;
    kept = sheet;
    editor->setComcoboxStyleSheet(kept);
}

void InitCategoryGrid(QTableWidget* grid, QAbstractButton* pre, QAbstractButton* next, ProfileNodeManager* pMgr,
                      int type, QList<CatData*>& cats)
{
    const int rows = FillCategoryGrid(grid, pMgr, type, cats);
    // Two rows are visible at once, so 8 categories leave the arrows disabled and a ninth, which
    // opens a third row, enables them.
    pre->setEnabled(rows > 2);
    next->setEnabled(rows > 2);
    SelectFirstCell(grid);
}

// Takes the pointer by reference and clears the caller's variable, so a second call on it does
// nothing.
void ReleaseProfile(IProfile*& pProfile)
{
    if (pProfile)
        pProfile->Release();
    pProfile = nullptr;
}

} // namespace ProfilePageTools
