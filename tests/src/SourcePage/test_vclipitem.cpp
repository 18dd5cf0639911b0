// The timeline clip item in a small track scene: geometry from the clip, hit
// zones, snapping while dragged, and what it paints.

#include "TrackTestScene.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <gtest/gtest.h>

using TrackTest::TimelineClip;
using TrackTest::TrackTestScene;

namespace {

// Makes a background whose two 4-pixel edges differ from its middle, so a test can tell which
// slice was painted where. With w = 20, columns 0..3 are left, 4..15 middle and 16..19 right.
QPixmap Sliced(int w, int h, QColor left, QColor middle, QColor right)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(middle);
    QPainter p(&image);
    p.fillRect(0, 0, 4, h, left);
    p.fillRect(w - 4, 0, 4, h, right);
    // The painter has to let go of the image before the image is converted.
    p.end();
    return QPixmap::fromImage(image);
}

// Paints the item as a view at `pixelsPerSecond` does, on white.
QImage Paint(VClipItem& item, double pixelsPerSecond, int width = 400)
{
    QImage image(width, 100, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // The item's place in seconds comes first and the zoom after it, so a clip at 10 s painted at
    // 2 px/s starts at device x 20. Vertical units stay pixels.
    painter.setWorldTransform(item.sceneTransform() * QTransform::fromScale(pixelsPerSecond, 1.0));
    QStyleOptionGraphicsItem option;
    item.paint(&painter, &option, nullptr);
    painter.end();
    return image;
}

// Compares channel by channel, because scaling and blending may round a colour by a step or two.
// Alpha is not compared.
bool Near(QColor a, QColor b, int tolerance = 3)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

} // namespace

TEST(VClipItem, StandsWhereTheClipIsAndCopiesAsAGhost)
{
    TrackTest::App();
    QImage thumb(40, 30, QImage::Format_ARGB32);
    thumb.fill(Qt::magenta);
    TimelineClip c(60.0, 12.5, 5.0, 25.0, false, thumb, "beach");
    VClipItem item(&c.clip);
    EXPECT_EQ(item.type(), 70000);
    // x is the clip's start in seconds and y the fixed top of the row. The width of 20 below is
    // the trimmed length, 25 - 5, not the 60 s of the source.
    EXPECT_EQ(item.pos(), QPointF(12.5, 1.0));
    EXPECT_EQ(item.rect(), QRectF(0, 0, 20.0, 80.0));
    EXPECT_EQ(item.zValue(), 2.0);
    EXPECT_DOUBLE_EQ(item.getClipDuration().ToSeconds(), 60.0);
    EXPECT_DOUBLE_EQ(item.getTrimStartPoint().ToSeconds(), 5.0);
    EXPECT_DOUBLE_EQ(item.getTrimEndPos().ToSeconds(), 25.0);
    EXPECT_EQ(item.getClipItemName(), "beach");
    EXPECT_EQ(item.getImage().size(), QSize(40, 30));
    EXPECT_TRUE(item.flags() & QGraphicsItem::ItemIsMovable);
    EXPECT_TRUE(item.flags() & QGraphicsItem::ItemSendsGeometryChanges);

    item.setItemNormalBG(Sliced(20, 80, Qt::red, Qt::green, Qt::blue));
    // Set before the copy is made, so the ghost's own false shows that the dragged state is not
    // taken over, while the background set above is.
    item.setDragged(true);
    std::unique_ptr<VClipItem> ghost(item.CloneDataItem());
    EXPECT_EQ(ghost->getClipItemSouceData(), &c.clip);
    EXPECT_TRUE(ghost->getClipItemName().isEmpty());
    EXPECT_FALSE(ghost->isDragged());
    EXPECT_EQ(ghost->zValue(), 3.0);
    EXPECT_EQ(ghost->pos(), item.pos());
    EXPECT_EQ(ghost->getItemNormalBG().size(), QSize(20, 80));
    EXPECT_FALSE(item < *ghost);

    // Trimming moves the rectangle one unit down until the clip is re-read;
    // a clip without a picture keeps the item's.
    item.setTrimDuration(CBaseTime(8.0), false);
    EXPECT_EQ(item.rect(), QRectF(0, 1.0, 8.0, 80.0));
    c.clip.SetThumbnailPic(QImage());
    c.clip.SetStartPoint(CBaseTime(3.0));
    c.clip.setName("renamed");
    // Re-reading takes the new start and trim from the clip, but the item goes on showing the name
    // it was built with.
    item.updateClipItemSouceData();
    EXPECT_EQ(item.rect(), QRectF(0, 0, 20.0, 80.0));
    EXPECT_EQ(item.pos(), QPointF(3.0, 1.0));
    EXPECT_EQ(item.getImage().size(), QSize(40, 30));
    EXPECT_EQ(item.getClipItemName(), "beach");
}

// Code 2 is the start zone, 3 the end zone and 1 all the rest, both inside the clip and beyond it.
TEST(VClipItem, HitZones)
{
    TrackTest::App();
    TrackTestScene scene;
    scene.setScale(2.0, 1.0); // a zone is 6 pixels: 3 s
    TimelineClip wide(60.0, 10.0, 0.0, 20.0, false, QImage(), "wide");
    TimelineClip narrow(60.0, 50.0, 0.0, 2.0); // 4 pixels
    auto* w = new VClipItem(&wide.clip);
    auto* n = new VClipItem(&narrow.clip);
    scene.addItem(w);
    scene.addItem(n);
    // The wide clip covers 10..30 s, and its very edges belong to no zone: 10.0 gives 1, 10.001
    // gives 2. The narrow one covers 50..52 s, less than a zone, so both zones overlap. There the
    // start zone wins and even holds the end at 52.0; only 50.0, which the start zone excludes,
    // falls to the end zone.
    const struct
    {
        VClipItem* item;
        double x;
        int code;
    } cases[] = {
        {w, 10.0, 1}, {w, 10.001, 2}, {w, 12.999, 2}, {w, 13.0, 1}, {w, 20.0, 1},
        {w, 27.0, 1}, {w, 27.001, 3}, {w, 29.999, 3}, {w, 30.0, 1}, {w, 35.0, 1},
        {n, 50.0, 3}, {n, 50.5, 2},   {n, 51.999, 2}, {n, 52.0, 2}, {n, 53.0, 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.item->getOperationType(QPointF(c.x, 40.0)), c.code)
            << c.item->getClipItemName().toStdString() << " at " << c.x;
    // Called for its side effect: the tool tip is set by the zone last asked for.
    w->getOperationType(QPointF(11.0, 40.0));
    EXPECT_EQ(w->toolTip(), "Resize start");
    w->getOperationType(QPointF(29.0, 40.0));
    EXPECT_EQ(w->toolTip(), "Resize end");
    w->getOperationType(QPointF(20.0, 40.0));
    EXPECT_EQ(w->toolTip(), "wide\nStart :  00:00:10\nEnd :  00:00:30\nDuration :  00:00:20");

    // At 24 pixels per second the zone is a quarter second.
    scene.setScale(24.0, 1.0);
    // 6 px / 24 px/s = 0.25 s, so the start zone ends at 10.25 s, between these two points.
    EXPECT_EQ(w->getOperationType(QPointF(10.2, 40.0)), 2);
    EXPECT_EQ(w->getOperationType(QPointF(10.3, 40.0)), 1);
}

TEST(VClipItem, SnappingWhileDragged)
{
    TrackTest::App();
    // The borders are 10, 30, 40 and 50 s. At 2 px/s the reach is 3 s, so 38.5 goes to 40 while 20
    // stays. For -5 the scene finds no point near and gives the time back as it is; the item
    // itself then holds it at 0. Without a mouse drag, -0.05 is held at 0 too but sets no insert
    // state.
    const struct
    {
        double scale;
        bool dragMove;
        double proposed;
        double x;
        bool insert;
    } cases[] = {
        {2.0, true, 38.5, 40.0, true},                                   // within 3 s of the next clip's start
        {2.0, true, 40.05, 40.0, true},                                  // snapped onto a border, however little
        {2.0, true, 40.0, 40.0, true},                                   // dragged exactly onto a border
        {2.0, true, 30.0, 30.0, true},   {2.0, true, 20.0, 20.0, false}, // no point near
        {2.0, true, 60.0, 50.0, true},                                   // past the last point
        {2.0, true, -5.0, 0.0, true},                                    // negative time
        {2.0, false, -5.0, 0.0, true},   {2.0, false, -0.05, 0.0, false},
        {2.0, false, 38.5, 38.5, false},                                // not dragged by the mouse: no snap
        {4.0, true, 37.6, 40.0, true},                                  // 10 pixels above 3 px/s: 2.5 s
        {4.0, true, 37.4, 37.4, false},  {1.0, true, 34.5, 30.0, true}, // 6 pixels at 1 px/s: 6 s, first point wins
    };
    for (const auto& c : cases) {
        TrackTestScene scene;
        scene.setScale(c.scale, 1.0);
        TimelineClip a(60.0, 10.0, 0.0, 20.0);
        TimelineClip b(60.0, 40.0, 0.0, 10.0);
        auto* itemA = new VClipItem(&a.clip);
        scene.addItem(itemA);
        scene.addItem(new VClipItem(&b.clip));
        auto* ghost = itemA->CloneDataItem();
        scene.addItem(ghost);
        // The dragged state is set before the move, so the ghost's own edges are no snap points,
        // while those of the clip it was copied from still are.
        ghost->setDragged(true);
        ghost->setMouseDragMove(c.dragMove);
        // The proposed y of 55 checks that a clip in a scene stays in its row at y = 1.
        ghost->setPos(c.proposed, 55.0);
        const std::string what = std::to_string(c.scale) + " px/s, " + std::to_string(c.proposed) + " s";
        EXPECT_NEAR(ghost->pos().x(), c.x, 1e-9) << what;
        EXPECT_EQ(ghost->pos().y(), 1.0) << what;
        EXPECT_EQ(ghost->isInsert(), c.insert) << what;
        if (c.insert) {
            EXPECT_NEAR(ghost->getInsertLinePos().ToSeconds(), c.x, 1e-9) << what;
        }
    }
}

TEST(VClipItem, MovesThatAreNotAdjusted)
{
    TrackTest::App();
    TimelineClip a(60.0, 10.0, 0.0, 20.0);
    VClipItem loose(&a.clip);
    loose.setPos(-4.0, 30.0); // in no scene: as proposed
    EXPECT_EQ(loose.pos(), QPointF(-4.0, 30.0));

    TrackTestScene scene;
    auto* item = new VClipItem(&a.clip);
    scene.addItem(item);
    item->setMouseDragMove(true);
    item->setPos(-5.0, 1.0);
    ASSERT_TRUE(item->isInsert());
    // Negative like the move above, yet kept as given: setClipStartPoint bypasses the limit and
    // the snapping that setPos applies in a scene, even with the mouse-drag state on.
    item->setClipStartPoint(CBaseTime(-3.0));
    EXPECT_EQ(item->pos(), QPointF(-3.0, 1.0));
    EXPECT_TRUE(item->isInsert()) << "an unadjusted move leaves the flag";
    EXPECT_DOUBLE_EQ(item->getClipStartPos().ToSeconds(), -3.0);

    item->setSelected(true);
    EXPECT_EQ(item->zValue(), 10.0);
    item->setSelected(false);
    EXPECT_EQ(item->zValue(), 2.0);
}

TEST(VClipItem, PaintsBackgroundSlicesByState)
{
    TrackTest::App();
    TrackTestScene scene;
    // The empty names keep text away from the sampled pixels.
    TimelineClip video(60.0, 10.0, 0.0, 20.0, false, QImage(), "");
    TimelineClip audio(60.0, 10.0, 0.0, 20.0, true, QImage(), "");
    const struct
    {
        Fablecut::CMediaSourceItem* clip;
        bool selected;
        QColor middle;
    } cases[] = {{&video.clip, false, Qt::green},
                 {&audio.clip, false, Qt::yellow},
                 {&video.clip, true, Qt::cyan},
                 {&audio.clip, true, Qt::cyan}};
    for (const auto& c : cases) {
        auto* item = new VClipItem(c.clip);
        scene.addItem(item);
        // The three backgrounds differ in width and in middle colour but share their 4-pixel
        // edges. A selected clip shows the third one, whether it is video or audio.
        item->setItemNormalBG(Sliced(20, 80, Qt::red, Qt::green, Qt::blue));
        item->setItemAudioBG(Sliced(30, 80, Qt::red, Qt::yellow, Qt::blue));
        item->setItemDownBG(Sliced(12, 80, Qt::red, Qt::cyan, Qt::blue));
        item->setSelected(c.selected);
        const QImage image = Paint(*item, 2.0); // device x 20 .. 60
        // The edges keep their 4 pixels, device x 20..23 and 56..59, and only the middle is
        // stretched, to 24..55. The samples at 24 and 55 are the middle's first and last columns.
        EXPECT_EQ(image.pixelColor(22, 40), QColor(Qt::red));
        EXPECT_EQ(image.pixelColor(24, 40), c.middle);
        EXPECT_EQ(image.pixelColor(40, 40), c.middle);
        EXPECT_EQ(image.pixelColor(55, 40), c.middle);
        EXPECT_EQ(image.pixelColor(57, 40), QColor(Qt::blue));
        EXPECT_EQ(image.pixelColor(62, 40), QColor(Qt::white)) << "nothing right of the clip";
        EXPECT_EQ(image.pixelColor(40, 0), QColor(Qt::white)) << "nothing above the content";
        // Deleting an item also takes it out of the scene, so the next case paints with no other
        // clip around.
        delete item;
    }
}

TEST(VClipItem, PaintsThumbnailNameAndGhost)
{
    TrackTest::App();
    QImage thumb(40, 30, QImage::Format_ARGB32);
    thumb.fill(Qt::magenta);
    // The temporary painter ends with this statement, before the clips take the image.
    QPainter(&thumb).fillRect(20, 0, 20, 30, Qt::cyan);
    TimelineClip named(600.0, 10.0, 0.0, 100.0, false, thumb, "Holiday");
    TimelineClip nameless(600.0, 10.0, 0.0, 100.0, false, thumb, "");
    VClipItem item(&named.clip);
    VClipItem bare(&nameless.clip);
    const QPixmap bg = Sliced(20, 80, Qt::darkGray, Qt::darkGray, Qt::darkGray);
    item.setItemNormalBG(bg);
    bare.setItemNormalBG(bg);

    // 200 device pixels wide from x 20; the thumbnail is 72.5 high and keeps
    // its shape: about 97 wide, left half magenta, right half cyan.
    const QImage withName = Paint(item, 2.0, 400);
    const QImage without = Paint(bare, 2.0, 400);
    // The picture reaches from x 20 to about 117 and changes colour near 68, so 40 and 100 lie in
    // different halves and 122 just past it.
    EXPECT_TRUE(Near(withName.pixelColor(40, 40), Qt::magenta));
    EXPECT_TRUE(Near(withName.pixelColor(100, 40), Qt::cyan));
    EXPECT_TRUE(Near(withName.pixelColor(122, 40), Qt::darkGray));
    int namePixels = 0;
    // The two clips differ in their names alone, so each differing pixel belongs to the text. The
    // range starts right of the thumbnail and stops short of the clip's end at 220.
    for (int x = 122; x < 218; ++x)
        for (int y = 30; y < 52; ++y)
            namePixels += withName.pixel(x, y) != without.pixel(x, y);
    EXPECT_GT(namePixels, 20) << "the name is drawn beside the thumbnail";
    for (int x = 0; x < 122; ++x)
        for (int y = 0; y < 100; ++y)
            ASSERT_EQ(withName.pixel(x, y), without.pixel(x, y)) << "the name stays right of the thumbnail";

    // A clip narrower than its thumbnail shows the thumbnail's left part at
    // its own scale, not a squeezed whole.
    TimelineClip shortClip(600.0, 10.0, 0.0, 10.0, false, thumb, "");
    VClipItem cut(&shortClip.clip);
    cut.setItemNormalBG(bg);
    const QImage cutImage = Paint(cut, 2.0, 400);
    // The clip covers x 20..40. A whole thumbnail squeezed into it would turn cyan from x 30 on,
    // which the samples up to 34 would catch.
    for (int x = 25; x < 35; ++x)
        EXPECT_TRUE(Near(cutImage.pixelColor(x, 40), Qt::magenta)) << x;
    EXPECT_EQ(cutImage.pixelColor(45, 40), QColor(Qt::white));

    // The ghost is an orange outline over an orange wash, with no thumbnail.
    item.setDragged(true);
    const QImage ghost = Paint(item, 2.0, 400);
    // Half-covering (255, 162, 0) over white comes to about (255, 208, 127). This point was cyan
    // and the next one magenta before, so equal colours show that the thumbnail is gone.
    EXPECT_TRUE(Near(ghost.pixelColor(100, 40), QColor(255, 208, 127), 4))
        << ghost.pixelColor(100, 40).name().toStdString();
    EXPECT_TRUE(Near(ghost.pixelColor(40, 40), QColor(255, 208, 127), 4));
}
