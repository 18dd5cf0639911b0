// A lossless output of a timeline of several clips keeps every clip's sound
// where its own pictures put it, at every seam and however many come before
// it. The sources carry a white picture and a beep together once a second;
// timelines of twelve 3 s clips of one file, a 20 s stretch split into ten,
// clips whose sound ends 1.5 s before or after their pictures, starts 1 s
// after them or whose pictures start 0.5 s after the sound, and a phone's
// HEVC in open groups (x265, clean random access key pictures with leading
// pictures) split in two between key pictures go through the output task,
// the real engine and convworker, cut exactly and at key pictures, into
// MP4, MOV, Matroska and M2TS. Each flash must keep within half a picture of
// its beep as the source has them, every mark of the kept pictures must be
// there once, and the output must hold every picture of the clips' kept
// ranges; the HEVC splits must show each picture of them, in order, through
// the ffmpeg program and through GStreamer with a decoder not from FFmpeg.
// Clips whose sound and pictures end apart go into MOV and AVI from their
// own containers too, and are read by GStreamer's demuxers and decoders as
// well: the next clip's beeps keep with its flashes there, and the sound
// runs on without a hole (a gap is filled with silence). Where a clip ends
// on a B-picture encoded again as an IDR picture of its own, the IDR
// picture after it (copied or encoded again) takes another idr_pic_id.
// A start an edit list hides (a phone's, the ffmpeg program's copy from
// inside a group) stays hidden in every container, its sound too. The
// job's output check holds each clip's sound to the plan: a clip the copy
// loses, or whose sound it puts elsewhere (however it notes the place) or
// cuts short, fails naming the clip. So does a clip whose second sound
// track or subtitle cues it moves or cuts short, naming the track; copied
// right, that track runs on over every seam and each cue lies where its
// clip's pictures put it. The twelve clips (of 1 to 3 s there) and the
// stretch in ten converted to H.264 and AAC into MP4 and Matroska keep
// every seam in step as well, and no seam moves the sound against the
// clips before it by half a sound frame.

#include "../../../FilePackets.h"
#include "../../../FilteredDecode.h"
#include "../../../FixtureCache.h"
#include "../../../GstRead.h"
#include "../../../MediaTestFolder.h"
#include "../../../ProbeOutput.h"
#include "../../../VlcRead.h"
#include "../../../WorkerFaults.h"
#include "../../../src/OutputTask/OutputTaskJobs.h"
#include "../../../src/OutputTask/ShippedProfiles.h"

#include "AppConfigure/CAppVariableInfo.h"
#include "Basilvo/Basilvo.h"
#include "ConvertTaskInfo2.h"
#include "Failure.h"
#include "IAVConverter.h"
#include "IProfile.h"
#include "OutputTask/cmmoutputtask.h"
#include "ProjectData/cmediasourceitem.h"
#include "ProjectData/ctimelineitem.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <optional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace Fablecut;
using namespace OutputTaskTest;

namespace {

const std::string kBin = FABLECUT_BIN_DIR;
const int kRate = 25;
const double kPicture = 1.0 / kRate;
// Every source's key pictures lie 2 s apart.
const long kGroup = 50;

// The marks: from 0.5 s past each whole second for 0.1 s, as an expression
// of the time named `t`.
std::string Mark(const std::string& t)
{
    return "between(mod(" + t + ",1),0.5,0.6)";
}

struct Source
{
    const char* file;
    // The marks on the source's picture clock (seconds from its first
    // picture) whose flash and beep it both holds.
    std::vector<double> marks;
    // The first key picture the source shows (from its first shown
    // picture): where a whole clip cut at key pictures starts.
    long firstKey = 0;
    // Pictures from one key picture to the next.
    long group = kGroup;
    // Where the ffmpeg program and GStreamer can't be trusted with the
    // source's own times (a transport stream stamped in stored order): the
    // same pictures and sound in a file they time right, whose marks and
    // pictures stand for the source's.
    const char* twin = nullptr;
};

// The file whose marks and pictures the test reads as the source's.
const char* ReadAs(const Source& source)
{
    return source.twin ? source.twin : source.file;
}

std::vector<double> MarksFrom(double first, double last)
{
    std::vector<double> marks;
    for (double m = first; m <= last + 1e-6; m += 1)
        marks.push_back(m);
    return marks;
}

// A 36 s file of H.264 with B-pictures and AAC, and four 6 s ones whose
// sound ends 1.5 s early or late, starts 1 s late, or whose pictures start
// 0.5 s late (the marks there on the pictures' own clock, 0.5 s on).
const Source kMarks{"marks.mp4", MarksFrom(0.52, 35.52)};
const Source kSoundEarly{"sound-early.mkv", MarksFrom(0.52, 3.52)};
const Source kSoundLate{"sound-late.mkv", MarksFrom(0.52, 5.52)};
const Source kSoundStartsLate{"sound-starts-late.mkv", MarksFrom(1.52, 5.52)};
const Source kPicturesLate{"pictures-late.mkv", MarksFrom(1, 5)};
// The same four as a QuickTime movie; the first two and 6 s of marks as an
// AVI as Xvid and mencoder write one (MPEG-4 Part 2 pictures, MP3 sound),
// where a reader counts the sound frame after frame.
const Source kSoundEarlyMov{"sound-early.mov", kSoundEarly.marks};
const Source kSoundLateMov{"sound-late.mov", kSoundLate.marks};
const Source kSoundStartsLateMov{"sound-starts-late.mov", kSoundStartsLate.marks};
const Source kPicturesLateMov{"pictures-late.mov", kPicturesLate.marks};
const Source kMarksAvi{"marks.avi", MarksFrom(0.52, 5.52)};
const Source kSoundEarlyAvi{"sound-early.avi", kSoundEarly.marks};
const Source kSoundLateAvi{"sound-late.avi", kSoundLate.marks};
// 12 s of HEVC from x265 in open groups of 50 (key pictures clean random
// access ones, each led by pictures shown before it that refer to the group
// before), three B-pictures, with AAC, in a MOV as a phone writes it.
const Source kOpenHevc{"open-hevc.mov", MarksFrom(0.52, 11.52)};
// Starts an edit list hides: a phone's movie that hides its first 0.7 s of
// pictures and sound alike, and the ffmpeg program's copy from 1.3 s, which
// hides 1.32 s of pictures and 1.0 s of sound (the marks on the shown clock).
// Their first key pictures shown are 1.28 s and 0.68 s on.
const Source kHiddenStart{"hidden-start.mov", MarksFrom(0.8, 5.8), 32};
const Source kCopiedFrom{"copied-from.mov", MarksFrom(0.2, 6.2), 17};
// AAC Main (which FFmpeg's encoder here makes no silence in) in AVIs of
// MPEG-4 Part 2: 6 s of marks, and 6 s whose sound ends 1.5 s early.
const Source kMainMarksAvi{"main-marks.avi", MarksFrom(0.52, 5.52)};
const Source kMainSoundEarlyAvi{"main-sound-early.avi", kSoundEarly.marks};
// 12 s of MPEG-2 in open groups of 15 with two B-pictures and MP2 sound,
// written into a transport stream by VLC, which stamps the pictures' times
// in stored order (their showing order is in their headers only); read as
// the same streams put into a program stream by mplex.
const Source kVlcTs{"vlc-marks.ts", MarksFrom(0.52, 11.52), 0, 15, "vlc-marks.mpg"};
// 12 s of the marks with a second sound track (AAC, its beeps with the
// flashes) that starts 0.5 s late and a subtitle track: SubRip in Matroska,
// timed text in MP4 (kCues).
const Source kTracks{"tracks.mkv", MarksFrom(0.52, 11.52)};
const Source kTracksMp4{"tracks.mp4", MarksFrom(0.52, 11.52)};
// The subtitle cues of kTracks (s): from 0.4 s to 0.7 s past each second,
// one over the seams at 3 s and 9 s, and one past the pictures' end.
struct Cue
{
    double from, to;
};
std::vector<Cue> SourceCues()
{
    std::vector<Cue> cues;
    for (int k = 0; k < 12; ++k) {
        cues.push_back({k + 0.4, k + 0.7});
        if (k == 2 || k == 8)
            cues.push_back({k + 0.9, k + 1.2});
    }
    cues.push_back({12.2, 12.6});
    return cues;
}

bool MakeSources(const std::string& dir)
{
    const std::string ff = "cd '" + dir + "' && ffmpeg -nostdin -v error -y ";
    const std::string x264 = "-c:v libx264 -preset ultrafast -g 50 -keyint_min 50 -sc_threshold 0 -bf 2 "
                             "-pix_fmt yuv420p -c:a aac -b:a 96k ";
    auto pictures = [](double seconds, const std::string& flash) {
        return "-f lavfi -i \"testsrc2=size=320x240:rate=25:duration=" + std::to_string(seconds) +
               ",drawbox=x=0:y=0:w=iw:h=ih:color=white:t=fill:enable='" + flash + "'\" ";
    };
    auto sound = [](double seconds, const std::string& beep) {
        return "-f lavfi -i \"aevalsrc='if(" + beep + ",0.5*sin(2*PI*1000*t),0)':s=48000:d=" + std::to_string(seconds) +
               "\" ";
    };
    const std::string xvid = "-c:v mpeg4 -q:v 4 -g 50 -bf 2 -c:a libmp3lame -b:a 128k ";
    const std::string xvidMain = "-c:v mpeg4 -q:v 4 -g 50 -bf 2 -c:a aac -profile:a aac_main -b:a 128k ";
    // The shapes whose sound and pictures end apart, into a file of each
    // extension with each codec.
    auto apart = [&](const std::string& codecs, const std::string& ext, bool all) {
        return MediaTest::Run(ff + pictures(6, Mark("t") + "*lt(t,4.4)") + sound(4.5, Mark("t")) + codecs +
                              "sound-early" + ext) &&
               MediaTest::Run(ff + pictures(6, Mark("t")) + sound(7.5, Mark("t") + "*lt(t,6)") + codecs + "sound-late" +
                              ext) &&
               (!all || MediaTest::Run(ff + pictures(6, Mark("t") + "*gte(t,1)") + "-itsoffset 1 " +
                                       sound(5, Mark("t")) + codecs + "sound-starts-late" + ext)) &&
               (!all || MediaTest::Run(ff + "-itsoffset 0.5 " + pictures(5.5, Mark("t+0.5") + "*gte(t,1)") +
                                       sound(6, Mark("t") + "*gte(t,1.4)*lt(t,5.7)") + codecs + "pictures-late" + ext));
    };
    return MediaTest::Run(ff + pictures(36, Mark("t")) + sound(36, Mark("t")) + x264 + "marks.mp4") &&
           apart(x264, ".mkv", true) && apart(x264, ".mov", true) && apart(xvid, ".avi", false) &&
           MediaTest::Run(ff + pictures(6, Mark("t")) + sound(6, Mark("t")) + xvid + "marks.avi") &&
           MediaTest::Run(ff + pictures(6, Mark("t")) + sound(6, Mark("t")) + xvidMain + "main-marks.avi") &&
           MediaTest::Run(ff + pictures(6, Mark("t") + "*lt(t,4.4)") + sound(4.5, Mark("t")) + xvidMain +
                          "main-sound-early.avi") &&
           MediaTest::Run(ff + pictures(12, Mark("t")) + sound(12, Mark("t")) +
                          "-c:v libx265 -preset ultrafast -x265-params "
                          "keyint=50:min-keyint=50:open-gop=1:bframes=3:scenecut=0:log-level=error -tag:v hvc1 "
                          "-pix_fmt yuv420p -c:a aac -b:a 96k open-hevc.mov") &&
           MediaTest::Run(ff + "-itsoffset -0.7 -i marks.mp4 -t 6 -c copy hidden-start.mov") &&
           MediaTest::Run(ff + "-ss 1.3 -i marks.mp4 -t 6.7 -c copy copied-from.mov");
}

// Where the flashes start as ffprobe's signalstats finds them: the first
// white picture of each run of them, from the file's start (as the ffmpeg
// program counts the beeps' times).
std::vector<double> FlashesByTheProgram(const std::string& path)
{
    const double start = std::atof(
        MediaTest::Capture("ffprobe -v error -show_entries format=start_time -of csv=p=0 '" + path + "' 2>/dev/null")
            .c_str());
    std::istringstream lines(MediaTest::Capture(
        "ffprobe -v error -f lavfi \"movie='" + path +
        "',signalstats\" -show_entries frame=pts_time:frame_tags=lavfi.signalstats.YAVG -of csv=p=0 2>/dev/null"));
    std::vector<double> starts;
    bool white = false;
    for (std::string line; std::getline(lines, line);) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos)
            continue;
        const bool now = std::atof(line.c_str() + comma + 1) > 200;
        if (now && !white)
            starts.push_back(std::atof(line.c_str()) - start);
        white = now;
    }
    return starts;
}

// Where the beeps start as the ffmpeg program's silencedetect finds them:
// the ends of the silences that another silence follows (every beep is short; the silence that ends with the file is
// none), from the file's start as Flashes counts (the ffmpeg program would
// start a transport stream's sound at 0 however late it starts).
std::vector<double> BeepsByTheProgram(const std::string& path)
{
    const double start = std::atof(
        MediaTest::Capture("ffprobe -v error -show_entries format=start_time -of csv=p=0 '" + path + "' 2>/dev/null")
            .c_str());
    std::istringstream lines(
        MediaTest::Capture("ffmpeg -nostdin -v info -copyts -i '" + path +
                           "' -map 0:a:0 -af silencedetect=n=-30dB:d=0.05 -f null - 2>&1 | grep -o "
                           "'silence_end: [0-9.]*\\|silence_start: [0-9.]*'"));
    std::vector<double> starts;
    double end = -1;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("silence_end: ", 0) == 0) {
            end = std::atof(line.c_str() + 13);
        } else if (end >= 0) {
            // A sound frame kept whole over a clip's end may hold the first
            // milliseconds of a beep that starts at its last picture's
            // end: half a beep or less is none of the clip's.
            if (std::atof(line.c_str() + 15) - end > 0.05)
                starts.push_back(end - start);
            end = -1;
        }
    }
    return starts;
}

// The marks of a file and its pictures, as ffprobe's signalstats and
// count_frames and the ffmpeg program's silencedetect give them.
struct Marks
{
    std::vector<double> flashes;
    std::vector<double> beeps;
    long pictures = 0;
};

// Where white runs and beeps start among a file's pictures' levels and its
// sound's silences (silencedetect's starts and ends, in order), both from
// the file's start.
Marks FindMarks(const std::vector<MediaTest::FilteredPicture>& levels,
                const std::vector<std::pair<std::string, double>>& silences)
{
    Marks m;
    m.pictures = static_cast<long>(levels.size());
    bool white = false;
    for (const MediaTest::FilteredPicture& p : levels) {
        const bool now = p.level > 200;
        if (now && !white)
            m.flashes.push_back(p.time);
        white = now;
    }
    double end = -1;
    for (const auto& silence : silences) {
        if (silence.first == "end") {
            end = silence.second;
        } else if (end >= 0) {
            // As BeepsByTheProgram: half a beep or less is none of the clip's.
            if (silence.second - end > 0.05)
                m.beeps.push_back(end);
            end = -1;
        }
    }
    return m;
}

// A file's flashes, beeps and pictures from one decode in the test's
// process with FFmpeg's own libraries (not the project's reader): the
// pictures' levels as signalstats' YAVG (the 8-bit sources' first plane)
// and the sound through silencedetect, as the programs decode them.
// FABLECUT_PROBE_OUTSIDE asks the programs instead (an ffprobe and an
// ffmpeg run a question); FABLECUT_PROBE_COMPARE asks both and ends the
// test program on any difference.
Marks ReadMarks(const std::string& path)
{
    static const bool outside = std::getenv("FABLECUT_PROBE_OUTSIDE") != nullptr;
    static const bool compare = std::getenv("FABLECUT_PROBE_COMPARE") != nullptr;
    Marks m;
    if (!outside) {
        MediaTest::FilteredDecodeRequest request;
        request.path = path;
        request.pictureFilters = "null";
        request.soundFilters = "silencedetect=n=-30dB:d=0.05";
        const MediaTest::FilteredDecode decoded = MediaTest::DecodeThroughFilters(request);
        EXPECT_TRUE(decoded.ok) << path << ": " << decoded.error;
        std::vector<std::pair<std::string, double>> silences;
        for (const auto& tag : decoded.soundTags) {
            if (tag.first == "lavfi.silence_start" || tag.first == "lavfi.silence_end")
                silences.emplace_back(tag.first.substr(14), std::atof(tag.second.c_str()));
        }
        m = FindMarks(decoded.pictures, silences);
    }
    if (!outside && !compare)
        return m;
    Marks program;
    program.flashes = FlashesByTheProgram(path);
    program.beeps = BeepsByTheProgram(path);
    program.pictures = std::atol(MediaTest::Capture("ffprobe -v error -count_frames -select_streams v:0 "
                                                    "-show_entries stream=nb_read_frames -of csv=p=0 '" +
                                                    path + "' 2>/dev/null")
                                     .c_str());
    if (compare) {
        auto same = [](const std::vector<double>& x, const std::vector<double>& y) {
            bool alike = x.size() == y.size();
            for (size_t i = 0; alike && i < x.size(); ++i)
                alike = std::fabs(x[i] - y[i]) < 1e-4;
            return alike;
        };
        if (!same(m.flashes, program.flashes) || !same(m.beeps, program.beeps) || m.pictures != program.pictures) {
            auto text = [](const std::vector<double>& x) {
                std::ostringstream list;
                for (const double t : x)
                    list << " " << t;
                return list.str();
            };
            std::fprintf(stderr, "%s: the programs find %ld pictures, flashes%s, beeps%s; the process %ld,%s,%s\n",
                         path.c_str(), program.pictures, text(program.flashes).c_str(), text(program.beeps).c_str(),
                         m.pictures, text(m.flashes).c_str(), text(m.beeps).c_str());
            std::abort();
        }
    }
    return outside ? program : m;
}

// The flashes and beeps as GStreamer's own demuxers and its decoders read
// the file: each buffer at its stream time, as a player's position shows it.
struct GstMarks
{
    bool ok = false;
    std::string error;
    std::vector<double> flashes;
    std::vector<double> beeps;
    long pictures = 0;
};

GstMarks ReadGstMarks(const std::string& path)
{
    MediaTest::GstRequest request;
    request.path = path;
    request.branches = {{"audio", "audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=48000"},
                        {"video", "videoconvert ! videoscale ! video/x-raw,format=GRAY8,width=8,height=8"}};
    // MPEG-2 by libmpeg2, a decoder not from FFmpeg.
    request.avoid = {"avdec_mpeg2video"};
    const MediaTest::GstReading read = MediaTest::GstRead(request);
    GstMarks marks;
    marks.ok = read.ok && read.streams.size() == 2;
    marks.error = read.error;
    if (!marks.ok)
        return marks;
    const MediaTest::GstStream& sound = read.streams[0];
    const MediaTest::GstStream& pictures = read.streams[1];
    marks.flashes = MediaTest::BrightStarts(pictures, 200);
    marks.pictures = static_cast<long>(pictures.times.size());
    // A beep begins after 0.2 s of quiet; a buffer's samples count from its
    // own time.
    size_t offset = 0;
    long quiet = 48000;
    for (size_t i = 0; i < sound.times.size(); ++i) {
        const size_t count = sound.times[i] < 0 ? 0 : sound.bytes[i] / 2;
        for (size_t k = 0; k < count && offset + 2 * k + 2 <= sound.data.size(); ++k) {
            int16_t v;
            std::memcpy(&v, sound.data.data() + offset + 2 * k, 2);
            if (std::abs(static_cast<int>(v)) > 6000) {
                if (quiet >= 9600)
                    marks.beeps.push_back(sound.times[i] + static_cast<double>(k) / 48000.0);
                quiet = 0;
            } else {
                ++quiet;
            }
        }
        offset += sound.bytes[i];
    }
    return marks;
}

// Where the output's decoded sound has a hole or plays over itself: each
// decoded frame that starts more than half a sound frame from where the
// one before it ended, as "at T s: D ms".
std::vector<std::string> SoundHoles(const std::string& path)
{
    MediaTest::FactsAsked asked;
    asked.streams = "a:0";
    asked.frames = true;
    const MediaTest::FileFacts facts = MediaTest::ReadFacts(path, asked);
    const double rate = facts.streams.empty() ? 0 : facts.streams.front().values.Number("sample_rate");
    std::istringstream lines(MediaTest::Rows(facts.frames, {"pts_time", "nb_samples"}));
    std::vector<std::string> holes;
    double end = NAN;
    for (std::string line; std::getline(lines, line) && rate > 0;) {
        double at = 0;
        long samples = 0;
        if (std::sscanf(line.c_str(), "%lf,%ld", &at, &samples) != 2)
            continue;
        const double frame = static_cast<double>(samples) / rate;
        if (!std::isnan(end) && std::fabs(at - end) > 0.5 * frame + 0.001) {
            std::ostringstream hole;
            hole << "at " << end << " s: " << std::lround((at - end) * 1000) << " ms";
            holes.push_back(hole.str());
        }
        end = at + frame;
    }
    return holes;
}

// One clip: its source and range in pictures from the source's first
// (-1, -1: the whole clip as the library gives it).
struct Clip
{
    const Source* source;
    long in = -1;
    long out = -1;
};

struct Row
{
    std::string name;
    std::vector<Clip> clips;
    // 3201 MP4, 3101 Matroska, 3301 M2TS, 3001 the source's own (MOV);
    // converted to H.264 and AAC: 101 MP4, 104 Matroska.
    int profile;
    bool exact;
    // Each picture is compared with the source's of its place, and GStreamer
    // decodes the output too.
    bool byPicture = false;
    // GStreamer's demuxers and decoders find each flash with its beep too,
    // and the sound runs on without a hole from its first frame to its last.
    bool gstMarks = false;
    // The task refuses the row before its job starts, as its container
    // can't keep this clip's sound (from 1) in step; 0: it is made.
    int refusedClip = 0;
    // The output holds the sources' second sound track and, where its
    // container holds text, their subtitle cues, each clip's where its
    // pictures put them.
    bool otherTracks = false;
};

// The row's pictures and sound are encoded again rather than copied.
bool Converted(const Row& row)
{
    return row.profile < 3000;
}

std::string ContainerName(const Row& row)
{
    const int profile = row.profile;
    if (profile == 3001) {
        const std::string file = row.clips.front().source->file;
        return file.substr(file.rfind('.') + 1) + " (the source's own container)";
    }
    if (Converted(row))
        return profile == 101 ? "MP4, converted" : "MKV, converted";
    return profile == 3201 ? "MP4" : profile == 3101 ? "MKV" : "M2TS";
}

std::vector<Clip> Parts(const Source& source, long from, long each, int count)
{
    std::vector<Clip> clips;
    for (int k = 0; k < count; ++k)
        clips.push_back({&source, from + k * each, from + (k + 1) * each});
    return clips;
}

// Clips of the given lengths in pictures, one after the other from `from`.
std::vector<Clip> Lengths(const Source& source, long from, const std::vector<long>& lengths)
{
    std::vector<Clip> clips;
    for (const long length : lengths) {
        clips.push_back({&source, from, from + length});
        from += length;
    }
    return clips;
}

std::vector<Row> Rows(bool exact)
{
    std::vector<Row> rows;
    for (int profile : {3201, 3101, 3301})
        rows.push_back({"twelve 3 s clips", Parts(kMarks, 0, 75, 12), profile, exact});
    for (int profile : {3201, 3101})
        rows.push_back({"a 20 s stretch in ten", Parts(kMarks, 25, 50, 10), profile, exact});
    // A clip whose last picture (a B-picture) is encoded again as an IDR
    // picture of its own, followed by the file's first IDR picture, and by
    // a cut inside a group (encoded again from an IDR picture too, or from
    // the next key picture).
    for (int profile : {3201, 3101, 3301})
        rows.push_back({"a clip ending on a B-picture twice, then a group's middle",
                        {{&kMarks, 0, 76}, {&kMarks, 0, 76}, {&kMarks, 76, 150}},
                        profile,
                        exact});
    // What an edit list hides at a clip's start stays hidden in every
    // container, the sound too: the first clip's and the next one's. Cut at
    // key pictures, such a clip starts at its first key picture shown, its
    // sound too.
    for (const Source* hidden : {&kHiddenStart, &kCopiedFrom}) {
        for (int profile : {3201, 3001, 3101, 3301})
            rows.push_back({std::string(hidden->file) + " twice", {{hidden}, {hidden}}, profile, exact});
    }
    return rows;
}

// Clips whose sound and pictures end apart, each twice and then 6 s of
// another clip: into MP4, Matroska and M2TS from Matroska (`converted`), or
// into MOV from QuickTime movies and into AVI from AVIs. GStreamer's
// transport stream reader gives no pad for the AAC a transport stream
// carries as a private stream (as the ffmpeg program's copy writes it too),
// so it reads the M2TS rows' pictures only.
std::vector<Row> ApartRows(bool exact, bool converted)
{
    std::vector<Row> rows;
    auto add = [&](const Source* odd, const Source* then, int profile) {
        rows.push_back({std::string(odd->file) + " twice, then 6 s of another",
                        {{odd}, {odd}, {then, 0, 150}},
                        profile,
                        exact,
                        false,
                        profile != 3301});
    };
    if (converted) {
        for (const Source* odd : {&kSoundEarly, &kSoundLate, &kSoundStartsLate, &kPicturesLate})
            for (int profile : {3201, 3101, 3301})
                add(odd, &kMarks, profile);
        return rows;
    }
    for (const Source* odd : {&kSoundEarlyMov, &kSoundLateMov, &kSoundStartsLateMov, &kPicturesLateMov})
        add(odd, &kMarks, 3001);
    for (const Source* odd : {&kSoundEarlyAvi, &kSoundLateAvi})
        add(odd, &kMarksAvi, 3001);
    return rows;
}

// The x265 clip split where a phone's user cuts it, 7.52 s: picture 188,
// twelve pictures before the key picture 200, whose leading pictures
// 197-199 refer to the group before it.
std::vector<Row> OpenHevcRows(bool exact)
{
    std::vector<Row> rows;
    for (int profile : {3201, 3001, 3101})
        rows.push_back({"x265 open groups split at 7.52 s", Parts(kOpenHevc, 0, 188, 1), profile, exact, true});
    for (Row& row : rows)
        row.clips.push_back({&kOpenHevc, 188, 300});
    return rows;
}

class LosslessSeams : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_folder.reset(new MediaTest::Folder("lossless-seams", MakeSources, "FABLECUT_KEEP_SEAMS"));
    }
    static void TearDownTestSuite() { s_folder.reset(); }

    // kVlcTs and its twin, made once a run: VLC reads the marked MPEG-2
    // and MP2 from an AVI, which times no picture's showing, and stamps the
    // pictures in stored order; mplex puts the same two streams in a
    // program stream.
    static bool MakeVlcSources()
    {
        static const bool made = [] {
            const std::string avi = s_folder->Path("vlc-marks.avi"), ts = s_folder->Path(kVlcTs.file);
            const std::string es = s_folder->Path("vlc-marks.m2v"), mp2 = s_folder->Path("vlc-marks.mp2");
            const std::string ps = s_folder->Path(kVlcTs.twin);
            const std::string marked =
                "-f lavfi -i \"testsrc2=size=320x240:rate=25:duration=12,drawbox=x=0:y=0:w=iw:h=ih:color=white:"
                "t=fill:enable='" +
                Mark("t") + "'\" -f lavfi -i \"aevalsrc='if(" + Mark("t") +
                ",0.5*sin(2*PI*1000*t),0)':s=48000:d=12\" -c:v mpeg2video -g 15 -bf 2 -sc_threshold 1000000000 -q:v 3 "
                "-c:a mp2 -b:a 192k ";
            const std::string mplex = "mplex -v 0 -f 3 -r 10000 -o ";
            return MediaTest::MakeRecipeFile(
                       "ffmpeg " + marked + "<output>.avi", {}, avi,
                       [&] { return MediaTest::Run(s_folder->FFmpeg() + marked + "'" + avi + "'"); }) &&
                   MediaTest::MakeRecipeFile("cvlc <source> --sout '#std{access=file,mux=ts,dst=<output>.ts}'", {avi},
                                             ts, [&] { return MediaTest::VlcWriteTsWithSound(avi, ts); }) &&
                   MediaTest::FFmpegOnce("", avi, "-map 0:v -c copy -f mpeg2video", es) &&
                   MediaTest::FFmpegOnce("", avi, "-map 0:a -c copy -f mp2", mp2) &&
                   MediaTest::MakeRecipeFile(mplex + "<output>.mpg <source> <source>", {es, mp2}, ps, [&] {
                       return MediaTest::Run(mplex + "'" + ps + "' '" + es + "' '" + mp2 + "' >/dev/null 2>&1");
                   });
        }();
        return made;
    }

    // A fault the copy is made to commit through one of the worker's test
    // doors: the environment variable, its value, and the failure kind
    // every row must then end with, naming the clip (from 1).
    struct Fault
    {
        const char* door;
        std::string value;
        const char* kind;
        std::string clip;
        // A figure the failure must hold too ("stream=audio"), or none.
        const char* figure = nullptr;
    };
    void RunRows(const std::vector<Row>& rows, const Fault* fault = nullptr);
    // `clipOf` and `markOf`: each kept mark's clip (from 1) and its place
    // among its source's marks.
    void RunLostClipRows(bool exact);
    void RunClipSoundRows(bool exact);
    void RunOtherTrackRows(bool exact);
    static bool MakeTrackSources();
    static void CheckWithGStreamer(const Row& row, const std::vector<size_t>& clipOf, const std::vector<size_t>& markOf,
                                   long kept, const std::string& out);

    static std::unique_ptr<MediaTest::Folder> s_folder;
    // The processors the worker may use: 0 every one the test may (its
    // seams then encoded side by side), else that many.
    int m_workerCores = 1;
};

std::unique_ptr<MediaTest::Folder> LosslessSeams::s_folder;

struct Job : TaskJob
{
    Row row;
};

// The source's own beep less flash, from where its flashes and beeps
// start: its mean over its marks.
double SourceOffset(const std::vector<double>& flashes, const std::vector<double>& beeps)
{
    if (flashes.empty() || flashes.size() != beeps.size())
        return NAN;
    double sum = 0;
    for (size_t i = 0; i < flashes.size(); ++i)
        sum += beeps[i] - flashes[i];
    return sum / static_cast<double>(flashes.size());
}

// The pictures [from, to) of its source a clip keeps: cut at key pictures,
// from the first key picture at or after its in-point.
std::pair<long, long> Kept(const Clip& clip, long pictures, bool exact)
{
    if (clip.in < 0)
        return {exact ? 0 : clip.source->firstKey, pictures};
    const long group = clip.source->group;
    const long from = exact ? clip.in : (clip.in + group - 1) / group * group;
    return {std::min(from, clip.out), clip.out};
}

// A clip's kept pictures in the output: its source's pictures [first, end).
struct KeptRange
{
    std::string source;
    long first;
    long end;
};

// The smallest PSNR of the output's pictures against the kept ranges' ones
// one after the other: each output picture must be its place's.
double LeastPsnr(const std::vector<KeptRange>& ranges, const std::string& out)
{
    std::string inputs = "-i '" + out + "' ", graph, joined;
    for (size_t k = 0; k < ranges.size(); ++k) {
        const std::string label = "[s" + std::to_string(k) + "]";
        inputs += "-i '" + ranges[k].source + "' ";
        graph += "[" + std::to_string(k + 1) + ":v]trim=start_frame=" + std::to_string(ranges[k].first) +
                 ":end_frame=" + std::to_string(ranges[k].end) + ",setpts=PTS-STARTPTS" + label + ";";
        joined += label;
    }
    graph += joined + "concat=n=" + std::to_string(ranges.size()) +
             ":v=1:a=0,setpts=N/25/TB[want];[0:v]setpts=N/25/TB[got];[want][got]psnr";
    const std::string log = MediaTest::Capture("ffmpeg -nostdin " + inputs + "-filter_complex \"" + graph +
                                               "\" -an -f null - 2>&1 | grep -o 'min:[0-9.inf]*'");
    if (log.compare(0, 4, "min:") != 0)
        return 0;
    return log.compare(4, 3, "inf") == 0 ? 100 : std::atof(log.c_str() + 4);
}

// What GStreamer decodes of the output's pictures with libde265 behind its
// own demuxer and parser: each picture's time, and the places (in decoding
// output order) where a run of white pictures starts.
struct GstPictures
{
    bool ok = false;
    std::string error;
    std::vector<double> times;
    std::vector<long> flashes;
};

GstPictures GstHevcPictures(const std::string& path)
{
    MediaTest::GstRequest request;
    request.path = path;
    request.demuxer = path.compare(path.size() - 4, 4, ".mkv") == 0 ? "matroskademux" : "qtdemux";
    request.branches = {{"video", "h265parse ! libde265dec ! videoconvert ! video/x-raw,format=GRAY8"}};
    const MediaTest::GstReading read = MediaTest::GstRead(request);
    GstPictures pictures;
    pictures.ok = read.ok && !read.streams.empty();
    pictures.error = read.error;
    if (!pictures.ok)
        return pictures;
    const MediaTest::GstStream& stream = read.streams[0];
    pictures.times = stream.times;
    size_t at = 0;
    bool white = false;
    for (size_t i = 0; i < stream.bytes.size(); ++i) {
        double sum = 0;
        for (size_t b = at; b < at + stream.bytes[i] && b < stream.data.size(); ++b)
            sum += static_cast<uint8_t>(stream.data[b]);
        at += stream.bytes[i];
        const bool now = stream.bytes[i] > 0 && sum / static_cast<double>(stream.bytes[i]) > 200;
        if (now && !white)
            pictures.flashes.push_back(static_cast<long>(i));
        white = now;
    }
    return pictures;
}

// The header fields `fields` (an awk pattern of their names) of the
// output's first picture stream, in decoding order, as the ffmpeg program's
// trace_headers filter reads them: each as its name and value, with a
// "packet" field before each packet's.
std::vector<std::pair<std::string, long>> TracedFields(const std::string& path, const std::string& fields)
{
    std::istringstream lines(MediaTest::Capture(
        "ffmpeg -nostdin -v debug -i '" + path +
        "' -map 0:v:0 -c copy -bsf:v trace_headers -f null - 2>&1 | awk '/Packet: / {print \"packet 0\"} "
        "/ (" +
        fields + ")[^ ]* +[01]+ = / {print $(NF-3), $NF}'"));
    std::vector<std::pair<std::string, long>> traced;
    for (std::string line; std::getline(lines, line);) {
        const size_t space = line.find(' ');
        if (space != std::string::npos)
            traced.emplace_back(line.substr(0, space), std::atol(line.c_str() + space + 1));
    }
    return traced;
}

// The slices of the output's HEVC stream, in decoding order, whose
// sequence parameter set in force tells of another reordering than the one
// of the picture before them while they start no new sequence (no IDR or
// broken link picture): a decoder would number them on from pictures that
// reorder otherwise. Each as "slice N: unit type T, reordering A -> B".
std::vector<std::string> ReorderingChangedInASequence(const std::string& path)
{
    std::vector<std::string> faults;
    long reorder = -1, sliceReorder = -1, slice = -1;
    for (const auto& [name, value] : TracedFields(path, "nal_unit_type|sps_max_num_reorder_pics")) {
        if (name.rfind("sps_max_num_reorder_pics", 0) == 0) {
            reorder = value; // the highest sub-layer's comes last
            continue;
        }
        // Slices: unit types 0-21.
        if (name != "nal_unit_type" || value > 21)
            continue;
        const bool startsSequence = value >= 16 && value <= 20;
        if (slice >= 0 && reorder != sliceReorder && !startsSequence) {
            faults.push_back("slice " + std::to_string(slice + 1) + ": unit type " + std::to_string(value) +
                             ", reordering " + std::to_string(sliceReorder) + " -> " + std::to_string(reorder));
        }
        sliceReorder = reorder;
        ++slice;
    }
    return faults;
}

// The IDR pictures of the output's H.264 stream, in decoding order, whose
// idr_pic_id is that of the IDR picture just before them (which H.264
// forbids), as "picture N: idr_pic_id I again"; empty for a stream of
// another codec.
std::vector<std::string> IdrIdsRepeated(const std::string& path)
{
    const std::string codec = MediaTest::StreamRows(path, "v:0", "stream=codec_name");
    if (codec.compare(0, 4, "h264") != 0)
        return {};
    std::vector<std::string> faults;
    long picture = -1;
    bool idr = false, lastIdr = false;
    long id = -1, lastId = -1;
    auto end = [&]() {
        if (picture >= 0 && idr && lastIdr && id == lastId)
            faults.push_back("picture " + std::to_string(picture + 1) + ": idr_pic_id " + std::to_string(id) +
                             " again");
        lastIdr = idr;
        lastId = id;
    };
    for (const auto& [name, value] : TracedFields(path, "nal_unit_type|idr_pic_id")) {
        if (name == "packet") {
            end();
            ++picture;
            idr = false;
            id = -1;
        } else if (name == "nal_unit_type" && value == 5) {
            idr = true;
        } else if (name == "idr_pic_id" && id < 0) {
            id = value;
        }
    }
    end();
    return faults;
}

// The pictures of a row's output checked one by one: the ffmpeg program's
// against the source's of their places, GStreamer's flashes at the kept
// marks' places and its times rising.
void CheckEachPicture(const std::vector<KeptRange>& ranges, const std::vector<long>& flashAt, long kept,
                      const std::string& out)
{
    EXPECT_GT(LeastPsnr(ranges, out), 40.0) << "each picture is the source's of its place, in order";
    EXPECT_EQ(ReorderingChangedInASequence(out), std::vector<std::string>())
        << "where encoded and copied pictures meet, the reordering changes only with a new sequence";
    const GstPictures gst = GstHevcPictures(out);
    ASSERT_TRUE(gst.ok) << "GStreamer's libde265dec: " << gst.error;
    EXPECT_EQ(static_cast<long>(gst.times.size()), kept) << "pictures GStreamer's libde265dec decodes";
    size_t falling = 0;
    for (size_t i = 1; i < gst.times.size(); ++i)
        falling += gst.times[i] <= gst.times[i - 1] ? 1 : 0;
    EXPECT_EQ(falling, 0u) << "pictures GStreamer times at or before the one it gave before them";
    EXPECT_EQ(gst.flashes, flashAt) << "the places of the white pictures GStreamer decodes";
}

// The earliest time of the first packets of a file's first stream of
// `kind` ("v" or "a"), in seconds.
double FirstPacketTime(const std::string& path, const char* kind)
{
    MediaTest::FactsAsked asked;
    asked.streams = std::string(kind) + ":0";
    asked.packets = true;
    asked.packetLimit = 30;
    std::istringstream lines(MediaTest::Rows(MediaTest::ReadFacts(path, asked).packets, {"pts_time"}));
    double first = INFINITY;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line != "N/A")
            first = std::min(first, std::atof(line.c_str()));
    }
    return first;
}

// A whole clip cut at key pictures that starts past the start its source's
// edit list shows starts its sound there too, as the ffmpeg program's copy
// from that key picture does: not a sound frame before its first picture.
void CheckSoundStartsWithPictures(const Row& row, const std::string& out)
{
    const Clip& opening = row.clips.front();
    if (row.exact || opening.in >= 0 || opening.source->firstKey == 0)
        return;
    EXPECT_NEAR(FirstPacketTime(out, "a"), FirstPacketTime(out, "v"), 1024.0 / 48000 + 0.001)
        << "the first sound packet against the first picture";
}

// Where a file's second sound track starts against its first picture, its
// packets' spans, and the start of each subtitle cue (its first picture's
// time in `start`), as FFmpeg's demuxer gives them.
struct OtherTracks
{
    bool ok = false;
    std::string error;
    int sounds = 0;
    bool cued = false;
    double start = 0;
    std::vector<double> soundFrom, soundTo, cues;
};

OtherTracks ReadOtherTracks(const std::string& path)
{
    OtherTracks got;
    const MediaTest::FilePackets file = MediaTest::ReadPackets(path);
    got.ok = file.ok;
    got.error = file.error;
    int second = -1, cueTrack = -1, picturesTrack = -1;
    for (size_t i = 0; i < file.kinds.size(); ++i) {
        const int n = static_cast<int>(i);
        if (file.kinds[i] == "audio" && ++got.sounds == 2)
            second = n;
        if (file.kinds[i] == "subtitle")
            cueTrack = n;
        if (file.kinds[i] == "video" && picturesTrack < 0)
            picturesTrack = n;
    }
    got.cued = cueTrack >= 0;
    const double frame = 1024.0 / 48000;
    got.start = std::numeric_limits<double>::max();
    for (const MediaTest::FilePacket& p : file.packets) {
        if (!p.hasPts)
            continue;
        if (p.stream == picturesTrack)
            got.start = std::min(got.start, p.pts);
        // A timed text sample of no text (two bytes) fills the time between cues.
        if (p.stream == cueTrack && p.size > 2)
            got.cues.push_back(p.pts);
        // A packet that states no length (Matroska's first) lasts a frame.
        if (p.stream == second) {
            got.soundFrom.push_back(p.pts);
            got.soundTo.push_back(p.pts + (p.duration > 0 ? p.duration : frame));
        }
    }
    std::sort(got.cues.begin(), got.cues.end());
    return got;
}

// The second sound track and the subtitle cues of an output of kTracks,
// read by FFmpeg's demuxer: the sound track starts as late after the first
// picture as in the source, and runs on without a hole over every seam;
// each cue of a clip's kept range is there once, within half a picture of
// where the clip's pictures put it (a cue on screen at a cut starts with the
// clip), and so are the last clip's past the pictures' end, which it keeps
// to its source's end, as the ffmpeg program's copy does.
void CheckOtherTracks(const Row& row, const std::vector<KeptRange>& ranges, long sourcePictures, const std::string& out)
{
    const OtherTracks got = ReadOtherTracks(out);
    ASSERT_TRUE(got.ok) << got.error;
    ASSERT_EQ(got.sounds, 2) << "both sound tracks are kept";
    // M2TS holds no text subtitles: the task leaves them out.
    EXPECT_EQ(got.cued, row.profile != 3301) << "a subtitle track where the container holds text";
    ASSERT_FALSE(got.soundFrom.empty());
    const OtherTracks source = ReadOtherTracks(ranges.front().source);
    ASSERT_TRUE(source.ok && !source.soundFrom.empty()) << source.error;
    const double frame = 1024.0 / 48000;
    EXPECT_NEAR(got.soundFrom.front() - got.start, source.soundFrom.front() - source.start, frame / 2 + 0.001)
        << "the second sound track starts as late as in the source";
    for (size_t i = 1; i < got.soundFrom.size(); ++i)
        EXPECT_LT(got.soundFrom[i] - got.soundTo[i - 1], frame / 2)
            << "a hole in the second sound track at " << got.soundTo[i - 1];
    if (!got.cued)
        return;
    const double start = got.start;
    const std::vector<double>& cues = got.cues;
    std::vector<double> expected;
    double at = start;
    for (size_t k = 0; k < ranges.size(); ++k) {
        const double from = ranges[k].first * kPicture;
        const bool toEnd = k + 1 == ranges.size() && ranges[k].end == sourcePictures;
        const double to = toEnd ? std::numeric_limits<double>::max() : ranges[k].end * kPicture;
        for (const Cue& c : SourceCues()) {
            if (c.to > from && c.from < to)
                expected.push_back(at + std::max(c.from, from) - from);
        }
        at += (ranges[k].end - ranges[k].first) * kPicture;
    }
    ASSERT_EQ(cues.size(), expected.size()) << "every cue of the kept ranges, once";
    for (size_t i = 0; i < cues.size(); ++i)
        EXPECT_NEAR(cues[i], expected[i], 0.5 * kPicture + 0.001) << "cue " << i + 1 << " against its place";
}

// A row the task refused before its job: the refusal names the clip whose
// sound the AVI would play early, by about what its source's sound lacks,
// and nothing is written.
void CheckRefusedBeforeTheJob(const Row& row, const TaskJob& job)
{
    SCOPED_TRACE(row.name + (row.exact ? ", exact" : ", at key pictures"));
    EXPECT_EQ(job.record, nullptr) << "refused before the job starts";
    const char* message = GetQuentaException()->GetExceptionMsg();
    const std::string refusal = message ? message : "";
    QuentaBased::Failure failure;
    ASSERT_TRUE(QuentaBased::ReadFailure(refusal, &failure)) << refusal;
    EXPECT_EQ(failure.kind, FailureKind::ContainerRefusesCodec) << refusal;
    EXPECT_EQ(failure.Figure("container"), "AVI") << refusal;
    EXPECT_EQ(failure.Figure("stream"), "audio") << refusal;
    EXPECT_EQ(failure.Figure("codec"), "aac") << refusal;
    EXPECT_EQ(failure.Figure("clip"), std::to_string(row.refusedClip)) << refusal;
    EXPECT_NEAR(std::atof(failure.Figure("early").c_str()), 1.5, 0.1) << refusal;
    EXPECT_NE(failure.Figure("containers").find("MKV"), std::string::npos) << refusal;
    const QString out = job.task ? job.task->GetTaskDstFilePath() : QString();
    EXPECT_TRUE(out.isEmpty() || !QFileInfo::exists(out)) << "nothing is written: " << out.toStdString();
}

// A converted timeline's sound is encoded from samples laid one after the
// other: each seam may put it no later or earlier than the one before, by
// half a sound frame of the output's AAC (1,024 samples) or more. Each
// clip's first mark's beep less flash (less its source's) against the
// first clip's.
void CheckNoGrowthOverSeams(const Row& row, const std::vector<double>& flashes, const std::vector<double>& beeps,
                            const std::vector<double>& expected, const std::vector<size_t>& clipOf)
{
    const double rate = row.profile == 101 || row.profile == 104 ? 44100 : 48000;
    double first = NAN;
    for (size_t m = 0; m < clipOf.size(); ++m) {
        if (m > 0 && clipOf[m] == clipOf[m - 1])
            continue;
        const double moved = beeps[m] - flashes[m] - expected[m];
        if (std::isnan(first))
            first = moved;
        EXPECT_NEAR(moved, first, 0.5 * 1024 / rate)
            << "beep - flash of clip " << clipOf[m] << " (flash at " << flashes[m]
            << " s) less its source's, against the first clip's: the sound moved at the seam before it";
    }
}

// `fault`: where the copy is made to put one clip's sound out of place or
// to lose one clip (the worker's test doors); every row must then fail
// naming that clip, its output gone.
void LosslessSeams::RunRows(const std::vector<Row>& rows, const Fault* fault)
{
    ASSERT_TRUE(s_folder->Ok()) << "the test's sources could not be made";
    if (access((kBin + "/convworker").c_str(), X_OK) != 0)
        GTEST_SKIP() << "convworker is not built";
    MediaTest::Folder& folder = *s_folder;
    ClipLibrary library(folder, "test_LosslessSeams");
    std::vector<const Source*> sources;
    for (const Row& row : rows) {
        for (const Clip& clip : row.clips) {
            if (std::find(sources.begin(), sources.end(), clip.source) == sources.end())
                sources.push_back(clip.source);
        }
    }
    std::vector<std::string> names;
    for (const Source* s : sources)
        names.push_back(s->file);
    ASSERT_TRUE(library.Import(names));
    std::map<const Source*, double> offsets, late;
    std::map<const Source*, long> pictures;
    for (const Source* s : sources) {
        const std::string path = folder.Path(s->file);
        // Each source's pictures are decoded once for their flashes.
        const Marks marks = ReadMarks(folder.Path(ReadAs(*s)));
        offsets[s] = SourceOffset(marks.flashes, marks.beeps);
        ASSERT_FALSE(std::isnan(offsets[s])) << s->file << ": a flash without its beep";
        ASSERT_EQ(marks.flashes.size(), s->marks.size()) << s->file;
        late[s] = MediaTest::PicturesLateMs(path);
        pictures[s] = marks.pictures;
    }

    std::optional<WorkerFaults::Preloaded> injected;
    if (fault)
        injected.emplace(fault->door, fault->value);
    EnginePtr engine(CreateAVConverter(nullptr));
    ASSERT_TRUE(engine);
    engine->SetMaxRunProgressCount(2);
    engine->SetUseCPUCore(m_workerCores);
    std::vector<std::unique_ptr<Job>> jobs;
    std::vector<const Moorland::ConvertTaskInfo2*> records;
    // Every job of the test program writes an output of its own name.
    static int n = 0;
    for (const Row& row : rows) {
        auto job = std::make_unique<Job>();
        job->row = row;
        job->timeline.reset(new CTimelineItem());
        job->timeline->SetAVManager(library.Manager());
        for (size_t k = 0; k < row.clips.size(); ++k) {
            const Clip& clip = row.clips[k];
            ASSERT_TRUE(job->timeline->AppendItem(library.clips[clip.source->file])) << row.name;
            if (clip.in < 0)
                continue;
            // Each end in its picture's span on the movie's clock.
            ISourceDataItem* item = job->timeline->getItemByIndex(static_cast<int>(k));
            const int inMs = MediaTest::InPictureMs(clip.in * 1000.0 / kRate, late[clip.source]);
            const int outMs = MediaTest::InPictureMs(clip.out * 1000.0 / kRate, late[clip.source]);
            ASSERT_TRUE(job->timeline->SetItemTrimEndPos(item, CBaseTime((outMs + 0.5) / 1000))) << row.name;
            ASSERT_TRUE(job->timeline->SetItemTrimStartPos(item, CBaseTime((inMs + 0.5) / 1000))) << row.name;
        }
        // The preference of the lossless page: 0 the exact cut, 1 at key pictures.
        CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", row.exact ? 0 : 1);
        ProfilePtr profile = ShippedProfile(row.profile);
        ASSERT_TRUE(profile) << row.profile;
        HandOver(*job, library.Manager(), engine.get(), profile.get(), folder.Path("out"),
                 QString("seams") + QString::number(n++));
        if (row.refusedClip > 0) {
            CheckRefusedBeforeTheJob(row, *job);
            continue;
        }
        ASSERT_NE(job->record, nullptr) << row.name << ": " << GetQuentaException()->GetExceptionMsg();
        records.push_back(job->record);
        jobs.push_back(std::move(job));
    }
    CAppVariableInfo::GetInstance()->SetInfoValue("LosslessOutputMode", 0);
    ASSERT_TRUE(ConvertAll(engine.get(), records));
    injected.reset();
    if (fault) {
        unsetenv(fault->door);
        const std::string clip = "clip=" + fault->clip + ";";
        for (const auto& job : jobs) {
            SCOPED_TRACE(job->row.name + " into " + ContainerName(job->row) +
                         (job->row.exact ? ", exact" : ", at key pictures") + ", " + fault->door + "=" + fault->value);
            EXPECT_EQ(job->record->GetState(), 4) << "a faulty clip is no finished output";
            const std::string error = JobErrorText(job->record);
            EXPECT_NE(error.find(std::string("failure:") + fault->kind + ";"), std::string::npos) << error;
            EXPECT_NE(error.find(clip), std::string::npos) << error;
            if (fault->figure) {
                EXPECT_NE(error.find(std::string(fault->figure) + ";"), std::string::npos) << error;
            }
            EXPECT_FALSE(QFileInfo::exists(job->task->GetTaskDstFilePath())) << "the output is not kept";
        }
        return;
    }

    for (const auto& job : jobs) {
        const Row& row = job->row;
        SCOPED_TRACE(row.name + " into " + ContainerName(row) + (row.exact ? ", exact" : ", at key pictures"));
        ASSERT_EQ(job->record->GetState(), 5) << JobErrorText(job->record);
        const std::string out = job->task->GetTaskDstFilePath().toStdString();
        // The marks each clip keeps, in order, each with its source's own
        // beep less flash.
        long kept = 0;
        std::vector<double> expected;
        std::vector<size_t> clipOf, markOf;
        std::vector<KeptRange> ranges;
        std::vector<long> flashAt;
        for (size_t k = 0; k < row.clips.size(); ++k) {
            const Clip& clip = row.clips[k];
            const std::pair<long, long> range = Kept(clip, pictures[clip.source], row.exact);
            for (size_t i = 0; i < clip.source->marks.size(); ++i) {
                const double m = clip.source->marks[i];
                if (m >= range.first * kPicture - 1e-6 && m + 0.1 <= range.second * kPicture + 1e-6) {
                    expected.push_back(offsets[clip.source]);
                    clipOf.push_back(k + 1);
                    markOf.push_back(i);
                    flashAt.push_back(kept + std::lround(m / kPicture) - range.first);
                }
            }
            kept += range.second - range.first;
            ranges.push_back({folder.Path(ReadAs(*clip.source)), range.first, range.second});
        }
        CheckSoundStartsWithPictures(row, out);
        // One decode of the output for its pictures, flashes and beeps.
        const Marks marks = ReadMarks(out);
        EXPECT_EQ(marks.pictures, kept) << "every picture of the clips' kept ranges";
        EXPECT_EQ(IdrIdsRepeated(out), std::vector<std::string>()) << "consecutive IDR pictures differ in their ids";
        if (row.byPicture) {
            CheckEachPicture(ranges, flashAt, kept, out);
        } else if (row.clips.front().source->twin) {
            EXPECT_GT(LeastPsnr(ranges, out), 40.0) << "each picture is the source's of its place, in order";
        }
        const std::vector<double>&flashes = marks.flashes, &beeps = marks.beeps;
        EXPECT_EQ(flashes.size(), expected.size()) << "every flash of the kept pictures, once";
        EXPECT_EQ(beeps.size(), expected.size()) << "every beep of the kept pictures, once";
        // The next row is checked all the same.
        if (flashes.size() != expected.size() || beeps.size() != expected.size())
            continue;
        for (size_t m = 0; m < expected.size(); ++m) {
            EXPECT_NEAR(beeps[m] - flashes[m], expected[m], 0.5 * kPicture + 0.001)
                << "beep - flash of mark " << m + 1 << " (clip " << clipOf[m] << ", flash at " << flashes[m]
                << " s) against its source's";
        }
        if (Converted(row))
            CheckNoGrowthOverSeams(row, flashes, beeps, expected, clipOf);
        if (row.gstMarks)
            CheckWithGStreamer(row, clipOf, markOf, kept, out);
        if (row.otherTracks)
            CheckOtherTracks(row, ranges, pictures[row.clips.back().source], out);
    }
}

// GStreamer's reading of a row's output: every flash with its beep, and
// each beep less flash as far from its source's (as GStreamer reads the
// source) as the first mark's is: GStreamer may place a whole file's sound
// otherwise than the ffmpeg program (an AVI's MP3 by its chunks), but no
// seam may move it. And the output's sound without a hole.
void LosslessSeams::CheckWithGStreamer(const Row& row, const std::vector<size_t>& clipOf,
                                       const std::vector<size_t>& markOf, long kept, const std::string& out)
{
    EXPECT_EQ(SoundHoles(out), std::vector<std::string>()) << "the sound runs on from frame to frame";
    const GstMarks got = ReadGstMarks(out);
    ASSERT_TRUE(got.ok) << "GStreamer: " << got.error;
    EXPECT_EQ(got.pictures, kept) << "pictures GStreamer decodes";
    ASSERT_EQ(got.flashes.size(), clipOf.size()) << "flashes GStreamer finds";
    ASSERT_EQ(got.beeps.size(), clipOf.size()) << "beeps GStreamer finds";
    // Each source's own beep less flash at each of its marks as GStreamer
    // reads it (which may differ from mark to mark: an MP3's first
    // frames), read once.
    static std::map<const Source*, std::vector<double>> offsets;
    double first = 0;
    for (size_t m = 0; m < clipOf.size(); ++m) {
        const Source* source = row.clips[clipOf[m] - 1].source;
        if (offsets.count(source) == 0) {
            const GstMarks own = ReadGstMarks(s_folder->Path(ReadAs(*source)));
            ASSERT_TRUE(own.ok && own.flashes.size() == source->marks.size() &&
                        own.beeps.size() == source->marks.size())
                << source->file << ": GStreamer " << own.error;
            for (size_t i = 0; i < own.flashes.size(); ++i)
                offsets[source].push_back(own.beeps[i] - own.flashes[i]);
        }
        const double moved = got.beeps[m] - got.flashes[m] - offsets[source][markOf[m]];
        if (m == 0)
            first = moved;
        EXPECT_NEAR(moved, first, 0.5 * kPicture + 0.001)
            << "GStreamer's beep - flash of mark " << m + 1 << " (clip " << clipOf[m] << ", flash at " << got.flashes[m]
            << " s) less its source's, against the first mark's";
    }
}

} // namespace

// Each cut's rows run as a ctest of their own, side by side.
TEST_F(LosslessSeams, ExactCutKeepsEverySeamInStep)
{
    RunRows(Rows(true));
}

TEST_F(LosslessSeams, CutAtKeyPicturesKeepsEverySeamInStep)
{
    RunRows(Rows(false));
}

// A worker free to use every processor encodes the later clips' seams
// ahead of the copy, side by side: every seam still in step, every flash
// with its beep, by FFmpeg and by GStreamer, in either cut.
TEST_F(LosslessSeams, ManyClipsCutOnEveryProcessorKeepEverySeamInStep)
{
    std::vector<Row> rows;
    for (bool exact : {true, false}) {
        for (int profile : {3201, 3101})
            rows.push_back({"a 20 s stretch in ten", Parts(kMarks, 25, 50, 10), profile, exact, false, true});
    }
    m_workerCores = 0;
    RunRows(rows);
}

// Clips whose sound and pictures end apart: the next clip's sound starts in
// step with its pictures, a gap filled with silence, in every container.
TEST_F(LosslessSeams, ExactCutOfClipsWhoseSoundEndsApartKeepsTheNextInStep)
{
    RunRows(ApartRows(true, true));
}

TEST_F(LosslessSeams, CutAtKeyPicturesOfClipsWhoseSoundEndsApartKeepsTheNextInStep)
{
    RunRows(ApartRows(false, true));
}

TEST_F(LosslessSeams, ExactCutOfClipsWhoseSoundEndsApartKeepsTheNextInStepInTheirOwnContainer)
{
    RunRows(ApartRows(true, false));
}

TEST_F(LosslessSeams, CutAtKeyPicturesOfClipsWhoseSoundEndsApartKeepsTheNextInStepInTheirOwnContainer)
{
    RunRows(ApartRows(false, false));
}

TEST_F(LosslessSeams, OpenHevcGroupsSplitBetweenKeyPicturesKeepEveryPictureInOrder)
{
    std::vector<Row> rows = OpenHevcRows(true);
    for (const Row& row : OpenHevcRows(false))
        rows.push_back(row);
    RunRows(rows);
}

// MPEG-2 that VLC's transport stream writer stamped in stored order, cut
// inside its open groups into four clips, into MP4, Matroska, M2TS and a
// transport stream: every seam in step, every picture in its place, and
// GStreamer (libmpeg2) decodes every picture and finds each flash with its
// beep. A Blu-ray transport stream carries MP2 as a private stream (as the
// ffmpeg program's copy writes it too), which GStreamer gives no pad: the
// M2TS rows' sound is read by FFmpeg only. Each cut a ctest of its own.
std::vector<Row> VlcRows(bool exact)
{
    // Each clip's ends, and its first key picture, clear of the marks.
    std::vector<Row> rows;
    for (int profile : {3201, 3101, 3301, 3001}) {
        rows.push_back({"four clips of VLC's TS cut inside groups", Parts(kVlcTs, 19, 54, 4), profile, exact, false,
                        profile != 3301});
    }
    return rows;
}

TEST_F(LosslessSeams, VlcMpeg2StampedInStoredOrderCutExactlyKeepsEverySeamInStep)
{
    ASSERT_TRUE(MakeVlcSources()) << "VLC's transport stream could not be made";
    RunRows(VlcRows(true));
}

TEST_F(LosslessSeams, VlcMpeg2StampedInStoredOrderCutAtKeyPicturesKeepsEverySeamInStep)
{
    ASSERT_TRUE(MakeVlcSources()) << "VLC's transport stream could not be made";
    RunRows(VlcRows(false));
}

// The same timelines converted to H.264 and AAC into MP4 and Matroska:
// twelve clips of 1 to 3 s and a 20 s stretch split in ten. Every flash
// keeps within half a picture of its beep as the source has them, the
// sound moves at no seam, and GStreamer finds each flash with its beep too.
TEST_F(LosslessSeams, ATimelineConvertedKeepsEverySeamInStep)
{
    std::vector<Row> rows;
    for (int profile : {101, 104}) {
        rows.push_back({"twelve clips of 1 to 3 s",
                        Lengths(kMarks, 0, {25, 50, 75, 50, 25, 75, 50, 25, 50, 75, 25, 50}), profile, true, false,
                        true});
        rows.push_back({"a 20 s stretch in ten", Parts(kMarks, 25, 50, 10), profile, true, false, true});
    }
    RunRows(rows);
}

// AVI states no sound times, and no silence in AAC Main can be made here:
// a clip whose sound ends 1.5 s early and a clip after it are refused before
// the job, naming the clip whose sound would play early. Whole clips whose
// sound lasts as long as their pictures, and such a clip last, are copied,
// every seam in step.
TEST_F(LosslessSeams, AnAviJoinWhoseSoundGapNothingFillsIsRefusedAndItsTwinsAreCopied)
{
    std::vector<Row> rows;
    for (bool exact : {true, false}) {
        Row refused{"AAC Main ending early twice, then 6 s of another",
                    {{&kMainSoundEarlyAvi}, {&kMainSoundEarlyAvi}, {&kMainMarksAvi, 0, 150}},
                    3001,
                    exact};
        refused.refusedClip = 2;
        rows.push_back(refused);
        rows.push_back({"AAC Main whole twice", {{&kMainMarksAvi}, {&kMainMarksAvi}}, 3001, exact});
        rows.push_back(
            {"AAC Main whole, then one ending early", {{&kMainMarksAvi}, {&kMainSoundEarlyAvi}}, 3001, exact});
    }
    RunRows(rows);
}

// The output check measures every clip: one clip's sound moved by 200 ms
// (later or earlier), in either cut and every container, fails naming it.
TEST_F(LosslessSeams, SoundMovedInOneClipOfAnExactCutFailsNamingIt)
{
    std::vector<Row> rows;
    for (int profile : {3201, 3101, 3301})
        rows.push_back({"twelve 3 s clips", Parts(kMarks, 0, 75, 12), profile, true});
    const Fault moved{"FABLECUT_TEST_SHIFT_SOUND", "5:200", "OutputOutOfStep", "5"};
    RunRows(rows, &moved);
}

TEST_F(LosslessSeams, SoundMovedInOneClipOfACutAtKeyPicturesFailsNamingIt)
{
    std::vector<Row> rows;
    for (int profile : {3201, 3101, 3301})
        rows.push_back({"twelve 3 s clips", Parts(kMarks, 0, 75, 12), profile, false});
    rows.push_back({"sound ending early twice, then 6 s of another",
                    {{&kSoundEarly}, {&kSoundEarly}, {&kMarks, 0, 150}},
                    3201,
                    false});
    const Fault moved{"FABLECUT_TEST_SHIFT_SOUND", "2:-200", "OutputOutOfStep", "2"};
    RunRows(rows, &moved);
}

// The output check holds each clip's sound to half a sound frame, whatever
// the picture rate: four clips of 3.2 s, whose seams fall between AAC frames
// (150 of 21.3 ms a clip), one clip's sound moved by 17 ms later or earlier
// (more than half such a frame, less than half a picture) fails naming it in
// every container.
TEST_F(LosslessSeams, SoundMovedByMoreThanHalfASoundFrameFailsNamingItsClip)
{
    std::vector<Row> rows;
    for (int profile : {3201, 3101, 3301})
        rows.push_back({"four 3.2 s clips", Parts(kMarks, 0, 80, 4), profile, true});
    const std::vector<Fault> faults{
        {"FABLECUT_TEST_SHIFT_SOUND", "3:17", "OutputOutOfStep", "3"},
        {"FABLECUT_TEST_SHIFT_SOUND", "2:-17", "OutputOutOfStep", "2"},
    };
    for (const Fault& fault : faults)
        RunRows(rows, &fault);
}

// The output check measures every clip against the plan made before the
// copy began: a clip the copy leaves out whole, one in the middle or the
// last, fails naming it in either cut and every container, where the copy's
// own count of what it wrote finds nothing amiss.
void LosslessSeams::RunLostClipRows(bool exact)
{
    std::vector<Row> rows;
    for (int profile : {3201, 3101, 3301})
        rows.push_back({"four 3 s clips", Parts(kMarks, 0, 75, 4), profile, exact});
    for (const char* lost : {"2", "4"}) {
        const Fault fault{"FABLECUT_TEST_LOSE_CLIP", lost, "OutputShort", lost};
        RunRows(rows, &fault);
    }
}

TEST_F(LosslessSeams, ClipLostFromAnExactCutFailsNamingIt)
{
    RunLostClipRows(true);
}

TEST_F(LosslessSeams, ClipLostFromACutAtKeyPicturesFailsNamingIt)
{
    RunLostClipRows(false);
}

// The output check measures each clip's sound against the plan made before
// the copy began, not against where the copy notes it put it: one clip's
// sound moved by 200 ms and noted there (later in a middle clip, earlier in
// the last) fails naming the clip, and so does a clip whose sound the copy
// reads only to 1 s before its end, in either cut and every container. The
// same timelines copied right are finished, every seam in step.
void LosslessSeams::RunClipSoundRows(bool exact)
{
    std::vector<Row> rows;
    for (int profile : {3201, 3101, 3301})
        rows.push_back({"four 3 s clips", Parts(kMarks, 0, 75, 4), profile, exact});
    RunRows(rows);
    const std::vector<Fault> faults{
        {"FABLECUT_TEST_MISPLACE_SOUND", "2:200", "OutputOutOfStep", "2"},
        {"FABLECUT_TEST_MISPLACE_SOUND", "4:-200", "OutputOutOfStep", "4"},
        {"FABLECUT_TEST_CUT_SOUND", "3:8000", "OutputShort", "3", "stream=audio"},
        {"FABLECUT_TEST_CUT_SOUND", "4:11000", "OutputShort", "4", "stream=audio"},
    };
    for (const Fault& fault : faults)
        RunRows(rows, &fault);
}

TEST_F(LosslessSeams, SoundMisplacedOrCutShortInOneClipOfAnExactCutFailsNamingIt)
{
    RunClipSoundRows(true);
}

TEST_F(LosslessSeams, SoundMisplacedOrCutShortInOneClipOfACutAtKeyPicturesFailsNamingIt)
{
    RunClipSoundRows(false);
}

// kTracks and kTracksMp4, made once a run from the cues' SubRip text.
bool LosslessSeams::MakeTrackSources()
{
    static const bool made = [] {
        std::ostringstream srt;
        auto stamp = [](double s) {
            const long ms = std::lround(s * 1000);
            char text[32];
            std::snprintf(text, sizeof text, "00:00:%02ld,%03ld", ms / 1000, ms % 1000);
            return std::string(text);
        };
        int n = 0;
        for (const Cue& c : SourceCues()) {
            ++n;
            srt << n << "\n" << stamp(c.from) << " --> " << stamp(c.to) << "\ncue " << n << "\n\n";
        }
        // Written whole under a name of this process's, then renamed into place.
        const std::string cues = s_folder->Path("tracks.srt");
        const std::string mine = cues + "." + std::to_string(getpid());
        std::ofstream(mine) << srt.str();
        if (std::rename(mine.c_str(), cues.c_str()) != 0)
            return false;
        const std::string marks =
            "-f lavfi -i \"testsrc2=size=320x240:rate=25:duration=12,drawbox=x=0:y=0:w=iw:h=ih:"
            "color=white:t=fill:enable='" +
            Mark("t") + "'\" -f lavfi -i \"aevalsrc='if(" + Mark("t") +
            ",0.5*sin(2*PI*1000*t),0)':s=48000:d=12\" -itsoffset 0.5 -f lavfi -i \"aevalsrc='if(" + Mark("t+0.5") +
            ",0.5*sin(2*PI*500*t),0)':s=48000:d=11.5\" ";
        const std::string codecs = "-map 0:v -map 1:a -map 2:a -map 3:s -c:v libx264 -preset ultrafast -g 50 "
                                   "-keyint_min 50 -sc_threshold 0 -bf 2 -pix_fmt yuv420p -c:a aac -b:a 96k ";
        bool ok = true;
        for (const auto& [file, subtitles] : {std::pair<const char*, const char*>{kTracks.file, "srt"},
                                              std::pair<const char*, const char*>{kTracksMp4.file, "mov_text"}}) {
            const std::string out = s_folder->Path(file);
            const std::string ext = std::string(file).substr(std::string(file).rfind('.'));
            const std::string recipe = "ffmpeg " + marks + "-i <source> " + codecs + "-c:s " + subtitles;
            ok = ok && MediaTest::MakeRecipeFile(recipe + " <output>" + ext, {cues}, out, [&] {
                     return MediaTest::Run(s_folder->FFmpeg() + marks + "-i '" + cues + "' " + codecs + "-c:s " +
                                           subtitles + " '" + out + "'");
                 });
        }
        return ok;
    }();
    return made;
}

// A source with a second sound track that starts late and subtitle cues,
// one over a seam and one past its pictures' end: each clip's second sound
// track and its cues are measured against the plan like its chosen sound.
// Copied right, every row is finished, its second track without a hole and
// each cue where its clip's pictures put it; one clip's second sound track
// moved by 200 ms (the last, earlier) or read only to 1 s before its end
// (a middle one), or its cues moved 200 ms later or read only to 1 s before
// its end, fails naming the clip and the track. M2TS holds no text subtitles: its row keeps the second sound
// track only, and has no subtitle faults.
void LosslessSeams::RunOtherTrackRows(bool exact)
{
    ASSERT_TRUE(MakeTrackSources()) << "the sources with two sound tracks and subtitles could not be made";
    std::vector<Row> rows, cued;
    for (int profile : {3201, 3101, 3301}) {
        const Source& source = profile == 3201 ? kTracksMp4 : kTracks;
        Row row{"four 3 s clips of two sound tracks and subtitles", Parts(source, 0, 75, 4), profile, exact};
        row.gstMarks = profile != 3301;
        row.otherTracks = true;
        rows.push_back(row);
        if (profile != 3301)
            cued.push_back(row);
    }
    RunRows(rows);
    // The outputs' tracks: 1 the pictures, 2 the chosen sound, 3 the
    // second sound track, 4 the subtitles. With two sound tracks, each
    // failure names the track, the chosen sound's too.
    const std::vector<Fault> sound{
        {"FABLECUT_TEST_MISPLACE_SOUND", "4:-200:3", "OutputOutOfStep", "4", "stream=audio; track=3"},
        {"FABLECUT_TEST_SHIFT_SOUND", "3:-200:3", "OutputOutOfStep", "3", "stream=audio; track=3"},
        {"FABLECUT_TEST_SHIFT_SOUND", "2:200", "OutputOutOfStep", "2", "stream=audio; track=2"},
        {"FABLECUT_TEST_CUT_SOUND", "2:5000:3", "OutputShort", "2", "stream=audio; track=3"},
    };
    for (const Fault& fault : sound)
        RunRows(rows, &fault);
    const std::vector<Fault> subtitles{
        {"FABLECUT_TEST_MISPLACE_SOUND", "2:200:4", "OutputOutOfStep", "2", "stream=subtitle; track=4"},
        {"FABLECUT_TEST_CUT_SOUND", "3:8000:4", "OutputShort", "3", "stream=subtitle; track=4"},
    };
    for (const Fault& fault : subtitles)
        RunRows(cued, &fault);
}

TEST_F(LosslessSeams, OtherTracksMisplacedOrCutShortInOneClipOfAnExactCutFailNamingIt)
{
    RunOtherTrackRows(true);
}

TEST_F(LosslessSeams, OtherTracksMisplacedOrCutShortInOneClipOfACutAtKeyPicturesFailNamingIt)
{
    RunOtherTrackRows(false);
}
