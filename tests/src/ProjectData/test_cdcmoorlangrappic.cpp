/*
 * Grabs pictures out of video frames and clips and checks their pixels, sizes and error codes. The
 * first tests need no movie file: MemFrame and SlowSource stand in for the library's frame and
 * source, so row pitch, row order and the number of empty reads are set by the test. The later
 * ones load a real clip through LoadedClip and compare grabs with ffmpeg's own decode or with each
 * other. Error codes are read through PDTest::LastCode right after the call that failed, before
 * another call can record its own. The last test watches the file itself to see when a trim opens
 * it.
 */
#include "ProjectData/cdcmoorlangrappic.h"
#include "ProjectData/cmediaitemgrappic.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/ctimelineitem.h"

#include "ProjectDataTestMedia.h"

#include "CBaseException.h"
#include "IAVSource.h"
#include "IRawVideoFrame.h"
#include "MoorlanTypes.h"

#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <iterator>
#include <vector>

using namespace Fablecut;

namespace {

// A frame of layout 30 held in memory, with a row pitch of our choosing.
class MemFrame : public Moorland::IRawVideoFrame
{
public:
    // Fills pixels and row padding alike with 0xEE, so a pixel no test has set is easy to tell and
    // padding taken for pixels does not pass as black. The pitch is in bytes and must be at least
    // four times the width.
    MemFrame(unsigned w, unsigned h, unsigned pitch, bool topDown = true)
        : m_w(w), m_h(h), m_pitch(pitch), m_topDown(topDown), m_data(static_cast<size_t>(pitch) * h, 0xEE)
    {}
    // Here y is the row in memory, not the row shown; the two differ when topDown is false. With a
    // pitch of 28, pixel (0, 2) starts at byte 2 * 28 = 56. There is no bounds check.
    void Set(unsigned x, unsigned y, uint32_t argb) { memcpy(&m_data[y * m_pitch + x * 4], &argb, 4); }
    unsigned GetPixelFormat() override { return Moorland::PIXEL_FORMAT_RGBA32; }
    void GetDimension(unsigned* w, unsigned* h) override
    {
        if (w)
            *w = m_w;
        if (h)
            *h = m_h;
    }
    int GetTimeStamp() override { return 0; }
    void SetTimeStamp(int) override {}
    bool IsTopDown() override { return m_topDown; }
    bool IsPacked() override { return true; }
    unsigned GetBufferCount() override { return 1; }
    unsigned GetTotalSize() override { return static_cast<unsigned>(m_data.size()); }
    // One packed plane, so an index other than 0 gives null. The used bytes of a row and the pitch
    // are reported apart: a frame 4 wide with 12 bytes of padding answers 16 and 28. Out-pointers
    // may be null.
    unsigned char* GetBuffer(unsigned index, unsigned* lineBytes, unsigned* pitch, unsigned* rows) override
    {
        if (index != 0)
            return nullptr;
        if (lineBytes)
            *lineBytes = m_w * 4;
        if (pitch)
            *pitch = m_pitch;
        if (rows)
            *rows = m_h;
        return m_data.data();
    }
    double GetDAR() override { return 0; }
    bool CropRightAndBottom(unsigned, unsigned) override { return false; }
    // Does nothing because the frame lives on a test's stack; code that frees it must not end its
    // life.
    void Free() override {}
    unsigned GetDuration() override { return 40; }
    void SetDuration(unsigned) override {}
    unsigned GetDuplicatedCount(unsigned*) override { return 0; }
    void SetDuplicatedCount(unsigned, unsigned) override {}
    IRawVideoFrame* Clone() override { return nullptr; }
    bool CanBeModified() override { return true; }
    void SetCanBeModified(bool) override {}
    bool IsInterlaced() override { return false; }
    void SetInterlaced(bool) override {}
    bool IsTopFieldFirst() override { return false; }
    void SetTopFieldFirst(bool) override {}
    void SetBorderData(void*, int) override {}
    void GetBorderData(void**, int*) override {}
    void* GetInterface(char const*) override { return nullptr; }

private:
    unsigned m_w, m_h, m_pitch;
    bool m_topDown;
    std::vector<unsigned char> m_data;
};

// A source that has nothing ready for the first `empty` reads.
class SlowSource : public Moorland::IAVSource
{
public:
    // Keeps the frame pointer without owning it, so the frame has to outlive the source.
    SlowSource(int empty, Moorland::IRawVideoFrame* frame) : m_empty(empty), m_frame(frame) {}
    void* GetInterface(const char*) override { return nullptr; }
    bool Seek(uint32_t ms) override
    {
        seekedTo = ms;
        return true;
    }
    uint32_t GetDuration() override { return 1000; }
    int GetVideoStreamID() override { return 0; }
    int GetAudioStreamID() override { return -1; }
    uint32_t GetPosition() override { return 0; }
    // Counts the read before deciding, so with 99 empty reads the 100th is the first to give the
    // frame. An empty read still returns true: it means "nothing yet", not a failure. The video
    // pointer is written without a check and must not be null, while the audio one may be.
    bool ReadFrames(Moorland::IRawAudioFrame** a, Moorland::IRawVideoFrame** v, void**, int) override
    {
        ++reads;
        if (a)
            *a = nullptr;
        *v = reads > m_empty ? m_frame : nullptr;
        return true;
    }
    // The stream never ends, so a caller that waits for a frame is stopped by its own limit on
    // reads alone.
    bool IsEndOfStream() override { return false; }
    void Release() override {}
    int reads = 0;
    uint32_t seekedTo = 0;

private:
    int m_empty;
    Moorland::IRawVideoFrame* m_frame;
};

// Gives ffmpeg's picture at a time as the yardstick for a grab, or a null image when the command
// fails, which the caller has to check for.
QImage Reference(const std::string& file, const char* time, const char* name)
{
    const std::string out = PDTest::Media::Get().Path(name);
    // With -ss after -i, ffmpeg decodes from the start and drops pictures up to the time, so the
    // result does not depend on where key pictures lie. The -y lets a loop reuse one output name.
    const bool ok = PDTest::Run("ffmpeg -nostdin -v error -y -i '" + file + "' -ss " + time +
                                " -frames:v 1 -pix_fmt rgb24 '" + out + "'");
    return ok ? QImage(QString::fromStdString(out)).convertToFormat(QImage::Format_RGB32) : QImage();
}

// Mean and 99th percentile of the per-channel differences.
void Compare(const QImage& a, const QImage& b, double& mean, int& p99)
{
    // Holds three entries for a pixel, 230400 for a 320x240 picture. The first picture must not be
    // empty, since the mean divides by this count, and the second must cover the first, whose
    // coordinates are used for both.
    std::vector<int> diffs;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            diffs.push_back(std::abs(qRed(p) - qRed(q)));
            diffs.push_back(std::abs(qGreen(p) - qGreen(q)));
            diffs.push_back(std::abs(qBlue(p) - qBlue(q)));
        }
    double sum = 0;
    for (int d : diffs)
        sum += d;
    mean = sum / diffs.size();
    std::sort(diffs.begin(), diffs.end());
    // Multiplying before dividing keeps the index exact and below the size: 230400 entries give
    // index 228096.
    p99 = diffs[diffs.size() * 99 / 100];
}

// The opens of one file, as the kernel reports them (inotify): whether
// any came since the last look.
class Opens
{
public:
    // Non-blocking, so that asking for events when none are queued returns at once instead of
    // hanging the test. The watch is added when the file already exists; Watching tells whether
    // both steps worked.
    explicit Opens(const std::string& path) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0)
            m_watch = inotify_add_watch(m_fd, path.c_str(), IN_OPEN);
    }
    ~Opens()
    {
        // Closing the descriptor also ends its watch.
        if (m_fd >= 0)
            close(m_fd);
    }
    // A copy would close the same descriptor a second time.
    Opens(const Opens&) = delete;
    Opens& operator=(const Opens&) = delete;
    bool Watching() const { return m_fd >= 0 && m_watch >= 0; }
    // Reads until the queue is empty, so a call also clears what it reports and the next one sees
    // later opens alone. Several opens between two calls count as one yes.
    bool Any()
    {
        bool any = false;
        // The kernel writes inotify_event records into the buffer, which therefore needs their
        // alignment.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t got; (got = read(m_fd, buffer, sizeof buffer)) > 0;)
            any = true;
        return any;
    }

private:
    int m_fd;
    int m_watch = -1;
};

// The manager is declared before the clip so that it is destroyed after it; the clip holds a
// pointer to it. Loading reports no result of its own: a test checks that the item type is 0,
// which needs the importer to have opened.
struct LoadedClip
{
    PDTest::ManagerHolder manager;
    CMediaSourceItem clip;
    explicit LoadedClip(const std::string& path)
    {
        clip.SetAVManager(manager.manager);
        clip.SetSrcFileFullPath(QString::fromStdString(path));
        if (clip.OpenImporter())
            clip.UpdateMovieInfos();
    }
};

} // namespace

// ------------------------------------------------------------ frame grabber

TEST(CDCMoorlanGrapPic, FramePixelsBecomeAPictureWithoutShear)
{
    // A row is 16 bytes of pixels and 12 of padding, 28 in all. A copy that took rows as packed
    // would look for row 1 at byte 16 instead of 28 and shift the picture further with each row.
    MemFrame frame(4, 3, 4 * 4 + 12);
    frame.Set(0, 0, 0xFFFF0000);
    frame.Set(3, 0, 0xFF00FF00);
    frame.Set(0, 2, 0x000000FF);
    CDCMoorlanGrapPic grabber(&frame);
    const QImage image = grabber.grapPic(-1, -1);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(QSize(4, 3), image.size());
    EXPECT_EQ(QImage::Format_RGB32, image.format());
    EXPECT_EQ(qRgb(255, 0, 0), image.pixel(0, 0));
    EXPECT_EQ(qRgb(0, 255, 0), image.pixel(3, 0));
    EXPECT_EQ(qRgb(0, 0, 255), image.pixel(0, 2)) << "alpha is dropped";
    // A pixel left unset keeps the 0xEE fill in its three colours.
    EXPECT_EQ(qRgb(0xEE, 0xEE, 0xEE), image.pixel(1, 1));

    // Bottom-up pixels come out upright, in a picture and in a file alike.
    MemFrame up(2, 2, 8, false);
    // Memory row 0 of a bottom-up frame is the lowest row shown, so in a picture two rows high the
    // white pixel appears at y = 1.
    up.Set(0, 0, 0xFFFFFFFF);
    CDCMoorlanGrapPic upGrabber(&up);
    EXPECT_EQ(qRgb(255, 255, 255), upGrabber.grapPic(-1, -1).pixel(0, 1));
    const std::string file = PDTest::Media::Get().Path("up.png");
    ASSERT_TRUE(upGrabber.grapPicAndSaveTo(file.c_str(), DCImagePNG, -1, -1));
    EXPECT_EQ(qRgb(255, 255, 255), QImage(QString::fromStdString(file)).pixel(0, 1));
}

TEST(CDCMoorlanGrapPic, CropsScalesAndNamesFormats)
{
    MemFrame frame(200, 100, 800);
    CDCMoorlanGrapPic grabber(&frame);
    // The size is the truncated difference of the edges, not the difference of truncated edges:
    // 110.9 - 10.7 = 100.2 gives 100, and 80.0 - 20.2 = 59.8 gives 59, where whole edges 20 and 80
    // would give 60.
    const QImage cut = grabber.grapPic(rect_t{10.7f, 20.2f, 110.9f, 80.0f}, -1, -1);
    EXPECT_EQ(QSize(100, 59), cut.size());
    // A crop reaching past the frame keeps the size asked for. Pixel (99, 99) of the cut is (249,
    // 149) of a 200x100 frame, so it has no source pixel.
    const QImage outside = grabber.grapPic(rect_t{150, 50, 250, 150}, -1, -1);
    EXPECT_EQ(QSize(100, 100), outside.size());
    EXPECT_EQ(qRgb(0, 0, 0), outside.pixel(99, 99)) << "outside the picture is black";
    // The frame is 2:1 and the size asked for is 5:2, so this also shows that the plain grab
    // stretches to the exact size and keeps no aspect.
    const QImage scaled = grabber.grapPic(50, 20);
    EXPECT_EQ(QSize(50, 20), scaled.size()) << "another size goes through a converter";

    EXPECT_STREQ("JPEG", DCImageFormatName(DCImageJPEG));
    EXPECT_STREQ("JPG", DCImageFormatName(DCImageJPG));
    EXPECT_STREQ("TGA", DCImageFormatName(DCImageTGA));
    // A format value without a name gives null, so the result needs a check before it is used as
    // text.
    EXPECT_EQ(nullptr, DCImageFormatName(static_cast<DCImageFormatType>(14)));
}

// Goes through the result, the recorded code and the file on disk together. A refused format and a
// folder that does not exist must look the same to a caller: false, code 10021013 and no file left
// behind, not even an empty one. A null path is told apart by code 10021003.
TEST(CDCMoorlanGrapPic, FileWritesReportTheirResult)
{
    PD_REQUIRE_MEDIA();
    MemFrame frame(16, 16, 64);
    CDCMoorlanGrapPic grabber(&frame);
    const std::string dir = PDTest::Media::Get().Dir();
    struct Case
    {
        DCImageFormatType format;
        std::string path;
        bool ok;
    } cases[] = {
        {DCImageJPEG, dir + "/a.jpeg", true},
        {DCImageBMP, dir + "/a.bmp", true},
        {DCImagePNG, dir + "/no-such-folder/a.png", false},
        {DCImageSVG, dir + "/a.svg", false},
        {DCImageMNG, dir + "/a.mng", false},
    };
    for (const Case& c : cases) {
        const bool ok = grabber.grapPicAndSaveTo(c.path.c_str(), c.format, -1, -1);
        EXPECT_EQ(c.ok, ok) << c.path;
        if (!c.ok) {
            EXPECT_EQ(10021013, PDTest::LastCode()) << c.path;
            EXPECT_FALSE(QFile::exists(QString::fromStdString(c.path)));
        } else {
            // Reading the file back shows that it holds a picture, not just that something was
            // written.
            EXPECT_FALSE(QImage(QString::fromStdString(c.path)).isNull()) << c.path;
        }
    }
    EXPECT_FALSE(grabber.grapPicAndSaveTo(nullptr, DCImagePNG, -1, -1));
    EXPECT_EQ(10021003, PDTest::LastCode());
    EXPECT_EQ("Bad pointer", PDTest::LastMessage());
}

TEST(CDCMoorlanGrapPic, WaitsUpToAHundredReadsForAFrame)
{
    MemFrame frame(8, 8, 32);
    // The 99 empty reads make the 100th the one that succeeds, which is the last read the grabber
    // allows itself.
    SlowSource patient(99, &frame);
    CDCMoorlanGrapPic grabber(&patient, 1234u, false);
    // The constructor that takes a time seeks the source itself, before a picture is asked for.
    EXPECT_EQ(1234u, patient.seekedTo);
    EXPECT_FALSE(grabber.grapPic(-1, -1).isNull());

    // One empty read more, and the frame would come with read 101. The constructor has no result
    // to give back, so it throws, and the counter proves it stopped at exactly 100.
    SlowSource never(100, &frame);
    try {
        CDCMoorlanGrapPic failing(&never, 0u, false);
        ADD_FAILURE() << "no frame in 100 reads must throw";
    } catch (const CBaseException& e) {
        EXPECT_EQ(10021003, e.GetCode());
    }
    EXPECT_EQ(100, never.reads);

    SlowSource alsoNever(100, &frame);
    // Built without a time, the grabber reads nothing yet and so does not throw over the same
    // source. The failure comes from SetGrapTimePoint instead, as false with the code recorded.
    CDCMoorlanGrapPic later(&alsoNever, false);
    EXPECT_TRUE(later.grapPic(-1, -1).isNull()) << "no frame read yet";
    EXPECT_FALSE(later.SetGrapTimePoint(10));
    EXPECT_EQ(10021003, PDTest::LastCode());
    // The casts pick the constructor that is meant, as a bare null could stand for either pointer
    // type.
    EXPECT_THROW(CDCMoorlanGrapPic(static_cast<Moorland::IAVSource*>(nullptr), false), CBaseException);
    EXPECT_THROW(CDCMoorlanGrapPic(static_cast<Moorland::IRawVideoFrame*>(nullptr)), CBaseException);
}

// ------------------------------------------------------ clip picture grabber

TEST(CDCMediaItemPicGrapper, TargetSizesKeepTheDisplayAspect)
{
    struct Case
    {
        int w, h;
        // Holds the sample aspect as numerator in the high 16 bits and denominator in the low
        // ones. 1920x1080 at 640 wide gives 640 * 1080 / 1920 = 360; going by height, 90 * 1920 /
        // 1080 = 160. With 8:9 samples 720x480 is shown as 640x480. Without keep, or when the
        // movie has no size, the asked size stays.
        uint32_t aspect;
        int askW, askH;
        bool keep, byHeight;
        int wantW, wantH;
    } cases[] = {
        {1920, 1080, 0, 640, 480, true, false, 640, 360}, {720, 480, (8u << 16) | 9u, 640, 480, true, false, 640, 480},
        {1920, 1080, 0, 640, 90, true, true, 160, 90},    {1920, 1080, 0, 640, 480, false, false, 640, 480},
        {0, 0, 0, 640, 480, true, false, 640, 480},
    };
    for (const Case& c : cases) {
        PDTest::MovieRecord movie(0, {PDTest::Video(0, c.w, c.h, 1.0, c.aspect)});
        CMediaSourceItem clip;
        Moorland::MovieInfo* list[] = {movie.get()};
        clip.SetMovieInfos(list, 1);
        // The size asked for goes in and the fitted size comes back through the same two
        // variables.
        int w = c.askW, h = c.askH;
        DCGrapTargetSize(&clip, w, h, c.keep, c.byHeight);
        EXPECT_EQ(c.wantW, w) << c.w << "x" << c.h;
        EXPECT_EQ(c.wantH, h) << c.w << "x" << c.h;
    }
}

TEST(CDCMediaItemPicGrapper, GrabEqualsTheFrameFfmpegDecodesAtThatTime)
{
    PD_REQUIRE_MEDIA();
    LoadedClip loaded(PDTest::Media::Get().Clip());
    ASSERT_EQ(0, loaded.clip.GetItemType()) << PDTest::LastMessage();
    struct Case
    {
        // At 25 pictures a second 1640 ms is picture 41, five past the key picture 36, so the grab
        // has to decode forward from the key picture instead of stopping there.
        int offsetMs;
        const char* at;
    } cases[] = {{0, "0"}, {1000, "1.0"}, {1640, "1.64"}};
    for (const Case& c : cases) {
        QImage image;
        ASSERT_TRUE(GrapMediaItemPic(&loaded.clip, c.offsetMs, image, -1, -1, false, false)) << PDTest::LastMessage();
        const QImage ref = Reference(PDTest::Media::Get().Clip(), c.at, "ref.png");
        ASSERT_FALSE(ref.isNull());
        // Has to hold before Compare, which reads both pictures at the same coordinates.
        ASSERT_EQ(ref.size(), image.size());
        double mean = 0;
        int p99 = 0;
        Compare(image, ref, mean, p99);
        // Both convert the same decoded picture to RGB with the same
        // library; a little room is left for another scaler build.
        EXPECT_LT(mean, 0.5) << c.at;
        EXPECT_LE(p99, 2) << c.at;
        // A source left in the clip would also make the next round fail, because the one-call grab
        // refuses a clip that holds one.
        EXPECT_EQ(nullptr, loaded.clip.GetAVSourse()) << "the clip's source is freed again";
    }

    // The import thumbnail: 640 wide, the height from the aspect.
    QImage thumb;
    ASSERT_TRUE(GrapMediaItemPic(&loaded.clip, 0, thumb, 640, 480, true, false));
    EXPECT_EQ(QSize(640, 480), thumb.size());
    LoadedClip sar(PDTest::Media::Get().Sar());
    ASSERT_TRUE(GrapMediaItemPic(&sar.clip, 0, thumb, 640, 480, true, false));
    EXPECT_EQ(QSize(640, 540), thumb.size()) << "8:9 samples show 320x240 as 320x270";

    // The offset counts from the trim start.
    loaded.clip.SetTrimStartPoint(0.64, false);
    QImage offset;
    // The trim start of 0.64 s plus an offset of 1000 ms is 1.64 s, the same moment as the last
    // case above.
    ASSERT_TRUE(GrapMediaItemPic(&loaded.clip, 1000, offset, -1, -1, false, false));
    double mean = 0;
    int p99 = 0;
    Compare(offset, Reference(PDTest::Media::Get().Clip(), "1.64", "ref.png"), mean, p99);
    EXPECT_LT(mean, 0.5);
}

TEST(CDCMediaItemPicGrapper, OneCallGrabsNeverTouchASourceAPlayerHolds)
{
    PD_REQUIRE_MEDIA();
    LoadedClip loaded(PDTest::Media::Get().Clip());
    // A player holds a clip through the source it made with UpdateAVSource.
    ASSERT_TRUE(loaded.clip.UpdateAVSource());
    // Kept to compare addresses later: the grabs below may neither free the source nor put another
    // in its place.
    Moorland::IAVSource* held = loaded.clip.GetAVSourse();
    QImage image;
    // The grab refuses instead of borrowing the source, since seeking it would move the player's
    // position. The picture passed in stays null.
    EXPECT_FALSE(GrapMediaItemPic(&loaded.clip, 0, image, 64, 48, false, false));
    EXPECT_EQ(10021010, PDTest::LastCode());
    EXPECT_EQ(held, loaded.clip.GetAVSourse()) << "the player's source is left alone";
    EXPECT_TRUE(image.isNull());
    const std::string file = PDTest::Media::Get().Path("held.png");
    EXPECT_FALSE(GrapMediaItemPic(&loaded.clip, 0, file, DCImagePNG, 64, 48, false, false));
    EXPECT_EQ(held, loaded.clip.GetAVSourse());

    // The clip's own grabber opens a source of its own and keeps it.
    CDCMediaItemPicGrapper grapper(loaded.manager.manager, &loaded.clip);
    ASSERT_TRUE(grapper.GrapPic(image, 80, 60, true, true)) << PDTest::LastMessage();
    EXPECT_EQ(QSize(80, 60), image.size());
    ASSERT_TRUE(grapper.GrapPic(file, DCImagePNG, 80, 60, false, false));
    EXPECT_EQ(QSize(80, 60), QImage(QString::fromStdString(file)).size());
    EXPECT_EQ(held, loaded.clip.GetAVSourse());
    grapper.ReleaseAVSource();
    // The second release has nothing left to free and must do no harm.
    grapper.ReleaseAVSource();
}

TEST(CDCMediaItemPicGrapper, CropFollowsMirroring)
{
    PD_REQUIRE_MEDIA();
    LoadedClip loaded(PDTest::Media::Get().Clip());
    QImage whole;
    {
        // This grabber is gone before the crop and mirror are set, so the whole picture is taken
        // with neither.
        CDCMediaItemPicGrapper grapper(loaded.manager.manager, &loaded.clip);
        ASSERT_TRUE(grapper.GrapPic(whole, -1, -1, false, false));
    }
    // The crop is the left 40 columns of a 320 wide picture. Mirrored it becomes 320 - 40 = 280 to
    // 320, the strip that the whole picture is compared with below.
    loaded.clip.SetCrop(0, 0, 40, 240);
    {
        CClipSettingsChange change;
        change.mirror = true;
        change.WriteTo(loaded.clip);
    }
    CDCMediaItemPicGrapper grapper(loaded.manager.manager, &loaded.clip);
    grapper.SetEnableCrop(true);
    QImage cut;
    ASSERT_TRUE(grapper.GrapPic(cut, -1, -1, false, false)) << PDTest::LastMessage();
    ASSERT_EQ(QSize(40, 240), cut.size());
    // Effects off: the frame is not flipped, so the mirrored crop is the right edge.
    EXPECT_EQ(whole.copy(280, 0, 40, 240), cut);
}

TEST(CDCMediaItemPicGrapper, EffectsRunTheClipsPictureSettings)
{
    PD_REQUIRE_MEDIA();
    LoadedClip loaded(PDTest::Media::Get().Clip());
    QImage plain;
    {
        CDCMediaItemPicGrapper grapper(loaded.manager.manager, &loaded.clip);
        ASSERT_TRUE(grapper.GrapPic(plain, -1, -1, false, false));
    }
    {
        CClipSettingsChange change;
        change.effect = EffectGray;
        change.mirror = true;
        change.WriteTo(loaded.clip);
    }
    CDCMediaItemPicGrapper grapper(loaded.manager.manager, &loaded.clip);
    // Effects are switched on for the grabber itself; the settings written to the clip do not show
    // in a grab without this.
    grapper.SetEnableEffect(true);
    QImage edited;
    ASSERT_TRUE(grapper.GrapPic(edited, -1, -1, false, false)) << PDTest::LastMessage();
    ASSERT_EQ(plain.size(), edited.size());
    int coloured = 0;
    for (int y = 0; y < edited.height(); y += 7)
        for (int x = 0; x < edited.width(); x += 7) {
            const QRgb p = edited.pixel(x, y);
            // A difference of up to 3 between channels still counts as grey, which leaves room for
            // rounding in the colour conversion. Every seventh pixel both ways is enough to find
            // leftover colour.
            if (std::abs(qRed(p) - qGreen(p)) > 3 || std::abs(qGreen(p) - qBlue(p)) > 3)
                ++coloured;
        }
    EXPECT_EQ(0, coloured) << "the gray effect leaves no colour";
    // Mirrored: the picture is far closer to the plain one turned left to
    // right than to the plain one (grey levels of either conversion differ).
    const QImage turned = plain.mirrored(true, false);
    double toTurned = 0, toPlain = 0;
    for (int y = 0; y < edited.height(); y += 5)
        for (int x = 0; x < edited.width(); x += 5) {
            toTurned += std::abs(qGray(turned.pixel(x, y)) - qGray(edited.pixel(x, y)));
            toPlain += std::abs(qGray(plain.pixel(x, y)) - qGray(edited.pixel(x, y)));
        }
    // This works because the clip's picture is not the same left and right; with a symmetric one
    // both sums would be alike and the test could not tell.
    EXPECT_LT(toTurned * 2, toPlain);
}

// ------------------------------------------------------- trims on a timeline

TEST(CDCMediaItemPicGrapper, TrimsOfClipsOfOneFileReadItThroughOneOpening)
{
    PD_REQUIRE_MEDIA();
    // QCoreApplication keeps references to argc and argv, so they are static to live as long as it
    // does. Just one application may exist in a process, hence the check for one already there.
    static int argc = 1;
    static char name[] = "test_cdcmoorlangrappic";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    ASSERT_NE(nullptr, app);
    // A copy of its own, whose time the test changes.
    const std::string path = PDTest::Media::Get().Path("trimmed.mp4");
    // QFile::copy refuses to overwrite, so a leftover from an earlier run has to go first.
    QFile::remove(QString::fromStdString(path));
    ASSERT_TRUE(QFile::copy(QString::fromStdString(PDTest::Media::Get().Clip()), QString::fromStdString(path)));
    LoadedClip loaded(path);
    ASSERT_EQ(0, loaded.clip.GetItemType()) << PDTest::LastMessage();
    // As the library imports it: a thumbnail, then no file kept open.
    QImage thumb;
    ASSERT_TRUE(GrapMediaItemPic(&loaded.clip, 0, thumb, 160, 120, true, false)) << PDTest::LastMessage();
    loaded.clip.SetThumbnailPic(thumb);
    loaded.clip.CloseImporter();
    CTimelineItem timeline;
    timeline.SetAVManager(loaded.manager.manager);
    // In-points back and forth, inside groups and on key pictures (every 12th).
    const double inPoints[] = {1.64, 0.36, 1.0, 1.64, 0.0, 0.96};
    // The same clip is appended six times, giving six items that can be trimmed apart while they
    // share one file.
    for (size_t i = 0; i < std::size(inPoints); ++i)
        ASSERT_TRUE(timeline.AppendItem(&loaded.clip));
    // The picture a grab through an opening of its own shows at a clip's in-point.
    auto alone = [&](ISourceDataItem* item) {
        // Works on a copy of the item with a grabber of its own, so the yardstick neither uses nor
        // disturbs the opening that the trims share.
        CMediaSourceItem copy(*dynamic_cast<CMediaSourceItem*>(item));
        CDCMediaItemPicGrapper grapper(loaded.manager.manager, &copy);
        grapper.SetEnableCrop(false);
        grapper.SetEnableEffect(false);
        QImage image;
        EXPECT_TRUE(grapper.GrapPic(image, thumb.width(), thumb.height(), true, true)) << PDTest::LastMessage();
        return image;
    };
    // Starts watching after the import and the appends, so their opens are not counted.
    Opens opens(path);
    ASSERT_TRUE(opens.Watching());
    std::vector<QImage> shown;
    for (size_t i = 0; i < std::size(inPoints); ++i) {
        ISourceDataItem* item = timeline.getItemByIndex(static_cast<int>(i));
        ASSERT_TRUE(timeline.SetItemTrimStartPos(item, inPoints[i]));
        // The first trim alone may open the file. Any also clears the queue, so each round is
        // judged by its own trim.
        EXPECT_EQ(i == 0, opens.Any()) << "the trim to " << inPoints[i] << " opened the file";
        // Stores the picture by value, because a later trim of the item replaces its thumbnail.
        shown.push_back(*item->GetThumbnailData());
        EXPECT_EQ(thumb.size(), shown.back().size()) << inPoints[i];
        EXPECT_TRUE(alone(item) == shown.back()) << "the picture at " << inPoints[i];
        opens.Any(); // the lone grab's own opening
    }
    EXPECT_FALSE(shown[0] == shown[1]) << "1.64 s and 0.36 s show pictures of their own";
    // Both are at 1.64 s, but the first was reached with a fresh opening and the other after a
    // grab at 1.0 s, so the earlier position must not matter.
    EXPECT_TRUE(shown[0] == shown[3]);

    // The file changed since: the next trim reads it afresh.
    const timespec later[2] = {{0, UTIME_OMIT}, {time(nullptr) + 60, 0}};
    // Sets the modification time a minute ahead and leaves the access time alone, so the change
    // shows even on a file system with coarse times.
    ASSERT_EQ(0, utimensat(AT_FDCWD, path.c_str(), later, 0));
    ASSERT_TRUE(timeline.SetItemTrimStartPos(timeline.getItemByIndex(1), 1.0));
    EXPECT_TRUE(opens.Any());
    EXPECT_TRUE(*timeline.getItemByIndex(1)->GetThumbnailData() == shown[2]);
    // The reopened file is shared again: this trim follows without opening it.
    ASSERT_TRUE(timeline.SetItemTrimStartPos(timeline.getItemByIndex(2), 0.36));
    EXPECT_FALSE(opens.Any());
    // A clip taken off the timeline lets the file go: the next trim opens it.
    ASSERT_TRUE(timeline.deleteItemByIndex(5));
    // Item 5 was the last one, so the other indexes still name the same items.
    ASSERT_TRUE(timeline.SetItemTrimStartPos(timeline.getItemByIndex(0), 0.36));
    EXPECT_TRUE(opens.Any());
    EXPECT_TRUE(*timeline.getItemByIndex(0)->GetThumbnailData() == shown[1]);
    // So does the event loop turning: a user's trims one by one each open it.
    QCoreApplication::processEvents();
    ASSERT_TRUE(timeline.SetItemTrimStartPos(timeline.getItemByIndex(1), 1.64));
    EXPECT_TRUE(opens.Any());
    EXPECT_TRUE(*timeline.getItemByIndex(1)->GetThumbnailData() == shown[0]);
    // No event loop turn lies between this trim and the one before, so they share one opening.
    ASSERT_TRUE(timeline.SetItemTrimStartPos(timeline.getItemByIndex(2), 1.0));
    EXPECT_FALSE(opens.Any());
}
