// Lossless cuts where the pictures make them hard: transport streams
// without an index, open groups whose leading pictures refer to the group
// before, interlaced sources. Each row is a timeline clip trimmed to a range
// of pictures, converted by an output task through the real engine and
// convworker, cut exactly (x265's open groups at key pictures too), and its
// output decoded by the ffmpeg program and by GStreamer with a decoder not
// from FFmpeg: both must give every picture of the range, each showing the
// source's picture of its place. Where a row says so VLC decodes the output
// as a third decoder and must give the ffmpeg program's pictures; an exact
// cut into MP4 must leave the rate the ffmpeg program reads of its times
// the source's.

#include "../../../FixtureCache.h"
#include "../../../GstRead.h"
#include "../../../MediaTestFolder.h"
#include "../../../PictureHashes.h"
#include "../../../src/OutputTask/OutputTaskJobs.h"
#include "../../../src/OutputTask/ShippedProfiles.h"
#include "../../../ProbeOutput.h"
#include "../../../VlcRead.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "Basilvo/Basilvo.h"
#include "ConvertTaskInfo2.h"
#include "IAVConverter.h"
#include "IProfile.h"
#include "OutputTask/cmmoutputtask.h"
#include "ProjectData/cdcmediasrcmgr.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/csourcedata.h"
#include "ProjectData/ctimelineitem.h"

#include <QCoreApplication>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using namespace Fablecut;

using namespace OutputTaskTest;

namespace {

const std::string kBin = FABLECUT_BIN_DIR;
const int kRate = 25; // every source's pictures a second

// How GStreamer reads a source's pictures without FFmpeg's decoders.
struct GstReader
{
    const char* demuxer;
    const char* decoder; // null: no such decoder reads these pictures
};

GstReader ReaderFor(const std::string& path, const std::string& codec, bool interlaced = false, long pictures = 0)
{
    const bool ts = path.size() > 3 &&
                    (path.compare(path.size() - 3, 3, ".ts") == 0 || path.compare(path.size() - 5, 5, ".m2ts") == 0);
    const bool mkv = path.compare(path.size() - 4, 4, ".mkv") == 0;
    const bool ps = path.compare(path.size() - 4, 4, ".mpg") == 0;
    const bool avi = path.compare(path.size() - 4, 4, ".avi") == 0;
    const char* demuxer = ts ? "tsdemux" : mkv ? "matroskademux" : ps ? "mpegpsdemux" : avi ? "avidemux" : "qtdemux";
    if (codec == "hevc")
        return {demuxer, "h265parse ! libde265dec"};
    if (codec == "mpeg2video")
        return {demuxer, "mpegvideoparse ! mpeg2dec"};
    // No decoder of MPEG-4 Part 2 here but FFmpeg's: GStreamer's own
    // demuxers and parser still read the container apart from FFmpeg.
    if (codec == "mpeg4")
        return {demuxer, "mpeg4videoparse ! avdec_mpeg4"};
    // openh264 decodes no interlaced H.264 at all (not a picture of an MBAFF
    // stream): those go through gst-libav's decoder behind GStreamer's own
    // demuxers and parser, which still read the container apart from FFmpeg.
    if (interlaced)
        return {demuxer, "h264parse ! avdec_h264"};
    // Nor a lone Main or High profile picture, whatever its sequence says
    // of reordering: not even x264's own file of one picture.
    if (pictures == 1)
        return {demuxer, "h264parse ! avdec_h264"};
    return {demuxer, "h264parse ! openh264dec"};
}

// What the ffmpeg tools decode of a file's first picture stream, asked in
// one run: its codec, how many pictures it gives, and its field structure
// ("interlaced,top field first" a picture, each kind once with how many
// pictures have it).
struct DecodedPictures
{
    std::string codec;
    long count = 0;
    std::map<std::string, long> fields;
};

DecodedPictures FfmpegPictures(const std::string& path)
{
    DecodedPictures decoded;
    MediaTest::FactsAsked asked;
    asked.streams = "v:0";
    asked.frames = true;
    const MediaTest::FileFacts facts = MediaTest::ReadFacts(path, asked);
    for (const MediaTest::FactValues& frame : facts.frames) {
        const std::string interlaced = frame.Get("interlaced_frame"), topFirst = frame.Get("top_field_first");
        const std::string kind = interlaced + (topFirst.empty() ? "" : "," + topFirst);
        if (!kind.empty())
            ++decoded.fields[kind];
    }
    if (!facts.streams.empty()) {
        decoded.codec = facts.streams.front().values.Get("codec_name");
        decoded.count = std::atol(facts.streams.front().values.Get("nb_read_frames").c_str());
    }
    return decoded;
}

long GstPictures(const std::string& path, const GstReader& reader)
{
    MediaTest::GstRequest request;
    request.path = path;
    request.demuxer = reader.demuxer;
    // The pictures' times alone: a camcorder's 1080i output would keep
    // hundreds of megabytes of pictures no check looks at.
    request.branches = {{"video", reader.decoder, false}};
    const MediaTest::GstReading read = MediaTest::GstRead(request);
    EXPECT_TRUE(read.ok) << path << ": " << read.error;
    return read.ok ? static_cast<long>(read.streams[0].times.size()) : -1;
}

// The smallest PSNR of the output's pictures against the source's pictures
// [from, from + count): each output picture must be the source's of its place.
double LeastPsnr(const std::string& source, long from, long count, const std::string& out, bool byTime = false)
{
    std::string range = "start_frame=" + std::to_string(from) + ":end_frame=" + std::to_string(from + count);
    if (byTime) {
        const double start = MediaTest::ReadFacts(source).format.Number("start_time");
        range = "start=" + std::to_string(start + (from - 0.5) / kRate) +
                ":end=" + std::to_string(start + (from + count - 0.5) / kRate);
    }
    const std::string log =
        MediaTest::Capture("ffmpeg -nostdin -i '" + source + "' -i '" + out + "' -filter_complex \"[0:v]trim=" + range +
                           ",setpts=PTS-STARTPTS[a];[1:v]setpts=PTS-STARTPTS[b];[a][b]psnr\" -f "
                           "null - 2>&1 | grep -o 'min:[0-9.inf]*'");
    if (log.compare(0, 4, "min:") != 0)
        return 0;
    return log.compare(4, 3, "inf") == 0 ? 100 : std::atof(log.c_str() + 4);
}

// The rate the ffmpeg tools read of a file's first picture stream from its
// times (r_frame_rate): the ffmpeg program shows each picture of an MP4 for
// that long.
std::string GuessedRate(const std::string& path)
{
    const MediaTest::FileFacts facts = MediaTest::ReadFacts(path);
    const MediaTest::StreamFacts* pictures = facts.Stream("video");
    return pictures ? pictures->values.Get("r_frame_rate") : "";
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Where the picture of a file's last picture packet, the one decoded last,
// is shown among its pictures (SIZE_MAX: it has none).
size_t LastDecodedPicture(const std::string& path)
{
    std::istringstream lines(MediaTest::PacketRows(path, "v:0", {"pts"}));
    std::vector<long long> shown;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line != "N/A")
            shown.push_back(std::atoll(line.c_str()));
    }
    if (shown.empty())
        return SIZE_MAX;
    const long long last = shown.back();
    std::sort(shown.begin(), shown.end());
    return static_cast<size_t>(std::lower_bound(shown.begin(), shown.end(), last) - shown.begin());
}

// Checks that VLC decodes the pictures of `out` (width x height) that the
// ffmpeg program does, in its order. In a transport stream VLC may leave
// out the picture it decodes last, which it does with the ffmpeg program's
// own copy of the same pictures into a transport stream too: that picture
// alone may be missing, and only where that copy misses it in VLC as well.
void ExpectVlcPictures(const std::string& out)
{
    const MediaTest::FileFacts facts = MediaTest::ReadFacts(out);
    const MediaTest::StreamFacts* pictures = facts.Stream("video");
    const int width = pictures ? std::atoi(pictures->values.Get("width").c_str()) : 0;
    const int height = pictures ? std::atoi(pictures->values.Get("height").c_str()) : 0;
    const std::vector<std::string> vlc = MediaTest::VlcPictureHashes(out, width, height, out + ".vlc.yuv");
    const std::vector<std::string> ffmpeg = MediaTest::PictureHashes(out);
    if (vlc == ffmpeg || !(EndsWith(out, ".ts") || EndsWith(out, ".m2ts")) || vlc.size() + 1 != ffmpeg.size()) {
        EXPECT_EQ(vlc, ffmpeg) << "the pictures VLC decodes, in its order";
        return;
    }
    const std::string copy = out + ".copy.ts";
    ASSERT_TRUE(
        MediaTest::Run("ffmpeg -nostdin -v error -y -i '" + out + "' -map 0:v:0 -c copy -f mpegts '" + copy + "'"));
    const std::vector<std::string> copied = MediaTest::VlcPictureHashes(copy, width, height, copy + ".vlc.yuv");
    std::remove(copy.c_str());
    EXPECT_EQ(copied, vlc) << "VLC leaves the same picture out of the ffmpeg program's copy";
    std::vector<std::string> without = ffmpeg;
    const size_t last = LastDecodedPicture(out);
    if (last < without.size())
        without.erase(without.begin() + static_cast<std::ptrdiff_t>(last));
    EXPECT_EQ(vlc, without) << "the pictures VLC decodes, in its order, but the one it decodes last";
}

struct Row
{
    const char* source;
    long in;  // the first picture of the range
    long out; // the picture after the range
    int profile;
    const char* what; // the shape the row tries
    // An interlaced source's field structure, as ffprobe tells it a picture
    // ("1,1" top field first, "1,0" bottom first); null: progressive.
    const char* fields = nullptr;
    // The copy restarts at an open group whose pictures unmark references
    // the cut left out.
    bool leftOutMarked = false;
    // The source's pictures show a picture after their place in the
    // stream (B-pictures in AVI, which stores no showing times): the range
    // is the pictures whose times lie in it.
    bool byTime = false;
    // Cut at key pictures instead of exactly: the output starts at this
    // picture, the first key picture at or after the in-point (-1: exact).
    long keyFrom = -1;
    // The trims are the pictures' own start times, as a paused player
    // reports them (in seconds, whose thousandfold may fall a hair short of
    // the whole millisecond), instead of a millisecond inside their spans.
    bool atPictureStarts = false;
    // The file whose pictures the output's are compared with, where not the
    // source (whose times no decoder places right): null the source.
    const char* reference = nullptr;
    // VLC decodes the output too: the same pictures as the ffmpeg program.
    bool vlc = false;
};

class LosslessCutPoints : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder.reset(new MediaTest::Folder("lossless-cutpoints", nullptr, "FABLECUT_KEEP_CUTPOINTS"));
        const std::string dir = "cd '" + s_folder->Dir() + "' && ";
        const std::string ff = s_folder->FFmpeg();
        const std::string y4m = ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=8 "
                                     "-pix_fmt yuv420p -f yuv4mpegpipe - | ";
        const std::string y4mInterlaced = ff + "-f lavfi -i testsrc2=size=720x576:rate=25:duration=6 "
                                               "-vf setfield=tff -pix_fmt yuv420p -f yuv4mpegpipe - | ";
        const std::string y4mBottomFirst = ff + "-f lavfi -i testsrc2=size=720x576:rate=25:duration=6 "
                                                "-vf setfield=bff -pix_fmt yuv420p -f yuv4mpegpipe - | ";
        const std::string group = "--keyint 49 --min-keyint 49 --no-scenecut --fps 25 ";
        s_ok = !s_folder->Dir().empty() &&
               MediaTest::MakeSharedSources("lossless-cutpoints", s_folder->Dir(), [&](const std::string&) {
                   return
                       // A transport stream of groups of 49 pictures with B-pictures,
                       // from the ffmpeg program and from GStreamer.
                       MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=8 -c:v libx264 "
                                           "-preset ultrafast -g 49 -keyint_min 49 -sc_threshold 0 -bf 2 "
                                           "-pix_fmt yuv420p gop49.ts") &&
                       MediaTest::Run(
                           dir + "gst-launch-1.0 -q videotestsrc num-buffers=200 pattern=ball ! "
                                 "video/x-raw,format=I420,width=320,height=240,framerate=25/1 ! x264enc key-int-max=49 "
                                 "bframes=2 speed-preset=ultrafast ! h264parse ! mpegtsmux ! "
                                 "filesink location=gst49.ts > /dev/null") &&
                       // HEVC in open groups, CRA key pictures with leading (RASL)
                       // pictures, from the x265 program through mkvmerge.
                       MediaTest::Run(y4m + "x265 --log-level error " + group +
                                      "--bframes 4 --y4m - -o cra.hevc 2>/dev/null && mkvmerge -q -o cra.mkv "
                                      "--default-duration 0:25fps cra.hevc") &&
                       // Interlaced sources: MBAFF H.264 from x264 through mkvmerge,
                       // and MPEG-2 in a transport stream.
                       MediaTest::Run(y4mInterlaced + "x264 --quiet --tff --bframes 2 " + group +
                                      "--demuxer y4m -o tff.264 - && mkvmerge -q -o tff264.mkv "
                                      "--default-duration 0:25fps tff.264") &&
                       MediaTest::Run(y4mBottomFirst + "x264 --quiet --bff --bframes 2 " + group +
                                      "--demuxer y4m -o bff.264 - && mkvmerge -q -o bff264.mkv "
                                      "--default-duration 0:25fps bff.264") &&
                       MediaTest::Run(
                           y4mInterlaced + "x264 --quiet --tff --open-gop --bframes 3 --b-pyramid normal " + group +
                           "--demuxer y4m -o opentff.264 - 2>/dev/null && mkvmerge -q -o opentff.mkv opentff.264") &&
                       MediaTest::Run(
                           dir +
                           "gst-launch-1.0 -q videotestsrc num-buffers=150 pattern=ball ! video/x-raw,format=I420,"
                           "width=720,height=576,framerate=25/1,interlace-mode=interleaved,"
                           "field-order=top-field-first ! x264enc interlaced=true key-int-max=49 bframes=2 "
                           "speed-preset=ultrafast ! h264parse ! mpegtsmux ! filesink location=gstil.ts > /dev/null") &&
                       // Interlaced H.264 from the ffmpeg program in MP4, and as a
                       // camcorder writes 1080i: M2TS with AC-3 sound.
                       MediaTest::Run(ff + "-f lavfi -i testsrc2=size=720x576:rate=25:duration=6 -vf setfield=tff "
                                           "-c:v libx264 -preset ultrafast -flags +ilme+ildct -top 1 -g 49 -bf 2 "
                                           "-pix_fmt yuv420p ffil.mp4") &&
                       MediaTest::Run(ff +
                                      "-f lavfi -i testsrc2=size=1920x1080:rate=25:duration=4 -f lavfi -i sine=d=4 "
                                      "-vf setfield=tff -c:v libx264 -preset ultrafast -flags +ilme+ildct -top 1 -g 25 "
                                      "-bf 2 -pix_fmt yuv420p -c:a ac3 -mpegts_m2ts_mode 1 cam.m2ts") &&
                       MediaTest::Run(ff + "-f lavfi -i testsrc2=size=720x576:rate=25:duration=6 -vf setfield=tff "
                                           "-c:v mpeg2video -flags +ildct+ilme -top 1 -g 15 -bf 2 -q:v 3 tffm2.ts");
               });
        // MPEG-2 in open groups of 15 with B-pictures from the ffmpeg
        // program, and from mpeg2enc through mplex with one sequence header
        // at the start of the stream only.
        s_mpeg2Ok =
            s_ok && MediaTest::MakeSharedSources("lossless-cutpoints-mpeg2", s_folder->Dir(), [&](const std::string&) {
                return MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=6 -c:v mpeg2video -g 15 "
                                           "-bf 2 -q:v 3 m2.ts") &&
                       MediaTest::Run(y4m + "mpeg2enc -f 3 -b 2000 -g 12 -G 12 -o '" + s_folder->Dir() +
                                      "/one-header.m2v' >/dev/null 2>&1") &&
                       MediaTest::Run(dir + "mplex -v 0 -f 3 -o one-header.mpg one-header.m2v >/dev/null 2>&1") &&
                       // A recording whose clock wraps round 0.7 s after its start (its
                       // times run up to 2^33 ticks and on from 0).
                       MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=6 -f lavfi -i "
                                           "sine=d=6 -c:v mpeg2video -g 12 -bf 2 -q:v 3 -c:a mp2 -muxdelay 0 "
                                           "-muxpreload 0 -avoid_negative_ts disabled m2zero.ts") &&
                       MediaTest::Run(ff + "-i m2zero.ts -c copy -f mpegts -mpegts_copyts 1 -output_ts_offset "
                                           "95443 m2wrap.ts");
            });
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    // HEVC as a phone writes it: 12 s from x265 in open groups of 50
    // (clean random access key pictures, each led by pictures shown before
    // it that refer to the group before), three B-pictures, with AAC, in MOV.
    static bool MakeOpenHevc()
    {
        static const bool made = [] {
            const std::string ff = s_folder->FFmpeg();
            return MediaTest::MakeSharedSources("lossless-cutpoints-x265", s_folder->Dir(), [&](const std::string&) {
                return MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=12 -f lavfi -i "
                                           "sine=duration=12 -c:v libx265 -preset ultrafast -x265-params "
                                           "keyint=50:min-keyint=50:open-gop=1:bframes=3:scenecut=0:log-level=error "
                                           "-tag:v hvc1 -pix_fmt yuv420p -c:a aac x265open.mov");
            });
        }();
        return made;
    }

    // MPEG-4 Part 2 in AVI as Xvid writes it: 20 s, a key picture every
    // 10 s, from the ffmpeg program with Xvid's tag and, where it is
    // installed, from mencoder with Xvid itself (B-pictures, Advanced Simple).
    static bool MakeMpeg4()
    {
        static const bool made = [] {
            const std::string ff = s_folder->FFmpeg();
            const std::string dir = "cd '" + s_folder->Dir() + "' && ";
            return MediaTest::MakeSharedSources("lossless-cutpoints-mpeg4", s_folder->Dir(), [&](const std::string&) {
                return MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=20 -f lavfi -i "
                                           "sine=duration=20 -c:v mpeg4 -vtag XVID -g 250 -q:v 4 -c:a pcm_s16le "
                                           "ffxvid.avi") &&
                       (!Mencoder() ||
                        (MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=20 "
                                             "-pix_fmt yuv420p pictures.y4m") &&
                         MediaTest::Run(dir + "mencoder -really-quiet pictures.y4m -ovc xvid -xvidencopts "
                                              "bitrate=800:max_key_interval=250 -nosound -o mencoder.avi "
                                              ">/dev/null 2>&1; s=$?; rm -f pictures.y4m; exit $s")));
            });
        }();
        return made;
    }
    static bool Mencoder() { return MediaTest::Run("command -v mencoder >/dev/null"); }

    // MPEG-2 in groups of 15 with two B-pictures, as VLC's transport stream
    // writer writes an elementary stream: the times it stamps run in stored
    // order, not in showing order. Beside it the same pictures in a program
    // stream, their times in showing order (VLC's stream taken out of its
    // TS by the ffmpeg program and put in a PS by mplex).
    static bool MakeVlcMpeg2()
    {
        static const bool made = [] {
            const std::string ff = s_folder->FFmpeg();
            const std::string es = s_folder->Path("vlcsrc.m2v"), ts = s_folder->Path("vlc.ts");
            const std::string vlcEs = s_folder->Path("vlc.m2v");
            return MediaTest::MakeSharedSources("lossless-cutpoints-vlc", s_folder->Dir(),
                                                [&](const std::string&) {
                                                    return MediaTest::Run(
                                                        ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=8 "
                                                             "-c:v mpeg2video -g 15 -bf 2 -q:v 3 -f mpeg2video "
                                                             "vlcsrc.m2v");
                                                }) &&
                   MediaTest::MakeRecipeFile("cvlc <source> --sout '#std{access=file,mux=ts,dst=<output>.ts}'", {es},
                                             ts, [&] { return MediaTest::VlcWriteTs(es, ts); }) &&
                   MediaTest::FFmpegOnce("", ts, "-map 0:v -c copy -f mpeg2video", vlcEs) &&
                   MediaTest::MakeRecipeFile(
                       "mplex -v 0 -f 3 -r 10000 -o <output>.mpg <source>", {vlcEs}, s_folder->Path("vlcps.mpg"), [&] {
                           return MediaTest::Run("mplex -v 0 -f 3 -r 10000 -o '" + s_folder->Path("vlcps.mpg") + "' '" +
                                                 vlcEs + "' >/dev/null 2>&1");
                       });
        }();
        return made;
    }

    // 20 s from the x264 program in closed groups of 50 with its own
    // B-pictures (three, as a pyramid) through mkvmerge and in a QuickTime
    // movie, and MPEG-2 in open groups of 25 with two B-pictures in a
    // program stream.
    static bool MakeGroupsOf50()
    {
        static const bool made = [] {
            const std::string ff = s_folder->FFmpeg();
            return MediaTest::MakeSharedSources("lossless-cutpoints-keys", s_folder->Dir(), [&](const std::string&) {
                return MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=20 -pix_fmt yuv420p "
                                           "-f yuv4mpegpipe - | x264 --quiet --keyint 50 --min-keyint 50 "
                                           "--no-scenecut --demuxer y4m -o k264.264 - && mkvmerge -q -o k264.mkv "
                                           "--default-duration 0:25fps k264.264") &&
                       MediaTest::Run(ff + "-i k264.mkv -c copy k264.mov") &&
                       MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=8 -c:v mpeg2video "
                                           "-g 25 -bf 2 -q:v 3 m2g25.mpg");
            });
        }();
        return made;
    }

    static std::unique_ptr<MediaTest::Folder> s_folder;
    static bool s_ok, s_mpeg2Ok;
};

std::unique_ptr<MediaTest::Folder> LosslessCutPoints::s_folder;
bool LosslessCutPoints::s_ok = false;
bool LosslessCutPoints::s_mpeg2Ok = false;

QCoreApplication* App(const std::string& home)
{
    static int argc = 1;
    static char name[] = "test_LosslessCutPoints";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [&] {
        setenv("HOME", home.c_str(), 1);
        return QCoreApplication::instance() ? QCoreApplication::instance() : new QCoreApplication(argc, argv);
    }();
    return app;
}

void Import(CSourceData& list, std::unique_ptr<CDCMediaSrcMgr>& importer, Moorland::IAVManager* manager,
            const MediaTest::Folder& folder, const std::vector<std::string>& names,
            std::map<std::string, CMediaSourceItem*>& clips)
{
    importer.reset(new CDCMediaSrcMgr(nullptr, manager));
    importer->SetSourceStructure(&list);
    importer->SetDefaultLibraryFile(QString::fromStdString(folder.Path("library.fml")));
    QStringList paths;
    for (const std::string& n : names)
        paths << QString::fromStdString(folder.Path(n.c_str()));
    std::vector<std::pair<std::string, std::string>> failures;
    ASSERT_TRUE(ImportFiles(*importer, paths, &failures));
    for (const auto& failure : failures)
        ADD_FAILURE() << "the library refused " << failure.first << ": " << failure.second;
    for (ISourceDataItem* item : list.GetSourceDataItems()) {
        auto* clip = dynamic_cast<CMediaSourceItem*>(item);
        ASSERT_NE(clip, nullptr);
        clips[clip->GetSrcFileFullPath().section('/', -1).toStdString()] = clip;
    }
}

struct Job : TaskJob
{
    Row row;
    std::string name;
};

void Check(const Job& job, const MediaTest::Folder& folder)
{
    SCOPED_TRACE(job.name);
    ASSERT_EQ(job.record->GetState(), 5) << JobErrorText(job.record);
    if (job.row.keyFrom < 0) {
        EXPECT_EQ(LosslessVerdictWords(job.task->GetLosslessVerdict()).toStdString(), "")
            << "an exact cut needs no notice";
    }
    const std::string out = job.task->GetTaskDstFilePath().toStdString();
    const std::string source = folder.Path(job.row.source);
    const long first = job.row.keyFrom < 0 ? job.row.in : job.row.keyFrom;
    const long wanted = job.row.out - first;
    const DecodedPictures decoded = FfmpegPictures(out);
    EXPECT_EQ(decoded.count, wanted) << "pictures the ffmpeg program decodes";
    const std::string& codec = decoded.codec;
    {
        // A cut MPEG-2 stream ends its sequence: mpeg2dec gives its last
        // pictures too, though it keeps them back in a source without an end.
        const GstReader reader = ReaderFor(out, codec, job.row.fields != nullptr, wanted);
        EXPECT_EQ(GstPictures(out, reader), wanted) << "pictures GStreamer's " << reader.decoder << " decodes";
    }
    const std::string reference = job.row.reference ? folder.Path(job.row.reference) : source;
    EXPECT_GT(LeastPsnr(reference, first, wanted, out, job.row.byTime), 40.0)
        << "each picture is the source's of its place";
    if (job.row.vlc)
        ExpectVlcPictures(out);
    // An exact cut's pictures are decoded a whole picture apart where they
    // can be, so that the rate the ffmpeg program reads of an MP4's times,
    // and shows its pictures at, is the source's.
    if (job.row.keyFrom < 0 && EndsWith(out, ".mp4")) {
        EXPECT_EQ(GuessedRate(out), GuessedRate(source)) << "the rate read of the decoding times (r_frame_rate)";
    }
    if (job.row.fields) {
        const std::map<std::string, long>& fields = decoded.fields;
        EXPECT_EQ(fields.size(), 1u) << "one field structure for the copied and the encoded pictures";
        EXPECT_EQ(fields.count(job.row.fields) ? fields.at(job.row.fields) : 0, wanted)
            << "every picture interlaced as the source's (" << job.row.fields << ")";
    }
    // x264 marks the references of interlaced pictures itself: the first P
    // picture after an open group's I picture lets go of pictures of the
    // group before, which a copy restarting at that I picture leaves out.
    // The ffmpeg program says so and goes on; every picture is checked above.
    std::istringstream said(MediaTest::DecodeToNothing({out}).WordsAndStatus());
    std::string errors;
    for (std::string line; std::getline(said, line);) {
        const bool benign = line.find("mmco: unref short failure") != std::string::npos ||
                            line.find("Last message repeated") != std::string::npos;
        if (!(job.row.leftOutMarked && benign))
            errors += line + "\n";
    }
    EXPECT_EQ(errors, "rc=0\n");
}

// Converts each row's range through the engine and convworker, two at a
// time, and checks every output.
void RunRows(const std::vector<Row>& rows, const std::vector<std::string>& sources, const std::string& prefix,
             MediaTest::Folder& folder, std::vector<std::string>* outputs = nullptr)
{
    if (access((kBin + "/convworker").c_str(), X_OK) != 0)
        GTEST_SKIP() << "convworker is not built";
    const std::string home = folder.Path("home");
    MediaTest::Run("mkdir -p '" + home + "' '" + folder.Path("out") + "'");
    App(home);
    MediaTest::ManagerHolder media;
    ASSERT_NE(media.manager, nullptr);
    CSourceData list;
    std::unique_ptr<CDCMediaSrcMgr> importer;
    std::map<std::string, CMediaSourceItem*> clips;
    Import(list, importer, media.manager, folder, sources, clips);
    std::unique_ptr<Moorland::IAVConverter, EngineRelease> engine(CreateAVConverter(nullptr));
    ASSERT_TRUE(engine);
    engine->SetMaxRunProgressCount(2);
    engine->SetUseCPUCore(1);
    std::vector<std::unique_ptr<Job>> jobs;
    int n = 0;
    for (const Row& row : rows) {
        auto job = std::make_unique<Job>();
        job->row = row;
        job->name = std::string(row.source) + " [" + std::to_string(row.in) + ", " + std::to_string(row.out) +
                    ") with " + std::to_string(row.profile) + ": " + row.what;
        ASSERT_NE(clips[row.source], nullptr) << job->name;
        job->timeline.reset(new CTimelineItem());
        job->timeline->SetAVManager(media.manager);
        ASSERT_TRUE(job->timeline->AppendItem(clips[row.source])) << job->name;
        ISourceDataItem* clip = job->timeline->getItemByIndex(0);
        // The range's pictures as a paused player shows them on the movie's
        // clock: the in-point in the first one's span, the out-point in the
        // span of the one after.
        const double late = MediaTest::PicturesLateMs(folder.Path(row.source));
        const int inMs = MediaTest::InPictureMs(row.in * 1000.0 / kRate, late);
        const int outMs = MediaTest::InPictureMs(row.out * 1000.0 / kRate, late);
        const CBaseTime in =
            row.atPictureStarts ? CBaseTime(late / 1000 + row.in / double(kRate)) : CBaseTime((inMs + 0.5) / 1000);
        const CBaseTime out =
            row.atPictureStarts ? CBaseTime(late / 1000 + row.out / double(kRate)) : CBaseTime((outMs + 0.5) / 1000);
        ASSERT_TRUE(job->timeline->SetItemTrimEndPos(clip, out));
        ASSERT_TRUE(job->timeline->SetItemTrimStartPos(clip, in));
        std::unique_ptr<IProfile, ProfileRelease> profile(CreateProfile());
        ASSERT_TRUE(profile && profile->LoadFile((kBin + "/profile/" + std::to_string(row.profile) + ".xml").c_str()));
        // The preference of the lossless page: 0 the exact cut, 1 at key pictures.
        CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", row.keyFrom < 0 ? 0 : 1);
        ASSERT_NE(HandOver(*job, media.manager, engine.get(), profile.get(), folder.Path("out"),
                           QString::fromStdString(prefix) + QString::number(n++)),
                  nullptr)
            << job->name << ": " << GetQuentaException()->GetExceptionMsg();
        jobs.push_back(std::move(job));
    }
    CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", 0);
    std::vector<const Moorland::ConvertTaskInfo2*> records;
    for (const auto& job : jobs)
        records.push_back(job->record);
    ASSERT_TRUE(ConvertAll(engine.get(), records));
    for (const auto& job : jobs) {
        Check(*job, folder);
        if (outputs)
            outputs->push_back(job->task->GetTaskDstFilePath().toStdString());
    }
}

} // namespace

// Profiles: 3001 the source's own container, 3101 MKV, 3201 MP4, 3301 M2TS.
// The cuts run as tests (transport streams, open HEVC groups, x265's open
// groups split in two, interlaced sources, the camcorder's and open
// interlaced groups, MPEG-2, MPEG-4 Part 2) that ctest runs side by side.
TEST_F(LosslessCutPoints, ExactCutsInTransportStreamsKeepEveryPictureOfTheRange)
{
    ASSERT_TRUE(s_ok);
    const std::vector<Row> rows = {
        // In-points more than a second past their group's key picture in a
        // stream without an index: the seek must land before that key.
        {"gop49.ts", 30, 98, 3301, "TS, in-point 30 of a group of 49"},
        {"gop49.ts", 37, 98, 3001, "TS, in-point 37"},
        {"gop49.ts", 45, 98, 3301, "TS, in-point 45"},
        {"gop49.ts", 75, 147, 3301, "TS, in-point 75"},
        {"gop49.ts", 90, 147, 3201, "TS into MP4, in-point 90"},
        {"gop49.ts", 130, 196, 3101, "TS into MKV, in-point 130"},
        {"gst49.ts", 75, 147, 3301, "GStreamer's TS, in-point 75"},
        // Out-points inside a group of B-pictures: the pictures shown before
        // the out-point but decoded after a picture past it are encoded
        // again, after copied pictures the decoder still holds back.
        {"gop49.ts", 10, 61, 3301, "TS, out-point on a B-picture"},
        {"gop49.ts", 60, 110, 3201, "TS into MP4, out-point after a B-picture"},
        {"gop49.ts", 52, 87, 3101, "TS into MKV, copied middle, out-point on a B-picture"},
    };
    RunRows(rows, {"gop49.ts", "gst49.ts"}, "cut", *s_folder);
}

TEST_F(LosslessCutPoints, ExactCutsOfOpenHevcGroupsKeepEveryPictureOfTheRange)
{
    ASSERT_TRUE(s_ok);
    std::vector<Row> rows = {
        // In- and out-points on a CRA's leading pictures (46-48 lead the
        // key picture 49).
        {"cra.mkv", 47, 120, 3101, "HEVC, in-point on a leading picture"},
        {"cra.mkv", 46, 100, 3101, "HEVC, in-point on the first leading picture"},
        {"cra.mkv", 10, 47, 3101, "HEVC, out-point on a leading picture"},
        {"cra.mkv", 10, 48, 3201, "HEVC into MP4, out-point on the last leading picture"},
        {"cra.mkv", 20, 146, 3101, "HEVC over two open groups"},
    };
    // VLC decodes every output too: it gives the ffmpeg program's pictures
    // of the source.
    for (Row& row : rows)
        row.vlc = true;
    RunRows(rows, {"cra.mkv"}, "hevccut", *s_folder);
}

// A phone's x265 clip split at 7.52 s (picture 188, twelve pictures before
// the key picture 200, whose leading pictures 197-199 refer to the group
// before it): the first part ends among encoded pictures, the second copies
// from that key picture on after its encoded start, or starts there when
// cut at key pictures.
TEST_F(LosslessCutPoints, CutsOfX265OpenGroupsSplitBetweenKeyPicturesKeepEveryPictureInOrder)
{
    ASSERT_TRUE(s_ok);
    ASSERT_TRUE(MakeOpenHevc());
    std::vector<Row> rows;
    for (int profile : {3001, 3201, 3101}) {
        rows.push_back({"x265open.mov", 0, 188, profile, "x265 open groups, first part"});
        rows.push_back({"x265open.mov", 188, 300, profile, "x265 open groups, second part"});
        rows.push_back({"x265open.mov", 0, 188, profile, "x265 open groups, first part at key pictures", nullptr, false,
                        false, 0});
        rows.push_back({"x265open.mov", 188, 300, profile, "x265 open groups, second part at key pictures", nullptr,
                        false, false, 200});
    }
    // VLC decodes the MKV outputs too. Not the MOV and MP4 ones: in those
    // VLC leaves out the B-pictures shown right after the first key picture
    // (pictures 1-2 of the first part, 1-3 of a second part cut at key
    // pictures), as it does in the source itself and in the ffmpeg
    // program's own MP4 of x264 pictures with B-pictures: its reading of an
    // MP4 whose first pictures are decoded before they are shown, not the
    // cut.
    for (Row& row : rows)
        row.vlc = row.profile == 3101;
    RunRows(rows, {"x265open.mov"}, "x265cut", *s_folder);
}

TEST_F(LosslessCutPoints, ExactCutsOfInterlacedSourcesKeepEveryPictureOfTheRange)
{
    ASSERT_TRUE(s_ok);
    const std::vector<Row> rows = {
        // Interlaced sources: the encoded pictures keep the field structure,
        // and every container holds every picture.
        {"tff264.mkv", 20, 75, 3301, "MBAFF H.264 into M2TS", "1,1"},
        {"tff264.mkv", 20, 75, 3101, "MBAFF H.264 into MKV", "1,1"},
        {"tff264.mkv", 20, 75, 3201, "MBAFF H.264 into MP4", "1,1"},
        {"bff264.mkv", 30, 100, 3101, "bottom field first MBAFF H.264 into MKV", "1,0"},
        {"bff264.mkv", 30, 100, 3301, "bottom field first MBAFF H.264 into M2TS", "1,0"},
        {"ffil.mp4", 10, 80, 3101, "interlaced H.264 from the ffmpeg program into MKV", "1,1"},
        {"gstil.ts", 20, 75, 3101, "GStreamer's interlaced TS into MKV", "1,1"},
        {"gstil.ts", 60, 140, 3201, "GStreamer's interlaced TS into MP4", "1,1"},
        {"tffm2.ts", 12, 75, 3301, "interlaced MPEG-2", "1,1"},
        {"tffm2.ts", 12, 75, 3101, "interlaced MPEG-2 into MKV", "1,1"},
    };
    RunRows(rows, {"tff264.mkv", "bff264.mkv", "ffil.mp4", "gstil.ts", "tffm2.ts"}, "ilcut", *s_folder);
}

TEST_F(LosslessCutPoints, ExactCutsOfCamcorderAndOpenInterlacedGroupsKeepEveryPictureOfTheRange)
{
    ASSERT_TRUE(s_ok);
    const std::vector<Row> rows = {
        {"cam.m2ts", 10, 70, 3001, "1080i camcorder M2TS", "1,1"},
        {"cam.m2ts", 10, 70, 3101, "1080i camcorder M2TS into MKV", "1,1"},
        {"cam.m2ts", 10, 70, 3201, "1080i camcorder M2TS into MP4", "1,1"},
        // Open groups of MBAFF pictures: the copy restarts at a recovery
        // point's I picture, a frame of field and frame macroblock pairs.
        {"opentff.mkv", 20, 120, 3101, "open groups of MBAFF H.264 into MKV", "1,1", true, false, -1, false, nullptr,
         true},
        {"opentff.mkv", 55, 120, 3301, "open groups of MBAFF H.264 into M2TS, in-point after a key picture", "1,1",
         true},
        {"opentff.mkv", 49, 140, 3201, "open groups of MBAFF H.264 into MP4, in-point on a key picture", "1,1", true},
    };
    RunRows(rows, {"cam.m2ts", "opentff.mkv"}, "camcut", *s_folder);
}

// MPEG-2 cuts: in the first group of pictures (no group header or sequence
// header of the source's before the first copied picture but its first
// one), and at out-points among B-pictures.
TEST_F(LosslessCutPoints, Mpeg2CutsKeepEveryPictureOfTheRange)
{
    ASSERT_TRUE(s_mpeg2Ok);
    const std::vector<Row> rows = {
        {"m2.ts", 5, 50, 3301, "MPEG-2, in-point in the first group"},
        {"m2.ts", 1, 46, 3001, "MPEG-2, in-point on the first group's second picture"},
        {"one-header.mpg", 4, 49, 3001, "mpeg2enc, one sequence header, in-point in the first group"},
        {"one-header.mpg", 4, 49, 3301, "mpeg2enc into M2TS, in-point in the first group"},
        {"m2.ts", 20, 44, 3301, "MPEG-2, out-point on a B-picture"},
        {"m2.ts", 20, 43, 3101, "MPEG-2 into MKV, out-point on the first B-picture of a pair", nullptr, false, false,
         -1, false, nullptr, true},
        {"one-header.mpg", 15, 58, 3001, "mpeg2enc, out-point inside a group", nullptr, false, false, -1, false,
         nullptr, true},
        {"one-header.mpg", 30, 60, 3201, "mpeg2enc into MP4, in-point inside the third group"},
        // Groups of 12: in-points on either side of the second key picture
        // (12), out-points on the sixth (60) and the B-pictures after it.
        {"m2wrap.ts", 11, 60, 3301, "MPEG-2 TS over its clock's wrap, in-point before a key picture"},
        {"m2wrap.ts", 12, 61, 3301, "MPEG-2 TS over its clock's wrap, in-point on a key picture"},
        {"m2wrap.ts", 13, 61, 3101, "MPEG-2 TS over its clock's wrap into MKV, in-point after a key picture"},
        {"m2wrap.ts", 5, 60, 3201, "MPEG-2 TS over its clock's wrap into MP4, in-point before the wrap"},
    };
    RunRows(rows, {"m2.ts", "one-header.mpg", "m2wrap.ts"}, "m2cut", *s_folder);
}

// MPEG-2 whose times VLC's transport stream writer stamped in stored order
// is timed again from its pictures' headers: an exact cut of it gives the
// pictures, by hash, that the same cut of the same stream in a program
// stream gives, at in-points all over its groups of 15 and out-points on
// anchors and on B-pictures. VLC decodes every output: the MP4 ones' encoded
// first pictures, decoded before the copied key picture, too.
TEST_F(LosslessCutPoints, ExactCutsOfVlcMpeg2InTransportStreamsCutAsInAProgramStream)
{
    ASSERT_TRUE(s_ok);
    ASSERT_TRUE(MakeVlcMpeg2());
    struct Range
    {
        long in, out;
        int profile;
    };
    const std::vector<Range> ranges = {{1, 40, 3001},  {5, 46, 3101},  {12, 60, 3201}, {13, 61, 3001}, {14, 60, 3101},
                                       {20, 61, 3001}, {29, 75, 3101}, {44, 90, 3201}, {50, 100, 3001}};
    std::vector<Row> ts, ps;
    for (size_t i = 0; i < ranges.size(); ++i) {
        Row row{"vlc.ts", ranges[i].in, ranges[i].out, ranges[i].profile, "VLC's MPEG-2 TS, times in stored order"};
        row.reference = "vlcps.mpg";
        row.vlc = true;
        ts.push_back(row);
        row.source = "vlcps.mpg";
        row.what = "the same pictures in a PS";
        row.reference = nullptr;
        ps.push_back(row);
    }
    std::vector<std::string> fromTs, fromPs;
    RunRows(ts, {"vlc.ts"}, "vlccut", *s_folder, &fromTs);
    RunRows(ps, {"vlcps.mpg"}, "vlcpscut", *s_folder, &fromPs);
    ASSERT_EQ(fromTs.size(), fromPs.size());
    for (size_t i = 0; i < fromTs.size(); ++i) {
        SCOPED_TRACE(fromTs[i]);
        const std::vector<std::string> tsPictures = MediaTest::PictureHashes(fromTs[i]);
        EXPECT_EQ(tsPictures.size(), size_t(ranges[i].out - ranges[i].in));
        EXPECT_EQ(tsPictures, MediaTest::PictureHashes(fromPs[i])) << "the PS's cut's pictures";
    }
}

// The times each packet of a file's first picture stream is decoded and
// shown, in the file's order, on the ffmpeg program's clock (an MP4's edit
// list applied).
struct PacketTimes
{
    double dts, pts;
};

std::vector<PacketTimes> VideoPacketTimes(const std::string& path)
{
    MediaTest::FactsAsked asked;
    asked.streams = "v:0";
    asked.packets = true;
    std::vector<PacketTimes> times;
    for (const MediaTest::FactValues& packet : MediaTest::ReadFacts(path, asked).packets)
        times.push_back({packet.Number("dts_time"), packet.Number("pts_time")});
    return times;
}

// Exact cuts whose start is encoded again up to a key picture decoded
// pictures before it is shown: an open group's of MPEG-2 (three pictures
// before) and of HEVC, and one of x264's B-pictures in a pyramid. The
// encoded pictures are P pictures in showing order: the output's first is
// decoded when it is shown, at 0, and the copied group after them keeps
// its own order, each packet decoded after the one before. GStreamer,
// which behind an MP4 or QuickTime edit list drops what is decoded before
// the start, gives every picture (Check), as in MKV.
TEST_F(LosslessCutPoints, ExactCutsDecodeTheirFirstPictureWhenItIsShown)
{
    ASSERT_TRUE(s_ok);
    ASSERT_TRUE(MakeVlcMpeg2());
    ASSERT_TRUE(MakeGroupsOf50());
    ASSERT_TRUE(MakeOpenHevc());
    const std::string mov = s_folder->Path("vlcps.mov");
    ASSERT_TRUE(MediaTest::FFmpegOnce("", s_folder->Path("vlcps.mpg"), "-c copy", mov));
    // VLC decodes the outputs whose sources it decodes as the ffmpeg program
    // does: not MPEG-2 in MOV, of which it shows nothing, nor x265's open
    // groups, whose pictures it gives otherwise already in the source.
    auto vlc = [](Row row) {
        row.vlc = true;
        return row;
    };
    const std::vector<Row> rows = {
        vlc({"vlcps.mpg", 20, 61, 3201, "MPEG-2 PS into MP4, in-point 5 pictures before an open group's key picture"}),
        {"vlcps.mov", 20, 61, 3001, "MPEG-2 in MOV, in-point 5 pictures before an open group's key picture"},
        vlc({"vlcps.mpg", 20, 61, 3101, "MPEG-2 PS into MKV, in-point 5 pictures before an open group's key picture"}),
        vlc({"k264.mkv", 20, 80, 3201, "x264 B-pyramid into MP4, in-point 30 pictures before a key picture"}),
        vlc({"k264.mov", 20, 80, 3001, "x264 B-pyramid in MOV, in-point 30 pictures before a key picture"}),
        vlc({"k264.mkv", 20, 80, 3101, "x264 B-pyramid into MKV, in-point 30 pictures before a key picture"}),
        {"x265open.mov", 30, 120, 3201, "x265 open groups into MP4, in-point 20 pictures before a CRA"},
        {"x265open.mov", 30, 120, 3001, "x265 open groups in MOV, in-point 20 pictures before a CRA"},
        {"x265open.mov", 30, 120, 3101, "x265 open groups into MKV, in-point 20 pictures before a CRA"},
    };
    std::vector<std::string> outputs;
    RunRows(rows, {"vlcps.mpg", "vlcps.mov", "k264.mkv", "k264.mov", "x265open.mov"}, "headcut", *s_folder, &outputs);
    ASSERT_EQ(outputs.size(), rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::string& out = outputs[r];
        // Matroska stores no decoding times.
        if (out.compare(out.size() - 4, 4, ".mkv") == 0)
            continue;
        SCOPED_TRACE(out);
        // The track's length is the span of its decoding times: the copied
        // group's pictures, decoded ahead of their showing at the end, still
        // leave it the range's.
        const MediaTest::FileFacts facts = MediaTest::ReadFacts(out);
        const MediaTest::StreamFacts* pictures = facts.Stream("video");
        const double stated = pictures ? pictures->values.Number("duration") : 0;
        EXPECT_NEAR(stated, double(rows[r].out - rows[r].in) / kRate, 0.5 / kRate) << "the length the track states";
        const std::vector<PacketTimes> times = VideoPacketTimes(out);
        ASSERT_FALSE(times.empty());
        EXPECT_DOUBLE_EQ(times.front().pts, 0) << "the first picture is shown at the start";
        EXPECT_DOUBLE_EQ(times.front().dts, 0) << "the first picture is decoded when it is shown";
        double least = times.front().pts;
        for (size_t i = 1; i < times.size(); ++i) {
            least = std::min(least, times[i].pts);
            EXPECT_GT(times[i].dts, times[i - 1].dts) << "packet " << i << " is decoded after the one before";
            EXPECT_LE(times[i].dts, times[i].pts) << "packet " << i << " is decoded by its showing time";
        }
        EXPECT_DOUBLE_EQ(least, 0) << "no picture is shown before the start";
    }
}

// MPEG-4 Part 2 (Xvid-style AVI, key pictures 10 s apart): a range inside
// the first group is encoded whole, one over a key picture is encoded up to
// it and copied from it, and each starts at its own picture.
TEST_F(LosslessCutPoints, ExactCutsOfMpeg4Part2KeepEveryPictureOfTheRange)
{
    ASSERT_TRUE(s_ok);
    ASSERT_TRUE(MakeMpeg4());
    std::vector<Row> rows = {
        {"ffxvid.avi", 8, 83, 3001, "ffmpeg's Xvid-style AVI, 0.32 to 3.32 s, no key picture in range"},
        {"ffxvid.avi", 200, 300, 3001, "ffmpeg's Xvid-style AVI, over its key picture"},
        {"ffxvid.avi", 200, 300, 3101, "ffmpeg's Xvid-style AVI into MKV, over its key picture"},
    };
    std::vector<std::string> sources = {"ffxvid.avi"};
    if (Mencoder()) {
        rows.push_back({"mencoder.avi", 8, 83, 3001, "mencoder's Xvid AVI, 0.32 to 3.32 s, no key picture in range",
                        nullptr, false, true});
        rows.push_back(
            {"mencoder.avi", 100, 240, 3001, "mencoder's Xvid AVI, 4 to 9.6 s, B-pictures", nullptr, false, true});
        sources.push_back("mencoder.avi");
    }
    RunRows(rows, sources, "mpeg4cut", *s_folder);
}

// A cut at key pictures starts at the range's first key picture and holds
// every picture from there to its out-point, those B-pictures before it
// that decode after a picture past it included.
TEST_F(LosslessCutPoints, KeyPictureCutsHoldEveryPictureUpToTheOutPoint)
{
    ASSERT_TRUE(s_ok);
    ASSERT_TRUE(MakeGroupsOf50());
    ASSERT_TRUE(MakeOpenHevc());
    auto keys = [](const char* source, long in, long out, int profile, const char* what, long key) {
        Row row{source, in, out, profile, what};
        row.keyFrom = key;
        return row;
    };
    const std::vector<Row> rows = {
        keys("k264.mkv", 50, 79, 3101, "x264 at key pictures, out-point among B-pictures", 50),
        keys("k264.mkv", 50, 79, 3201, "x264 into MP4 at key pictures, out-point among B-pictures", 50),
        keys("k264.mkv", 60, 123, 3301, "x264 into M2TS at key pictures, out-point on a B-picture", 100),
        keys("x265open.mov", 50, 81, 3101, "x265 open groups at key pictures, out-point among B-pictures", 50),
        // The ffmpeg program's open groups of 25 in decoding order: key
        // pictures 27, 51, 75 ..., each led by two B-pictures.
        keys("m2g25.mpg", 50, 74, 3001, "MPEG-2 at key pictures, out-point on the next group's leading picture", 51),
        keys("m2g25.mpg", 40, 73, 3101, "MPEG-2 into MKV at key pictures, out-point among B-pictures", 51),
        keys("x265open.mov", 50, 81, 3001, "x265 into MOV at key pictures, out-point among B-pictures", 50),
        keys("k264.mov", 50, 79, 3001, "x264 into MOV at key pictures, out-point among B-pictures", 50),
        // Ranges whose key picture is their last: the output is that one
        // picture, as the source holds it.
        keys("k264.mkv", 30, 51, 3101, "x264 at key pictures, the key picture alone", 50),
        keys("k264.mkv", 30, 51, 3201, "x264 into MP4 at key pictures, the key picture alone", 50),
        keys("k264.mkv", 30, 51, 3301, "x264 into M2TS at key pictures, the key picture alone", 50),
        keys("k264.mov", 30, 51, 3001, "x264 into MOV at key pictures, the key picture alone", 50),
        keys("x265open.mov", 30, 51, 3001, "x265 into MOV at key pictures, the open group's key picture alone", 50),
        keys("x265open.mov", 30, 51, 3101, "x265 into MKV at key pictures, the open group's key picture alone", 50),
        keys("x265open.mov", 30, 51, 3301, "x265 into M2TS at key pictures, the open group's key picture alone", 50),
        keys("m2g25.mpg", 40, 52, 3001, "MPEG-2 at key pictures, the open group's key picture alone", 51),
        keys("m2g25.mpg", 40, 52, 3201, "MPEG-2 into MP4 at key pictures, the open group's key picture alone", 51),
    };
    RunRows(rows, {"k264.mkv", "k264.mov", "x265open.mov", "m2g25.mpg"}, "keycut", *s_folder);
}

// Trims at the pictures' own start times: at 18 of the 2,501 picture
// starts of 100 s at 25 pictures a second (8.04 s, 8.12 s, 16.08 s ...) the
// seconds times a thousand fall a hair short of the whole millisecond. The
// in-point's picture is still the first one and the out-point's the first
// left out, in both cuts.
TEST_F(LosslessCutPoints, TrimsAtPictureStartsNameThePausedPlayersPictures)
{
    ASSERT_TRUE(s_ok);
    ASSERT_TRUE(MakeGroupsOf50());
    std::vector<Row> rows = {
        {"k264.mkv", 201, 402, 3101, "x264, 8.04 s to 16.08 s"},
        {"k264.mkv", 203, 406, 3201, "x264 into MP4, 8.12 s to 16.24 s"},
        {"k264.mkv", 150, 402, 3101, "x264 at key pictures, to 16.08 s", nullptr, false, false, 150},
    };
    for (Row& row : rows)
        row.atPictureStarts = true;
    RunRows(rows, {"k264.mkv"}, "startcut", *s_folder);
}
