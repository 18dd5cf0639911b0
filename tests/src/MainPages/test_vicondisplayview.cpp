/*
 * Exercises the library grid, its cell painter and its drag payload against a copy of a six-item
 * library whose fifth item is a sound file. The Grid fixture owns the library copy and a shown
 * widget, and a connection carries the widget's removal requests back into the library. Tests
 * drive the widget with resizes, filters, sorts, mouse clicks and keys, then read its cells by row
 * and column or by the path under Qt::UserRole. Expected positions rest on three columns unless a
 * test sets another width. The painter test works apart from the widget: it paints model rows on
 * an image and reads pixels back.
 */
#include "LibraryViewsTestMedia.h"

#include "MainPages/mediaslibmimetype.h"
#include "MainPages/mediashowimagedelegate.h"
#include "MainPages/vicondisplayview.h"

#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>

#include <gtest/gtest.h>

using Fablecut::CSourceData;
using Fablecut::ISourceDataItem;

namespace {

// A grid over a copy of the imported library, wired as the library panel
// wires it: a removal request takes the items out of the library at once.
struct Grid : ::testing::Test
{
    // Declared before the grid, which is given a raw pointer to it: members are destroyed in
    // reverse order, so the widget goes first and the library outlives it.
    std::unique_ptr<CSourceData> library;
    std::unique_ptr<VIconDisplayView> grid;

    void SetUp() override
    {
        ASSERT_TRUE(LibTest::Library::Get().Ok());
        library = LibTest::Library::Get().Copy();
        // The play signal carries an ISourceDataItem pointer. QSignalSpy records arguments as
        // QVariant, which needs the type known to the meta-object system.
        qRegisterMetaType<Fablecut::ISourceDataItem*>();
        grid = std::make_unique<VIconDisplayView>();
        grid->setSourData(library.get());
        // The lambda runs inside the emission, as sender and receiver share a thread, so the
        // library has already lost the items when the signal call returns to the grid.
        QObject::connect(grid.get(), &VIconDisplayView::signal_MediasLib_DelSelected, [this](QStringList paths) {
            for (const QString& path : paths)
                library->RemoveSourceDataItemByFullPath(path);
        });
        grid->setCurItemViewType(MediaItemViewSmall);
        // 260 pixels give three columns of 80 with 20 left over. The expected positions in the
        // click and removal tests depend on this width.
        grid->resize(3 * 80 + 20, 400);
        grid->show();
        // Cell rectangles and mouse events need a laid-out, visible window, so the layout call
        // below waits until the window is exposed.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(grid.get()));
        grid->afterChangeViewSize();
    }

    // The paths in cell order, read from the cells rather than from the library, so that a
    // comparison with the library's own list checks both content and order.
    QStringList ShownPaths() const
    {
        QStringList paths;
        for (QTableWidgetItem* cell : grid->cellsInOrder())
            paths << cell->data(Qt::UserRole).toString();
        return paths;
    }
    // Takes row before column. visualItemRect answers in viewport coordinates, which is why the
    // mouse events in these tests are sent to grid->viewport() and not to the grid.
    QPoint CenterOf(int row, int column) const { return grid->visualItemRect(grid->item(row, column)).center(); }
    // Builds a fresh payload at each call, so that calling it again after a library change shows
    // what a drag started now would carry. No payload gives an empty vector.
    QVector<quint32> DragEntries()
    {
        // mimeData hands its object to the caller, hence the unique_ptr.
        std::unique_ptr<QMimeData> data(grid->mimeData(grid->selectedItems()));
        return data ? MediasLibPayload::Unpack(data->data(STR_MediasLibMimeType)) : QVector<quint32>{};
    }
};

// The 32-bit handle that a path has in a drag payload. Zero is kept for an entry whose item has
// left the library.
quint32 HandleOf(const QString& path)
{
    return MediasLibPayload::HandleOfPath(path);
}

} // namespace

TEST_F(Grid, ColumnsFollowTheWidthWithRoomForTheScrollBar)
{
    struct Case
    {
        MediaItemViewType type;
        int width;
        int columns;
    };
    // The small rows agree with (width - 16) / 80 and a minimum of one: 256 gives 240 / 80 = 3,
    // 250 gives 234 / 80 = 2, and 50 is still given one column. 256 is the exact edge for three.
    const Case cases[] = {{MediaItemViewSmall, 300, 3}, {MediaItemViewSmall, 250, 2}, {MediaItemViewSmall, 50, 1},
                          {MediaItemViewSmall, 256, 3}, {MediaItemViewLarge, 400, 2}, {MediaItemViewLarge, 100, 1}};
    for (const Case& c : cases) {
        grid->setCurItemViewType(c.type);
        // The computed count is checked before the resize, the count the grid really took after
        // it, so a failure tells the arithmetic from the relayout.
        EXPECT_EQ(c.columns, grid->columnsForWidth(c.width)) << c.width;
        grid->resize(c.width, 300);
        // Lets the resize and whatever it queued run before the columns are read.
        QCoreApplication::processEvents();
        EXPECT_EQ(c.columns, grid->gridColumns()) << c.width;
        EXPECT_EQ(c.columns, grid->columnCount()) << c.width;
        EXPECT_EQ(LibTest::Library::Get().Paths(), ShownPaths()) << "every item still shown at " << c.width;
    }
}

// A filter blanks cells but does not close the gaps: an item keeps its row and column whatever is
// hidden around it.
TEST_F(Grid, FilterLeavesBlankCellsInPlace)
{
    // 336 pixels are the least that holds four columns, by the same sum as above: (336 - 16) / 80
    // = 4.
    grid->resize(4 * 80 + 16, 400);
    QCoreApplication::processEvents();
    ASSERT_EQ(4, grid->columnCount());
    const QStringList paths = LibTest::Library::Get().Paths();
    struct Case
    {
        MeDiasSourceDisplayType type;
        QList<int> shownIndexes;
    };
    // Index 4 is the sound file, so the video filter shows the others and the audio filter shows
    // it alone.
    const Case cases[] = {
        {MeDiasDisplayAll, {0, 1, 2, 3, 4, 5}}, {MeDiasDisplayVideo, {0, 1, 2, 3, 5}}, {MeDiasDisplayAudio, {4}}};
    for (const Case& c : cases) {
        grid->setDataType(c.type);
        // Six items in four columns need two rows. The number stays two under the audio filter,
        // although one item is left to see.
        EXPECT_EQ(2, grid->rowCount());
        EXPECT_EQ(c.shownIndexes.size(), grid->getTableItemsCount());
        // Walks the eight cells of the two rows. Item 5 sits at row 5 / 4 = 1, column 5 % 4 = 1;
        // cells 6 and 7 have no item and are blank under each filter.
        for (int i = 0; i < 8; ++i) {
            QTableWidgetItem* cell = grid->item(i / 4, i % 4);
            ASSERT_TRUE(cell) << i;
            // Blank cells are made with the same item type as filled ones, so code that tests the
            // type sees no difference; the path and the flags tell them apart.
            EXPECT_EQ(1000, cell->type());
            const bool shown = c.shownIndexes.contains(i);
            EXPECT_EQ(shown ? paths[i] : QString(), cell->data(Qt::UserRole).toString()) << i;
            // A blank cell has no flags at all, which keeps it from being selected, clicked or
            // dragged.
            EXPECT_EQ(shown, cell->flags() != Qt::NoItemFlags) << i;
        }
    }
}

TEST_F(Grid, CellsCarryTheirItemsThumbnailsAndTexts)
{
    QImage audio(20, 20, QImage::Format_RGB32);
    audio.fill(Qt::magenta);
    grid->setAudioItemThumbnial(audio);
    // The sound picture reaches the cells through a rebuild, so the grid is refreshed after the
    // picture is set.
    grid->refreshData(false);
    for (QTableWidgetItem* cell : grid->cellsInOrder()) {
        // The cell holds a path and no item pointer; the item is looked up in the library by that
        // path.
        ISourceDataItem* item = library->GetSourceDataItemByFullPath(cell->data(Qt::UserRole).toString());
        ASSERT_TRUE(item);
        const QImage shown = cell->data(Qt::DecorationRole).value<QImage>();
        // Type 1 is the sound file: it has no picture of its own and shows the shared one set
        // above.
        if (item->GetItemType() == 1) {
            EXPECT_EQ(audio, shown);
        } else {
            ASSERT_FALSE(item->GetThumbnailData()->isNull()) << item->Name().toStdString();
            EXPECT_EQ(*item->GetThumbnailData(), shown);
        }
        const QString text = cell->data(Qt::DisplayRole).toString();
        EXPECT_EQ(text, cell->toolTip());
        // The sort fields lie at even offsets from Qt::UserRole: 2 the duration in seconds, 4 the
        // size, 6 the date as text, 8 the suffix.
        EXPECT_EQ(item->GetSourceFileSize(), cell->data(Qt::UserRole + 4).toLongLong());
        EXPECT_DOUBLE_EQ(item->GetDuration().ToSeconds(), cell->data(Qt::UserRole + 2).toDouble());
        // The date as year/month/day and the time after one blank, no stray slash.
        EXPECT_EQ(item->LastModifiedDateTime().toString("yyyy/MM/dd hh:mm:ss"), cell->data(Qt::UserRole + 6));
        EXPECT_FALSE(cell->data(Qt::UserRole + 6).toString().contains("/ "));
        EXPECT_TRUE(text.endsWith("." + cell->data(Qt::UserRole + 8).toString())) << text.toStdString();
    }

    struct Case
    {
        const char* name;
        const char* suffix;
        const char* shown;
    };
    // The suffix is added unless the name already holds "." and the suffix, compared with case. So
    // "clip.MP4" gains ".mp4", "a.mp4 copy" gains nothing as the match may lie inside the name,
    // and a name without a suffix ends in a bare dot.
    const Case cases[] = {{"clip", "mp4", "clip.mp4"},
                          {"clip.mp4", "mp4", "clip.mp4"},
                          {"clip.MP4", "mp4", "clip.MP4.mp4"},
                          {"a.mp4 copy", "mp4", "a.mp4 copy"},
                          {"noext", "", "noext."}};
    for (const Case& c : cases)
        EXPECT_EQ(c.shown, VIconDisplayView::DisplayText(c.name, c.suffix)) << c.name;
}

// Runs each sort key in both directions over five shown items and one blank cell, then checks that
// a rebuild leaves the order alone.
TEST_F(Grid, SortKeysOrderShownItemsAndBlankCells)
{
    grid->setDataType(MeDiasDisplayVideo); // the sound file's cell is blank
    // Steps through the keys as integers, so the enum values from name to type must stay
    // contiguous; a key added between them is tested too, but under the default branch below.
    for (int key = FMD_SortByName; key <= FMD_SortByType; ++key) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            grid->setFMD_SortModeType(static_cast<FMD_SortModeType>(key), order);
            EXPECT_EQ(key, grid->getFMD_SortModeType());
            // The cells are gathered row by row, the order in which the user reads them, blank one
            // included.
            QVector<QTableWidgetItem*> all;
            for (int r = 0; r < grid->rowCount(); ++r)
                for (int c = 0; c < grid->columnCount(); ++c)
                    all << grid->item(r, c);
            ASSERT_EQ(6, all.size());
            EXPECT_EQ(6, grid->getTableItemsCount());
            // Compares neighbours among the first five cells, i running from 1 to 4.
            for (int i = 1; i < all.size() - 1; ++i) { // the last cell is the blank one
                const auto a = MediaSourceLibSort::FieldsOf(all[i - 1]);
                const auto b = MediaSourceLibSort::FieldsOf(all[i]);
                // A strict comparison on the one field the key names. Two items with an equal
                // field are less in neither direction.
                auto less = [key](const MediaSourceLibSort::Fields& x, const MediaSourceLibSort::Fields& y) {
                    switch (key) {
                    case FMD_SortByName: return x.name < y.name;
                    case FMD_SortByDuration: return x.durationUs < y.durationUs;
                    case FMD_SortBySize: return x.size < y.size;
                    case FMD_SortByDate: return x.date < y.date;
                    default: return x.type < y.type;
                    }
                };
                // Asks that the pair is not the wrong way round instead of asking that it is
                // strictly ordered, so items with equal keys may stand in either order.
                const bool inOrder = order == Qt::AscendingOrder ? !less(b, a) : !less(a, b);
                EXPECT_TRUE(inOrder) << "key " << key << " order " << order << " at " << i;
            }
            // Blank cells go after the items, in either order: no gap opens the grid.
            EXPECT_EQ(Qt::NoItemFlags, all[5]->flags()) << key;
        }
    }
    // A rebuild (an import, a filter, a new column count) keeps the sort.
    QStringList sorted;
    for (QTableWidgetItem* cell : grid->cellsInOrder())
        sorted << cell->data(Qt::UserRole).toString();
    grid->refreshData(false);
    QStringList rebuilt;
    for (QTableWidgetItem* cell : grid->cellsInOrder())
        rebuilt << cell->data(Qt::UserRole).toString();
    EXPECT_EQ(sorted, rebuilt) << "a rebuild keeps the last sort";
}

// Checks the painter by pixels: place and size of the fitted picture, the selection mark, the
// empty blank cell, the dimmed missing file and the way a large picture is shrunk.
TEST_F(Grid, PainterCentresFitsAndMarksTheThumbnail)
{
    MediaShowImageDelegate painter;
    // The painter is used here without a grid to tell it the view size, so the test sets the
    // shared view type itself.
    Static_Enum_ItemViewType = MediaItemViewSmall;
    // Blue occurs nowhere else on the canvas, so a blue pixel can come from the mark alone.
    QImage mark(15, 15, QImage::Format_RGB32);
    mark.fill(Qt::blue);
    painter.setItemSelectedImg(mark);
    QImage wide(640, 360, QImage::Format_RGB32);
    wide.fill(Qt::red);
    QImage tall(360, 640, QImage::Format_RGB32);
    tall.fill(Qt::red);

    // Row 0 is an ordinary item, row 1 has a picture but no path and so counts as blank, row 2 is
    // upright, and row 3 is a file marked as missing.
    QStandardItemModel model(4, 1);
    model.setData(model.index(0, 0), "/m/a.mp4", Qt::UserRole);
    model.setData(model.index(0, 0), wide, Qt::DecorationRole);
    model.setData(model.index(1, 0), wide, Qt::DecorationRole); // blank: no path
    model.setData(model.index(2, 0), "/m/tall.mp4", Qt::UserRole);
    model.setData(model.index(2, 0), tall, Qt::DecorationRole);
    model.setData(model.index(3, 0), "/m/gone.mp4", Qt::UserRole);
    model.setData(model.index(3, 0), wide, Qt::DecorationRole);
    model.setData(model.index(3, 0), true, MediaShowImageDelegate::MissingRole);

    // The 64x48 box of a small cell: a wide picture lies between bars above
    // and below it, a tall one between bars beside it.
    struct Case
    {
        int row;
        bool selected;
        QRect picture;
        bool marked;
    };
    // The box is centred in the 80x72 cell: (80 - 64) / 2 = 8 and (72 - 48) / 2 = 12 give its
    // corner (168, 84). 640x360 shrinks to 64x36 with bars of 6, so it starts at y 90. 360x640
    // shrinks to 27x48 with 37 pixels over, 18 of them on the left, so it starts at x 186.
    const Case cases[] = {{0, false, QRect(168, 90, 64, 36), false},
                          {0, true, QRect(168, 90, 64, 36), true},
                          {1, true, QRect(), false},
                          {2, false, QRect(186, 84, 27, 48), false}};
    const QRgb red = qRgb(255, 0, 0);
    for (const Case& c : cases) {
        QImage canvas(400, 300, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        QStyleOptionViewItem option;
        option.rect = QRect(160, 72, 80, 72);
        option.state =
            QStyle::State_Enabled | (c.selected ? QStyle::State_Selected | QStyle::State_HasFocus : QStyle::State_None);
        painter.paint(&p, option, model.index(c.row, 0));
        p.end();
        EXPECT_EQ(QRect(168, 84, 64, 48), painter.thumbnailRect(option.rect));
        QRect drawn;
        // Joins the pure red pixels to one bounding rectangle. The scan takes in a margin around
        // the box, so a picture painted outside it would widen the result.
        for (int y = 80; y < 136; ++y)
            for (int x = 160; x < 240; ++x)
                if (canvas.pixel(x, y) == red)
                    drawn |= QRect(x, y, 1, 1);
        if (c.marked)
            drawn |= QRect(216, 110, 15, 15); // under the mark
        EXPECT_EQ(c.picture, drawn) << c.row;
        // The mark sits one pixel inside the picture's lower right corner: 232 - 15 - 1 = 216 and
        // 126 - 15 - 1 = 110. This pixel is its first and (230, 124) its last.
        EXPECT_EQ(c.marked, canvas.pixel(216, 110) == qRgb(0, 0, 255)) << c.row;
        EXPECT_EQ(c.marked, canvas.pixel(230, 124) == qRgb(0, 0, 255)) << c.row;
        if (c.picture.isEmpty()) {
            // (200, 108) is the middle of the box, where a picture would show whatever its shape.
            EXPECT_EQ(qRgb(255, 255, 255), canvas.pixel(200, 108)) << "a blank cell stays empty";
        }
    }
    {
        // A missing file's picture is dimmed, bars and all, under its word.
        QImage canvas(400, 300, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        QStyleOptionViewItem option;
        option.rect = QRect(160, 72, 80, 72);
        option.state = QStyle::State_Enabled;
        painter.paint(&p, option, model.index(3, 0));
        p.end();
        // y 85 lies in the bar above the picture and y 92 in the picture, which begins at 90.
        // Undimmed red would read 255 in the second check.
        EXPECT_LT(qGray(canvas.pixel(168, 85)), 140) << "the bar is dimmed";
        EXPECT_LT(qRed(canvas.pixel(169, 92)), 140) << "the picture is dimmed";
        EXPECT_EQ(qRgb(255, 255, 255), canvas.pixel(167, 84)) << "outside the box nothing changes";
    }

    // One-pixel stripes shrunk tenfold: area averaging gives an even grey,
    // point sampling would give solid black or white.
    QImage stripes(640, 480, QImage::Format_RGB32);
    for (int x = 0; x < 640; ++x)
        for (int y = 0; y < 480; ++y)
            stripes.setPixel(x, y, x % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    model.setData(model.index(0, 0), stripes, Qt::DecorationRole);
    QImage canvas(400, 300, QImage::Format_RGB32);
    QPainter p(&canvas);
    QStyleOptionViewItem option;
    option.rect = QRect(160, 72, 80, 72);
    painter.paint(&p, option, model.index(0, 0));
    p.end();
    // Ten source columns fall on one target pixel, five black and five white, so the mean is about
    // 127; the limits leave room for rounding and for the filter's weights. At 4:3 the picture
    // fills the box without bars, so row 100 lies inside it.
    for (int x = 170; x < 230; x += 7) {
        const int grey = qGray(canvas.pixel(x, 100));
        EXPECT_GT(grey, 90) << x;
        EXPECT_LT(grey, 165) << x;
    }
}

// The payload is a compressed list of handles in the order of dragList(). The test follows it from
// selection to reading, with one item removed on the way.
TEST_F(Grid, DragPayloadNamesTheSelectionInOrder)
{
    EXPECT_EQ(nullptr, grid->mimeData({})) << "nothing selected, no drag";
    const QStringList paths = LibTest::Library::Get().Paths();
    // With three columns these clicks pick items 5, 0 and 1. The first replaces the selection, the
    // two with Control add to it.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CenterOf(1, 2));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, CenterOf(0, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier, CenterOf(0, 1));
    ASSERT_EQ(3, grid->dragList().size());
    // The expected order comes from dragList() itself; the set comparison below then checks that
    // it names the three clicked items.
    QVector<quint32> expected;
    for (QTableWidgetItem* cell : grid->dragList())
        expected << HandleOf(cell->data(Qt::UserRole).toString());
    // The argument is empty and the payload is still full: the grid answers from its own drag
    // list.
    std::unique_ptr<QMimeData> data(grid->mimeData({}));
    ASSERT_TRUE(data);
    // Three handles of four bytes each make twelve bytes once uncompressed.
    EXPECT_EQ(12, qUncompress(data->data(STR_MediasLibMimeType)).size());
    EXPECT_EQ(expected, DragEntries());
    EXPECT_EQ((QSet<quint32>{HandleOf(paths[5]), HandleOf(paths[0]), HandleOf(paths[1])}),
              QSet<quint32>(expected.begin(), expected.end()));

    // The library lets one go before the grid is rebuilt: its entry becomes
    // zero in place, and the reader inserts the other two.
    ASSERT_TRUE(library->RemoveSourceDataItemByFullPath(paths[0]));
    ASSERT_EQ(nullptr, library->GetSourceDataItemByFullPath(paths[0]));
    const QVector<quint32> entries = DragEntries();
    ASSERT_EQ(3, entries.size());
    for (int i = 0; i < 3; ++i) {
        const QString path = grid->dragList()[i]->data(Qt::UserRole).toString();
        // Zero keeps the other entries at their places, so entry i still belongs to cell i of the
        // drag list.
        EXPECT_EQ(path == paths[0] ? 0u : HandleOf(path), entries[i]);
    }
    const QList<ISourceDataItem*> read = MediasLibPayload::ReadItems(MediasLibPayload::Pack(entries), library.get());
    EXPECT_EQ(2, read.size());

    // Dropping its own payload back on the grid changes nothing.
    std::unique_ptr<QMimeData> again(grid->mimeData({}));
    QSignalSpy drops(grid.get(), &VIconDisplayView::signal_MediasLib_dragTaskList);
    // The events are built by hand and sent to the viewport. They hold a plain pointer to the
    // payload, which has to live until both have been delivered.
    QDragEnterEvent enter(CenterOf(0, 0), Qt::CopyAction, again.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(CenterOf(0, 0), Qt::CopyAction, again.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(grid->viewport(), &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The drop is accepted, yet no insertion request leaves the grid.
    EXPECT_EQ(0, drops.size());
}

// A rebuild deletes the cells, so pointers kept from a press or a selection have to be dropped
// with them.
TEST_F(Grid, PressedCellAndDragListDoNotOutliveARebuild)
{
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CenterOf(0, 0));
    // A press without a release leaves the grid with a pressed cell at the moment of the rebuild.
    QTest::mousePress(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CenterOf(0, 0));
    ASSERT_FALSE(grid->dragList().isEmpty());
    grid->refreshData(false); // deletes every cell
    EXPECT_TRUE(grid->dragList().isEmpty());
    EXPECT_EQ(nullptr, grid->mimeData({}));
    grid->slot_actionViewItemPath(); // must not reach the deleted cell
    // Ends the press begun before the rebuild, so the release handler also runs with its cell
    // gone.
    QTest::mouseRelease(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CenterOf(0, 0));
}

TEST_F(Grid, RemovalMovesTheCurrentCellAndKeepsTheLibraryInStep)
{
    struct Case
    {
        // The points are used as (row, column): x() is the row and y() the column.
        QList<QPoint> cells;
        QPoint current;
    };
    // Six items in three columns.
    const Case cases[] = {{{QPoint(0, 1)}, QPoint(0, 1)},
                          {{QPoint(1, 2)}, QPoint(1, 1)},
                          {{QPoint(1, 0)}, QPoint(1, 0)},
                          {{QPoint(0, 0), QPoint(1, 1)}, QPoint(1, 0)}};
    // As indexes over three columns: removing 1 leaves 1 current, where the next item has moved
    // up. Removing 5 falls back to 4, the new last item. Removing 3 leaves 3. Removing 0 and 4
    // leaves four items and makes 3 current, row 1, column 0.
    for (const Case& c : cases) {
        // Replaces library and grid, so each case starts from six items again. Spies and cell
        // pointers have to be taken after it.
        SetUp();
        QList<QTableWidgetItem*> cells;
        QStringList paths;
        // The paths are read before the removal, as the cells do not survive it.
        for (const QPoint& rc : c.cells) {
            cells << grid->item(rc.x(), rc.y());
            paths << cells.last()->data(Qt::UserRole).toString();
        }
        QSignalSpy removed(grid.get(), &VIconDisplayView::signal_MediasLib_DelSelected);
        grid->removeItems(cells);
        ASSERT_EQ(c.cells.size(), removed.size());
        EXPECT_EQ(paths, removed.last().at(0).toStringList());
        EXPECT_EQ(6 - c.cells.size(), library->GetSourceDataItemsCount());
        EXPECT_EQ(6 - c.cells.size(), grid->getTableItemsCount());
        for (const QString& path : paths)
            EXPECT_FALSE(ShownPaths().contains(path));
        EXPECT_EQ(c.current, QPoint(grid->currentRow(), grid->currentColumn()));
    }

    // Everything removed: cell (0, 0) is current.
    grid->slot_mediasLibSelectedAll();
    grid->slot_removeSelectedItem();
    EXPECT_EQ(0, library->GetSourceDataItemsCount());
    EXPECT_EQ(0, grid->getTableItemsCount());
}

TEST_F(Grid, KeysMenuAndMissingFilesRemoveItems)
{
    const QStringList paths = LibTest::Library::Get().Paths();
    QSignalSpy removed(grid.get(), &VIconDisplayView::signal_MediasLib_DelSelected);
    grid->setFocus();
    // The key has to be harmless while nothing is selected.
    QTest::keyClick(grid.get(), Qt::Key_Backspace);
    EXPECT_EQ(0, removed.size()) << "Backspace without a selection";

    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CenterOf(0, 1));
    grid->setFocus();
    QTest::keyClick(grid.get(), Qt::Key_Backspace);
    ASSERT_EQ(1, removed.size());
    EXPECT_EQ(QStringList{paths[1]}, removed.last().at(0).toStringList());

    // Right-click one item of a selection of two: Play and Find Target off,
    // Delete removes both.
    grid->clearSelection();
    grid->item(0, 0)->setSelected(true);
    grid->item(0, 2)->setSelected(true);
    QTest::mouseClick(grid->viewport(), Qt::RightButton, Qt::NoModifier, CenterOf(0, 2));
    // The actions stand in a fixed order: Play, Find Target, Delete. They are the same objects at
    // each opening, which is why the list is used again after the second right click.
    const QList<QAction*> actions = grid->menuActions();
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_FALSE(actions[1]->isEnabled());
    EXPECT_TRUE(actions[2]->isEnabled());
    grid->contextMenu()->hide();
    // Five items are left after the Backspace removal, and the two selected ones go: 5 - 2 = 3.
    actions[2]->trigger();
    EXPECT_EQ(3, library->GetSourceDataItemsCount());

    // Right-click below the last row: no item, Delete off.
    grid->clearSelection();
    // The three remaining items fill one row, so a point four pixels above the lower edge lies
    // well below it.
    QTest::mouseClick(grid->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(40, grid->viewport()->height() - 4));
    EXPECT_FALSE(actions[2]->isEnabled());
    grid->contextMenu()->hide();

    // Empties the record, so the counts below refer to the calls that follow.
    removed.clear();
    grid->slot_removeThoseDonotExistMedias("");
    EXPECT_EQ(0, removed.size()) << "an empty prefix removes nothing";
    grid->slot_setMissingFiles({"/not/shown.mp4"});
    EXPECT_EQ(0, removed.size());
    // A missing file keeps its cell, marked; the mark goes when it is back.
    const QString first = grid->cellsInOrder().front()->data(VIconDisplayView::RolePath).toString();
    // The path is handed over with the platform's own separators, and the slot must still match it
    // to the cell.
    grid->slot_setMissingFiles({QDir::toNativeSeparators(first)});
    EXPECT_EQ(0, removed.size());
    EXPECT_EQ(3, library->GetSourceDataItemsCount());
    EXPECT_TRUE(grid->getItemByFullPath(first)->data(VIconDisplayView::RoleMissing).toBool());
    EXPECT_TRUE(grid->getItemByFullPath(first)->toolTip().contains("The file no longer exists"));
    // The rebuild makes new cells, so the mark must come from a list the grid keeps and not from
    // the old cell.
    grid->refreshData(false);
    EXPECT_TRUE(grid->getItemByFullPath(first)->data(VIconDisplayView::RoleMissing).toBool());
    // Each call replaces the whole set of missing files; an empty list therefore clears the marks.
    grid->slot_setMissingFiles({});
    EXPECT_FALSE(grid->getItemByFullPath(first)->data(VIconDisplayView::RoleMissing).toBool());
    // Removal by prefix. The slash at the end keeps a neighbour folder out whose name merely
    // begins the same way, as "/lib" would also match "/lib2/a.mp4".
    grid->slot_removeThoseDonotExistMedias(LibTest::Library::Get().Dir() + "/");
    EXPECT_EQ(0, library->GetSourceDataItemsCount());
    EXPECT_EQ(0, grid->getTableItemsCount());
}

// The signal carries the item itself, looked up in the library at the time of the double click.
TEST_F(Grid, DoubleClickPlaysOnlyLibraryItems)
{
    QSignalSpy plays(grid.get(), &VIconDisplayView::signal_MediasLib_itemPlay);
    ASSERT_TRUE(plays.isValid());
    // A double click as the window system delivers it: a click, then the
    // second press as a double click.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CenterOf(0, 0));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CenterOf(0, 0));
    ASSERT_EQ(1, plays.size());
    EXPECT_EQ(library->GetSourceDataItemByIndex(0), plays.last().at(0).value<ISourceDataItem*>());
    // Takes the item from the library behind the grid's back; cell (0, 1) stays on screen with a
    // path that leads nowhere.
    library->RemoveSourceDataItemByIndex(1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CenterOf(0, 1));
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, Qt::NoModifier, CenterOf(0, 1));
    EXPECT_EQ(1, plays.size()) << "a cell whose item is gone plays nothing";
}
