/*
 * Drives the details page of the media library as a user would, with clicks, keys, menu actions
 * and drops, and checks both the rows shown and the library behind them. The fixture gives each
 * test its own copy of the library and links the page's delete and rename signals to it, so an
 * edit travels from the view through a signal to the library and shows up again when the model is
 * read. Rebuilding the model makes old indexes useless, which several tests rely on. The last two
 * tests need no page: they measure row geometry and read painted pixels.
 */
#include "LibraryViewsTestMedia.h"

#include "MainPages/ccheckedheader.h"
#include "MainPages/fmdmediatreeview.h"
#include "MainPages/mediaslibmimetype.h"
#include "MainPages/mediashowdetailsdelegate.h"
#include "MainPages/vdetaildisplayview.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using Fablecut::CMediaSourceItem;
using Fablecut::CSourceData;
using Fablecut::ISourceDataItem;

namespace {

// A details page over a copy of the imported library, wired as the library
// panel wires it: removals and renames reach the library at once.
struct Details : ::testing::Test
{
    // Declared before the panel so that it is destroyed after it: the panel works on this library
    // through a plain pointer.
    std::unique_ptr<CSourceData> library;
    std::unique_ptr<VDetailDisplayView> panel;
    // Borrowed from the panel and set again by Make(); it must not be used once the panel is gone.
    FMDMediaTreeView* view = nullptr;

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests may take the
        // library and the panel as given.
        ASSERT_TRUE(LibTest::Library::Get().Ok());
        // A copy per test lets a test remove or rename items without changing the shared library
        // that the next one starts from.
        library = LibTest::Library::Get().Copy();
        Make();
    }
    void Make()
    {
        panel = std::make_unique<VDetailDisplayView>();
        view = panel->treeView();
        panel->setSourceData(library.get());
        QObject::connect(panel.get(), &VDetailDisplayView::signal_MediasDetails_DeleteSelectedItem,
                         [this](QStringList paths) {
                             for (const QString& path : paths)
                                 library->RemoveSourceDataItemByFullPath(path);
                         });
        QObject::connect(panel.get(), &VDetailDisplayView::signal_MediasDetails_RenameSelectedItem,
                         [this](QString name, QString path) {
                             if (ISourceDataItem* item = library->GetSourceDataItemByFullPath(path))
                                 item->setName(name);
                         });
        panel->resize(700, 500);
        panel->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        // The signals are connected before the first fill, so no change made by the page can miss
        // the library.
        panel->refreshTheModel();
    }
    // Copies of the imported clips under new names, so the list is long.
    void Widen(int total)
    {
        // The list is taken before anything is appended, so the modulo walks over the original
        // items only: with six clips, number 6 copies item 0 and number 7 copies item 1.
        const std::vector<ISourceDataItem*> items = library->GetSourceDataItems();
        for (int i = library->GetSourceDataItemsCount(); i < total; ++i) {
            auto* copy = new CMediaSourceItem(*static_cast<CMediaSourceItem*>(items[i % items.size()]));
            // Removal and renaming find an item by its path, so a copy that kept the original's
            // path could not be told apart from it.
            copy->SetSrcFileFullPath(LibTest::Library::Get().Dir() + QString("/copy%1.mp4").arg(i));
            copy->setName(QString("copy%1").arg(i));
            ASSERT_TRUE(library->AppendSoureDataItem(copy));
        }
        panel->refreshTheModel();
    }
    // Returns the paths in the order of the rows, so comparing two results shows moves as well as
    // removals.
    QStringList Paths() const
    {
        QStringList paths;
        for (int row = 0; row < panel->getModelsCount(); ++row)
            paths << panel->model()->index(row, 0).data(Qt::UserRole + 2).toString();
        return paths;
    }
    // The point is in viewport coordinates, which is why the mouse events go to viewport() and not
    // to the view. Column 1 is the default because a double click there plays the row, while one
    // on the name starts editing.
    QPoint RowPoint(int row, int column = 1) const
    {
        return view->visualRect(panel->model()->index(row, column)).center();
    }
};

} // namespace

TEST_F(Details, ColumnWidthsFollowThePanelWidth)
{
    // A narrow panel takes the room from the name (elided), never from the
    // type at the right end.
    struct Case
    {
        int width;
        QList<int> columns;
    };
    // At 600 and 1000 the five widths add up to exactly the panel's width. At 400 they add up to
    // 480, so the columns stop shrinking and the row becomes wider than the panel.
    const Case cases[] = {
        {400, {110, 100, 70, 150, 50}}, {600, {206, 100, 84, 150, 60}}, {1000, {350, 160, 140, 250, 100}}};
    for (const Case& c : cases) {
        EXPECT_EQ(c.columns, VDetailDisplayView::ColumnWidths(c.width)) << c.width;
        panel->resize(c.width, 400);
        QCoreApplication::processEvents();
        QList<int> shown;
        for (int i = 0; i < 5; ++i)
            shown << view->header()->sectionSize(i);
        // The header is held against the widths for ColumnsRoom(), not for the panel's full width:
        // ColumnWidths() just splits the number it is given.
        EXPECT_EQ(VDetailDisplayView::ColumnWidths(panel->ColumnsRoom(c.width)), shown) << c.width;
    }
    for (int width : {560, 640, 800}) {
        panel->resize(width, 400);
        QCoreApplication::processEvents();
        panel->refreshTheModel();
        QHeaderView* header = view->header();
        // The right edge of the last column in viewport coordinates; beyond the viewport's width,
        // part of the type would be cut off.
        const int typeEnd = header->sectionViewportPosition(4) + header->sectionSize(4);
        EXPECT_LE(typeEnd, view->viewport()->width()) << width << ": the type column is whole";
        for (int row = 0; row < panel->getModelsCount(); ++row) {
            const QString type = panel->model()->index(row, 4).data().toString();
            EXPECT_GE(header->sectionSize(4), view->fontMetrics().horizontalAdvance(type))
                << width << ": " << type.toStdString() << " fits";
        }
    }
}

TEST_F(Details, CtrlSelectedRowsAreDeletedExactly)
{
    Widen(9);
    const QStringList before = Paths();
    // The clicks select rows 5, 2 and 7 in that order, on purpose not from top to bottom, so that
    // selection order and row order can be told apart.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(5));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, RowPoint(2));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, RowPoint(7));
    ASSERT_EQ(3, panel->getSelectedCount());
    QSignalSpy deleted(panel.get(), &VDetailDisplayView::signal_MediasDetails_DeleteSelectedItem);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Delete);
    ASSERT_EQ(1, deleted.size());
    // The signal lists the paths from the last selected row to the first: 7, 2, 5.
    EXPECT_EQ((QStringList{before[7], before[2], before[5]}), deleted.last().at(0).toStringList());
    QStringList expected = before;
    // Removed from the highest row down, so that taking one out does not shift the rows still to
    // be removed.
    for (int row : {7, 5, 2})
        expected.removeAt(row);
    EXPECT_EQ(expected, Paths());
    EXPECT_EQ(6, library->GetSourceDataItemsCount());
    // The item of the old row 6 now sits in row 4, because rows 2 and 5 above it are gone.
    EXPECT_EQ(before[6], panel->model()->index(view->currentIndex().row(), 0).data(Qt::UserRole + 2).toString())
        << "the row after the row-5 item is current";

    // The last row goes: the one above it becomes current.
    view->clearSelection();
    const int last = panel->getModelsCount() - 1;
    // The slot is called directly with an index, so it works from its argument and needs no
    // selection in the view.
    panel->slot_MediasLib_delSelectedModels({panel->model()->index(last, 0)});
    EXPECT_EQ(last - 1, view->currentIndex().row());
    deleted.clear();
    // An empty list still sends the signal once, with no paths, so a receiver has to cope with an
    // empty list.
    panel->slot_MediasLib_delSelectedModels({});
    ASSERT_EQ(1, deleted.size());
    EXPECT_TRUE(deleted.last().at(0).toStringList().isEmpty());
}

// Missing files keep their rows, which say so until the files are back;
// a removed prefix takes its rows out.
TEST_F(Details, MissingFilesAreMarkedAndPrefixesRemoveTheirRows)
{
    const QStringList paths = LibTest::Library::Get().Paths();
    QSignalSpy deleted(panel.get(), &VDetailDisplayView::signal_MediasDetails_DeleteSelectedItem);
    // Collects the paths of the marked rows and sorts them, so the result does not depend on the
    // row order. The expected lists below therefore have to name their paths in sorted order too.
    auto missingRows = [&] {
        QStringList rows;
        for (const QModelIndex& index : panel->model()->getCurModels())
            if (index.data(FMDMediaTreeModel::MissingRole).toBool())
                rows << index.data(FMDMediaTreeModel::FullPathRole).toString();
        rows.sort();
        return rows;
    };
    panel->slot_setMissingFiles({"/not/shown.mp4"});
    // Every path starts with the empty string, so a plain prefix test would take out all rows
    // here; an empty prefix must remove none.
    panel->slot_removeThoseDonotExistMedias("");
    EXPECT_EQ(0, deleted.size());
    EXPECT_TRUE(missingRows().isEmpty());
    panel->slot_setMissingFiles({paths[4], "/not/shown.mp4", paths[1]});
    EXPECT_EQ(0, deleted.size()) << "a missing file deletes nothing";
    EXPECT_EQ(6, panel->getModelsCount());
    EXPECT_EQ((QStringList{paths[1], paths[4]}), missingRows());
    for (const QModelIndex& index : panel->model()->getCurModels())
        if (index.data(FMDMediaTreeModel::FullPathRole).toString() == paths[4]) {
            EXPECT_TRUE(index.data(Qt::ToolTipRole).toString().contains("The file no longer exists: " + paths[4]));
        }
    // A rebuild keeps the marks; a file back loses its mark.
    panel->refreshTheModel();
    EXPECT_EQ((QStringList{paths[1], paths[4]}), missingRows());
    // The slot takes the whole set of missing files, not an addition to it: paths[4] is left out
    // this time and so loses its mark.
    panel->slot_setMissingFiles({paths[1]});
    EXPECT_EQ((QStringList{paths[1]}), missingRows());
    panel->slot_setMissingFiles({});
    EXPECT_TRUE(missingRows().isEmpty());
    // The closing slash limits the prefix to files inside the folder; without it, a sibling folder
    // whose name merely begins the same way would match as well. The library empties through the
    // delete signal connected in Make().
    panel->slot_removeThoseDonotExistMedias(LibTest::Library::Get().Dir() + "/");
    EXPECT_EQ(0, panel->getModelsCount());
    EXPECT_EQ(0, library->GetSourceDataItemsCount());
}

TEST_F(Details, SortKeysGoThroughTheHeader)
{
    // QSignalSpy can record an argument only if its type is known to the meta-type system, so this
    // has to come before the spy.
    qRegisterMetaType<Qt::SortOrder>();
    QSignalSpy sorted(panel.get(), &VDetailDisplayView::signal_FMDSortTypeChanged);
    // Asking for no sort key leaves the page sorted by name, so the getter never hands
    // FMD_SortNone back here.
    panel->setFMD_SortModeType(FMD_SortNone, Qt::AscendingOrder);
    EXPECT_EQ(FMD_SortByName, panel->getFMD_SortModeType());
    panel->setFMD_SortModeType(FMD_SortBySize, Qt::DescendingOrder);
    EXPECT_EQ(FMD_SortBySize, panel->getFMD_SortModeType());
    // At least two signals, not exactly two, since the header may report a change more than once;
    // only the last one is examined.
    ASSERT_GE(sorted.size(), 2);
    // The signal carries 2 for size, while MediaSourceLibSort is given 3 for the same key in its
    // own test, so the two numbers cannot be swapped.
    EXPECT_EQ(2, sorted.last().at(0).toInt());
    EXPECT_EQ(Qt::DescendingOrder, sorted.last().at(1).value<Qt::SortOrder>());
    for (int row = 1; row < panel->getModelsCount(); ++row)
        EXPECT_GE(panel->model()->itemForIndex(panel->model()->index(row - 1, 0))->fileSize,
                  panel->model()->itemForIndex(panel->model()->index(row, 0))->fileSize);
}

TEST_F(Details, RenameInPlaceReachesTheLibrary)
{
    // F2 edits the current row, so the click has to come first; it lands on column 1, yet the
    // editor opens on the name.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(2));
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F2);
    auto* editor = view->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    const QRect cell = view->visualRect(panel->model()->index(2, 0));
    // The editor starts 50 pixels right of the cell's left edge and 6 below its top, which leaves
    // the row's picture visible.
    EXPECT_EQ(cell.topLeft() + QPoint(50, 6), editor->pos());
    editor->selectAll();
    QTest::keyClicks(editor, "renamed clip");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the editor commits through a queued call
    // Row 2 and library item 2 are the same clip only because the view still shows the library's
    // own order here.
    EXPECT_EQ("renamed clip", library->GetSourceDataItemByIndex(2)->Name());
    EXPECT_EQ("renamed clip", panel->model()->index(2, 0).data().toString());

    // A forbidden character: the row keeps its name.
    panel->setCurrentIndex(panel->model()->index(2, 0));
    QTest::keyClick(view, Qt::Key_F2);
    editor = view->findChild<QLineEdit*>();
    ASSERT_TRUE(editor);
    editor->selectAll();
    QTest::keyClicks(editor, "a:b");
    QTest::keyClick(editor, Qt::Key_Return);
    // The queued commit must have had its chance to run; otherwise the name would be unchanged
    // simply because nothing had happened yet.
    QCoreApplication::processEvents();
    EXPECT_EQ("renamed clip", panel->model()->index(2, 0).data().toString());
}

TEST_F(Details, StaleIndexesReachNoDeletedRow)
{
    QSignalSpy plays(panel.get(), &VDetailDisplayView::signal_MediasLib_itemPlay);
    // Right-click a row, rebuild, then Play and Find Target from the menu.
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, RowPoint(3));
    // The right click leaves the menu open, and an open popup would take the mouse events that
    // follow.
    view->contextMenu()->hide();
    // The focus item is static, shared by all views of this class, so a rebuild has to reset it or
    // the menu would act on a row that no longer exists.
    ASSERT_TRUE(FMDMediaTreeView::CurrentFocusItem().isValid());
    panel->refreshTheModel();
    EXPECT_FALSE(FMDMediaTreeView::CurrentFocusItem().isValid());
    const QList<QAction*> actions = view->menuActions();
    actions[0]->trigger(); // Play
    actions[1]->trigger(); // Find Target
    EXPECT_EQ(0, plays.size());

    // Press a row (the model takes the selection), rebuild, then drag.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(1, 0));
    ASSERT_EQ(1, panel->getSelectedCount());
    panel->refreshTheModel();
    EXPECT_EQ(0, panel->getSelectedCount());
    // A drag takes its rows from the selection stored in the model. The rebuild emptied that, so
    // there is no data to carry even though the index passed in is valid.
    EXPECT_EQ(nullptr, panel->model()->mimeData({panel->model()->index(0, 0)}));

    // A double click on the duration plays that row; on the name it edits.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(4, 1));
    // The count of one also confirms that the menu actions triggered after the rebuild played
    // nothing.
    ASSERT_EQ(1, plays.size());
    EXPECT_EQ(LibTest::Library::Get().Paths()[4], plays.last().at(0).toString());
}

TEST_F(Details, MenuFollowsTheSelection)
{
    const QList<QAction*> a = view->menuActions(); // Play, Find, Delete, Rename, Select All, Up, Down
    // Reads the current state each time it is called; the order of the flags is that of the
    // actions listed above.
    auto enabled = [&a] {
        QList<bool> on;
        for (QAction* action : a)
            on << action->isEnabled();
        return on;
    };
    // A point five pixels above the viewport's bottom edge, which has to lie below the last row.
    // With no row under the mouse, only Select All makes sense.
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, QPoint(20, view->viewport()->height() - 5));
    EXPECT_EQ((QList<bool>{false, false, false, false, true, false, false}), enabled());
    view->contextMenu()->hide();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(1));
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, RowPoint(1));
    EXPECT_EQ((QList<bool>{true, true, true, true, true, true, true}), enabled());
    view->contextMenu()->hide();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, RowPoint(3));
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, RowPoint(3));
    // With two rows selected, the actions meant for a single row are off; Delete and Select All
    // remain.
    EXPECT_EQ((QList<bool>{false, false, true, false, true, false, false}), enabled());
    view->contextMenu()->hide();

    // Move Up from the menu keeps the moved row current; on the first row it
    // changes nothing.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(1));
    const QStringList before = Paths();
    // Row 1 moves to row 0 and stays current, so the second trigger below acts on the same item,
    // now with no row above it.
    a[5]->trigger();
    EXPECT_EQ(before[1], Paths()[0]);
    EXPECT_EQ(0, view->currentIndex().row());
    a[5]->trigger();
    EXPECT_EQ(before[1], Paths()[0]);
    EXPECT_EQ(0, view->currentIndex().row());
}

TEST_F(Details, DroppedFilesAreImportedAndLibraryRowsChangeNothing)
{
    QSignalSpy drops(panel.get(), &VDetailDisplayView::signal_MediasLib_dragTaskList);
    struct Case
    {
        QList<QUrl> urls;
        QStringList paths;
    };
    // Of the three addresses in the first case the two local files remain, in their order. The
    // second case has no local file, so it must send no signal at all instead of one with an empty
    // list.
    const Case cases[] = {
        {{QUrl::fromLocalFile("/m/a.mp4"), QUrl("https://example.org/x.mp4"), QUrl::fromLocalFile("/m/b.mov")},
         {"/m/a.mp4", "/m/b.mov"}},
        {{QUrl("https://example.org/x.mp4")}, {}}};
    for (const Case& c : cases) {
        drops.clear();
        QMimeData data;
        data.setUrls(c.urls);
        // The events are built by hand and sent straight to the viewport, so no real drag, with
        // its own event loop, is needed.
        QDragEnterEvent enter(RowPoint(0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &enter);
        // The drop is accepted for the web-only list too; acceptance alone does not mean that
        // something is imported.
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent drop(RowPoint(0), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(view->viewport(), &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(c.paths.isEmpty() ? 0 : 1, drops.size());
        if (!c.paths.isEmpty()) {
            EXPECT_EQ(c.paths, drops.last().at(0).toStringList());
        }
    }
    const QStringList before = Paths();
    // mimeData() works from the stored selection, so it has to be set first or the result is null.
    panel->model()->setSelectedModels({panel->model()->index(0, 0)});
    // The caller owns the returned data, and it has to outlive the drop event, which only points
    // to it.
    std::unique_ptr<QMimeData> own(panel->model()->mimeData({panel->model()->index(0, 0)}));
    QDropEvent drop(RowPoint(3), Qt::CopyAction, own.get(), Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &drop);
    EXPECT_EQ(before, Paths());
}

TEST(MediaShowDetailsDelegate, RowGeometryAndDragBadge)
{
    GuiTest::App("libraryviews");
    // The row starts at y 40 and is 40 high, so the frame of height 26 is centred with 7 pixels
    // above and below. The picture begins 2 pixels inside the frame, and the text line starts 13
    // pixels below the top of the row.
    const auto g = MediaShowDetailsDelegate::GeometryOf(QRect(0, 40, 300, 40));
    EXPECT_EQ(QRect(7, 47, 34, 26), g.frame);
    EXPECT_EQ(QRect(9, 49, 29, 21), g.picture);
    EXPECT_EQ(52, g.text.left());
    EXPECT_EQ(53, g.text.top());
    EXPECT_EQ(13, g.text.height());

    QImage wide(320, 180, QImage::Format_RGB32);
    wide.fill(Qt::white);
    // One digit and two digits: the blue square has to keep its 18x18 size for both. It starts at
    // (39, 18) in the 96x54 picture, and the pixel just left of it must still be the white
    // picture.
    for (int count : {3, 12}) {
        const QImage badge = FMDMediaTreeView::DragPicture(wide, count).toImage();
        EXPECT_EQ(QSize(96, 54), badge.size());
        const QRect square((96 - 18) / 2, (54 - 18) / 2, 18, 18);
        // The alpha byte is replaced by ff on this side, so only the colour is compared.
        EXPECT_EQ(qRgb(0, 0, 255), (badge.pixel(square.topLeft()) & 0xffffffu) | 0xff000000u);
        EXPECT_EQ(qRgb(255, 255, 255), badge.pixel(square.left() - 1, square.top()) | 0xff000000);
    }
}

// A row's picture keeps its shape inside the 29x21 picture box; a missing
// file's box is dimmed, bars and all.
TEST(MediaShowDetailsDelegate, PictureKeepsItsShapeAndAMissingFileIsDimmed)
{
    GuiTest::App("libraryviews");
    MediaShowDetailsDelegate painter;
    QImage tall(180, 320, QImage::Format_RGB32);
    // Pure red stands apart from the white bars and from its own dimmed form, which the pixel
    // search below depends on.
    tall.fill(Qt::red);
    QStandardItemModel model(2, 1);
    for (int row = 0; row < 2; ++row) {
        model.setData(model.index(row, 0), "tall", Qt::DisplayRole);
        model.setData(model.index(row, 0), tall, Qt::DecorationRole);
    }
    // Only row 1 is marked as missing; row 0 has no value for the role and counts as present.
    model.setData(model.index(1, 0), true, FMDMediaTreeModel::MissingRole);
    const QRect box = MediaShowDetailsDelegate::GeometryOf(QRect(0, 40, 300, 40)).picture;
    for (int row = 0; row < 2; ++row) {
        QImage canvas(300, 120, QImage::Format_RGB32);
        canvas.fill(Qt::white);
        QPainter p(&canvas);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 40, 300, 40);
        option.state = QStyle::State_Enabled;
        painter.paint(&p, option, model.index(row, 0));
        // The painter must be finished before the image's pixels are read.
        p.end();
        // Grows into the rectangle around all strongly red pixels in the box. Dimmed red fails the
        // threshold of 200, so for the missing file it stays empty.
        QRect drawn;
        for (int y = box.top(); y <= box.bottom(); ++y)
            for (int x = box.left(); x <= box.right(); ++x)
                if (qRed(canvas.pixel(x, y)) > 200 && qGreen(canvas.pixel(x, y)) < 60)
                    drawn |= QRect(x, y, 1, 1);
        if (row == 0) {
            // 9:16 in 29x21: the full height, about 12 wide, centred between white bars.
            EXPECT_EQ(box.top(), drawn.top());
            EXPECT_EQ(21, drawn.height());
            // 21 * 9 / 16 is about 11.8, so a width of 11 or 12 passes.
            EXPECT_NEAR(21 * 9.0 / 16.0, drawn.width(), 1.0);
            // A picture 12 wide leaves 17 pixels for the two bars, which split into 8 and 9; hence
            // the allowance of one.
            EXPECT_LE(std::abs((drawn.left() - box.left()) - (box.right() - drawn.right())), 1);
            EXPECT_EQ(qRgb(255, 255, 255), canvas.pixel(box.left(), box.center().y()));
        } else {
            EXPECT_TRUE(drawn.isEmpty()) << "the picture is dimmed";
            // The corner lies in a bar, which would be white at 255 without dimming, so a grey
            // below 140 shows that the dimming covers the whole box and not just the picture.
            EXPECT_LT(qGray(canvas.pixel(box.left(), box.top())), 140) << "the bars are dimmed";
        }
    }
}
