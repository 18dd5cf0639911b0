// Damaged times wherever they lie in a file, against whole twins of every
// writer: what opening a file answers (the import and every job's source
// alike). A damaged file is refused at once as damaged times naming the
// file and the times, before any job reads it; a whole one opens with the
// length its pictures and sound have.
#include "../SolvaneTestMedia.h"
#include "../../../DamagedTimes.h"
#include "../../../ProbeOutput.h"

#include "CBaseException.h"
#include "Failure.h"

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace SolvaneTest;
using namespace DamagedTimes;

namespace {

std::string Ff()
{
    return "cd '" + Media::Get().Dir() + "' && ffmpeg -nostdin -v error -y ";
}

std::string Gst()
{
    return "cd '" + Media::Get().Dir() + "' && gst-launch-1.0 -q ";
}

// Pictures (MPEG-2 with B-pictures, 25 a second) and MP2 sound, `seconds`
// long, in a transport or program stream.
std::string MpegStream(int seconds, const std::string& more)
{
    const std::string s = std::to_string(seconds);
    return Ff() + "-f lavfi -i testsrc2=size=160x120:rate=25:duration=" + s + " -f lavfi -i sine=duration=" + s +
           " -c:v mpeg2video -bf 2 -g 25 -c:a mp2 " + more;
}

// Six seconds from GStreamer's muxer `mux` (x264 with B-pictures, AAC).
std::string GstSix(const std::string& mux, const std::string& name)
{
    return Gst() +
           "videotestsrc num-buffers=150 ! video/x-raw,width=160,height=120,framerate=25/1 ! "
           "x264enc speed-preset=ultrafast bframes=2 key-int-max=25 ! h264parse ! queue ! " +
           mux + " name=m ! filesink location=" + name +
           " audiotestsrc num-buffers=259 samplesperbuffer=1024 ! audio/x-raw,rate=44100 ! audioconvert ! "
           "avenc_aac ! aacparse ! queue ! m.";
}

struct Row
{
    std::string name;
    std::string bytes;
    // Whether the times are damaged: the open is refused.
    bool damaged;
    double length = 0; // a whole row's, in s
    // The figure a damaged row's failure names the damage by (and its value,
    // after an equals sign).
    std::string figure = "jumpsTo";
};

struct Opened
{
    bool ok = false;
    std::string message;
    double length = 0;
    // Each stream of pictures or sound: its kind and length, in s.
    std::vector<std::pair<std::string, double>> streams;
};

Opened Open(Moorland::IAVManager* manager, const std::string& path)
{
    Opened out;
    GetQuentaException()->Clear();
    Moorland::IAVImporter* importer = manager->CreateImporter(path.c_str());
    out.message = LastMessage();
    if (!importer)
        return out;
    out.ok = true;
    if (Moorland::MovieInfo* movie = importer->GetMovieInfoAt(0)) {
        out.length = importer->GetMovieDuration(movie->id) / 1000.0;
        for (uint32_t i = 0; i < movie->streamCount; ++i) {
            const Moorland::StreamInfo& stream = movie->streams[i];
            if (stream.type == Moorland::StreamTypeVideo || stream.type == Moorland::StreamTypeAudio)
                out.streams.emplace_back(stream.type == Moorland::StreamTypeVideo ? "pictures" : "sound",
                                         stream.duration);
        }
    }
    importer->Release();
    return out;
}

QuentaBased::Failure FailureOf(const std::string& message)
{
    QuentaBased::Failure failure;
    QuentaBased::ReadFailure(message, &failure);
    return failure;
}

size_t At(const std::string& bytes, double share)
{
    return static_cast<size_t>(static_cast<double>(bytes.size()) * share);
}

// Whether a file's times come from its index: an MP4, MOV or AVI.
bool IndexedName(const std::string& name)
{
    for (const char* end : {".mp4", ".mov", ".avi"})
        if (name.size() > 4 && name.compare(name.size() - 4, 4, end) == 0)
            return true;
    return false;
}

// A file a writer makes by `make`, and the seconds it lasts.
struct Made
{
    const char* name;
    std::string make;
    double length;
};

// Whole files of unusual shapes: stamped in stored order, and still growing.
void AddStoredOrderAndGrowingRows(std::vector<Row>& rows, const std::string& dir, const std::string& six)
{
    // GStreamer's mpeg2enc stamps its pictures in the order they are stored,
    // which mpegtsmux keeps: the B-pictures are stamped after the pictures
    // they are shown before. That is no damage: the reader times them again
    // from their headers, and the file opens whole, as the same pictures
    // through mplex, and through the ffmpeg program, stamped as they are
    // shown.
    const std::string mpeg2enc = Gst() +
                                 "videotestsrc num-buffers=150 pattern=ball ! "
                                 "video/x-raw,format=I420,width=320,height=240,framerate=25/1 ! mpeg2enc format=3 "
                                 "b-per-refframe=2 max-gop-size=12 min-gop-size=12 ! mpegvideoparse ! ";
    ASSERT_TRUE(MediaTest::Run(mpeg2enc + "mpegtsmux ! filesink location=mpeg2enc.ts > /dev/null"));
    rows.push_back({"mpeg2enc.ts", MediaTest::ReadBytes(dir + "/mpeg2enc.ts"), false, 6});
    ASSERT_TRUE(MediaTest::Run(mpeg2enc + "filesink location=mpeg2enc.m2v > /dev/null"));
    for (const Made& m : std::vector<Made>{
             {"mpeg2enc-ff.ts", Ff() + "-fflags +genpts -r 25 -i mpeg2enc.m2v -c copy mpeg2enc-ff.ts", 6},
             {"mpeg2enc-mplex.mpg",
              "cd '" + dir + "' && mplex -v 0 -f 3 -o mpeg2enc-mplex.mpg mpeg2enc.m2v > /dev/null 2>&1", 6},
         }) {
        ASSERT_TRUE(MediaTest::Run(m.make)) << m.name;
        rows.push_back({m.name, MediaTest::ReadBytes(dir + "/" + m.name), false, m.length});
    }

    // A fragmented MP4 still being written: the fragments its writer has
    // put out so far, about half.
    ASSERT_TRUE(MediaTest::Run(Ff() + six + "-c:v libx264 -g 25 -c:a aac -movflags frag_keyframe+empty_moov frag.mp4"));
    const std::string fragmented = MediaTest::ReadBytes(dir + "/frag.mp4");
    const size_t nextFragment = fragmented.rfind("moof", fragmented.size() / 2);
    ASSERT_NE(nextFragment, std::string::npos);
    rows.push_back({"growing.mp4", fragmented.substr(0, nextFragment - 4), false, 0});
}

// Opens the row's file: whole ones whole, for as long as they last; damaged
// ones refused, naming the file, at open and as a job's source.
void CheckRow(Moorland::IAVManager* manager, const std::string& dir, const Row& row)
{
    SCOPED_TRACE(row.name);
    const std::string path = dir + "/table-" + row.name;
    ASSERT_TRUE(MediaTest::WriteBytes(path, row.bytes));
    const Opened opened = Open(manager, path);
    if (!row.damaged) {
        EXPECT_TRUE(opened.ok) << opened.message;
        if (opened.ok && row.length > 0) {
            EXPECT_NEAR(opened.length, row.length, 0.15);
            for (const auto& stream : opened.streams)
                EXPECT_NEAR(stream.second, row.length, 0.15) << "the " << stream.first;
        }
        // An index's streams last as ffprobe measures them, to within a
        // picture or a frame of sound, and the damaged index's as its
        // pictures.
        if (opened.ok && row.length > 0 && IndexedName(row.name)) {
            for (const auto& stream : opened.streams) {
                const bool pictures = stream.first == "pictures";
                const std::string probed = MediaTest::Probe(path, pictures ? "v" : "a", "stream=duration")["duration"];
                const double expected =
                    row.name == "last-picture-lasts-1118-s.mp4" ? row.length : std::atof(probed.c_str());
                EXPECT_NEAR(stream.second, expected, pictures ? 0.041 : 0.027)
                    << "the " << stream.first << ", ffprobe: " << probed;
            }
        }
        if (opened.ok && row.length == 0) {
            EXPECT_GT(opened.length, 0.5);
            EXPECT_LT(opened.length, 6.0);
        }
        std::remove(path.c_str());
        return;
    }
    EXPECT_FALSE(opened.ok) << "opened as " << opened.length << " s";
    if (opened.ok) {
        std::remove(path.c_str());
        return;
    }
    const QuentaBased::Failure failure = FailureOf(opened.message);
    EXPECT_EQ(failure.kind, FailureKind::SourceTimesDamaged) << opened.message;
    EXPECT_EQ(failure.Figure("file"), path) << opened.message;
    const size_t is = row.figure.find('=');
    if (is == std::string::npos) {
        EXPECT_TRUE(failure.Has(row.figure)) << opened.message;
    } else {
        EXPECT_EQ(failure.Figure(row.figure.substr(0, is)), row.figure.substr(is + 1)) << opened.message;
    }
    // A job's source is refused alike, before anything is read of it.
    GetQuentaException()->Clear();
    EXPECT_EQ(manager->CreateSourceFromAddress(path.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(LastFailure().kind, FailureKind::SourceTimesDamaged) << LastMessage();
    std::remove(path.c_str());
}

// The rows of transport streams whose times are damaged, from `sixty` (60 s)
// and `wrap` (60 s, its clock running over 30 s in).
void AddDamagedTsRows(std::vector<Row>& rows, const std::string& sixty, const std::string& wrap)
{
    auto damaged = [&](const char* name, std::string bytes, const std::function<int(std::string&)>& damage) {
        ASSERT_GT(damage(bytes), 0) << name << ": the damage could not be made";
        rows.push_back({name, bytes, true});
    };
    // The stream is looked at in 32 places, seven times each: 0.4 s of
    // times 971 s off between two of them, and 1 s of them 940 s off at the
    // end, within its last 1/32.
    const double place = 1.0 / 32;
    damaged("stretch-between-places.ts", sixty,
            [&](std::string& b) { return ShiftTsTimes(b, At(b, 10.3 * place), At(b, 10.3 * place + 0.4 / 60), 971); });
    damaged("stretch-at-the-end.ts", sixty,
            [&](std::string& b) { return ShiftTsTimes(b, At(b, 59.0 / 60), b.size(), 940); });
    damaged("steps-back.ts", sixty, [&](std::string& b) { return ShiftTsTimes(b, At(b, 0.5), b.size(), -0.8); });
    // Steps back of less than a few pictures' reordering, and pictures a
    // few at a time astray, each decoded at the time it is shown astray.
    damaged("steps-back-0.1.ts", sixty, [&](std::string& b) { return ShiftTsTimes(b, At(b, 0.5), b.size(), -0.1); });
    damaged("steps-back-0.25.ts", sixty, [&](std::string& b) { return ShiftTsTimes(b, At(b, 0.5), b.size(), -0.25); });
    for (const int pictures : {2, 3, 40}) {
        damaged(pictures == 40  ? "forty-pictures-astray.ts"
                : pictures == 3 ? "three-pictures-astray.ts"
                                : "two-pictures-astray.ts",
                sixty, [&](std::string& b) {
                    int moved = 0;
                    for (int nth = 700; nth < 700 + pictures; ++nth)
                        moved += StrayTsTime(b, nth, 1000, true) ? 1 : 0;
                    return moved == pictures ? moved : 0;
                });
    }
    damaged("steps-forward-and-back.ts", sixty,
            [&](std::string& b) { return ShiftTsTimes(b, At(b, 0.2), At(b, 0.7), 20); });
    // Where the clock runs over: a stretch before it stamped past it, and
    // one after it with its top bit lost.
    damaged("flips-at-the-wrap.ts", wrap,
            [&](std::string& b) { return ShiftTsTimes(b, At(b, 29.5 / 60), At(b, 29.9 / 60), 1.0); });
    damaged("top-bit-lost.ts", wrap, [&](std::string& b) {
        return ShiftTsTimes(b, At(b, 30.2 / 60), At(b, 30.6 / 60), -static_cast<double>(int64_t(1) << 32) / 90000);
    });
}

} // namespace

TEST(DamagedTimesTable, DamageAnywhereIsRefusedAtOpenAndWholeFilesOfEveryWriterOpenWhole)
{
    SOLVANE_REQUIRE_MEDIA();
    const std::string dir = Media::Get().Dir();
    // The 33-bit clock runs over 30 s into this one.
    const std::string wrapAt = std::to_string((int64_t(1) << 33) / 90000.0 - 30);
    ASSERT_TRUE(MediaTest::Run(MpegStream(60, "sixty.ts")));
    ASSERT_TRUE(MediaTest::Run(MpegStream(60, "-output_ts_offset " + wrapAt + " wrap.ts")));
    ASSERT_TRUE(MediaTest::Run(MpegStream(6, "first.mpg")));
    ASSERT_TRUE(MediaTest::Run(MpegStream(6, "-output_ts_offset 1000 second.mpg")));
    ASSERT_TRUE(MediaTest::Run(MpegStream(12, "twelve.mpg")));
    const std::string sixty = MediaTest::ReadBytes(dir + "/sixty.ts");
    const std::string wrap = MediaTest::ReadBytes(dir + "/wrap.ts");
    const std::string first = MediaTest::ReadBytes(dir + "/first.mpg");
    const std::string second = MediaTest::ReadBytes(dir + "/second.mpg");
    ASSERT_GT(sixty.size(), 1000000u);

    std::vector<Row> rows;
    ASSERT_NO_FATAL_FAILURE(AddDamagedTsRows(rows, sixty, wrap));
    // Two recordings joined, the second on a clock 1,000 s later or earlier.
    rows.push_back({"joined-forward.mpg", first + second, true});
    rows.push_back({"joined-back.mpg", second + first, true});

    // Whole twins: the same shapes from every writer at hand, and the
    // shapes whole files take that look like damage (a clock that runs
    // over, one picture shown out of its place, pictures decoded before
    // they are shown, sound only, a file still being written).
    rows.push_back({"sixty.ts", sixty, false, 60});
    rows.push_back({"wrap.ts", wrap, false, 60});
    rows.push_back({"twelve.mpg", MediaTest::ReadBytes(dir + "/twelve.mpg"), false, 12});
    std::string straying = sixty;
    ASSERT_TRUE(StrayTsTime(straying, 700, 20));
    rows.push_back({"one-picture-shown-astray.ts", straying, false, 60});
    const std::string six = "-f lavfi -i testsrc2=size=160x120:rate=25:duration=6 -f lavfi -i sine=duration=6 ";
    std::vector<Made> made = {
        {"ff.mkv", Ff() + six + "-c:v libx264 -preset ultrafast -bf 3 -c:a aac ff.mkv", 6},
        {"ff.mp4", Ff() + six + "-c:v libx264 -preset ultrafast -bf 3 -c:a aac ff.mp4", 6},
        {"ff.avi", Ff() + six + "-c:v mpeg4 -bf 2 -c:a libmp3lame ff.avi", 6},
        {"ff.flv", Ff() + six + "-c:v libx264 -preset ultrafast -bf 3 -c:a aac -ar 44100 ff.flv", 6},
        {"sound.ts", Ff() + six + "-map 1 -c:a mp2 sound.ts", 6},
        {"gst.ts", GstSix("mpegtsmux", "gst.ts"), 6},
        {"gst.mkv", GstSix("matroskamux", "gst.mkv"), 6},
        {"gst.flv", GstSix("flvmux", "gst.flv"), 6},
        {"gst.mp4", GstSix("mp4mux", "gst.mp4"), 6},
        {"gst.mov", GstSix("qtmux", "gst.mov"), 6},
        {"faststart.mp4",
         Ff() + six + "-c:v libx264 -preset ultrafast -bf 3 -c:a aac -movflags faststart faststart.mp4", 6},
        {"fragments.mp4",
         Ff() + six + "-c:v libx264 -preset ultrafast -g 25 -c:a aac -movflags frag_keyframe+empty_moov fragments.mp4",
         6},
        {"pcm.mov", Ff() + six + "-c:v libx264 -preset ultrafast -bf 2 -c:a pcm_s16le pcm.mov", 6},
        {"mkvmerge.mkv", "cd '" + dir + "' && mkvmerge -q -o mkvmerge.mkv ff.mkv", 6},
    };
    if (MediaTest::Run("command -v mencoder >/dev/null"))
        made.push_back({"mencoder.avi",
                        Ff() + six +
                            "-map 0 -pix_fmt yuv420p six.y4m -map 1 -c:a pcm_s16le six.wav && "
                            "mencoder -really-quiet six.y4m -audiofile six.wav -ovc xvid "
                            "-xvidencopts bitrate=400:max_key_interval=25 -oac mp3lame -o "
                            "mencoder.avi >/dev/null 2>&1",
                        6});
    for (const Made& m : made) {
        ASSERT_TRUE(MediaTest::Run(m.make)) << m.name;
        rows.push_back({m.name, MediaTest::ReadBytes(dir + "/" + m.name), false, m.length});
    }
    // A header that states a shorter length than the data holds: the file
    // and each stream last the span of their packets.
    std::string saidShort = MediaTest::ReadBytes(dir + "/ff.mkv");
    ASSERT_GE(MatroskaLengthsSaid(saidShort, 6, 3), 3) << "the segment's and the streams' lengths";
    rows.push_back({"header-says-3-s.mkv", saidShort, false, 6});
    // An MP4 whose sample-to-chunk table says its chunks hold other numbers
    // of samples than were written there, and one whose sample sizes are
    // all lost: FFmpeg reads most pictures from the bytes of others, or none.
    const std::string mp4 = MediaTest::ReadBytes(dir + "/ff.mp4");
    auto damagedIndex = [&](const char* name, const std::function<bool(std::string&)>& damage, const char* figure) {
        std::string bytes = mp4;
        ASSERT_TRUE(damage(bytes)) << name << ": the damage could not be made";
        rows.push_back({name, bytes, true, 0, figure});
    };
    damagedIndex(
        "chunks-hold-more.mp4", [](std::string& b) { return InconsistentSampleToChunk(b, 0, 3); }, "index");
    damagedIndex(
        "chunks-hold-fewer.mp4", [](std::string& b) { return InconsistentSampleToChunk(b, 0, -1); }, "index");
    damagedIndex(
        "sound-chunks-hold-more.mp4", [](std::string& b) { return InconsistentSampleToChunk(b, 1, 3); }, "index");
    damagedIndex(
        "chunk-run-moved.mp4", [](std::string& b) { return InconsistentSampleToChunk(b, 0, 0, true); }, "index");
    damagedIndex(
        "no-sample-sizes.mp4", [](std::string& b) { return ZeroSampleSizes(b, 0); }, "index");
    // An MP4 whose time-to-sample table makes its last picture last 1,118 s
    // (the header's lengths say so too): the pictures last what they hold,
    // 150 at 25 a second, and so does the file.
    std::string lasting = mp4;
    ASSERT_TRUE(LastSampleLasts(lasting, 1118));
    rows.push_back({"last-picture-lasts-1118-s.mp4", lasting, false, 6});
    // B-pictures muxed without their showing times, and whole files that
    // need none: pictures shown as they are decoded.
    damagedIndex(
        "b-pictures-without-offsets.mp4", [](std::string& b) { return ShowingTimesLost(b); }, "index=NoShowingTimes");
    for (const Made& m : std::vector<Made>{
             {"no-b-pictures.mp4", Ff() + six + "-c:v libx264 -preset ultrafast -bf 0 -c:a aac no-b-pictures.mp4", 6},
             {"baseline.mp4", Ff() + six + "-c:v libx264 -profile:v baseline -c:a aac baseline.mp4", 6},
             {"hevc-no-b-pictures.mp4",
              Ff() + six +
                  "-c:v libx265 -x265-params log-level=none:bframes=0 -tag:v hvc1 -c:a aac hevc-no-b-pictures.mp4",
              6},
             {"mpeg4-no-b-pictures.mov", Ff() + six + "-c:v mpeg4 -bf 0 -c:a aac mpeg4-no-b-pictures.mov", 6},
         }) {
        ASSERT_TRUE(MediaTest::Run(m.make)) << m.name;
        std::string bytes = MediaTest::ReadBytes(dir + "/" + m.name);
        ASSERT_FALSE(ShowingTimesLost(bytes)) << m.name << " states showing times of its own";
        rows.push_back({m.name, bytes, false, m.length});
    }

    ASSERT_NO_FATAL_FAILURE(AddStoredOrderAndGrowingRows(rows, dir, six));

    ManagerHolder manager;
    for (const Row& row : rows)
        CheckRow(manager.manager, dir, row);
}

// A header that states a longer length than the data holds (a recorder that
// noted the length it meant to record, a length copied from another file)
// states no more than a hint: data whole to the file's last byte is the
// whole file, which opens as long as its pictures and sound last, as a
// player plays it. Cut twins of the same files, inside their last tag or
// block or at 60 %, are refused as cut, naming the file, where the data
// ends and what the header stated.
TEST(DamagedTimesTable, AStatedLengthIsAHintAgainstWholeDataAndCutTwinsAreRefused)
{
    SOLVANE_REQUIRE_MEDIA();
    const std::string dir = Media::Get().Dir();
    const std::string six = "-f lavfi -i testsrc2=size=160x120:rate=25:duration=6 -f lavfi -i sine=duration=6 ";
    struct Writer
    {
        Made made;
        std::function<bool(std::string&)> states12;
        bool cutInLastPacket; // the file ends with its last packet
    };
    const auto flv = [](std::string& b) { return FlvLengthSaid(b, 12); };
    const auto mkv = [](std::string& b) { return MatroskaLengthsSaid(b, 6, 12) > 0; };
    const Writer writers[] = {
        {{"stated-ff.flv", Ff() + six + "-c:v libx264 -preset ultrafast -bf 3 -c:a aac -ar 44100 stated-ff.flv", 6},
         flv,
         true},
        {{"stated-gst.flv", GstSix("flvmux", "stated-gst.flv"), 6}, flv, true},
        {{"stated-ff.mkv", Ff() + six + "-c:v libx264 -preset ultrafast -bf 3 -c:a aac stated-ff.mkv", 6}, mkv, false},
    };
    ManagerHolder manager;
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.made.name);
        ASSERT_TRUE(MediaTest::Run(w.made.make));
        std::string says12 = MediaTest::ReadBytes(dir + "/" + w.made.name);
        ASSERT_TRUE(w.states12(says12)) << "the stated length could not be written";
        ASSERT_TRUE(MediaTest::WriteBytes(dir + "/says12-" + w.made.name, says12));
        ASSERT_NEAR(
            std::atof(MediaTest::Probe(dir + "/says12-" + w.made.name, "v", "format=duration")["duration"].c_str()), 12,
            0.1)
            << "the ffmpeg program reads the stated length";
        CheckRow(manager.manager, dir, {std::string("says-12-s-") + w.made.name, says12, false, w.made.length});
        struct Cut
        {
            const char* name;
            size_t keep;
            double reached; // about where the data ends, s
        };
        std::vector<Cut> cuts = {{"cut-at-60-percent-", At(says12, 0.6), 0.6 * w.made.length}};
        if (w.cutInLastPacket)
            cuts.push_back({"cut-inside-its-last-tag-", says12.size() - 5, w.made.length});
        for (const Cut& c : cuts) {
            SCOPED_TRACE(c.name);
            const std::string path = dir + "/" + c.name + w.made.name;
            ASSERT_TRUE(MediaTest::WriteBytes(path, says12.substr(0, c.keep)));
            const Opened opened = Open(manager.manager, path);
            EXPECT_FALSE(opened.ok) << "a cut file opened as " << opened.length << " s";
            const QuentaBased::Failure failure = FailureOf(opened.message);
            EXPECT_EQ(failure.kind, FailureKind::SourceCut) << opened.message;
            EXPECT_EQ(failure.Figure("file"), path) << opened.message;
            EXPECT_NEAR(std::atof(failure.Figure("reached").c_str()), c.reached, 0.6) << opened.message;
            EXPECT_NEAR(std::atof(failure.Figure("stated").c_str()), 12, 0.1) << opened.message;
            std::remove(path.c_str());
        }
    }
}
