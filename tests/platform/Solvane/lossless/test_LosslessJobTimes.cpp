// The packet times table: every copy kind of sources from many writers,
// whole and cut, against the times the ffmpeg program's stream copy writes.

#include "LosslessJobFixture.h"
#include "../../../FilteredDecode.h"

#include <cstring>
#include <regex>

namespace LosslessJobTest {

namespace {

// How far into a group of a key picture every 2 s a range starts (cuts 4
// and 5 of the packet times table), in ms; 0 for the other cuts.
int InGroupMs(int cut)
{
    return cut == 4 ? 1000 : cut == 5 ? 40 : 0;
}

// A record's range from the key picture `from` of a source, `intoMs` into its
// group, to the key picture `to`; the range counts from the movie's start,
// which may lie before its pictures'. None (0 s) when the source has too few
// key pictures.
struct KeyRange
{
    int32_t startMs = 0, lengthMs = -1;
    double keyFrom = 0; // the key picture `from`, from the movie's start
    double seconds = 0; // from the key picture `from` to the range's end
};

KeyRange RecordRange(const std::string& source, int from, int to, int intoMs)
{
    // A source's start, read once a run: the sources stay as they were made.
    static std::map<std::string, double> starts;
    const double start = WorkerTest::ReadOnce(starts, source, [](const std::string& path) {
        return std::atof(Probe(path, "", "format=start_time").c_str());
    });
    std::vector<double> keys;
    for (const PacketTimes& t : PacketList(source, "v:0"))
        if (t.key)
            keys.push_back(t.pts - start);
    KeyRange range;
    if (keys.size() <= static_cast<size_t>(to))
        return range;
    range.startMs = static_cast<int32_t>(std::ceil(keys[from] * 1000)) + intoMs;
    range.lengthMs = static_cast<int32_t>(std::floor(keys[to] * 1000)) - range.startMs;
    range.keyFrom = keys[from];
    range.seconds = keys[to] - keys[from];
    return range;
}

// The packets of `stream` of the ffmpeg program's stream copy of `source`
// from the key picture at `keyFrom` s on, written to `path`.
std::vector<PacketTimes> CopyFromKey(const std::string& source, double keyFrom, const std::string& muxer,
                                     const std::string& path, const std::string& stream)
{
    std::ostringstream seek;
    seek << std::fixed << std::setprecision(3) << keyFrom + 0.001;
    EXPECT_TRUE(MediaTest::FFmpegOnce("-ss " + seek.str(), source, "-map 0:v:0 -map 0:a:0? -c copy -f " + muxer, path));
    std::vector<PacketTimes> list = PacketList(path, stream);
    if (muxer == "matroska") {
        for (PacketTimes& t : list)
            t.dts = NAN;
    }
    return list;
}

// A copy from a key picture before a range's start: its sound starts with
// its first picture (a sound packet over that picture's start kept whole) and
// ends with the range, `rangeSeconds` after that picture; "" when it does.
std::string SoundWithPictures(const std::string& path, double rangeSeconds)
{
    double pictures = INFINITY;
    for (const PacketTimes& t : PacketList(path, "v:0"))
        if (!std::isnan(t.pts))
            pictures = std::min(pictures, t.pts);
    std::istringstream in(MediaTest::PacketRows(path, "a:0", {"pts_time", "duration_time"}));
    double first = NAN, end = NAN, frame = 0;
    std::string line;
    while (std::getline(in, line)) {
        const size_t comma = line.find(',');
        if (comma == std::string::npos || line.compare(0, 3, "N/A") == 0)
            continue;
        const double at = std::atof(line.c_str()), duration = std::atof(line.c_str() + comma + 1);
        if (std::isnan(first)) {
            first = at;
            frame = duration;
        }
        end = std::isnan(end) ? at + duration : std::max(end, at + duration);
    }
    std::ostringstream text;
    if (std::isnan(first) || std::isinf(pictures))
        text << "no sound or no pictures";
    else if (first > pictures + 0.002 || first + frame < pictures - 0.002)
        text << "the sound starts at " << first - pictures << " s from the first picture";
    else if (std::fabs(end - pictures - rangeSeconds) > 2 * frame + 0.002)
        text << "the sound ends at " << end - pictures << " s from the first picture, the range at " << rangeSeconds;
    return text.str();
}

// What a player shows of a copy whose lead-in before the in-point an edit
// list hides (MP4, MOV): its first picture and its sound from the in-point
// (within a picture, and within a sound frame), the sound to the range's
// end, `rangeSeconds` after the in-point; "" when it does. The packets'
// own times there are the demuxer's guesses for what it hides.
std::string ShownFromInPoint(const std::string& path, double rangeSeconds)
{
    // The decoded frames' times (and the sound's sample counts) as the
    // ffmpeg program's showinfo filters print them on its standard error:
    // each "pts_time:", "rate:" and "nb_samples:" with its value, a line
    // each, in the order printed. The program alone, no shell around it.
    auto frames = [&path](const char* stream, const char* option, const char* filter) {
        MediaTest::Program decode;
        decode.path = "ffmpeg";
        decode.args = {"-nostdin", "-i", path, "-map", stream, option, filter, "-f", "null", "-"};
        std::istringstream said(MediaTest::RunProgram(decode).err);
        static const std::regex kValue("pts_time:[^ ]*|rate:[0-9]*|nb_samples:[0-9]*");
        std::string values;
        for (std::string line; std::getline(said, line);)
            for (std::sregex_iterator it(line.begin(), line.end(), kValue), end; it != end; ++it)
                values += it->str() + "\n";
        return values;
    };
    double picture = NAN, sound = NAN, soundEnd = NAN, at = NAN;
    int rate = 0;
    std::istringstream pictures(frames("0:v:0", "-vf", "showinfo"));
    for (std::string line; std::getline(pictures, line);) {
        if (line.rfind("pts_time:", 0) == 0) {
            picture = std::atof(line.c_str() + 9);
            break;
        }
    }
    std::istringstream sounds(frames("0:a:0", "-af", "ashowinfo"));
    for (std::string line; std::getline(sounds, line);) {
        if (line.rfind("pts_time:", 0) == 0) {
            at = std::atof(line.c_str() + 9);
            sound = std::isnan(sound) ? at : std::min(sound, at);
        } else if (line.rfind("rate:", 0) == 0) {
            rate = std::atoi(line.c_str() + 5);
        } else if (line.rfind("nb_samples:", 0) == 0 && rate > 0 && !std::isnan(at)) {
            const double end = at + std::atof(line.c_str() + 11) / rate;
            soundEnd = std::isnan(soundEnd) ? end : std::max(soundEnd, end);
        }
    }
    std::ostringstream text;
    if (std::isnan(picture) || std::isnan(sound) || std::isnan(soundEnd))
        text << "no sound or no pictures shown";
    else if (std::fabs(picture) > 0.04 + 0.002)
        text << "the first picture is shown at " << picture << " s";
    else if (sound < -0.002 || sound > 1024.0 / std::max(rate, 1) + 0.002)
        text << "the sound is heard from " << sound << " s";
    else if (std::fabs(soundEnd - rangeSeconds) > 2 * 1024.0 / std::max(rate, 1) + 0.002)
        text << "the sound ends at " << soundEnd << " s, the range at " << rangeSeconds;
    return text.str();
}

// A source of the packet times table: how the test makes it (in the test
// folder, "" for one the suite made) and its key pictures every second.
struct TimesSource
{
    const char* label;
    const char* name;
    const char* make;
    int keysPerSecond;
    // A raw stream, which holds no times: copied whole only, and checked by
    // RawStreamTimes.
    bool untimed = false;
    // What edits the made file in the test folder, null none.
    bool (*edit)(const std::string& dir) = nullptr;
    // The ffmpeg program's options for reading the source of its stream
    // copy: where the source leaves pictures without a showing time, the
    // copy asks for them.
    const char* copyInput = "";
};

// VLC's recording of a broadcast: its first two pictures share a showing
// time and the second is decoded before the first.
bool MakeRecorderTs(const std::string& dir)
{
    return MediaTest::RecorderTimes(dir + "/recorder-made.ts", dir + "/recorder.ts");
}

const TimesSource kTimesSources[] = {
    // ffmpeg's Matroska: B-pictures, 5.1 Opus.
    {"FFmpegMkv", "ffb.mkv",
     "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=640x360:rate=30 -f lavfi -i sine=r=48000 -t 5 "
     "-c:v libx264 -bf 2 -g 30 -keyint_min 30 -sc_threshold 0 -pix_fmt yuv420p -c:a libopus -ac 6 -shortest ffb.mkv",
     1},
    // A live Matroska stream: no length, no index.
    {"StreamedMkv", "streamed.mkv",
     "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=r=44100 -t 5 "
     "-c:v libx264 -bf 3 -g 25 -keyint_min 25 -sc_threshold 0 -pix_fmt yuv420p -c:a aac -shortest -f matroska - "
     "> streamed.mkv",
     1},
    {"GStreamerMkv", "gst.mkv",
     "gst-launch-1.0 -q videotestsrc num-buffers=125 ! video/x-raw,width=320,height=240,framerate=25/1 ! "
     "x264enc bframes=2 key-int-max=25 b-adapt=false ! h264parse ! matroskamux ! filesink location=gst.mkv",
     1},
    {"MkvmergeMkv", "mkvmerge.mkv",
     "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 5 -pix_fmt yuv420p -f yuv4mpegpipe "
     "x264.y4m && x264 --quiet --bframes 2 --b-adapt 0 --keyint 25 --min-keyint 25 --no-scenecut -o x264.264 "
     "x264.y4m && mkvmerge -q -o mkvmerge.mkv --default-duration 0:25fps x264.264",
     1},
    {"X265Mkv", "hevc.mkv",
     "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 5 -pix_fmt yuv420p -f yuv4mpegpipe "
     "x265.y4m && x265 --log-level error --y4m --input x265.y4m --bframes 3 --keyint 25 --min-keyint 25 "
     "--no-scenecut --no-open-gop -o x265.hevc && mkvmerge -q -o hevc.mkv --default-duration 0:25fps x265.hevc",
     1},
    // B-pictures behind an edit list, AAC with its priming frame.
    {"EditListMp4", "h264.mp4", "", 0},
    {"TransportStream", "h264.ts", "", 0},
    {"RecorderTs", "recorder.ts",
     "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=r=48000 -t 5 "
     "-c:v libx264 -bf 2 -g 25 -keyint_min 25 -sc_threshold 0 -pix_fmt yuv420p -c:a aac -shortest recorder-made.ts",
     1, false, MakeRecorderTs},
    {"M2ts", "h264.m2ts", "ffmpeg -nostdin -v error -y -i h264.mp4 -c copy -f mpegts -mpegts_m2ts_mode 1 h264.m2ts", 0},
    // AVI files from mencoder, MPEG-4 pictures and MP3 sound, whose stream
    // header starts the pictures (or the sound) late: its -audio-delay. The
    // pictures start a whole second late, so that their key pictures stay
    // on whole seconds.
    {"MencoderLatePicturesAvi", "late_pictures_mencoder.avi",
     "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=r=48000 -t 5 "
     "-c:v mpeg4 -q:v 4 -g 25 -c:a libmp3lame -b:a 128k -shortest -avoid_negative_ts disabled mencoder-pictures.avi && "
     "mencoder -really-quiet "
     "-ovc copy -oac copy -audio-delay -1 -o late_pictures_mencoder.avi mencoder-pictures.avi",
     1},
    {"MencoderLateSoundAvi", "late_sound_mencoder.avi",
     "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=r=48000 -t 5 "
     "-c:v mpeg4 -q:v 4 -g 25 -c:a libmp3lame -b:a 128k -shortest -avoid_negative_ts disabled mencoder-sound.avi && "
     "mencoder -really-quiet "
     "-ovc copy -oac copy -audio-delay 0.504 -o late_sound_mencoder.avi mencoder-sound.avi",
     1},
    // A raw HEVC stream from x265 with open groups and B-pictures.
    {"RawHevc", "x265.265",
     "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -t 5 -pix_fmt yuv420p -f yuv4mpegpipe "
     "x265r.y4m && x265 --log-level error --no-progress --y4m --input x265r.y4m --bframes 3 --keyint 25 --min-keyint "
     "25 "
     "--no-scenecut -o x265.265",
     1, true},
    // A DVD's VOB from mplex: MPEG-2 pictures with B-pictures, AC-3 sound,
    // DVD navigation packets first; the reference pictures carry no showing
    // time, and the sound is stored a third of a second ahead of the
    // pictures shown with it.
    {"MplexVob", "mplex.vob",
     "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=720x576:rate=25 -t 5 -c:v mpeg2video -g 25 -bf 2 "
     "-force_key_frames 'expr:gte(t,n_forced)' -pix_fmt yuv420p -f mpeg2video dvd.m2v && ffmpeg -nostdin -v error -y "
     "-f lavfi -i sine=r=48000 -t 5 -c:a ac3 "
     "-f ac3 dvd.ac3 && mplex -v 0 -f 8 -o mplex.vob dvd.m2v dvd.ac3",
     1, false, nullptr, "-fflags +genpts"},
};

// How the table's copies are made, each source's copies by each kind a test
// of their own.
const CopyKind kTimesKinds[] = {CopyKind::Lossless, CopyKind::Remux, CopyKind::MultiStream};
const char* const kTimesKindNames[] = {"lossless", "remux", "multi"};

// A source of the table (its place in kTimesSources) and a copy kind (its
// place in kTimesKinds).
class LosslessTimes : public LosslessJob, public ::testing::WithParamInterface<std::tuple<size_t, size_t>>
{
protected:
    // Made once a run for the source's three kinds (an entry each), from
    // the suite's sources the command may read.
    void MakeSource(const TimesSource& src);
    // How many streams of `out` differ in their packets' times from the
    // ffmpeg program's stream copy `copy` (cut as `cut` asks).
    int StreamDifferences(const TimesSource& src, const char* muxer, const char* ext, const std::string& base, int cut,
                          const std::string& out, const std::string& copy, const std::vector<std::string>& streams,
                          const KeyRange& range, int from, int to);
};

void LosslessTimes::MakeSource(const TimesSource& src)
{
    if (*src.make || src.edit) {
        const std::string recipe = std::string(src.make) + (src.edit ? "\nthen the recorder's times" : "");
        ASSERT_TRUE(MediaTest::MakeRecipeFile(recipe, {Path("h264.mp4")}, Path(src.name), [&] {
            return (!*src.make || MediaTest::Run("cd '" + s_folder->Dir() + "' && " + src.make)) &&
                   (!src.edit || src.edit(s_folder->Dir()));
        }));
    }
}

int LosslessTimes::StreamDifferences(const TimesSource& src, const char* muxer, const char* ext,
                                     const std::string& base, int cut, const std::string& out, const std::string& copy,
                                     const std::vector<std::string>& streams, const KeyRange& range, int from, int to)
{
    const bool whole = cut < 2;
    const bool inGroup = cut >= 4;
    int differences = 0;
    for (const std::string& stream : streams) {
        if (src.untimed)
            break;
        if (!whole && stream != "v:0")
            continue; // the sound at a cut keeps its frame over the cut whole
        SCOPED_TRACE(stream);
        // The source's own times are no finer than its time base;
        // sound keeps whole frames however coarse the source's
        // clock (Matroska's milliseconds), as the stream copy
        // writes them into a finer one. (A transport stream's
        // reader times the frames of one PES packet itself.)
        const double tick = stream == "a:0" && std::string(muxer) != "mpegts"
                                ? std::max(Tick(out, stream), Tick(copy, stream))
                                : std::max({Tick(out, stream), Tick(copy, stream), Tick(Path(src.name), stream)});
        std::vector<PacketTimes> want = PacketList(copy, stream);
        std::vector<PacketTimes> got = PacketList(out, stream);
        if (std::string(muxer) == "matroska") {
            // Matroska stores no decoding time: what a reader guesses is no one's.
            for (PacketTimes& t : want)
                t.dts = NAN;
            for (PacketTimes& t : got)
                t.dts = NAN;
        }
        if (inGroup) {
            // The ffmpeg program's copy from the key picture
            // before the range's start: its groups up to `to`.
            const std::string fromKey = Path("ffss-" + base + "-" + std::to_string(cut) + "." + ext);
            want = Groups(CopyFromKey(Path(src.name), range.keyFrom, muxer, fromKey, stream), 0, to - from);
        } else if (!whole) {
            want = Groups(want, from, to);
        }
        const std::string diff = CompareTimes(got, want, tick);
        EXPECT_EQ(diff, "");
        differences += !diff.empty();
    }
    return differences;
}

// Every copied packet keeps the times the ffmpeg program's stream copy into
// the same container writes, counted from each stream's first packet:
// Matroska sources (which store no decoding time) with B-pictures from
// ffmpeg, a live stream, GStreamer, mkvmerge and x265, MP4 with an edit list
// and AAC priming, TS, M2TS and a recorder's TS whose first times repeat and
// run back; copied by a lossless job (whole into MP4,
// MKV, MOV and M2TS in both modes, and cut at key pictures in both modes),
// by a remux job and by a multi-stream copy (whole into each container, and
// trimmed from the second to the fourth second, and from inside a group: from
// the key picture before the range's start, as the ffmpeg program's copy
// from that key picture, with the sound starting there too, even where the
// seek goes back to the file's start). A raw HEVC stream, which holds no
// times, is copied whole by each kind into each container (RawStreamTimes).
// Each output decodes with its pictures' times increasing. Each source's
// copies by each kind are a test of their own.
TEST_P(LosslessTimes, CopiedPacketsKeepTheTimesAStreamCopyWrites)
{
    const size_t si = std::get<0>(GetParam());
    const size_t ki = std::get<1>(GetParam());
    const TimesSource& src = kTimesSources[si];
    ASSERT_NO_FATAL_FAILURE(MakeSource(src));
    // Key pictures every second, or every two (the suite's own sources):
    // the range from 2 s to 4 s is whole groups either way.
    const int from = src.keysPerSecond == 1 ? 2 : 1, to = src.keysPerSecond == 1 ? 4 : 2;
    struct Container
    {
        const char* muxer;
        const char* ext;
    };
    const Container containers[] = {{"mp4", "mp4"}, {"matroska", "mkv"}, {"mov", "mov"}, {"mpegts", "m2ts"}};
    // The source's streams a multi-stream job names.
    const std::string audioIndex = Probe(Path(src.name), "a:0", "stream=index");
    const std::string videoIndex = Probe(Path(src.name), "v:0", "stream=index");
    // How late the source's pictures start on the movie's clock.
    const double late = MediaTest::PicturesLateMs(Path(src.name));
    // The ffmpeg program's stream copy into each container, made once for
    // every copy kind, and the streams it holds.
    bool copiedInto[std::size(containers)] = {};
    std::vector<std::string> streamsOf[std::size(containers)];
    for (size_t ci = 0; ci < std::size(containers); ++ci) {
        const Container& c = containers[ci];
        const std::string copy = Path("ffcopy-" + std::string(src.name) + "-" + c.ext + "." + c.ext);
        copiedInto[ci] =
            MediaTest::FFmpegOnce(src.copyInput, Path(src.name),
                                  std::string("-map 0:v:0 -map 0:a:0? -c copy -f ") + c.muxer + " 2>/dev/null", copy);
        if (copiedInto[ci] || src.untimed)
            streamsOf[ci] = Probe(copy, "a:0", "stream=index").empty() ? std::vector<std::string>{"v:0"}
                                                                       : std::vector<std::string>{"v:0", "a:0"};
    }
    // Each copy decoded once, for the outputs decoded against it.
    std::map<std::string, DecodedPictures> decodedCopies;
    int failures = 0;
    for (size_t ci = 0; ci < std::size(containers); ++ci) {
        const Container& c = containers[ci];
        const std::string base = std::string(src.name) + "-" + c.ext;
        const std::string copy = Path("ffcopy-" + base + "." + c.ext);
        const bool copied = copiedInto[ci];
        if (!copied && !src.untimed)
            continue; // the container can't hold the source's sound
        const std::vector<std::string>& streams = streamsOf[ci];
        for (int cut = 0; cut < 6; ++cut) {
            // Whole into every container; a lossless job whole from the
            // next key picture, and cut from the second to the fourth
            // second in both modes (the others trimmed so once), into one
            // container each, a different one per source and kind.
            // A transport stream's clock starts late and its streams
            // apart: its multi-stream copy is trimmed into each container.
            // The suite's own sources, with a key picture every 2 s, are
            // also trimmed by a remux and a multi-stream copy from inside
            // a group (cuts 4 and 5): 1 s and one picture after its key
            // picture.
            const bool lossless = kTimesKinds[ki] == CopyKind::Lossless;
            const std::string name = src.name;
            const bool transport =
                name.size() > 3 && (name.rfind(".ts") == name.size() - 3 || name.rfind(".m2ts") == name.size() - 5);
            const bool everyContainer = transport && kTimesKinds[ki] == CopyKind::MultiStream;
            const bool inGroup = cut >= 4;
            if ((cut == 1 && (ci != si % 4 || !lossless)) ||
                (cut >= 2 && !inGroup && ci != (si + 1 + ki) % 4 && !everyContainer) || (cut == 3 && !lossless))
                continue;
            if ((inGroup && (lossless || src.keysPerSecond != 0 || ci != (si + ki + cut) % 4)) ||
                (src.untimed && cut >= 2))
                continue;
            const bool whole = cut < 2;
            Job job;
            job.muxer = c.muxer;
            job.exact = cut % 2 == 0;
            job.kind = kTimesKinds[ki];
            job.videoIndex = std::atoi(videoIndex.c_str());
            job.audioIndex = audioIndex.empty() ? -1 : std::atoi(audioIndex.c_str());
            const std::string out =
                Path("times-" + base + "-" + kTimesKindNames[ki] + "-" + std::to_string(cut) + "." + c.ext);
            SCOPED_TRACE(out);
            std::string input = Path(src.name);
            KeyRange range;
            if (lossless) {
                // From the picture at 2 s to the one at 4 s as a paused
                // player shows them on the movie's clock, where the
                // pictures may start after the sound.
                input = Timeline({{src.name, whole ? 0 : MediaTest::InPictureMs(2000, late),
                                   whole ? -1 : MediaTest::InPictureMs(4000, late)}});
            } else if (!whole) {
                range = RecordRange(Path(src.name), from, to, InGroupMs(cut));
                ASSERT_GT(range.seconds, 0.0);
                job.trimStartMs = range.startMs;
                job.trimLengthMs = range.lengthMs;
            }
            const Outcome o = Run(input, out, job);
            EXPECT_EQ(o.state, 5) << o.error;
            if (o.state != 5) {
                ++failures;
                continue;
            }
            if (src.untimed) {
                const std::string raw = RawStreamTimes(out, copied ? copy : "", Path(src.name));
                EXPECT_EQ(raw, "");
                failures += !raw.empty();
            }
            failures += StreamDifferences(src, c.muxer, c.ext, base, cut, out, copy, streams, range, from, to);
            if (inGroup && streams.size() > 1) {
                // MP4 and MOV hide the lead-in from the key picture, in
                // a remux and a multi-stream copy alike: a player starts
                // both streams at the in-point.
                const bool hidden = kTimesKinds[ki] != CopyKind::Lossless &&
                                    (std::string(c.muxer) == "mp4" || std::string(c.muxer) == "mov");
                const std::string sound =
                    hidden ? ShownFromInPoint(out, range.lengthMs / 1000.0) : SoundWithPictures(out, range.seconds);
                EXPECT_EQ(sound, "");
                failures += !sound.empty();
            }
            // GStreamer plays one output of each source and kind. A
            // source whose first pictures share a time decodes whole as
            // the ffmpeg program's copy of it does, and plays.
            // (Where GStreamer can't play even the ffmpeg program's copy,
            // as MPEG-4 pictures in a transport stream, it isn't asked.)
            const bool gstreamer = cut == 0 && ci == (si + ki) % 4 && GStreamerPlays(copy);
            if (src.edit && whole && !decodedCopies.count(copy))
                decodedCopies[copy] = DecodePictures(copy);
            const std::string problem =
                src.edit && whole ? DecodedLike(out, decodedCopies[copy], gstreamer) : DecodeProblem(out, gstreamer);
            EXPECT_EQ(problem, "");
            failures += !problem.empty();
            if (failures > 12)
                FAIL() << "too many differences to go on";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, LosslessTimes,
                         ::testing::Combine(::testing::Range<size_t>(0, std::size(kTimesSources)),
                                            ::testing::Range<size_t>(0, std::size(kTimesKinds))),
                         [](const ::testing::TestParamInfo<std::tuple<size_t, size_t>>& info) {
                             return std::string(kTimesSources[std::get<0>(info.param)].label) + "_" +
                                    kTimesKindNames[std::get<1>(info.param)];
                         });

// The sound packets of a copy from its first picture on: those that end by
// the time its first picture (the key picture the copy starts at) is shown
// are left out, as this program's copies leave them out; `before` counts
// them. Its sound frames are taken to last as long as its first one.
std::vector<PacketTimes> SoundFromFirstPicture(const std::vector<PacketTimes>& sound,
                                               const std::vector<PacketTimes>& pictures, size_t* before)
{
    double first = INFINITY;
    for (const PacketTimes& t : pictures)
        if (!std::isnan(t.pts))
            first = std::min(first, t.pts);
    const double frame = sound.size() > 1 ? sound[1].pts - sound[0].pts : 0.0;
    std::vector<PacketTimes> kept;
    *before = 0;
    for (const PacketTimes& t : sound) {
        if (kept.empty() && t.pts + frame <= first + 0.0005)
            ++*before;
        else
            kept.push_back(t);
    }
    return kept;
}

// The sound packets of `sound` from the first one that ends after the
// start (0 s) on. Its sound frames are taken to last as long as its first one.
std::vector<PacketTimes> HeardFromStart(const std::vector<PacketTimes>& sound)
{
    const double frame = sound.size() > 1 ? sound[1].pts - sound[0].pts : 0.0;
    std::vector<PacketTimes> heard;
    for (const PacketTimes& t : sound) {
        if (!heard.empty() || t.pts + frame > 0.0005)
            heard.push_back(t);
    }
    return heard;
}

// Where the first sound packet of `sound` starts against the first picture
// of `pictures` (s); NaN where either is missing.
double SoundOffset(const std::vector<PacketTimes>& sound, const std::vector<PacketTimes>& pictures)
{
    double first = INFINITY;
    for (const PacketTimes& t : pictures)
        if (!std::isnan(t.pts))
            first = std::min(first, t.pts);
    return sound.empty() || std::isinf(first) ? NAN : sound[0].pts - first;
}

// A source of the remux's trim table and the in-points (ms on the movie's
// clock) it is trimmed from, each for 1.5 s.
struct TrimSource
{
    const char* label;
    const char* name;
    const char* make; // "" the suite's own
    std::vector<int32_t> startsMs;
};

const TrimSource kTrimSources[] = {
    // Key pictures every 2 s, B-pictures, AAC: in-points inside a group,
    // a picture before and after a key picture.
    {"EditListMp4", "h264.mp4", "", {1000, 2600, 3960, 4400, 2080}},
    // Pictures from 0.6 s (key pictures at 0.6, 2.6 and 4.6 s), the sound
    // from 0.
    {"LatePicturesMp4",
     "trim-late-pictures.mp4",
     "ffmpeg -nostdin -v error -y -itsoffset 0.6 -f lavfi -i testsrc2=size=320x240:rate=25:duration=5.4 -f lavfi -i "
     "sine=r=44100:duration=6 -c:v libx264 -bf 2 -g 50 -keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p -c:a aac "
     "trim-late-pictures.mp4",
     {1500, 3300, 2640}},
    // The sound from 0.5 s, the pictures from 0.
    {"LateSoundMkv",
     "trim-late-sound.mkv",
     "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=6 -itsoffset 0.5 -f lavfi -i "
     "sine=r=44100:duration=5.5 -c:v libx264 -bf 2 -g 50 -keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p -c:a aac "
     "trim-late-sound.mkv",
     {300, 1000, 2600, 2040, 2120}},
};

class RemuxTrims : public LosslessJob, public ::testing::WithParamInterface<size_t>
{
};

// Where a source's pictures stand against an in-point `ms` (on the movie's
// clock, s from its start): the key picture at or before it, and how far
// after it the first picture shown from it is.
struct InPoint
{
    double key = NAN;
    double toPicture = INFINITY;
    // Within the 0.13 s after its key picture, the ffmpeg program's seek may
    // land a group earlier (it seeks 3/23 s early where the container
    // states no decoding times).
    bool NearKey(int32_t ms) const { return !std::isnan(key) && ms / 1000.0 - key < 0.13; }
};

InPoint InPointOf(const std::string& source, int32_t ms)
{
    const double start = std::atof(Probe(source, "", "format=start_time").c_str());
    const double at = ms / 1000.0;
    InPoint in;
    for (const PacketTimes& t : PacketList(source, "v:0")) {
        if (std::isnan(t.pts))
            continue;
        if (t.pts - start > at - 0.0005)
            in.toPicture = std::min(in.toPicture, std::max(t.pts - start - at, 0.0));
        if (t.key && t.pts - start <= at + 1e-6)
            in.key = std::isnan(in.key) ? t.pts - start : std::max(in.key, t.pts - start);
    }
    return in;
}

// What a trimmed copy of `source` from the key picture at `key` s to `end` s
// (both on the movie's clock) holds, from the source's own packets: its
// pictures in the order stored from that key picture to the first one
// decoded at or after the end (or a key picture shown there), and its sound
// from the frame heard when that key picture shows to the end. The decoding
// times are the source's where it states them, none where it is Matroska.
struct SourceRange
{
    std::vector<PacketTimes> pictures, sound;
};

SourceRange SourceRangeFromKey(const std::string& source, double key, double end)
{
    const double start = std::atof(Probe(source, "", "format=start_time").c_str());
    const bool stated = Probe(source, "", "format=format_name").find("matroska") == std::string::npos;
    SourceRange range;
    bool from = false;
    for (PacketTimes t : PacketList(source, "v:0")) {
        from = from || (t.key && std::fabs(t.pts - start - key) < 1e-4);
        const double decoded = std::isnan(t.dts) ? t.pts : t.dts;
        if (from && (decoded - start >= end - 1e-6 || (t.key && t.pts - start >= end - 1e-6)))
            break;
        t.dts = stated ? t.dts : NAN;
        if (from)
            range.pictures.push_back(t);
    }
    const std::vector<PacketTimes> sound = PacketList(source, "a:0");
    const double frame = sound.size() > 1 ? sound[1].pts - sound[0].pts : 0.0;
    for (PacketTimes t : sound) {
        t.dts = stated ? t.dts : NAN;
        if (t.pts + frame > start + key + 0.0005 && t.pts - start < end - 1e-6)
            range.sound.push_back(t);
    }
    return range;
}

// A file's remux trimmed by the record starts, as the ffmpeg program's
// stream copy of the same range into the same container does, at the key
// picture at or before the in-point: MP4 and MOV hide what lies before the
// in-point with their edit lists, Matroska and TS show it. Swept over
// in-points inside groups, next to key pictures and before a late stream's
// start, each into two of MP4, MOV, MKV and M2TS (each container twice a
// source): each output's picture packets keep the copy's times, it decodes
// to the copy's pictures at the copy's times (GStreamer plays it too), and
// its sound packets keep the copy's times from its first picture on. The
// sound starts with the frame heard when the first picture shows: the
// copy keeps up to 4 frames more before it, where its reader's seek put
// the sound (by the key picture's decoding time, or the frames stored
// after it), which a player of a Matroska or TS file would play before any
// picture shows. Just after a key picture (to 0.13 s), where the copy's seek
// may land a group earlier (and its sound earlier still), the output is
// held, in every container, against the source's own packets from that key
// picture on. Into MP4 or MOV from an in-point between two pictures, the
// output counts its times from the first picture shown from the in-point:
// FFmpeg reads the copy's edit list, which starts between them, with its
// pictures that part of a picture ahead of its sound, and the copy's sound
// is held where it lies against its pictures, from what is heard at the
// start on.
TEST_P(RemuxTrims, ATrimmedRemuxCopiesWhatTheStreamCopyCopies)
{
    const TrimSource& src = kTrimSources[GetParam()];
    if (*src.make) {
        ASSERT_TRUE(MediaTest::Run("cd '" + s_folder->Dir() + "' && " + src.make));
    }
    const int32_t lengthMs = 1500;
    struct Container
    {
        const char* muxer;
        const char* ext;
    };
    const Container containers[] = {{"mp4", "mp4"}, {"mov", "mov"}, {"matroska", "mkv"}, {"mpegts", "m2ts"}};
    int failures = 0;
    for (size_t si = 0; si < src.startsMs.size(); ++si) {
        const int32_t startMs = src.startsMs[si];
        const InPoint in = InPointOf(Path(src.name), startMs);
        const bool nearKey = in.NearKey(startMs);
        for (size_t ci = 0; ci < std::size(containers); ++ci) {
            if (!nearKey && (ci + si) % 2 != 0)
                continue;
            const Container& c = containers[ci];
            const bool matroska = std::string(c.muxer) == "matroska";
            const bool hidden = !matroska && std::string(c.muxer) != "mpegts";
            // An edit list that starts between two pictures has FFmpeg's
            // reader show the next picture at its start: it reads the stream
            // copy's pictures that much ahead of its sound. The output counts
            // its times from that picture.
            const double moved = !nearKey && hidden && std::isfinite(in.toPicture) ? in.toPicture : 0.0;
            const std::string base = std::string(src.label) + "-" + std::to_string(startMs) + "." + c.ext;
            const std::string out = Path("trimmed-" + base);
            SCOPED_TRACE(out);
            Job job;
            job.muxer = c.muxer;
            job.kind = CopyKind::Remux;
            job.trimStartMs = startMs;
            job.trimLengthMs = lengthMs;
            const Outcome o = Run(Path(src.name), out, job);
            EXPECT_EQ(o.state, 5) << o.error;
            if (o.state != 5) {
                ++failures;
                continue;
            }
            auto list = [matroska](const std::string& path, const char* stream) {
                std::vector<PacketTimes> times = PacketList(path, stream);
                // Matroska stores no decoding time: what a reader guesses is no one's.
                for (PacketTimes& t : times)
                    t.dts = matroska ? NAN : t.dts;
                return times;
            };
            std::string copy;
            std::vector<PacketTimes> copiedPictures, copiedSound;
            if (nearKey) {
                SourceRange range = SourceRangeFromKey(Path(src.name), in.key, (startMs + lengthMs) / 1000.0);
                copiedPictures = std::move(range.pictures);
                copiedSound = std::move(range.sound);
                for (PacketTimes& t : copiedPictures)
                    t.dts = matroska ? NAN : t.dts;
                for (PacketTimes& t : copiedSound)
                    t.dts = matroska ? NAN : t.dts;
            } else {
                std::ostringstream range;
                range << std::fixed << std::setprecision(3) << "-ss " << startMs / 1000.0 << " -i '" << Path(src.name)
                      << "' -t " << lengthMs / 1000.0;
                copy = Path("ffcopy-trimmed-" + base);
                ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y " + range.str() +
                                           " -map 0:v:0 -map 0:a:0 -c copy -f " + c.muxer + " '" + copy + "'"));
                copiedPictures = list(copy, "v:0");
                copiedSound = list(copy, "a:0");
            }
            std::vector<PacketTimes> pictures = list(out, "v:0");
            // Where the source states no decoding times, the output's are its own.
            for (size_t i = 0; i < pictures.size() && i < copiedPictures.size(); ++i)
                pictures[i].dts = std::isnan(copiedPictures[i].dts) ? NAN : pictures[i].dts;
            const double soundTick =
                std::max({Tick(out, "a:0"), Tick(Path(src.name), "a:0"), copy.empty() ? 0.0 : Tick(copy, "a:0")});
            const double pictureTick =
                std::max({Tick(out, "v:0"), copy.empty() ? Tick(Path(src.name), "v:0") : Tick(copy, "v:0")});
            std::string diff = CompareTimes(pictures, copiedPictures, pictureTick);
            EXPECT_EQ(diff, "") << "the pictures";
            size_t ownBefore = 0, copiedBefore = 0;
            std::vector<PacketTimes> sound = SoundFromFirstPicture(list(out, "a:0"), pictures, &ownBefore);
            copiedSound = SoundFromFirstPicture(copiedSound, copiedPictures, &copiedBefore);
            if (moved > 0) {
                // The copy's sound where it lies against its pictures (as
                // the output's), over what is heard from the start: the
                // lead-in sound a reader keeps depends on where the edit
                // starts.
                for (PacketTimes& t : copiedSound) {
                    t.pts -= moved;
                    t.dts -= moved;
                }
                sound = HeardFromStart(sound);
                copiedSound = HeardFromStart(copiedSound);
            }
            for (size_t i = 0; i < sound.size() && i < copiedSound.size(); ++i)
                sound[i].dts = std::isnan(copiedSound[i].dts) ? NAN : sound[i].dts;
            EXPECT_EQ(ownBefore, 0u) << "sound frames before the first picture";
            EXPECT_LE(copiedBefore, 4u) << "the stream copy's sound frames before its first picture";
            // Sound keeps whole frames however coarse the source's clock
            // (Matroska's milliseconds).
            const std::string soundDiff = CompareTimes(sound, copiedSound, soundTick);
            EXPECT_EQ(soundDiff, "") << "the sound";
            // In step: the first sound frame kept where the copy's is, against the first picture.
            const double offset = SoundOffset(sound, pictures), copiedOffset = SoundOffset(copiedSound, copiedPictures);
            EXPECT_NEAR(offset, copiedOffset, 0.002) << "the sound against the pictures";
            const bool sync = std::fabs(offset - copiedOffset) <= 0.002;
            // MP4 and MOV hide the lead-in up to the in-point; Matroska and
            // TS show every picture from the key picture on, in order, in
            // FFmpeg and GStreamer.
            std::string decoded;
            if (!nearKey)
                decoded = DecodedLike(out, copy, true);
            else if (hidden)
                decoded = ShownFromInPoint(out, lengthMs / 1000.0) + DecodeProblem(out, true);
            else if (DecodedTimes(out).size() != copiedPictures.size())
                decoded = std::to_string(DecodedTimes(out).size()) + " pictures decoded of " +
                          std::to_string(copiedPictures.size());
            else
                decoded = DecodeProblem(out, true);
            EXPECT_EQ(decoded, "");
            failures += !diff.empty() || !soundDiff.empty() || !sync || !decoded.empty();
            if (failures > 8)
                FAIL() << "too many differences to go on";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, RemuxTrims, ::testing::Range<size_t>(0, std::size(kTrimSources)),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             return std::string(kTrimSources[info.param].label);
                         });

// Where a marked file's first flash and first beep are heard and seen (s),
// each on the file's own clock; NaN where either is missing.
struct FlashAndBeep
{
    double flash = NAN, beep = NAN;
    double Offset() const { return beep - flash; }
};

// The first beep among `bytes` of mono 16-bit samples at 48 kHz that start
// `from` s: a sample louder than a tenth of the full scale.
bool FirstBeep(const char* samples, size_t bytes, double from, double* at)
{
    for (size_t i = 0; 2 * i + 1 < bytes; ++i) {
        int16_t v;
        std::memcpy(&v, samples + 2 * i, 2);
        if (std::abs(static_cast<int>(v)) > 3300) {
            *at = from + static_cast<double>(i) / 48000.0;
            return true;
        }
    }
    return false;
}

// As the ffmpeg program decodes it: the pictures and the sound in one run,
// every time from the file's start, the sound laid on its samples' clock.
FlashAndBeep MarksByFFmpeg(const std::string& path)
{
    MediaTest::FilteredDecodeRequest request;
    request.path = path;
    request.pictureFilters = "format=gray";
    request.soundFilters = "aresample=48000:async=1:first_pts=0";
    request.channels = 1;
    const MediaTest::FilteredDecode decoded = MediaTest::DecodeThroughFilters(request);
    EXPECT_TRUE(decoded.ok) << path << ": " << decoded.error;
    FlashAndBeep m;
    for (const MediaTest::FilteredPicture& p : decoded.pictures)
        if (p.level > 128.0) {
            m.flash = p.time;
            break;
        }
    FirstBeep(decoded.samples.data(), decoded.samples.size(), 0.0, &m.beep);
    return m;
}

// As GStreamer plays it: each buffer at its stream time, as a player's
// position shows it.
FlashAndBeep MarksByGStreamer(const std::string& path)
{
    MediaTest::GstRequest request;
    request.path = path;
    request.branches = {{"audio", "audioconvert ! audioresample ! audio/x-raw,format=S16LE,channels=1,rate=48000"},
                        {"video", "videoconvert ! videoscale ! video/x-raw,format=GRAY8,width=8,height=8"}};
    const MediaTest::GstReading read = MediaTest::GstRead(request);
    EXPECT_TRUE(read.ok) << path << ": " << read.error;
    FlashAndBeep m;
    if (read.streams.size() < 2)
        return m;
    const std::vector<double> flashes = MediaTest::BrightStarts(read.streams[1], 128);
    if (!flashes.empty())
        m.flash = flashes.front();
    const MediaTest::GstStream& sound = read.streams[0];
    size_t offset = 0;
    for (size_t i = 0; i < sound.times.size(); ++i) {
        if (sound.times[i] >= 0 && offset + sound.bytes[i] <= sound.data.size() &&
            FirstBeep(sound.data.data() + offset, sound.bytes[i], sound.times[i], &m.beep))
            break;
        offset += sound.bytes[i];
    }
    return m;
}

// An edit list that starts between two pictures (a Matroska file's pictures
// start 23 ms after its sound, at an encoder's priming, and are trimmed from
// whole milliseconds) has FFmpeg's reader show the next picture at the
// edit's start: every picture that much before its sound (the ffmpeg
// program's stream copy into MP4 or MOV does: 23 ms). A file whose pictures
// flash white while its sound beeps, at the same times, trimmed by a file's
// remux and a multi-stream copy from in-points inside a group and just after
// a key picture, into each container: FFmpeg, and GStreamer in MP4, MOV and
// MKV, hear each beep where they see its flash, as in the source.
TEST_F(LosslessJob, ATrimmedCopyOfAMatroskaFileKeepsItsSoundWithItsPictures)
{
    const std::string make =
        "ffmpeg -nostdin -v error -y -f lavfi -i \"color=c=black:size=160x120:rate=25:duration=6,"
        "drawbox=c=white:t=fill:enable='between(t,3.2,3.279)'\" -f lavfi -i "
        "\"aevalsrc=exprs='0.6*sin(2*PI*1000*t)*between(t,3.2,3.28)':sample_rate=44100:duration=6\" "
        "-c:v libx264 -bf 2 -g 50 -keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p -c:a aac sync-marked.mkv";
    ASSERT_TRUE(MediaTest::Run("cd '" + s_folder->Dir() + "' && " + make));
    const std::string source = Path("sync-marked.mkv");
    const FlashAndBeep own = MarksByFFmpeg(source);
    ASSERT_FALSE(std::isnan(own.Offset())) << "the source's marks";
    struct Container
    {
        const char* muxer;
        const char* ext;
    };
    const Container containers[] = {{"mp4", "mp4"}, {"mov", "mov"}, {"matroska", "mkv"}, {"mpegts", "m2ts"}};
    const CopyKind kinds[] = {CopyKind::Remux, CopyKind::MultiStream};
    for (const int32_t startMs : {2600, 2080}) {
        for (size_t ci = 0; ci < std::size(containers); ++ci) {
            const CopyKind kind = kinds[(ci + (startMs == 2080 ? 1 : 0)) % 2];
            const std::string out = Path("sync-" + std::to_string(startMs) + "-" +
                                         (kind == CopyKind::Remux ? "remux" : "multi") + "." + containers[ci].ext);
            SCOPED_TRACE(out);
            Job job;
            job.muxer = containers[ci].muxer;
            job.kind = kind;
            job.trimStartMs = startMs;
            job.trimLengthMs = 1500;
            const Outcome o = Run(source, out, job);
            ASSERT_EQ(o.state, 5) << o.error;
            const FlashAndBeep byFFmpeg = MarksByFFmpeg(out);
            // Within a tenth of a sound frame: the beep's first loud sample.
            EXPECT_NEAR(byFFmpeg.Offset(), own.Offset(), 0.003)
                << "FFmpeg: the flash at " << byFFmpeg.flash << " s, the beep at " << byFFmpeg.beep << " s";
            // This reading of GStreamer's finds no beep in an M2TS output,
            // though GStreamer decodes its sound, beep and all: there it
            // must play the file to its end.
            if (std::string(containers[ci].muxer) == "mpegts") {
                std::string why;
                EXPECT_TRUE(MediaTest::GstPlays(out, &why)) << why;
                continue;
            }
            const FlashAndBeep byGStreamer = MarksByGStreamer(out);
            EXPECT_NEAR(byGStreamer.Offset(), own.Offset(), 0.003)
                << "GStreamer: the flash at " << byGStreamer.flash << " s, the beep at " << byGStreamer.beep << " s";
        }
    }
}

} // namespace

} // namespace LosslessJobTest
