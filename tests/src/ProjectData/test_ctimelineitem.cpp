/*
 * Exercises an editing timeline that keeps its own copies of trimmed clips and rewrites a
 * description file as they change. Clips are built from made-up stream records, so most tests need
 * no media: a recording manager notes the calls each rewrite makes on its importer, and the tests
 * search that text. The edits come first (insert, move, delete, trim, split), then the written
 * descriptions, failed rewrites and the rules for joining without loss. The last test goes through
 * the real media manager and reads the written file back. Times on the timeline count from its
 * start, while trim points count from the start of the clip's source file.
 */
#include "ProjectData/ctimelineitem.h"

#include "ProjectData/cdcmoorlangrappic.h"
#include "ProjectData/cmediaitemgrappic.h"
#include "ProjectData/cmediasourceitem.h"

#include "ProjectDataTestMedia.h"

#include "Failure.h"
#include "IAVSource.h"
#include "IRawVideoFrame.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace Fablecut;
using PDTest::Audio;
using PDTest::MovieRecord;
using PDTest::Video;

namespace {

// Reuses an existing application object, since Qt allows just one per process. The arguments are
// static because QCoreApplication keeps references to them for as long as it lives.
QCoreApplication* App()
{
    static int argc = 1;
    static char name[] = "test_ctimelineitem";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app =
        QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    return app;
}

// A library clip restored from hand-made descriptions, trimmed as asked.
std::unique_ptr<CMediaSourceItem> Clip(const char* path, double duration, double trimStart, double trimEnd,
                                       std::vector<PDTest::StreamSpec> streams = {})
{
    // Without explicit streams the clip gets a 320x240 picture stream 0 and a sound stream 1, both
    // as long as the file. The size matters to the crop and pixel width checks.
    if (streams.empty())
        streams = {Video(0, 320, 240, duration), Audio(1, duration)};
    MovieRecord movie(0, streams);
    auto clip = std::make_unique<CMediaSourceItem>();
    clip->SetSrcFileFullPath(path);
    clip->setName(path);
    clip->SetImporterName("FFImporter");
    Moorland::MovieInfo* list[] = {movie.get()};
    clip->SetMovieInfos(list, 1);
    clip->SetTrimEndPoint(trimEnd, false);
    clip->SetTrimStartPoint(trimStart, false);
    return clip;
}

// The manager is declared before the timeline that holds a pointer to it, so it is destroyed after
// it. GoogleTest builds a fresh pair for each test.
struct Timeline : ::testing::Test
{
    PDTest::RecordingManager manager;
    CTimelineItem timeline;
    void SetUp() override
    {
        App();
        timeline.SetAVManager(&manager);
    }
    // Appends copies of clips with the given trimmed durations (from 0).
    void Fill(std::initializer_list<double> durations)
    {
        // Numbering restarts with each call, so a second Fill in one test would repeat the paths
        // /media/0.mp4, /media/1.mp4 and so on.
        int n = 0;
        for (double d : durations) {
            const std::string path = "/media/" + std::to_string(n++) + ".mp4";
            auto clip = Clip(path.c_str(), 20.0, 0.0, d);
            // The clip dies at the end of each round, so the timeline has to live on its own copy.
            // A failed ASSERT here leaves Fill, not the test that called it.
            ASSERT_TRUE(timeline.AppendItem(clip.get()));
        }
    }
    // The result is dereferenced unchecked, so the index must name an existing clip.
    QString PathAt(int i) { return timeline.getItemByIndex(i)->GetSrcFileFullPath(); }
    // Gives the calls of the latest importer as one text, or an empty string if none was made.
    // Read it before the next rewrite, which puts another importer in that place.
    std::string Calls() { return manager.Last() ? PDTest::Joined(manager.Last()->calls) : std::string(); }
};

} // namespace

TEST(InsertAToBByIndex, PlacesOrRefuses)
{
    std::map<int, int> unused;
    auto a = Clip("/a", 1, 0, 1), b = Clip("/b", 1, 0, 1), c = Clip("/c", 1, 0, 1);
    std::vector<ISourceDataItem*> items;
    // The list grows as [a], then [a, b], then [c, a, b]: -1 is accepted on an empty list, and an
    // index equal to the size appends.
    insert_a_to_b_by_index(-1, a.get(), items);
    insert_a_to_b_by_index(1, b.get(), items);
    insert_a_to_b_by_index(0, c.get(), items);
    ASSERT_EQ(3u, items.size());
    EXPECT_EQ(c.get(), items[0]);
    EXPECT_EQ(b.get(), items[2]);
    // Index 4 lies beyond the size of 3 and a null item is refused, so the list stays as it was.
    insert_a_to_b_by_index(4, a.get(), items);
    insert_a_to_b_by_index(0, nullptr, items);
    EXPECT_EQ(3u, items.size());
}

TEST_F(Timeline, StartPointsAndLookupByTime)
{
    // Lengths 2, 3 and 4 give the starts 0, 2 and 5 and a total of 9.
    Fill({2.0, 3.0, 4.0});
    EXPECT_DOUBLE_EQ(9.0, timeline.GetDuration().ToSeconds());
    EXPECT_DOUBLE_EQ(2.0, timeline.getItemByIndex(1)->GetStartPoint().ToSeconds());
    EXPECT_DOUBLE_EQ(5.0, timeline.getItemByIndex(2)->GetStartPoint().ToSeconds());
    // A time on a boundary belongs to the earlier clip, with a small tolerance: 2.0 and 2.000001
    // both give clip 0, 2.1 gives clip 1. The very end still finds the last clip, a time past it
    // finds none, and a negative time finds the first.
    struct Case
    {
        double t;
        int index;
    } cases[] = {{2.0, 0}, {2.000001, 0}, {2.1, 1}, {9.0, 2}, {9.1, -1}, {-1.0, 0}};
    for (const Case& c : cases) {
        ISourceDataItem* item = timeline.getItemByTime(c.t);
        EXPECT_EQ(c.index, timeline.IndexOfItem(item)) << c.t;
        // IndexOfItem gives -1 for a pointer it does not know as well, so the null is checked on
        // its own.
        if (c.index == -1) {
            EXPECT_EQ(nullptr, item);
        }
    }
    EXPECT_EQ(timeline.getItemByIndex(2), timeline.getItemByIndex(-1));
    EXPECT_EQ(nullptr, timeline.getItemByIndex(3));
    EXPECT_EQ(1u, timeline.getItemsByFullPath("/media/1.mp4").size());
}

TEST_F(Timeline, InsertingByTimeOnlyAtClipStartsOrTheEnd)
{
    auto x = Clip("/x.mp4", 20.0, 0.0, 1.0);
    QList<ISourceDataItem*> items{x.get()};
    // On an empty timeline the start and the end are both 0, which leaves 0.0 as the place to
    // insert.
    EXPECT_FALSE(timeline.InsertItemsByTime(items, 1.0));
    EXPECT_TRUE(timeline.InsertItemsByTime(items, 0.0));
    timeline.clearAllItems();
    Fill({2.0, 3.0, 4.0});
    // The third clip starts at 2 + 3 = 5, so x goes in before it and takes index 2.
    EXPECT_TRUE(timeline.InsertItemsByTime(items, 5.0));
    EXPECT_EQ(QString("/x.mp4"), PathAt(2));
    // With x the lengths are 2, 3, 1 and 4, so 10.0 is the new end and this insert appends.
    EXPECT_TRUE(timeline.InsertItemsByTime(items, 10.0));
    EXPECT_EQ(QString("/x.mp4"), PathAt(4));
    // The starts are now 0, 2, 5, 6 and 10; 4.0 falls inside the second clip and is refused.
    EXPECT_FALSE(timeline.InsertItemsByTime(items, 4.0));
    EXPECT_EQ(5, timeline.ChildItemsCount());
    EXPECT_FALSE(timeline.InsertItemsByTime({}, 0.0));
}

TEST_F(Timeline, InsertingCopiesByIndex)
{
    auto p = Clip("/p.mp4", 20.0, 0.0, 2.0);
    p->SetThumbnailPic(QImage(8, 6, QImage::Format_RGB32));
    EXPECT_TRUE(timeline.InsertItemByIndex(p.get(), 0));
    EXPECT_NE(static_cast<ISourceDataItem*>(p.get()), timeline.getItemByIndex(0)) << "the timeline holds a copy";
    // The timeline shows the thumbnail of its clip as its own.
    EXPECT_EQ(QSize(8, 6), timeline.GetThumbnailData()->size());
    EXPECT_EQ(timeline.getItemByIndex(0), timeline.getCurItem()) << "the rewrite makes the first clip current";
    EXPECT_EQ(320u, timeline.GetPixelWidth());
    auto* copy = dynamic_cast<CMediaSourceItem*>(timeline.getItemByIndex(0));
    // The copy gets its effect and turn switches turned on as it enters the timeline; the clip it
    // came from stays untouched.
    EXPECT_TRUE(copy->EnableVideoEffect());
    EXPECT_TRUE(copy->EnableVideoTurn());
    EXPECT_FALSE(p->EnableVideoEffect());

    EXPECT_TRUE(timeline.InsertItemByIndex(p.get(), 1)) << "index == count appends";
    EXPECT_FALSE(timeline.InsertItemByIndex(p.get(), 3)) << "index == count + 1";
    EXPECT_FALSE(timeline.InsertItemsByIndex({p.get()}, 3));
    EXPECT_EQ(2, timeline.ChildItemsCount());
    // Both entries are the same source clip, and each becomes a separate copy: 2 + 2 = 4 clips of
    // 2 s, 8 s in all.
    EXPECT_TRUE(timeline.InsertItemsByIndex({p.get(), p.get()}, 1));
    EXPECT_EQ(4, timeline.ChildItemsCount());
    EXPECT_DOUBLE_EQ(8.0, timeline.GetDuration().ToSeconds());
}

TEST_F(Timeline, MovingKeepsTheCurrentClip)
{
    Fill({1.0, 2.0, 3.0});
    ISourceDataItem* current = timeline.getCurItem();
    // The target is the clip's index after the move: [0, 1, 2] becomes [1, 2, 0], and clip 0 then
    // starts at 2 + 3 = 5.
    EXPECT_TRUE(timeline.Move(0, 2));
    EXPECT_EQ(QString("/media/1.mp4"), PathAt(0));
    EXPECT_EQ(QString("/media/2.mp4"), PathAt(1));
    EXPECT_EQ(QString("/media/0.mp4"), PathAt(2));
    EXPECT_DOUBLE_EQ(5.0, timeline.getItemByIndex(2)->GetStartPoint().ToSeconds());
    // Being current follows the clip and not the position, so the same pointer is expected after
    // the move.
    EXPECT_EQ(current, timeline.getCurItem());
    EXPECT_TRUE(timeline.Move(2, 0));
    EXPECT_EQ(QString("/media/0.mp4"), PathAt(0));
    // Each rewrite opens an importer, so an unchanged count proves that no rewrite took place.
    const int written = manager.created;
    EXPECT_TRUE(timeline.Move(1, 1));
    EXPECT_EQ(written, manager.created) << "no move, no rewrite";
    // Stricter than inserting and looking up: an index equal to the count does not mean the end
    // here, and -1 does not mean the last clip.
    EXPECT_FALSE(timeline.Move(0, 3));
    EXPECT_FALSE(timeline.Move(-1, 0));
}

TEST_F(Timeline, DeletingMovesTheCurrentClipOn)
{
    EXPECT_FALSE(timeline.deleteItemByIndex(-1));
    Fill({1.0, 2.0, 3.0});
    // On a filled timeline -1 deletes the last clip; on the empty one above it was refused.
    EXPECT_TRUE(timeline.deleteItemByIndex(-1));
    EXPECT_EQ(2, timeline.ChildItemsCount());
    ISourceDataItem* first = timeline.getItemByIndex(0);
    ISourceDataItem* second = timeline.getItemByIndex(1);
    timeline.setCurItem(first);
    // Compared by pointer alone afterwards: first is deleted here and must not be dereferenced
    // again.
    EXPECT_TRUE(timeline.deleteItem(first));
    EXPECT_EQ(second, timeline.getCurItem());
    EXPECT_FALSE(timeline.deleteItems({}));
    auto outsider = Clip("/o.mp4", 1, 0, 1);
    // A list holding a foreign clip reports success yet removes nothing, unlike the empty list,
    // which is refused.
    EXPECT_TRUE(timeline.deleteItems({outsider.get()}));
    EXPECT_EQ(1, timeline.ChildItemsCount());
    EXPECT_TRUE(timeline.deleteItemByTime(0.5));
    EXPECT_EQ(nullptr, timeline.getCurItem());
    // With no clips left the thumbnail pointer is still valid, but it points to a null image.
    EXPECT_TRUE(timeline.GetThumbnailData()->isNull());
    EXPECT_DOUBLE_EQ(0.0, timeline.GetDuration().ToSeconds());
    EXPECT_FALSE(timeline.deleteItemsByFullPath("/media/0.mp4"));
}

TEST_F(Timeline, TrimsAndDuplicates)
{
    Fill({2.0, 3.0});
    ISourceDataItem* first = timeline.getItemByIndex(0);
    // A trim leaves one picture at least: never nothing, never the whole file.
    EXPECT_TRUE(timeline.SetItemTrimEndPos(first, -5.0));
    // The end asked for lies before the start, so the trim is held at one picture, 1/25 s = 0.04
    // s.
    EXPECT_NEAR(0.04, first->GetTrimDuration().ToSeconds(), 1e-9);
    EXPECT_TRUE(timeline.SetItemTrimEndPos(first, 50.0));
    // The end is held at the file's length of 20 s, and the timeline becomes 20 + 3 = 23 s long.
    EXPECT_DOUBLE_EQ(20.0, first->GetTrimEndPoint().ToSeconds());
    EXPECT_DOUBLE_EQ(23.0, timeline.GetDuration().ToSeconds());
    auto outsider = Clip("/o.mp4", 1, 0, 1);
    EXPECT_FALSE(timeline.SetItemTrimEndPos(outsider.get(), 1.0));

    // The clip has no file to grab from: the trim stands, the old thumbnail stays.
    auto* clip = dynamic_cast<CMediaSourceItem*>(first);
    QImage old(16, 9, QImage::Format_RGB32);
    old.fill(Qt::red);
    clip->SetThumbnailPic(old);
    EXPECT_TRUE(timeline.SetItemTrimStartPos(first, 4.0));
    EXPECT_DOUBLE_EQ(4.0, first->GetTrimStartPoint().ToSeconds());
    EXPECT_EQ(old, *first->GetThumbnailData());

    // The copy goes right behind its source: [0, 1] becomes [0, 0, 1], and cloning the last clip
    // then gives [0, 0, 1, 1].
    EXPECT_TRUE(timeline.CloneItem(first));
    EXPECT_EQ(3, timeline.ChildItemsCount());
    EXPECT_EQ(QString("/media/0.mp4"), PathAt(1));
    EXPECT_TRUE(timeline.CloneItem(timeline.getItemByIndex(-1)));
    EXPECT_EQ(QString("/media/1.mp4"), PathAt(3));
    EXPECT_FALSE(timeline.CloneItemByTime(1000.0));
}

TEST_F(Timeline, SplitsAtATimeOrAtAFrameBoundary)
{
    // On the timeline a fills 0 to 4 (source 10 to 14) and b fills 4 to 10. Of the refused times,
    // 3.97 would leave 0.03 s of a, 4.03 would leave 0.03 s at the head of b, and 12.0 lies past
    // the end.
    auto a = Clip("/a.mp4", 20.0, 10.0, 14.0);
    auto b = Clip("/b.mp4", 20.0, 0.0, 6.0);
    ASSERT_TRUE(timeline.AppendItem(a.get()));
    ASSERT_TRUE(timeline.AppendItem(b.get()));
    // Boundaries, the ends, and cuts that would leave a part shorter than
    // one picture (1/25 s) are refused.
    for (double t : {4.0, 4.000005, 0.0, 10.0, 12.0, 0.02, 3.97, 4.03})
        EXPECT_FALSE(timeline.SplitItemByTime(t, QImage())) << t;
    EXPECT_EQ(2, timeline.ChildItemsCount());
    EXPECT_DOUBLE_EQ(14.0, timeline.getItemByIndex(0)->GetTrimEndPoint().ToSeconds());

    QImage thumb(4, 4, QImage::Format_RGB32);
    thumb.fill(Qt::blue);
    // 1.5 s into a clip trimmed from 10 cuts the source at 10 + 1.5 = 11.5. The first part keeps
    // 10 to 11.5 and the second gets 11.5 to 14.
    ASSERT_TRUE(timeline.SplitItemByTime(1.5, thumb));
    ASSERT_EQ(3, timeline.ChildItemsCount());
    ISourceDataItem* first = timeline.getItemByIndex(0);
    auto* second = dynamic_cast<CMediaSourceItem*>(timeline.getItemByIndex(1));
    EXPECT_DOUBLE_EQ(10.0, first->GetTrimStartPoint().ToSeconds());
    EXPECT_DOUBLE_EQ(11.5, first->GetTrimEndPoint().ToSeconds());
    EXPECT_DOUBLE_EQ(11.5, second->GetTrimStartPoint().ToSeconds());
    EXPECT_DOUBLE_EQ(14.0, second->GetTrimEndPoint().ToSeconds());
    EXPECT_DOUBLE_EQ(1.5, second->GetStartPoint().ToSeconds());
    // A split moves nothing that follows: b still starts at 4 and the total stays 10.
    EXPECT_DOUBLE_EQ(4.0, timeline.getItemByIndex(2)->GetStartPoint().ToSeconds());
    EXPECT_DOUBLE_EQ(10.0, timeline.GetDuration().ToSeconds());
    // The picture passed in belongs to the second part, whose first frame is the cut.
    EXPECT_EQ(thumb, *second->GetThumbnailData());
    EXPECT_EQ(0, second->GetFrameValue());
    EXPECT_TRUE(second->EnableVideoEffect() && second->EnableVideoTurn());
}

TEST_F(Timeline, ExactSplitsFallBackToAPlainCutWhenTheBoundaryIsOff)
{
    // The boundary in exact is a source time, while the asked time of 1.5 is a timeline time that
    // maps to 11.5. Where the boundary is rejected, firstEnd is therefore 11.5.
    struct Case
    {
        double exact;
        bool exactCut;
        double firstEnd;
        const char* what;
    } cases[] = {
        {11.54, true, 11.54, "near the asked time"},
        {15.0, false, 11.5, "past the trim end"},
        {10.2, true, 10.2, "1.3 s before"},
        // A boundary at a trim point, or less than a picture from one,
        // would leave a part of no picture: the cut falls at the asked time.
        {14.0, false, 11.5, "at the trim end"},
        {13.98, false, 11.5, "less than a picture before the trim end"},
        {10.0, false, 11.5, "at the trim start"},
        {9.5, false, 11.5, "before the trim start"},
    };
    for (const Case& c : cases) {
        CTimelineItem line;
        line.SetAVManager(&manager);
        auto a = Clip("/a.mp4", 20.0, 10.0, 14.0);
        auto b = Clip("/b.mp4", 20.0, 0.0, 6.0);
        line.AppendItem(a.get());
        line.AppendItem(b.get());
        // Still valid after the split, which shortens this clip in place and adds the second part
        // behind it.
        auto* first = dynamic_cast<CMediaSourceItem*>(line.getItemByIndex(0));
        first->SetFrameValue(3);
        ASSERT_TRUE(line.SplitItemByAccurateTime(1.5, c.exact, 42, QImage())) << c.what;
        auto* second = dynamic_cast<CMediaSourceItem*>(line.getItemByIndex(1));
        EXPECT_NEAR(c.firstEnd, first->GetTrimEndPoint().ToSeconds(), 1e-9) << c.what;
        EXPECT_NEAR(c.firstEnd, second->GetTrimStartPoint().ToSeconds(), 1e-9) << c.what;
        // The frame value describes the exact boundary, so the second part gets 42 when the cut
        // falls there and 0 when it falls at the asked time.
        EXPECT_EQ(c.exactCut ? 42 : 0, second->GetFrameValue()) << c.what;
        // The value set before the split belongs to the first part's own start, which the cut does
        // not move.
        EXPECT_EQ(3, first->GetFrameValue()) << c.what;
        EXPECT_GE(first->GetTrimDuration().ToSeconds(), 0.04) << c.what;
        EXPECT_GE(second->GetTrimDuration().ToSeconds(), 0.04) << c.what;
    }
    {
        // Neither the boundary nor the asked time leaves a picture on both sides.
        CTimelineItem line;
        line.SetAVManager(&manager);
        auto a = Clip("/a.mp4", 20.0, 10.0, 14.0);
        line.AppendItem(a.get());
        // The boundary sits on the trim end, and the asked time maps to 13.99, which leaves 0.01
        // s. With both ruled out the split is refused and the clip is unchanged.
        EXPECT_FALSE(line.SplitItemByAccurateTime(3.99, 14.0, 42, QImage()));
        EXPECT_EQ(1, line.ChildItemsCount());
        EXPECT_DOUBLE_EQ(14.0, line.getItemByIndex(0)->GetTrimEndPoint().ToSeconds());
    }
    // A boundary that lands 3.5 s from the asked time on the timeline.
    CTimelineItem line;
    line.SetAVManager(&manager);
    auto a = Clip("/a.mp4", 30.0, 0.0, 20.0);
    line.AppendItem(a.get());
    // 8.5 - 5.0 = 3.5 s is too far, so the plain cut at 5.0 is made, although 1.3 s was accepted
    // above. The limit lies somewhere between the two.
    ASSERT_TRUE(line.SplitItemByAccurateTime(5.0, 8.5, 7, QImage()));
    EXPECT_DOUBLE_EQ(5.0, line.getItemByIndex(0)->GetTrimEndPoint().ToSeconds());
    std::vector<int> values{99};
    // Appends one value per clip to what the vector already holds, so the 99 in front survives.
    line.GetFrameValueList(values);
    EXPECT_EQ((std::vector<int>{99, 0, 0}), values);
}

TEST_F(Timeline, PreviewAndOutputDescriptions)
{
    auto rotated = Clip("/v/r.mov", 10.0, 1.0, 3.0);
    {
        // Only the fields set here are written to the clip. That lets a later change switch off
        // the effects of this clip and leave its turn and volume in force.
        CClipSettingsChange change;
        change.videoTurnOn = true;
        change.rotationAngle = 180;
        change.brightness = 30;
        change.volume = 0.5;
        change.WriteTo(*rotated);
    }
    // The last two figures are the right and bottom edges, not a width and height. On a 320x240
    // picture they become margins of 320 - 300 = 20 and 240 - 200 = 40, hence 10,20,20,40 in the
    // output.
    rotated->SetCrop(10, 20, 300, 200);
    auto turned = Clip("/v/t.mov", 10.0, 0.0, 2.0);
    {
        CClipSettingsChange change;
        change.videoTurnOn = true;
        change.rotationAngle = 90;
        change.mirror = true;
        change.videoEffectOn = true;
        change.contrast = 60;
        change.effect = EffectGray;
        // Close enough to 1 to count as unchanged, so no volume line is expected for this clip.
        change.volume = 1.00005;
        change.depthOn = true;
        change.depth = 70;
        change.audioReplaceOn = true;
        change.audioReplacePath = "/m/song.wav";
        change.WriteTo(*turned);
    }
    // Sound alone: the description has to pair it with the still image set below, so that the clip
    // has a picture track.
    auto sound = Clip("/v/s.wav", 4.0, 0.0, 4.0, {Audio(0, 4.0, 44100, 2)});
    {
        // Muted as the volume page mutes: the file is as silent as the player.
        CClipSettingsChange change;
        change.mute = true;
        change.volume = 0.8;
        change.WriteTo(*sound);
    }
    timeline.SetAudioBlackBGFile("/img/blackbg4x3.png");
    timeline.AppendItem(rotated.get());
    timeline.AppendItem(turned.get());
    timeline.AppendItem(sound.get());
    // The first clip's picture group switched off in the editor: the file
    // gets no colour step from it, as the player shows none.
    {
        CClipSettingsChange change;
        change.videoEffectOn = false;
        // Written to the timeline's copy; changing rotated at this point would no longer reach the
        // timeline.
        change.WriteTo(*(dynamic_cast<CMediaSourceItem*>(timeline.getItemByIndex(0))));
    }

    // The preview form leaves out effects, volume, mute and replaced sound and sets the margins to
    // 0. What remains is the clips with their trims, 1.0 to 3.0 s written as 1000..3000 ms.
    timeline.UpdateSeixFile(false);
    std::string preview = Calls();
    EXPECT_EQ(std::string::npos, preview.find("AddClipEffect"));
    EXPECT_EQ(std::string::npos, preview.find("SetClipVolume"));
    EXPECT_EQ(std::string::npos, preview.find("SetReplaceAudio"));
    EXPECT_EQ(std::string::npos, preview.find("SetClipMute"));
    EXPECT_NE(std::string::npos, preview.find("InsertClip -1 /v/r.mov?movieid=0&astreamid=1&vstreamid=0&acuracy_seek=0 "
                                              "FFImporter trim=1000..3000 margins=0,0,0,0"));
    EXPECT_NE(std::string::npos,
              preview.find("InsertClip -1 /img/blackbg4x3.png?movieid=0&astreamid=0&acuracy_seek=0 ImageImporter"));
    // The sound file is attached to clip 2 separately, because the still image was inserted as
    // that clip's picture.
    EXPECT_NE(std::string::npos, preview.find("SetClipAudioSource 2 /v/s.wav 0 0"));
    EXPECT_NE(std::string::npos, preview.find("SetClipInterlaced 2 0"));
    EXPECT_NE(std::string::npos, preview.find("SetOutputFormat 2 0x0 rate=0/0 audio=44100/2"));
    EXPECT_TRUE(QFile::exists(timeline.GetSeixFile()));

    // The output form asks for accurate seeking and writes the crop and the settings that the
    // preview left out.
    timeline.UpdateSeixFile(true);
    const std::string output = Calls();
    EXPECT_NE(std::string::npos, output.find("acuracy_seek=1 FFImporter trim=1000..3000 margins=10,20,20,40"));
    // A turn of 180 degrees is written as both flips at once, with no rotation step. The check
    // after it makes sure that this is the clip's only step.
    EXPECT_NE(std::string::npos, output.find("AddClipEffect 0 0 reverse mirror=1 vertical=1\n"));
    EXPECT_EQ(std::string::npos, output.find("AddClipEffect 0 1"));
    EXPECT_NE(std::string::npos, output.find("SetClipVolume 0 0.5000"));
    // Brightness was set to 30 on this clip, but its picture group is off, so step 0 is the flip
    // and not a colour change.
    EXPECT_EQ(std::string::npos, output.find("AddClipEffect 0 0 brightness_contrast"));
    // The players' chain, step by step in its order: colour, picture
    // effect, flips, the quarter turn (90 is anticlockwise), 3D.
    EXPECT_NE(std::string::npos, output.find("AddClipEffect 1 0 brightness_contrast brightness=0.000 contrast=60.000 "
                                             "saturation=0.000\n"
                                             "AddClipEffect 1 1 gray (no params)\n"
                                             "AddClipEffect 1 2 reverse mirror=1 vertical=0\n"
                                             "AddClipEffect 1 3 EffectNameRotate90X Rotate90XDerection=1\n"
                                             "AddClipEffect 1 4 2D_3D_TransForm 2d_3d_depth=70 2d_3d_type=1\n"
                                             "SetReplaceAudio /m/song.wav 1 0\n"));
    EXPECT_EQ(std::string::npos, output.find("SetClipVolume 1"));
    // Muting does not replace the volume: both lines are written, the volume first.
    EXPECT_NE(std::string::npos, output.find("SetClipVolume 2 0.8000\nSetClipMute 2 1\n"));
    EXPECT_EQ(std::string::npos, output.find("SetClipMute 0")) << "unmuted clips are written as they are";
    EXPECT_EQ(std::string::npos, output.find("SetClipMute 1"));
    EXPECT_EQ(0, manager.Live()) << "each rewrite releases its importer";
}

TEST_F(Timeline, AFailedRewriteKeepsThePreviousDescription)
{
    Fill({1.0});
    // Taken before saving is made to fail, so the later check looks at the file of the last good
    // rewrite.
    const QString path = timeline.GetSeixFile();
    ASSERT_TRUE(QFile::exists(path));
    manager.failSaves = true;
    auto more = Clip("/more.mp4", 5.0, 0.0, 5.0);
    // The edit itself stands even though its rewrite failed; the failure shows in the recorded
    // code and not in the return value.
    EXPECT_TRUE(timeline.AppendItem(more.get()));
    EXPECT_NE(0, PDTest::LastCode());
    EXPECT_TRUE(QFile::exists(path));
    manager.noImporter = true;
    // Returns nothing, so the recorded code is how a caller learns that no importer could be had.
    timeline.UpdateSeixFile(false);
    EXPECT_EQ(10021003, PDTest::LastCode());
    EXPECT_FALSE(timeline.UpdateAVSource());
    EXPECT_EQ(nullptr, timeline.GetAVSourse());
    EXPECT_TRUE(timeline.NeedUpdateSource());
}

TEST_F(Timeline, MakesNoSourceOfItsOwnAPlayerPlaysIt)
{
    Fill({1.0, 1.0});
    // Filling already opened importers for its rewrites, so the later check compares against this
    // count and not against 0.
    const int written = manager.created;
    EXPECT_FALSE(timeline.UpdateAVSource());
    EXPECT_NE(0, PDTest::LastCode()) << "the reason is recorded";
    EXPECT_EQ(nullptr, timeline.GetAVSourse());
    EXPECT_TRUE(timeline.NeedUpdateSource());
    EXPECT_EQ(written, manager.created) << "no importer is opened for playing";
    EXPECT_EQ(0, manager.Live());
}

TEST_F(Timeline, InterfacesBitratesAndLosslessOutput)
{
    EXPECT_EQ(static_cast<IDCPlaySourceItem*>(&timeline), timeline.GetInterFace("DC_PLAYSOURCE_INTERFACE"));
    // With no clips there is no effect interface to hand out; once clips are present the same
    // request succeeds.
    EXPECT_EQ(nullptr, timeline.GetInterFace("EDITINFO_VIDEOEFFECT_INTERFACE"));
    EXPECT_EQ(0u, timeline.GetSrcAverageAudioBitrate()) << "no length, no average";
    EXPECT_FALSE(timeline.EnableLosslessOutput());

    std::vector<PDTest::StreamSpec> s1{Video(0, 320, 240, 10.0, 0x10001), Audio(1, 10.0)};
    std::vector<PDTest::StreamSpec> s2{Video(0, 320, 240, 20.0, 0x10001), Audio(1, 20.0)};
    // Index 1 is the sound stream. The bitrates differ on purpose, and that alone does not stop
    // the lossless join.
    s1[1].bitRate = 128000;
    s2[1].bitRate = 64000;
    auto a = Clip("/a.mp4", 10.0, 0.0, 10.0, s1);
    auto b = Clip("/b.mp4", 20.0, 0.0, 20.0, s2);
    timeline.AppendItem(a.get());
    EXPECT_TRUE(timeline.EnableLosslessOutput());
    timeline.AppendItem(b.get());
    // The average is weighted by length: (128000 * 10 + 64000 * 20) / 30 = 85333.3, cut to 85333.
    // A plain mean of the two rates would give 96000.
    EXPECT_EQ(85333u, timeline.GetSrcAverageAudioBitrate());
    EXPECT_NE(nullptr, timeline.GetInterFace("EDITINFO_VIDEOEFFECT_INTERFACE"));
    // The timeline passes on the effect interface but not the trim one, although it holds clips.
    EXPECT_EQ(nullptr, timeline.GetInterFace("EDITINFO_TRIM_INTERFACE"));
    EXPECT_TRUE(timeline.EnableLosslessOutput());
    EXPECT_FALSE(timeline.LosslessJoinRefusalOf().IsRefused());

    auto silent = Clip("/c.mp4", 5.0, 0.0, 5.0, {Video(0, 320, 240, 5.0, 0x10001)});
    timeline.AppendItem(silent.get());
    EXPECT_TRUE(timeline.EnableLosslessOutput()) << "a clip without sound is not compared on sound";
    auto wide = Clip("/d.mp4", 5.0, 0.0, 5.0, {Video(0, 640, 240, 5.0, 0x10001)});
    // Clips are compared with the first one: 640x240 against 320x240 is enough to refuse the join.
    timeline.AppendItem(wide.get());
    EXPECT_FALSE(timeline.EnableLosslessOutput());
    EXPECT_EQ(10021017, PDTest::LastCode());
    // Handed on as a failure of its kind with its figures; the window words it.
    EXPECT_EQ("failure:JoinRefused; clip=/d.mp4; firstClip=/a.mp4; parameter=2; value=640x240; "
              "firstValue=320x240",
              PDTest::LastMessage());
    // The same refusal as figures, for each window to word.
    const LosslessJoinRefusal refusal = timeline.LosslessJoinRefusalOf();
    EXPECT_EQ(LosslessJoinRefusal::ParameterDiffers, refusal.kind);
    EXPECT_EQ(Moorland::JoinFact::PictureSize, refusal.parameter);
    EXPECT_EQ("/d.mp4", refusal.clip.toStdString());
    EXPECT_EQ("/a.mp4", refusal.firstClip.toStdString());
    EXPECT_EQ("640x240", refusal.value.toStdString());
    EXPECT_EQ("320x240", refusal.firstValue.toStdString());

    for (int i = 0; i < timeline.ChildItemsCount(); ++i)
        timeline.SetItemTrimEndPos(timeline.getItemByIndex(i), 0.0);
    EXPECT_EQ(0u, timeline.GetSrcAverageVideoBitrate());
}

// A clip without pictures to join is refused as a file without pictures,
// named with the first clip it was to be joined to, and read back as the
// same refusal the task row words.
TEST_F(Timeline, AClipWithoutPicturesToJoinIsAFileWithoutPictures)
{
    // The order decides the kind: the same sound file is refused as the first clip in one case and
    // as a later clip in the other.
    struct Case
    {
        const char* first;
        const char* second;
        const char* refused;
        LosslessJoinRefusal::Kind kind;
    };
    const Case cases[] = {
        {"/s.wav", "/a.mp4", "/s.wav", LosslessJoinRefusal::FirstClipHasNoPictures},
        {"/a.mp4", "/s.wav", "/s.wav", LosslessJoinRefusal::ClipHasNoPictures},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + c.second);
        CTimelineItem joined;
        joined.SetAVManager(&manager);
        std::vector<std::unique_ptr<CMediaSourceItem>> clips;
        for (const char* path : {c.first, c.second}) {
            // The sound file gets a sound stream alone, which is what makes it unfit for the join;
            // the other clip has both streams.
            if (std::string(path) == "/s.wav")
                clips.push_back(Clip(path, 4.0, 0.0, 4.0, {Audio(0, 4.0, 44100, 2)}));
            else
                clips.push_back(Clip(path, 4.0, 0.0, 4.0, {Video(0, 320, 240, 4.0, 0x10001), Audio(1, 4.0)}));
            joined.AppendItem(clips.back().get());
        }
        EXPECT_FALSE(joined.EnableLosslessOutput());
        EXPECT_EQ(10021017, PDTest::LastCode());
        EXPECT_EQ(std::string("failure:NotMedia; file=") + c.refused + "; why=NoPicture; firstClip=" + c.first,
                  PDTest::LastMessage());
        // Goes the way of a stored message: text to failure, failure to refusal. The result must
        // match the refusal taken straight from the timeline, down to its wording.
        QuentaBased::Failure failure;
        ASSERT_TRUE(QuentaBased::ReadFailure(PDTest::LastMessage(), &failure));
        LosslessJoinRefusal read;
        ASSERT_TRUE(LosslessJoinRefusalOf(failure, &read));
        const LosslessJoinRefusal refusal = joined.LosslessJoinRefusalOf();
        EXPECT_EQ(c.kind, refusal.kind);
        EXPECT_EQ(refusal.kind, read.kind);
        EXPECT_EQ(refusal.clip, read.clip);
        EXPECT_EQ(refusal.firstClip, read.firstClip);
        EXPECT_EQ(LosslessJoinRefusalWords(refusal), LosslessJoinRefusalWords(read));
    }
    // A file without pictures outside a join is no join's refusal.
    QuentaBased::Failure alone{FailureKind::NotMedia, {{"file", "/s.wav"}, {"why", "NoPicture"}}};
    // This failure carries no firstClip figure, which is what ties a file without pictures to a
    // join.
    EXPECT_FALSE(LosslessJoinRefusalOf(alone, nullptr));
}

// ------------------------------------------- through the media manager itself

namespace {

// Fills a clip from a real file by opening an importer through the manager. The clip is returned
// even if the opening fails, so the caller finds out from its later checks.
std::unique_ptr<CMediaSourceItem> Probed(Moorland::IAVManager* manager, const std::string& path)
{
    auto clip = std::make_unique<CMediaSourceItem>();
    clip->SetAVManager(manager);
    clip->SetSrcFileFullPath(QString::fromStdString(path));
    if (clip->OpenImporter())
        clip->UpdateMovieInfos();
    // The stream facts are taken over before this, so the clip can be trimmed and described
    // without an open importer.
    clip->CloseImporter();
    return clip;
}

} // namespace

TEST(TimelineDescription, AClipWritesItsOwnDescriptionThroughTheMediaManager)
{
    App();
    PD_REQUIRE_MEDIA();
    // Declared before the clip, so the manager the clip points to is released after it.
    PDTest::ManagerHolder media;
    auto clip = Probed(media.manager, PDTest::Media::Get().Clip());
    clip->SetTrimStartPoint(0.5, false);
    clip->SetTrimEndPoint(1.5, false);
    {
        CClipSettingsChange change;
        // The only setting changed, which is why exactly one filter is expected in the file at the
        // end.
        change.brightness = 10;
        change.WriteTo(*clip);
    }
    // Asks for the output form, since the effect has to be in the file for the filter count below.
    clip->UpdateSeixFile(true);
    ASSERT_TRUE(QFile::exists(clip->GetSeixFilePath())) << PDTest::LastMessage();

    // A second importer reads the file from disk, so the checks cover what was really written and
    // not what the clip holds in memory.
    Moorland::IAVImporter* reader = media.manager->CreateImporterByName("SimpleEditImporter");
    ASSERT_NE(nullptr, reader);
    // The interface comes back untyped, so the name asked for and the type in the cast have to
    // match.
    auto* timeline = static_cast<Moorland::ISimpleEditTimeLine*>(reader->GetInterface("ISimpleEditTimeLine"));
    ASSERT_TRUE(timeline->LoadTimeLine(clip->GetSeixFilePath().toUtf8().constData())) << PDTest::LastMessage();
    ASSERT_EQ(1, timeline->GetClipCount());
    Moorland::SimpleEditClipEntry entry{};
    ASSERT_TRUE(timeline->GetClip(0, &entry));
    // The trim points of 0.5 and 1.5 s come back as whole milliseconds.
    EXPECT_EQ(500, entry.trimStartMs);
    EXPECT_EQ(1500, entry.trimEndMs);
    EXPECT_EQ(1, timeline->GetClipFilterCount(0));
    // Comes last because the timeline interface was obtained from this importer and is not used
    // after its release.
    reader->Release();
}
