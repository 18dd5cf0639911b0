// A library of a few thousand items, written straight into the library file
// as the program writes it, opens in the real window and shows what a small
// one shows: every thumbnail scrolled into view is its clip's picture (a
// damaged stored picture shows the sound item's picture), missing files are
// marked, the sorts of the library menu order the grid and the details list
// alike, and the details rows give each record's texts. Thumbnails that were
// never in view stay stored bytes: no item holds its decoded picture.

#include "MainWindowTestKit.h"
#include "../../EventLoopWait.h"
#include "../../MediaTestFolder.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "MainPages/fmdmediatreemodel.h"
#include "MainPages/fmdmediatreeview.h"
#include "MainPages/mediashowimagedelegate.h"
#include "MainPages/vdetaildisplayview.h"
#include "MainPages/vicondisplayview.h"
#include "MainPages/vresourcelib.h"
#include "MainPages/vsourcerpage.h"
#include "MainPages/vsourceworkspace.h"
#include "ProjectData/cdcmediasrcmgr.h"
#include "ProjectData/cmediaitemgrappic.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/cmediasrcserializer.h"
#include "ProjectData/csourcedata.h"
#include "Basilvo/Basilvo.h"
#include "IAVManager.h"
#include "main/mainwindow.h"
#include "ui_mainwindow.h"

#include <QHeaderView>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <unistd.h>

using Fablecut::MainWindow;

namespace {

// Changing this count touches the name formula in SetUpTestSuite: its multiplier 7919 must share
// no factor with the count, or two records would get the same name and the second link would fail.
const int kItems = 2000;
// Records whose file is gone when the window opens: kept, shown missing.
bool IsMissing(int i)
{
    // Picks 13, 110, 207 and so on up to 1953, which makes 21 of the 2000 records. Index 5, the
    // damaged one, is not among them, so no record is both damaged and missing.
    return i % 97 == 13;
}
int MissingCount()
{
    // Counted with the same rule that deletes the files, so the tests' waits follow when the rule
    // or the number of items changes.
    int n = 0;
    for (int i = 0; i < kItems; ++i)
        n += IsMissing(i);
    return n;
}
// The one record whose stored picture is damaged inside its chunks.
const int kDamaged = 5;

// One source clip that many records share. The colour is given twice, as text for ffmpeg and as a
// QRgb to compare pixels with, and the two must agree. The lengths differ, so sorting by duration
// yields three distinct groups.
struct Clip
{
    const char* name;
    const char* colour;
    QRgb rgb;
    double seconds;
    const char* size;
};
const Clip kClips[] = {{"red.mp4", "0xD02020", qRgb(0xD0, 0x20, 0x20), 1.0, "320x240"},
                       {"green.mp4", "0x20C020", qRgb(0x20, 0xC0, 0x20), 2.0, "160x120"},
                       {"blue.mp4", "0x2020D0", qRgb(0x20, 0x20, 0xD0), 3.0, "640x360"}};

// What the tests expect of one library item, kept apart from the program's own objects. The clip
// is an index into kClips.
struct Record
{
    QString path;
    QString name;
    int clip;
};

// The path is put together from the settings, so SetUp places the prepared library where the
// program's own default name points.
QString DefaultLibraryFile()
{
    CAppVariableInfo* s = CAppVariableInfo::GetInstance();
    return s->GetAppHomePath() + "/" + s->GetInfoDefaultValue("MediaLibAutoSaveName").toString();
}

// Flips bytes inside the picture data of a PNG, leaving its chunk layout
// whole: the library file stays readable, the picture does not decode.
QByteArray Damaged(QByteArray png)
{
    // The loop starts 8 bytes after the start of the chunk's name, which passes the 4 letters and
    // the first 4 bytes of data, and changes up to 32 bytes. The XOR value is not zero, so each
    // byte touched really differs.
    const int data = png.indexOf("IDAT");
    for (int i = data + 8; i < data + 40 && i < png.size(); ++i)
        png[i] = char(png[i] ^ 0x5a);
    return png;
}

// The costly library is built once for the suite, while each test gets its own copy of the file
// and its own window. What a window does to its library therefore doesn't reach the next test.
class LargeLibrary : public ::testing::Test
{
protected:
    // Makes the three clips, takes type, infos and thumbnail from each through a probe item, and
    // writes records that borrow them, so 2000 items need only three imports. Failures gather in
    // s_ok, which skips the later steps and is asserted in SetUp.
    static void SetUpTestSuite()
    {
        GuiTest::App("test_mainwindow_largelibrary");
        s_folder = std::make_unique<MediaTest::Folder>("fablecut-largelibrary");
        Moorland::IAVManager* manager = CreateAVManager(".", nullptr);
        Fablecut::CSourceData list;
        QVector<Fablecut::CMediaSourceItem*> probes;
        for (const Clip& c : kClips) {
            const std::string path = s_folder->Path(c.name);
            s_ok = s_ok && MediaTest::Run(s_folder->FFmpeg() + "-f lavfi -i color=c=" + c.colour + ":s=" + c.size +
                                          ":r=25 -t " + std::to_string(c.seconds) + " -c:v mpeg4 '" + path + "'");
            auto* probe = new Fablecut::CMediaSourceItem;
            probe->SetAVManager(manager);
            probe->SetSrcFileFullPath(QString::fromStdString(path));
            QImage thumb;
            s_ok = s_ok && probe->OpenImporter();
            // s_ok also carries the result of opening this probe, so nothing is read from an
            // importer that did not open.
            if (s_ok) {
                probe->UpdateMovieInfos();
                s_ok = GrapMediaItemPic(probe, 0, thumb, 640, 480, true, false);
                probe->SetThumbnailPic(thumb);
                // The records below are given PNG bytes, not an image, so the probe has to turn
                // its picture into them before GetThumbnailPng is asked.
                probe->CacheThumbnailPng();
                probe->CloseImporter();
            }
            // Kept even after a failure, so the loop that frees the probes reaches this one too.
            probes << probe;
        }
        for (int i = 0; s_ok && i < kItems; ++i) {
            // Names in another order than the library's, so sorts move items.
            Record r;
            // Equals i % 3, since 7 leaves 1 when divided by 3: the records go red, green, blue in
            // turn. Record 5, the damaged one, is therefore blue.
            r.clip = (i * 7) % 3;
            // 7919 and 2000 share no factor, so the 2000 names are all different: record 0 is
            // "item 0000", record 1 is "item 1919", record 2 is "item 1838". The padding to four
            // digits makes text order and number order the same.
            r.name = QString("item %1").arg((i * 7919) % kItems, 4, 10, QChar('0'));
            r.path = QString::fromStdString(s_folder->Path("")) + r.name + ".mp4";
            // A hard link gives each record a file of its own name without copying the clip. It
            // has the clip's size, and removing it later leaves the clip and the other links
            // intact.
            s_ok = ::link(probes[r.clip]->GetSrcFileFullPath().toLocal8Bit().constData(),
                          r.path.toLocal8Bit().constData()) == 0;
            auto* item = new Fablecut::CMediaSourceItem;
            item->SetSrcFileFullPath(r.path);
            item->setName(r.name);
            item->SetImporterName(probes[r.clip]->GetImporterName());
            const QByteArray png = probes[r.clip]->GetThumbnailPng();
            item->SetThumbnailPng(i == kDamaged ? Damaged(png) : png);
            int n = 0;
            // The probe's infos serve for the record, so its file is never opened here.
            Moorland::MovieInfo** movies = probes[r.clip]->GetMovieInfos(n);
            item->SetMovieInfos(movies, n);
            list.AppendSoureDataItem(item);
            // Appended in step with the list, so a record's position here is its index i, on which
            // IsMissing and kDamaged rely.
            s_records << r;
        }
        for (Fablecut::CMediaSourceItem* probe : probes)
            probe->Free();
        QMutex mutex;
        s_ok = s_ok && CMediaSrcSerializer::WriteLibraryFile(s_folder->Path("library.fml").c_str(),
                                                             CDCMediaSrcMgr::ComputeLibrarySignature(), &list, &mutex);
        // Only after the file is written, since the writer reads this list. The manager that the
        // probes were given is released last.
        list.ClearAllSourceDataItems();
        manager->Release();
        // The files go only after the library is saved, so it still names them and the window has
        // to find out that they are gone.
        for (int i = 0; s_ok && i < kItems; ++i)
            if (IsMissing(i))
                s_ok = QFile::remove(s_records[i].path);
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(s_ok);
        // QFile::copy does not overwrite, so a library left by the test before must go first.
        QFile::remove(DefaultLibraryFile());
        QDir().mkpath(QFileInfo(DefaultLibraryFile()).path());
        ASSERT_TRUE(QFile::copy(QString::fromStdString(s_folder->Path("library.fml")), DefaultLibraryFile()));
        CAppVariableInfo* s = CAppVariableInfo::GetInstance();
        s->SetInfoValue("CurSkinPath", QStringLiteral(FABLECUT_BIN_DIR "/skins/default"));
        IVantrel* platform = CreateVantrel();
        platform->GetLanguageProvider()->LoadLanguages(QStringLiteral(FABLECUT_BIN_DIR "/language"));
        // The tests choose menu entries by their English texts, so the language is set before the
        // window is built.
        platform->GetLanguageProvider()->SetLanguage("en_US");
        window = std::make_unique<MainWindow>(platform, nullptr);
        ASSERT_TRUE(window->StartupError().isEmpty());
        window->resize(1280, 800);
        window->run();
        window->show();
        // The tests click at cell positions and grab the viewport, which needs a window that is
        // really laid out and on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        lib = window->form()->pgSource->GetSourceWorkSpace()->GetResourceLib();
        ASSERT_EQ(kItems, window->sourceData()->GetSourceDataItemsCount());
    }
    void TearDown() override { window.reset(); }

    // The index is built at the first call, when the suite's setup has filled s_records, and is
    // kept for later tests. A path it does not know gives record 0. The reference points into
    // s_records itself.
    const Record& RecordOf(const QString& path) const
    {
        static const QHash<QString, int> index = [] {
            QHash<QString, int> h;
            for (int i = 0; i < s_records.size(); ++i)
                h.insert(s_records[i].path, i);
            return h;
        }();
        return s_records[index.value(path, 0)];
    }
    // The distance from the vector's start is the index. This works only because RecordOf returns
    // the element itself and not a copy.
    int IndexOf(const QString& path) const { return int(&RecordOf(path) - s_records.constData()); }

    // Chooses an entry of the library menu, or of one of its submenus, with
    // the pointer.
    void ChooseFromLibraryMenu(const QStringList& texts)
    {
        // A failed ASSERT in this helper ends the helper alone; the test that called it goes on.
        QTest::mouseClick(lib->findChild<QToolButton*>("btnResourceLibMenu"), Qt::LeftButton);
        QMenu* menu = lib->libraryMenu();
        for (const QString& text : texts) {
            ASSERT_TRUE(EventLoop::QWaitFor([&] { return menu->isVisible(); }, 60000)) << text.toStdString();
            QAction* chosen = nullptr;
            // The text is compared without the & that marks a shortcut letter, and an entry that
            // opens a submenu may also match by that menu's title.
            for (QAction* a : menu->actions())
                if (a->text().remove('&') == text || (a->menu() && a->menu()->title().remove('&') == text))
                    chosen = a;
            ASSERT_TRUE(chosen) << text.toStdString();
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
            // The next text is looked for in the submenu just opened. With {"Sort By", "Duration"}
            // the second round waits until the submenu shows, then clicks in it.
            if (chosen->menu())
                menu = chosen->menu();
        }
        QApplication::processEvents();
    }

    // The item the shown cell's thumbnail box holds: its mean colour as the
    // grid draws it.
    static QRgb MeanColour(const QImage& shot, const QRect& box)
    {
        // Averages the middle half in each direction, so frames and borders around the picture
        // stay out: a box 100 pixels high starting at 0 is read from 25 to 74. A box too small to
        // hold a sample gives 0 instead of a division by zero.
        qint64 r = 0, g = 0, b = 0, n = 0;
        for (int y = box.top() + box.height() / 4; y <= box.bottom() - box.height() / 4; ++y)
            for (int x = box.left() + box.width() / 4; x <= box.right() - box.width() / 4; ++x, ++n) {
                const QRgb p = shot.pixel(x, y);
                r += qRed(p);
                g += qGreen(p);
                b += qBlue(p);
            }
        return n ? qRgb(int(r / n), int(g / n), int(b / n)) : 0;
    }
    static bool Near(QRgb a, QRgb b)
    {
        // Leaves room for the loss of video coding and scaling, yet cannot confuse two clips: red
        // and green, for example, differ by 176 in the red channel and 160 in the green.
        return std::abs(qRed(a) - qRed(b)) < 24 && std::abs(qGreen(a) - qGreen(b)) < 24 &&
               std::abs(qBlue(a) - qBlue(b)) < 24;
    }

    // Every cell wholly in view shows its record's picture, or the sound
    // item's for the damaged one; missing ones are marked. Returns how many
    // cells it looked at.
    int ExpectShownCells(const std::string& after)
    {
        VIconDisplayView* grid = lib->iconView();
        auto* delegate = static_cast<MediaShowImageDelegate*>(grid->itemDelegate());
        // One picture of the viewport serves for the whole pass. Its pixels have the same
        // coordinates as visualItemRect, so cell boxes can be looked up in it directly.
        const QImage shot = grid->viewport()->grab().toImage();
        int seen = 0;
        // rowAt gives -1 when no row lies at the top; the loop is then skipped and the result is
        // 0, which the caller's minimum catches.
        for (int row = grid->rowAt(0); row >= 0 && row < grid->rowCount(); ++row) {
            for (int column = 0; column < grid->columnCount(); ++column) {
                QTableWidgetItem* cell = grid->item(row, column);
                // Skips places without an item and cells cut off by the edge, whose thumbnail
                // would be only partly in the grabbed picture.
                if (!cell || cell->flags() == Qt::NoItemFlags ||
                    !grid->viewport()->rect().contains(grid->visualItemRect(cell)))
                    continue;
                const QString path = cell->data(Qt::UserRole).toString();
                const int i = IndexOf(path);
                EXPECT_EQ(IsMissing(i), cell->data(MediaShowImageDelegate::MissingRole).toBool())
                    << after << ": " << path.toStdString();
                // Counted before the special cases, so missing and damaged cells count as looked
                // at too.
                ++seen;
                if (IsMissing(i))
                    continue; // dimmed under its mark
                const QRgb shown = MeanColour(shot, delegate->thumbnailRect(grid->visualItemRect(cell)));
                if (i == kDamaged) {
                    // What an item without a picture shows.
                    EXPECT_EQ(grid->audioItemThumbnial(), cell->data(Qt::DecorationRole).value<QImage>()) << after;
                    continue;
                }
                const QRgb expected = kClips[s_records[i].clip].rgb;
                EXPECT_TRUE(Near(expected, shown))
                    << after << ": " << path.toStdString() << " shows #" << std::hex << shown << ", not #" << expected;
            }
            // Rows further down start below the visible area, so the walk ends instead of going
            // through the whole library.
            if (grid->rowViewportPosition(row) > grid->viewport()->height())
                break;
        }
        return seen;
    }

    std::unique_ptr<MainWindow> window;
    VResourceLib* lib = nullptr;
    static inline std::unique_ptr<MediaTest::Folder> s_folder;
    static inline QVector<Record> s_records;
    static inline bool s_ok = true;
};

// Positive steps turn the wheel up, negative ones down. One notch is 120, so -3 sends -360. The
// event goes to the viewport, where a scroll area receives its wheel input.
void Wheel(QAbstractScrollArea* area, int steps)
{
    const QPoint at = area->viewport()->rect().center();
    QWheelEvent wheel(at, area->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120 * steps), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(area->viewport(), &wheel);
}

} // namespace

TEST_F(LargeLibrary, KeysAndTheWheelShowEachPictureAndDecodeOnlyWhatComesIntoView)
{
    ChooseFromLibraryMenu({"Large Icons"});
    VIconDisplayView* grid = lib->iconView();
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return grid->isVisible(); }, 60000));
    // The missing files are found by the library's own checks.
    ASSERT_TRUE(EventLoop::QWaitFor(
        [&] {
            // Waited for before any cell is checked, because ExpectShownCells compares each mark
            // and would fail while the checks still run.
            int marked = 0;
            for (QTableWidgetItem* cell : grid->cellsInOrder())
                marked += cell->data(MediaShowImageDelegate::MissingRole).toBool();
            return marked == MissingCount();
        },
        60000));
    // The click gives the grid the keyboard focus and makes the first cell current, which the keys
    // below start from.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualItemRect(grid->item(0, 0)).center());
    ASSERT_TRUE(grid->hasFocus());

    const struct
    {
        const char* what;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int wheel;
        bool atEnd;
    } inputs[] = {{"the first view", Qt::Key_unknown, Qt::NoModifier, 0, false},
                  {"Ctrl+End", Qt::Key_End, Qt::ControlModifier, 0, true},
                  {"Page Up", Qt::Key_PageUp, Qt::NoModifier, 0, false},
                  {"the wheel down", Qt::Key_unknown, Qt::NoModifier, -3, false},
                  {"Ctrl+Home", Qt::Key_Home, Qt::ControlModifier, 0, false},
                  {"Page Down", Qt::Key_PageDown, Qt::NoModifier, 0, false},
                  {"the wheel down again", Qt::Key_unknown, Qt::NoModifier, -3, false},
                  {"Ctrl+End again", Qt::Key_End, Qt::ControlModifier, 0, true}};
    // Each input goes on from where the one before left the grid. An entry with neither key nor
    // wheel only looks at the view as it stands.
    for (const auto& input : inputs) {
        if (input.key != Qt::Key_unknown)
            QTest::keyClick(grid, input.key, input.modifiers);
        else if (input.wheel)
            Wheel(grid, input.wheel);
        QApplication::processEvents();
        // The minimum keeps the check from passing on a view in which no cell was looked at.
        EXPECT_GT(ExpectShownCells(input.what), 3) << input.what;
        if (input.atEnd) {
            // The last item of the current column is current and in view.
            QTableWidgetItem* current = grid->currentItem();
            ASSERT_TRUE(current) << input.what;
            QTableWidgetItem* below = grid->item(current->row() + 1, current->column());
            EXPECT_TRUE(!below || below->flags() == Qt::NoItemFlags) << input.what;
            // The last row may be short, so a column can end one row higher. With 7 columns, 2000
            // items fill 285 rows and put 5 in the next; the sixth column then ends in the last
            // row but one.
            EXPECT_GE(current->row(), grid->rowCount() - 2) << input.what;
            EXPECT_TRUE(grid->viewport()->rect().intersects(grid->visualItemRect(current))) << input.what;
        }
    }
    // What never came into view is still the stored bytes.
    int decoded = 0;
    // Empty bytes are counted as a decoded picture. The expected zero covers the whole list, the
    // items shown above included: drawing a cell must not leave a decoded picture in its item.
    for (Fablecut::ISourceDataItem* item : window->sourceData()->GetSourceDataItems())
        decoded += static_cast<Fablecut::CMediaSourceItem*>(item)->UndecodedThumbnailPng().isEmpty();
    EXPECT_EQ(0, decoded) << "items holding a decoded picture";
}

TEST_F(LargeLibrary, MenuSortsOrderTheGridAndTheDetailsAlike)
{
    // Sizes are read from the clips at run time, in the order of kClips, so nothing assumes that a
    // longer clip is a bigger file.
    QVector<qint64> clipBytes;
    for (const Clip& c : kClips)
        clipBytes << QFileInfo(QString::fromStdString(s_folder->Path(c.name))).size();
    enum Key { ByDuration, BySize, ByName };
    const struct
    {
        const char* entry;
        Key key;
    } sorts[] = {{"Duration", ByDuration}, {"File Size", BySize}, {"Name", ByName}};
    for (const auto& sort : sorts) {
        // Each round ends in the details list, so the next one has to return to the grid first.
        ChooseFromLibraryMenu({"Large Icons"});
        ChooseFromLibraryMenu({"Sort By", sort.entry});
        // The record's key; ties go by name.
        const auto keyOf = [&](const Record& r) {
            // Sorting by name gives each record the same key, which leaves the order to the names.
            return sort.key == ByDuration ? kClips[r.clip].seconds
                   : sort.key == BySize   ? double(clipBytes[r.clip])
                                          : 0.0;
        };
        QVector<Record> records = s_records;
        // Names are unique, so there is exactly one right order. By duration, the 667 red records
        // come first, then 667 green and 666 blue, each group ordered by name.
        std::sort(records.begin(), records.end(), [&](const Record& a, const Record& b) {
            return keyOf(a) != keyOf(b) ? keyOf(a) < keyOf(b) : a.name < b.name;
        });
        QStringList expected;
        for (const Record& r : records)
            expected << r.path;
        QStringList grid;
        for (QTableWidgetItem* cell : lib->iconView()->cellsInOrder())
            grid << cell->data(Qt::UserRole).toString();
        EXPECT_EQ(expected, grid) << "grid sorted by " << sort.entry;

        // No sort is chosen again here: the details list has to follow the order picked while the
        // grid was showing.
        ChooseFromLibraryMenu({"Details"});
        VDetailDisplayView* details = lib->detailView();
        ASSERT_TRUE(EventLoop::QWaitFor([&] { return details->isVisible(); }, 60000));
        QStringList rows;
        for (const QModelIndex& index : details->model()->getCurModels())
            rows << index.data(FMDMediaTreeModel::FullPathRole).toString();
        EXPECT_EQ(expected, rows) << "details sorted by " << sort.entry;
    }
}

TEST_F(LargeLibrary, DetailsRowsGiveEachRecordAndItsPicture)
{
    ChooseFromLibraryMenu({"Details"});
    VDetailDisplayView* details = lib->detailView();
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return details->isVisible(); }, 60000));
    FMDMediaTreeView* tree = details->treeView();
    // The missing files are found by the library's own checks.
    ASSERT_TRUE(EventLoop::QWaitFor(
        [&] {
            int marked = 0;
            for (const QModelIndex& index : details->model()->getCurModels())
                marked += index.data(FMDMediaTreeModel::MissingRole).toBool();
            return marked == MissingCount();
        },
        60000));
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(details->model()->index(0, 0)).center());
    QTest::keyClick(tree, Qt::Key_End);
    QApplication::processEvents();
    const QList<QModelIndex> rows = details->model()->getCurModels();
    ASSERT_EQ(kItems, rows.size());
    EXPECT_EQ(rows.last().row(), tree->currentIndex().row()) << "End reaches the last row";
    // Holds, for each clip, the first picture a row showed; a null image means none has been seen
    // yet.
    QVector<QImage> pictures(int(std::size(kClips)));
    // Rows at both ends and through the middle, the damaged and the missing
    // among them.
    QList<int> picked{0, 1, kItems / 2, kItems - 1};
    // The list mixes row numbers and record indices, and the loop below tests a row against both.
    // Wherever the sort puts them, the damaged and the missing records are therefore reached.
    for (int i = 0; i < kItems; ++i)
        if (i == kDamaged || IsMissing(i))
            picked << i;
    const QImage sound = details->model()->getMusicThumbnail();
    int missingSeen = 0;
    for (const QModelIndex& index : rows) {
        const QString path = index.data(FMDMediaTreeModel::FullPathRole).toString();
        const int i = IndexOf(path);
        const Record& r = s_records[i];
        if (!picked.contains(index.row()) && !picked.contains(i))
            continue;
        // The size comes from the clip, not from the record's own path, which no longer exists for
        // a missing one. Such a row must still show the size.
        const QFileInfo clip(QString::fromStdString(s_folder->Path(kClips[r.clip].name)));
        EXPECT_EQ(r.name, index.data(Qt::DisplayRole).toString());
        EXPECT_EQ("mp4", index.sibling(index.row(), FMDMediaTreeModel::ColumnType).data().toString());
        EXPECT_EQ(FMDMediaItem::SizeText(clip.size()),
                  index.sibling(index.row(), FMDMediaTreeModel::ColumnSize).data().toString())
            << path.toStdString();
        EXPECT_EQ(IsMissing(i), index.data(FMDMediaTreeModel::MissingRole).toBool()) << path.toStdString();
        missingSeen += IsMissing(i);
        const QImage shown = index.data(Qt::DecorationRole).value<QImage>();
        // Handled before the pictures are compared, so the sound picture never becomes the
        // reference for the blue clip.
        if (i == kDamaged) {
            EXPECT_EQ(sound, shown) << "a damaged stored picture shows the sound item's";
            continue;
        }
        ASSERT_FALSE(shown.isNull()) << path.toStdString();
        // The first row of a clip sets the reference and so matches itself; the colour check below
        // is what ties it to the right clip.
        if (pictures[r.clip].isNull())
            pictures[r.clip] = shown;
        EXPECT_EQ(pictures[r.clip], shown) << "every record of one clip shows its picture: " << path.toStdString();
        EXPECT_TRUE(Near(kClips[r.clip].rgb, MeanColour(shown.convertToFormat(QImage::Format_RGB32), shown.rect())))
            << path.toStdString();
    }
    // Shows that the selection really reached the 21 missing records, so their checks were not
    // skipped.
    EXPECT_EQ(MissingCount(), missingSeen);
}
