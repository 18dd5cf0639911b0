// Sound and pictures stay in step in every kind of output, and trims take
// the range asked for. The sources carry marks: a white picture and a beep
// at the same source time, at uneven distances so that no shift of one
// stream against the other can pair a mark with another one. Each output is
// read back as the ffmpeg program reads it, with FFmpeg's decoders and
// filters in the test's process (the pictures' brightness, the sound's
// samples), and every mark must lie where the source puts it, within one
// picture, in both streams; GStreamer decodes each output a second time and
// its marks must agree. The jobs go to convworker as the engine hands
// them over: a plain file with the record's trim range, or a timeline's
// edit description written by the media manager's timeline. One ctest per
// job kind, so that the kinds run side by side.

#include "MemFileMapping.h"
#include "WorkNames.h"
#include "WorkerTestSources.h"
#include "../FilePackets.h"
#include "../FilteredDecode.h"
#include "../GstRead.h"
#include "../MarkReading.h"
#include "../ProbeOutput.h"
#include "../TablePart.h"

#include "Basilvo/Basilvo.h"
#include "IAVImporter.h"
#include "IAVManager.h"
#include "IProfile.h"
#include "ISimpleEditTimeLine.h"
#include "ITixmlNode.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using MediaTest::Capture;
using MediaTest::List;
using Moorland::ConvertTaskInfo2;

namespace {

using namespace WorkerTest;

// Where the sources carry their marks (seconds): on picture boundaries at
// 25 pictures a second, no two of them 0.3 to 0.6 s or about 4 s apart.
const std::vector<double> kMarks = {0.32, 1.0, 1.92, 3.0, 4.4};
const double kLength = 4.8;
// A longer recording whose pictures stop for 4 s while the sound goes on
// (a mark at 4 s has sound only).
const std::vector<double> kLongMarks = {0.32, 1.0, 1.92, 4.0, 7.0, 8.4, 9.2};
const double kLongLength = 10.0;
// Each mark lasts two pictures: a rate other than the source's still shows it.
const double kMarkLength = 0.08;
// In step: within one picture at 25 a second, and a sample's rounding.
const double kInStep = 0.045;

std::string MarkedPictures(double length, const std::vector<double>& marks = kMarks)
{
    std::string enable;
    for (double t : marks)
        enable += (enable.empty() ? "" : "+") + std::string("between(t,") + std::to_string(t) + "," +
                  std::to_string(t + kMarkLength - 0.001) + ")";
    return "-f lavfi -i \"color=c=black:size=160x120:rate=25:duration=" + std::to_string(length) +
           ",drawbox=c=white:t=fill:enable='" + enable + "'\" ";
}

std::string MarkedSound(double length, const std::vector<double>& marks = kMarks, int rate = 48000)
{
    std::string beep;
    for (double t : marks)
        beep += (beep.empty() ? "" : "+") + std::string("between(t,") + std::to_string(t) + "," +
                std::to_string(t + kMarkLength) + ")";
    const std::string e = "0.6*sin(2*PI*1000*t)*(" + beep + ")";
    return "-f lavfi -i \"aevalsrc=exprs='" + e + "|" + e + "':sample_rate=" + std::to_string(rate) +
           ":duration=" + std::to_string(length) + "\" ";
}

// A source of the table and where each of its streams lies (seconds).
struct Source
{
    const char* name;
    const char* file;
    double videoFirst, videoEnd, audioFirst, audioEnd;
    // Stretches of the source without pictures.
    double gapFrom = 0, gapTo = 0;
    const std::vector<double>* marks = &kMarks;
    // How exact the container keeps its times (s): 0, to the sample;
    // Matroska to the millisecond.
    double timeStep = 0;
};

const Source kLatePictures = {"pictures starting late", "late_pictures.mp4", 0.56, kLength, 0.0, kLength};
const Source kLatePicturesTs = {"pictures starting late in a TS", "late_pictures.ts", 0.56, kLength, 0.0, kLength};
const Source kLateSound = {"sound starting late", "late_sound.mp4", 0.0, kLength, 0.5, kLength};
const Source kGap = {"a gap in the pictures", "gap.mkv", 0.0, kLength, 0.0, kLength, 2.2, 2.8};
const Source kLongGap = {
    "a 4 s gap in the pictures", "long_gap.mkv", 0.0, kLongLength, 0.0, kLongLength, 2.2, 6.2, &kLongMarks};
const Source kLongGapGst = {"a 4 s gap in the pictures, muxed by GStreamer",
                            "long_gap_gst.mkv",
                            0.0,
                            kLongLength,
                            0.0,
                            kLongLength,
                            2.2,
                            6.2,
                            &kLongMarks};

// Sound in frames that fall across a range's ends: AAC (1024 samples a
// frame) and MP3 (1152) at 44.1 kHz, where few range ends meet a frame's.
// The ffmpeg program starts the Matroska file's pictures 25 ms in, after the
// MP3 encoder's delay: the picture shown at a range's start begins before it.
const Source kSound44k = {"AAC sound at 44.1 kHz", "sound_44k.mp4", 0.0, kLength, 0.0, kLength};
const Source kSoundMp3 = {"MP3 sound at 44.1 kHz", "sound_mp3.mkv", 0.0, kLength, 0.0, kLength, 0, 0, &kMarks, 0.001};

// The same marks in Matroska files whose streams mkvmerge set apart: the
// pictures (or the sound) written from their own start and moved late by
// its --sync, as a recording joined from two files is.
const double kMkvLatePictures = 0.56;
const double kMkvLateSound = 0.5;
const Source kLatePicturesMkv = {"pictures starting late in Matroska, by mkvmerge",
                                 "late_pictures_mkvmerge.mkv",
                                 kMkvLatePictures,
                                 kLength,
                                 0.0,
                                 kLength,
                                 0,
                                 0,
                                 &kMarks,
                                 0.001};
const Source kLateSoundMkv = {"sound starting late in Matroska, by mkvmerge",
                              "late_sound_mkvmerge.mkv",
                              0.0,
                              kLength,
                              kMkvLateSound,
                              kLength,
                              0,
                              0,
                              &kMarks,
                              0.001};

// The same marks in MOV files whose streams start apart (the late stream
// placed by an edit list).
const Source kLatePicturesMov = {"pictures starting late in MOV", "late_pictures.mov", 0.56, kLength, 0.0, kLength};
const Source kLateSoundMov = {"sound starting late in MOV", "late_sound.mov", 0.0, kLength, 0.5, kLength};

// The same marks in AVI files from mencoder (MPEG-4 pictures, MP3 sound),
// whose stream header starts one stream late (its -audio-delay): the late
// stream's packets are stamped from there, while its start reads 0 unless
// the header's is taken.
const double kAviLatePictures = 0.56;
// Whole frames of MP3 at 48 kHz (24 ms): 21 of them.
const double kAviLateSound = 0.504;
const Source kLatePicturesAvi = {"pictures starting late in AVI, by mencoder",
                                 "late_pictures_mencoder.avi",
                                 kAviLatePictures,
                                 kLength,
                                 0.0,
                                 kLength};
const Source kLateSoundAvi = {
    "sound starting late in AVI, by mencoder", "late_sound_mencoder.avi", 0.0, kLength, kAviLateSound, kLength};

// The marks from `late` on, counted from it.
std::vector<double> MarksFrom(double late)
{
    std::vector<double> v;
    for (double t : kMarks)
        if (t >= late)
            v.push_back(t - late);
    return v;
}

bool MakeSources(const std::string& dir)
{
    const std::string ff = "cd '" + dir + "' && ffmpeg -nostdin -v error -y ";
    const std::string both = MarkedPictures(kLength) + MarkedSound(kLength);
    const std::string x264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 25 -fps_mode passthrough ";
    const std::string aac = "-c:a aac -b:a 96k ";
    // The MP3 encoder's 1105 samples of delay, which AVI has no place to
    // state, are taken off the front, and the pictures stay where they
    // are: the file's sound and pictures decode at their times.
    const std::string mpeg4 = "-c:v mpeg4 -q:v 4 -g 25 -pix_fmt yuv420p -avoid_negative_ts disabled ";
    const std::string mp3 =
        "-filter:a atrim=start_sample=1105,asetpts=PTS-STARTPTS -c:a libmp3lame -b:a 128k -ar 48000 ";
    const std::string mencoder = "cd '" + dir + "' && mencoder -really-quiet -ovc copy -oac copy -o ";
    // The filters keep the times of what they let through: the stream starts
    // (or resumes) late.
    const std::string gstRemux =
        "gst-launch-1.0 -q filesrc location=long_gap.mkv ! matroskademux name=d matroskamux name=m ! "
        "filesink location=long_gap_gst.mkv d.video_0 ! queue max-size-time=0 max-size-buffers=0 "
        "max-size-bytes=0 ! h264parse ! m. "
        "d.audio_0 ! queue max-size-time=0 max-size-buffers=0 max-size-bytes=0 ! "
        "aacparse ! m. >/dev/null";
    const std::string both44k = MarkedPictures(kLength) + MarkedSound(kLength, kMarks, 44100);
    // The same tone in the front pair of a camcorder's 5.1 AC-3 and in a
    // phone's stereo AAC at 44.1 kHz: mixed to stereo, both are as loud.
    const std::string tone = "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i "
                             "sine=frequency=440:sample_rate=48000:duration=2 ";
    const std::string surround = ff + tone + "-af \"pan=5.1|FL=c0|FR=c0\" " + x264 + "-c:a ac3 -b:a 448k surround.mkv";
    const std::string stereo = ff + tone + "-af \"pan=stereo|FL=c0|FR=c0\" -ar 44100 " + x264 + aac + "stereo.mp4";
    return Shell(surround) && Shell(stereo) &&
           Shell(ff + both + "-filter:v trim=start=0.56 " + x264 + aac + "late_pictures.mp4") &&
           Shell(ff + both44k + x264 + aac + "sound_44k.mp4") &&
           Shell(ff + both44k + x264 + "-c:a libmp3lame -b:a 128k sound_mp3.mkv") &&
           Shell(ff + both + "-filter:v trim=start=0.56 " + x264 + aac + "late_pictures.ts") &&
           Shell(ff + MarkedPictures(kLength - kMkvLatePictures, MarksFrom(kMkvLatePictures)) + x264 +
                 "mkv_pictures.mkv") &&
           Shell(ff + MarkedSound(kLength) + aac + "mkv_sound.mkv") &&
           Shell(ff + MarkedSound(kLength - kMkvLateSound, MarksFrom(kMkvLateSound)) + aac + "mkv_late_sound.mkv") &&
           Shell(ff + MarkedPictures(kLength) + x264 + "mkv_all_pictures.mkv") &&
           Shell("cd '" + dir + "' && mkvmerge -q -o late_pictures_mkvmerge.mkv --sync 0:" +
                 std::to_string(static_cast<int>(kMkvLatePictures * 1000)) + " mkv_pictures.mkv mkv_sound.mkv") &&
           Shell("cd '" + dir + "' && mkvmerge -q -o late_sound_mkvmerge.mkv mkv_all_pictures.mkv --sync 0:" +
                 std::to_string(static_cast<int>(kMkvLateSound * 1000)) + " mkv_late_sound.mkv") &&
           Shell(ff + both + "-filter:a atrim=start=0.5 " + x264 + aac + "late_sound.mp4") &&
           Shell(ff + both + "-filter:v trim=start=0.56 " + x264 + aac + "late_pictures.mov") &&
           Shell(ff + both + "-filter:a atrim=start=0.5 " + x264 + aac + "late_sound.mov") &&
           Shell(ff + MarkedPictures(kLength - kAviLatePictures, MarksFrom(kAviLatePictures)) + MarkedSound(kLength) +
                 mpeg4 + mp3 + "avi_pictures.avi") &&
           Shell(ff + MarkedPictures(kLength) + MarkedSound(kLength - kAviLateSound, MarksFrom(kAviLateSound)) + mpeg4 +
                 mp3 + "avi_sound.avi") &&
           Shell(mencoder + "late_pictures_mencoder.avi avi_pictures.avi -audio-delay -" +
                 std::to_string(kAviLatePictures)) &&
           Shell(mencoder + "late_sound_mencoder.avi avi_sound.avi -audio-delay " + std::to_string(kAviLateSound)) &&
           Shell(ff + both + "-filter:v \"select='not(between(t,2.2,2.79))'\" " + x264 + aac + "gap.mkv") &&
           Shell(ff + MarkedPictures(kLongLength, kLongMarks) + MarkedSound(kLongLength, kLongMarks) +
                 "-filter:v \"select='not(between(t,2.2,6.19))'\" " + x264 + aac + "long_gap.mkv") &&
           // The same streams as GStreamer's Matroska writer puts them.
           Shell("cd '" + dir + "' && " + gstRemux);
}

class Fixtures
{
public:
    // SYNC_MARKS_KEEP keeps the sources and outputs for a look afterwards.
    static SourceFolder& Get()
    {
        static SourceFolder f("convworker-marks", MakeSources, "SYNC_MARKS_KEEP");
        return f;
    }
};

// The marks an output shows, each stream on the output's own time line
// (what a player shows: from the earliest stream's start), and where its
// streams lie.
struct Marks : MediaTest::MarkTimes
{
    double videoFirst = -1, videoEnd = -1, audioFirst = -1, audioEnd = -1;
};

// Pictures: each one's mean level in 8-bit gray (deeper ones, ProRes
// 4444's 12 bits, give their levels in their own scale, where black lies
// above the threshold); sound: mono samples at 48 kHz from the output's
// start (what lies before the sound's first is silence). Both are decoded
// in one run: a TS whose sound starts after its pictures starts on the
// sound's clock when only the sound is read.
const char* const kGrayFilters = "format=gray";
const char* const kSampleFilters = "aresample=48000:async=1:first_pts=0";

// The same decode by the ffmpeg program, each picture's level printed by
// its signalstats filter and the samples written to a file beside the
// output.
void LevelsByTheProgram(const std::string& path, bool hasPictures, bool hasSound,
                        std::vector<std::pair<double, double>>* levels, std::string* raw)
{
    const std::string samples = path + ".marks.s16";
    std::istringstream shown(Capture(
        "ffmpeg -nostdin -v error -i '" + path + "' " +
        (hasPictures ? "-map 0:v:0 -vf " + std::string(kGrayFilters) +
                           ",signalstats,metadata=print:key=lavfi.signalstats.YAVG:file=- -f null - "
                     : "") +
        (hasSound ? "-map 0:a:0 -af " + std::string(kSampleFilters) + " -ac 1 -f s16le -y '" + samples + "' " : "") +
        "2>/dev/null"));
    double at = 0;
    for (std::string line; std::getline(shown, line);) {
        const size_t t = line.find("pts_time:");
        if (t != std::string::npos)
            at = std::atof(line.c_str() + t + 9);
        const size_t y = line.find("YAVG=");
        if (y != std::string::npos)
            levels->emplace_back(at, std::atof(line.c_str() + y + 5));
    }
    if (hasSound) {
        std::ifstream in(samples, std::ios::binary);
        raw->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::remove(samples.c_str());
    }
}

// Reads an output: its streams, every packet and its start from FFmpeg's
// demuxer, and its pictures and sound decoded as the ffmpeg program decodes
// them, all in the test's process. FABLECUT_PROBE_OUTSIDE leaves the decode
// to the program; FABLECUT_PROBE_COMPARE has both decode and ends the test
// program on any difference.
Marks ReadMarks(const std::string& path)
{
    Marks m;
    const MediaTest::FilePackets file = MediaTest::ReadPackets(path);
    // The start every stream's times are measured from.
    const double start = file.start;
    bool hasPictures = false, hasSound = false;
    for (const std::string& kind : file.kinds) {
        hasPictures |= kind == "video";
        hasSound |= kind == "audio";
    }
    for (const MediaTest::FilePacket& p : file.packets) {
        if (!p.hasPts || (p.kind != "video" && p.kind != "audio"))
            continue;
        const double at = p.pts - start;
        const double end = at + p.duration;
        double& first = p.kind == "video" ? m.videoFirst : m.audioFirst;
        double& last = p.kind == "video" ? m.videoEnd : m.audioEnd;
        first = first < 0 ? at : std::min(first, at);
        last = std::max(last, end);
    }
    if (!hasPictures && !hasSound)
        return m;
    static const bool outside = std::getenv("FABLECUT_PROBE_OUTSIDE") != nullptr;
    static const bool compare = std::getenv("FABLECUT_PROBE_COMPARE") != nullptr;
    std::vector<std::pair<double, double>> levels;
    std::string raw;
    if (!outside) {
        MediaTest::FilteredDecodeRequest request;
        request.path = path;
        request.pictureFilters = hasPictures ? kGrayFilters : "";
        request.soundFilters = hasSound ? kSampleFilters : "";
        request.channels = 1;
        MediaTest::FilteredDecode decoded = MediaTest::DecodeThroughFilters(request);
        EXPECT_TRUE(decoded.ok) << path << ": " << decoded.error;
        // The gray picture's mean, as signalstats prints it (YAVG).
        for (const MediaTest::FilteredPicture& p : decoded.pictures) {
            char level[32];
            std::snprintf(level, sizeof level, "%g", p.level);
            levels.emplace_back(p.time, std::atof(level));
        }
        raw = std::move(decoded.samples);
    }
    if (outside || compare) {
        std::vector<std::pair<double, double>> programLevels;
        std::string programRaw;
        LevelsByTheProgram(path, hasPictures, hasSound, &programLevels, &programRaw);
        if (compare) {
            bool same = programLevels.size() == levels.size() && programRaw == raw;
            for (size_t i = 0; same && i < levels.size(); ++i)
                same = std::fabs(programLevels[i].first - levels[i].first) < 1e-4 &&
                       std::fabs(programLevels[i].second - levels[i].second) < 1e-3;
            if (!same) {
                std::fprintf(stderr,
                             "%s: ffmpeg decoded %zu pictures and %zu bytes of sound, the process %zu and %zu\n",
                             path.c_str(), programLevels.size(), programRaw.size(), levels.size(), raw.size());
                for (size_t i = 0; i < std::max(levels.size(), programLevels.size()); ++i)
                    if (i >= levels.size() || i >= programLevels.size() ||
                        std::fabs(programLevels[i].first - levels[i].first) >= 1e-4 ||
                        std::fabs(programLevels[i].second - levels[i].second) >= 1e-3)
                        std::fprintf(stderr, "picture %zu: ffmpeg %.6f %.3f, the process %.6f %.3f\n", i,
                                     i < programLevels.size() ? programLevels[i].first : -1.0,
                                     i < programLevels.size() ? programLevels[i].second : -1.0,
                                     i < levels.size() ? levels[i].first : -1.0,
                                     i < levels.size() ? levels[i].second : -1.0);
                std::abort();
            }
        }
        if (outside) {
            levels = std::move(programLevels);
            raw = std::move(programRaw);
        }
    }
    MediaTest::FindMarks(levels, raw, &m);
    return m;
}

// The marks of a source of the table: the sources stay as they were made,
// and each is read once a run.
const Marks& SourceMarks(const std::string& path)
{
    static std::map<std::string, Marks> read;
    return WorkerTest::ReadOnce(read, path, ReadMarks);
}

// The marks as GStreamer decodes the output (MarkReading.h).
Marks ReadMarksWithGStreamer(const std::string& path, bool withPictures = true)
{
    Marks m;
    static_cast<MediaTest::MarkTimes&>(m) = MediaTest::MarksByGStreamer(path, withPictures);
    return m;
}

// A job kind: its profile and how its output starts its streams.
struct Kind
{
    const char* name = nullptr;
    int shipped = 0;
    const char* ext = ".mp4";
    MediaTest::JobParams params;
    bool leadsIn = false;        // a late stream is led in from the output's start
    bool heldToSoundEnd = false; // pictures are held while sound remains
    bool split = false;
    int discType = 0;
    bool lossless = false;
    bool trims = true;               // the kind takes a trim range
    bool recordTrimsTimeline = true; // and the record's over a timeline
    bool timeline = true;            // and a timeline (a copy of packets needs a file)
    bool earlyTrims = true;          // and a trim that starts before the pictures
    bool onlyEarlyTrims = false;
    // The sound of a trimmed output holds the range's samples, to the
    // sample, whatever frames the source gives them in.
    bool soundBySample = false;
    bool soundOnly = false; // the output holds the sound alone
    // Which rows the kind runs: the table and the sweep of other writers'
    // files after it, or one of the two (a kind whose rows outlast a busy
    // machine's patience runs as two ctests side by side).
    bool tableRows = true;
    bool sweepRows = true;
};

Kind MakeKind(std::string n)
{
    Kind k;
    static const char* const kNames[] = {"Profile101",    "DV",
                                         "QuickTime2101", "QuickTime2101Sweep",
                                         "QuickTime2202", "QuickTime2202Sweep",
                                         "Lossless",      "LosslessKey",
                                         "Remux",         "Split",
                                         "DVD",           "BluRay",
                                         "MultiCopy",     "SoundOnly",
                                         "QuickTimeBusy"};
    for (const char* name : kNames)
        if (n == name)
            k.name = name;
    // "<kind>Sweep" runs the sweep of <kind>, which then runs its table only.
    const std::string sweep = "Sweep";
    const bool sweepOnly = n.size() > sweep.size() && n.compare(n.size() - sweep.size(), sweep.size(), sweep) == 0;
    if (sweepOnly) {
        k.tableRows = false;
        n.erase(n.size() - sweep.size());
    } else if (n == "QuickTime2101" || n == "QuickTime2202") {
        k.sweepRows = false;
    }
    if (n == "Profile101")
        k.shipped = 101;
    if (n == "DV") {
        k.shipped = 118;
        k.ext = ".dv";
        k.leadsIn = k.heldToSoundEnd = true;
    }
    if (n == "QuickTime2101" || n == "QuickTime2202" || n == "QuickTimeBusy") {
        // (QuickTimeBusy runs each of the writer's profiles in turn.)
        k.shipped = n == "QuickTime2101" ? 2101 : n == "QuickTime2202" ? 2202 : 0;
        k.ext = ".mov";
        k.leadsIn = k.heldToSoundEnd = true;
        // Its sound is LPCM: nothing keeps it to whole packets.
        k.soundBySample = true;
    }
    if (n == "Lossless") {
        // Cut exactly: the pictures from the in-point to the next key
        // picture are encoded again.
        k.lossless = true;
        k.recordTrimsTimeline = false;
        k.params = MediaTest::JobKind::AccurateTrim(true);
        k.earlyTrims = false;
    }
    if (n == "LosslessKey") {
        // Cut at the key picture before the in-point: a range that starts
        // before the first picture keeps the sound from its start. Later
        // in-points start with an earlier picture.
        k.lossless = true;
        k.recordTrimsTimeline = false;
        k.params = MediaTest::JobKind::AccurateTrim(false);
        k.onlyEarlyTrims = true;
    }
    if (n == "Remux") {
        k.params = MediaTest::JobKind::Remux();
        k.timeline = false;
        k.trims = false;
    }
    if (n == "Split") {
        // Parts of about 30 KB: the worker keeps 5 MiB of each in reserve.
        k.split = true;
        k.ext = ".mkv";
        k.params = MediaTest::JobKind::SplitInParts(30000);
        // Each part measures a trim length from its own first frame.
        k.trims = false;
    }
    if (n == "SoundOnly") {
        // The shipped MP3 profile: the sound alone, encoded again at 44.1 kHz.
        k.shipped = 301;
        k.ext = ".mp3";
        k.soundOnly = true;
    }
    if (n == "DVD" || n == "BluRay") {
        k.discType = n == "DVD" ? 1 : 2;
        k.params = MediaTest::JobKind::Disc(k.discType);
        k.trims = false;
    }
    return k;
}

// How the job reaches the worker: a plain file trimmed by the record, a
// timeline whose clip carries the trim, or a timeline of the whole clip
// trimmed by the record.
enum class Path { PlainFile, Timeline, TimelineRecordTrim };

struct Row
{
    const Source* source;
    Path path;
    int32_t trimStartMs = 0, trimLengthMs = -1;
    // Measured to the sample, by the kinds that keep the sound so.
    bool bySample = false;
};

// 2.5 s from 1 s in: the marks at 1.92 and 3.0 s; or 3 s from 0.2 s in,
// before the late pictures start.
const int32_t kTrimStart = 1000, kTrimLength = 2500;
const int32_t kEarlyTrimStart = 200, kEarlyTrimLength = 3000;
// 2.7 s from the start: the first 0.56 s without pictures (and the range
// ends clear of the mark at 3 s, which a copy's last packet may reach).
const int32_t kHeadTrimLength = 2700;
// 3 s from the start: the range ends right on the picture of the mark at
// 3 s, which lies past it.
const int32_t kPictureEndTrimLength = 3000;
// 2.5 s from 0.2 s in: both ends fall inside a sound frame of 44.1 kHz AAC
// (0.186-0.209 s and 2.694-2.717 s) and MP3 (0.183-0.209 s, 2.690-2.717 s).
const int32_t kInFrameTrimStart = 200, kInFrameTrimLength = 2500;

const Row kRows[] = {
    {&kLatePictures, Path::PlainFile},
    {&kLatePictures, Path::Timeline},
    {&kLatePicturesTs, Path::PlainFile},
    {&kLateSound, Path::PlainFile},
    {&kLateSound, Path::Timeline},
    {&kGap, Path::PlainFile},
    {&kGap, Path::Timeline},
    {&kLatePictures, Path::PlainFile, kTrimStart, kTrimLength},
    {&kLatePictures, Path::Timeline, kTrimStart, kTrimLength},
    {&kLateSound, Path::PlainFile, kTrimStart, kTrimLength},
    {&kGap, Path::Timeline, kTrimStart, kTrimLength},
    {&kLatePictures, Path::PlainFile, kEarlyTrimStart, kEarlyTrimLength},
    {&kLatePictures, Path::Timeline, kEarlyTrimStart, kEarlyTrimLength},
    {&kLatePictures, Path::TimelineRecordTrim, kEarlyTrimStart, kEarlyTrimLength},
    {&kLatePictures, Path::Timeline, 0, kHeadTrimLength},
    {&kLatePictures, Path::TimelineRecordTrim, 0, kHeadTrimLength},
    {&kLatePictures, Path::PlainFile, 0, kPictureEndTrimLength},
    {&kLatePictures, Path::Timeline, 0, kPictureEndTrimLength},
    {&kLatePictures, Path::TimelineRecordTrim, 0, kPictureEndTrimLength},
    {&kLongGap, Path::PlainFile},
    {&kLongGapGst, Path::PlainFile},
    {&kLongGap, Path::Timeline},
    {&kSound44k, Path::PlainFile, kInFrameTrimStart, kInFrameTrimLength, true},
    {&kSound44k, Path::Timeline, kInFrameTrimStart, kInFrameTrimLength, true},
    {&kSound44k, Path::TimelineRecordTrim, kInFrameTrimStart, kInFrameTrimLength, true},
    {&kSoundMp3, Path::PlainFile, kInFrameTrimStart, kInFrameTrimLength, true},
    {&kSoundMp3, Path::TimelineRecordTrim, kInFrameTrimStart, kInFrameTrimLength, true},
};

struct Outcome
{
    int state = 0;
    std::string error;
};

class SyncMarks : public ::testing::TestWithParam<const char*>
{
protected:
    void SetUp() override { ASSERT_TRUE(Fixtures::Get().Ok()) << "ffmpeg could not make the marked sources"; }
    void TearDown() override { CMemFileMapping::FreeInstance(); }

    std::string Out(const std::string& name) const { return Fixtures::Get().Path(name); }

    std::string WriteProfile(const Kind& k)
    {
        const std::string path = Out(std::string(k.name) + "-profile-" + std::to_string(++m_count) + ".xml");
        if (k.shipped) {
            std::ifstream shipped(FABLECUT_BIN_DIR "/profile/" + std::to_string(k.shipped) + ".xml", std::ios::binary);
            std::ofstream copy(path, std::ios::binary);
            EXPECT_TRUE(shipped && (copy << shipped.rdbuf()) && copy.flush()) << "profile " << k.shipped;
            return path;
        }
        std::unique_ptr<IProfile, ProfileRelease> p(CreateProfile());
        p->GetFileProfile()->SetMuxerName(std::string(k.ext) == ".mkv" ? "matroska" : "mp4");
        p->GetFileProfile()->SetFileExt(k.ext);
        p->GetFileProfile()->SetAVInclude(0);
        if (k.lossless) {
            p->GetFileProfile()->SetRemux(1);
            p->GetVideoProfile()->SetCodecName("");
            p->GetAudioProfile()->SetCodecName("");
        } else {
            p->GetVideoProfile()->SetCodecName("libx264");
            p->GetVideoProfile()->SetWidth(160);
            p->GetVideoProfile()->SetHeight(120);
            p->GetVideoProfile()->SetBitrate(300);
            p->GetAudioProfile()->SetCodecName("aac");
            p->GetAudioProfile()->SetBitrate(96000);
        }
        MediaTest::WriteJobParams(p.get(), k.params);
        EXPECT_TRUE(p->SaveFile(path.c_str()));
        return path;
    }

    // The edit description the output task hands the engine: one clip of
    // `source`, trimmed as asked, written by the media manager's timeline.
    std::string WriteDescription(const std::string& source, int32_t trimStartMs, int32_t trimLengthMs)
    {
        return WriteDescription(std::vector<std::string>{source}, trimStartMs, trimLengthMs);
    }

    // The same for clips of `sources` one after the other, each trimmed alike.
    std::string WriteDescription(const std::vector<std::string>& sources, int32_t trimStartMs, int32_t trimLengthMs)
    {
        Moorland::IAVManager* manager = CreateAVManager("/tmp/", nullptr);
        EXPECT_NE(manager, nullptr);
        Moorland::IAVImporter* writer = manager->CreateImporterByName("SimpleEditImporter");
        EXPECT_NE(writer, nullptr);
        auto* timeline = static_cast<Moorland::ISimpleEditTimeLine*>(writer->GetInterface("ISimpleEditTimeLine"));
        for (const std::string& source : sources) {
            Moorland::SimpleEditClipEntry entry{};
            entry.sourceAddress = source.c_str();
            entry.importerName = "";
            entry.trimStartMs = trimStartMs;
            entry.trimEndMs = trimLengthMs == -1 ? -1 : trimStartMs + trimLengthMs;
            EXPECT_TRUE(timeline->InsertClip(-1, &entry));
        }
        const std::string description = Out("timeline-" + std::to_string(++m_count) + ".seix");
        EXPECT_TRUE(timeline->SaveTimeLine(description.c_str()));
        writer->Release();
        manager->Release();
        return description;
    }

    Outcome Run(const Kind& k, const std::string& src, const std::string& dst, const Row& row, bool timeline,
                std::string profile = std::string())
    {
        if (profile.empty())
            profile = WriteProfile(k);
        const std::string jobFile = Out("jobs-" + std::to_string(++m_count) + ".map");
        CMemFileMapping* file = CMemFileMapping::CreateInstance(kJobFileSize, jobFile);
        EXPECT_TRUE(file->ReserveJobTable(1));
        ConvertTaskInfo2* record = file->AddJob(0, src.c_str(), dst.c_str());
        EXPECT_NE(record, nullptr);
        const uint32_t names = file->MallcMemory(kWorkNamesBytes + 4);
        EXPECT_TRUE(Moorland::CWorkNames::Reserve(file, record, (names + 3u) & ~3u, kWorkNamesBytes));
        record->Pass = 1;
        const bool recordTrim = row.path != Path::Timeline;
        record->TrimStart = recordTrim ? row.trimStartMs : 0;
        record->TrimLength = recordTrim ? row.trimLengthMs : -1;
        record->SetDuration(0.0);
        EXPECT_TRUE(WorkerTest::PlanLikeTheEngine(record, profile, src, timeline ? "SimpleEditImporter" : ""));
        const std::string config = "SELECTED_DECODER=NO_SELECTED_DECODER";
        const std::string log = Out("worker-" + std::to_string(m_count) + ".log");
        MediaTest::Program worker;
        worker.path = FABLECUT_BIN_DIR "/convworker";
        worker.args = {"0", "1", "1", "1"};
        const std::string* const texts[] = {&jobFile, &profile, &config};
        for (const std::string* text : texts) {
            worker.args.push_back(std::to_string(text->size()));
            worker.args.push_back(*text);
        }
        if (timeline)
            worker.args.insert(worker.args.end(), {"18", "SimpleEditImporter"});
        else
            worker.args.push_back("0");
        worker.args.insert(worker.args.end(), {std::to_string(kJobFileSize), std::to_string(log.size()), log});
        const WorkerTest::WorkerExit ended = WorkerTest::RunWorker(worker, Out("worker-stderr.txt"));
        EXPECT_TRUE(ended.Clean()) << ended.Text();
        Outcome o;
        o.state = record->GetState();
        const char* text = file->GetText(record->ErrorText);
        o.error = text ? text : "";
        CMemFileMapping::FreeInstance();
        return o;
    }

    void Cell(const Kind& kind, const Row& row);
    void MultiStreamCell(const char* container, int32_t trimStartMs, int32_t trimLengthMs);

    int m_count = 0;
};

// The marks of [from, to) of the source that `first`..`end` of a stream
// holds, on the output's time line.
std::vector<double> MarksIn(const std::vector<double>& marks, double first, double end, double from, double to)
{
    std::vector<double> v;
    for (double t : marks)
        if (t >= std::max(first, from) - 0.001 && t + kMarkLength <= std::min(end, to) + 0.001)
            v.push_back(t - from);
    return v;
}

void ExpectMarksAt(const std::vector<double>& shown, const std::vector<double>& expected, const char* what)
{
    ASSERT_EQ(shown.size(), expected.size())
        << what << " shows its marks at " << List(shown) << "where the source has " << List(expected);
    for (size_t i = 0; i < shown.size(); ++i)
        EXPECT_NEAR(shown[i], expected[i], kInStep) << what << " mark " << i << ": " << List(shown);
}

// Every mark of one stream has its partner in the other within one picture,
// where the other stream runs at all; counts the marks without one. `alone`
// lists where the source's own streams hold a mark in one of them only (on
// the output's time line): the line printed for such a mark says so.
void CountLone(const Marks& m, const std::string& part, size_t* lonePictures, size_t* loneSounds,
               const std::vector<double>& alone = {})
{
    auto lone = [&](const std::vector<double>& from, const std::vector<double>& to, const char* what) {
        size_t n = 0;
        for (double t : from) {
            double best = 1e9;
            for (double u : to)
                best = std::min(best, std::fabs(u - t));
            if (best > kInStep) {
                ++n;
                const bool asInSource =
                    std::any_of(alone.begin(), alone.end(), [t](double a) { return std::fabs(a - t) <= kInStep; });
                std::printf("%s: the %s mark at %.3f s has no partner (nearest %.3f s away)%s\n", part.c_str(), what, t,
                            best, asInSource ? ", as in the source" : "");
            }
        }
        return n;
    };
    *lonePictures += lone(m.pictures, m.sounds, "picture");
    *loneSounds += lone(m.sounds, m.pictures, "sound");
}

// The disc's first stream file: a DVD's first title set's first VOB
// (VTS_01_1.VOB ...), a Blu-ray's first .m2ts, by name; empty for none.
std::string DiscStream(const std::string& folder, int type)
{
    const std::string dir = folder + (type == 1 ? "/VIDEO_TS" : "/BDMV/STREAM");
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            const bool vob = name.size() == 12 && name.compare(0, 7, "VTS_01_") == 0 && name[7] >= '1' &&
                             name[7] <= '9' && name.compare(8, 4, ".VOB") == 0;
            const bool m2ts = name.size() > 5 && name.compare(name.size() - 5, 5, ".m2ts") == 0;
            if (type == 1 ? vob : m2ts)
                names.push_back(name);
        }
        closedir(d);
    }
    return names.empty() ? std::string() : dir + "/" + *std::min_element(names.begin(), names.end());
}

// The sound's samples as ffprobe decodes them: where the first lies on the
// output's time line and how many there are.
struct SoundSamples
{
    double first = -1;
    int64_t count = 0;
    int rate = 0;
};

SoundSamples ProbeSoundSamples(const std::string& path)
{
    SoundSamples s;
    // The file's start is listed after the frames.
    double start = 0;
    std::vector<double> frames;
    const MediaTest::FileFacts facts = MediaTest::ReadFacts(path, {"a:0", false, true});
    if (!facts.streams.empty())
        s.rate = std::atoi(facts.streams.front().values.Get("sample_rate").c_str());
    for (const MediaTest::FactValues& frame : facts.frames) {
        if (frame.Get("pts_time") != "N/A")
            frames.push_back(frame.Number("pts_time"));
        s.count += std::atol(frame.Get("nb_samples").c_str());
    }
    start = facts.format.Number("start_time");
    for (size_t i = 0; i < frames.size() && s.first < 0; ++i)
        s.first = frames[i] - start;
    return s;
}

// The same of a source of the table, read once a run.
const SoundSamples& SourceSoundSamples(const std::string& path)
{
    static std::map<std::string, SoundSamples> read;
    return WorkerTest::ReadOnce(read, path, ProbeSoundSamples);
}

// A trimmed output whose sound keeps the range to the sample: it starts
// with the range and holds its length within one sample (or what the
// source's times are exact to), every beep lies where the source's own
// decode has it, to the millisecond, and the pictures span the range (the
// last one starts before its end).
void ExpectRangeBySample(const std::string& written, const Source& source, double from, double length, const Marks& m)
{
    const SoundSamples s = ProbeSoundSamples(written);
    ASSERT_GT(s.rate, 0) << "no sound in " << written;
    const double sample = 1.0 / s.rate;
    EXPECT_NEAR(s.first, 0.0, sample + 1e-6) << "the sound starts at " << s.first << " s";
    EXPECT_NEAR(static_cast<double>(s.count) / s.rate, length, std::max(sample, source.timeStep) + 1e-6)
        << "the sound holds " << s.count << " samples at " << s.rate << " Hz for a range of " << length << " s";
    std::vector<double> beeps;
    for (double t : SourceMarks(Fixtures::Get().Path(source.file)).sounds)
        if (t >= from && t < from + length)
            beeps.push_back(t - from);
    ASSERT_EQ(m.sounds.size(), beeps.size())
        << "the sound's marks " << List(m.sounds) << "where the source has " << List(beeps);
    for (size_t i = 0; i < beeps.size(); ++i)
        EXPECT_NEAR(m.sounds[i], beeps[i], 0.001)
            << "the sound's mark " << i << ": " << List(m.sounds) << "where the source has " << List(beeps);
    // The picture track as the file states it (an H.264 movie's packets
    // read back each last 1/600 s).
    const std::map<std::string, std::string> track = MediaTest::Probe(written, "v", "stream=start_time,duration");
    auto value = [&track](const char* key) { return track.count(key) ? std::atof(track.at(key).c_str()) : -1.0; };
    const double first = value("start_time");
    const double span = value("duration");
    const double picture = 0.04;
    EXPECT_NEAR(first, 0.0, 0.001) << "the pictures start at " << first << " s";
    EXPECT_GE(span, length - 0.001) << "the pictures last " << span << " s";
    EXPECT_LE(span, length + picture + 0.001) << "the pictures last " << span << " s";
}

// How much later GStreamer puts an MP3 file's sound than the ffmpeg
// program does: it plays the encoder's delay the file's header states (a
// LAME encode by the ffmpeg program of one beep, read by both).
double GstMp3Lead()
{
    static const double lead = [] {
        const std::string ref = Fixtures::Get().Path("gst-lead.mp3");
        const std::string make =
            "ffmpeg -nostdin -v error -y -f lavfi -i \"aevalsrc=exprs='0.6*sin(2*PI*1000*t)*between(t,0.32,0.4)':"
            "sample_rate=48000:duration=1\" -c:a libmp3lame -ar 44100 -b:a 192k ";
        // Made once a run for the entries that measure it.
        if (!MediaTest::MakeRecipeFile(make + "<output>.mp3", {}, ref, [&] { return Shell(make + "'" + ref + "'"); }))
            return std::nan("");
        const std::vector<double> f = ReadMarks(ref).sounds;
        const std::vector<double> g = ReadMarksWithGStreamer(ref, false).sounds;
        return f.size() == 1 && g.size() == 1 ? g[0] - f[0] : std::nan("");
    }();
    return lead;
}

// The mean level (dB) of the sound of a file from `from` s on for `length`
// s, all channels together, decoded from its start and cut by the sound's
// own times (a seek into a file whose pictures start late may land past
// the time asked for): the ffmpeg program's atrim and volumedetect, the
// level of the mean square of the 16-bit samples to a tenth of a dB, in
// the test's process (FABLECUT_PROBE_OUTSIDE and _COMPARE as ReadMarks).
double MeanVolumeOfSpan(const std::string& path, double from, double length)
{
    static const bool outside = std::getenv("FABLECUT_PROBE_OUTSIDE") != nullptr;
    static const bool compare = std::getenv("FABLECUT_PROBE_COMPARE") != nullptr;
    const std::string trim = "atrim=start=" + std::to_string(from) + ":duration=" + std::to_string(length);
    double level = NAN;
    if (!outside) {
        MediaTest::FilteredDecodeRequest request;
        request.path = path;
        request.soundFilters = trim;
        const MediaTest::FilteredDecode decoded = MediaTest::DecodeThroughFilters(request);
        const size_t count = decoded.samples.size() / 2;
        if (decoded.ok && count > 0) {
            uint64_t sum = 0;
            for (size_t i = 0; i < count; ++i) {
                int16_t v;
                std::memcpy(&v, decoded.samples.data() + 2 * i, 2);
                sum += static_cast<uint64_t>(static_cast<int64_t>(v) * v);
            }
            const uint64_t power = (sum + count / 2) / count;
            char text[32];
            std::snprintf(text, sizeof text, "%.1f",
                          power ? 10.0 * std::log10(static_cast<double>(power) / (0x8000 * 0x8000)) : -91.0);
            level = std::atof(text);
        }
    }
    if (outside || compare) {
        const std::string out =
            Capture("ffmpeg -nostdin -hide_banner -i '" + path + "' -vn -af " + trim + ",volumedetect -f null - 2>&1");
        const size_t at = out.find("mean_volume:");
        const double program = at == std::string::npos ? NAN : std::atof(out.c_str() + at + 12);
        if (compare && !(program == level || (std::isnan(program) && std::isnan(level)))) {
            std::fprintf(stderr, "%s %s: ffmpeg's mean volume %.1f dB, the process's %.1f dB\n", path.c_str(),
                         trim.c_str(), program, level);
            std::abort();
        }
        if (outside)
            level = program;
    }
    return level;
}

// The same of a source of the table: rows that cut a source alike measure
// its span once a run.
double SourceMeanVolumeOfSpan(const std::string& path, double from, double length)
{
    static std::map<std::string, double> measured;
    const std::string key = path + "@" + std::to_string(from) + "+" + std::to_string(length);
    auto it = measured.find(key);
    if (it == measured.end())
        it = measured.emplace(key, MeanVolumeOfSpan(path, from, length)).first;
    return it->second;
}

// A sound-only output of [from, to) of `source`: its sound starts at 0 and
// lasts the range within a sound frame, its beeps lie where the source's own
// decode has them, counted from the range's start, for both decoders
// (within one picture, as the pictures' marks elsewhere), and it is as loud
// as the source over the part of the range the source has sound in. An MP3
// file has no place for a late start: the output of a plain file holds the
// source's sound from its first sample in the range, as the whole file's
// does; a timeline's starts with the range.
void ExpectSoundOfRange(const std::string& written, const Source& source, double from, double to, bool timeline)
{
    const SoundSamples s = ProbeSoundSamples(written);
    ASSERT_GT(s.rate, 0) << "no sound in " << written;
    // The longest frame of the sound kinds written here: MP3's 1152 samples.
    const double frame = 1152.0 / s.rate;
    // Where the source's sound lies (the encoder's priming samples an AAC
    // stream leads with included).
    const SoundSamples& sourceSound = SourceSoundSamples(Fixtures::Get().Path(source.file));
    ASSERT_GT(sourceSound.rate, 0);
    const double soundFirst = std::max(source.audioFirst, sourceSound.first);
    const double soundEnd = soundFirst + static_cast<double>(sourceSound.count) / sourceSound.rate;
    if (!timeline)
        from = std::max(from, soundFirst);
    to = std::min(to, timeline ? std::max(source.videoEnd, source.audioEnd) : soundEnd);
    const double held = static_cast<double>(s.count) / s.rate;
    EXPECT_NEAR(s.first, 0.0, frame) << "the sound starts at " << s.first << " s";
    EXPECT_NEAR(held, to - from, frame) << "the sound lasts " << held << " s for a range of " << to - from << " s";
    std::vector<double> beeps;
    for (double t : SourceMarks(Fixtures::Get().Path(source.file)).sounds)
        if (t >= from - 0.001 && t < to - 0.01)
            beeps.push_back(t - from);
    const Marks m = ReadMarks(written);
    ExpectMarksAt(m.sounds, beeps, "the sound");
    const double lead = GstMp3Lead();
    ASSERT_FALSE(std::isnan(lead)) << "GStreamer's reading of an MP3 file could not be measured";
    std::vector<double> gst = ReadMarksWithGStreamer(written, false).sounds;
    for (double& t : gst)
        t -= lead;
    ExpectMarksAt(gst, beeps, "the sound decoded by GStreamer");
    const double soundFrom = std::max(from, soundFirst);
    const double soundLength = std::min(to, soundEnd) - soundFrom;
    const double level = MeanVolumeOfSpan(written, soundFrom - from, soundLength);
    const double reference = SourceMeanVolumeOfSpan(Fixtures::Get().Path(source.file), soundFrom, soundLength);
    ASSERT_FALSE(std::isnan(reference));
    EXPECT_NEAR(level, reference, 0.5) << "the sound from " << soundFrom - from << " s for " << soundLength << " s";
    std::printf(
        "%s: sound %.3f s + %.3f s (range %.3f s), %.2f dB against %.2f dB, beeps %s(source %s, GStreamer %s)\n",
        written.c_str(), s.first, held, to - from, level, reference, List(m.sounds).c_str(), List(beeps).c_str(),
        List(gst).c_str());
}

void SyncMarks::Cell(const Kind& kind, const Row& row)
{
    const Source& source = *row.source;
    const bool timeline = row.path != Path::PlainFile;
    const bool trimmed = row.trimLengthMs != -1;
    const std::string src = Out(source.file);
    const std::string stem = Out(std::string(kind.name) + "-" + std::to_string(++m_count));
    std::string jobSource = !timeline                    ? src
                            : row.path == Path::Timeline ? WriteDescription(src, row.trimStartMs, row.trimLengthMs)
                                                         : WriteDescription(src, 0, -1);
    std::string written = kind.split ? stem + "(0)" + kind.ext : stem + kind.ext;
    if (kind.discType) {
        jobSource = stem + ".project";
        std::ofstream(jobSource) << "output=" << stem << "\nstandard=PAL\ntitle=" << src << "\n";
    }
    const Outcome o = Run(kind, jobSource, stem + kind.ext, row, timeline);
    ASSERT_EQ(o.state, 5) << o.error;
    if (kind.discType)
        written = DiscStream(stem, kind.discType);
    ASSERT_FALSE(written.empty());

    // The range of the source the output holds.
    const double from = trimmed ? row.trimStartMs / 1000.0 : 0.0;
    const double to = trimmed ? from + row.trimLengthMs / 1000.0 : 1e9;
    // A gap's marks are all outside it: the stream's marks are those of its span.
    std::vector<double> pictures = MarksIn(*source.marks, source.videoFirst, source.videoEnd, from, to);
    std::vector<double> sounds = MarksIn(*source.marks, source.audioFirst, source.audioEnd, from, to);
    // Marks in a gap of the pictures have sound only.
    pictures.erase(std::remove_if(pictures.begin(), pictures.end(),
                                  [&](double t) { return t + from >= source.gapFrom && t + from < source.gapTo; }),
                   pictures.end());
    // The marks both streams of the source hold: each has its partner.
    size_t paired = 0;
    for (double t : pictures)
        paired += std::count_if(sounds.begin(), sounds.end(), [t](double u) { return std::fabs(u - t) < 0.001; });
    const double videoFirst = std::max(source.videoFirst, from) - from;
    const double audioFirst = std::max(source.audioFirst, from) - from;
    const double videoEnd = std::min(source.videoEnd, to) - from;
    const double audioEnd = std::min(source.audioEnd, to) - from;

    if (kind.split) {
        // Each part in step on its own, every mark once over all parts.
        // Read by ffmpeg, then by GStreamer.
        for (const bool gst : {false, true}) {
            size_t pictureCount = 0, soundCount = 0, lonePictures = 0, loneSounds = 0;
            for (int n = 0;; ++n) {
                const std::string part = stem + "(" + std::to_string(n) + ")" + kind.ext;
                if (access(part.c_str(), F_OK) != 0)
                    break;
                const Marks m = gst ? ReadMarksWithGStreamer(part) : ReadMarks(part);
                CountLone(m, part + (gst ? " decoded by GStreamer" : ""), &lonePictures, &loneSounds);
                pictureCount += m.pictures.size();
                soundCount += m.sounds.size();
            }
            const char* by = gst ? "decoded by GStreamer" : "decoded by ffmpeg";
            EXPECT_EQ(pictureCount, pictures.size()) << by;
            EXPECT_EQ(soundCount, sounds.size()) << by;
            EXPECT_LE(lonePictures, pictures.size() - paired) << "parts out of step, " << by;
            EXPECT_LE(loneSounds, sounds.size() - paired) << "parts out of step, " << by;
        }
        return;
    }
    if (kind.soundOnly) {
        ExpectSoundOfRange(written, source, from, to, timeline);
        return;
    }
    const Marks m = ReadMarks(written);
    // A second demuxer and decoder.
    const Marks g = ReadMarksWithGStreamer(written);
    // The output's time line starts with its earliest stream; a disc starts
    // its own way, and only step and count are its promise.
    const double zero = kind.discType ? 0.0 : std::min(videoFirst, audioFirst);
    // The marks the source holds in one stream only, where the output shows them.
    std::vector<double> alone;
    for (const std::vector<double>* one : {&pictures, &sounds}) {
        const std::vector<double>& other = one == &pictures ? sounds : pictures;
        for (double t : *one)
            if (!kind.discType &&
                std::none_of(other.begin(), other.end(), [t](double u) { return std::fabs(u - t) < 0.001; }))
                alone.push_back(t - zero);
    }
    size_t lonePictures = 0, loneSounds = 0, gstLonePictures = 0, gstLoneSounds = 0;
    CountLone(m, written, &lonePictures, &loneSounds, alone);
    CountLone(g, written + " decoded by GStreamer", &gstLonePictures, &gstLoneSounds, alone);
    EXPECT_LE(lonePictures, pictures.size() - paired) << "out of step";
    EXPECT_LE(loneSounds, sounds.size() - paired) << "out of step";
    EXPECT_LE(gstLonePictures, pictures.size() - paired) << "out of step, decoded by GStreamer";
    EXPECT_LE(gstLoneSounds, sounds.size() - paired) << "out of step, decoded by GStreamer";
    for (double& t : pictures)
        t -= zero;
    for (double& t : sounds)
        t -= zero;
    if (kind.discType) {
        EXPECT_EQ(m.pictures.size(), pictures.size()) << List(m.pictures);
        EXPECT_EQ(m.sounds.size(), sounds.size()) << List(m.sounds);
        EXPECT_EQ(g.pictures.size(), pictures.size()) << "decoded by GStreamer: " << List(g.pictures);
        EXPECT_EQ(g.sounds.size(), sounds.size()) << "decoded by GStreamer: " << List(g.sounds);
        return;
    }
    ExpectMarksAt(m.pictures, pictures, "the pictures");
    ExpectMarksAt(m.sounds, sounds, "the sound");
    ExpectMarksAt(g.pictures, pictures, "the pictures decoded by GStreamer");
    ExpectMarksAt(g.sounds, sounds, "the sound decoded by GStreamer");
    // Each stream starts where its source's does (or with the output, led
    // in) and ends where the range or the source ends.
    const double near = 0.1;
    // (a timeline leads a late stream in as well).
    const bool leadsIn = kind.leadsIn || timeline;
    auto startsAt = [&](double first, double expected) {
        return std::fabs(first - expected) <= near || (leadsIn && std::fabs(first) <= near);
    };
    EXPECT_TRUE(startsAt(m.audioFirst, audioFirst - zero)) << "the sound starts at " << m.audioFirst;
    EXPECT_TRUE(startsAt(m.videoFirst, videoFirst - zero)) << "the pictures start at " << m.videoFirst;
    const double end = std::max(videoEnd, audioEnd) - zero;
    // A copy of packets ends with the first one past the range.
    const double copyEnd = trimmed && kind.params.count("remux") ? 0.25 : 0.0;
    EXPECT_LE(m.audioEnd, end + near + copyEnd) << "the sound runs past the range";
    EXPECT_LE(m.videoEnd, end + near + copyEnd) << "the pictures run past the range";
    // A range holds the pictures that start before its end, and none after.
    if (trimmed) {
        EXPECT_LE(m.videoEnd, end + 0.02 + copyEnd) << "a picture past the range";
    }
    EXPECT_GE(m.audioEnd, audioEnd - zero - near) << "the sound ends early";
    EXPECT_GE(m.videoEnd, (kind.heldToSoundEnd ? end : videoEnd - zero) - near) << "the pictures end early";
    if (row.bySample)
        ExpectRangeBySample(written, source, from, to - from, m);
}

// Marks of a source in groups of 2 s (key pictures at 0, 2, 4 and 6 s).
const std::vector<double> kGroupMarks = {0.32, 1.0, 1.92, 3.0, 4.4, 5.28, 7.2};
const double kGroupLength = 8.0;

// A multi-stream job that copies the pictures and encodes the sound again,
// trimmed: the pictures start at the key picture at or before the range's
// start, the sound at the range's start, each where the source has it
// against the other. Both streams end with the range.
void SyncMarks::MultiStreamCell(const char* container, int32_t trimStartMs, int32_t trimLengthMs)
{
    const bool ts = std::string(container) == "mpegts";
    const std::string ext = ts ? ".ts" : ".mp4";
    const std::string src = Out("groups" + ext);
    if (access(src.c_str(), F_OK) != 0) {
        ASSERT_TRUE(Shell("cd '" + Fixtures::Get().Path("") + "' && ffmpeg -nostdin -v error -y " +
                          MarkedPictures(kGroupLength, kGroupMarks) + MarkedSound(kGroupLength, kGroupMarks) +
                          "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 50 -keyint_min 50 -sc_threshold 0 "
                          "-c:a aac -b:a 96k groups" +
                          ext));
    }
    std::unique_ptr<IProfile, ProfileRelease> p(CreateProfile());
    p->GetFileProfile()->SetMuxerName(container);
    p->GetFileProfile()->SetFileExt(ext.c_str());
    p->GetFileProfile()->SetRemux(1);
    p->GetVideoProfile()->SetCodecName("");
    p->GetAudioProfile()->SetCodecName("");
    p->GetParams()->SetInt("MultiStream", 1);
    auto* root = static_cast<ITixmlNode*>(p->GetRootObject()->QueryInterface("ITixmlNode"));
    ITixmlNode* list = root->InsertChild(nullptr, "StreamParams");
    list->InsertChild(nullptr, "VideoParam")->SetIntAttribute("Remux", 1);
    ITixmlNode* sound = list->InsertChild(nullptr, "AudioParam");
    sound->SetIntAttribute("Remux", 0);
    sound->SetAttribute("AudioCodecName", ts ? "mp2" : "aac");
    sound->SetIntAttribute("AudioBitrate", 128000);
    const std::string profile = Out("MultiCopy-profile-" + std::to_string(++m_count) + ".xml");
    ASSERT_TRUE(p->SaveFile(profile.c_str()));
    const std::string address = src + "?movieid=0&vstreamid=0&compress=1&astreamid=1&compress=0";
    const std::string written = Out("MultiCopy-" + std::to_string(++m_count) + ext);
    Kind kind = MakeKind("MultiCopy");
    Row row{nullptr, Path::PlainFile, trimStartMs, trimLengthMs};
    const Outcome o = Run(kind, address, written, row, false, profile);
    ASSERT_EQ(o.state, 5) << o.error;

    const double from = trimStartMs / 1000.0;
    const double to = from + trimLengthMs / 1000.0;
    const double key = std::floor(from / 2.0 + 1e-9) * 2.0;
    // On the output's time line, which starts with the key picture.
    std::vector<double> pictures, sounds;
    for (double t : kGroupMarks) {
        if (t >= key - 0.001 && t < to - 0.001)
            pictures.push_back(t - key);
        if (t >= from - 0.001 && t + kMarkLength <= to + 0.001)
            sounds.push_back(t - key);
    }
    const Marks m = ReadMarks(written);
    const Marks g = ReadMarksWithGStreamer(written);
    size_t lonePictures = 0, loneSounds = 0;
    CountLone(m, written, &lonePictures, &loneSounds);
    CountLone(g, written + " decoded by GStreamer", &lonePictures, &loneSounds);
    // The pictures before the range's start have no sound beside them.
    const size_t early = pictures.size() - std::min(pictures.size(), sounds.size());
    EXPECT_LE(lonePictures, 2 * early) << "out of step";
    EXPECT_EQ(loneSounds, 0u) << "out of step";
    ExpectMarksAt(m.pictures, pictures, "the pictures");
    ExpectMarksAt(m.sounds, sounds, "the sound");
    ExpectMarksAt(g.pictures, pictures, "the pictures decoded by GStreamer");
    ExpectMarksAt(g.sounds, sounds, "the sound decoded by GStreamer");
    // The sound starts with the range, the pictures with the key picture;
    // both end with the range (a copy's pictures with the first one past it).
    const SoundSamples s = ProbeSoundSamples(written);
    const double picture = 0.04;
    // The sound starts with the source's sound frames that lead to the
    // range's start (up to two of them, 43 ms at 48 kHz, before it), on the
    // pictures' clock.
    EXPECT_NEAR(m.videoFirst, 0.0, kInStep) << "the pictures start at " << m.videoFirst << " s";
    EXPECT_NEAR(s.first - m.videoFirst, from - key, 0.05)
        << "the sound starts at " << s.first << " s, the pictures at " << m.videoFirst << " s";
    EXPECT_NEAR(m.audioEnd - m.videoFirst, to - key, kInStep) << "the sound ends at " << m.audioEnd << " s";
    EXPECT_GE(m.videoEnd - m.videoFirst, to - key - 0.001) << "the pictures end at " << m.videoEnd << " s";
    EXPECT_LE(m.videoEnd - m.videoFirst, to - key + picture + 0.001) << "the pictures end at " << m.videoEnd << " s";
    std::printf("%s from %.2f s: pictures %.3f-%.3f s, sound %.3f-%.3f s, marks %s/ %s\n", container, from,
                m.videoFirst, m.videoEnd, m.audioFirst, m.audioEnd, List(m.pictures).c_str(), List(m.sounds).c_str());
}

// A spin loop on every processor the test may run on, for as long as it
// lives: what runs beside it finds no processor to spare, as on a machine
// that does other work.
class BusyProcessors
{
public:
    BusyProcessors()
    {
        cpu_set_t set;
        CPU_ZERO(&set);
        const unsigned count = sched_getaffinity(0, sizeof(set), &set) == 0 && CPU_COUNT(&set) > 0
                                   ? static_cast<unsigned>(CPU_COUNT(&set))
                                   : std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < count; ++i)
            m_spins.emplace_back([this] {
                while (!m_stop.load(std::memory_order_relaxed)) {
                }
            });
    }
    ~BusyProcessors()
    {
        m_stop = true;
        for (std::thread& t : m_spins)
            t.join();
    }
    BusyProcessors(const BusyProcessors&) = delete;
    BusyProcessors& operator=(const BusyProcessors&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_spins;
};

// The shipped profiles that write through the QuickTime writer, by number.
std::vector<int> QuickTimeProfiles()
{
    std::vector<int> ids;
    const std::string folder = FABLECUT_BIN_DIR "/profile/";
    DIR* dir = opendir(folder.c_str());
    if (!dir)
        return ids;
    for (dirent* e = readdir(dir); e; e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".xml") != 0)
            continue;
        std::unique_ptr<IProfile, ProfileRelease> p(CreateProfile());
        const char* exporter = p && p->LoadFile((folder + name).c_str()) && p->GetFileProfile()
                                   ? p->GetFileProfile()->GetExporter()
                                   : nullptr;
        if (exporter && std::string(exporter) == "QTExporter")
            ids.push_back(std::atoi(name.c_str()));
    }
    closedir(dir);
    std::sort(ids.begin(), ids.end());
    return ids;
}

TEST_P(SyncMarks, EveryMarkInStepAndEveryTrimItsRange)
{
    const Kind kind = MakeKind(GetParam());
    ASSERT_NE(kind.name, nullptr);
    if (std::string(kind.name) == "QuickTimeBusy") {
        // Every profile of the QuickTime writer with a spin loop on every
        // processor beside it: the writer's encoders, its sound and the
        // job's two threads all fall behind in turn, and every output is in
        // step all the same. Each profile writes one of the shapes whose
        // streams start apart (its pictures late, its sound late, a range
        // from before its late pictures), in turn.
        const std::vector<int> profiles = QuickTimeProfiles();
        ASSERT_GE(profiles.size(), 2u) << "no QuickTime profiles in " FABLECUT_BIN_DIR "/profile";
        const Row shapes[] = {
            {&kLatePictures, Path::PlainFile},
            {&kLateSound, Path::Timeline},
            {&kLatePictures, Path::TimelineRecordTrim, kEarlyTrimStart, kEarlyTrimLength},
        };
        BusyProcessors busy;
        MediaTest::TablePart part;
        for (size_t i = 0; i < profiles.size(); ++i) {
            if (!part.TakesNext())
                continue;
            Kind each = kind;
            each.shipped = profiles[i];
            const Row& row = shapes[i % (sizeof(shapes) / sizeof(shapes[0]))];
            SCOPED_TRACE("profile " + std::to_string(profiles[i]) + ", " + row.source->name);
            Cell(each, row);
        }
        return;
    }
    if (std::string(kind.name) == "MultiCopy") {
        // 3 s from 1 s after a key picture, and from one picture after it.
        for (const char* container : {"mp4", "mpegts"}) {
            for (const int32_t startMs : {3000, 2040}) {
                SCOPED_TRACE(std::string(container) + ", trimmed " + std::to_string(startMs) + "+3000");
                MultiStreamCell(container, startMs, 3000);
            }
        }
        return;
    }
    std::vector<Row> rows;
    if (kind.tableRows)
        rows.assign(std::begin(kRows), std::end(kRows));
    std::vector<Row> swept;
    // Clips of the Matroska files whose streams start late, on the
    // timeline: starting every 100 ms from 0 to 1 s, before the late stream
    // and into it, and ending in turn inside the second group of pictures
    // and after it (not right at the end of the mark at 0.32 s: a copy
    // keeps the sound frame over the cut, which holds the beep's end). Every
    // other start lies half a picture off the source's pictures: a writer of
    // whole frames (the QuickTime writer's ProRes) must still end with the
    // range.
    // The file whose sound starts late in fewer steps.
    for (const Source* source : {&kLatePicturesMkv, &kLateSoundMkv}) {
        for (int32_t step = 0; step <= 10; step += source == &kLateSoundMkv ? 3 : 1)
            swept.push_back({source, Path::Timeline, step == 4 ? 480 : step * 100, step % 2 == 0 ? 1400 : 3000});
    }
    // The MOV and AVI files with a late stream: clips from before it (half
    // a picture off the pictures, ending in the second group) and from into
    // it, and a plain file cut at the record's range; the AVI files whole
    // as well, for the kinds that take no range.
    for (const Source* source : {&kLatePicturesMov, &kLateSoundMov, &kLatePicturesAvi, &kLateSoundAvi}) {
        for (const int32_t start : {300, 700})
            swept.push_back({source, Path::Timeline, start, start == 300 ? 1400 : 3000});
        swept.push_back({source, Path::PlainFile, 300, 3000});
        if (source == &kLatePicturesAvi || source == &kLateSoundAvi)
            swept.push_back({source, Path::PlainFile});
    }
    // A Matroska file with late pictures as a plain file, cut at the record's range.
    swept.push_back({&kLatePicturesMkv, Path::PlainFile, 100, 3000});
    swept.push_back({&kLatePicturesMkv, Path::PlainFile, 1200, 2000});
    // The sound alone of a file GStreamer's Matroska writer made, cut at
    // the record's range from inside a group of pictures.
    if (kind.soundOnly)
        swept.push_back({&kLongGapGst, Path::PlainFile, 1200, 2000});
    if (kind.sweepRows)
        rows.insert(rows.end(), swept.begin(), swept.end());
    // SYNC_MARKS_ROW runs only the rows whose trace holds it.
    const char* only = std::getenv("SYNC_MARKS_ROW");
    MediaTest::TablePart part;
    for (const Row& row : rows) {
        const bool trimmed = row.trimLengthMs != -1;
        // A trim that starts before the first picture.
        const bool early = trimmed && row.trimStartMs < row.source->videoFirst * 1000.0;
        // The sweep of the Matroska files takes every kind that trims a
        // timeline's clip, early or not.
        const bool sweep = row.source == &kLatePicturesMkv || row.source == &kLateSoundMkv ||
                           row.source == &kLatePicturesMov || row.source == &kLateSoundMov ||
                           row.source == &kLatePicturesAvi || row.source == &kLateSoundAvi;
        if (kind.discType && (row.path != Path::PlainFile || trimmed))
            continue;
        if (row.bySample && !kind.soundBySample && !kind.soundOnly)
            continue;
        if ((!kind.trims && trimmed) || (!kind.timeline && row.path != Path::PlainFile) ||
            (!kind.earlyTrims && early && !sweep) || (kind.onlyEarlyTrims && !early) ||
            (!kind.recordTrimsTimeline && row.path == Path::TimelineRecordTrim))
            continue;
        // A copy of packets ends with the first one past the range, which
        // holds the start of the mark right at its end.
        if (kind.lossless && row.trimLengthMs == kPictureEndTrimLength)
            continue;
        const std::string trace =
            std::string(kind.name) + ", " + row.source->name +
            (row.path == Path::PlainFile  ? ", a plain file"
             : row.path == Path::Timeline ? ", on the timeline"
                                          : ", on the timeline with the record's trim") +
            (trimmed ? ", trimmed " + std::to_string(row.trimStartMs) + "+" + std::to_string(row.trimLengthMs)
                     : std::string());
        if (!part.TakesNext() || (only && trace.find(only) == std::string::npos))
            continue;
        SCOPED_TRACE(trace);
        Cell(kind, row);
    }
}

// The mean level (dB) of `length` s of a file's sound from `from` s on, all
// channels together (the ffmpeg program's volumedetect); NaN without sound.
double MeanVolume(const std::string& path, double from, double length)
{
    const std::string out = Capture("ffmpeg -nostdin -hide_banner -ss " + std::to_string(from) + " -t " +
                                    std::to_string(length) + " -i '" + path + "' -vn -af volumedetect -f null - 2>&1");
    const size_t at = out.find("mean_volume:");
    return at == std::string::npos ? NAN : std::atof(out.c_str() + at + 12);
}

// Every kind that encodes sound keeps its loudness: a 5.1 clip mixed to
// stereo is as loud as a stereo clip of the same tone, alone and on a
// timeline after it, whatever sample format the output's sound has (16-bit
// in DV and QuickTime's LPCM, float in AAC). The mix into 16-bit samples used
// to be scaled down by 7.7 dB.
TEST_P(SyncMarks, EverySegmentKeepsTheSourcesLoudness)
{
    const Kind kind = MakeKind(GetParam());
    ASSERT_NE(kind.name, nullptr);
    if (kind.lossless || kind.discType || kind.split || !kind.timeline || std::string(kind.name) == "MultiCopy")
        GTEST_SKIP() << "copies keep the sound's own samples; discs and parts are measured by the marks";
    if (std::string(kind.name) == "QuickTimeBusy" || !kind.tableRows)
        GTEST_SKIP() << "the QuickTime writer's loudness is measured by its own kinds, once";
    const double reference = MeanVolume(Out("stereo.mp4"), 0.3, 1.4);
    ASSERT_FALSE(std::isnan(reference));
    struct Case
    {
        const char* name;
        bool timeline;
        std::vector<double> segments; // where each clip's tone lies in the output
    };
    const Case cases[] = {
        {"the 5.1 file alone", false, {0.3}},
        {"a 5.1 clip then a stereo one on the timeline", true, {0.3, 2.3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
        const std::string source =
            c.timeline ? WriteDescription({Out("surround.mkv"), Out("stereo.mp4")}, 0, -1) : Out("surround.mkv");
        const std::string out = Out(std::string(kind.name) + "-loudness-" + std::to_string(++m_count) + kind.ext);
        Row row{nullptr, c.timeline ? Path::Timeline : Path::PlainFile};
        const Outcome o = Run(kind, source, out, row, c.timeline);
        ASSERT_EQ(o.state, 5) << o.error;
        for (const double from : c.segments) {
            const double level = MeanVolume(out, from, 1.4);
            EXPECT_NEAR(level, reference, 0.5) << "the sound from " << from << " s";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, SyncMarks,
                         ::testing::Values("Profile101", "DV", "QuickTime2101", "QuickTime2101Sweep", "QuickTime2202",
                                           "QuickTime2202Sweep", "Lossless", "LosslessKey", "Remux", "Split", "DVD",
                                           "BluRay", "MultiCopy", "SoundOnly", "QuickTimeBusy"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
