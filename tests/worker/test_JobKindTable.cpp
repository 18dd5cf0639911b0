// Every job kind of convworker against the shapes real sources have: a row
// per job kind, a column per source. A whole source finishes as a whole
// output in step (each stream where its source's stream lies, read back with
// ffprobe and decoded in full); a source cut while the job is paused, or a
// disc's title replaced while the disc is authored, never ends finished, nor
// does an output its writer ran on past its source. The damaged shapes and
// their whole twins also go through the timeline: imported into the library,
// put on a timeline and handed to the engine by the output task. A new job kind is one more row: its profile in
// MakeKind, its name in the list at the end and in tests/worker/CMakeLists.txt, which makes each row a ctest of its own
// so that rows run side by side.

#include "MemFileMapping.h"
#include "../DamagedTimes.h"
#include "../FilePackets.h"
#include "../Mp4EditLists.h"
#include "../PictureHashes.h"
#include "../FilteredDecode.h"
#include "../OpenDmlAvi.h"
#include "WorkNames.h"
#include "StreamSpans.h"
#include "WorkerTestSources.h"
#include "../GstRead.h"
#include "../MarkReading.h"
#include "../ProbeOutput.h"
#include "../TablePart.h"
#include "../VlcRead.h"
#include "../src/OutputTask/OutputTaskJobs.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "Basilvo/Basilvo.h"
#include "Failure.h"
#include "IAVConverter.h"
#include "IProfile.h"
#include "ITixmlNode.h"
#include "ProjectData/ctimelineitem.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using MediaTest::Capture;
using MediaTest::List;
using MediaTest::MarksByGStreamer;
using MediaTest::MarkTimes;
using Moorland::ConvertTaskInfo2;

namespace {

using namespace WorkerTest;

// A source of the table: its file, the file whose streams it promises (a
// damaged one promises what the undamaged one holds), and its shape.
struct Source
{
    const char* name;
    const char* file;
    const char* promise;
    bool subtitles = false;
    bool cut = false;       // truncated to half while the job is paused
    bool trimsOnly = false; // a shape only the trimming kinds are run over
    // Not copied into an MP4: sound it can't hold (PCM), or B-pictures
    // stamped only with when they are decoded (an AVI's), which a copy
    // into MP4 does not yet give the times they are shown at.
    bool notCopiedIntoMp4 = false;
    // Refused when the job opens it, as cut (an OpenDML AVI without its
    // second part): it fails as a source cut while read does.
    bool refused = false;
    // Times that jump where no sample of them would show it: refused at
    // open as damaged times, naming the file and the times, nothing written.
    bool timesDamaged = false;
    // Where its pictures flash white and its sound beeps together (s, on
    // its time line as the ffmpeg program reads it): each mark of the
    // job's range must lie there in the output, in both streams, as FFmpeg
    // and GStreamer decode it.
    const std::vector<double>* marks = nullptr;
    // A whole lossless copy's packets carry the ffmpeg program's stream
    // copy's times; else each packet's lies within two pictures of it. So for
    // a DVD's MPEG-2 pictures (the copy stamps each picture of a program
    // stream by its header, the program by its packet, and a VOB's second
    // cell's sound a frame apart). Their marks tell whether they are in
    // step.
    bool timesAsCopied = true;
    // Not through the kinds that write the sound anew frame after frame
    // and hold it to the source's (a disc's title, the QuickTime writer):
    // where the clock restarts, the second part's sound starts over the
    // last frames of the first's, or a frame after them, and the sound
    // written outlasts the source's by them.
    bool notRewritingSound = false;
    // Not copied at the exact picture from a timeline: a VOB's second cell
    // is copied a picture short there (its own fault, open).
    bool notExactOnTimeline = false;
    // An MP4 whose edit list shows stretches of its media one after
    // another: a copy holds the packets of each stretch as the ffmpeg
    // program's demuxer gives them, but those hidden between the stretches
    // (which the program's -c copy keeps, out of their place), and a player
    // shows as many pictures of it as of its promise.
    bool stretchesShown = false;
};

// Matroska's flashes and beeps at 0.32, 1.36, 1.6 and 2.4 s, the last two
// after its clusters from 1.5 s on were moved 0.8 s late: a writer that
// closes the jump up in one stream puts those marks apart.
const std::vector<double> kLateClusterMarks = {0.32, 1.36, 2.4, 3.2};
const double kMarkLength = 0.08;

const Source kSources[] = {
    {"sound starting late", "late_sound.mp4", "late_sound.mp4"},
    {"pictures starting late", "late_pictures.mp4", "late_pictures.mp4"},
    {"sound outlasting pictures", "long_sound.mp4", "long_sound.mp4"},
    {"sound ending before pictures", "short_sound.mp4", "short_sound.mp4"},
    {"B-frames in Matroska", "bframes.mkv", "bframes.mkv"},
    {"subtitles with two cues", "subtitles.mkv", "subtitles.mkv", true},
    {"a stray time in a transport stream", "stray.ts", "plain.ts"},
    {"cut while read", "whole.mp4", "whole.mp4", false, true},
    // GStreamer's Matroska writer indexes only the key pictures: a range is
    // found by them, also when only the sound is read.
    {"GStreamer's Matroska with AAC", "gst_aac.mkv", "gst_aac.mkv", false, false, true},
    // AVIs of each writer, each as long as its index states: the ffmpeg
    // program's with MP3 and with PCM, GStreamer's with PCM (indexes that
    // count the sound's bytes), mencoder's Xvid with B-pictures and MP3.
    {"the ffmpeg program's AVI", "ff.avi", "ff.avi"},
    {"the ffmpeg program's AVI with PCM", "pcm.avi", "pcm.avi", false, false, false, true},
    {"GStreamer's AVI with PCM", "gst.avi", "gst.avi", false, false, false, true},
    {"mencoder's AVI", "mencoder.avi", "mencoder.avi", false, false, false, true},
    {"GStreamer's AVI with MP3", "gst_mp3.avi", "gst_mp3.avi"},
    {"an AVI cut while read", "ff.avi", "ff.avi", false, true},
    // The ffmpeg program's AVI in two OpenDML parts, and its first part
    // alone.
    {"an AVI in OpenDML parts", "odml.avi", "ff.avi"},
    {"an OpenDML AVI without its second part", "odml_first.avi", "ff.avi", false, false, false, false, true},
    // The transport stream's times 971 s on for 0.4 s a third of the way
    // in, between any few places a look at the file would sample, and for
    // its last 0.2 s, 940 s on.
    {"a stretch of transport stream times astray", "stretch.ts", "plain.ts", false, false, false, false, false, true},
    {"a transport stream's last times astray", "tail.ts", "plain.ts", false, false, false, false, false, true},
    // Its times from half-way on stamped 0.8 s earlier, stepping back, and
    // mkvmerge's Matroska with its clusters from 1.5 s on stamped 1.4 s
    // earlier.
    {"transport stream times stepping back", "steps_back.ts", "plain.ts", false, false, false, false, false, true},
    {"Matroska clusters going back", "clusters_back.mkv", "mkvmerge.mkv", false, false, false, false, false, true},
    // mkvmerge's Matroska with its clusters from 1.5 s on stamped 0.8 s
    // late, its header's length not: the ffmpeg program's copy keeps the
    // jump, all 75 pictures and the sound to 3.84 s, and so must every
    // kind, its marks in step after the jump as before it.
    {"Matroska clusters 0.8 s late", "late_clusters.mkv", "late_clusters.mkv", false, false, false, false, false, false,
     &kLateClusterMarks},
};

// Moves the times of the `nth` picture of a transport stream (PID 0x100) by
// `seconds`, as a damaged broadcast has one: the ffmpeg tools won't write it.
bool MoveOnePicture(const std::string& from, const std::string& to, int nth, double seconds)
{
    std::ifstream in(from, std::ios::binary);
    std::string ts((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const int64_t shift = static_cast<int64_t>(seconds * 90000);
    int seen = 0;
    for (size_t at = 0; at + 188 <= ts.size(); at += 188) {
        auto* p = reinterpret_cast<unsigned char*>(&ts[at]);
        const int pid = (p[1] & 0x1F) << 8 | p[2];
        if (p[0] != 0x47 || pid != 0x100 || !(p[1] & 0x40) || seen++ != nth)
            continue;
        size_t pes = 4 + ((p[3] & 0x20) ? 1 + p[4] : 0);
        unsigned char* h = p + pes;
        if (h[0] != 0 || h[1] != 0 || h[2] != 1)
            return false;
        auto move = [shift](unsigned char* t) {
            int64_t v = (int64_t(t[0] >> 1 & 7) << 30) | (int64_t(t[1]) << 22) | (int64_t(t[2] >> 1) << 15) |
                        (int64_t(t[3]) << 7) | (t[4] >> 1);
            v = (v + shift) & ((int64_t(1) << 33) - 1);
            t[0] = static_cast<unsigned char>((t[0] & 0xF1) | ((v >> 29) & 0x0E));
            t[1] = static_cast<unsigned char>(v >> 22);
            t[2] = static_cast<unsigned char>(((v >> 14) & 0xFE) | 1);
            t[3] = static_cast<unsigned char>(v >> 7);
            t[4] = static_cast<unsigned char>(((v << 1) & 0xFE) | 1);
        };
        const int flags = h[7] >> 6;
        if (flags & 2)
            move(h + 9);
        if (flags == 3)
            move(h + 14);
        std::ofstream(to, std::ios::binary) << ts;
        return true;
    }
    return false;
}

// `avi` in two OpenDML parts as `parts`, and their first part alone as
// `first`.
bool MakeOpenDml(const std::string& avi, const std::string& parts, const std::string& first)
{
    std::ifstream in(avi, std::ios::binary);
    const std::string whole =
        OpenDmlAvi::FromAvi(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), 0.5);
    if (whole.empty())
        return false;
    std::ofstream(parts, std::ios::binary) << whole;
    std::ofstream(first, std::ios::binary) << OpenDmlAvi::FirstPart(whole);
    return true;
}

// `from`'s transport stream with the times of the packets from `share` of
// its bytes on for `stretch` of them stamped `seconds` later, as `to`.
bool ShiftTimes(const std::string& from, const std::string& to, double share, double stretch, double seconds)
{
    std::ifstream in(from, std::ios::binary);
    std::string ts((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto at = [&ts](double part) { return static_cast<size_t>(static_cast<double>(ts.size()) * part); };
    if (DamagedTimes::ShiftTsTimes(ts, at(share), at(share + stretch), seconds) == 0)
        return false;
    std::ofstream(to, std::ios::binary) << ts;
    return true;
}

// `from`'s Matroska with its clusters from `fromMs` on stamped `byMs` later,
// as `to`.
bool MoveClusters(const std::string& from, const std::string& to, uint64_t fromMs, int64_t byMs)
{
    std::ifstream in(from, std::ios::binary);
    std::string mkv((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!DamagedTimes::MoveMatroskaClusters(mkv, fromMs, byMs))
        return false;
    std::ofstream(to, std::ios::binary) << mkv;
    return true;
}

// Black pictures flashing white and silence beeping at `marks` (s), each
// mark two pictures long, as the ffmpeg program's inputs.
std::string Marked(double length, const std::vector<double>& marks)
{
    std::string enable, beep;
    for (double t : marks) {
        enable += (enable.empty() ? "" : "+") + std::string("between(t,") + std::to_string(t) + "," +
                  std::to_string(t + kMarkLength - 0.001) + ")";
        beep += (beep.empty() ? "" : "+") + std::string("between(t,") + std::to_string(t) + "," +
                std::to_string(t + kMarkLength) + ")";
    }
    const std::string e = "0.6*sin(2*PI*1000*t)*(" + beep + ")";
    return "-f lavfi -i \"color=c=black:size=160x120:rate=25:duration=" + std::to_string(length) +
           ",drawbox=c=white:t=fill:enable='" + enable + "'\" -f lavfi -i \"aevalsrc=exprs='" + e + "|" + e +
           "':sample_rate=44100:duration=" + std::to_string(length) + "\" ";
}

// The sources, made in `dir`.
bool MakeSources(const std::string& dir)
{
    const std::string ff = "cd '" + dir + "' && ffmpeg -nostdin -v error -y ";
    const std::string pictures = "-f lavfi -i testsrc2=size=160x120:rate=25:duration=3 ";
    auto sound = [](double seconds) {
        return "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + std::to_string(seconds) + " ";
    };
    const std::string x264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 ";
    const std::string aac = "-c:a aac -b:a 64k ";
    return Shell(ff + pictures + "-itsoffset 0.5 " + sound(2.5) + x264 + aac + "late_sound.mp4") &&
           Shell(ff + "-itsoffset 0.5 -f lavfi -i testsrc2=size=160x120:rate=25:duration=2.5 " + sound(3) + x264 +
                 "-fps_mode passthrough " + aac + "late_pictures.mp4") &&
           Shell(ff + pictures + sound(4) + x264 + aac + "long_sound.mp4") &&
           // A screen recording's: the sound stops before the pictures.
           Shell(ff + pictures + sound(1.5) + x264 + aac + "short_sound.mp4") &&
           Shell(ff + pictures + sound(3) + x264 + "-x264-params bframes=2:b-adapt=0 " + aac + "bframes.mkv") &&
           Shell("cd '" + dir + "' && mkvmerge -q --cluster-length 500ms -o mkvmerge.mkv bframes.mkv") &&
           Shell(ff + Marked(3, {0.32, 1.36, 1.6, 2.4}) + x264 + "-x264-params bframes=2:b-adapt=0 " + aac +
                 "marks.mkv") &&
           Shell("cd '" + dir + "' && mkvmerge -q --cluster-length 500ms -o marks_mkvmerge.mkv marks.mkv") &&
           MoveClusters(dir + "/marks_mkvmerge.mkv", dir + "/late_clusters.mkv", 1500, 800) &&
           MoveClusters(dir + "/mkvmerge.mkv", dir + "/clusters_back.mkv", 1500, -1400) &&
           Shell("printf '1\\n00:00:00,500 --> 00:00:01,500\\nOne\\n\\n2\\n00:00:02,000 --> 00:00:03,000\\nTwo\\n' "
                 "> '" +
                 dir + "/cues.srt'") &&
           Shell(ff + pictures + sound(3) + "-i cues.srt -map 0:v -map 1:a -map 2 " + x264 + aac +
                 "-c:s srt subtitles.mkv") &&
           Shell(ff + pictures + sound(3) + x264 + aac + "plain.ts") &&
           MoveOnePicture(dir + "/plain.ts", dir + "/stray.ts", 40, 20.0) &&
           ShiftTimes(dir + "/plain.ts", dir + "/stretch.ts", 10.3 / 32, 0.4 / 3, 971) &&
           ShiftTimes(dir + "/plain.ts", dir + "/tail.ts", 2.8 / 3, 1, 940) &&
           ShiftTimes(dir + "/plain.ts", dir + "/steps_back.ts", 0.5, 1, -0.8) &&
           Shell(ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=4 " + sound(4) + x264 + "-b:v 1500k " + aac +
                 "whole.mp4") &&
           Shell("cd '" + dir +
                 "' && gst-launch-1.0 -q videotestsrc num-buffers=75 ! "
                 "video/x-raw,width=160,height=120,framerate=25/1 ! x264enc speed-preset=ultrafast key-int-max=25 ! "
                 "queue ! matroskamux name=m ! filesink location=gst_aac.mkv audiotestsrc num-buffers=141 "
                 "samplesperbuffer=1024 ! audio/x-raw,rate=48000,channels=2 ! audioconvert ! avenc_aac ! aacparse ! "
                 "queue ! m.") &&
           Shell(ff + pictures + sound(3) + "-c:v mpeg4 -g 25 -c:a libmp3lame ff.avi") &&
           MakeOpenDml(dir + "/ff.avi", dir + "/odml.avi", dir + "/odml_first.avi") &&
           Shell(ff + pictures + sound(3) + "-c:v mpeg4 -g 25 -c:a pcm_s16le pcm.avi") &&
           Shell("cd '" + dir +
                 "' && gst-launch-1.0 -q videotestsrc num-buffers=75 ! "
                 "video/x-raw,width=160,height=120,framerate=25/1 ! avenc_mpeg4 bitrate=400000 ! queue ! "
                 "avimux name=m ! filesink location=gst.avi audiotestsrc num-buffers=130 samplesperbuffer=1024 ! "
                 "audio/x-raw,rate=44100,channels=2,format=S16LE ! queue ! m.") &&
           Shell("cd '" + dir +
                 "' && gst-launch-1.0 -q videotestsrc num-buffers=75 ! "
                 "video/x-raw,width=160,height=120,framerate=25/1 ! avenc_mpeg4 bitrate=400000 ! queue ! "
                 "avimux name=m ! filesink location=gst_mp3.avi audiotestsrc num-buffers=130 samplesperbuffer=1024 ! "
                 "audio/x-raw,rate=44100,channels=2 ! lamemp3enc ! queue ! m.") &&
           Shell(ff + pictures + "-pix_fmt yuv420p mencoder.y4m") &&
           Shell(ff + sound(3) + "-c:a pcm_s16le mencoder.wav") &&
           Shell("cd '" + dir +
                 "' && mencoder -really-quiet mencoder.y4m -audiofile mencoder.wav -ovc xvid -xvidencopts "
                 "bitrate=400:max_key_interval=25:max_bframes=2 -oac mp3lame -o mencoder.avi >/dev/null 2>&1");
}

// Sources made once per process, each run of the table in its own folder.
class Fixtures
{
public:
    // JOB_KIND_TABLE_KEEP keeps the sources and outputs for a look afterwards.
    static WorkerTest::SourceFolder& Get()
    {
        static WorkerTest::SourceFolder f("convworker-kinds", MakeSources, "JOB_KIND_TABLE_KEEP");
        return f;
    }
};

// A job kind: how its profile is made and what its output promises.
struct Kind
{
    const char* name;
    int shipped = 0; // a shipped profile's number, else the one below
    const char* muxer = "mp4";
    const char* ext = ".mp4";
    const char* video = "libx264";
    const char* audio = "aac";
    int width = 160, height = 120;
    MediaTest::JobParams params;
    int passes = 1;
    // The record's trim range (a trimming kind's row sets it).
    int32_t trimStartMs = 0;
    int32_t trimLengthMs = -1;
    bool multiStream = false;
    bool copiesPictures = false; // a multi-stream kind that copies its pictures too
    // The output starts every stream together: a late one is led in (with
    // silence, or its first picture), pictures are held while sound remains.
    bool leadsIn = false;
    bool soundThroughout = false; // and sound that ends early goes on in silence
    bool split = false;
    bool copy = false;      // the output is the source's bytes
    bool soundOnly = false; // the output holds the sound alone
    bool lateOnly = false;  // a shipped profile's row: the sources whose streams start apart
    // A copy into a container with edit lists: what it holds before the
    // in-point (from the key picture before it) is hidden, the streams as
    // shown start at it.
    bool hidesLeadIn = false;
    // A disc of the source as its one title: 1 a DVD, 2 a Blu-ray disc.
    int discType = 0;
};

Kind MakeKind(const char* name)
{
    Kind k;
    k.name = name;
    const std::string n = name;
    if (n == "TwoPass")
        k.passes = 2;
    if (n.rfind("Trimmed", 0) == 0) {
        // 1.5 s from 1 s in, a key picture of the sources.
        k.trimStartMs = 1000;
        k.trimLengthMs = 1500;
    }
    if (n == "TrimmedRemux") {
        // A source whose streams start late has its key picture before the
        // in-point: the copy's lead-in is hidden by the edit lists.
        k.params = MediaTest::JobKind::Remux();
        k.hidesLeadIn = true;
    }
    if (n == "TrimmedRemuxInGroup") {
        // From 0.2 s after a key picture.
        k.trimStartMs = 1200;
        k.params = MediaTest::JobKind::Remux();
        k.hidesLeadIn = true;
    }
    if (n == "TrimmedSoundOnly") {
        k.trimStartMs = 1200;
        k.shipped = 301;
        k.ext = ".mp3";
        k.soundOnly = true;
    }
    if (n == "AccurateTrim") {
        // Packets copied from the exact picture on: the pictures up to the
        // next key picture are encoded again.
        k.trimStartMs = 1000;
        k.trimLengthMs = 1500;
        k.params = MediaTest::JobKind::AccurateTrim(true);
    }
    if (n == "MultiStreamCopied") {
        // Every stream copied, into MP4, which wants each packet's decoding time.
        k.multiStream = true;
        k.copiesPictures = true;
        k.params = MediaTest::JobKind::MultiStream();
    }
    if (n == "TrimmedMultiStream") {
        k.multiStream = true;
        k.params = MediaTest::JobKind::MultiStream();
        k.muxer = "matroska";
        k.ext = ".mkv";
    }
    if (n == "Split" || n == "SplitInParts") {
        k.split = true;
        // The worker keeps 5 MiB of each part in reserve: parts of about
        // 10 KB, or one part of any size.
        k.params = n == "Split" ? MediaTest::JobKind::SplitAsOne() : MediaTest::JobKind::SplitInParts(10000);
        k.muxer = "matroska";
        k.ext = ".mkv";
    }
    if (n == "Remux")
        k.params = MediaTest::JobKind::Remux();
    if (n == "StreamCopy") {
        k.params = MediaTest::JobKind::StreamCopy();
        k.copy = true;
    }
    if (n == "MultiStream") {
        k.multiStream = true;
        k.params = MediaTest::JobKind::MultiStream();
        k.muxer = "matroska";
        k.ext = ".mkv";
    }
    if (n == "DV") {
        k.shipped = 118;
        k.ext = ".dv";
        k.leadsIn = true;
        k.soundThroughout = true;
    }
    if (n == "QuickTimeWriter") {
        k.shipped = 2202;
        k.ext = ".mov";
        k.leadsIn = true;
    }
    if (n.rfind("Profile", 0) == 0) {
        // A shipped profile given a plain file: each stream keeps its offset.
        k.shipped = std::atoi(name + 7);
        static const std::map<int, const char*> kExtensions = {
            {101, ".mp4"}, {104, ".mkv"}, {108, ".flv"}, {109, ".webm"}, {110, ".webm"},
            {113, ".ts"},  {116, ".ogv"}, {117, ".asf"}, {2001, ".mov"},
        };
        k.ext = kExtensions.at(k.shipped);
        k.lateOnly = true;
    }
    if (n == "SoundOnly") {
        k.shipped = 301;
        k.ext = ".mp3";
        k.soundOnly = true;
    }
    if (n == "DVD" || n == "BluRay") {
        k.discType = n == "DVD" ? 1 : 2;
        k.params = MediaTest::JobKind::Disc(k.discType);
        k.ext = "";
    }
    return k;
}

class JobKindTable : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override { ASSERT_TRUE(Fixtures::Get().Ok()) << "ffmpeg could not make the test sources"; }
    void TearDown() override { CMemFileMapping::FreeInstance(); }

    std::string Out(const std::string& name) const { return Fixtures::Get().Path(name); }

    std::string WriteProfile(const Kind& k, const Source& source)
    {
        const std::string path = Out("profile-" + std::to_string(++m_count) + ".xml");
        if (k.shipped) {
            EXPECT_TRUE(
                Shell("cp '" FABLECUT_BIN_DIR "/profile/" + std::to_string(k.shipped) + ".xml' '" + path + "'"));
            return path;
        }
        JobProfile profile;
        profile.muxer = k.muxer;
        profile.ext = k.ext;
        profile.video = k.video;
        profile.audio = k.audio;
        profile.width = k.width;
        profile.height = k.height;
        profile.params = k.params;
        auto streams = [&](IProfile* p) {
            if (!k.multiStream)
                return;
            // Pictures encoded, sound and subtitles copied.
            auto* root = static_cast<ITixmlNode*>(p->GetRootObject()->QueryInterface("ITixmlNode"));
            ITixmlNode* list = root->InsertChild(nullptr, "StreamParams");
            ITixmlNode* v = list->InsertChild(nullptr, "VideoParam");
            v->SetIntAttribute("Remux", k.copiesPictures ? 1 : 0);
            if (!k.copiesPictures) {
                v->SetAttribute("VideoCodecName", "mpeg4");
                v->SetIntAttribute("VideoBitrate", 300);
            }
            list->InsertChild(nullptr, "AudioParam")->SetIntAttribute("Remux", 1);
            if (source.subtitles && std::string(k.ext) == ".mkv")
                list->InsertChild(nullptr, "SubtitleParam")->SetIntAttribute("Remux", 1);
        };
        EXPECT_TRUE(WriteJobProfile(profile, path, streams));
        return path;
    }

    // Runs the job as the engine does; a cut source is cut to half once the
    // job has begun its loop and been paused there.
    // `beside`, when given, runs beside the worker in place of the cutter.
    JobOutcome Run(const Kind& k, const Source& source, const std::string& src, const std::string& dst,
                   const std::function<void(ConvertTaskInfo2*, const std::atomic<bool>&)>& beside = nullptr)
    {
        Job job;
        job.source = src;
        if (k.multiStream)
            job.source += std::string("?movieid=0&vstreamid=0&compress=") + (k.copiesPictures ? "1" : "0") +
                          "&astreamid=1&compress=1" +
                          (source.subtitles && std::string(k.ext) == ".mkv" ? "&subtitleid=2&compress=1" : "");
        job.destination = dst;
        job.profile = WriteProfile(k, source);
        job.passes = k.passes;
        job.trimStartMs = k.trimStartMs;
        job.trimLengthMs = k.trimLengthMs;
        job.workerVariable = "JOB_KIND_TABLE_WORKER";
        if (beside) {
            job.beside = beside;
        } else if (source.cut) {
            // Started paused, the job opens and measures its source and
            // holds before the first unit of its loop, however soon it
            // could have read a small source to its end: the cut falls
            // while it holds. The cutter waits for states, never for a
            // time: the worker's end ends its wait too.
            job.setup = [](ConvertTaskInfo2* record) { record->SetState(Moorland::CONVERT_TASK_PAUSED); };
            job.beside = [src](ConvertTaskInfo2* record, const std::atomic<bool>& workerEnded) {
                while (!record->IsHolding() && record->GetState() == Moorland::CONVERT_TASK_PAUSED && !workerEnded)
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                if (!record->IsHolding()) {
                    ADD_FAILURE() << "the job ended before it held: " << src << " was not cut";
                    return;
                }
                const int64_t size = FileSize(src);
                if (truncate(src.c_str(), size / 2) != 0)
                    ADD_FAILURE() << "can't cut " << src;
                record->ChangeState(Moorland::CONVERT_TASK_PAUSED, Moorland::CONVERT_TASK_RUNNING);
            };
        }
        return RunJob(job, Fixtures::Get(), m_count);
    }

    void Cell(const Kind& kind, const Source& source);
    void DiscCell(const Kind& kind, const Source& source);
    void DiscTitleReplaced(const Kind& kind, const Source& source);
    void DamagedCell(const Kind& kind, const Source& source);

    int m_count = 0;
};

// How near an output stream's times lie to its source's: a block of sound
// or a picture either way, and the encoders' own start.
const double kNear = 0.12;

// `endsAfter`: how much longer the stream may run (a copy ends with a whole
// packet, and pictures reordered after it).
void ExpectSpan(const Span& out, double first, double end, const char* what, double endsAfter = 0)
{
    ASSERT_TRUE(out.present) << what << " missing";
    EXPECT_NEAR(out.first, first, kNear) << what << " starts elsewhere";
    EXPECT_GE(out.end, end - kNear) << what << " ends early";
    EXPECT_LE(out.end, end + kNear + endsAfter) << what << " ends late";
}

// The times of the pictures a player shows of `file`.
std::vector<double> ShownTimes(const std::string& file)
{
    std::vector<double> times;
    std::istringstream lines(
        Capture("ffmpeg -nostdin -i '" + file + "' -map 0:v:0 -vf showinfo -f null - 2>&1 >/dev/null"));
    for (std::string line; std::getline(lines, line);) {
        const size_t at = line.find(" pts_time:");
        if (at != std::string::npos)
            times.push_back(std::atof(line.c_str() + at + 10));
    }
    return times;
}

// Copied cues keep their times and how long they show: those that start in
// the range from `from` to `to`.
void ExpectCuesKept(const Span& promised, const Span& out, double from, double to)
{
    std::vector<std::pair<double, double>> cues;
    for (const auto& cue : promised.packets) {
        if (cue.first >= from && cue.first < to)
            cues.emplace_back(cue.first - from, cue.second);
    }
    ASSERT_EQ(out.packets.size(), cues.size());
    for (size_t i = 0; i < cues.size(); ++i) {
        EXPECT_NEAR(out.packets[i].first, cues[i].first, 0.01) << i;
        EXPECT_NEAR(out.packets[i].second, cues[i].second, 0.01) << i;
    }
}

// The marks as the ffmpeg program decodes the file, from its start; the
// sound's samples from there, silence before its first.
MarkTimes MarksByFFmpeg(const std::string& path, bool pictures)
{
    MediaTest::FilteredDecodeRequest request;
    request.path = path;
    request.pictureFilters = pictures ? "format=gray" : "";
    request.soundFilters = "aresample=48000:async=1:first_pts=0";
    request.channels = 1;
    const MediaTest::FilteredDecode decoded = MediaTest::DecodeThroughFilters(request);
    EXPECT_TRUE(decoded.ok) << path << ": " << decoded.error;
    std::vector<std::pair<double, double>> levels;
    for (const MediaTest::FilteredPicture& p : decoded.pictures)
        levels.emplace_back(p.time, p.level);
    MarkTimes m;
    MediaTest::FindMarks(levels, decoded.samples, &m);
    return m;
}

// The source's marks that lie whole in the range from `fromMs` for
// `lengthMs` (-1 to the end) lie in the output where the range puts them,
// each beep with its flash (within a picture), as FFmpeg and GStreamer
// decode it: none goes missing, and none moves away from its partner.
void ExpectMarksInStep(const std::string& written, const Source& source, int32_t fromMs, int32_t lengthMs,
                       bool pictures, bool byGStreamer = true)
{
    const double from = fromMs / 1000.0;
    const double to = lengthMs == -1 ? 1e9 : from + lengthMs / 1000.0;
    std::vector<double> expected;
    for (double t : *source.marks)
        if (t >= from && t + kMarkLength <= to)
            expected.push_back(t - from);
    const double inStep = 0.045; // a picture at 25 a second, and a sample's rounding
    for (const auto& [decoder, m] : {std::make_pair("FFmpeg", MarksByFFmpeg(written, pictures)),
                                     std::make_pair("GStreamer", MarksByGStreamer(written, pictures))}) {
        if (!byGStreamer && std::string(decoder) == "GStreamer")
            continue;
        SCOPED_TRACE(decoder);
        ASSERT_EQ(m.sounds.size(), expected.size())
            << "beeps at " << List(m.sounds) << "for the source's marks at " << List(expected);
        for (size_t i = 0; i < expected.size(); ++i)
            EXPECT_NEAR(m.sounds[i], expected[i], kNear) << "beep " << i << ": " << List(m.sounds);
        if (!pictures)
            continue;
        ASSERT_EQ(m.pictures.size(), expected.size())
            << "flashes at " << List(m.pictures) << "for the source's marks at " << List(expected);
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_NEAR(m.pictures[i], expected[i], kNear) << "flash " << i << ": " << List(m.pictures);
            EXPECT_NEAR(m.sounds[i], m.pictures[i], inStep)
                << "the sound out of step with the pictures at mark " << i << ": beeps at " << List(m.sounds)
                << "flashes at " << List(m.pictures);
        }
    }
}

// GStreamer's MP4 demuxer (1.22) ends a track whose samples are all key
// samples, the sound, once the track's own time passes the movie's
// length, whatever its edit list starts it at. The trimmed remux keeps
// 0.84 s of the late-cluster source's sound before the in-point, hidden
// by the edit list, as the ffmpeg program's -c copy keeps 0.81 s: after
// the jump, 0.5 s in, the sound's own time is past the movie's 1.56 s,
// and in both files GStreamer's sound ends there, where FFmpeg plays the
// edit list as written. So a kind's marks are read by GStreamer as well as
// FFmpeg, but for the trimmed remux's.
bool MarksReadByGStreamer(const Kind& kind)
{
    return std::string(kind.name) != "TrimmedRemux";
}

// Each stream's packet times (shown, decoded) in `file`, one packet a line.
std::string PacketTimes(const std::string& file, const char* stream)
{
    return MediaTest::PacketRows(file, stream, {"pts_time", "dts_time"});
}

// Each packet's shown and decoded times ("pts,dts") that `stream`'s listing
// of `file` gives, with its flags: all of them, or where `shown`, those a
// copy keeps: all but what the file's edit list hides between the
// stretches it shows (flagged discard after the stream's first shown
// packet).
std::vector<std::string> ListedTimes(const std::string& file, const char* stream, bool shown)
{
    std::istringstream lines(MediaTest::PacketRows(file, stream, {"pts_time", "dts_time", "flags"}));
    std::vector<std::string> kept;
    bool shownRead = false;
    for (std::string line; std::getline(lines, line);) {
        const size_t first = line.find(','), second = line.find(',', first + 1);
        if (first == std::string::npos || first == 0)
            continue;
        const std::string flags = second == std::string::npos ? "" : line.substr(second + 1);
        const bool hidden = flags.find('D') != std::string::npos;
        if (shown && hidden && shownRead)
            continue;
        shownRead = shownRead || !hidden;
        kept.push_back(line.substr(0, second));
    }
    return kept;
}

// A whole lossless copy of a source whose times were damaged in place holds
// every packet of it, each at the times the ffmpeg program's stream copy
// into the same container gives it: a picture shown astray stays where it
// is shown, decoded in line. Other kinds and sources are measured otherwise.
void ExpectPacketsAsCopied(const Kind& kind, const Source& source, const std::string& src, const std::string& written)
{
    const bool wholeLossless = kind.params.count("remux") && kind.params.at("remux") == 3 && kind.trimLengthMs == -1;
    if (!wholeLossless || std::string(source.promise) == source.file)
        return;
    const std::string reference = written + "-ffmpeg" + kind.ext;
    ASSERT_TRUE(Shell("ffmpeg -nostdin -v error -y -i '" + src + "' -map 0:v -map 0:a -c copy '" + reference + "'"));
    for (const char* stream : {"v", "a"}) {
        SCOPED_TRACE(stream);
        if (source.stretchesShown) {
            EXPECT_EQ(ListedTimes(written, stream, false), ListedTimes(src, stream, true));
            continue;
        }
        const std::string copied = PacketTimes(reference, stream);
        ASSERT_FALSE(copied.empty());
        if (source.timesAsCopied) {
            EXPECT_EQ(PacketTimes(written, stream), copied);
            continue;
        }
        // Every packet, each within two pictures of the program's time for
        // it (a picture's stamp, and where the second part starts).
        std::istringstream ours(PacketTimes(written, stream)), theirs(copied);
        size_t packets = 0;
        for (std::string a, b; std::getline(theirs, b);) {
            ASSERT_TRUE(std::getline(ours, a)) << "the copy ends after " << packets << " packets";
            EXPECT_NEAR(std::atof(a.c_str()), std::atof(b.c_str()), 0.085) << "packet " << packets << ": " << a;
            EXPECT_NEAR(std::atof(a.c_str() + a.find(',') + 1), std::atof(b.c_str() + b.find(',') + 1), 0.085)
                << "packet " << packets << ": " << a;
            ++packets;
        }
        std::string more;
        EXPECT_FALSE(std::getline(ours, more)) << "packets past the program's " << packets;
    }
}

long GstPictures(const std::string& path, std::string* why);

// `written` holds as many pictures as a player shows of `promise`, each
// once, decoded by GStreamer and by FFmpeg.
void ExpectPicturesShown(const std::string& written, const std::string& promise)
{
    std::string why;
    const long shown = GstPictures(promise, &why);
    EXPECT_EQ(GstPictures(written, &why), shown) << "pictures decoded by GStreamer " << why;
    EXPECT_EQ(static_cast<long>(MediaTest::PictureHashes(written).size()), shown) << "pictures decoded by FFmpeg";
}

// One cell of the table: the job of `kind` over `source`.
void JobKindTable::Cell(const Kind& kind, const Source& source)
{
    // Each cell reads its own copy: a cut one leaves the others whole.
    const std::string src = Out(std::to_string(++m_count) + "-" + source.file);
    ASSERT_TRUE(Shell("cp '" + Out(source.file) + "' '" + src + "'"));
    const std::string stem = Out(std::string(kind.name) + "-" + std::to_string(m_count));
    const std::string dst = stem + kind.ext;
    const std::string written = kind.split ? stem + "(0)" + kind.ext : dst;
    const JobOutcome o = Run(kind, source, src, dst);
    if (source.cut || source.refused) {
        EXPECT_NE(o.state, 5) << "a cut source ended finished";
        EXPECT_EQ(o.state, 4);
        EXPECT_NE(o.error.find(src), std::string::npos) << o.error;
        EXPECT_EQ(FileSize(written), -1) << "a failed job leaves no output";
        return;
    }
    ASSERT_EQ(o.state, 5) << o.error;
    // The record's figures are the files'.
    std::vector<std::string> parts{written};
    for (int n = 1; kind.split; ++n) {
        const std::string part = stem + "(" + std::to_string(n) + ")" + kind.ext;
        if (FileSize(part) < 0)
            break;
        parts.push_back(part);
    }
    int64_t bytes = 0;
    for (const std::string& part : parts)
        bytes += FileSize(part);
    EXPECT_EQ(o.bytes, bytes);
    EXPECT_DOUBLE_EQ(o.percent, 100.0);
    if (parts.size() > 1) {
        // The parts hold the streams one after the other, each as a whole.
        double pictures = 0, sound = 0;
        for (const std::string& part : parts) {
            EXPECT_EQ(
                MediaTest::DecodeToNothing({part, true, MediaTest::NullDecodeRequest::Streams::AllPicturesAndSound})
                    .WordsAndStatus(),
                "rc=0\n")
                << part;
            const Spans held = ReadSpans(part);
            pictures += held.video.end - held.video.first;
            sound += held.audio.end - held.audio.first;
        }
        const Spans promise = ReadSpans(Out(source.promise));
        const double slack = kNear * static_cast<double>(parts.size());
        EXPECT_NEAR(pictures, promise.video.end - promise.video.first, slack);
        EXPECT_NEAR(sound, promise.audio.end - promise.audio.first, slack);
        return;
    }
    if (kind.copy) {
        EXPECT_TRUE(Shell("cmp -s '" + src + "' '" + written + "'"));
        return;
    }
    EXPECT_EQ(MediaTest::DecodeToNothing({written, true, MediaTest::NullDecodeRequest::Streams::AllPicturesAndSound})
                  .WordsAndStatus(),
              "rc=0\n");
    if (source.marks)
        ExpectMarksInStep(written, source, kind.trimStartMs, kind.trimLengthMs, !kind.soundOnly,
                          MarksReadByGStreamer(kind));
    if (source.stretchesShown && !kind.soundOnly && kind.trimLengthMs == -1)
        ExpectPicturesShown(written, Out(source.promise));
    Spans out = ReadSpans(written);
    if (std::string(kind.ext) == ".ts") {
        // A transport stream's times start where the ffmpeg program starts
        // them, past its readers' time to fill their buffers: as far on
        // from the source's as its stream copy of the source puts them.
        const std::string reference = stem + "-ffmpeg.ts";
        ASSERT_TRUE(
            Shell("ffmpeg -nostdin -v error -y -i '" + src + "' -map 0:v -map 0:a -c copy '" + reference + "'"));
        const Spans copied = ReadSpans(reference), given = ReadSpans(src);
        ASSERT_TRUE(copied.video.present && copied.audio.present);
        const double origin =
            std::min(copied.video.first, copied.audio.first) - std::min(given.video.first, given.audio.first);
        for (Span* s : {&out.video, &out.audio, &out.subtitle}) {
            s->first -= origin;
            s->end -= origin;
            for (auto& packet : s->packets)
                packet.first -= origin;
        }
    }
    // Each stream lies where its source's does, measured from the
    // output's start; where the kind starts all together, the late one
    // is led in and the pictures held to the sound's end.
    const Spans promise = ReadSpans(Out(source.promise));
    const double start = std::min(promise.video.first, promise.audio.first);
    // The job's range of the source, and each stream's part of it as the
    // output holds it: from the range's start.
    const double from = start + kind.trimStartMs / 1000.0;
    const double to = kind.trimLengthMs == -1 ? 1e9 : from + kind.trimLengthMs / 1000.0;
    auto ranged = [&](const Span& s) {
        Span r = s;
        r.first = std::max(s.first, from) - from;
        r.end = std::min(s.end, to) - from;
        return r;
    };
    const Span video = ranged(promise.video), audio = ranged(promise.audio);
    // A damaged source's copy is no measure of what a player shows.
    if (kind.hidesLeadIn && std::string(source.promise) != source.file)
        return;
    ExpectPacketsAsCopied(kind, source, src, written);
    if (kind.hidesLeadIn) {
        // The pictures a player shows, as the ffmpeg program's stream copy
        // of the range shows them: from the in-point, what lies before it
        // hidden by the edit lists.
        const std::string reference = stem + "-ffmpeg" + kind.ext;
        ASSERT_TRUE(Shell("ffmpeg -nostdin -v error -y -ss " + std::to_string(kind.trimStartMs / 1000.0) + " -i '" +
                          src + "' -t " + std::to_string(kind.trimLengthMs / 1000.0) + " -map 0:v -map 0:a -c copy '" +
                          reference + "'"));
        const std::vector<double> ours = ShownTimes(written), theirs = ShownTimes(reference);
        ASSERT_FALSE(ours.empty());
        ASSERT_FALSE(theirs.empty());
        EXPECT_NEAR(ours.front(), theirs.front(), kNear) << "the first picture shown";
        // Ours ends with the first picture past the range.
        EXPECT_GE(ours.size() + 1, theirs.size()) << "pictures shown";
        EXPECT_LE(ours.size(), theirs.size() + 7) << "pictures shown: those before the in-point are not hidden";
        // The sound likewise: from the sound beside the key picture, hidden
        // up to the in-point, as the stream copy keeps it.
        const Spans copied = ReadSpans(reference);
        ASSERT_TRUE(out.audio.present);
        EXPECT_NEAR(out.audio.first, copied.audio.first, kNear) << "the sound starts elsewhere";
        EXPECT_GE(out.audio.end, audio.end - kNear) << "the sound ends early";
        EXPECT_LE(out.audio.end, audio.end + kNear + 0.25) << "the sound ends late";
        return;
    }
    if (kind.soundOnly) {
        EXPECT_FALSE(out.video.present);
        ASSERT_TRUE(out.audio.present);
        EXPECT_NEAR(out.audio.end - out.audio.first, audio.end - audio.first, kNear);
    } else if (kind.leadsIn) {
        const double end = std::max(video.end, audio.end);
        ExpectSpan(out.video, 0.0, end, "the pictures");
        ExpectSpan(out.audio, 0.0, kind.soundThroughout ? end : audio.end, "the sound");
        // Sound written sample by sample, a stretch its source skips kept
        // as silence, ends where its source's does to within a frame of it.
        if (source.marks && !kind.soundThroughout && !audio.packets.empty()) {
            EXPECT_NEAR(out.audio.end, audio.end, audio.packets.front().second) << "the sound's end";
        }
    } else {
        // A trimmed copy of packets ends with the first one past the range;
        // a remux starts at the key picture at or before the in-point, up to
        // the whole second before it.
        const bool copied = kind.trimLengthMs != -1 && kind.params.count("remux");
        const double copyEnd = copied ? 0.25 + (kind.params.at("remux") == 1 ? kind.trimStartMs / 1000.0 : 0.0) : 0.0;
        ExpectSpan(out.video, video.first, video.end, "the pictures", copyEnd);
        ExpectSpan(out.audio, audio.first, audio.end, "the sound", copyEnd);
    }
    if (kind.multiStream && source.subtitles && std::string(kind.ext) == ".mkv")
        ExpectCuesKept(promise.subtitle, out.subtitle, from, to);
}

// The disc's stream file of its one title: a DVD's first VOB of the title
// set, a Blu-ray disc's first .m2ts; empty for none.
std::string DiscStream(const std::string& folder, int type)
{
    const std::string dir = folder + (type == 1 ? "/VIDEO_TS" : "/BDMV/STREAM");
    const std::string name = type == 1 ? "VTS_01_1.VOB" : "";
    if (type == 1)
        return FileSize(dir + "/" + name) > 0 ? dir + "/" + name : std::string();
    const std::string first = Capture("ls '" + dir + "' 2>/dev/null | grep '\\.m2ts$' | sort | head -n 1");
    return first.empty() ? std::string() : dir + "/" + first.substr(0, first.find('\n'));
}

// How many pictures GStreamer's decoders give of a file's pictures, -1
// where it could not read the file to its end.
long GstPictures(const std::string& path, std::string* why)
{
    MediaTest::GstRequest request;
    request.path = path;
    request.branches = {{"video", "", false}, {"audio", "", false}};
    const MediaTest::GstReading read = MediaTest::GstRead(request);
    *why = read.error;
    return read.ok && read.streams[0].found ? static_cast<long>(read.streams[0].times.size()) : -1;
}

// One cell of a disc kind: the source as the disc's one title. A disc
// starts its streams together and holds its title's pictures, each once, as
// long as the title's longest stream lasts; a source refused at open leaves
// no disc.
void JobKindTable::DiscCell(const Kind& kind, const Source& source)
{
    const std::string src = Out(std::to_string(++m_count) + "-" + source.file);
    ASSERT_TRUE(Shell("cp '" + Out(source.file) + "' '" + src + "'"));
    const std::string folder = Out(std::string(kind.name) + "-" + std::to_string(m_count));
    const std::string project = folder + ".project";
    std::ofstream(project) << "output=" << folder << "\nstandard=PAL\ntitle=" << src << "\n";
    const JobOutcome o = Run(kind, source, project, folder);
    if (source.refused) {
        EXPECT_EQ(o.state, 4) << "a refused source ended " << o.state;
        EXPECT_NE(o.error.find(src), std::string::npos) << o.error;
        EXPECT_FALSE(Shell("test -e '" + folder + "/VIDEO_TS' || test -e '" + folder + "/BDMV'"))
            << "a failed disc job leaves no disc";
        return;
    }
    ASSERT_EQ(o.state, 5) << o.error;
    EXPECT_DOUBLE_EQ(o.percent, 100.0);
    const std::string written = DiscStream(folder, kind.discType);
    ASSERT_FALSE(written.empty()) << "no title's stream in " << folder;
    EXPECT_EQ(MediaTest::DecodeToNothing({written, true, MediaTest::NullDecodeRequest::Streams::PicturesThenSound})
                  .WordsAndStatus(),
              "rc=0\n");
    if (source.marks)
        ExpectMarksInStep(written, source, 0, -1, true);
    const Spans out = ReadSpans(written), promise = ReadSpans(Out(source.promise));
    ASSERT_TRUE(out.video.present && out.audio.present);
    const double start = std::min(promise.video.first, promise.audio.first);
    const double end = std::max(promise.video.end, promise.audio.end) - start;
    const double picture = 0.04; // PAL
    // Every stream from the disc's start, the sound led in with silence.
    EXPECT_NEAR(out.audio.first, out.video.first, kNear) << "the streams start apart";
    EXPECT_NEAR(out.video.length(), end, picture + kNear) << "the pictures";
    EXPECT_NEAR(static_cast<double>(out.video.packets.size()), end / picture, 1.0) << "pictures";
    EXPECT_NEAR(out.audio.end - out.video.first, promise.audio.end - start, kNear) << "the sound ends elsewhere";
    std::string why;
    EXPECT_EQ(GstPictures(written, &why), static_cast<long>(out.video.packets.size()))
        << "pictures decoded by GStreamer " << why;
}

// A disc of two titles, the source's copy after another copy of it, whose
// second title's file is replaced by a shorter whole one (its first half,
// copied) while the first title is encoded: a disc job turns pauses down,
// so the file is replaced while it runs, as the sound-only kinds' later
// clip is replaced while they stand paused. The worker holds the second
// title until the test has replaced it, however fast the first one was
// encoded. The job fails naming that title as cut, at how far it reached
// of what it stated, and leaves no disc.
void JobKindTable::DiscTitleReplaced(const Kind& kind, const Source& source)
{
    const std::string first = Out(std::to_string(++m_count) + "-" + source.file);
    const std::string title = Out(std::to_string(++m_count) + "-" + source.file);
    const std::string shorter = Out("shorter-" + std::to_string(m_count) + "-" + source.file);
    const std::string gate = Out("gate-" + std::to_string(m_count));
    ASSERT_TRUE(
        Shell("cp '" + Out(source.file) + "' '" + first + "' && cp '" + Out(source.file) + "' '" + title + "'"));
    const Spans whole = ReadSpans(title);
    const double end = std::max(whole.video.end, whole.audio.end);
    ASSERT_TRUE(
        MediaTest::FFmpegOnce("", Out(source.file), "-t " + std::to_string(end / 2) + " -map 0 -c copy", shorter));
    const std::string folder = Out(std::string(kind.name) + "-" + std::to_string(m_count));
    const std::string project = folder + ".project";
    std::ofstream(project) << "output=" << folder << "\nstandard=PAL\ntitle=" << first << "\ntitle=" << title << "\n";
    bool replaced = false;
    ASSERT_EQ(setenv("FABLECUT_TEST_TITLE_GATE", gate.c_str(), 1), 0);
    ASSERT_EQ(setenv("FABLECUT_TEST_TITLE_GATED", title.c_str(), 1), 0);
    const JobOutcome o = Run(
        kind, source, project, folder,
        [&replaced, title, shorter, gate](ConvertTaskInfo2* r, const std::atomic<bool>& workerEnded) {
            // The first title is being encoded, or done and the second
            // held at the gate: either way the second is not looked at.
            while (!(r->GetState() == 1 && r->DiscPhase == 1 && r->DiscStep >= 1) && r->GetState() <= 2 && !workerEnded)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (r->GetState() == 1 && r->DiscPhase == 1) {
                replaced = std::rename(shorter.c_str(), title.c_str()) == 0;
                if (!replaced)
                    ADD_FAILURE() << "can't replace " << title;
            }
            // Let the worker on, whatever happened: it never waits on
            // a test that has stopped looking.
            std::ofstream(gate) << "on\n";
        });
    unsetenv("FABLECUT_TEST_TITLE_GATE");
    unsetenv("FABLECUT_TEST_TITLE_GATED");
    ASSERT_TRUE(replaced) << "the job ended before its first title was encoded: " << o.error;
    EXPECT_EQ(o.state, 4) << "a replaced title ended finished";
    QuentaBased::Failure failure;
    const size_t at = o.error.find("failure:");
    ASSERT_TRUE(at != std::string::npos && QuentaBased::ReadFailure(o.error.substr(at), &failure)) << o.error;
    EXPECT_EQ(failure.kind, FailureKind::SourceCut) << o.error;
    EXPECT_EQ(failure.Figure("file"), title) << o.error;
    EXPECT_NEAR(std::atof(failure.Figure("stated").c_str()), end, 0.1) << o.error;
    EXPECT_NEAR(std::atof(failure.Figure("reached").c_str()), end / 2, 0.1) << o.error;
    EXPECT_LT(o.percent, 100.0);
    EXPECT_FALSE(Shell("test -e '" + folder + "/VIDEO_TS' || test -e '" + folder + "/BDMV'"))
        << "a failed disc job leaves no disc";
}

// One cell of a source whose times are damaged: the job fails before it
// writes anything, as damaged times, naming the file and where its times
// jump, and leaves nothing.
void JobKindTable::DamagedCell(const Kind& kind, const Source& source)
{
    const std::string src = Out(std::to_string(++m_count) + "-" + source.file);
    ASSERT_TRUE(Shell("cp '" + Out(source.file) + "' '" + src + "'"));
    const std::string stem = Out(std::string(kind.name) + "-" + std::to_string(m_count));
    std::string job = src;
    if (kind.discType) {
        job = stem + ".project";
        std::ofstream(job) << "output=" << stem << "\nstandard=PAL\ntitle=" << src << "\n";
    }
    const JobOutcome o = Run(kind, source, job, kind.discType ? stem : stem + kind.ext);
    EXPECT_EQ(o.state, 4) << "damaged times ended " << o.state;
    EXPECT_NE(o.error.find("failure:SourceTimesDamaged;"), std::string::npos) << o.error;
    EXPECT_NE(o.error.find("file=" + src), std::string::npos) << o.error;
    EXPECT_NE(o.error.find("jumpsFrom="), std::string::npos) << o.error;
    EXPECT_NE(o.error.find("jumpsTo="), std::string::npos) << o.error;
    EXPECT_DOUBLE_EQ(o.percent, 0.0) << "refused only after it began";
    // Nothing but the disc's project, and a disc's folder the job was
    // given, empty.
    EXPECT_EQ(Capture("find '" + stem + "'* ! -type d ! -name '*.project' 2>/dev/null"), "")
        << "a refused job leaves nothing";
    EXPECT_FALSE(Shell("test -e '" + stem + "/VIDEO_TS' || test -e '" + stem + "/BDMV'")) << "a disc was left";
}

TEST_P(JobKindTable, WholeSourcesFinishWholeAndInStepCutSourcesNeverFinish)
{
    const Kind kind = MakeKind(GetParam());
    MediaTest::TablePart part;
    for (const Source& source : kSources) {
        if (kind.lateOnly && std::strstr(source.name, "starting late") == nullptr)
            continue;
        if (source.trimsOnly && kind.trimLengthMs == -1)
            continue;
        if (source.notCopiedIntoMp4 && std::string(kind.ext) == ".mp4" && !kind.copy &&
            (kind.params.count("remux") || kind.multiStream))
            continue;
        if (!part.TakesNext())
            continue;
        SCOPED_TRACE(std::string(kind.name) + ", " + source.name);
        if (kind.discType && source.cut)
            DiscTitleReplaced(kind, source);
        else if (source.timesDamaged)
            DamagedCell(kind, source);
        else if (kind.discType)
            DiscCell(kind, source);
        else
            Cell(kind, source);
    }
}

// Every kind whose writer runs a stream on a second past what it was given
// (a fault the preloaded library gives the worker) fails as OutputLong naming its output,
// and leaves none. A byte copy writes nothing of its own to run on; a DV
// file states no times, it lasts as many pictures as it holds, which the
// fault does not add.
TEST_P(JobKindTable, AnOutputRunOnPastItsSourceFailsAsLong)
{
    Kind kind = MakeKind(GetParam());
    if (kind.copy)
        GTEST_SKIP() << "a byte copy writes the source's bytes";
    if (std::string(kind.ext) == ".dv")
        GTEST_SKIP() << "a DV file lasts as many pictures as it holds";
    if (kind.discType)
        GTEST_SKIP() << "a disc's title run on is ConvWorker.DiscTitleRunOnFailsAsLong's";
    // The lossless copy's plan states the least its clips hold: it is
    // measured clip by clip, picture by picture.
    if (kind.params.count("remux") && kind.params.at("remux") == 3)
        GTEST_SKIP() << "a lossless copy is measured clip by clip";
    std::vector<Kind> kinds{kind};
    const Source& source = kSources[0]; // sound starting late: every kind's
    for (const Kind& k : kinds) {
        const char* stream = k.soundOnly ? "audio" : "video";
        SCOPED_TRACE(std::string(k.name) + ", " + stream + " run on");
        const std::string src = Out(std::to_string(++m_count) + "-" + source.file);
        ASSERT_TRUE(Shell("cp '" + Out(source.file) + "' '" + src + "'"));
        const std::string stem = Out(std::string(k.name) + "-long-" + std::to_string(m_count));
        const std::string dst = stem + k.ext;
        ASSERT_EQ(setenv("FABLECUT_TEST_HOLD_ON", (std::string(stream) + ":1000").c_str(), 1), 0);
        const JobOutcome o = Run(k, source, src, dst);
        unsetenv("FABLECUT_TEST_HOLD_ON");
        EXPECT_EQ(o.state, 4) << o.error;
        EXPECT_NE(o.error.find("failure:OutputLong;"), std::string::npos) << o.error;
        EXPECT_NE(o.error.find("file=" + dst), std::string::npos) << o.error;
        EXPECT_NE(o.error.find(std::string("stream=") + stream), std::string::npos) << o.error;
        EXPECT_EQ(FileSize(k.split ? stem + "(0)" + k.ext : dst), -1) << "a failed job leaves no output";
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, JobKindTable,
                         ::testing::Values("Transcode", "TwoPass", "Trimmed", "TrimmedRemux", "TrimmedRemuxInGroup",
                                           "TrimmedSoundOnly", "AccurateTrim", "TrimmedMultiStream", "Split", "Remux",
                                           "StreamCopy", "MultiStream", "MultiStreamCopied", "DV", "QuickTimeWriter",
                                           "SoundOnly", "SplitInParts", "Profile101", "Profile104", "Profile108",
                                           "Profile109", "Profile110", "Profile113", "Profile116", "Profile117",
                                           "Profile2001", "DVD", "BluRay"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// The shapes damaged files take, each through every kind beside whole twins
// of the writers that make such files. A damaged one is refused as damaged
// times when the job opens it, at 0 %, naming the file and what is damaged,
// and leaves nothing; a twin finishes whole, as the table's whole sources do.
struct DamagedShape
{
    const char* name;
    const char* file;
    // The figure the failure names the damage by (and its value, after an
    // equals sign).
    const char* figure;
    // The whole file it was made from: on the timeline, the clip the
    // library took before another program saved the damage over it.
    const char* twin;
};

const DamagedShape kDamagedShapes[] = {
    // Over the 33-bit clock's wrap, 1.5 s into the stream: a stretch before
    // it stamped past it, and one after it with its top bit lost.
    {"times flipping over the 33-bit wrap", "flips.ts", "jumpsTo", "wrap.ts"},
    {"times with their top bit lost", "top_bit.ts", "jumpsTo", "wrap.ts"},
    // A program stream of two recordings joined, the second on a clock
    // 1,000 s later, or earlier.
    {"two recordings, the second later", "joined_later.mpg", "jumpsTo", "first.mpg"},
    {"two recordings, the second earlier", "joined_earlier.mpg", "jumpsTo", "second.mpg"},
    // An MP4 whose sample-to-chunk table states more samples a chunk than
    // were written there, whose sample sizes are all 0, and whose
    // B-pictures were muxed without their composition offsets.
    {"an MP4 whose chunks hold other samples", "chunks.mp4", "index", "bframes.mp4"},
    {"an MP4 whose samples are all 0 bytes", "no_sizes.mp4", "index", "bframes.mp4"},
    {"B-pictures without composition offsets", "no_offsets.mp4", "index=NoShowingTimes", "bframes.mp4"},
    // An FLV whose tags from 1.5 s on are stamped 1.2 s earlier.
    {"FLV times going back", "flv_back.flv", "jumpsTo", "flv.flv"},
    // A broadcast whose times from half-way on step back less than a few
    // pictures' reordering, and whose pictures stray and come back, a few
    // of them or many, each decoded at the time it is shown astray.
    {"transport stream times stepping back 0.1 s", "back_short.ts", "jumpsTo", "plain.ts"},
    {"transport stream times stepping back 0.25 s", "back_quarter.ts", "jumpsTo", "plain.ts"},
    {"three pictures of a transport stream 1,000 s astray", "three_astray.ts", "jumpsTo", "plain.ts"},
    {"forty pictures of a transport stream 2 s astray", "forty_astray.ts", "jumpsTo", "plain.ts"},
    // The flagged splice's twin whose second recording sets no flag where
    // its clock restarts: nothing says the clock restarts there.
    {"a broadcast spliced where its clock restarts, unflagged", "splice_unflagged.ts", "jumpsTo", "splice.ts"},
};

// A broadcast spliced from two recordings of 2 s, the second on a clock
// 1,000 s later, the splice flagged where its clock restarts, and a DVD's
// VOB of two such recordings, each a cell of its own, the second's clock
// started again: their marks on the one clock a player follows (the ffmpeg
// program's stream copy's).
const std::vector<double> kSpliceMarks = {0.4, 1.2, 2.6, 3.4};

// An editor's cut of a recording of 8 s that kept every sample: its edit
// list shows the media from 0 s to 3 s, then from 5 s to 8 s, where its
// marks lie at 0.4, 1.2, 4.2 (not shown), 5.6 and 7 s. Not through the
// kinds that write the sound anew and hold it to the source's: the first
// stretch's last frame of sound is decoded whole, 19 ms over the seam, and
// the sound written outlasts the source's by it (open).
const std::vector<double> kTwoStretchMarks = {0.4, 1.2, 3.6, 5.0};

const Source kWholeShapes[] = {
    {"an MP4 whose edit list shows two stretches", "two_edits.mp4", "two_edits_shown.mp4", false, false, false, false,
     false, false, &kTwoStretchMarks, true, true, false, true},
    // The ffmpeg program's FLV of 3 s whose script data states 6 s: its
    // tags are whole to its last byte.
    {"an FLV stating twice the length of its tags", "says_twice.flv", "flv.flv"},
    {"a broadcast spliced where its clock restarts, flagged", "splice.ts", "splice_copied.ts", false, false, false,
     false, false, false, &kSpliceMarks, true, true},
    // One picture shown 20 s astray, decoded in line: a copy keeps every
    // picture.
    {"a picture shown astray", "shown_astray.ts", "plain.ts"},
    {"the ffmpeg program's TS over the 33-bit wrap", "wrap.ts", "wrap.ts"},
    {"GStreamer's TS", "gst.ts", "gst.ts"},
    {"VLC's TS of MPEG-2", "vlc.ts", "vlc.ts"},
    {"the ffmpeg program's program stream", "ps.mpg", "ps.mpg"},
    {"mplex's program stream", "mplex.mpg", "mplex.mpg"},
    {"the ffmpeg program's MP4 with B-pictures", "bframes.mp4", "bframes.mp4"},
    {"GStreamer's MP4 with B-pictures", "gst.mp4", "gst.mp4"},
    {"the ffmpeg program's FLV", "flv.flv", "flv.flv"},
    {"GStreamer's FLV", "gst.flv", "gst.flv"},
};

// `from` damaged by `damage` as `to`.
bool DamageFile(const std::string& from, const std::string& to, const std::function<bool(std::string&)>& damage)
{
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty() || !damage(bytes))
        return false;
    std::ofstream(to, std::ios::binary) << bytes;
    return true;
}

size_t At(const std::string& bytes, double share)
{
    return static_cast<size_t>(static_cast<double>(bytes.size()) * share);
}

// A transport stream's `count` pictures from the `nth` on stamped `seconds`
// later, shown and decoded so.
bool PicturesAstray(std::string& bytes, int nth, int count, int64_t seconds)
{
    for (int k = nth; k < nth + count; ++k)
        if (!DamagedTimes::StrayTsTime(bytes, k, seconds, true))
            return false;
    return true;
}

// A GStreamer pipeline of 3 s of x264 with B-pictures and AAC into the muxer
// `mux`, as `name`; `caps` what the muxer wants of the pictures.
std::string GstThree(const std::string& mux, const std::string& name, const std::string& caps = "")
{
    return "gst-launch-1.0 -q videotestsrc num-buffers=75 ! video/x-raw,width=160,height=120,framerate=25/1 ! "
           "x264enc speed-preset=ultrafast bframes=2 key-int-max=25 ! h264parse ! " +
           caps + "queue ! " + mux + " name=m ! filesink location=" + name +
           " audiotestsrc num-buffers=130 samplesperbuffer=1024 ! audio/x-raw,rate=44100 ! audioconvert ! "
           "avenc_aac ! aacparse ! queue ! m.";
}

// VLC's transport stream of `from` as `to`, its pictures the first stream,
// as the multi-stream rows ask for them: VLC writes its streams in the order
// its reader meets them, which differs from run to run.
bool VlcPicturesFirst(const std::string& from, const std::string& to)
{
    for (int tries = 0; tries < 10; ++tries) {
        if (!MediaTest::VlcWriteTsWithSound(from, to))
            return false;
        if (Shell("test \"$(ffprobe -v error -show_entries stream=codec_type -of csv=p=0 '" + to +
                  "' | head -n 1 | cut -d, -f1)\" = video"))
            return true;
    }
    return false;
}

// The damaged shapes and their twins, made in `dir`, a folder in the
// table's own (whose plain.ts it reads).
bool MakeShapes(const std::string& dir)
{
    const std::string in = "cd '" + dir + "' && ";
    const std::string ff = in + "ffmpeg -nostdin -v error -y ";
    auto both = [](double seconds) {
        const std::string s = std::to_string(seconds);
        return "-f lavfi -i testsrc2=size=160x120:rate=25:duration=" + s +
               " -f lavfi -i sine=frequency=440:sample_rate=44100:duration=" + s + " ";
    };
    const std::string x264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 ";
    const std::string mpeg2 = "-c:v mpeg2video -bf 2 -g 25 ";
    const std::string wrapAt = std::to_string((int64_t(1) << 33) / 90000.0 - 1.5);
    const std::string path = dir + "/";
    const double topBit = static_cast<double>(int64_t(1) << 32) / 90000;
    // The flag that the clock restarts is set on each stream's first packet
    // of the second recording.
    const std::string restart = "-output_ts_offset 1000 -mpegts_flags +initial_discontinuity ";
    return Shell(ff + both(3) + x264 + "-c:a aac -output_ts_offset " + wrapAt + " wrap.ts") &&
           Shell(ff + Marked(2, {0.4, 1.2}) + x264 + "-c:a aac -b:a 64k splice_first.ts") &&
           Shell(ff + Marked(2, {0.6, 1.4}) + x264 + "-c:a aac -b:a 64k " + restart + "splice_second.ts") &&
           Shell(in + "cat splice_first.ts splice_second.ts > splice.ts") &&
           Shell(ff + Marked(2, {0.6, 1.4}) + x264 + "-c:a aac -b:a 64k -output_ts_offset 1000 splice_plain.ts") &&
           Shell(in + "cat splice_first.ts splice_plain.ts > splice_unflagged.ts") &&
           Shell(ff + "-i splice.ts -map 0 -c copy splice_copied.ts") &&
           Shell(ff + Marked(2, {0.4, 1.2}) + "-target pal-dvd -s 720x576 -b:v 1M cell_first.mpg") &&
           Shell(ff + Marked(2, {0.6, 1.4}) + "-target pal-dvd -s 720x576 -b:v 1M cell_second.mpg") &&
           Shell(in + "printf '<dvdauthor><vmgm/><titleset><titles><pgc><vob file=\"cell_first.mpg\"/>"
                      "<vob file=\"cell_second.mpg\"/></pgc></titles></titleset></dvdauthor>' > cells.xml && "
                      "VIDEO_FORMAT=PAL dvdauthor -o cells -x cells.xml >/dev/null 2>&1 && "
                      "mv cells/VIDEO_TS/VTS_01_1.VOB cells.vob && rm -r cells cells.xml") &&
           Shell(ff + "-i cells.vob -map 0:v -map 0:a -c copy -f vob cells_copied.mpg") &&
           DamageFile(
               path + "wrap.ts", path + "flips.ts",
               [](std::string& b) { return DamagedTimes::ShiftTsTimes(b, At(b, 1.0 / 3), At(b, 1.4 / 3), 1) > 0; }) &&
           DamageFile(path + "wrap.ts", path + "top_bit.ts",
                      [topBit](std::string& b) {
                          return DamagedTimes::ShiftTsTimes(b, At(b, 1.7 / 3), At(b, 2.1 / 3), -topBit) > 0;
                      }) &&
           DamageFile(path + "../plain.ts", path + "shown_astray.ts",
                      [](std::string& b) { return DamagedTimes::StrayTsTime(b, 40, 20); }) &&
           DamageFile(path + "../plain.ts", path + "back_short.ts",
                      [](std::string& b) { return DamagedTimes::ShiftTsTimes(b, At(b, 0.5), b.size(), -0.1) > 0; }) &&
           DamageFile(path + "../plain.ts", path + "back_quarter.ts",
                      [](std::string& b) { return DamagedTimes::ShiftTsTimes(b, At(b, 0.5), b.size(), -0.25) > 0; }) &&
           DamageFile(path + "../plain.ts", path + "three_astray.ts",
                      [](std::string& b) { return PicturesAstray(b, 40, 3, 1000); }) &&
           DamageFile(path + "../plain.ts", path + "forty_astray.ts",
                      [](std::string& b) { return PicturesAstray(b, 20, 40, 2); }) &&
           Shell(ff + both(1.5) + mpeg2 + "-c:a mp2 first.mpg") &&
           Shell(ff + both(1.5) + mpeg2 + "-c:a mp2 -output_ts_offset 1000 second.mpg") &&
           Shell(in + "cat first.mpg second.mpg > joined_later.mpg && cat second.mpg first.mpg > joined_earlier.mpg") &&
           Shell(ff + both(3) + mpeg2 + "-c:a mp2 ps.mpg") &&
           Shell(ff + both(3) + "-map 0 " + mpeg2 + "-f mpeg2video mplex.m2v -map 1 -c:a mp2 mplex.mp2") &&
           Shell(in + "mplex -v 0 -f 3 -r 10000 -o mplex.mpg mplex.m2v mplex.mp2 >/dev/null 2>&1") &&
           Shell(ff + both(3) + mpeg2 + "-c:a mp2 vlc.mkv") && VlcPicturesFirst(path + "vlc.mkv", path + "vlc.ts") &&
           Shell(ff + both(3) + x264 + "-x264-params bframes=2:b-adapt=0 -c:a aac bframes.mp4") &&
           DamageFile(path + "bframes.mp4", path + "chunks.mp4",
                      [](std::string& b) { return DamagedTimes::InconsistentSampleToChunk(b, 0, 3); }) &&
           DamageFile(path + "bframes.mp4", path + "no_sizes.mp4",
                      [](std::string& b) { return DamagedTimes::ZeroSampleSizes(b, 0); }) &&
           DamageFile(path + "bframes.mp4", path + "no_offsets.mp4",
                      [](std::string& b) { return DamagedTimes::ShowingTimesLost(b); }) &&
           Shell(ff + both(3) + x264 + "-c:a aac -ar 44100 flv.flv") &&
           DamageFile(path + "flv.flv", path + "says_twice.flv",
                      [](std::string& b) { return DamagedTimes::FlvLengthSaid(b, 6); }) &&
           Shell(ff + Marked(8, {0.4, 1.2, 4.2, 5.6, 7.0}) + x264 + "-c:a aac -b:a 64k edits_source.mp4") &&
           DamageFile(path + "edits_source.mp4", path + "two_edits.mp4",
                      [](std::string& b) {
                          return Mp4EditLists::ShowEdits(b, {{0, 3}, {5, 3}});
                      }) &&
           Shell(ff + "-i two_edits.mp4 " + x264 + "-c:a aac -b:a 64k two_edits_shown.mp4") &&
           DamageFile(path + "flv.flv", path + "flv_back.flv",
                      [](std::string& b) { return DamagedTimes::FlvTimesGoBack(b, 1500, 1200); }) &&
           Shell(in + GstThree("mpegtsmux", "gst.ts")) && Shell(in + GstThree("mp4mux", "gst.mp4")) &&
           Shell(in + GstThree("flvmux", "gst.flv", "video/x-h264,stream-format=avc,alignment=au ! "));
}

// The shapes, made once a run beside the table's sources.
bool ShapesMade()
{
    static const bool made = [] {
        const std::string dir = Fixtures::Get().Path("shapes");
        return mkdir(dir.c_str(), 0700) == 0 &&
               MediaTest::MakeSharedSources("convworker-kinds-shapes", dir, MakeShapes) &&
               Shell("cp '" + dir + "'/* '" + Fixtures::Get().Dir() + "/'");
    }();
    return made;
}

// A row's path: the shape as the job's own file, or imported into the
// library, put on a timeline with a second clip after it and handed to the
// engine by the output task, as the output page converts it. A kind's
// timeline rows run under its name with this after it.
const std::string kOnTimeline = "OnTimeline";

bool OnTimeline(const std::string& param)
{
    return param.size() > kOnTimeline.size() &&
           param.compare(param.size() - kOnTimeline.size(), std::string::npos, kOnTimeline) == 0;
}

// The kinds of the table, and the lossless copy of the whole source in both
// its modes: at the exact picture and at the key picture.
Kind MakeShapeKind(const char* name)
{
    std::string n = name;
    if (OnTimeline(n))
        n.resize(n.size() - kOnTimeline.size());
    Kind k = MakeKind(n.c_str());
    k.name = name;
    if (n == "Lossless" || n == "LosslessKey")
        k.params = MediaTest::JobKind::AccurateTrim(n == "Lossless");
    return k;
}

// A failure's text names damaged times, the file `file` and the damage by
// the shape's figure.
void ExpectDamageNamed(const std::string& text, const DamagedShape& shape, const std::string& file)
{
    QuentaBased::Failure failure;
    const size_t at = text.find("failure:");
    ASSERT_TRUE(at != std::string::npos &&
                QuentaBased::ReadFailure(text.substr(at, text.find('\n', at) - at), &failure))
        << text;
    EXPECT_EQ(failure.kind, FailureKind::SourceTimesDamaged) << text;
    EXPECT_EQ(failure.Figure("file"), file) << text;
    const std::string figure = shape.figure;
    const size_t is = figure.find('=');
    if (is == std::string::npos)
        EXPECT_TRUE(failure.Has(figure)) << text;
    else
        EXPECT_EQ(failure.Figure(figure.substr(0, is)), figure.substr(is + 1)) << text;
}

// One row on the timeline: its clip's file, the clip after it, and the job
// the output task handed over.
struct TimelineRow
{
    const DamagedShape* damaged = nullptr;
    const Source* whole = nullptr;
    std::string file, second, name;
    OutputTaskTest::TaskJob job;
};

class JobKindShapes : public JobKindTable
{
protected:
    void SetUp() override
    {
        JobKindTable::SetUp();
        ASSERT_TRUE(ShapesMade()) << "the damaged shapes could not be made";
    }

    void RefusedCell(const Kind& kind, const DamagedShape& shape);
    void OnTheTimeline(const Kind& kind);
    void TimelineWhole(const Kind& kind, const Source& source, const std::string& written);
};

// One damaged shape's cell: the job fails before it writes anything, as
// damaged times, naming the file and the damage, and leaves nothing.
void JobKindShapes::RefusedCell(const Kind& kind, const DamagedShape& shape)
{
    const std::string src = Out(std::to_string(++m_count) + "-" + shape.file);
    ASSERT_TRUE(Shell("cp '" + Out(shape.file) + "' '" + src + "'"));
    const std::string stem = Out(std::string(kind.name) + "-" + std::to_string(m_count));
    std::string job = src;
    if (kind.discType) {
        job = stem + ".project";
        std::ofstream(job) << "output=" << stem << "\nstandard=PAL\ntitle=" << src << "\n";
    }
    const Source source{shape.name, shape.file, shape.file};
    const JobOutcome o = Run(kind, source, job, kind.discType ? stem : stem + kind.ext);
    EXPECT_EQ(o.state, 4) << "damaged times ended " << o.state;
    ExpectDamageNamed(o.error, shape, src);
    EXPECT_DOUBLE_EQ(o.percent, 0.0) << "refused only after it began";
    EXPECT_EQ(Capture("find '" + stem + "'* ! -type d ! -name '*.project' 2>/dev/null"), "")
        << "a refused job leaves nothing";
    EXPECT_FALSE(Shell("test -e '" + stem + "/VIDEO_TS' || test -e '" + stem + "/BDMV'")) << "a disc was left";
}

// A whole row's output on the timeline: its clip twice, one after the
// other, each as long as its longest stream, every picture of both decoded
// by FFmpeg and GStreamer alike. Each stream ends within the second clip,
// after the first clip's whole length and its own part of the second, and
// never past the second's end: too long fails as surely as too short.
void JobKindShapes::TimelineWhole(const Kind& kind, const Source& source, const std::string& written)
{
    EXPECT_EQ(MediaTest::DecodeToNothing({written, true, MediaTest::NullDecodeRequest::Streams::AllPicturesAndSound})
                  .WordsAndStatus(),
              "rc=0\n");
    const Spans promise = ReadSpans(Out(source.promise)), out = ReadSpans(written);
    const double start = std::min(promise.video.first, promise.audio.first);
    const double clip = std::max(promise.video.end, promise.audio.end) - start;
    ASSERT_TRUE(out.audio.present) << "the sound is missing";
    const double origin = out.video.present ? std::min(out.video.first, out.audio.first) : out.audio.first;
    const double picture = 0.04;
    EXPECT_GE(out.audio.end - origin, clip + promise.audio.end - start - kNear) << "the sound ends early";
    EXPECT_LE(out.audio.end - origin, 2 * clip + kNear) << "the sound runs on";
    if (kind.soundOnly) {
        EXPECT_FALSE(out.video.present) << "pictures in a sound-only output";
        return;
    }
    ASSERT_TRUE(out.video.present) << "the pictures are missing";
    EXPECT_GE(out.video.end - origin, clip + promise.video.end - start - kNear) << "the pictures end early";
    EXPECT_LE(out.video.end - origin, 2 * clip + kNear + picture) << "the pictures run on";
    std::string why;
    const long decoded = GstPictures(written, &why);
    if (kind.params.count("remux")) {
        // A copy holds each picture of both clips once.
        EXPECT_EQ(decoded, 2 * GstPictures(Out(source.promise), &why)) << "pictures copied " << why;
        return;
    }
    // A conversion shows a picture every picture's time, the clip's last
    // held to the clip's end.
    EXPECT_NEAR(static_cast<double>(decoded), 2 * clip / picture, 2.0) << "pictures decoded by GStreamer " << why;
    EXPECT_EQ(decoded, static_cast<long>(out.video.packets.size())) << "pictures decoded by GStreamer " << why;
}

// The kind's rows through the timeline path. A damaged file is refused when
// it is imported, naming it. A whole twin imported in its place and put on a
// timeline, then saved over with the damage by another program before the
// conversion starts, fails the job at 0 % as damaged times naming the file,
// and leaves nothing. Each whole shape finishes whole.
void JobKindShapes::OnTheTimeline(const Kind& kind)
{
    WorkerTest::SourceFolder& folder = Fixtures::Get();
    {
        OutputTaskTest::ClipLibrary refused(folder, "test_JobKindTable");
        refused.importer.reset(new CDCMediaSrcMgr(nullptr, refused.media.manager));
        refused.importer->SetSourceStructure(&refused.list);
        refused.importer->SetDefaultLibraryFile(QString::fromStdString(Out("refused.fml")));
        QStringList paths;
        for (const DamagedShape& shape : kDamagedShapes)
            paths << QString::fromStdString(Out(shape.file));
        std::vector<std::pair<std::string, std::string>> failures;
        ASSERT_TRUE(OutputTaskTest::ImportFiles(*refused.importer, paths, &failures));
        EXPECT_TRUE(refused.list.GetSourceDataItems().empty()) << "a damaged file became a clip";
        for (const DamagedShape& shape : kDamagedShapes) {
            SCOPED_TRACE(std::string(shape.name) + ", imported");
            const auto failure = std::find_if(failures.begin(), failures.end(),
                                              [&](const auto& f) { return f.first == Out(shape.file); });
            ASSERT_NE(failure, failures.end()) << "not refused";
            ExpectDamageNamed(failure->second, shape, Out(shape.file));
        }
    }
    // The rows this entry runs, their jobs handed over together.
    MediaTest::TablePart part;
    std::vector<TimelineRow> rows(std::size(kDamagedShapes) + std::size(kWholeShapes));
    std::vector<std::string> names;
    size_t at = 0;
    for (const DamagedShape& shape : kDamagedShapes) {
        if (!part.TakesNext())
            continue;
        TimelineRow& row = rows[at++];
        row.damaged = &shape;
        row.file = std::to_string(++m_count) + "-" + shape.file;
        row.second = shape.twin;
        ASSERT_TRUE(Shell("cp '" + Out(shape.twin) + "' '" + Out(row.file) + "'"));
    }
    for (const Source& source : kWholeShapes) {
        if (!part.TakesNext() || (source.notExactOnTimeline && std::string(kind.name) == "LosslessOnTimeline"))
            continue;
        TimelineRow& row = rows[at++];
        row.whole = &source;
        row.file = std::to_string(++m_count) + "-" + source.file;
        row.second = row.file;
        ASSERT_TRUE(Shell("cp '" + Out(source.file) + "' '" + Out(row.file) + "'"));
    }
    rows.resize(at);
    for (const TimelineRow& row : rows) {
        for (const std::string& name : {row.file, row.second})
            if (std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
    }
    OutputTaskTest::ClipLibrary library(folder, "test_JobKindTable");
    ASSERT_TRUE(library.Import(names));
    OutputTaskTest::EnginePtr engine(CreateAVConverter(nullptr));
    ASSERT_TRUE(engine);
    engine->SetMaxRunProgressCount(2);
    engine->SetUseCPUCore(1);
    // The lossless copies by the shipped lossless profile, in the cut the
    // output page's setting chooses; every other kind by its own profile.
    const bool lossless = kind.params.count("remux") && kind.params.at("remux") == 3;
    const bool exact = kind.params.count("AccurateTrimMode") && kind.params.at("AccurateTrimMode") == 1;
    CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", exact ? 0 : 1);
    std::vector<const Moorland::ConvertTaskInfo2*> records;
    for (TimelineRow& row : rows) {
        row.name = std::string(kind.name) + "-" + std::to_string(++m_count);
        SCOPED_TRACE(row.file);
        row.job.timeline.reset(new CTimelineItem());
        row.job.timeline->SetAVManager(library.Manager());
        ASSERT_TRUE(row.job.timeline->AppendItem(library.clips[row.file]));
        ASSERT_TRUE(row.job.timeline->AppendItem(library.clips[row.second]));
        OutputTaskTest::ProfilePtr profile =
            lossless ? OutputTaskTest::ShippedProfile(3001) : OutputTaskTest::ProfilePtr(CreateProfile());
        ASSERT_TRUE(profile);
        if (!lossless) {
            const Source shape{row.file.c_str(), row.file.c_str(), row.file.c_str()};
            ASSERT_TRUE(profile->LoadFile(WriteProfile(kind, shape).c_str()));
        }
        ASSERT_NE(OutputTaskTest::HandOver(row.job, library.Manager(), engine.get(), profile.get(), Out("out"),
                                           QString::fromStdString(row.name), kind.passes == 2),
                  nullptr)
            << GetQuentaException()->GetExceptionMsg();
        records.push_back(row.job.record);
    }
    CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", 0);
    // Saved over as another program saves a file: written beside it and
    // renamed over it.
    for (const TimelineRow& row : rows) {
        if (!row.damaged)
            continue;
        const std::string beside = Out("beside-" + row.file);
        ASSERT_TRUE(Shell("cp '" + Out(row.damaged->file) + "' '" + beside + "'"));
        ASSERT_EQ(std::rename(beside.c_str(), Out(row.file).c_str()), 0);
    }
    ASSERT_TRUE(OutputTaskTest::ConvertAll(engine.get(), records));

    for (const TimelineRow& row : rows) {
        SCOPED_TRACE(std::string(kind.name) + ", " + (row.damaged ? row.damaged->name : row.whole->name));
        const Moorland::ConvertTaskInfo2* record = row.job.record;
        const std::string dst = row.job.task->GetTaskDstFilePath().toStdString();
        if (row.damaged) {
            EXPECT_EQ(record->GetState(), Moorland::CONVERT_TASK_FAILED) << "damaged times ended finished";
            ExpectDamageNamed(engine->GetConvertTaskFailure(row.job.task->GetConvertTaskID()), *row.damaged,
                              Out(row.file));
            EXPECT_EQ(record->GetPercent(), 0.0) << "refused only after it began";
            EXPECT_EQ(Capture("find '" + Out("out") + "' -name '" + row.name + "*'"), "")
                << "a refused job leaves nothing";
            continue;
        }
        ASSERT_EQ(record->GetState(), Moorland::CONVERT_TASK_FINISHED) << OutputTaskTest::JobErrorText(record);
        EXPECT_EQ(record->GetPercent(), 100.0);
        const std::string stem = dst.substr(0, dst.size() - std::strlen(kind.ext));
        TimelineWhole(kind, *row.whole, kind.split ? stem + "(0)" + kind.ext : dst);
    }
}

TEST_P(JobKindShapes, DamagedShapesFailAtTheStartAndTheirWholeTwinsFinishWhole)
{
    const Kind kind = MakeShapeKind(GetParam());
    if (OnTimeline(GetParam())) {
        OnTheTimeline(kind);
        return;
    }
    MediaTest::TablePart part;
    for (const DamagedShape& shape : kDamagedShapes) {
        if (!part.TakesNext())
            continue;
        SCOPED_TRACE(std::string(kind.name) + ", " + shape.name);
        RefusedCell(kind, shape);
    }
    for (const Source& source : kWholeShapes) {
        if (!part.TakesNext() ||
            (source.notRewritingSound && (kind.discType || std::string(kind.name) == "QuickTimeWriter")))
            continue;
        SCOPED_TRACE(std::string(kind.name) + ", " + source.name);
        if (kind.discType)
            DiscCell(kind, source);
        else
            Cell(kind, source);
    }
}

// Entries of their own beside the kinds' (tests/worker/CMakeLists.txt):
// each kind's shapes as "<kind>Shapes", and through the timeline as
// "<kind>OnTimelineShapes". A timeline takes the kinds the output page
// hands over: its multi-stream profile converts the timeline as a plain one
// (a timeline is one picture and one sound stream), a byte copy and a
// trimmed copy take a file, and a disc's titles are files of its project.
INSTANTIATE_TEST_SUITE_P(Shapes, JobKindShapes,
                         ::testing::Values("Transcode", "TwoPass", "Split", "SoundOnly", "DV", "QuickTimeWriter",
                                           "Remux", "StreamCopy", "MultiStream", "MultiStreamCopied", "AccurateTrim",
                                           "Lossless", "LosslessKey", "DVD", "BluRay", "TranscodeOnTimeline",
                                           "TwoPassOnTimeline", "SplitOnTimeline", "SoundOnlyOnTimeline",
                                           "DVOnTimeline", "QuickTimeWriterOnTimeline", "RemuxOnTimeline",
                                           "LosslessOnTimeline", "LosslessKeyOnTimeline"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) + "Shapes";
                         });

// Sources of pictures alone, each as the program that makes such files
// writes it: x264's own FLV, with B-pictures, its tags stamped with when
// each picture is decoded, and x265's raw stream, which states no time at
// all. Each copy kind copies it whole, as the ffmpeg program's stream copy
// does: every picture, as long, decoded by FFmpeg and GStreamer alike.
struct PicturesAlone
{
    const char* name;
    const char* ext;
    // The encoder's command line, reading pictures in YUV4MPEG from its
    // standard input: before the file it writes, and after it.
    const char* encoder;
    const char* after;
};

const PicturesAlone kPicturesAlone[] = {
    {"x264's FLV of pictures alone", ".flv", "x264 --quiet --no-progress --demuxer y4m -o", " -"},
    {"x265's raw stream", ".hevc", "x265 --log-level error --no-progress --y4m --keyint 25 --input - -o", ""},
};

// `source` of 6 s as `path`, unless made already.
bool MakePicturesAlone(const PicturesAlone& source, const std::string& path)
{
    return Shell("test -s '" + path +
                 "' || ffmpeg -nostdin -v error -f lavfi -i testsrc2=size=160x120:rate=25:duration=6 -f "
                 "yuv4mpegpipe - | " +
                 source.encoder + " '" + path + "'" + source.after + " 2>/dev/null");
}

// `written`, a copy of the pictures alone of `src`, holds as many as the
// ffmpeg program's stream copy `reference` and no sound, lasts as long
// where both state times (a raw stream states none), and FFmpeg decodes
// it without a fault and GStreamer as many pictures as of its source.
void ExpectPicturesAloneCopied(const std::string& written, const std::string& src, const std::string& reference)
{
    EXPECT_EQ(
        MediaTest::DecodeToNothing({written, true, MediaTest::NullDecodeRequest::Streams::Pictures}).WordsAndStatus(),
        "rc=0\n");
    const MediaTest::FilePackets out = MediaTest::ReadPackets(written), copied = MediaTest::ReadPackets(reference);
    ASSERT_TRUE(out.ok && copied.ok) << out.error << copied.error;
    const auto pictures = [](const MediaTest::FilePackets& file) {
        return std::count_if(file.packets.begin(), file.packets.end(),
                             [](const MediaTest::FilePacket& p) { return p.kind == "video"; });
    };
    EXPECT_EQ(pictures(out), pictures(copied)) << "pictures copied";
    EXPECT_EQ(std::count(out.kinds.begin(), out.kinds.end(), "audio"), 0) << "sound in a copy of pictures alone";
    const Spans ours = ReadSpans(written), theirs = ReadSpans(reference);
    EXPECT_EQ(ours.video.present, theirs.video.present) << "times stated";
    if (ours.video.present && theirs.video.present) {
        EXPECT_NEAR(ours.video.end - ours.video.first, theirs.video.end - theirs.video.first, kNear) << "length";
    }
    std::string why;
    EXPECT_EQ(GstPictures(written, &why), GstPictures(src, &why)) << "pictures decoded by GStreamer " << why;
}

class JobKindPicturesOnlyFlv : public JobKindTable
{
};

TEST_P(JobKindPicturesOnlyFlv, SourcesOfPicturesAloneAreCopiedWhole)
{
    const Kind kind = MakeShapeKind(GetParam());
    for (const PicturesAlone& alone : kPicturesAlone) {
        SCOPED_TRACE(alone.name);
        const Source source{alone.name, "pictures", "pictures"};
        const std::string src = Out(std::string("pictures") + alone.ext);
        ASSERT_TRUE(MakePicturesAlone(alone, src));
        const std::string stem = Out(std::string(kind.name) + "-pictures-" + std::to_string(++m_count));
        const std::string dst = stem + kind.ext;
        const JobOutcome o = Run(kind, source, src, dst);
        ASSERT_EQ(o.state, 5) << o.error;
        EXPECT_DOUBLE_EQ(o.percent, 100.0);
        const std::string reference = stem + "-ffmpeg" + kind.ext;
        ASSERT_TRUE(Shell("ffmpeg -nostdin -v error -y -i '" + src + "' -map 0:v -c copy '" + reference + "'"));
        ExpectPicturesAloneCopied(dst, src, reference);
    }
}

// Each source imported into the library, put on a timeline alone and
// copied by the shipped lossless profile, into the source's own format, in
// either cut the output page offers: the copy finishes whole, however
// little the source states of its times.
TEST_F(JobKindPicturesOnlyFlv, SourcesOfPicturesAloneOnATimelineAreCopiedWhole)
{
    for (const PicturesAlone& alone : kPicturesAlone) {
        SCOPED_TRACE(alone.name);
        const std::string name = std::string("pictures-timeline") + alone.ext;
        const std::string src = Out(name);
        ASSERT_TRUE(MakePicturesAlone(alone, src));
        const std::string reference = Out(std::string("pictures-timeline-ffmpeg") + alone.ext);
        ASSERT_TRUE(Shell("ffmpeg -nostdin -v error -y -i '" + src + "' -map 0:v -c copy '" + reference + "'"));
        OutputTaskTest::ClipLibrary library(Fixtures::Get(), "test_JobKindTable");
        ASSERT_TRUE(library.Import({name}));
        OutputTaskTest::EnginePtr engine(CreateAVConverter(nullptr));
        ASSERT_TRUE(engine);
        engine->SetMaxRunProgressCount(2);
        engine->SetUseCPUCore(1);
        std::vector<OutputTaskTest::TaskJob> jobs(2);
        std::vector<const Moorland::ConvertTaskInfo2*> records;
        for (size_t exact = 0; exact < jobs.size(); ++exact) {
            OutputTaskTest::TaskJob& job = jobs[exact];
            CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", exact ? 0 : 1);
            job.timeline.reset(new CTimelineItem());
            job.timeline->SetAVManager(library.Manager());
            ASSERT_TRUE(job.timeline->AppendItem(library.clips[name]));
            OutputTaskTest::ProfilePtr profile = OutputTaskTest::ShippedProfile(3001);
            ASSERT_TRUE(profile);
            const std::string task = "pictures-" + std::string(alone.ext + 1) + "-" + std::to_string(exact);
            ASSERT_NE(OutputTaskTest::HandOver(job, library.Manager(), engine.get(), profile.get(), Out("out"),
                                               QString::fromStdString(task), false),
                      nullptr)
                << GetQuentaException()->GetExceptionMsg();
            records.push_back(job.record);
        }
        CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", 0);
        ASSERT_TRUE(OutputTaskTest::ConvertAll(engine.get(), records));
        for (const OutputTaskTest::TaskJob& job : jobs) {
            ASSERT_EQ(job.record->GetState(), Moorland::CONVERT_TASK_FINISHED)
                << OutputTaskTest::JobErrorText(job.record);
            const std::string dst = job.task->GetTaskDstFilePath().toStdString();
            SCOPED_TRACE(dst);
            EXPECT_EQ(dst.substr(dst.size() - std::strlen(alone.ext)), alone.ext) << "not the source's own format";
            ExpectPicturesAloneCopied(dst, src, reference);
        }
    }
}

// Entries "test_JobKindTable_PicturesOnlyFlv_<kind>" (tests/worker/CMakeLists.txt).
INSTANTIATE_TEST_SUITE_P(PicturesOnlyFlv, JobKindPicturesOnlyFlv, ::testing::Values("Remux", "Lossless", "LosslessKey"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// A broadcast of two programs, each pictures and sound: One in stereo, Two
// in mono. Each copy kind copies the first program's streams and none of
// the second's, as the ffmpeg program's stream copy of that program does.
class JobKindTwoPrograms : public JobKindTable
{
};

TEST_P(JobKindTwoPrograms, OnlyTheChosenProgramsStreamsAreCopied)
{
    const Kind kind = MakeShapeKind(GetParam());
    const Source source{"a broadcast of two programs", "two_programs.ts", "two_programs.ts"};
    const std::string src = Out(source.file);
    const std::string pictures = "-f lavfi -i testsrc2=size=160x120:rate=25:duration=3 ";
    ASSERT_TRUE(Shell("test -s '" + src + "' || ffmpeg -nostdin -v error -y " + pictures +
                      "-f lavfi -i sine=frequency=440:sample_rate=44100:duration=3 " + pictures +
                      "-f lavfi -i sine=frequency=880:sample_rate=44100:duration=3 -map 0 -map 1 -map 2 -map 3 "
                      "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -c:a aac -ac:a:0 2 -ac:a:1 1 "
                      "-program title=One:st=0:st=1 -program title=Two:st=2:st=3 '" +
                      src + "'"));
    const std::string stem = Out(std::string(kind.name) + "-programs-" + std::to_string(++m_count));
    const std::string dst = stem + kind.ext;
    const JobOutcome o = Run(kind, source, src, dst);
    ASSERT_EQ(o.state, 5) << o.error;
    EXPECT_DOUBLE_EQ(o.percent, 100.0);
    const std::string reference = stem + "-ffmpeg" + kind.ext;
    ASSERT_TRUE(Shell("ffmpeg -nostdin -v error -y -i '" + src + "' -map 0:p:1 -c copy '" + reference + "'"));
    const std::string streams = "stream=codec_type,channels";
    EXPECT_EQ(MediaTest::StreamRows(dst, "", streams), MediaTest::StreamRows(reference, "", streams))
        << "the streams copied";
    const Spans out = ReadSpans(dst), copied = ReadSpans(reference);
    EXPECT_EQ(out.video.packets.size(), copied.video.packets.size()) << "pictures copied";
    EXPECT_EQ(out.audio.packets.size(), copied.audio.packets.size()) << "sound copied";
    std::string why;
    EXPECT_EQ(GstPictures(dst, &why), GstPictures(reference, &why)) << "pictures decoded by GStreamer " << why;
}

// Entries "test_JobKindTable_TwoPrograms_<kind>" (tests/worker/CMakeLists.txt).
INSTANTIATE_TEST_SUITE_P(TwoPrograms, JobKindTwoPrograms, ::testing::Values("Remux", "Lossless", "LosslessKey"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
