// The frame player widget with its controller: placement of the picture,
// controls without an item, pictures on screen after seeks and steps, the
// clip's effects through the chain, snapshots, and loading, resizing and
// closing while playing.

#include "PlayersTestMedia.h"

#include "utility/CEffectsProc.h"
#include "ProjectData/ctimelineitem.h"
#include "Preview/ctimelineplayback.h"
#include "Preview/vdcframeplayer.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTransform>

#include <algorithm>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

using PlayersTest::WaitFor;

namespace {

// The picture part of what the widget shows.
QImage Shown(VDCFramePlayer& player)
{
    // A null image is returned as it is, so callers can test isNull() to learn that nothing has
    // been presented yet. Otherwise the bars around the picture are cut off.
    const QImage all = player.GetPresentedImage();
    return all.isNull() ? all : all.copy(player.GetCDCDrawFrameRect());
}

// Attaches an effect chain for one test and detaches it however the test
// ends: the player's render thread must not see the chain after it is gone.
struct ChainAttached
{
    // The chain must be declared before this object in a test, so that it is destroyed after the
    // destructor here has detached it.
    ChainAttached(VDCFramePlayer& player, CEffectsProc& effects) : player(player) { player.SetEffectProc(&effects); }
    ~ChainAttached() { player.SetEffectProc(nullptr); }
    // A copy would detach the chain when it ends, while the original still counts on it being
    // attached.
    ChainAttached(const ChainAttached&) = delete;
    ChainAttached& operator=(const ChainAttached&) = delete;
    VDCFramePlayer& player;
};

// Reads the index from the picture on screen, with the bars cut off first, so the result tells
// which picture of an indexed clip is shown.
int ShownIndex(VDCFramePlayer& player)
{
    return PlayersTest::PictureIndex(Shown(player));
}

// The average gray level, from 0 for black to 255 for white. A null image counts as 0, which also
// avoids a division by zero.
double MeanLevel(const QImage& image)
{
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += qGray(image.pixel(x, y));
    return image.isNull() ? 0 : sum / (image.width() * image.height());
}

// The average absolute difference per colour channel, from 0 to 255: if only red differs, by 30 in
// each pixel, the result is 10. Images of different sizes give 1e9, so a check against an upper
// limit fails for them.
double MeanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 1e9;
    double sum = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * a.width() * a.height());
}

// An item of a given view size whose source cannot be made.
class SizedItem : public IDCPlaySourceItem
{
public:
    SizedItem(unsigned w, unsigned h) : m_w(w), m_h(h) {}
    const QImage* GetThumbnailData() const override { return nullptr; }
    unsigned int GetPixelHeight() const override { return m_h; }
    unsigned int GetPixelWidth() const override { return m_w; }
    unsigned int GetViewHeight() const override { return m_h; }
    unsigned int GetViewWidth() const override { return m_w; }
    void* GetInterFace(const char*) override { return nullptr; }
    CBaseTime GetDuration() const override { return CBaseTime(0.0); }
    bool Interlaced() const override { return false; }
    Moorland::IAVSource* GetAVSourse() const override { return nullptr; }
    void FreeAVSource() override { ++freed; }
    bool NeedUpdateSource() override { return true; }
    // Fails the way an item without a video stream would: it records a reason and returns false.
    // Together with NeedUpdateSource, which keeps answering true, the player is left with an item
    // but no source.
    bool UpdateAVSource() override
    {
        GetQuentaException()->SetException(10021017, "No Video StreamInfo", __LINE__, __FILE__);
        return false;
    }
    // Counts the calls of FreeAVSource, so a test can tell a source let go once from one let go
    // twice or not at all.
    int freed = 0;

private:
    unsigned m_w, m_h;
};

// Gives each test a shown player of 320 x 240 and keeps the clips it loads. The player holds plain
// pointers to those clips, so they stay in the fixture until the player is gone.
class FramePlayer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        PELLINO_REQUIRE_MEDIA();
        player = std::make_unique<VDCFramePlayer>();
        player->resize(320, 240);
        player->InitPlayer();
        player->show();
    }
    // A clip of the fixture (it outlives the player's hold on it), loaded.
    Fablecut::CMediaSourceItem* Load(const std::string& path)
    {
        Fablecut::CMediaSourceItem* clip = Keep(path);
        // A clip that could not be opened is not handed to the player; the caller gets null and
        // has to assert on it. A clip the player refuses is reported as a failure but still
        // returned.
        if (clip) {
            EXPECT_TRUE(player->SetSourceItem(clip)) << GetQuentaException()->GetExceptionMsg();
        }
        return clip;
    }
    // Opens a clip and keeps it without loading it, for tests that trim it first or put it on a
    // timeline. A later push may move the vector's pointers but not the clips, so pointers
    // returned earlier stay valid. A failed clip is stored as null and returned as null.
    Fablecut::CMediaSourceItem* Keep(const std::string& path)
    {
        auto clip = PlayersTest::Clip(manager.manager, path);
        EXPECT_TRUE(clip) << GetQuentaException()->GetExceptionMsg();
        clips.push_back(std::move(clip));
        return clips.back().get();
    }
    // Runs even if SetUp ended early, when there is no player yet; hence the checks. The overlay
    // and the item are taken from the player first, then the player is destroyed, while the clips
    // and the manager are still alive.
    void TearDown() override
    {
        if (player)
            player->SetPreviewBtnPicInfo(nullptr, QRect());
        if (player)
            player->SetSourceItem(nullptr);
        player.reset();
    }
    // Waits until the shown picture carries the index.
    bool Shows(int index, const char* file = __builtin_FILE(), int line = __builtin_LINE())
    {
        // File and line are default arguments, filled in where Shows is called. Passing them on
        // makes the wait carry the test's own line instead of this one.
        return WaitFor([&] { return ShownIndex(*player) == index; }, 60000, file, line);
    }

    // The order matters: members are destroyed from the last to the first, so the player goes
    // before the clips and the clips before the manager they were opened with.
    MediaTest::ManagerHolder manager;
    std::vector<std::unique_ptr<Fablecut::CMediaSourceItem>> clips;
    std::unique_ptr<VDCFramePlayer> player;
};

TEST(FramePlayerAlone, PlacesThePictureFittedAndCentred)
{
    // The first case is limited by width: 1920 x 1080 at 400 wide is 225 high, which leaves 75
    // lines, 37.5 above and 37.5 below. The third is limited by height, and its 168 columns leave
    // 116 on each side.
    const struct
    {
        unsigned frameW, frameH;
        int widgetW, widgetH;
        rect_t expected;
    } cases[] = {
        {1920, 1080, 400, 300, {0, 37.5f, 400, 262.5f}},
        {320, 240, 400, 300, {0, 0, 400, 300}},
        {1080, 1920, 400, 300, {116, 0, 284, 300}}, // scaled to whole pixels: 168 x 300
        {720, 0, 400, 300, {0, 0, 400, 300}},       // no view height: the whole widget
    };
    for (const auto& c : cases) {
        VDCFramePlayer widget;
        widget.resize(c.widgetW, c.widgetH);
        widget.InitPlayer();
        SizedItem item(c.frameW, c.frameH);
        // Loading succeeds although the item cannot make a source. The player takes the item's
        // view size for placement, but its media stays disabled.
        ASSERT_TRUE(widget.SetSourceItem(&item));
        EXPECT_FALSE(widget.GetVideoPlayer()->GetMediaEnabled());
        widget.UpdateDisplayFrameSize();
        const rect_t r = widget.GetDrawRect();
        EXPECT_FLOAT_EQ(r.left, c.expected.left) << c.frameW << "x" << c.frameH;
        EXPECT_FLOAT_EQ(r.top, c.expected.top) << c.frameW << "x" << c.frameH;
        EXPECT_FLOAT_EQ(r.right, c.expected.right) << c.frameW << "x" << c.frameH;
        EXPECT_FLOAT_EQ(r.bottom, c.expected.bottom) << c.frameW << "x" << c.frameH;
        // The item is declared after the widget and so is destroyed before it. It has to be
        // unloaded here, or the widget would end with a pointer to an item that is gone.
        ASSERT_TRUE(widget.SetSourceItem(nullptr));
        EXPECT_EQ(item.freed, 1) << "the replaced item's source is let go";
    }
}

// Every control has to return false without an item, and the state has to stay closed. Nothing
// here needs media, so the test uses a bare widget instead of the fixture.
TEST(FramePlayerAlone, ControlsWithoutAnItemDoNothing)
{
    VDCFramePlayer widget;
    widget.InitPlayer();
    EXPECT_FALSE(widget.Play());
    EXPECT_FALSE(widget.Pause());
    EXPECT_FALSE(widget.Stop());
    EXPECT_FALSE(widget.NextFrame());
    EXPECT_FALSE(widget.PreFrame());
    EXPECT_FALSE(widget.Seek(100));
    EXPECT_EQ(widget.GetPlayerRunState(), DCPlayerClosed);
    EXPECT_EQ(widget.GetDuration().ToSeconds(), 0.0);
    // A snapshot without a picture fails with the recorded reason.
    QImage image;
    EXPECT_FALSE(widget.Snapshot(-1, -1, image, false));
    EXPECT_EQ(GetQuentaException()->GetExceptionCode(), 10021008);
    EXPECT_STREQ(GetQuentaException()->GetExceptionMsg(), "Fail to get player video buffer");
}

TEST_F(FramePlayer, SeeksAndStepsShowExactlyTheExpectedPictureAndStayPaused)
{
    Fablecut::CMediaSourceItem* clip = Load(PellinoTest::Media::Get().Indexed());
    ASSERT_TRUE(clip);
    EXPECT_NEAR(player->GetDuration().ToSeconds(), 4.0, 0.05);
    // The clip has 25 pictures a second, 40 ms each, so the index is the time divided by 40,
    // rounded down: 2400 gives 60, and 1999 still gives 49. 3960 is the last picture of the 4
    // seconds. The seek to 1000 must stay last, because the steps below count on from picture 25.
    const struct
    {
        unsigned ms;
        int index;
    } seeks[] = {{2400, 60}, {40, 1}, {1999, 49}, {3960, 99}, {1000, 25}};
    for (const auto& c : seeks) {
        ASSERT_TRUE(player->Seek(c.ms)) << c.ms;
        EXPECT_TRUE(Shows(c.index)) << "seek to " << c.ms << " shows " << ShownIndex(*player);
        EXPECT_EQ(player->GetPlayerRunState(), DCPlayerPaused);
    }
    for (int expected : {26, 27, 28}) {
        ASSERT_TRUE(player->NextFrame());
        EXPECT_TRUE(Shows(expected)) << ShownIndex(*player);
    }
    // Stepping back from 28 has to give 27 and then 26, the picture that the checks after this
    // loop expect.
    for (int expected : {27, 26}) {
        ASSERT_TRUE(player->PreFrame());
        EXPECT_TRUE(Shows(expected)) << ShownIndex(*player);
    }
    // The picture stays: nothing moves while paused.
    PlayersTest::Pump(300);
    EXPECT_EQ(ShownIndex(*player), 26);
    long long border = 0;
    int value = 0;
    // The border is the start of the shown picture in milliseconds, 26 * 40 = 1040, and the value
    // is its index.
    ASSERT_TRUE(player->GetCurPicBorderTime(border, value));
    EXPECT_EQ(border, 26 * 40);
    EXPECT_EQ(value, 26);
    // The snapshot is the picture on screen.
    QImage snap;
    ASSERT_TRUE(player->Snapshot(-1, -1, snap, false));
    EXPECT_EQ(snap.size(), QSize(320, 240));
    EXPECT_EQ(PlayersTest::PictureIndex(snap), 26);
    // Given a size, the snapshot has exactly that size, even though 160 x 90 does not have the 4:3
    // shape of the picture.
    ASSERT_TRUE(player->Snapshot(160, 90, snap, false));
    EXPECT_EQ(snap.size(), QSize(160, 90));
}

TEST_F(FramePlayer, TheClipsEffectsShowOnTheLetterboxedPicture)
{
    Fablecut::CMediaSourceItem* clip = Load(PellinoTest::Media::Get().Bars1080());
    ASSERT_TRUE(clip);
    CEffectsProc effects(manager.manager);
    // Declared after the chain, so the chain is detached before it is destroyed, also when an
    // assertion leaves the test early.
    const ChainAttached attached(*player, effects);
    player->SetSelfEffect(true);
    player->resize(400, 300);
    PlayersTest::Pump(50);
    const rect_t r = player->GetDrawRect();
    EXPECT_FLOAT_EQ(r.top, 37.5f);
    EXPECT_FLOAT_EQ(r.bottom, 262.5f);
    ASSERT_TRUE(player->Seek(400));
    // This wait looks only at the size of the presented image, which says nothing about its
    // content. The pump after it gives the sought picture time to arrive before its level is taken
    // as the reference.
    ASSERT_TRUE(WaitFor([&] { return player->GetPresentedImage().size() == QSize(400, 300); }));
    PlayersTest::Pump(100);
    const QImage plain = Shown(*player);
    const double plainLevel = MeanLevel(plain);
    // Black bars above and below the picture.
    const QImage all = player->GetPresentedImage();
    // Rows 10 and 290 lie outside the picture, which spans 37.5 to 262.5. The mask drops the alpha
    // byte, so only the colour has to be black.
    for (int x : {0, 100, 399}) {
        EXPECT_EQ(all.pixel(x, 10) & 0xFFFFFF, 0u);
        EXPECT_EQ(all.pixel(x, 290) & 0xFFFFFF, 0u);
    }
    // Brightness +50: the next paint of the widget shows it, also while
    // paused (a holder asks for one after every edit).
    {
        CClipSettingsChange change;
        change.videoEffectOn = true;
        change.brightness = 50;
        change.WriteTo(*clip);
    }
    // The edit is written to the clip and not to the player, so the paused player needs this call
    // to draw its picture again with the new settings.
    player->RedrawPicture();
    ASSERT_TRUE(WaitFor([&] { return MeanLevel(Shown(*player)) > plainLevel + 10; }))
        << plainLevel << " " << MeanLevel(Shown(*player));
    // It equals the decoded picture through the chain, scaled.
    QImage expected;
    // Size -1 x -1 asks for the picture's own size, and the last argument chooses whether the
    // effects are applied. This makes the snapshot a reference that does not depend on the window.
    ASSERT_TRUE(player->Snapshot(-1, -1, expected, true)) << GetQuentaException()->GetExceptionMsg();
    EXPECT_EQ(expected.size(), QSize(1920, 1080));
    const QImage shown = Shown(*player);
    const QImage scaled = expected.scaled(shown.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGB32);
    // The player scaled one image to the window and Qt scaled the other, so they may differ
    // slightly, mostly at edges; the limit is on the average and not on single pixels.
    EXPECT_LT(MeanDifference(shown.convertToFormat(QImage::Format_RGB32), scaled), 6.0);
    QImage unedited;
    // The same picture without effects. The edited one has to be brighter than this, which shows
    // that the flag decides and that the edit did not change the decoded picture.
    ASSERT_TRUE(player->Snapshot(-1, -1, unedited, false));
    EXPECT_GT(MeanLevel(expected), MeanLevel(unedited) + 10);
    // Snapshot files: the suffix's format, ".tif" as BMP.
    QTemporaryDir dir;
    std::string path = (dir.path() + "/shot.tif").toStdString();
    ASSERT_TRUE(player->Snapshot(640, 360, DCImageBMP, path, true)) << GetQuentaException()->GetExceptionMsg();
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A BMP file starts with the letters BM, so this proves the format by content, whatever the
    // suffix says.
    EXPECT_EQ(file.read(2), QByteArray("BM"));
    EXPECT_EQ(QImage(QString::fromStdString(path), "BMP").size(), QSize(640, 360));

    // A quarter turn shows tall on screen, fitted by its turned shape, and
    // the snapshot has the turned size.
    {
        CClipSettingsChange change;
        change.videoTurnOn = true;
        change.rotationAngle = 270;
        change.WriteTo(*clip);
    }
    player->RedrawPicture();
    // Before the turn the picture is 400 x 225, so being taller than wide is a sure sign that the
    // turned picture is on screen. Turned it is 1080 x 1920, which fits a height of 300 at 168
    // columns, with (400 - 168) / 2 = 116 on the left.
    ASSERT_TRUE(WaitFor([&] { return Shown(*player).height() > Shown(*player).width(); }))
        << Shown(*player).width() << " x " << Shown(*player).height();
    EXPECT_EQ(player->GetCDCDrawFrameRect(), QRect(116, 0, 168, 300));
    QImage turned;
    ASSERT_TRUE(player->Snapshot(-1, -1, turned, true)) << GetQuentaException()->GetExceptionMsg();
    EXPECT_EQ(turned.size(), QSize(1080, 1920));
}

TEST_F(FramePlayer, AnOverlayImageOfAnyLayoutIsDrawnAndAnEmptyOneSkipped)
{
    Fablecut::CMediaSourceItem* clip = Load(PellinoTest::Media::Get().Indexed());
    ASSERT_TRUE(clip);
    ASSERT_TRUE(player->Seek(1200));
    ASSERT_TRUE(Shows(30));
    // A 24-bit image over (100, 150)-(139, 179) of the 320 x 240 view.
    static QImage mark(8, 8, QImage::Format_RGB888);
    mark.fill(QColor(255, 0, 0));
    player->SetPreviewBtnPicInfo(&mark, QRect(100, 150, 40, 30));
    // Setting the overlay is followed by a request to draw again, since a paused player has no new
    // picture that would bring it to the screen.
    player->GetVideoPlayer()->UpdateVideo();
    // Looks at the middle of the overlay: 100 + 40 / 2 = 120 and 150 + 30 / 2 = 165. Widget and
    // picture are both 320 x 240, so their coordinates agree. The limits allow for small colour
    // changes on the way to the screen.
    const auto red = [&] {
        const QRgb p = Shown(*player).pixel(120, 165);
        return qRed(p) > 240 && qGreen(p) < 20 && qBlue(p) < 20;
    };
    ASSERT_TRUE(WaitFor(red));
    // Column 95 is five pixels left of the overlay's edge at 100, so a mark drawn too wide or in
    // the wrong place would be seen here.
    EXPECT_FALSE(qRed(Shown(*player).pixel(95, 165)) > 240) << "only inside its rectangle";
    EXPECT_EQ(ShownIndex(*player), 30) << "the picture around it stays";
    // An empty rectangle draws nothing and harms nothing.
    player->SetPreviewBtnPicInfo(&mark, QRect());
    player->GetVideoPlayer()->UpdateVideo();
    // Only the empty rectangle can have removed the mark, because the image is still set at this
    // point.
    ASSERT_TRUE(WaitFor([&] { return !red(); }));
    player->SetPreviewBtnPicInfo(nullptr, QRect());
}

TEST_F(FramePlayer, ThePlaceholderIsCentredAndAZeroSizedWindowGetsNothing)
{
    QTemporaryDir skin;
    QImage start(50, 40, QImage::Format_ARGB32);
    start.fill(QColor(0, 200, 0));
    ASSERT_TRUE(start.save(skin.path() + "/start.png"));
    player->SetSkinPath(skin.path());
    // With no area to draw on, the load and the redraw that follow must pass without harm, and the
    // player must recover once the window has a size again.
    player->resize(0, 0);
    PlayersTest::Pump(20);
    ASSERT_TRUE(player->SetSourceItem(nullptr));
    player->GetVideoPlayer()->UpdateVideo();
    PlayersTest::Pump(50);
    player->resize(200, 150);
    PlayersTest::Pump(50);
    player->GetVideoPlayer()->UpdateVideo();
    ASSERT_TRUE(WaitFor([&] { return player->GetPresentedImage().size() == QSize(200, 150); }));
    const QImage shown = player->GetPresentedImage();
    EXPECT_EQ(shown.pixel(100, 75), qRgb(0, 200, 0));
    // The 50 x 40 picture in a 200 x 150 window starts at (200 - 50) / 2 = 75 and (150 - 40) / 2 =
    // 55. So (76, 56) is just inside its corner, and (74, 75) below is just left of its edge.
    EXPECT_EQ(shown.pixel(76, 56), qRgb(0, 200, 0));
    EXPECT_EQ(shown.pixel(74, 75) & 0xFFFFFF, 0u);
    EXPECT_EQ(shown.pixel(5, 5) & 0xFFFFFF, 0u);
}

TEST_F(FramePlayer, AnEmptyPlayerShowsItsStartPictureCentredAtEverySize)
{
    QTemporaryDir skin;
    QImage start(50, 40, QImage::Format_ARGB32);
    start.fill(QColor(0, 200, 0));
    ASSERT_TRUE(start.save(skin.path() + "/start.png"));
    player->resize(200, 150);
    PlayersTest::Pump(20);
    // The skin arrives after the window has its size, then the window grows.
    player->SetSkinPath(skin.path());
    // The window may already have been presented at this size without the start picture, so the
    // wait asks for the colour in the middle as well as the size.
    ASSERT_TRUE(WaitFor([&] {
        const QImage shown = player->GetPresentedImage();
        return shown.size() == QSize(200, 150) && shown.pixel(100, 75) == qRgb(0, 200, 0);
    }));
    player->resize(300, 220);
    ASSERT_TRUE(WaitFor([&] { return player->GetPresentedImage().size() == QSize(300, 220); }));
    const QImage shown = player->GetPresentedImage();
    EXPECT_EQ(shown.pixel(150, 110), qRgb(0, 200, 0));
    // At 300 wide the picture starts at (300 - 50) / 2 = 125, so column 124 is the last black one.
    // A picture left at its old place, or stretched with the window, would fail one of these two
    // checks.
    EXPECT_EQ(shown.pixel(124, 110) & 0xFFFFFF, 0u);
}

// The fixture attaches no chain by itself, so a snapshot with effects has nothing to run them. The
// second snapshot shows that the picture itself was available and that the failure did not disturb
// the player.
TEST_F(FramePlayer, ASnapshotWithEffectsButNoProcessorFailsCleanly)
{
    Fablecut::CMediaSourceItem* clip = Load(PellinoTest::Media::Get().Indexed());
    ASSERT_TRUE(clip);
    ASSERT_TRUE(player->Seek(400));
    QImage image;
    EXPECT_FALSE(player->Snapshot(-1, -1, image, true));
    EXPECT_EQ(GetQuentaException()->GetExceptionCode(), 10021003);
    EXPECT_TRUE(player->Snapshot(-1, -1, image, false));
}

TEST_F(FramePlayer, PlaysATrimmedClipFromItsTrimStartToItsTrimEnd)
{
    Fablecut::CMediaSourceItem* clip = Keep(PellinoTest::Media::Get().Indexed());
    ASSERT_TRUE(clip);
    // The trim is set before the clip is loaded, so the player has to take it over from the clip.
    // At 25 pictures a second, 1.0 to 2.0 s covers pictures 25 to 49.
    clip->SetTrimStartPoint(CBaseTime(1.0), true);
    clip->SetTrimEndPoint(CBaseTime(2.0), true);
    ASSERT_TRUE(player->SetSourceItem(clip));
    EXPECT_NEAR(player->GetTrimStartPoint().ToSeconds(), 1.0, 1e-6);
    EXPECT_NEAR(player->GetTrimEndPoint().ToSeconds(), 2.0, 1e-6);
    std::vector<int> seen;
    // Notes the index on screen each time a picture is presented, so the list follows what was
    // really shown and not what was decoded.
    QObject::connect(player.get(), &VDCFramePlayer::signal_FramePresented,
                     [&] { seen.push_back(ShownIndex(*player)); });
    ASSERT_TRUE(player->Play());
    ASSERT_TRUE(WaitFor([&] { return player->Eof(); }));
    // The end of the media can be reached before the last picture's signal has arrived; this lets
    // it come in before the list is read.
    PlayersTest::Pump(100);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), 49) << "the last picture before the trim end";
    int first = -1;
    // Values below 25 are passed over, as the window may present something before the first
    // picture of the clip. The first value from 25 on has to be 25 itself, so a skipped start is
    // noticed.
    for (int i : seen)
        if (i >= 25 && first < 0)
            first = i;
    EXPECT_EQ(first, 25);
    for (int i : seen)
        EXPECT_LT(i, 50);
}

TEST_F(FramePlayer, LoadUnloadResizeAndCloseWhilePlayingNeverHang)
{
    Fablecut::CMediaSourceItem* a = Keep(PellinoTest::Media::Get().Indexed());
    Fablecut::CMediaSourceItem* b = Keep(PellinoTest::Media::Get().FlashBeep());
    ASSERT_TRUE(a && b);
    // 100 cycles here (a tenth of a second each under the sanitizers); the
    // benchmark runs 200 on the optimised build.
    for (int cycle = 0; cycle < 100; ++cycle) {
        // Odd cycles load a, even ones b. Through cycle % 4 below, b is therefore always closed or
        // sought and a is always unloaded or stopped, each right after playing began.
        Fablecut::CMediaSourceItem* item = cycle % 2 ? a : b;
        ASSERT_TRUE(player->SetSourceItem(item)) << cycle;
        player->Play();
        // Five widths from 200 to 360 and three heights from 150 to 210 repeat at different rates,
        // so the window takes 15 different sizes while the player is starting.
        player->resize(200 + cycle % 5 * 40, 150 + cycle % 3 * 30);
        // A single pass over the events lets some of the queued work run, so the action below
        // meets a player that is still busy starting.
        QCoreApplication::processEvents();
        switch (cycle % 4) {
        case 0: player->Close(); break;
        case 1: player->SetSourceItem(nullptr); break;
        case 2: player->Seek(static_cast<unsigned>(cycle * 37 % 3000)); break;
        default: player->Stop(); break;
        }
    }
    // After all cycles the player must still work: 800 ms is picture 20 at 40 ms each.
    ASSERT_TRUE(player->SetSourceItem(a));
    ASSERT_TRUE(player->Seek(800));
    EXPECT_TRUE(Shows(20));
}

TEST_F(FramePlayer, SettingsChangedFastWhilePlayingAreSafe)
{
    Fablecut::CMediaSourceItem* clip = Load(PellinoTest::Media::Get().Indexed());
    ASSERT_TRUE(clip);
    CEffectsProc effects(manager.manager);
    const ChainAttached attached(*player, effects);
    player->SetSelfEffect(true);
    // Playing has to be under way before the first change, as the point is to edit the clip while
    // its pictures and sound are being read.
    ASSERT_TRUE(player->Play());
    // A fixed number of changes, each while the pictures keep coming: about
    // a second on a quiet machine.
    for (int n = 0; n < 300; ++n) {
        {
            // The values follow different rhythms, so the settings keep meeting in new
            // combinations: effects toggle each time, brightness runs from -50 to 49, volume from
            // 1 to 3, and the sound is muted on every fifth change. The replacement path is a new
            // one each time.
            CClipSettingsChange change;
            change.videoEffectOn = n % 2;
            change.brightness = n % 100 - 50;
            change.volume = 1.0 + n % 3;
            change.mute = n % 5 == 0;
            change.audioReplacePath = QString("/tmp/none-%1.wav").arg(n);
            change.WriteTo(*clip);
        }
        player->SetVolume(static_cast<unsigned>(n % 400));
        // Hands the clip's changed settings to the running player; without it, the edits would
        // only be written to the clip.
        player->GetVideoPlayer()->PublishClipSettings();
        QCoreApplication::processEvents();
        // Leaves the other threads a moment between two changes, so that the changes spread over
        // many pictures and do not all fall on one.
        QTest::qSleep(1);
    }
    EXPECT_TRUE(player->Stop());
}

} // namespace

// A still image (decoded as RGB) and the same picture as H.264 (planar YUV)
// show one colour edit alike: the effects count in the levels a conversion
// uses, whatever the layout of the decoded picture.
TEST_F(FramePlayer, AStillAndAVideoOfOnePictureShowAColourEditAlike)
{
    MediaTest::Folder folder("frameplayer-still");
    // The video is encoded from the still, so the still has to be made first; && stops at the
    // first command that fails. Full colour resolution (yuv444p) and a low crf keep the encoding
    // itself from changing the colours much.
    ASSERT_TRUE(MediaTest::Run(folder.FFmpeg() + "-f lavfi -i testsrc2=size=320x240 -frames:v 1 still.png") &&
                MediaTest::Run(folder.FFmpeg() + "-loop 1 -i still.png -t 1 -r 25 -c:v libx264 -preset ultrafast "
                                                 "-crf 5 -pix_fmt yuv444p video.mp4"));
    // One chain serves both clips, so a difference between the two results comes from the layout
    // of the decoded pictures and not from the chain's setup.
    CEffectsProc effects(manager.manager);
    const ChainAttached attached(*player, effects);
    player->SetSelfEffect(true);
    QImage shown[2];
    const char* names[2] = {"still.png", "video.mp4"};
    for (int i = 0; i < 2; ++i) {
        Fablecut::CMediaSourceItem* clip = Load(folder.Path(names[i]));
        ASSERT_TRUE(clip);
        {
            CClipSettingsChange change;
            change.videoEffectOn = true;
            change.contrast = 60;
            change.brightness = -30;
            change.WriteTo(*clip);
        }
        ASSERT_TRUE(player->Seek(200));
        // In the second round a picture of the first clip can already satisfy this condition. The
        // pump after it gives the new clip's picture time to replace it.
        ASSERT_TRUE(WaitFor([&] { return player->GetPlayerRunState() == DCPlayerPaused && !Shown(*player).isNull(); }));
        PlayersTest::Pump(300);
        shown[i] = Shown(*player).convertToFormat(QImage::Format_RGB32);
    }
    ASSERT_EQ(shown[0].size(), shown[1].size());
    // Reducing both to 80 x 60 averages out compression noise at single pixels, while a shift in
    // brightness or contrast over an area remains.
    const QSize small(80, 60);
    EXPECT_LT(MeanDifference(shown[0].scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
                             shown[1].scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)),
              3.0);
}

TEST_F(FramePlayer, SnapshotsKeepThePicturesShape)
{
    // PAL's 720x576 of 16:15 samples shows 4:3: 768x576 in square pixels;
    // a phone's portrait picture keeps its own.
    MediaTest::Folder folder("frameplayer-shape");
    ASSERT_TRUE(MediaTest::Run(folder.FFmpeg() + "-f lavfi -i testsrc2=size=720x576:rate=25:duration=0.4 "
                                                 "-vf setsar=16/15 -c:v mpeg2video -q:v 3 pal.mpg") &&
                MediaTest::Run(folder.FFmpeg() + "-f lavfi -i testsrc2=size=360x640:rate=25:duration=0.4 "
                                                 "-c:v libx264 -preset ultrafast -pix_fmt yuv420p phone.mp4"));
    CEffectsProc effects(manager.manager);
    const ChainAttached attached(*player, effects);
    player->SetSelfEffect(true);
    // The shape is the size in square pixels: 720 * 16 / 15 = 768 for the first file. The second
    // has square samples and keeps its stored size.
    const struct
    {
        const char* file;
        QSize shape;
    } cases[] = {{"pal.mpg", QSize(768, 576)}, {"phone.mp4", QSize(360, 640)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Fablecut::CMediaSourceItem* clip = Load(folder.Path(c.file));
        ASSERT_TRUE(clip);
        ASSERT_TRUE(player->Seek(80));
        ASSERT_TRUE(WaitFor([&] { return player->GetPlayerRunState() == DCPlayerPaused && !Shown(*player).isNull(); }));
        // The two settings take the picture with and without the chain, and neither may change its
        // shape.
        for (bool withEffects : {false, true}) {
            QImage image;
            ASSERT_TRUE(player->Snapshot(-1, -1, image, withEffects)) << GetQuentaException()->GetExceptionMsg();
            EXPECT_EQ(image.size(), c.shape) << withEffects;
        }
        // Saving to a file has its own Snapshot call, so the shape is checked there as well, by
        // reading the file back.
        QTemporaryDir dir;
        std::string path = (dir.path() + "/shot.png").toStdString();
        ASSERT_TRUE(player->Snapshot(-1, -1, DCImagePNG, path, true)) << GetQuentaException()->GetExceptionMsg();
        EXPECT_EQ(QImage(QString::fromStdString(path), "PNG").size(), c.shape);
    }
}

TEST_F(FramePlayer, ATimelinesEffectsWorkOnThePictureNeverOnItsBars)
{
    // The portrait first clip gives the timeline its frame; the wide clip
    // after it lies between black bars above and below.
    MediaTest::Folder folder("frameplayer-bars");
    ASSERT_TRUE(MediaTest::Run(folder.FFmpeg() + "-f lavfi -i testsrc2=size=360x640:rate=25:duration=0.4 "
                                                 "-c:v libx264 -preset ultrafast -pix_fmt yuv420p phone.mp4") &&
                MediaTest::Run(folder.FFmpeg() + "-f lavfi -i testsrc2=size=640x360:rate=25:duration=0.8 "
                                                 "-c:v libx264 -preset ultrafast -pix_fmt yuv420p wide.mp4"));
    Fablecut::CMediaSourceItem* phone = Keep(folder.Path("phone.mp4"));
    Fablecut::CMediaSourceItem* wide = Keep(folder.Path("wide.mp4"));
    ASSERT_TRUE(phone && wide);
    CTimelineItem timeline;
    timeline.SetAVManager(manager.manager);
    ASSERT_TRUE(timeline.AppendItem(phone));
    ASSERT_TRUE(timeline.AppendItem(wide));
    // Edits have to go to the timeline's own item. The clip named wide was only the argument for
    // appending, so the cases below write to this pointer.
    auto* second = dynamic_cast<Fablecut::CMediaSourceItem*>(timeline.getItemByIndex(1));
    ASSERT_NE(second, nullptr);
    CEffectsProc effects(manager.manager);
    const ChainAttached attached(*player, effects);
    player->SetSelfEffect(true);
    // Declared last, so it is destroyed before the timeline it reads. The player holds a plain
    // pointer to it and must let it go before that, which the last line of the test does.
    CTimelinePlayback playback(timeline);
    ASSERT_TRUE(player->SetSourceItem(&playback)) << GetQuentaException()->GetExceptionMsg();

    // The cases run in this order on one clip, and each edit stays until another replaces it. That
    // is why a case first switches off what the one before it set, and why videoEffectOn appears
    // only in the first.
    const struct
    {
        const char* what;
        bool bars; // a turned picture stands in the portrait frame, filling it
        std::function<void()> set;
    } cases[] = {
        {"invert", true,
         [&] {
             CClipSettingsChange change;
             change.videoEffectOn = true;
             change.effect = EffectInvert;
             change.WriteTo(*second);
         }},
        {"brightness", true,
         [&] {
             CClipSettingsChange change;
             change.effect = EffectNone;
             change.brightness = 60;
             change.WriteTo(*second);
         }},
        {"aged film", true,
         [&] {
             CClipSettingsChange change;
             change.brightness = 0;
             change.effect = EffectAgedFilm;
             change.WriteTo(*second);
         }},
        {"3D", true,
         [&] {
             CClipSettingsChange change;
             change.effect = EffectNone;
             change.depthOn = true;
             change.depthType = static_cast<E3DEffectType>(1);
             change.depth = 50;
             change.WriteTo(*second);
         }},
        {"a quarter turn", false,
         [&] {
             CClipSettingsChange change;
             change.depthOn = false;
             change.videoTurnOn = true;
             change.rotationAngle = 90;
             change.WriteTo(*second);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.set();
        player->RedrawPicture();
        // The first clip lasts 400 ms, so 600 ms is 200 ms into the wide one, the clip that
        // carries the edits.
        ASSERT_TRUE(player->Seek(600));
        ASSERT_TRUE(WaitFor([&] { return player->GetPlayerRunState() == DCPlayerPaused && !Shown(*player).isNull(); }));
        PlayersTest::Pump(200);
        QImage snap;
        ASSERT_TRUE(player->Snapshot(-1, -1, snap, true)) << GetQuentaException()->GetExceptionMsg();
        ASSERT_EQ(snap.size(), QSize(360, 640));
        // 640x360 fitted into 360x640 lies 202 lines high in the middle:
        // the top and bottom rows are bar. Turned, it fills the frame, which
        // itself stays standing.
        for (int y : c.bars ? std::vector<int>{2, 637} : std::vector<int>{})
            for (int x : {2, 180, 357})
                EXPECT_LE(qGray(snap.pixel(x, y)), 2) << x << "," << y;
        // The picture itself did change.
        QImage plain;
        // The same moment without effects. The bars alone would also be black if an effect did
        // nothing, so this comparison makes sure that each case really altered the picture.
        ASSERT_TRUE(player->Snapshot(-1, -1, plain, false));
        EXPECT_GT(
            MeanDifference(snap.convertToFormat(QImage::Format_RGB32), plain.convertToFormat(QImage::Format_RGB32)),
            2.0);
    }
    // The playback is a local object, while TearDown runs only after the test body has ended. The
    // player must drop it here, before it is destroyed.
    player->SetSourceItem(nullptr);
}

// Level changes, flips and turns run on the picture already scaled to the
// window: what shows must still be the picture the chain makes at its own
// size (the snapshot's, as a conversion makes it), scaled, turned the right
// way, and fitted by its turned shape, at even and odd window sizes and for
// wide and portrait pictures.
TEST_F(FramePlayer, PixelByPixelEffectsOnTheShownSizeShowThePictureTheChainMakesAtItsOwnSize)
{
    MediaTest::Folder folder("frameplayer-shown");
    ASSERT_TRUE(MediaTest::Run(folder.FFmpeg() + "-f lavfi -i testsrc2=size=1280x720:rate=25:duration=0.4 "
                                                 "-c:v libx264 -preset ultrafast -pix_fmt yuv420p wide.mp4") &&
                MediaTest::Run(folder.FFmpeg() + "-f lavfi -i testsrc2=size=360x640:rate=25:duration=0.4 "
                                                 "-c:v libx264 -preset ultrafast -pix_fmt yuv420p phone.mp4"));
    CEffectsProc effects(manager.manager);
    const ChainAttached attached(*player, effects);
    player->SetSelfEffect(true);
    // The shown size is the turned picture fitted to the window and cut to whole pixels. For
    // example, 1280 x 720 after three quarters is 720 x 1280; at 211 high it is 211 * 720 / 1280 =
    // 118.7 wide, so 118. A half turn keeps the wide shape: 333 * 720 / 1280 = 187.3, so 187.
    const struct
    {
        const char* what;
        const char* file;
        QSize window;
        int brightness, contrast, saturation;
        EffectType effect;
        int rotation; // -1: no turn
        bool mirror;
        QSize shown; // the picture's place in the window
    } cases[] = {
        {"colour", "wide.mp4", QSize(400, 300), 20, 10, 15, EffectNone, -1, false, QSize(400, 225)},
        {"colour, a quarter turn", "wide.mp4", QSize(400, 300), 20, 10, 15, EffectNone, 90, false, QSize(168, 300)},
        {"colour, three quarters, mirrored", "wide.mp4", QSize(333, 211), -25, 30, -40, EffectNone, 270, true,
         QSize(118, 211)},
        {"gray, a half turn", "wide.mp4", QSize(333, 211), 0, 0, 0, EffectGray, 180, false, QSize(333, 187)},
        {"portrait, inverted, a quarter turn", "phone.mp4", QSize(333, 211), 0, 0, 0, EffectInvert, 90, false,
         QSize(333, 187)},
        {"portrait, aged film", "phone.mp4", QSize(400, 300), 0, 0, 0, EffectAgedFilm, -1, false, QSize(168, 300)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case loads a new clip, so no edit carries over from the case before.
        Fablecut::CMediaSourceItem* clip = Load(folder.Path(c.file));
        ASSERT_TRUE(clip);
        {
            CClipSettingsChange change;
            change.videoEffectOn = true;
            change.brightness = c.brightness;
            change.contrast = c.contrast;
            change.saturation = c.saturation;
            change.effect = c.effect;
            change.videoTurnOn = c.rotation >= 0;
            // A rotation of -1 means no turn: the switch above is off, and the angle is raised to
            // 0 instead of being passed on as a negative number.
            change.rotationAngle = std::max(0, c.rotation);
            change.mirror = c.mirror;
            change.WriteTo(*clip);
        }
        player->resize(c.window);
        PlayersTest::Pump(50);
        ASSERT_TRUE(player->Seek(200));
        ASSERT_TRUE(WaitFor([&] {
            // The first two cases use the same window, so its size alone could be met by the old
            // picture. The size of the picture part is what shows that the turn of this case has
            // taken effect.
            return player->GetPlayerRunState() == DCPlayerPaused && player->GetPresentedImage().size() == c.window &&
                   Shown(*player).size() == c.shown;
        })) << Shown(*player).width()
            << " x " << Shown(*player).height();
        PlayersTest::Pump(100);
        const QImage shown = Shown(*player).convertToFormat(QImage::Format_RGB32);
        QImage file;
        // The reference: the chain run at the picture's own size, such as 720 x 1280 for a turned
        // wide clip, while the screen shows effects made on the scaled picture.
        ASSERT_TRUE(player->Snapshot(-1, -1, file, true)) << GetQuentaException()->GetExceptionMsg();
        // Compared at one small size, free of two scalers' differences at
        // sharp edges.
        const QSize small = c.shown.width() > c.shown.height() ? QSize(48, 27) : QSize(27, 48);
        const auto at = [&](const QImage& image) {
            return image.convertToFormat(QImage::Format_RGB32)
                .scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
        };
        EXPECT_LE(MeanDifference(at(shown), at(file)), 3.0) << "the picture the chain makes at its own size";
        // The test picture is symmetric in nothing: a turn the wrong way
        // lies far from it.
        EXPECT_GT(MeanDifference(at(shown), at(file.transformed(QTransform().rotate(180)))), 10.0);
    }
}

// A phone's 10-bit clip is scaled to the window from its decoded deep
// pixels, and its colour and quarter turn are made on the scaled picture:
// what shows must still be what the ffmpeg program's eq and transpose make
// of the same picture at its own size, turned the right way.
TEST_F(FramePlayer, ColourEffectsAndQuarterTurnsOnATenBitClipShowWhatTheFfmpegProgramMakes)
{
    MediaTest::Folder folder("frameplayer-deep");
    ASSERT_TRUE(MediaTest::Run(folder.FFmpeg() + "-f lavfi -i testsrc2=size=1280x720:rate=25:duration=0.4 "
                                                 "-c:v libx265 -preset ultrafast -x265-params log-level=error "
                                                 "-pix_fmt yuv420p10le -tag:v hvc1 phone.mp4"));
    CEffectsProc effects(manager.manager);
    const ChainAttached attached(*player, effects);
    player->SetSelfEffect(true);
    // The player's brightness adds 1.27 levels a step, eq's 256 a unit.
    const struct
    {
        const char* what;
        int brightness, contrast, saturation, rotation;
        const char* filters;
    } cases[] = {
        {"colour, a quarter turn", 20, 10, 15, 90,
         "eq=brightness=0.0992:contrast=1.1:saturation=1.15,transpose=cclock"},
        {"colour, three quarters", -25, 30, -40, 270,
         "eq=brightness=-0.124:contrast=1.3:saturation=0.6,transpose=clock"},
    };
    // Loaded once for both cases. Each case sets all of the fields it uses again, so nothing of
    // the first edit is left in the second.
    Fablecut::CMediaSourceItem* clip = Load(folder.Path("phone.mp4"));
    ASSERT_TRUE(clip);
    player->resize(400, 300);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CClipSettingsChange change;
        change.videoEffectOn = true;
        change.brightness = c.brightness;
        change.contrast = c.contrast;
        change.saturation = c.saturation;
        change.videoTurnOn = true;
        change.rotationAngle = c.rotation;
        change.WriteTo(*clip);
        // The angle in the name gives each case a file of its own, so the second cannot read the
        // first one's picture.
        const std::string want = std::string("want-") + std::to_string(c.rotation) + ".png";
        // The picture at 200 ms is the sixth.
        ASSERT_TRUE(MediaTest::Run(folder.FFmpeg() + "-i phone.mp4 -vf 'select=eq(n\\,5)," + c.filters +
                                   "' -frames:v 1 " + want));
        const QImage file(QString::fromStdString(folder.Path(want)));
        // The program's picture is the full 1280 x 720 turned upright. A failed or missing file
        // would give an empty size and stop the test here.
        ASSERT_EQ(file.size(), QSize(720, 1280));
        player->RedrawPicture();
        ASSERT_TRUE(player->Seek(200));
        // Both cases end at 168 x 300, so in the second the old picture can already meet this
        // condition. The pump after it leaves time for the new edit to reach the screen.
        ASSERT_TRUE(WaitFor([&] {
            return player->GetPlayerRunState() == DCPlayerPaused && Shown(*player).size() == QSize(168, 300);
        })) << Shown(*player).width()
            << " x " << Shown(*player).height();
        PlayersTest::Pump(200);
        const QImage shown = Shown(*player).convertToFormat(QImage::Format_RGB32);
        const auto at = [&](const QImage& image) {
            return image.convertToFormat(QImage::Format_RGB32)
                .scaled(QSize(27, 48), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                .convertToFormat(QImage::Format_RGB32);
        };
        EXPECT_LE(MeanDifference(at(shown), at(file)), 4.0) << "the ffmpeg program's picture";
        // Quarter turns in opposite directions differ by exactly a half turn, so a picture turned
        // the wrong way would match this rotated reference instead of the straight one.
        EXPECT_GT(MeanDifference(at(shown), at(file.transformed(QTransform().rotate(180)))), 10.0);
    }
}
