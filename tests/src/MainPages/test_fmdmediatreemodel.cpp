/*
 * Checks the model behind the media library's list, from the texts of one node up to sorting,
 * filtering, renaming, moving and dragging of rows. The Model tests start from a fresh copy of a
 * library that is imported once per test program, filled into a new model before the test body
 * runs. Six rows stand in library order, the sound item at row 4, until a filter, sort or edit
 * changes them. Tests that reorder rows find them again by file path, since names and row numbers
 * change.
 */
#include "LibraryViewsTestMedia.h"

#include "MainPages/ccheckedheader.h"
#include "MainPages/fmdmediatreemodel.h"
#include "MainPages/mediaslibmimetype.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTranslator>

#include <gtest/gtest.h>

using Fablecut::CSourceData;
using Fablecut::ISourceDataItem;

namespace {

// Get() builds the shared library on its first call and with it the QApplication, so the fixture's
// tests need no application of their own.
struct Model : ::testing::Test
{
    // Declared before the model, so it is destroyed after it: the model is handed a plain pointer
    // to this library.
    std::unique_ptr<CSourceData> library;
    std::unique_ptr<FMDMediaTreeModel> model;

    void SetUp() override
    {
        // A fatal failure in SetUp makes gtest skip the test body, so without the clips no test
        // runs on a null model.
        ASSERT_TRUE(LibTest::Library::Get().Ok());
        library = LibTest::Library::Get().Copy();
        model = std::make_unique<FMDMediaTreeModel>();
        model->setSourceData(library.get());
        model->refreshTheModel();
    }
    QStringList Column(int column) const
    {
        QStringList texts;
        for (int row = 0; row < model->rowCount(); ++row)
            texts << model->index(row, column).data().toString();
        return texts;
    }
    // The file path comes from a role on column 0. It stays the same through renames and sorts,
    // which makes it the key for finding a row again.
    QStringList Paths() const
    {
        QStringList paths;
        for (int row = 0; row < model->rowCount(); ++row)
            paths << model->index(row, 0).data(Qt::UserRole + 2).toString();
        return paths;
    }
};

} // namespace

TEST(FMDMediaItem, SizeAndDurationTexts)
{
    struct Size
    {
        qint64 bytes;
        const char* text;
    };
    // Bytes are divided by 1048576 and cut, not rounded, to hundredths: 123456789 gives 117.737
    // and shows 117.73, and 10485 gives 0.009999 and shows 0. At most six significant digits are
    // written, so 1572864 MB turns into 1.57286e+06.
    const Size sizes[] = {{1572864, "1.5 MB"},
                          {10485, "0 MB"},
                          {10486, "0.01 MB"},
                          {123456789, "117.73 MB"},
                          {5000000000LL, "4768.37 MB"},
                          {1649267441664LL, "1.57286e+06 MB"},
                          {0, "0 MB"},
                          {30LL * 1024 * 1024 * 1024 * 1024, "3.14573e+07 MB"}};
    for (const Size& s : sizes)
        EXPECT_EQ(s.text, FMDMediaItem::SizeText(s.bytes)) << s.bytes;

    struct Duration
    {
        double seconds;
        const char* text;
    };
    // Milliseconds are cut too: the double nearest 61.3 lies just below it, hence .299. Hours run
    // on past a day, 90000 / 3600 = 25, and a negative time has an empty text.
    const Duration durations[] = {
        {1.5, "00:00:01.500"},     {3600, "01:00:00.000"},  {61.3, "00:01:01.299"},  {0, "00:00:00.000"},
        {86399.5, "23:59:59.500"}, {86400, "24:00:00.000"}, {90000, "25:00:00.000"}, {-1, ""}};
    for (const Duration& d : durations) {
        FMDMediaItem node;
        node.setDuration(CBaseTime(d.seconds));
        EXPECT_EQ(d.text, node.durationText) << d.seconds;
        // The node keeps the exact value beside its text, even for -1, where the text is empty.
        EXPECT_DOUBLE_EQ(d.seconds, node.duration.ToSeconds());
    }
}

// A size is written as the shown language writes numbers, in the column
// and in the tip of the library's list.
TEST_F(Model, SizesAreWrittenAsTheShownLanguageWritesNumbers)
{
    // The three languages differ in both marks: German swaps point and comma, Chinese groups the
    // thousands with a comma, and English here writes them ungrouped.
    struct Case
    {
        const char* code;
        const char* oneAndAHalf;
        const char* hundreds;
        const char* thousands;
    } cases[] = {
        {"en_US", "1.5 MB", "117.73 MB", "4768.37 MB"},
        {"de_DE", "1,5 MB", "117,73 MB", "4.768,37 MB"},
        {"zh_CN", "1.5 MB", "117.73 MB", "4,768.37 MB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        QTranslator language;
        // Loaded before it is installed, so a missing language file ends the test with no
        // translator left in the application.
        ASSERT_TRUE(language.load(QStringLiteral(FABLECUT_BIN_DIR "/language/fablecut_") + c.code + ".qm"));
        QCoreApplication::installTranslator(&language);
        EXPECT_EQ(c.oneAndAHalf, FMDMediaItem::SizeText(1572864));
        EXPECT_EQ(c.hundreds, FMDMediaItem::SizeText(123456789));
        EXPECT_EQ(c.thousands, FMDMediaItem::SizeText(5000000000LL));
        for (int row = 0; row < model->rowCount(); ++row) {
            // The rows were built in SetUp, before this language was installed, so cell and tip
            // must follow a language change without a refresh by the test. Library and model share
            // row numbers here because nothing is filtered or sorted.
            const QString shown = FMDMediaItem::SizeText(library->GetSourceDataItemByIndex(row)->GetSourceFileSize());
            EXPECT_EQ(shown, model->index(row, 2).data().toString());
            EXPECT_TRUE(model->index(row, 0).data(Qt::ToolTipRole).toString().contains(shown));
        }
        // Later tests expect English texts, so the language must go before the pass ends. The
        // checks above are EXPECTs, which do not leave the loop early.
        QCoreApplication::removeTranslator(&language);
    }
}

TEST(FMDMediaItem, ChildrenRefusePositionsOutsideTheList)
{
    FMDMediaItem root;
    // Giving a parent to the constructor already puts the node into the parent's children, as the
    // list compared below shows.
    auto* first = new FMDMediaItem(false, &root);
    EXPECT_EQ(&root, first->parent());
    auto* loose = new FMDMediaItem;
    // With one child present, 2 is past the end and -1 before the start. A refused node stays with
    // the caller, so the same pointer can be inserted afterwards.
    EXPECT_FALSE(root.insertChild(2, loose));
    EXPECT_FALSE(root.insertChild(-1, loose));
    EXPECT_TRUE(root.insertChild(0, loose));
    EXPECT_EQ((QList<FMDMediaItem*>{loose, first}), root.children());
    EXPECT_EQ(nullptr, root.takeChild(2));
    EXPECT_EQ(nullptr, root.takeChild(-1));
    // A taken child has left the list and has no parent, so the caller owns it and must delete it.
    std::unique_ptr<FMDMediaItem> taken(root.takeChild(1));
    EXPECT_EQ(first, taken.get());
    EXPECT_EQ(nullptr, taken->parent());
}

TEST_F(Model, RowsShowTheLibraryPerFilter)
{
    const QStringList all = LibTest::Library::Get().Paths();
    EXPECT_EQ(all, Paths());
    // The type is the file's extension with its case kept, so Square.MOV shows MOV.
    EXPECT_EQ((QStringList{"MOV", "avi", "mp4", "mp4", "wav", "mp4"}), Column(4));
    // As the shown language (English here) writes a date.
    const QRegularExpression date("^\\d{1,2}/\\d{1,2}/\\d\\d \\d{1,2}:\\d\\d:\\d\\d [AP]M$");
    for (int row = 0; row < model->rowCount(); ++row) {
        ISourceDataItem* item = library->GetSourceDataItemByIndex(row);
        EXPECT_EQ(item->Name(), model->index(row, 0).data().toString());
        EXPECT_EQ(FMDMediaItem::DurationText(item->GetDuration()), model->index(row, 1).data().toString());
        EXPECT_EQ(FMDMediaItem::SizeText(item->GetSourceFileSize()), model->index(row, 2).data().toString());
        EXPECT_TRUE(date.match(model->index(row, 3).data().toString()).hasMatch());
        const QString tip = model->index(row, 3).data(Qt::ToolTipRole).toString();
        EXPECT_EQ(tip, model->index(row, 0).data(Qt::ToolTipRole).toString());
        EXPECT_EQ(5, tip.split("\n").size());
        EXPECT_TRUE(tip.startsWith("Name: " + item->Name()));
        // Qt's alignment flags: 0x80 centres vertically, 0x01 adds left for the name and 0x04 adds
        // horizontal centring for the size.
        EXPECT_EQ(0x81, model->index(row, 0).data(Qt::TextAlignmentRole).toInt());
        EXPECT_EQ(0x84, model->index(row, 2).data(Qt::TextAlignmentRole).toInt());
        EXPECT_EQ(QSize(160, 40), model->index(row, 0).data(Qt::SizeHintRole).toSize());
        EXPECT_EQ(QSize(150, 40), model->index(row, 3).data(Qt::SizeHintRole).toSize());
        EXPECT_FALSE(model->index(row, 0).data(Qt::CheckStateRole).isValid());
        EXPECT_FALSE(model->index(row, 1).data(Qt::DecorationRole).isValid());
    }
    QImage music(8, 8, QImage::Format_RGB32);
    music.fill(Qt::green);
    model->setMusicThumbnail(music);
    EXPECT_TRUE(model->index(4, 0).data(Qt::DecorationRole).value<QImage>().isNull())
        << "a new music picture waits for the next rebuild";

    // Without the sound item the last clip moves up from row 5 to row 4, so row numbers no longer
    // match the library's.
    model->setDataType(MeDiasDisplayVideo);
    EXPECT_EQ((QStringList{all[0], all[1], all[2], all[3], all[5]}), Paths());
    model->setDataType(MeDiasDisplayAudio);
    EXPECT_EQ(QStringList{all[4]}, Paths());
    // Changing the filter rebuilt the rows, which brings in the music picture set above for the
    // item that has no thumbnail.
    EXPECT_EQ(music, model->index(0, 0).data(Qt::DecorationRole).value<QImage>());
    model->setDataType(MeDiasDisplayAll);
    EXPECT_EQ(*library->GetSourceDataItemByIndex(2)->GetThumbnailData(),
              model->index(2, 0).data(Qt::DecorationRole).value<QImage>());

    EXPECT_FALSE(model->headerData(0, Qt::Vertical, Qt::DisplayRole).isValid());
    EXPECT_EQ(QSize(0, 30), model->headerData(0, Qt::Horizontal, Qt::SizeHintRole).toSize());
    EXPECT_EQ("Duration", model->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString());
    // The columns are numbered 0 to 4, so 5 is the first one outside.
    EXPECT_FALSE(model->headerData(5, Qt::Horizontal, Qt::DisplayRole).isValid());
    EXPECT_FALSE(model->index(0, 5).isValid());
    EXPECT_EQ(0, model->rowCount(model->index(0, 1)));
}

TEST_F(Model, RenameRefusalsAndAcceptedNames)
{
    // The library panel renames the library item at once, as the program does.
    QObject::connect(model.get(), &FMDMediaTreeModel::signal_MediasDetails_RenameSelectedItem,
                     [this](QString name, QString path) { library->GetSourceDataItemByFullPath(path)->setName(name); });
    QSignalSpy renames(model.get(), &FMDMediaTreeModel::signal_MediasDetails_RenameSelectedItem);
    struct Case
    {
        QString name;
        int column;
        int role;
        bool accepted;
    };
    // Read before the first sort, while row 1 is still the item whose path is kept in second.
    const QString current = model->index(1, 0).data().toString();
    // An unchanged or empty name is refused, as are names with ?, : or /, while a backslash, a
    // star and plain blanks pass. Only the edit role on column 0 renames. The unchanged name has
    // to come first, because the accepted cases give the item other names.
    const Case cases[] = {{current, 0, Qt::EditRole, false},      {"", 0, Qt::EditRole, false},
                          {"a?b", 0, Qt::EditRole, false},        {"a:b", 0, Qt::EditRole, false},
                          {"a/b", 0, Qt::EditRole, false},        {"fine", 1, Qt::EditRole, false},
                          {"fine", 0, Qt::CheckStateRole, false}, {"fine", 0, Qt::DisplayRole, false},
                          {"back\\slash", 0, Qt::EditRole, true}, {"star*", 0, Qt::EditRole, true},
                          {"   ", 0, Qt::EditRole, true}};
    const QString second = LibTest::Library::Get().Paths()[1];
    for (const Case& c : cases) {
        renames.clear();
        model->sort(0, Qt::DescendingOrder);
        // The last accepted name may have moved the item, so its row is looked up by path in every
        // pass. The index is of no use after an accepted rename, which rebuilds the rows.
        const QModelIndex target = model->index(Paths().indexOf(second), c.column);
        EXPECT_EQ(c.accepted, model->setData(target, c.name, c.role)) << c.name.toStdString();
        EXPECT_EQ(c.accepted ? 1 : 0, renames.size()) << c.name.toStdString();
        if (c.accepted) {
            EXPECT_EQ(c.name, renames.last().at(0).toString());
            EXPECT_EQ(second, renames.last().at(1).toString());
            // The rebuild keeps the sort the header shows.
            const QStringList rebuilt = Paths();
            // Sorting again the same way must change nothing if the rebuild already kept the
            // order.
            model->sort(0, Qt::DescendingOrder);
            EXPECT_EQ(Paths(), rebuilt) << "the rebuild keeps the sort";
            EXPECT_EQ(c.name, model->index(Paths().indexOf(second), 0).data().toString());
        }
    }
    // Columns other than the name can be selected but not edited, as column 2 shows, and an
    // invalid index has no flags at all.
    EXPECT_EQ(Qt::ItemIsSelectable | Qt::ItemIsEnabled, model->flags(model->index(0, 2)));
    EXPECT_TRUE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_EQ(Qt::NoItemFlags, model->flags(QModelIndex()));

    // A row made by insertRows has no library item behind it.
    ASSERT_TRUE(model->insertRows(0, 2));
    EXPECT_EQ((QStringList{"00:00:00.000", "0 MB", "2012/06/19", "*"}),
              (QStringList{model->index(0, 1).data().toString(), model->index(0, 2).data().toString(),
                           model->index(0, 3).data().toString(), model->index(0, 4).data().toString()}));
    // The name itself would be acceptable; it is refused because there is no library item to
    // rename.
    EXPECT_FALSE(model->setData(model->index(0, 0), "orphan", Qt::EditRole));
}

TEST_F(Model, SortOrdersTheRowsByEachColumn)
{
    QSignalSpy resets(model.get(), &QAbstractItemModel::modelReset);
    for (int column = 0; column < 5; ++column) {
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            model->sort(column, order);
            for (int row = 1; row < model->rowCount(); ++row) {
                // Order is checked on the sort fields, not on the cell texts, because as text "10
                // MB" would come before "9 MB".
                const FMDMediaItem* a = model->itemForIndex(model->index(row - 1, 0));
                const FMDMediaItem* b = model->itemForIndex(model->index(row, 0));
                const auto fa = MediaSourceLibSort::FieldsOf(a);
                const auto fb = MediaSourceLibSort::FieldsOf(b);
                // Swapping the two for descending order lets one set of checks serve both
                // directions. They allow equal neighbours, which the three mp4 rows need in the
                // type column.
                const auto& lo = order == Qt::AscendingOrder ? fa : fb;
                const auto& hi = order == Qt::AscendingOrder ? fb : fa;
                switch (column) {
                case 0: EXPECT_LE(lo.name, hi.name); break;
                case 1: EXPECT_LE(lo.durationUs, hi.durationUs); break;
                case 2: EXPECT_LE(lo.size, hi.size); break;
                case 3: EXPECT_LE(lo.date, hi.date); break;
                case 4: EXPECT_LE(lo.type, hi.type); break;
                }
            }
        }
    }
    // Five columns in two orders make ten sorts, each resetting the model once.
    EXPECT_EQ(10, resets.size());
    model->setDataType(MeDiasDisplayAudio);
    // The change of filter resets the model as well, so the count starts anew before the sort.
    resets.clear();
    model->sort(0, Qt::AscendingOrder);
    EXPECT_EQ(0, resets.size()) << "one row: nothing to sort";
}

TEST_F(Model, MovesStayInsideTheRows)
{
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);
    const QModelIndex first = model->index(0, 0);
    EXPECT_EQ(first, model->moveUp(first));
    const QModelIndex last = model->index(model->rowCount() - 1, 0);
    EXPECT_EQ(last, model->moveDown(last));
    EXPECT_EQ(0, changes.size());
    // 99 and -1 lie outside the six rows; such a move returns an invalid index and announces
    // nothing.
    EXPECT_FALSE(model->moveItem(model->itemForIndex(QModelIndex()), 0, 99).isValid());
    EXPECT_FALSE(model->moveItem(model->itemForIndex(QModelIndex()), -1, 0).isValid());
    EXPECT_EQ(0, changes.size());

    const QStringList before = Paths();
    const QModelIndex moved = model->moveDown(model->index(1, 0));
    EXPECT_EQ(2, moved.row());
    // A move is announced as one data change spanning both rows, 1 to 2, whose contents trade
    // places.
    ASSERT_EQ(1, changes.size());
    EXPECT_EQ(1, changes.last().at(0).toModelIndex().row());
    EXPECT_EQ(2, changes.last().at(1).toModelIndex().row());
    EXPECT_EQ(before[1], Paths()[2]);
    EXPECT_EQ(before[2], Paths()[1]);

    EXPECT_FALSE(model->insertRows(99, 1));
    EXPECT_FALSE(model->insertRows(0, 0));
    // Rows 5 and 6 are asked for, but 5 is the last. The whole call is refused rather than
    // removing the one row that exists.
    EXPECT_FALSE(model->removeRows(5, 2));
    EXPECT_FALSE(model->removeRows(0, 0));
    EXPECT_FALSE(model->removeRows(-1, 1));
    EXPECT_EQ(6, model->rowCount());
}

TEST_F(Model, PayloadComesFromTheSelectionListAndNeverFromDeletedRows)
{
    const QStringList paths = LibTest::Library::Get().Paths();
    EXPECT_EQ(QStringList{"mediasLibMimeType"}, model->mimeTypes());
    EXPECT_EQ(nullptr, model->mimeData({model->index(0, 0)})) << "empty selection list";
    model->setSelectedModels({model->index(3, 0), model->index(1, 0)});
    // Both are needed: a filled selection list gives no payload when the view passes no indexes.
    EXPECT_EQ(nullptr, model->mimeData({}));
    // Row 5 is passed, yet the payload holds rows 3 and 1: the passed indexes do not choose the
    // items. The caller owns the returned object.
    std::unique_ptr<QMimeData> data(model->mimeData({model->index(5, 0)}));
    ASSERT_TRUE(data);
    EXPECT_EQ(QStringList{"mediasLibMimeType"}, data->formats());
    const QByteArray payload = data->data(STR_MediasLibMimeType);
    // Two entries of four bytes each, in the order of the selection list and not of the rows.
    EXPECT_EQ(8, qUncompress(payload).size());
    EXPECT_EQ((QVector<quint32>{MediasLibPayload::HandleOfPath(paths[3]), MediasLibPayload::HandleOfPath(paths[1])}),
              MediasLibPayload::Unpack(payload));
    EXPECT_EQ((QList<ISourceDataItem*>{library->GetSourceDataItemByIndex(3), library->GetSourceDataItemByIndex(1)}),
              MediasLibPayload::ReadItems(payload, library.get()));

    // A row without a library item gives a zero in its place.
    ASSERT_TRUE(model->insertRows(0, 1));
    // The inserted row pushes the others down by one, so rows 2 and 4 are now paths[1] and
    // paths[3], and row 0 is the one without an item.
    model->setSelectedModels({model->index(2, 0), model->index(0, 0), model->index(4, 0)});
    data.reset(model->mimeData({model->index(0, 0)}));
    const QVector<quint32> entries = MediasLibPayload::Unpack(data->data(STR_MediasLibMimeType));
    EXPECT_EQ((QVector<quint32>{MediasLibPayload::HandleOfPath(paths[1]), 0, MediasLibPayload::HandleOfPath(paths[3])}),
              entries);

    // A removed row leaves the list; a rebuild empties it.
    model->removeRows(2, 1);
    // The removed row 2 was paths[1], one of the three selected, so two remain.
    EXPECT_EQ(2, model->getSelectedCount());
    model->refreshTheModel();
    EXPECT_EQ(0, model->getSelectedCount());
    EXPECT_EQ(nullptr, model->mimeData({model->index(0, 0)}));
}

TEST_F(Model, StaysConsistentThroughEveryChange)
{
    // The tester checks the model's rules as its signals arrive. In Warning mode it writes a
    // message and lets the test go on.
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    model->refreshTheModel();
    model->sort(2, Qt::DescendingOrder);
    model->moveUp(model->index(3, 0));
    model->moveDown(model->index(0, 0));
    model->insertRows(2, 3);
    model->insertRows(0, 1, model->index(0, 0));
    EXPECT_EQ(1, model->rowCount(model->index(0, 0)));
    // Children hang under column 0, so a child in column 3 also names the column 0 index as its
    // parent.
    EXPECT_EQ(model->index(0, 0), model->index(0, 3, model->index(0, 0)).parent());
    model->announceItemChanged(model->itemForIndex(model->index(0, 0, model->index(0, 0))));
    model->removeRows(0, 1, model->index(0, 0));
    model->removeRows(1, 2);
    model->setDataType(MeDiasDisplayVideo);
    model->clear();
    EXPECT_EQ(0, model->rowCount());
    EXPECT_FALSE(model->index(0, 0).isValid());
    EXPECT_EQ(nullptr, model->itemForIndex(QModelIndex()));
    model->refreshTheModel();
    // Removing rows and clearing left the library whole, so a refresh brings them back. The video
    // filter is still set, which makes it five and not six.
    EXPECT_EQ(5, model->rowCount());

    const QStringList names = model->pathForIndex(model->index(2, 1));
    // This gives the text shown in the index's own column, while indexForPath below takes a file
    // path; the two are not inverses.
    EXPECT_EQ(QStringList{model->index(2, 1).data().toString()}, names);
    const QString path = model->index(2, 0).data(Qt::UserRole + 2).toString();
    EXPECT_EQ(model->index(2, 0), model->indexForPath({path}));
    EXPECT_FALSE(model->indexForPath({}).isValid());
    EXPECT_FALSE(model->indexForPath({"/nowhere"}).isValid());
}

TEST(CCheckedHeader, SectionsAreClickable)
{
    // A header is a widget and needs a QApplication first. This test has no fixture, so it asks
    // for the shared one, which is made on the first call.
    GuiTest::App("libraryviews");
    CCheckedHeader header(Qt::Horizontal);
    EXPECT_TRUE(header.sectionsClickable());
}
