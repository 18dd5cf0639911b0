// Which steps of a file's packet times are damage: times stored in the
// orders whole writers store them (pictures decoded before they are shown,
// a picture shown out of its place, a clock that runs over, a still picture
// held while the sound goes on) against times that jump, step back or flip.
#include "PacketTimes.h"
#include "../../../TestFolder.h"
#include "../../../VlcRead.h"

#include "FFOwners.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Solvane;

namespace {

// `count` times `stepMs` apart from `fromMs`.
std::vector<int64_t> Even(int64_t fromMs, int count, int64_t stepMs)
{
    std::vector<int64_t> ms;
    for (int i = 0; i < count; ++i)
        ms.push_back(fromMs + i * stepMs);
    return ms;
}

// Pictures 40 ms apart in the order a decoder needs them, with their showing
// times: each group of `b` + 1 shows its reference first, the pictures
// before it after (a reference picture, then the B-pictures shown before it).
std::vector<int64_t> ShowingInDecodingOrder(int count, int b)
{
    std::vector<int64_t> ms;
    for (int group = 0; group * (b + 1) < count; ++group) {
        const int first = group * (b + 1);
        ms.push_back((first + b) * 40);
        for (int k = 0; k < b; ++k)
            ms.push_back((first + k) * 40);
    }
    return ms;
}

std::vector<int64_t> With(std::vector<int64_t> ms, size_t from, size_t to, int64_t byMs)
{
    for (size_t i = from; i < to && i < ms.size(); ++i)
        ms[i] += byMs;
    return ms;
}

} // namespace

TEST(PacketTimes, StepsThatWholeWritersMakeAreNoDamageAndDamagedOnesAreFound)
{
    const std::vector<int64_t> pictures = Even(0, 1500, 40);
    const std::vector<int64_t> sound = Even(0, 2800, 21);
    struct Case
    {
        const char* what;
        std::vector<StreamTimes> streams;
        bool damaged;
        int64_t fromMs = 0, toMs = 0; // where the damage is named
    };
    const Case cases[] = {
        {"even pictures and sound", {{true, pictures}, {false, sound}}, false},
        {"three B-pictures before each reference", {{true, ShowingInDecodingOrder(1500, 3)}}, false},
        {"seven B-pictures before each reference", {{true, ShowingInDecodingOrder(1500, 7)}}, false},
        {"one picture shown 20 s astray", {{true, With(pictures, 700, 701, 20000)}, {false, sound}}, false},
        {"one picture shown 5 s early", {{true, With(pictures, 700, 701, -5000)}}, false},
        {"a still picture for 30 s while the sound goes on",
         {{true, With(pictures, 700, 1500, 30000)}, {false, Even(0, 4300, 21)}},
         false},
        {"sound alone", {{false, sound}}, false},
        {"0.4 s of pictures and sound 971 s off",
         {{true, With(pictures, 700, 710, 971000)}, {false, With(sound, 1333, 1352, 971000)}},
         true,
         27960,
         999000},
        {"the last second 940 s on", {{true, With(pictures, 1475, 1500, 940000)}, {false, sound}}, true, 58960, 999000},
        {"times that step back 0.8 s", {{true, With(pictures, 750, 1500, -800)}}, true, 29960, 29200},
        {"a second recording 1,000 s later",
         {{true, With(pictures, 150, 300, 994000)}, {false, With(sound, 286, 572, 994000)}},
         true,
         5960,
         1000000},
        {"a second recording 1,000 s earlier", {{true, With(pictures, 0, 150, 1000000)}}, true, 1005960, 6000},
        {"pictures alone that pause for 30 s", {{true, With(pictures, 700, 1500, 30000)}}, true, 27960, 58000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<TimesJump> jump = FindTimesJump(c.streams);
        EXPECT_EQ(jump.has_value(), c.damaged);
        if (jump && c.damaged) {
            EXPECT_NEAR(jump->fromMs, c.fromMs, 200);
            EXPECT_NEAR(jump->toMs, c.toMs, 200);
        }
    }
}

// Pictures stamped with when each is decoded never step back in a whole
// file: a step back of a picture's time or less, a few pictures astray and
// back, are damage the neighbours' median hides. One time alone out of
// line is a picture shown out of its place; pictures stamped only with when
// they are shown step back at every reordering and are not judged so.
TEST(PacketTimes, PicturesDecodedInOrderThatStepBackAreDamage)
{
    const std::vector<int64_t> pictures = Even(0, 750, 40);
    const std::vector<int64_t> sound = Even(0, 1400, 21);
    struct Case
    {
        const char* what;
        std::vector<StreamTimes> streams;
        bool damaged;
        int64_t fromMs = 0, toMs = 0; // where the damage is named
    };
    const Case cases[] = {
        {"even pictures and sound", {{true, pictures}, {false, sound}}, false},
        {"three B-pictures before each reference", {{true, ShowingInDecodingOrder(750, 3)}}, false},
        {"one picture 1,000 s astray", {{true, With(pictures, 300, 301, 1000000)}}, false},
        {"one picture 5 s early", {{true, With(pictures, 300, 301, -5000)}}, false},
        {"a still picture for 30 s", {{true, With(pictures, 300, 750, 30000)}}, false},
        {"times that step back 0.1 s", {{true, With(pictures, 375, 750, -100)}, {false, sound}}, true, 14960, 14900},
        {"times that step back 0.25 s", {{true, With(pictures, 375, 750, -250)}}, true, 14960, 14750},
        {"two pictures 1,000 s astray", {{true, With(pictures, 300, 302, 1000000)}}, true, 1012040, 12080},
        {"three pictures 2 s astray", {{true, With(pictures, 300, 303, 2000)}}, true, 14080, 12120},
        {"forty pictures 2 s astray", {{true, With(pictures, 100, 140, 2000)}}, true, 7560, 5600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<TimesJump> jump = FindStepBackInOrder(c.streams);
        EXPECT_EQ(jump.has_value(), c.damaged);
        if (jump && c.damaged) {
            EXPECT_EQ(jump->fromMs, c.fromMs);
            EXPECT_EQ(jump->toMs, c.toMs);
        }
    }
}

TEST(PacketTimes, AClockThatRunsOverCountsOnAndOneThatFlipsStepsBack)
{
    const int64_t wrap = int64_t(1) << 33;
    const AVRational tb{1, 90000};
    // 60 s of pictures from 30 s before the clock runs over.
    std::vector<int64_t> ticks;
    for (int i = 0; i < 1500; ++i)
        ticks.push_back((wrap - 30 * 90000 + i * 3600) % wrap);
    const std::vector<int64_t> ms = UnwrappedMs(ticks, tb, 33);
    ASSERT_EQ(ms.size(), ticks.size());
    EXPECT_EQ(ms.back() - ms.front(), 1499 * 40);
    EXPECT_FALSE(FindTimesJump({{true, ms}}));
    // FFmpeg's own reader counts on past the wrap for some times: the same.
    std::vector<int64_t> counted = ticks;
    for (size_t i = 800; i < counted.size(); ++i)
        counted[i] += wrap;
    EXPECT_EQ(UnwrappedMs(counted, tb, 33), ms);
    // Times after the wrap read as before it (their top bit lost), and
    // times before it stamped a second past it, then back.
    std::vector<int64_t> lost = ticks;
    for (size_t i = 760; i < 780; ++i)
        lost[i] = (lost[i] + (int64_t(1) << 32)) % wrap;
    std::vector<int64_t> flipped = ticks;
    for (size_t i = 730; i < 745; ++i)
        flipped[i] = (flipped[i] + 90000) % wrap;
    for (const std::vector<int64_t>& damaged : {lost, flipped}) {
        const std::optional<TimesJump> jump = FindTimesJump({{true, UnwrappedMs(damaged, tb, 33)}});
        ASSERT_TRUE(jump);
        EXPECT_LT(jump->fromMs, ms[800]);
    }
}

namespace {

// A stream of pictures at these times.
StreamTimes Pictures(std::vector<int64_t> ms)
{
    StreamTimes s;
    s.video = true;
    s.ms = std::move(ms);
    return s;
}

} // namespace

// A stream lasts from its first to its last time, whatever stretch its
// times leave open where they only go forward (a picture held on, at the
// start, the end or between); a time that strays and comes back gives it
// no length.
TEST(PacketTimes, AStreamSpansEveryTimeInOrderAndNoStrayOne)
{
    struct Case
    {
        const char* what;
        std::vector<int64_t> ms;
        int64_t spanMs;
        int64_t usualMs = 40;
    } cases[] = {
        {"even pictures", Even(0, 150, 40), 149 * 40},
        {"the first picture held on a second", With(Even(0, 150, 40), 1, 150, 1000), 149 * 40 + 1000},
        {"the first two held on a second", With(Even(0, 150, 40), 2, 150, 1000), 149 * 40 + 1000},
        {"the last picture after a second's pause", With(Even(0, 150, 40), 149, 150, 1000), 149 * 40 + 1000},
        {"a pause of a second in the middle", With(Even(0, 150, 40), 75, 150, 1000), 149 * 40 + 1000},
        {"one time 20 s astray in the middle", With(Even(0, 150, 40), 70, 71, 20000), 149 * 40},
        {"the first time 20 s ahead of the rest", With(Even(0, 150, 40), 0, 1, 20000), 148 * 40},
        {"the last time 20 s behind the rest", With(Even(0, 150, 40), 149, 150, -20000), 148 * 40},
        {"pictures shown in another order than decoded", ShowingInDecodingOrder(150, 2), 149 * 40, 80},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ReadSpan> spans = SpansOf({Pictures(c.ms)});
        ASSERT_EQ(spans.size(), 1u);
        EXPECT_EQ(spans[0].spanMs, c.spanMs);
        EXPECT_EQ(spans[0].usualStepMs, c.usualMs);
        EXPECT_FALSE(spans[0].lastLengthStated);
    }
}

namespace {

// Whether the reading of every packet of the file finds its MPEG-2 pictures
// stamped in the order they are stored, the file opened as a source opens it.
bool FoundStampedAsStored(const std::string& path)
{
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, path.c_str(), nullptr, nullptr) < 0) {
        ADD_FAILURE() << "can't open " << path;
        return false;
    }
    FF::InputFormatPtr ctx(raw);
    EXPECT_GE(avformat_find_stream_info(raw, nullptr), 0) << path;
    return PicturesStampedAsStored(raw, path);
}

} // namespace

// MPEG-2 pictures stamped in the order they are stored, not shown, are
// found in a transport stream and in a program stream alike: GStreamer's
// mpeg2enc stamps them so, and mpegtsmux and mpegpsmux keep its stamps, as
// VLC's TS writer does reading the pictures from an AVI. Whole files of the
// same shapes from other writers, stamped as their pictures are shown, are
// not: the ffmpeg program's TS, PS, VOB and DVD program stream, a DVD's VOB
// authored by dvdauthor, mplex's DVD program stream and VLC's program
// stream (their readers would otherwise time again pictures that need it
// not, whatever their own pace).
TEST(PacketTimes, PicturesStampedInStoredOrderAreFoundInEveryStreamAndOnlyThere)
{
    const MediaTest::Folder folder("packet-times-order");
    ASSERT_TRUE(folder.Ok());
    const std::string in = "cd '" + folder.Dir() + "' && ";
    const std::string mpeg2enc = in + "gst-launch-1.0 -q videotestsrc num-buffers=100 pattern=ball ! "
                                      "video/x-raw,format=I420,width=320,height=240,framerate=25/1 ! mpeg2enc format=3 "
                                      "b-per-refframe=2 max-gop-size=12 min-gop-size=12 ! mpegvideoparse ! ";
    const std::string ffmpeg = folder.FFmpeg() +
                               "-f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -f lavfi -i sine=duration=4 "
                               "-c:v mpeg2video -g 15 -bf 2 -q:v 3 -c:a mp2 ";
    struct Row
    {
        const char* name;
        std::string make;
        bool stamped;
        // Where VLC's writer `vlcMux` writes the file again from what `make`
        // made, that file.
        const char* vlcFrom = nullptr;
        const char* vlcMux = nullptr;
    };
    const Row rows[] = {
        {"mpeg2enc.ts", mpeg2enc + "mpegtsmux ! filesink location=mpeg2enc.ts > /dev/null", true},
        {"mpeg2enc.mpg", mpeg2enc + "mpegpsmux ! filesink location=mpeg2enc.mpg > /dev/null", true},
        {"vlc-from-avi.ts", ffmpeg + "source.avi", true, "source.avi", "ts"},
        {"ffmpeg.ts", ffmpeg + "ffmpeg.ts", false},
        {"ffmpeg.mpg", ffmpeg + "ffmpeg.mpg", false},
        {"ffmpeg.vob", ffmpeg + "-f vob ffmpeg.vob", false},
        {"ffmpeg-dvd.vob", ffmpeg + "-f dvd ffmpeg-dvd.vob", false},
        {"VTS_01_1.VOB",
         folder.FFmpeg() + "-f lavfi -i testsrc2=size=720x576:rate=25:duration=2 -f lavfi -i sine=duration=2 "
                           "-target pal-dvd -g 12 -bf 2 authored.mpg && export VIDEO_FORMAT=PAL && "
                           "dvdauthor -o disc -t authored.mpg > /dev/null 2>&1 && dvdauthor -o disc -T > /dev/null "
                           "2>&1 && mv disc/VIDEO_TS/VTS_01_1.VOB .",
         false},
        {"mplex-dvd.mpg",
         mpeg2enc + "filesink location=mpeg2enc.m2v > /dev/null && mplex -v 0 -f 8 -o mplex-dvd.mpg mpeg2enc.m2v "
                    "> /dev/null 2>&1",
         false},
        {"vlc-ps.mpg", ffmpeg + "vlc-source.ts", false, "vlc-source.ts", "ps"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_TRUE(MediaTest::Run(row.make));
        if (row.vlcFrom) {
            ASSERT_TRUE(MediaTest::VlcWriteWith(folder.Path(row.vlcFrom), row.vlcMux, folder.Path(row.name)));
        }
        EXPECT_EQ(FoundStampedAsStored(folder.Path(row.name)), row.stamped);
    }
}
