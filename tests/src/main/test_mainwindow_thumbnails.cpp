// Every thumbnail keeps its picture's shape inside its cell: wide, 4:3, tall
// and phone clips turned by their display matrix, imported through the real
// window, as the small and large icon grids, the details list and the
// timeline draw them, and the piece a split makes.

#include "MainWindowTestKit.h"
#include "../../EventLoopWait.h"
#include "../../MediaTestFolder.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "MainPages/fmdmediatreemodel.h"
#include "MainPages/fmdmediatreeview.h"
#include "MainPages/mediashowdetailsdelegate.h"
#include "MainPages/mediashowimagedelegate.h"
#include "MainPages/vdetaildisplayview.h"
#include "MainPages/vicondisplayview.h"
#include "MainPages/vresourcelib.h"
#include "MainPages/vsourcerpage.h"
#include "MainPages/vsourceworkspace.h"
#include "Preview/vdcframeplayer.h"
#include "Preview/vdcmainplayer.h"
#include "ProjectData/cmprojectmgr.h"
#include "ProjectData/csourcedata.h"
#include "ProjectData/ctimelineitem.h"
#include "ProjectData/isourcedataitem.h"
#include "SourcePage/vclipitem.h"
#include "SourcePage/vruler.h"
#include "SourcePage/vtimelineview.h"
#include "SourcePage/vtrackscene.h"
#include "SourcePage/vtrackview.h"
#include "main/mainwindow.h"
#include "ui_mainwindow.h"

#include <QDragEnterEvent>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using Fablecut::MainWindow;

namespace {

// One fixture clip and the shape it must show. The aspect is given by hand and not worked out from
// width and height, because a turn by 90 or 270 swaps the sides: 320x180 turned by 90 is shown as
// 180x320, so 9/16.
struct Shape
{
    const char* name;
    int width, height; // as encoded
    int turn;          // the display matrix's clockwise turn
    double aspect;     // as shown: width / height
};

// The test refers to rows by index: 0 is the first one clicked in the grid, 3 is the clip it
// splits and 4 the clip it trims. Add new rows at the end.
const Shape kShapes[] = {
    {"wide.mp4", 320, 180, 0, 16.0 / 9.0},        {"four-three.mp4", 320, 240, 0, 4.0 / 3.0},
    {"tall.mp4", 180, 320, 0, 9.0 / 16.0},        {"phone-90.mp4", 320, 180, 90, 9.0 / 16.0},
    {"phone-270.mp4", 320, 180, 270, 9.0 / 16.0},
};

// The red picture of every fixture among the window's greys.
bool IsPicture(QRgb p)
{
    // The clips are filled with 0xD02020, that is red 208, green 32, blue 32. The limits leave
    // room for lossy coding and smoothing, while a grey, with its three channels equal, cannot
    // pass both the red and the green test.
    return qRed(p) >= 140 && qGreen(p) <= 110 && qBlue(p) <= 110;
}

// Gives the bounding box of the red pixels inside the area, or an empty rectangle if there are
// none. Separate red spots merge into one box, so the area must not reach into a neighbour's
// picture.
QRect PictureIn(const QImage& shot, const QRect& within)
{
    QRect found;
    // Clipping to the image keeps pixel() within its valid range when a cell or clip lies partly
    // off screen.
    const QRect area = within.intersected(shot.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (IsPicture(shot.pixel(x, y)))
                found |= QRect(x, y, 1, 1);
    return found;
}

// The drawn picture has the shape it is shown at, within a pixel or two of
// rounding and smoothing at its edges.
void ExpectShape(const QRect& drawn, double aspect, const std::string& where)
{
    // The assertion leaves this helper alone; the caller's loop goes on to the next shape.
    ASSERT_FALSE(drawn.isEmpty()) << where << ": no picture drawn";
    // The width is judged against the height: a picture 45 pixels high at 16/9 should be 80 wide,
    // and 78 to 82 pass.
    const double widthForHeight = drawn.height() * aspect;
    EXPECT_LE(std::abs(drawn.width() - widthForHeight), 2.5)
        << where << ": drawn " << drawn.width() << "x" << drawn.height() << ", shape " << aspect;
}

// The clips are encoded once for the suite, while the window is built and filled anew for each
// test.
class Thumbnails : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        GuiTest::App("test_mainwindow_thumbnails");
        s_folder = std::make_unique<MediaTest::Folder>("fablecut-shapes");
        for (const Shape& s : kShapes) {
            const std::string path = s_folder->Path(s.name);
            // Eight seconds leave room to split a clip in its middle and to trim a second off
            // another. After a failure the && skips the remaining commands, and SetUp reports it
            // through s_ok.
            s_ok = s_ok && MediaTest::Run(
                               s_folder->FFmpeg() + "-f lavfi -i color=c=0xD02020:s=" + std::to_string(s.width) + "x" +
                               std::to_string(s.height) + ":r=5 -t 8 -c:v mpeg4 -pix_fmt yuv420p '" + path + "'");
            // The turn goes into the finished file, so the encoded frames keep the width and
            // height of the table.
            if (s.turn)
                s_ok = s_ok && MediaTest::TurnMp4(path, s.turn);
        }
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running on missing clips.
        ASSERT_TRUE(s_ok);
        CAppVariableInfo* s = CAppVariableInfo::GetInstance();
        // Done before the window exists: a library saved by an earlier run could upset the exact
        // item count checked at the end of SetUp.
        QFile::remove(s->GetAppHomePath() + "/" + s->GetInfoDefaultValue("MediaLibAutoSaveName").toString());
        s->SetInfoValue("CurSkinPath", QStringLiteral(FABLECUT_BIN_DIR "/skins/default"));
        // This scale draws 24 pixels a second, so an 8 s clip is 192 pixels wide and the five in a
        // row take 960.
        s->SetInfoValue("TimeLineViewScaleValue", 12);
        IVantrel* platform = CreateVantrel();
        platform->GetLanguageProvider()->LoadLanguages(QStringLiteral(FABLECUT_BIN_DIR "/language"));
        // MenuAction finds entries by their English text, so the language must be fixed before the
        // window builds its menus.
        platform->GetLanguageProvider()->SetLanguage("en_US");
        window = std::make_unique<MainWindow>(platform, nullptr);
        ASSERT_TRUE(window->StartupError().isEmpty());
        window->resize(1280, 800);
        window->run();
        lib = window->form()->pgSource->GetSourceWorkSpace()->GetResourceLib();
        QStringList paths;
        for (const Shape& s : kShapes)
            paths << Path(s);
        // Calls the import slot directly with the paths, without a file dialog. The count is
        // checked right after, so the items must be there when the slot returns.
        window->form()->pgSource->slot_MediasLib_importSelected(paths);
        ASSERT_EQ(int(std::size(kShapes)), window->sourceData()->GetSourceDataItemsCount());
    }
    void TearDown() override { window.reset(); }

    static QString Path(const Shape& s) { return QString::fromStdString(s_folder->Path(s.name)); }

    // Chooses an entry of the library menu with the pointer.
    void ChooseFromLibraryMenu(QAction* action)
    {
        QTest::mouseClick(lib->findChild<QToolButton*>("btnResourceLibMenu"), Qt::LeftButton);
        QMenu* menu = lib->libraryMenu();
        // The entry's place is asked for and clicked once the menu is on screen.
        ASSERT_TRUE(EventLoop::QWaitFor([&] { return menu->isVisible(); }, 60000));
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        QApplication::processEvents();
    }
    QAction* MenuAction(const QString& text)
    {
        // Drops the mnemonic mark before comparing, so "&Details" matches "Details".
        for (QAction* a : lib->libraryMenu()->actions())
            if (a->text().remove('&') == text)
                return a;
        // ASSERT macros need a function returning void, hence a recorded failure and a null
        // result.
        ADD_FAILURE() << "no library menu entry " << text.toStdString();
        return nullptr;
    }

    // Checks the icon grid in its current mode, so the caller must have switched the view first.
    // The view name serves the failure messages.
    void ExpectGrid(const char* view)
    {
        VIconDisplayView* grid = lib->iconView();
        auto* delegate = static_cast<MediaShowImageDelegate*>(grid->itemDelegate());
        // One grab of the viewport serves the whole loop, since visualItemRect gives positions in
        // the same viewport coordinates.
        const QImage shot = grid->viewport()->grab().toImage();
        for (const Shape& s : kShapes) {
            QTableWidgetItem* cell = grid->getItemByFullPath(Path(s));
            ASSERT_NE(cell, nullptr) << s.name;
            const QRect box = delegate->thumbnailRect(grid->visualItemRect(cell));
            // Searches two pixels beyond the box, so that a picture spilling over its edge is seen
            // and not cut off by the search itself.
            const QRect drawn = PictureIn(shot, box.adjusted(-2, -2, 2, 2));
            ExpectShape(drawn, s.aspect, std::string(view) + " " + s.name);
            // Shrinking the drawn area by a pixel a side forgives one pixel of smoothing outside
            // the box; two pixels out fails.
            EXPECT_TRUE(box.contains(drawn.adjusted(1, 1, -1, -1))) << view << " " << s.name << ": inside its box";
        }
    }

    std::unique_ptr<MainWindow> window;
    // Belongs to the window's form, so it is valid only as long as window is.
    VResourceLib* lib = nullptr;
    static inline std::unique_ptr<MediaTest::Folder> s_folder;
    static inline bool s_ok = true;
};

} // namespace

// The stages build on each other: the grid selection feeds the drop, the dropped clips feed the
// split, and the last look at the track needs both the split and the trim.
TEST_F(Thumbnails, EveryViewKeepsThePictureShape)
{
    // The imported thumbnails themselves have the shown shape.
    for (Fablecut::ISourceDataItem* item : window->sourceData()->GetSourceDataItems()) {
        const QImage* thumb = item->GetThumbnailData();
        ASSERT_TRUE(thumb && !thumb->isNull()) << item->Name().toStdString();
        for (const Shape& s : kShapes)
            if (Path(s) == item->GetSrcFileFullPath()) {
                // A phone clip whose turn was ignored would give about 1.78 here instead of
                // 0.5625, far outside the tolerance.
                EXPECT_NEAR(double(thumb->width()) / thumb->height(), s.aspect, 0.02) << s.name;
            }
    }

    ChooseFromLibraryMenu(MenuAction("Small Icons"));
    ExpectGrid("small icons");
    ChooseFromLibraryMenu(MenuAction("Large Icons"));
    ExpectGrid("large icons");

    ChooseFromLibraryMenu(MenuAction("Details"));
    VDetailDisplayView* details = lib->detailView();
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return details->isVisible(); }, 60000));
    FMDMediaTreeView* tree = details->treeView();
    const QImage rows = tree->viewport()->grab().toImage();
    // Counts the matched rows, so that an empty model or paths that match nothing cannot pass
    // unnoticed.
    int checked = 0;
    for (const QModelIndex& index : details->model()->getCurModels()) {
        const QString path = index.data(FMDMediaTreeModel::FullPathRole).toString();
        for (const Shape& s : kShapes) {
            if (Path(s) != path)
                continue;
            // The delegate's own layout says where the picture belongs in the row. A row outside
            // the viewport would show no picture and fail.
            const QRect box = MediaShowDetailsDelegate::GeometryOf(tree->visualRect(index)).picture;
            ExpectShape(PictureIn(rows, box.adjusted(-1, -1, 1, 1)), s.aspect, std::string("details ") + s.name);
            ++checked;
        }
    }
    EXPECT_EQ(int(std::size(kShapes)), checked);

    // The timeline: every clip dropped on the track, each drawn at its shape.
    ChooseFromLibraryMenu(MenuAction("Small Icons"));
    VIconDisplayView* grid = lib->iconView();
    // The plain click replaces the selection with the first clip; the Ctrl clicks below add the
    // rest.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                      grid->visualItemRect(grid->getItemByFullPath(Path(kShapes[0]))).center());
    for (size_t i = 1; i < std::size(kShapes); ++i)
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          grid->visualItemRect(grid->getItemByFullPath(Path(kShapes[i]))).center());
    // No items are passed in, so the payload comes from the grid's own selection. The test owns it
    // and keeps it alive through the drop.
    std::unique_ptr<QMimeData> payload(grid->mimeData({}));
    ASSERT_NE(payload, nullptr);
    VTimeLineView* panel = window->form()->pgSource->GetTimeLineView();
    VTrackView* track = panel->getTrackView();
    MainWindowTest::DropOnTrack(track, payload.get());
    VTrackScene* scene = panel->getScene();
    const CTimelineItem* line = scene->getTimeLineItem();
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return line->ChildItemsCount() == int(std::size(kShapes)); }, 60000));
    QApplication::processEvents();

    // Takes a new grab and reads the scene's clips at each call, so it can be used again after
    // edits.
    auto expectTrack = [&](const char* when) {
        const QImage shot = track->viewport()->grab().toImage();
        for (VClipItem* clip : scene->getClipItems()) {
            const QString path = scene->getSourceDataItemPathByClipItem(clip);
            const QRect onScreen = track->mapFromScene(clip->sceneBoundingRect()).boundingRect();
            // Clips running past the right edge are skipped, as a cut picture would have the wrong
            // width.
            for (const Shape& s : kShapes)
                if (Path(s) == path && onScreen.right() < shot.width())
                    ExpectShape(PictureIn(shot, onScreen), s.aspect, std::string(when) + " " + s.name);
        }
    };
    expectTrack("timeline");

    // A split of the tall phone clip: the new piece's thumbnail is the
    // picture at its shape, not fitted into a wide canvas.
    const Shape& phone = kShapes[3];
    // The start is looked up by file, so the order in which the drop laid the clips does not
    // matter.
    double start = 0;
    for (Fablecut::ISourceDataItem* clip : line->GetChildItems()) {
        if (clip->GetSrcFileFullPath() == Path(phone)) {
            start = clip->GetStartPoint().ToSeconds();
            break;
        }
    }
    const double middle = start + 4.0;
    // Selects the phone clip. Scene x is in seconds, so the time goes in directly, unlike on the
    // ruler below.
    QTest::mouseClick(track->viewport(), Qt::LeftButton, {}, track->mapFromScene(QPointF(middle, 40.0)));
    VRuler* ruler = panel->getRuler();
    // The ruler takes pixels of the visible part: a middle at 28 s and 24 pixels a second gives
    // 672, less the scroll offset.
    const int x =
        static_cast<int>(std::lround(middle * panel->getPixelsPerSecond())) - track->horizontalScrollBar()->value();
    QTest::mouseClick(ruler, Qt::LeftButton, {}, QPoint(x, ruler->height() / 2));
    VDCFramePlayer* player = window->form()->pgSource->GetMainPlayer()->GetFramePlayer();
    // The player's time counts in thousandths of a second here, despite the method's name: for a
    // middle of 28 s the value must come within 300 of 28000.
    ASSERT_TRUE(EventLoop::QWaitFor(
        [&] { return std::abs(player->GetIPlayerCurTime().ToSeconds() - middle * 1000) < 300; }, 10000))
        << player->GetIPlayerCurTime().ToSeconds();
    // The wait above can end while the player is still short of the target, so the event loop runs
    // a little longer before the split.
    QTest::qWait(200);
    QTest::mouseClick(panel->findChild<QToolButton*>("btnSplit"), Qt::LeftButton);
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return line->ChildItemsCount() == int(std::size(kShapes)) + 1; }, 60000));
    // Both halves carry the same file path. The first still begins at start and the second about 4
    // s later, so a start more than 1 s on picks out the new piece.
    Fablecut::ISourceDataItem* piece = nullptr;
    for (Fablecut::ISourceDataItem* clip : line->GetChildItems())
        if (clip->GetSrcFileFullPath() == Path(phone) && clip->GetStartPoint().ToSeconds() > start + 1.0)
            piece = clip;
    ASSERT_NE(piece, nullptr);
    const QImage* thumb = piece->GetThumbnailData();
    ASSERT_TRUE(thumb && !thumb->isNull());
    // The ratio alone would not show bars inside a canvas of the right shape, so two opposite
    // corners are tested for red as well.
    EXPECT_NEAR(double(thumb->width()) / thumb->height(), phone.aspect, 0.02)
        << thumb->width() << "x" << thumb->height();
    // Within the pixel the scaler blends at the picture's edges.
    for (QPoint corner : {QPoint(3, 3), QPoint(thumb->width() - 4, thumb->height() - 4)})
        EXPECT_TRUE(IsPicture(thumb->pixel(corner)))
            << "no bars around the picture, " << thumb->width() << "x" << thumb->height();
    // A moved trim start grabs the thumbnail again, at the clip's shape.
    Fablecut::ISourceDataItem* turned = nullptr;
    for (Fablecut::ISourceDataItem* clip : line->GetChildItems())
        if (clip->GetSrcFileFullPath() == Path(kShapes[4]))
            turned = clip;
    ASSERT_NE(turned, nullptr);
    ASSERT_TRUE(scene->getProjectMgr()->slot_SetItemTrimStartPoint(turned, CBaseTime(1.0)));
    // Fetched again after the trim, because the pointer still refers to the split piece's
    // thumbnail.
    thumb = turned->GetThumbnailData();
    ASSERT_TRUE(thumb && !thumb->isNull());
    EXPECT_NEAR(double(thumb->width()) / thumb->height(), kShapes[4].aspect, 0.02)
        << thumb->width() << "x" << thumb->height();
    // Brings the scene's clips in line with the trimmed time, and the pending events are handled
    // before the track is grabbed.
    scene->updateClipsTime(false);
    QApplication::processEvents();
    // Both halves of the phone clip match its path, so each is held to the tall shape.
    expectTrack("after the split and a trim");
}
