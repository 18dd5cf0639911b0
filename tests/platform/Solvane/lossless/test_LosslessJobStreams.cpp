// Remux and lossless copies of streams of awkward shapes: raw streams
// without times and ranges cut inside a group, subtitle cues, and Opus's
// pre-skip, each against the ffmpeg program's stream copy.

#include "LosslessJobFixture.h"

namespace LosslessJobTest {

namespace {

// Remux jobs of awkward shapes, each against the ffmpeg program's stream
// copy of the same range into the same container: a raw HEVC stream (no
// times, no length) is copied whole, its pictures shown in order; a range
// whose in-point lies inside a group starts at the key picture before it,
// hidden by the edit lists (shown where the container has none, as the
// stream copy shows it), and ends where the range ends on the source's
// clock; a range before a clip's late pictures holds the pictures it has.
TEST_F(LosslessJob, RemuxOfRawStreamsAndRangesTakesWhatTheRangeHolds)
{
    const std::string ff = s_folder->FFmpeg();
    ASSERT_TRUE(MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25 -t 4 -c:v libx265 -x265-params "
                                    "log-level=error:keyint=25:min-keyint=25:scenecut=0:bframes=2 -f hevc raw.hevc"));
    // Pictures from 0.6 s, the sound from 0 s.
    ASSERT_TRUE(MediaTest::Run(ff + "-itsoffset 0.6 -f lavfi -i testsrc2=size=320x240:rate=25:duration=4.4 -f lavfi "
                                    "-i sine=r=44100:duration=5 -c:v libx264 -bf 2 -g 25 -pix_fmt yuv420p -c:a aac "
                                    "late.mkv"));
    struct Case
    {
        const char* source;
        const char* muxer;
        const char* ext;
        int32_t startMs, lengthMs;
        // Where the ffmpeg program's copy to compare with starts.
        int32_t copyFromMs;
    };
    const Case cases[] = {
        {"raw.hevc", "mp4", "mp4", 0, -1, 0},
        // h264.mp4 has key pictures every 2 s: the one at 0 s leads in,
        // hidden in MP4, shown in Matroska and TS.
        {"h264.mp4", "matroska", "mkv", 1000, 2000, 1000},
        {"h264.mp4", "mpegts", "ts", 1000, 2000, 1000},
        {"h264.mp4", "mp4", "mp4", 1000, 2000, 1000},
        {"late.mkv", "mp4", "mp4", 0, 3000, 0},
    };
    for (const Case& c : cases) {
        const std::string out = Path(std::string("remux-") + c.source + "-" + std::to_string(c.startMs) + "." + c.ext);
        SCOPED_TRACE(out);
        Job job;
        job.muxer = c.muxer;
        job.kind = CopyKind::Remux;
        job.trimStartMs = c.startMs;
        job.trimLengthMs = c.lengthMs;
        const Outcome o = Run(Path(c.source), out, job);
        EXPECT_EQ(o.state, 5) << o.error;
        if (o.state != 5)
            continue;
        std::ostringstream range;
        if (c.lengthMs != -1)
            range << "-ss " << c.copyFromMs / 1000.0 << " -to " << (c.startMs + c.lengthMs) / 1000.0 << " ";
        const std::string copy = Path(std::string("ffcopy-remux-") + c.source + "." + c.ext);
        ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y " + range.str() + "-i '" + Path(c.source) +
                                   "' -map 0:v:0 -c copy -f " + c.muxer + " '" + copy + "'"));
        // A raw stream states no time to show its pictures by: its copy
        // decodes as the ffmpeg program's, and shows its pictures in order.
        if (std::string(c.source) == "raw.hevc") {
            EXPECT_EQ(RawStreamTimes(out, copy, Path(c.source)), "");
            EXPECT_EQ(PictureHashes(out, "-vsync passthrough").size(), 100u);
            continue;
        }
        std::vector<PacketTimes> want = PacketList(copy, "v:0");
        std::vector<PacketTimes> got = PacketList(out, "v:0");
        if (std::string(c.muxer) == "matroska") {
            for (PacketTimes& t : want)
                t.dts = NAN;
            for (PacketTimes& t : got)
                t.dts = NAN;
        }
        EXPECT_EQ(CompareTimes(got, want, std::max(Tick(out, "v:0"), Tick(copy, "v:0"))), "");
        EXPECT_EQ(DecodeProblem(out, false), "");
    }
}

// Subtitle cues seconds apart keep their own times, whole and cut: a cue
// far after the one before is no stray time. A cue on screen at the
// in-point starts with the clip and keeps its end; the pictures and the
// sound start at 0 all the same.
TEST_F(LosslessJob, SubtitleCuesKeepTheirTimes)
{
    {
        std::ofstream srt(Path("cues.srt"));
        srt << "1\n00:00:01,000 --> 00:00:02,500\nFirst\n\n2\n00:00:06,000 --> 00:00:08,000\nSecond\n";
    }
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-i h264.mkv -i cues.srt -map 0 -map 1 -c copy cued.mkv"));
    // The source's key pictures: a clip starts at the first one in its range.
    std::vector<double> keys;
    const std::vector<PacketTimes> sourcePictures = PacketList(Path("cued.mkv"), "v:0");
    for (const PacketTimes& t : sourcePictures)
        if (t.key)
            keys.push_back(t.pts);
    ASSERT_GE(keys.size(), 3u);
    const double origin = std::atof(Probe(Path("cued.mkv"), "-show_entries format=start_time").c_str());
    struct Case
    {
        int startMs, endMs;
        std::vector<double> cues; // in the source
    };
    // The first cue (1.0-2.5 s) is on screen at 1.5 s, and at 2 s, the key
    // picture a cut at the next key picture starts at.
    const Case cases[] = {{0, -1, {1.0, 6.0}}, {0, 7000, {1.0, 6.0}}, {4000, -1, {6.0}}, {1500, -1, {1.0, 6.0}}};
    for (const Case& c : cases) {
        for (bool exact : {false, true}) {
            SCOPED_TRACE(std::to_string(c.startMs) + "-" + std::to_string(c.endMs) + (exact ? " exact" : ""));
            Job job;
            job.muxer = "matroska";
            job.exact = exact;
            const std::string out = Path("cued-out.mkv");
            ASSERT_EQ(Run(Timeline({{"cued.mkv", c.startMs, c.endMs}}), out, job).state, 5);
            const std::vector<PacketTimes> pictures = PacketList(out, "v:0");
            ASSERT_FALSE(pictures.empty());
            // An exact cut starts at the picture a paused player shows at
            // its in-point (the last one that starts by it on the movie's
            // clock, in whole milliseconds; the first one when none does),
            // else at the first key picture from that one.
            double shown = -INFINITY, earliest = INFINITY;
            for (const PacketTimes& t : sourcePictures) {
                earliest = std::min(earliest, t.pts);
                if (std::lround((t.pts - origin) * 1000) <= c.startMs)
                    shown = std::max(shown, t.pts);
            }
            if (shown == -INFINITY)
                shown = earliest;
            double first = INFINITY;
            for (const PacketTimes& t : sourcePictures)
                if ((exact || t.key) && t.pts >= shown)
                    first = std::min(first, t.pts);
            std::vector<long> got, want;
            for (const PacketTimes& t : PacketList(out, "s:0"))
                got.push_back(std::lround((t.pts - pictures[0].pts) * 1000));
            for (double cue : c.cues)
                want.push_back(std::lround((std::max(cue, first) - first) * 1000));
            EXPECT_EQ(got, want);
            // A cue on screen at the in-point keeps its end; the pictures
            // and the sound start at 0 whatever cue is on screen there.
            if (c.startMs == 1500) {
                const std::string cue = Probe(out, "-select_streams s:0 -show_entries packet=duration_time "
                                                   "-read_intervals %+#1");
                EXPECT_EQ(std::lround(std::atof(cue.c_str()) * 1000), std::lround((2.5 - first) * 1000));
                EXPECT_EQ(Probe(out, "-select_streams v:0 -show_entries stream=start_time"), "0.000000\n");
                EXPECT_LT(std::atof(Probe(out, "-select_streams a:0 -show_entries stream=start_time").c_str()), 0.03);
            }
        }
    }
}

// Opus keeps its pre-skip: a remux and a multi-stream copy into Matroska
// and MP4 start the sound where the ffmpeg program's stream copy does,
// before the pictures, and the pictures where it does; their VP9 reads as
// the copy's.
TEST_F(LosslessJob, OpusKeepsItsPreSkip)
{
    for (const char* muxer : {"matroska", "mp4"}) {
        const std::string copy = Path(std::string("ffcopy-opus.") + muxer);
        ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -i '" + Path("vp9.webm") + "' -c copy -f " + muxer +
                                   " '" + copy + "'"));
        const std::string sound = Probe(copy, "-select_streams a:0 -show_entries stream=start_time");
        const std::string pictures = Probe(copy, "-select_streams v:0 -show_entries stream=start_time");
        ASSERT_LT(std::atof(sound.c_str()), std::atof(pictures.c_str()));
        for (CopyKind kind : {CopyKind::Remux, CopyKind::MultiStream}) {
            const std::string out =
                Path(std::string("opus-") + (kind == CopyKind::Remux ? "remux." : "multi.") + muxer);
            SCOPED_TRACE(out);
            Job job;
            job.muxer = muxer;
            job.kind = kind;
            const Outcome o = Run(Path("vp9.webm"), out, job);
            ASSERT_EQ(o.state, 5) << o.error;
            EXPECT_EQ(Probe(out, "-select_streams a:0 -show_entries stream=start_time"), sound);
            EXPECT_EQ(Probe(out, "-select_streams v:0 -show_entries stream=start_time"), pictures);
            // The stream's description (MP4's vpcC) reads as the copy's.
            const std::string described = "-select_streams v:0 -show_entries stream=codec_name,profile,pix_fmt";
            EXPECT_EQ(Capture("ffprobe -v error " + described + " -of csv=p=0 '" + out + "' 2>&1"),
                      Capture("ffprobe -v error " + described + " -of csv=p=0 '" + copy + "' 2>&1"));
        }
    }
}

} // namespace

} // namespace LosslessJobTest
