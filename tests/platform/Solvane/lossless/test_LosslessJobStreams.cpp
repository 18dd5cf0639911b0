// Remux and lossless copies of streams of awkward shapes: raw streams
// without times and ranges cut inside a group, subtitle cues, and Opus's
// pre-skip, each against the ffmpeg program's stream copy.

#include "LosslessJobFixture.h"
#include "../../../VlcRead.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <map>
#include <set>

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
            EXPECT_EQ(PictureHashes(out).size(), 100u);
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
    const double origin = std::atof(Probe(Path("cued.mkv"), "", "format=start_time").c_str());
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
                const std::string cue =
                    Probe(out, MediaTest::FactsAsked{"s:0", true, false, 1}, "packet=duration_time");
                EXPECT_EQ(std::lround(std::atof(cue.c_str()) * 1000), std::lround((2.5 - first) * 1000));
                EXPECT_EQ(Probe(out, "v:0", "stream=start_time"), "0.000000\n");
                EXPECT_LT(std::atof(Probe(out, "a:0", "stream=start_time").c_str()), 0.03);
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
        const std::string sound = Probe(copy, "a:0", "stream=start_time");
        const std::string pictures = Probe(copy, "v:0", "stream=start_time");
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
            EXPECT_EQ(Probe(out, "a:0", "stream=start_time"), sound);
            EXPECT_EQ(Probe(out, "v:0", "stream=start_time"), pictures);
            // The stream's description (MP4's vpcC) reads as the copy's.
            const std::string described = "stream=codec_name,profile,pix_fmt";
            EXPECT_EQ(MediaTest::StreamRows(out, "v:0", described), MediaTest::StreamRows(copy, "v:0", described));
        }
    }
}

// MPEG-2 from GStreamer's mpeg2enc, which states its sequence header once,
// at the stream's start, in a transport stream and in a program stream
// (GStreamer's own muxers), made once a run.
bool MakeMpeg2encSources(const std::string& dir)
{
    for (const char* muxer : {"mpegtsmux", "mpegpsmux"}) {
        const std::string name = std::string("mpeg2enc-stamped.") + (muxer == std::string("mpegtsmux") ? "ts" : "mpg");
        if (!MediaTest::Run("cd '" + dir + "' && { test -s " + name +
                            " || gst-launch-1.0 -q videotestsrc num-buffers=150 pattern=ball ! "
                            "video/x-raw,format=I420,width=320,height=240,framerate=25/1 ! mpeg2enc format=3 "
                            "b-per-refframe=2 max-gop-size=12 min-gop-size=12 ! mpegvideoparse ! " +
                            muxer + " ! filesink location=" + name + " > /dev/null; }"))
            return false;
    }
    return true;
}

// MPEG-2 with MP2 or AC-3 sound in program streams whose writers stamp the
// pictures as they are shown: the ffmpeg program's, VLC's (from the ffmpeg
// program's TS) and a DVD's VOB authored by dvdauthor, made once a run.
bool MakeShownOrderPrograms(const MediaTest::Folder& folder)
{
    const std::string ff =
        folder.FFmpeg() + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=6 -f lavfi -i sine=duration=6 ";
    // Sliced by three threads, the encoder's pictures come out so that one
    // of them starts in a pack another started, and the writer states no
    // time for it: the same file on every machine, whatever its processors.
    return (MediaTest::Run("test -s '" + folder.Path("ffmpeg-shown.mpg") + "'") ||
            MediaTest::Run(ff + "-threads 3 -c:v mpeg2video -g 15 -bf 2 -q:v 3 -c:a mp2 ffmpeg-shown.mpg")) &&
           (MediaTest::Run("test -s '" + folder.Path("vlc-shown.mpg") + "'") ||
            (MediaTest::Run(ff + "-c:v mpeg2video -g 15 -bf 2 -q:v 3 -c:a mp2 vlc-source.ts") &&
             MediaTest::VlcWriteWith(folder.Path("vlc-source.ts"), "ps", folder.Path("vlc-shown.mpg")))) &&
           (MediaTest::Run("test -s '" + folder.Path("dvdauthor-shown.vob") + "'") ||
            (MediaTest::Run(ff + "-target pal-dvd -s 720x576 -g 12 -bf 2 dvd-title.mpg") &&
             MediaTest::Run("cd '" + folder.Dir() +
                            "' && export VIDEO_FORMAT=PAL && dvdauthor -o disc -t dvd-title.mpg > /dev/null 2>&1 && "
                            "dvdauthor -o disc -T > /dev/null 2>&1 && mv disc/VIDEO_TS/VTS_01_1.VOB "
                            "dvdauthor-shown.vob && rm -r disc")));
}

// Whether the first picture stream of `path`, as the ffmpeg program copies
// it out raw, starts with a sequence header, as an MPEG-1/2 decoder needs.
// The program alone, no shell around it: what it writes is read whole.
bool StartsWithSequenceHeader(const std::string& path)
{
    MediaTest::Program copy;
    copy.path = "ffmpeg";
    copy.args = {"-nostdin", "-v", "error", "-i", path, "-map", "0:v:0", "-c", "copy", "-f", "mpeg2video", "-"};
    const MediaTest::ProgramExit ran = MediaTest::RunProgram(copy);
    return ran.out.compare(0, 4, std::string("\x00\x00\x01\xb3", 4)) == 0;
}

// How many pictures GStreamer decodes of the first picture stream of
// `path`, its decoders chosen as a player's are; -1 where it can't read the
// file to its end.
long GstPictureCount(const std::string& path)
{
    MediaTest::GstRequest request;
    request.path = path;
    request.branches = {{"video", "", false}};
    const MediaTest::GstReading read = MediaTest::GstRead(request);
    return read.ok ? static_cast<long>(read.streams[0].times.size()) : -1;
}

// A range of 50 pictures copied into a program stream, whose packs carry a
// picture in several packets, not each with a time: its pictures counted
// decoded, the range's less the open group's leading two at most.
void CheckProgramStreamRange(const std::string& out)
{
    const size_t decoded = PictureHashes(out).size();
    EXPECT_GE(decoded, 48u) << "pictures the ffmpeg program decodes";
    EXPECT_LE(std::labs(GstPictureCount(out) - static_cast<long>(decoded)), 2L) << "pictures GStreamer decodes";
}

// The first picture stream's showing times, in pictures (1/25 s), and its
// index where `index` is given: one question to ffprobe a file.
std::vector<long> ShownPictures(const std::string& path, int* index)
{
    std::vector<long> times;
    MediaTest::FactsAsked asked;
    asked.streams = "v:0";
    asked.frames = true;
    const MediaTest::FileFacts facts = MediaTest::ReadFacts(path, asked);
    for (const MediaTest::FactValues& frame : facts.frames)
        if (frame.Get("pts_time") != "N/A")
            times.push_back(std::lround(frame.Number("pts_time") * 25));
    if (index && !facts.streams.empty())
        *index = facts.streams.front().Index();
    return times;
}

// A whole copy `ours` of a source stamped as shown against the ffmpeg
// program's stream copy `theirs` of it: the same packet times, and the same
// pictures shown at the same times (`shown`, `theirsShown`). Where the
// source states no showing time for a picture, their copy leaves it without
// one, and so unshown; ours gives it the time its decoding time and the
// pictures around it imply, and shows it there, between its neighbours.
void ExpectShownAsTheCopy(const std::vector<std::pair<int64_t, int64_t>>& ours,
                          std::vector<std::pair<int64_t, int64_t>> theirs, const std::vector<long>& shown,
                          const std::vector<long>& theirsShown)
{
    ASSERT_EQ(ours.size(), theirs.size());
    std::set<long> given;
    for (size_t i = 0; i < theirs.size(); ++i) {
        if (theirs[i].first != INT64_MIN)
            continue;
        EXPECT_NE(ours[i].first, INT64_MIN) << "packet " << i << " is given a showing time";
        EXPECT_GE(ours[i].first, ours[i].second) << "packet " << i << " is shown once it is decoded";
        theirs[i].first = ours[i].first;
        given.insert(std::lround(ours[i].first * 25 / 1000000.0));
    }
    EXPECT_EQ(ours, theirs) << "the pictures' packet times as the source's";
    std::vector<long> rest;
    std::copy_if(shown.begin(), shown.end(), std::back_inserter(rest), [&given](long t) { return !given.count(t); });
    EXPECT_EQ(rest, theirsShown) << "the times the ffmpeg program's copy shows";
    EXPECT_EQ(shown.size(), theirsShown.size() + given.size()) << "every picture shown once";
}

// The index of a file's first stream of a kind ("v", "a"), asked once a
// file and kind: every row asks its source's, and ffprobe answers where the
// process can't (VLC's transport stream).
class StreamIndices
{
public:
    int Of(const std::string& path, const char* kind)
    {
        const std::string key = std::string(kind) + ":" + path;
        auto it = m_known.find(key);
        if (it == m_known.end()) {
            const std::string index = MediaTest::StreamRows(path, std::string(kind) + ":0", "stream=index");
            it = m_known.emplace(key, std::atoi(index.c_str())).first;
        }
        return it->second;
    }

private:
    std::map<std::string, int> m_known;
};

// The showing times (ShownPictures) of the ffmpeg program's stream copy of
// 2 s from `trimStartMs` of `twin` into the Matroska file `cut`: made once
// for both copy kinds of a range (`made`, by twin and start).
std::vector<long> TwinRangeShown(const std::string& twin, int32_t trimStartMs, const std::string& cut,
                                 std::map<std::string, std::vector<long>>& made)
{
    const std::string key = twin + "@" + std::to_string(trimStartMs);
    const auto known = made.find(key);
    if (known != made.end())
        return known->second;
    std::vector<long> shown;
    if (MediaTest::Run("ffmpeg -nostdin -v error -y -ss " + std::to_string(trimStartMs / 1000.0) + " -i '" + twin +
                       "' -t 2 -map 0:v -c copy '" + cut + "'"))
        shown = ShownPictures(cut, nullptr);
    return made.emplace(key, shown).first->second;
}

// A range from `trimStartMs` 2 s long of MPEG-2 stamped in stored order,
// copied into a TS or Matroska file `out` with `copied` picture packets:
// every picture but the open group's leading two decodes in FFmpeg and
// GStreamer. The range ends where the ffmpeg program's stream copy of the
// same range of the stream stamped in showing order (the whole remux into a
// transport stream, its pictures shown at `theirs`: TwinRangeShown) ends
// it: at the first picture decoded at or after its end, so a P-picture
// decoded before the end and shown after it may stand there without the
// B-pictures shown before it. (The copy's seek may land a group later; into
// a transport stream it leaves out the sequence header: it is read from
// Matroska.)
void CheckStampedRange(const std::string& out, size_t copied, const std::vector<long>& theirs)
{
    const std::vector<long> times = ShownPictures(out, nullptr);
    EXPECT_GE(times.size() + 2, copied) << "pictures decoded of the packets copied";
    EXPECT_GE(GstPictureCount(out) + 2, static_cast<long>(copied))
        << "pictures GStreamer decodes of the packets copied";
    ASSERT_FALSE(theirs.empty()) << "the ffmpeg program's copy of the range";
    ASSERT_GE(times.size(), theirs.size());
    auto tail = [&theirs](const std::vector<long>& list) {
        std::vector<long> last(list.end() - static_cast<long>(theirs.size()), list.end());
        for (long& t : last)
            t -= list.back();
        return last;
    };
    EXPECT_EQ(tail(times), tail(theirs)) << "the last pictures, against the last one";
}

} // namespace

// MPEG-2 whose pictures' times are stamped in the order they are stored:
// VLC's transport stream (its writer reading the pictures from an AVI, with
// MP2 sound) and GStreamer's mpeg2enc through mpegtsmux and mpegpsmux. A
// remux and a multi-stream copy hold the pictures' packets the ffmpeg
// program's stream copy holds, byte for byte and in the same order, but
// each is shown at its own picture's time: the showing times rise one picture at a time, where
// the ffmpeg program's copy carries the stored-order stamps over and shows
// the B-pictures after the picture they come before. Trimmed, every
// picture but the leading ones of an open group (which refer to the group
// before the cut, as in the ffmpeg program's copy) decodes, in order, in
// FFmpeg and in GStreamer: a range starts with its sequence header, in a
// program stream as in a transport stream. Whole program streams of other
// writers, stamped as their pictures are shown (the ffmpeg program's,
// VLC's, a DVD's VOB), are copied with the times the ffmpeg program's copy
// gives them, packet for packet.
TEST_F(LosslessJob, TheRemuxAndTheMultiStreamCopyShowPicturesStampedInStoredOrderAtTheirTimes)
{
    const std::string avi = Path("stamped-source.avi");
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() +
                               "-f lavfi -i testsrc2=size=320x240:rate=25:duration=6 -f lavfi -i sine=duration=6 "
                               "-c:v mpeg2video -g 15 -bf 2 -q:v 3 -c:a mp2 stamped-source.avi"));
    ASSERT_TRUE(MediaTest::VlcWriteTsWithSound(avi, Path("vlc-stamped.ts")));
    ASSERT_TRUE(MakeMpeg2encSources(s_folder->Dir()));
    ASSERT_TRUE(MakeShownOrderPrograms(*s_folder));
    struct Row
    {
        const char* source;
        bool sound;
        const char* muxer;
        const char* ext;
        int32_t trimStartMs;
        // Stamped as its pictures are shown: copied with the same times.
        bool asShown = false;
    };
    const Row rows[] = {
        {"vlc-stamped.ts", true, "mpegts", ".ts", 0},
        {"vlc-stamped.ts", true, "mpegts", ".ts", 1000},
        {"vlc-stamped.ts", true, "matroska", ".mkv", 0},
        {"vlc-stamped.ts", true, "matroska", ".mkv", 1000},
        // MP4 states the MP2 sound as MPEG sound, read back as MP3.
        {"vlc-stamped.ts", true, "mp4", ".mp4", 0},
        {"mpeg2enc-stamped.ts", false, "mpegts", ".ts", 0},
        {"mpeg2enc-stamped.ts", false, "matroska", ".mkv", 0},
        {"mpeg2enc-stamped.ts", false, "mp4", ".mp4", 0},
        // mpeg2enc states its sequence header once, at the start: a range
        // copied into a transport stream starts with it.
        {"mpeg2enc-stamped.ts", false, "matroska", ".mkv", 1000},
        {"mpeg2enc-stamped.ts", false, "mpegts", ".ts", 1000},
        // So does a range copied into a program stream, a DVD's or another.
        {"mpeg2enc-stamped.ts", false, "dvd", ".vob", 1000},
        {"mpeg2enc-stamped.ts", false, "mpeg", ".mpg", 1000},
        // GStreamer's program stream, stamped as mpeg2enc stamps.
        {"mpeg2enc-stamped.mpg", false, "mpegts", ".ts", 0},
        {"mpeg2enc-stamped.mpg", false, "matroska", ".mkv", 0},
        {"mpeg2enc-stamped.mpg", false, "vob", ".vob", 1000},
        {"mpeg2enc-stamped.mpg", false, "dvd", ".vob", 1000},
        {"mpeg2enc-stamped.mpg", false, "svcd", ".mpg", 1000},
        // Whole program streams of other writers, stamped as shown: the
        // ffmpeg program's, VLC's, and a DVD's VOB authored by dvdauthor.
        {"ffmpeg-shown.mpg", true, "mpegts", ".ts", 0, true},
        {"vlc-shown.mpg", true, "mpegts", ".ts", 0, true},
        {"dvdauthor-shown.vob", true, "mpegts", ".ts", 0, true},
    };
    // VLC's writer puts the streams in the order its reader gives them,
    // which may change from run to run.
    StreamIndices indices;
    auto indexOf = [&indices](const std::string& path, const char* kind) { return indices.Of(path, kind); };
    auto showing = [](const std::string& path, int* index = nullptr) { return ShownPictures(path, index); };
    // Each source's whole remux into a transport stream, stamped in showing order.
    std::map<std::string, std::string> twins;
    // The ffmpeg program's copies the rows compare with, made once for both
    // copy kinds: whole into a container, by source and container, and the
    // showing times of its copy of a range of a twin (TwinRangeShown).
    std::map<std::string, std::string> copies;
    std::map<std::string, std::vector<long>> twinRanges;
    int n = 0;
    for (const Row& row : rows) {
        for (CopyKind kind : {CopyKind::Remux, CopyKind::MultiStream}) {
            const std::string out = Path("stamped-out-" + std::to_string(n++) + row.ext);
            SCOPED_TRACE(std::string(row.source) + (kind == CopyKind::Remux ? ", remux" : ", multi-stream copy") +
                         " into " + row.muxer + " from " + std::to_string(row.trimStartMs) + " ms (" + out + ")");
            Job job;
            job.muxer = row.muxer;
            job.ext = row.ext;
            job.kind = kind;
            job.trimStartMs = row.trimStartMs;
            job.trimLengthMs = row.trimStartMs ? 2000 : -1;
            job.videoIndex = indexOf(Path(row.source), "v");
            job.audioIndex = row.sound ? indexOf(Path(row.source), "a") : -1;
            const Outcome o = Run(Path(row.source), out, job);
            ASSERT_EQ(o.state, 5) << o.error;
            int index = -1;
            const std::vector<long> times = showing(out, &index);
            ASSERT_FALSE(times.empty());
            // A DVD's writer puts its navigation packets first.
            const size_t lead = std::string(row.muxer) == "dvd" ? 1 : 0;
            const size_t streams = (row.sound ? 2 : 1) + lead;
            const std::vector<StreamPacketList> ours = StreamPackets(out, streams);
            ASSERT_EQ(ours.size(), streams);
            ASSERT_EQ(index, static_cast<int>(lead));
            std::string why;
            EXPECT_TRUE(MediaTest::GstPlays(out, &why)) << why;
            if (row.trimStartMs != 0) {
                // Only the leading pictures of the first (open) group are left
                // undecoded, by either decoder: where the container keeps no
                // description of the stream, the range starts with the
                // sequence header a decoder needs.
                const std::string muxer = row.muxer;
                if (muxer != "matroska" && muxer != "mp4") {
                    EXPECT_TRUE(StartsWithSequenceHeader(out));
                }
                if (muxer != "mpegts" && muxer != "matroska" && muxer != "mp4") {
                    CheckProgramStreamRange(out);
                    continue;
                }
                const auto twin = twins.find(row.source);
                ASSERT_NE(twin, twins.end());
                CheckStampedRange(out, ours[lead].times.size(),
                                  TwinRangeShown(twin->second, row.trimStartMs,
                                                 Path("stamped-ffcut-" + std::to_string(n) + ".mkv"), twinRanges));
                continue;
            }
            // A source stamped as shown keeps its own gaps: VLC's program
            // stream leaves out a picture near its end.
            size_t steady = 1;
            while (steady < times.size() && times[steady] == times[steady - 1] + 1)
                ++steady;
            EXPECT_TRUE(row.asShown || steady == times.size())
                << "each picture shown at its time, one after the other; after picture " << steady << " at "
                << times[steady - 1] << " (in 1/25 s) comes " << (steady < times.size() ? times[steady] : -1);
            if (kind == CopyKind::Remux && std::string(row.muxer) == "mpegts")
                twins[row.source] = out;
            const std::string copyKey = std::string(row.source) + " into " + row.muxer;
            if (!copies.count(copyKey)) {
                const std::string made = Path("stamped-ffcopy-" + std::to_string(n) + row.ext);
                ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -i '" + Path(row.source) +
                                           "' -map 0:v -map 0:a? -c copy -f " + row.muxer + " '" + made + "'"));
                copies[copyKey] = made;
            }
            const std::string copy = copies[copyKey];
            const std::vector<StreamPacketList> theirs = StreamPackets(copy, streams);
            ASSERT_EQ(theirs.size(), streams);
            EXPECT_EQ(ours[0].hash, theirs[0].hash) << "the pictures' packets, in their order";
            if (row.sound) {
                EXPECT_EQ(ours[1].hash, theirs[1].hash) << "the sound's packets, in their order";
            }
            EXPECT_EQ(ours[0].times.size(), theirs[0].times.size());
            std::vector<long> stamped = showing(copy);
            if (row.asShown) {
                ExpectShownAsTheCopy(ours[0].times, theirs[0].times, times, stamped);
                continue;
            }
            EXPECT_NE(stamped, times) << "the ffmpeg program's copy shows them in stored order";
            std::sort(stamped.begin(), stamped.end());
            EXPECT_EQ(stamped, times) << "the same times, each on its own picture";
        }
    }
}

// A range of MPEG-2 whose sequence header is stated once, at the stream's
// start (GStreamer's mpeg2enc, in a transport stream and in a program
// stream), copied by the lossless job into a program stream, a DVD's or
// another, exactly and at key pictures: it starts with a sequence header,
// and FFmpeg and GStreamer decode the same pictures of it, every one of the
// range's where it is cut exactly.
TEST_F(LosslessJob, ARangeOfMpeg2CopiedLosslesslyIntoAProgramStreamStartsWithItsSequenceHeader)
{
    ASSERT_TRUE(MakeMpeg2encSources(s_folder->Dir()));
    struct Row
    {
        const char* source;
        const char* muxer;
        const char* ext;
        bool exact;
    };
    const Row rows[] = {
        {"mpeg2enc-stamped.ts", "dvd", ".vob", true},   {"mpeg2enc-stamped.ts", "dvd", ".vob", false},
        {"mpeg2enc-stamped.ts", "mpeg", ".mpg", true},  {"mpeg2enc-stamped.ts", "mpeg", ".mpg", false},
        {"mpeg2enc-stamped.mpg", "vob", ".vob", false}, {"mpeg2enc-stamped.mpg", "svcd", ".mpg", false},
        {"mpeg2enc-stamped.mpg", "vob", ".vob", true},  {"mpeg2enc-stamped.mpg", "svcd", ".mpg", true},
    };
    int n = 0;
    for (const Row& row : rows) {
        const std::string out = Path("stamped-lossless-" + std::to_string(n++) + row.ext);
        SCOPED_TRACE(std::string(row.source) + (row.exact ? " cut exactly" : " cut at key pictures") + " into " +
                     row.muxer + " (" + out + ")");
        Job job;
        job.muxer = row.muxer;
        job.ext = row.ext;
        job.exact = row.exact;
        job.kind = CopyKind::Lossless;
        job.trimStartMs = 1000;
        job.trimLengthMs = 2000;
        const Outcome o = Run(Path(row.source), out, job);
        ASSERT_EQ(o.state, 5) << o.error;
        EXPECT_TRUE(StartsWithSequenceHeader(out));
        const size_t pictures = PictureHashes(out).size();
        EXPECT_EQ(GstPictureCount(out), static_cast<long>(pictures)) << "pictures GStreamer decodes";
        if (row.exact) {
            EXPECT_EQ(pictures, 50u) << "pictures the ffmpeg program decodes";
        }
    }
}

} // namespace LosslessJobTest
