/*
 * Exercises a clip's state from restored movie records through its edits to the source and the
 * edit description made from them. Most tests hand the clip a made-up MovieRecord and need no
 * file; those that probe real media start with PD_REQUIRE_MEDIA and go through the importer. Movie
 * records come first in each path, because duration, trim limits, crop and item type follow from
 * them. The description tests replace the manager with one that records calls, and compare that
 * log as text.
 */
#include "ProjectData/cmediasourceitem.h"

#include "ProjectDataTestMedia.h"

#include "IAVSource.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace Fablecut;
using Moorland::StreamTypeAudio;
using Moorland::StreamTypeSubtitle;
using Moorland::StreamTypeVideo;
using PDTest::Audio;
using PDTest::MovieRecord;
using PDTest::Video;

namespace {

// A clip given one hand-made movie, as the library-file reader restores one.
void Restore(CMediaSourceItem& clip, MovieRecord& movie)
{
    // The clip takes an array of record pointers, so the one movie is wrapped in a list. The
    // ASSERT in this helper ends the helper alone; a test that calls it goes on.
    Moorland::MovieInfo* list[] = {movie.get()};
    ASSERT_TRUE(clip.SetMovieInfos(list, 1));
}

rect_t Crop(const CMediaSourceItem& clip)
{
    return clip.GetCrop();
}

// Edges are floats, so they are compared with a tolerance of a few units in the last place. The
// text tells which case failed.
void ExpectCrop(const CMediaSourceItem& clip, float l, float t, float r, float b, const char* what)
{
    const rect_t c = Crop(clip);
    EXPECT_FLOAT_EQ(l, c.left) << what;
    EXPECT_FLOAT_EQ(t, c.top) << what;
    EXPECT_FLOAT_EQ(r, c.right) << what;
    EXPECT_FLOAT_EQ(b, c.bottom) << what;
}

} // namespace

// ------------------------------------------------------------- the clip

TEST(CMediaSourceItem, NewClipAnswersOnlyTheGroupsThatNeedNoPicture)
{
    CMediaSourceItem clip;
    // 64 is the type of a clip that has no movie yet; failed openings below are recognised by it
    // too.
    EXPECT_EQ(64, clip.GetItemType());
    EXPECT_DOUBLE_EQ(0.0, clip.GetDuration().ToSeconds());
    ExpectCrop(clip, 0, 0, 0, 0, "new clip");
    EXPECT_EQ(nullptr, clip.GetInterFace("EDITINFO_VIDEOEFFECT_INTERFACE"));
    EXPECT_EQ(nullptr, clip.GetInterFace("EDITINFO_VIDEOTURN_INTERFACE"));
    EXPECT_EQ(nullptr, clip.GetInterFace("EDITINFO_3DEFFECT_INTERFACE"));
    EXPECT_NE(nullptr, clip.GetInterFace("EDITINFO_TRIM_INTERFACE"));
    EXPECT_NE(nullptr, clip.GetInterFace("EDITINFO_AUDIOEDIT_INTERFACE"));
    EXPECT_EQ(nullptr, clip.GetInterFace("EDITINFO_VIDEOCROP_INTERFACE"));
    // Names are matched with their case, so the lower-case form finds nothing, and a null name is
    // answered with null.
    EXPECT_EQ(nullptr, clip.GetInterFace("editinfo_trim_interface"));
    EXPECT_EQ(nullptr, clip.GetInterFace(nullptr));
    // The answer has to be the address of that very base, which can differ from the clip's own
    // address when a class has several bases. Casting it to another type would misread it.
    EXPECT_EQ(static_cast<IDCPlaySourceItem*>(&clip), clip.GetInterFace("DC_PLAYSOURCE_INTERFACE"));
    EXPECT_EQ(static_cast<ISourceDataItem*>(&clip), clip.GetInterFace("IDCDATAITEMEX_INTERFACE"));
    EXPECT_EQ(nullptr, clip.GetStreamInfo(StreamTypeVideo, 0));
    EXPECT_EQ(nullptr, clip.GetCurMovieInfo());
    EXPECT_TRUE(clip.GetSourceFormat().isEmpty());

    MovieRecord movie(0, {Video(0, 320, 240, 2.0)});
    Restore(clip, movie);
    // The same name gave null before the movie came: a picture stream is what makes this group
    // available.
    auto* effect = static_cast<IEditInfoVideoEffect*>(clip.GetInterFace("EDITINFO_VIDEOEFFECT_INTERFACE"));
    ASSERT_NE(nullptr, effect);
    {
        CClipSettingsChange change;
        // Written after the pointer was fetched, so a pointer to a copy of the settings would
        // still show the old value.
        change.brightness = -30;
        change.WriteTo(clip);
    }
    EXPECT_EQ(-30, effect->GetBrightness()) << "the interface is a view into the clip";
}

TEST(CMediaSourceItem, CropStaysInTheFrameAndAtLeastFortyWide)
{
    MovieRecord movie(0, {Video(0, 1920, 1080, 10.0)});
    struct Case
    {
        // The start crop is what a rejected request falls back to. A right edge below 40 is raised
        // to 40 with the left edge left alone, so 10..30 becomes 10..40. At the far side the left
        // edge moves instead: 1900..1920 becomes 1880..1920. A narrow crop between those, such as
        // 600..620, changes nothing.
        rect_t start, asked;
        rect_t want;
        const char* what;
    } cases[] = {
        {{0, 0, 1920, 1080}, {100, 100, 5000, 5000}, {100, 100, 1920, 1080}, "edges past the frame"},
        {{0, 0, 1920, 1080}, {10, 0, 30, 1080}, {10, 0, 40, 1080}, "right below 40 becomes 40"},
        {{100, 0, 500, 1080}, {600, 0, 620, 1080}, {100, 0, 500, 1080}, "too narrow in the middle: kept"},
        {{0, 0, 1920, 1080}, {1900, 0, 1920, 1080}, {1880, 0, 1920, 1080}, "too narrow at the right edge"},
        {{0, 0, 1920, 1080}, {0, 0, 40, 1080}, {0, 0, 40, 1080}, "exactly 40 is accepted"},
        {{0, 0, 1920, 1080}, {-50, -20, 800, 600}, {0, 0, 800, 600}, "negative edges are pulled in"},
        {{0, 0, 1920, 1080}, {700, 0, 300, 1080}, {0, 0, 1920, 1080}, "crossed edges restore"},
        {{0, 0, 1920, 1080}, {0, 1070, 1920, 1080}, {0, 1040, 1920, 1080}, "too low at the bottom edge"},
    };
    for (const Case& c : cases) {
        CMediaSourceItem clip;
        Restore(clip, movie);
        // Uses the overload that takes a rectangle, while the request under test goes through the
        // one with four edges.
        clip.SetCrop(c.start);
        clip.SetCrop(c.asked.left, c.asked.top, c.asked.right, c.asked.bottom);
        ExpectCrop(clip, c.want.left, c.want.top, c.want.right, c.want.bottom, c.what);
    }

    // A frame smaller than 40 pixels: the crop can never leave it.
    MovieRecord tiny(0, {Video(0, 32, 24, 1.0)});
    CMediaSourceItem clip;
    Restore(clip, tiny);
    // The frame limits the minimum of 40: the right and bottom edges go from 10 up to 32 and 24,
    // the ends of the frame, while the left and top stay at 5.
    clip.SetCrop(5, 5, 10, 10);
    ExpectCrop(clip, 5, 5, 32, 24, "tiny frame");
    clip.SetCrop(-10, -10, 90, 90);
    ExpectCrop(clip, 0, 0, 32, 24, "tiny frame, edges outside");
}

// Trims keep within the clip and leave at least one picture (1/25 s here),
// unless they are exact.
TEST(CMediaSourceItem, TrimsKeepWithinTheClipUnlessExact)
{
    MovieRecord movie(0, {Video(0, 320, 240, 10.0)});
    struct Case
    {
        // Each case moves one end of a trim from 2 to 8 s. A start at 9 or at 8 stops one picture
        // before the end, 8 - 0.04 = 7.96, and an end at 1 stops at 2 + 0.04 = 2.04. An exact trim
        // is taken as given, even when the ends cross: a start of 9 gives a duration of 8 - 9 =
        // -1.
        bool start;
        double t;
        bool exact;
        double wantStart, wantEnd, wantDuration;
    } cases[] = {
        {true, 9, false, 7.96, 8, 0.04},  {false, 12, false, 2, 10, 8},    {false, 1, false, 2, 2.04, 0.04},
        {true, -3, false, 0, 8, 8},       {true, 9, true, 9, 8, -1},       {false, -1, true, 2, -1, -3},
        {false, 2, false, 2, 2.04, 0.04}, {true, 8, false, 7.96, 8, 0.04},
    };
    for (const Case& c : cases) {
        CMediaSourceItem clip;
        Restore(clip, movie);
        // A fresh clip for each case starts from the same trim, so no case sees the result of
        // another.
        clip.SetTrimStartPoint(2.0, false);
        clip.SetTrimEndPoint(8.0, false);
        if (c.start)
            clip.SetTrimStartPoint(c.t, c.exact);
        else
            clip.SetTrimEndPoint(c.t, c.exact);
        EXPECT_NEAR(c.wantStart, clip.GetTrimStartPoint().ToSeconds(), 1e-9) << c.t;
        EXPECT_NEAR(c.wantEnd, clip.GetTrimEndPoint().ToSeconds(), 1e-9) << c.t;
        EXPECT_NEAR(c.wantDuration, clip.GetTrimDuration().ToSeconds(), 1e-9) << c.t;
    }
}

TEST(CMediaSourceItem, RotationIsNormalisedToQuarterTurns)
{
    struct Case
    {
        // Angles are cut towards zero to a quarter turn and then wrapped into 0 to 270. So 100
        // gives 90 and -30 gives 0, not 270, while -450 is a full turn and -90, which gives 270.
        int in, out;
    } cases[] = {{-90, 270}, {450, 90}, {100, 90}, {-30, 0}, {180, 180}, {-450, 270}, {720, 0}};
    for (const Case& c : cases) {
        CMediaSourceItem clip;
        {
            CClipSettingsChange change;
            change.rotationAngle = c.in;
            change.WriteTo(clip);
        }
        EXPECT_EQ(c.out, clip.GetRotationAngle()) << c.in;
    }
    CMediaSourceItem clip;
    {
        CClipSettingsChange change;
        // Asking for a loop does not switch the audio replacement on; the two settings are
        // separate.
        change.audioReplaceLoop = true;
        change.WriteTo(clip);
    }
    EXPECT_TRUE(clip.IsAudioReplaceLoop());
    EXPECT_FALSE(clip.IsEnableAudioReplace());
}

TEST(CMediaSourceItem, CloneIsIndependentWithItsOwnDescriptionPath)
{
    MovieRecord movie(0, {Video(0, 320, 240, 4.0), Audio(1, 4.0)});
    CMediaSourceItem clip;
    Restore(clip, movie);
    clip.SetCrop(10, 10, 200, 200);
    {
        CClipSettingsChange change;
        change.mirror = true;
        change.volume = 0.25;
        change.WriteTo(clip);
    }
    clip.SetTrimStartPoint(1.0, false);
    clip.SetFrameValue(77);
    clip.setName("name");

    // The clone belongs to the caller, who ends it with Free at the bottom of the test.
    ISourceDataItem* cloned = clip.CloneDataItem();
    auto* copy = dynamic_cast<CMediaSourceItem*>(cloned);
    ASSERT_NE(nullptr, copy);
    // Two clips must not share a description path, since a clip removes the file at its path when
    // it is destroyed and would take the other's with it.
    EXPECT_NE(clip.GetSeixFilePath(), copy->GetSeixFilePath());
    EXPECT_TRUE(copy->GetSeixFilePath().endsWith(".seix"));
    // The importer and the source stay with the original; the clone starts without either and has
    // to open its own.
    EXPECT_EQ(nullptr, copy->GetImporter());
    EXPECT_EQ(nullptr, copy->GetAVSourse());
    EXPECT_TRUE(copy->EditInfoEqualWith(clip));
    EXPECT_EQ(77, copy->GetFrameValue());
    EXPECT_EQ(clip.GetCurVideoStreamID(), copy->GetCurVideoStreamID());
    EXPECT_NE(clip.GetCurMovieInfo(), copy->GetCurMovieInfo()) << "descriptions are deep copies";

    {
        // Edits the clone and then looks at the original, which must still have its brightness of
        // 0.
        CClipSettingsChange change;
        change.brightness = 40;
        change.WriteTo(*copy);
    }
    copy->SetCrop(0, 0, 100, 100);
    EXPECT_EQ(0, clip.GetBrightness());
    EXPECT_FALSE(copy->EditInfoEqualWith(clip));

    CMediaSourceItem assigned;
    // Assignment takes over the edits but not the path, for the same reason as with a clone.
    const QString ownPath = assigned.GetSeixFilePath();
    assigned = clip;
    EXPECT_EQ(ownPath, assigned.GetSeixFilePath());
    EXPECT_TRUE(assigned.EditInfoEqualWith(clip));
    // Assigning a clip to itself must not release the records it is about to copy.
    assigned = assigned;
    EXPECT_TRUE(assigned.EditInfoEqualWith(clip));
    cloned->Free();
}

TEST(CMediaSourceItem, ThumbnailsKeptAsPngAreDecodedOnUse)
{
    QImage picture(20, 10, QImage::Format_RGB32);
    picture.fill(qRgb(10, 200, 30));
    CMediaSourceItem clip;
    clip.SetThumbnailPic(picture);
    const QByteArray png = clip.GetThumbnailPng();
    ASSERT_TRUE(png.startsWith("\x89PNG"));

    CMediaSourceItem restored;
    // The restored clip is given the PNG bytes alone, and it is cloned before anyone asks for the
    // picture, so the clone has to carry the bytes along and decode them by itself.
    restored.SetThumbnailPng(png);
    CMediaSourceItem* copy = dynamic_cast<CMediaSourceItem*>(restored.CloneDataItem());
    EXPECT_EQ(picture, *restored.GetThumbnailData());
    EXPECT_EQ(picture, *copy->GetThumbnailData());
    EXPECT_EQ(png, copy->GetThumbnailPng()) << "a restored thumbnail is written back as it was read";
    copy->Free();

    QByteArray damaged = png;
    // Skips the four letters of the chunk name and the two-byte zlib header, so the damage falls
    // on the compressed pixels and the file still looks like a PNG from its start. If the chunk is
    // not found, indexOf gives -1, the sum is 5 and the check below stops the test.
    const int pixels = damaged.indexOf("IDAT") + 6;
    ASSERT_GT(pixels, 6);
    damaged[pixels] = static_cast<char>(damaged[pixels] ^ 0x55);
    CMediaSourceItem broken;
    broken.SetThumbnailPng(damaged);
    EXPECT_TRUE(broken.GetThumbnailData()->isNull()) << "damaged bytes give no thumbnail, and no crash";
    // Setting empty bytes clears the damaged thumbnail instead of keeping it.
    broken.SetThumbnailPng(QByteArray());
    EXPECT_TRUE(broken.GetThumbnailPng().isEmpty());
}

TEST(CMediaSourceItem, DestroyingRemovesOnlyTheClipsOwnDescription)
{
    QString path;
    {
        CMediaSourceItem clip;
        path = clip.GetSeixFilePath();
        // Having a path does not create a file: nothing is there until a description is written.
        EXPECT_FALSE(QFile::exists(path));
    }
    {
        auto* clip = new CMediaSourceItem;
        path = clip->GetSeixFilePath();
        // Puts a file at the clip's path by hand, so the test needs no writer, and closes it
        // before the clip is freed.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        clip->Free();
        EXPECT_FALSE(QFile::exists(path));
    }
}

// ----------------------------------------------------------- probing

TEST(CMediaSourceItem, DisplaySizeFollowsTheSampleAspect)
{
    struct Case
    {
        // Numerator in the high 16 bits, denominator in the low ones. The width stays and the
        // height is scaled by the inverse: 480 * 9 / 8 = 540 for 8:9 and 480 * 27 / 32 = 405 for
        // 32:27. A zero on either side counts as square samples and leaves 480, which also avoids
        // a division by zero.
        uint32_t aspect;
        unsigned viewH;
    } cases[] = {{(8u << 16) | 9u, 540}, {(32u << 16) | 27u, 405}, {0, 480}, {9u, 480}, {(8u << 16), 480}};
    for (const Case& c : cases) {
        MovieRecord movie(0, {Video(0, 720, 480, 1.0, c.aspect)});
        CMediaSourceItem clip;
        Restore(clip, movie);
        EXPECT_EQ(720u, clip.GetPixelWidth());
        EXPECT_EQ(480u, clip.GetPixelHeight());
        EXPECT_EQ(720u, clip.GetViewWidth()) << std::hex << c.aspect;
        EXPECT_EQ(c.viewH, clip.GetViewHeight()) << std::hex << c.aspect;
    }
}

TEST(CMediaSourceItem, MoviesGiveDurationTrimCropAndType)
{
    {
        // The sound comes first in the list but has ID 1, and the movie has ID 4 at index 0, so
        // mixing up indexes and IDs fails the checks below.
        MovieRecord movie(4, {Audio(1, 12.0), Video(0, 640, 360, 10.0)}, "matroska");
        CMediaSourceItem clip;
        Restore(clip, movie);
        EXPECT_DOUBLE_EQ(12.0, clip.GetDuration().ToSeconds()) << "the longest stream";
        EXPECT_DOUBLE_EQ(0.0, clip.GetTrimStartPoint().ToSeconds());
        EXPECT_DOUBLE_EQ(12.0, clip.GetTrimEndPoint().ToSeconds());
        ExpectCrop(clip, 0, 0, 640, 360, "whole frame");
        EXPECT_EQ(0, clip.GetItemType());
        EXPECT_EQ(0, clip.GetCurMovieIndex());
        EXPECT_EQ(4, clip.GetCurMovieID());
        EXPECT_EQ(0, clip.GetCurVideoStreamID());
        EXPECT_EQ(1, clip.GetCurAudioStreamID());
        EXPECT_EQ(QString("matroska"), clip.GetSourceFormat());
    }
    {
        // With sound alone the type is 1, and the groups that work on a picture stay unavailable.
        MovieRecord movie(0, {Audio(3, 5.0)});
        CMediaSourceItem clip;
        Restore(clip, movie);
        EXPECT_EQ(1, clip.GetItemType());
        EXPECT_EQ(nullptr, clip.GetInterFace("EDITINFO_VIDEOTURN_INTERFACE"));
    }
    {
        CMediaSourceItem clip;
        // An empty list is accepted, not an error, and leaves the clip as good as new, with -1 for
        // "no current movie".
        EXPECT_TRUE(clip.SetMovieInfos(nullptr, 0));
        EXPECT_EQ(-1, clip.GetCurMovieIndex());
        EXPECT_EQ(64, clip.GetItemType());
        EXPECT_EQ(0u, clip.GetPixelWidth());
        ExpectCrop(clip, 0, 0, 0, 0, "no movies");
    }
}

// A whole clip spans its movie: from the first start of its pictures and
// sound (the stream records hold each stream's own start, in 100 ns) to the
// last end of the streams it plays, a late stream's own length counted from
// where it starts.
TEST(CMediaSourceItem, AWholeClipSpansItsStreamsFromFirstStartToLastEnd)
{
    struct Case
    {
        const char* what;
        // The span is the last end minus the first start. For the transport stream the pictures
        // end at 1.77 + 8 = 9.77 and the sound starts at 1.4, which gives 8.37; the longest stream
        // alone would give 8. When the sound ends first, at 0.5 + 2 = 2.5, the pictures' 10 s
        // decide.
        double videoStart, videoSeconds, audioStart, audioSeconds;
        double span;
    } cases[] = {
        {"sound 0.978 s late, past the pictures", 0.0, 8.0, 0.978, 8.022, 9.0},
        {"sound 0.3 s late", 0.0, 8.0, 0.3, 8.0, 8.3},
        {"pictures 0.37 s after the sound, on a transport stream's clock", 1.77, 8.0, 1.4, 8.0, 8.37},
        {"both from 1.4 s", 1.4, 8.0, 1.4, 7.5, 8.0},
        {"sound ends first", 0.0, 10.0, 0.5, 2.0, 10.0},
    };
    for (const Case& c : cases) {
        MovieRecord movie(0, {Video(0, 320, 240, c.videoSeconds), Audio(1, c.audioSeconds)});
        // Seconds times 1e7 gives units of 100 ns. The cast may drop part of a unit, which the
        // tolerance of 1e-6 s covers.
        movie.get()->streams[0].extraValue = static_cast<int64_t>(c.videoStart * 1e7);
        movie.get()->streams[1].extraValue = static_cast<int64_t>(c.audioStart * 1e7);
        CMediaSourceItem clip;
        Restore(clip, movie);
        EXPECT_NEAR(c.span, clip.GetDuration().ToSeconds(), 1e-6) << c.what;
        EXPECT_NEAR(c.span, clip.GetTrimEndPoint().ToSeconds(), 1e-6) << c.what;
        clip.SetTrimEndPoint(c.span + 5, false);
        EXPECT_NEAR(c.span, clip.GetTrimEndPoint().ToSeconds(), 1e-6) << c.what << ": a trim end past it is pulled in";
    }

    // A stream the clip does not play still tells where the movie starts;
    // one that holds nothing does not.
    MovieRecord movie(0, {Video(0, 320, 240, 8.0), Audio(1, 8.0), Audio(2, 9.0), Audio(3, 0.0)});
    // The movie starts at 1.5 s, with the second sound track, and the first track ends at 2 + 8 =
    // 10, so the span is 8.5. Had the empty fourth stream counted with its start of 0, it would be
    // 10. Switched to the second track, the end is 1.5 + 9 = 10.5 and the span 9.
    movie.get()->streams[0].extraValue = 20000000;
    movie.get()->streams[1].extraValue = 20000000;
    movie.get()->streams[2].extraValue = 15000000;
    movie.get()->streams[3].extraValue = 0;
    CMediaSourceItem clip;
    Restore(clip, movie);
    EXPECT_NEAR(8.5, clip.GetDuration().ToSeconds(), 1e-6) << "the first sound track, 0.5 s after the second";
    EXPECT_TRUE(clip.SetCurStreamIndex(StreamTypeAudio, 1));
    EXPECT_NEAR(9.0, clip.GetDuration().ToSeconds(), 1e-6) << "the second sound track";
}

TEST(CMediaSourceItem, StreamSwitchesPullTrimsInOrResetTheClip)
{
    MovieRecord movie(
        0, {Video(0, 320, 240, 6.0), Audio(1, 12.0), Audio(2, 8.0), Video(3, 160, 120, 6.0), {StreamTypeSubtitle, 4}});
    CMediaSourceItem clip;
    Restore(clip, movie);
    clip.SetTrimStartPoint(2.0, false);
    clip.SetTrimEndPoint(11.0, false);
    clip.SetCrop(10, 10, 200, 200);

    // False means that nothing changed, be it because the stream is current already or because the
    // index is out of range. Indexes count within one stream type, so the two sounds are 0 and 1,
    // and 2 is refused.
    EXPECT_FALSE(clip.SetCurStreamIndex(StreamTypeAudio, 0)) << "already current";
    EXPECT_FALSE(clip.SetCurStreamIndex(StreamTypeAudio, 2));
    EXPECT_FALSE(clip.SetCurStreamIndex(StreamTypeVideo, -1));
    EXPECT_TRUE(clip.SetCurStreamIndex(StreamTypeAudio, 1));
    EXPECT_EQ(2, clip.GetCurAudioStreamID());
    // With the 12 s sound gone, the longest stream is the 8 s one. The trim end of 11 is pulled in
    // to 8, and the start of 2 still fits and stays.
    EXPECT_DOUBLE_EQ(8.0, clip.GetDuration().ToSeconds());
    EXPECT_DOUBLE_EQ(2.0, clip.GetTrimStartPoint().ToSeconds());
    EXPECT_DOUBLE_EQ(8.0, clip.GetTrimEndPoint().ToSeconds());
    ExpectCrop(clip, 10, 10, 200, 200, "an audio switch keeps the crop");

    // Another picture stream can have another frame size, so old crop and trim are dropped: the
    // crop becomes the whole 160x120 and the trim runs from 0 to 8 again.
    EXPECT_TRUE(clip.SetCurStreamIndex(StreamTypeVideo, 1));
    EXPECT_EQ(160u, clip.GetPixelWidth());
    EXPECT_DOUBLE_EQ(0.0, clip.GetTrimStartPoint().ToSeconds());
    EXPECT_DOUBLE_EQ(8.0, clip.GetTrimEndPoint().ToSeconds());
    ExpectCrop(clip, 0, 0, 160, 120, "a video switch resets the crop");

    EXPECT_TRUE(clip.SetCurStreamIndex(StreamTypeSubtitle, 0) == false) << "the first subtitle is current already";
    EXPECT_EQ(1, clip.GetStreamCount(StreamTypeSubtitle));
}

TEST(CMediaSourceItem, ChoicesPastNewMovieCountsAreReset)
{
    MovieRecord two(0, {Video(0, 320, 240, 2.0), Audio(1, 2.0), Audio(2, 2.0)});
    CMediaSourceItem clip;
    Restore(clip, two);
    // Chooses the second sound, index 1, which the next movie will not have.
    ASSERT_TRUE(clip.SetCurStreamIndex(StreamTypeAudio, 1));
    ASSERT_EQ(2, clip.GetCurAudioStreamID());

    // The file now has one sound: the choice of the second must not point past it.
    MovieRecord one(0, {Video(0, 320, 240, 2.0), Audio(5, 2.0)});
    Restore(clip, one);
    // The index falls back to 0, and the ID must come from the new record, 5, not from the old
    // movie's 2.
    EXPECT_EQ(0, clip.GetCurStreamIndex(StreamTypeAudio));
    EXPECT_EQ(5, clip.GetCurAudioStreamID());
    EXPECT_NE(nullptr, clip.GetCurStreamInfo(StreamTypeAudio));

    // Handing the clip its own records back keeps them intact.
    int count = 0;
    // These pointers belong to the clip itself, so SetMovieInfos has to copy them before it
    // releases the old records, or it would read freed memory.
    Moorland::MovieInfo** own = clip.GetMovieInfos(count);
    ASSERT_EQ(1, count);
    EXPECT_TRUE(clip.SetMovieInfos(own, count));
    EXPECT_EQ(5, clip.GetCurAudioStreamID());
}

TEST(CMediaSourceItem, ProbesAFileAndHoldsNoSourceUntilAsked)
{
    PD_REQUIRE_MEDIA();
    PDTest::ManagerHolder manager;
    CMediaSourceItem clip;
    clip.SetAVManager(manager.manager);
    clip.SetSrcFileFullPath(QString::fromStdString(PDTest::Media::Get().Clip()));
    EXPECT_GT(clip.GetSourceFileSize(), 0);
    EXPECT_TRUE(clip.LastModifiedDateTime().isValid());
    ASSERT_TRUE(clip.OpenImporter()) << PDTest::LastMessage();
    Moorland::IAVImporter* importer = clip.GetImporter();
    // Opening twice succeeds and must hand back the same importer, since callers may still hold
    // the pointer from the first call.
    EXPECT_TRUE(clip.OpenImporter());
    EXPECT_EQ(importer, clip.GetImporter()) << "an open importer is kept";
    EXPECT_FALSE(clip.GetImporterName().isEmpty());
    clip.UpdateMovieInfos();
    EXPECT_EQ(0, clip.GetItemType());
    EXPECT_EQ(320u, clip.GetPixelWidth());
    EXPECT_NEAR(2.0, clip.GetDuration().ToSeconds(), 0.1);
    // Probing alone makes no source; that waits for UpdateAVSource.
    EXPECT_EQ(nullptr, clip.GetAVSourse());

    EXPECT_TRUE(clip.NeedUpdateSource());
    ASSERT_TRUE(clip.UpdateAVSource()) << PDTest::LastMessage();
    Moorland::IAVSource* source = clip.GetAVSourse();
    ASSERT_NE(nullptr, source);
    EXPECT_FALSE(clip.NeedUpdateSource());
    // With nothing changed, a second update succeeds and keeps the pointer, so whoever plays the
    // source is not cut off.
    EXPECT_TRUE(clip.UpdateAVSource());
    EXPECT_EQ(source, clip.GetAVSourse()) << "no change keeps the source";

    // Closing the importer drops the source as well.
    clip.CloseImporter();
    EXPECT_EQ(nullptr, clip.GetImporter());
    EXPECT_EQ(nullptr, clip.GetAVSourse());
    // A restored clip opens its importer when a source is needed.
    ASSERT_TRUE(clip.UpdateAVSource()) << PDTest::LastMessage();
    // UpdateAVSource had to open the importer again by itself, as nothing else here did.
    EXPECT_NE(nullptr, clip.GetImporter());
}

TEST(CMediaSourceItem, FilesWithoutPictureOrImporterAreRefused)
{
    PD_REQUIRE_MEDIA();
    PDTest::ManagerHolder manager;
    struct Case
    {
        // A file with sound but no picture has a code of its own, 10021017. A missing file and a
        // missing manager share 10021003, so for those two the code alone does not tell the cause.
        std::string path;
        bool manager;
        int code;
    } cases[] = {
        {PDTest::Media::Get().Tone(), true, 10021017},
        {PDTest::Media::Get().Path("missing.mp4"), true, 10021003},
        {PDTest::Media::Get().Clip(), false, 10021003},
    };
    for (const Case& c : cases) {
        CMediaSourceItem clip;
        clip.SetAVManager(c.manager ? manager.manager : nullptr);
        clip.SetSrcFileFullPath(QString::fromStdString(c.path));
        EXPECT_FALSE(clip.OpenImporter()) << c.path;
        EXPECT_EQ(c.code, PDTest::LastCode()) << c.path;
        // A refused file leaves the clip like a new one, with no half-filled type or importer.
        EXPECT_EQ(64, clip.GetItemType());
        EXPECT_EQ(nullptr, clip.GetImporter());
    }
    CMediaSourceItem clip;
    clip.SetAVManager(manager.manager);
    clip.SetSrcFileFullPath(QString::fromStdString(PDTest::Media::Get().Tone()));
    EXPECT_FALSE(clip.OpenImporter());
    EXPECT_EQ("No Video StreamInfo", PDTest::LastMessage());

    // A file the manager refuses keeps the manager's reason, naming the file.
    const std::string damaged = PDTest::Media::Get().Path("damaged.mp4");
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // the clip tries to open it.
    std::ofstream(damaged) << "this is not a movie\n";
    for (const std::string& path : {damaged, PDTest::Media::Get().Path("missing.mp4")}) {
        CMediaSourceItem refused;
        refused.SetAVManager(manager.manager);
        refused.SetSrcFileFullPath(QString::fromStdString(path));
        EXPECT_FALSE(refused.OpenImporter());
        EXPECT_EQ(10021003, PDTest::LastCode()) << path;
        // The code is the same as for a null pointer, so the message is what tells the user why
        // this file was refused.
        EXPECT_NE(PDTest::LastMessage(), "Bad pointer") << path;
        EXPECT_NE(PDTest::LastMessage().find(path), std::string::npos) << PDTest::LastMessage();
    }
}

TEST(CMediaSourceItem, SourceFailuresAreRecordedAndLeaveNoStaleIds)
{
    PD_REQUIRE_MEDIA();
    PDTest::ManagerHolder manager;
    CMediaSourceItem clip;
    clip.SetAVManager(manager.manager);
    clip.SetSrcFileFullPath(QString::fromStdString(PDTest::Media::Get().Clip()));
    ASSERT_TRUE(clip.OpenImporter());
    // Descriptions naming a stream the file does not have: no source can be
    // made, and the clip must still report that it needs one.
    MovieRecord bogus(0, {Video(42, 320, 240, 2.0)});
    // The importer is open on a real file by now, and just the records are wrong. That takes the
    // failure past the opening and into making the source for stream 42.
    Restore(clip, bogus);
    EXPECT_FALSE(clip.UpdateAVSource());
    EXPECT_NE(0, PDTest::LastCode());
    EXPECT_EQ(nullptr, clip.GetAVSourse());
    // Had the failed attempt stored its stream IDs as current, the clip would claim to be up to
    // date while holding no source.
    EXPECT_TRUE(clip.NeedUpdateSource());

    // An ID of -1 names no movie; this is caught with its own code and message.
    MovieRecord noMovieId(-1, {Video(0, 320, 240, 2.0)});
    Restore(clip, noMovieId);
    EXPECT_FALSE(clip.UpdateAVSource());
    EXPECT_EQ(10021005, PDTest::LastCode());
    EXPECT_EQ("cannot locate current movie", PDTest::LastMessage());

    CMediaSourceItem empty;
    empty.SetAVManager(manager.manager);
    empty.SetSrcFileFullPath(QString::fromStdString(PDTest::Media::Get().Clip()));
    ASSERT_TRUE(empty.OpenImporter());
    // A subtitle is neither picture nor sound, so there is a movie but nothing to make a source
    // from.
    MovieRecord subtitleOnly(0, {{StreamTypeSubtitle, 9}});
    Restore(empty, subtitleOnly);
    EXPECT_FALSE(empty.UpdateAVSource());
    EXPECT_NE(0, PDTest::LastCode()) << "nothing to play is a recorded failure";
}

// ------------------------------------------------------ edit description

namespace {

// Sets up a clip whose manager records the calls made on its timeline writer, so the edit
// description can be checked as text and no movie has to exist at the path. The manager comes
// first among the members so that it outlives the clip that points to it.
struct SeixClip
{
    PDTest::RecordingManager manager;
    CMediaSourceItem clip;
    MovieRecord movie;
    explicit SeixClip(std::vector<PDTest::StreamSpec> streams) : movie(0, std::move(streams))
    {
        clip.SetAVManager(&manager);
        clip.SetSrcFileFullPath("/v/a.mov");
        clip.SetImporterName("FFImporter");
        Moorland::MovieInfo* list[] = {movie.get()};
        clip.SetMovieInfos(list, 1);
    }
    // Gives the log of the latest writer, or an empty string when none was created, so a test that
    // expects calls fails on the text instead of on a null pointer.
    std::string Calls() { return manager.Last() ? PDTest::Joined(manager.Last()->calls) : std::string(); }
};

} // namespace

TEST(CMediaSourceItem, EditDescriptionWithEveryEdit)
{
    SeixClip s({Video(0, 320, 240, 10.0, (8u << 16) | 9u), Audio(1, 10.0, 44100, 1)});
    s.clip.SetTrimStartPoint(1.5, false);
    s.clip.SetTrimEndPoint(7.25, false);
    // Margins count inwards from the frame's edges and drop fractions: 10.7 gives 10, 20.2 gives
    // 20, 320 - 300.9 = 19.1 gives 19 and 240 - 200 = 40.
    s.clip.SetCrop(10.7f, 20.2f, 300.9f, 200.0f);
    {
        CClipSettingsChange change;
        change.effect = EffectGray;
        change.saturation = 5;
        change.verReverse = true;
        change.audioReplaceOn = true;
        change.audioReplacePath = "/music/b.wav";
        change.audioReplaceLoop = true;
        change.volume = 1.001;
        change.WriteTo(s.clip);
    }
    s.clip.SetSrcInterlaced(true);
    s.clip.UpdateSeixFile(true);

    // Comparing the whole log fixes the order of the calls too, with the clip inserted before its
    // filters and the save last. Trims are in milliseconds, so 1.5 s is 1500, and the aspect is 8
    // * 65536 + 9 = 524297.
    EXPECT_EQ("ClearTimeLine\n"
              "InsertClip 0 /v/a.mov?movieid=0&astreamid=1&vstreamid=0 FFImporter trim=1500..7250 margins=10,20,19,40\n"
              "AddClipFilter 0 0 gray (no params)\n"
              "AddClipFilter 0 0 brightness_contrast brightness=0 contrast=0 saturation=5\n"
              "AddClipFilter 0 0 reverse mirror=0 vertical=1\n"
              "SetReplaceAudio /music/b.wav 0 1\n"
              "SetClipVolume 0 1.0010\n"
              "SetClipInterlaced 0 1\n"
              "SetOutputFormat 0 320x240 rate=1/25 audio=44100/1 aspect=524297\n"
              "SaveTimeLine\n",
              s.Calls());
    EXPECT_TRUE(QFile::exists(s.clip.GetSeixFilePath()));
    // Counts the writers not yet released; one left over would be a leak.
    EXPECT_EQ(0, s.manager.Live()) << "the writer is released";
}

// Trims at pictures' own starts, as a paused player gives them, name those
// pictures: a thousand times 8.04 s (201 pictures of 25 a second) is a hair
// short of 8040 in doubles, and so are 8.12 s and 16.08 s.
TEST(CMediaSourceItem, EditDescriptionTrimsAtPictureStartsNameThosePictures)
{
    struct Case
    {
        int in, out; // pictures of 25 a second
        // The space at the end belongs to the check: without it a longer number that begins with
        // the same digits would match as well.
        const char* trim;
    };
    // Picture 201 starts at 201 / 25 = 8.04 s. Cutting off the product that falls short would
    // write 8039, a moment that still belongs to picture 200, so the time has to be rounded to
    // 8040.
    for (const Case& c : {Case{201, 402, "trim=8040..16080 "}, Case{203, 406, "trim=8120..16240 "}}) {
        SeixClip s({Video(0, 320, 240, 20.0)});
        s.clip.SetTrimEndPoint(c.out / 25.0, false);
        s.clip.SetTrimStartPoint(c.in / 25.0, false);
        s.clip.UpdateSeixFile(false);
        EXPECT_NE(std::string::npos, s.Calls().find(c.trim)) << s.Calls();
    }
}

TEST(CMediaSourceItem, EditDescriptionWithoutEditsOrWithMissingStreams)
{
    {
        SeixClip s({Video(0, 320, 240, 10.0), Audio(1, 10.0)});
        s.clip.SetCrop(10, 10, 100, 100);
        {
            CClipSettingsChange change;
            change.effect = EffectInvert;
            change.mirror = true;
            change.volume = 0.5;
            change.WriteTo(s.clip);
        }
        // False leaves the edits out: crop, filters and volume are set on the clip but must not
        // show. The interlaced flag and the output format describe the source itself and are
        // written all the same.
        s.clip.UpdateSeixFile(false);
        const std::string calls = s.Calls();
        EXPECT_NE(std::string::npos, calls.find("margins=0,0,0,0"));
        EXPECT_EQ(std::string::npos, calls.find("AddClipFilter"));
        EXPECT_EQ(std::string::npos, calls.find("SetClipVolume"));
        EXPECT_NE(std::string::npos, calls.find("SetClipInterlaced 0 0"));
        EXPECT_NE(std::string::npos, calls.find("SetOutputFormat"));
    }
    {
        SeixClip s({Audio(1, 4.0)});
        s.clip.SetCrop(10, 10, 100, 100);
        s.clip.UpdateSeixFile(true);
        const std::string calls = s.Calls();
        // The importer's name follows the sound ID directly, which shows that no picture stream is
        // named. The size and rate are zero for the same reason, and stream type 1, the pictures,
        // is switched off.
        EXPECT_NE(std::string::npos, calls.find("/v/a.mov?movieid=0&astreamid=1 FFImporter"));
        // The crop is set and edits are on, but without a frame there is nothing to cut margins
        // from.
        EXPECT_NE(std::string::npos, calls.find("margins=0,0,0,0"));
        EXPECT_NE(std::string::npos, calls.find("SetOutputFormat 0 0x0 rate=0/0 audio=48000/2"));
        EXPECT_NE(std::string::npos, calls.find("DisableStreamType 1"));
    }
    {
        SeixClip s({Video(0, 320, 240, 4.0)});
        {
            CClipSettingsChange change;
            // So close to 1 the volume counts as unchanged and no call is written, while the 1.001
            // in the full test above is far enough away to be written.
            change.volume = 1.00005;
            change.WriteTo(s.clip);
        }
        s.clip.UpdateSeixFile(true);
        const std::string calls = s.Calls();
        EXPECT_NE(std::string::npos, calls.find("/v/a.mov?movieid=0&vstreamid=0 "));
        EXPECT_EQ(std::string::npos, calls.find("SetClipVolume"));
        EXPECT_NE(std::string::npos, calls.find("margins=0,0,0,0")) << "a full-frame crop cuts nothing";
        // The counterpart of the sound-only clip: here type 2, the sound, is switched off.
        EXPECT_NE(std::string::npos, calls.find("DisableStreamType 2"));
    }
    {
        CMediaSourceItem clip;
        PDTest::RecordingManager manager;
        clip.SetAVManager(&manager);
        clip.UpdateSeixFile(true);
        EXPECT_EQ(0, manager.created) << "no movie, nothing written";
    }
}

TEST(CMediaSourceItem, EditDescriptionFailuresKeepTheOldFileAndReleaseTheWriter)
{
    SeixClip s({Video(0, 320, 240, 4.0)});
    // Writes a first description without edits; its size is the yardstick for the later ones.
    s.clip.UpdateSeixFile(false);
    const QString path = s.clip.GetSeixFilePath();
    ASSERT_TRUE(QFile::exists(path));
    const qint64 size = QFileInfo(path).size();

    // The writer is created but does not hand out a timeline, so the update gives up early. It
    // still has to release the writer and leave the file on disk alone.
    s.manager.answerTimeline = false;
    s.clip.UpdateSeixFile(true);
    EXPECT_EQ(0, s.manager.Live()) << "released although the timeline was missing";
    EXPECT_TRUE(QFile::exists(path));

    s.manager.answerTimeline = true;
    {
        CClipSettingsChange change;
        // The volume makes the next description longer than the first, so the size tells which of
        // the two is on disk.
        change.volume = 0.3;
        change.WriteTo(s.clip);
    }
    s.clip.UpdateSeixFile(true);
    const qint64 withVolume = QFileInfo(path).size();
    s.manager.failSaves = true;
    // Had this save gone through, it would have left the volume out and made the file smaller. The
    // size staying at withVolume shows that the old file was kept, not merely that some file
    // exists.
    s.clip.UpdateSeixFile(false);
    EXPECT_NE(0, PDTest::LastCode());
    EXPECT_TRUE(QFile::exists(path)) << "a failed save keeps the previous description";
    EXPECT_GT(withVolume, size);
    EXPECT_EQ(withVolume, QFileInfo(path).size());
    EXPECT_EQ(0, s.manager.Live());
}
