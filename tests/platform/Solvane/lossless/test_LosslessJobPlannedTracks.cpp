// Each copy kind ends by reading back what it wrote against what it
// planned: the multi-stream copy, the remux and the lossless copy finish
// holding what the ffmpeg program's stream copy holds, and a muxer that
// drops or adds a track (through the worker's test door) fails the job.

#include "LosslessJobFixture.h"

namespace LosslessJobTest {

namespace {

// Whether a job run with a test fault ended as its row says: a broken row
// failed in its words, naming the output, and left nothing (and is judged no
// further); a whole one finished.
bool FaultRunEndedAsTheRowSays(const Outcome& o, const char* failure, const std::string& out)
{
    if (!*failure) {
        EXPECT_EQ(o.state, 5) << o.error;
        return o.state == 5;
    }
    EXPECT_EQ(o.state, 4) << o.error;
    EXPECT_NE(o.error.find(QString::fromUtf8(failure).arg(QString::fromStdString(out)).toStdString()),
              std::string::npos)
        << o.error;
    EXPECT_NE(access(out.c_str(), F_OK), 0) << "a failed job leaves no output";
    return false;
}

// The showing times (s) of a file's telemetry ("gpmd") packets, as FFmpeg
// reads them; none where it holds none.
std::vector<double> TelemetryPackets(const std::string& path)
{
    std::string telemetry;
    for (const MediaTest::StreamFacts& stream : MediaTest::ReadFacts(path).streams)
        if (stream.values.Get("codec_tag_string") == "gpmd")
            telemetry = std::to_string(stream.Index());
    std::vector<double> list;
    if (telemetry.empty())
        return list;
    std::istringstream times(MediaTest::PacketRows(path, telemetry, {"pts_time"}));
    for (std::string line; std::getline(times, line);) {
        if (!line.empty())
            list.push_back(std::atof(line.c_str()));
    }
    return list;
}

// The times of a file's telemetry packets in ms, counted from its first
// picture packet's, as written: "" where it holds none.
std::string TelemetryTimes(const std::string& path)
{
    const std::vector<PacketTimes> pictures = PacketList(path, "v:0");
    std::ostringstream text;
    for (const double t : pictures.empty() ? std::vector<double>() : TelemetryPackets(path))
        text << std::lround((t - pictures.front().pts) * 1000) << " ";
    return text.str();
}

// What TelemetryTimes gives of a copy of `source` trimmed from `startMs` for
// `lengthMs`, from the source's own times: its pictures from the key picture
// at or before the in-point, the telemetry from the sample in effect when
// the first picture from the in-point is shown, that sample at that
// picture's time, each other where it is, to the range's end.
std::string TelemetryOfRange(const std::string& source, int32_t startMs, int32_t lengthMs)
{
    const double start = std::atof(Probe(source, "", "format=start_time").c_str());
    const double in = startMs / 1000.0, end = (startMs + lengthMs) / 1000.0;
    double key = NAN, shown = INFINITY;
    for (const PacketTimes& t : PacketList(source, "v:0")) {
        if (t.key && t.pts - start <= in + 1e-6)
            key = std::isnan(key) ? t.pts - start : std::max(key, t.pts - start);
        if (t.pts - start > in - 0.0005)
            shown = std::min(shown, t.pts - start);
    }
    const std::vector<double> telemetry = TelemetryPackets(source);
    std::ostringstream text;
    for (size_t i = 0; i < telemetry.size(); ++i) {
        const double t = telemetry[i] - start;
        const double next = i + 1 < telemetry.size() ? telemetry[i + 1] - start : INFINITY;
        if (next > shown + 1e-6 && t < end - 1e-6)
            text << std::lround((std::max(t, shown) - key) * 1000) << " ";
    }
    return text.str();
}

// The sources of the planned tracks' table, made with the ffmpeg program
// `ff`; `chapters` and `telemetry` are where their chapters and telemetry
// are written first.
void MakePlannedSources(const std::string& ff, const std::string& chapters, const std::string& telemetry)
{
    // A camera's QuickTime movie: English and German sound (titled, though
    // its writer keeps no titles), three chapters in a text track and a
    // timecode track.
    ASSERT_TRUE(MediaTest::Run("printf ';FFMETADATA1\\n[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=0\\nEND=700\\ntitle=One\\n"
                               "[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=700\\nEND=1400\\ntitle=Two\\n[CHAPTER]\\n"
                               "TIMEBASE=1/1000\\nSTART=1400\\nEND=2000\\ntitle=Three\\n' > '" +
                               chapters + "'"));
    ASSERT_TRUE(MediaTest::Run(
        ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=f=440:duration=2 -f lavfi -i "
             "sine=f=660:duration=2 -i planned-chapters.txt -map 0 -map 1 -map 2 -map_chapters 3 -c:v libx264 "
             "-preset ultrafast -g 10 -pix_fmt yuv420p -c:a aac -metadata:s:a:0 language=eng "
             "-metadata:s:a:0 title=Desktop -metadata:s:a:1 language=deu -metadata:s:a:1 title=Commentary "
             "-timecode 01:00:00:00 planned.mov"));
    // A camera's clip with a timecode track and a telemetry track "gpmd".
    ASSERT_TRUE(MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                                    "sine=duration=2 -c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p -c:a aac "
                                    "-timecode 01:00:00:00 planned-camera-0.mov"));
    // Its telemetry comes ten times a second, in packets of 256 bytes.
    ASSERT_TRUE(MediaTest::Run("head -c 5120 /dev/urandom > '" + telemetry + "'"));
    ASSERT_TRUE(MediaTest::Run(ff + "-i planned-camera-0.mov -f data -raw_packet_size 256 -i planned-telemetry.bin "
                                    "-map 0 -map 1 -c copy -bsf:d setts=pts=N/10/TB:dts=N/10/TB -tag:d:1 gpmd "
                                    "planned-camera.mov"));
    // MPEG-4 Part 2 pictures, whose headers an MP4 keeps in the track's
    // description and a transport stream in the stream.
    ASSERT_TRUE(MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                                    "sine=f=440:duration=2 -f lavfi -i sine=f=660:duration=2 -map 0 -map 1 -map 2 "
                                    "-c:v mpeg4 -q:v 4 -g 10 -c:a aac planned-mpeg4.mp4"));
    // The movie copied into Matroska, which keeps its sound tracks' titles.
    ASSERT_TRUE(MediaTest::Run(ff +
                               "-i planned.mov -map 0:v -map 0:a -c copy -metadata:s:a:0 title=Desktop -metadata:s:a:1 "
                               "title=Commentary planned.mkv"));
}

// The multi-stream copy ends by reading back what it wrote against its
// plan: every track it copies (kind, codec, language, title where the
// container keeps them), a camera's telemetry track where the container
// holds it, the source's chapters within its range and the pictures'
// timecode where the container writes a timecode track. Whole and trimmed
// copies into MOV, MP4 and MKV finish holding what the ffmpeg program's
// stream copy holds of the same, the telemetry's packets at their times
// (trimmed, from the sample in effect at the first picture shown); a
// muxer that drops or adds a track, a chapter or the timecode (through the
// worker's test door) fails the job naming it, and leaves no output.
TEST_F(LosslessJob, TheMultiStreamCopyHoldsWhatItPlannedOrFails)
{
    const std::string ff = s_folder->FFmpeg();
    ASSERT_NO_FATAL_FAILURE(MakePlannedSources(ff, Path("planned-chapters.txt"), Path("planned-telemetry.bin")));
    struct Row
    {
        const char* source;
        const char* fault; // the muxer's fault through the test door, "" none
        const char* muxer;
        const char* ext;
        int32_t trimStartMs;
        int32_t trimLengthMs;
        // The failure the job ends with, its figures as they stand ("" it finishes).
        const char* failure;
    };
    const Row rows[] = {
        {"planned.mov", "", "mov", ".mov", 0, -1, ""},
        {"planned.mov", "", "mp4", ".mp4", 0, -1, ""},
        {"planned.mov", "", "matroska", ".mkv", 0, -1, ""},
        {"planned.mov", "", "mov", ".mov", 400, 1200, ""},
        {"planned.mov", "", "matroska", ".mkv", 400, 1200, ""},
        {"planned-camera.mov", "", "mov", ".mov", 0, -1, ""},
        {"planned-camera.mov", "", "mp4", ".mp4", 0, -1, ""},
        {"planned-camera.mov", "", "matroska", ".mkv", 0, -1, ""},
        // Trimmed from a key picture and from inside a group.
        {"planned-camera.mov", "", "mov", ".mov", 800, 900, ""},
        {"planned-camera.mov", "", "mp4", ".mp4", 900, 800, ""},
        {"planned-mpeg4.mp4", "", "mpegts", ".m2ts", 0, -1, ""},
        {"planned-mpeg4.mp4", "", "mpegts", ".ts", 400, 1200, ""},
        {"planned.mov", "drop-track:2", "matroska", ".mkv", 0, -1,
         "failure:OutputShort; file=%1; missing=Track; track=3; stream=audio; codec=aac"},
        {"planned.mov", "drop-track:2", "mp4", ".mp4", 0, -1,
         "failure:OutputShort; file=%1; missing=Track; track=3; stream=audio; codec=aac"},
        {"planned-camera.mov", "drop-data", "mov", ".mov", 0, -1,
         "failure:OutputShort; file=%1; missing=Track; track=3; stream=data; codec=gpmd"},
        {"planned.mov", "drop-chapter:1", "mov", ".mov", 0, -1,
         "failure:OutputShort; file=%1; missing=Chapter; chapter=2; title=Two; at=0.70"},
        {"planned.mov", "drop-chapter:0", "matroska", ".mkv", 400, 1200,
         "failure:OutputShort; file=%1; missing=Chapter; chapter=1; title=One; at=0.00"},
        {"planned.mov", "drop-timecode", "mov", ".mov", 0, -1,
         "failure:OutputShort; file=%1; missing=Timecode; timecode=01:00:00:00"},
        {"planned.mov", "drop-timecode", "mp4", ".mp4", 400, 1200,
         "failure:OutputShort; file=%1; missing=Timecode; timecode=01:00:00:00"},
        // A muxer handed a stream's facts without its language (a range: a
        // whole copy's streams go by the copy of the file), and one handed
        // them without a title where the container keeps none: nothing is
        // missed.
        {"planned.mov", "drop-language:1", "mov", ".mov", 400, 1200,
         "failure:OutputShort; file=%1; missing=Language; track=2; stream=audio; language=eng"},
        {"planned.mov", "drop-title:1", "mp4", ".mp4", 400, 1200, ""},
        {"planned.mov", "drop-language:1", "matroska", ".mkv", 400, 1200,
         "failure:OutputShort; file=%1; missing=Language; track=2; stream=audio; language=eng"},
        {"planned.mov", "drop-language:1", "matroska", ".mkv", 0, -1,
         "failure:OutputShort; file=%1; missing=Language; track=2; stream=audio; language=eng"},
        // The QuickTime movie's tracks hold no titles (its writer keeps
        // none) for the muxer to lose: the Matroska copy of it holds them.
        {"planned.mkv", "drop-title:1", "matroska", ".mkv", 400, 1200,
         "failure:OutputShort; file=%1; missing=Title; track=2; stream=audio; title=Desktop"},
        {"planned.mkv", "drop-title:2", "matroska", ".mkv", 0, -1,
         "failure:OutputShort; file=%1; missing=Title; track=3; stream=audio; title=Commentary"},
        {"planned.mkv", "drop-title:1", "mp4", ".mp4", 0, -1, ""},
        {"planned.mov", "extra-track", "matroska", ".mkv", 0, -1,
         "failure:OutputLong; file=%1; extra=Track; track=4; stream=video; codec=h264"},
        {"planned.mov", "extra-chapter", "matroska", ".mkv", 0, -1,
         "failure:OutputLong; file=%1; extra=Chapter; chapter=4; title=Extra; at=60.00"},
    };
    int n = 0;
    for (const Row& row : rows) {
        const std::string out = Path("planned-out-" + std::to_string(n++) + row.ext);
        SCOPED_TRACE(std::string(row.source) + ", " + (*row.fault ? row.fault : "no fault") + " into " + row.muxer +
                     " from " + std::to_string(row.trimStartMs) + " ms (" + out + ")");
        Job job;
        job.muxer = row.muxer;
        job.ext = row.ext;
        job.kind = CopyKind::MultiStream;
        const bool camera = std::string(row.source) == "planned-camera.mov";
        if (!camera)
            job.moreAudio = {2};
        job.trimStartMs = row.trimStartMs;
        job.trimLengthMs = row.trimLengthMs;
        if (*row.fault) {
            ASSERT_EQ(setenv("FABLECUT_TEST_MULTI_FAULT", row.fault, 1), 0);
        }
        const Outcome o = Run(Path(row.source), out, job);
        unsetenv("FABLECUT_TEST_MULTI_FAULT");
        if (!FaultRunEndedAsTheRowSays(o, row.failure, out))
            continue;
        // The ffmpeg program's stream copy of the same streams and range.
        const std::string copy = Path("planned-ffcopy-" + std::to_string(n) + row.ext);
        // From the range's start, its chapters cut at its end.
        const bool trimmed = row.trimStartMs != 0;
        const std::string from = trimmed ? "-ss " + std::to_string(row.trimStartMs / 1000.0) + " " : "";
        const std::string length = trimmed ? "-t " + std::to_string(row.trimLengthMs / 1000.0) + " " : "";
        // The telemetry goes along where the container holds it. MPEG-4
        // Part 2 pictures in a transport stream carry their headers before
        // each key picture: the ffmpeg program's stream copy leaves them out
        // unless told, and its pictures then can't be read back.
        const bool quickTime = std::string(row.muxer) != "matroska";
        const bool mpeg4 = std::string(row.source) == "planned-mpeg4.mp4";
        ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y " + from + "-i '" + Path(row.source) + "' " + length +
                                   "-map 0:v -map 0:a " + (camera && quickTime ? "-map 0:d:1 " : "") + "-c copy " +
                                   (mpeg4 ? "-bsf:v dump_extra " : "") + "-f " + row.muxer + " '" + copy + "'"));
        EXPECT_EQ(StreamFacts(out, row.trimStartMs == 0), StreamFacts(copy, row.trimStartMs == 0));
        EXPECT_EQ(Chapters(out), Chapters(copy));
        // Trimmed, the telemetry starts with the sample in effect when the
        // first picture from the in-point is shown. The stream copy is no
        // reference there where the range starts between two pictures:
        // FFmpeg reads its pictures that part of a picture early.
        if (camera && quickTime) {
            EXPECT_EQ(TelemetryTimes(out), trimmed
                                               ? TelemetryOfRange(Path(row.source), row.trimStartMs, row.trimLengthMs)
                                               : TelemetryTimes(copy));
        }
        // A Blu-ray transport stream has no stream type for MPEG-4 Part 2:
        // its muxer writes them as private data, which GStreamer's reader
        // leaves out, and FFmpeg's names by their headers.
        std::string why;
        if (!mpeg4 || std::string(row.ext) != ".m2ts") {
            EXPECT_TRUE(MediaTest::GstPlays(out, &why)) << why;
        }
        if (mpeg4) {
            // The pictures carry their headers as that copy's do, and FFmpeg
            // decodes every one of them.
            if (!trimmed) {
                EXPECT_EQ(StreamPackets(out, 3)[0].hash, StreamPackets(copy, 3)[0].hash);
            }
            const std::string count = "stream=nb_read_frames";
            EXPECT_EQ(MediaTest::StreamRows(out, "v:0", count, true), MediaTest::StreamRows(copy, "v:0", count, true));
        }
    }
}

// The kinds and codecs of a file's streams, in order.
std::string StreamKinds(const std::string& path)
{
    return MediaTest::StreamRows(path, "", "stream=codec_type,codec_name");
}

// A file's subtitle cues as FFmpeg reads them, each in ms from its first
// picture's time.
std::vector<long> CueTimes(const std::string& path)
{
    double first = INFINITY;
    for (const PacketTimes& t : PacketList(path, "v:0"))
        first = std::min(first, t.pts);
    std::vector<long> times;
    for (const PacketTimes& t : PacketList(path, "s:0"))
        times.push_back(std::lround((t.pts - first) * 1000));
    return times;
}

// How many cues GStreamer's reading of a file hands on as text, -1 where it
// does not read the file to its end.
long GstCues(const std::string& path)
{
    MediaTest::GstRequest request;
    request.path = path;
    request.branches = {{"text", "", false}};
    const MediaTest::GstReading read = MediaTest::GstRead(request);
    return read.ok && !read.streams.empty() ? static_cast<long>(read.streams[0].times.size()) : -1;
}

// Writes `cues` (ms from the file's start), each lasting `lengthMs`, as srt.
void WriteSrt(const std::string& path, const std::vector<int64_t>& cues, int64_t lengthMs)
{
    std::ofstream out(path);
    auto at = [](int64_t ms) {
        char text[32];
        std::snprintf(text, sizeof text, "%02lld:%02lld:%02lld,%03lld", static_cast<long long>(ms / 3600000),
                      static_cast<long long>(ms / 60000 % 60), static_cast<long long>(ms / 1000 % 60),
                      static_cast<long long>(ms % 1000));
        return std::string(text);
    };
    for (size_t i = 0; i < cues.size(); ++i)
        out << i + 1 << "\n" << at(cues[i]) << " --> " << at(cues[i] + lengthMs) << "\nCue " << i + 1 << "\n\n";
}

// Subtitles at the edges of the pictures, made with `ff` in `dir`, each cue
// lasting 600 ms: the pictures start 1 s late, after a cue; the cues run
// on 20 s past 10 s of pictures; a cue comes 25 hours in.
void MakeEdgeCueSources(const std::string& ff, const std::string& dir)
{
    std::vector<int64_t> running;
    for (int64_t ms = 500; ms < 30000; ms += 1000)
        running.push_back(ms);
    WriteSrt(dir + "/edge-early.srt", {200, 1500}, 600);
    WriteSrt(dir + "/edge-running.srt", running, 600);
    WriteSrt(dir + "/edge-far.srt", {500, 25 * 3600000LL}, 600);
    const std::string sound = "-f lavfi -i sine=f=440:duration=10 ";
    const std::string coded = "-map 0 -map 1 -map 2 -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac "
                              "-c:s srt ";
    ASSERT_TRUE(MediaTest::Run(ff + "-itsoffset 1 -f lavfi -i testsrc2=size=160x120:rate=25:duration=2 " + sound +
                               "-i edge-early.srt " + coded + "edge-early.mkv"));
    for (const char* name : {"edge-running", "edge-far"}) {
        ASSERT_TRUE(MediaTest::Run(ff + "-f lavfi -i testsrc2=size=160x120:rate=25:duration=10 " + sound + "-i " +
                                   name + ".srt " + coded + name + ".mkv"));
    }
}

// A file's remux ends by reading back what it wrote: the picture, the sound
// and every further sound and subtitle track it copies, in its source's
// codecs. Whole and trimmed remuxes into MKV and MOV finish holding the
// streams the ffmpeg program's stream copy holds; a muxer that drops a
// further track or adds one (through the worker's test door) fails the
// job naming it, and leaves no output.
TEST_F(LosslessJob, TheRemuxHoldsEveryTrackItCopiesOrFails)
{
    const std::string ff = s_folder->FFmpeg();
    ASSERT_TRUE(MediaTest::Run("printf '1\\n00:00:00,100 --> 00:00:00,900\\nOne\\n\\n2\\n00:00:01,000 --> "
                               "00:00:01,500\\nTwo\\n' > '" +
                               Path("remux-held.srt") + "'"));
    ASSERT_TRUE(MediaTest::Run(ff +
                               "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                               "sine=f=440:duration=2 -f lavfi -i sine=f=660:duration=2 -i remux-held.srt -map 0 "
                               "-map 1 -map 2 -map 3 -c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p -c:a aac "
                               "-c:s srt -metadata:s:a:1 language=deu remux-held.mkv"));
    ASSERT_NO_FATAL_FAILURE(MakeEdgeCueSources(ff, s_folder->Dir()));
    struct Row
    {
        const char* fault; // the muxer's fault through the test door, "" none
        const char* muxer;
        const char* ext;
        int32_t trimStartMs;
        int32_t trimLengthMs;
        // The failure the job ends with, its figures as they stand ("" it finishes).
        const char* failure;
        const char* source = "remux-held.mkv";
    };
    const Row rows[] = {
        {"", "matroska", ".mkv", 0, -1, ""},
        {"", "matroska", ".mkv", 600, 800, ""},
        {"", "mov", ".mov", 0, -1, ""},
        {"drop-track:0", "matroska", ".mkv", 0, -1,
         "failure:OutputShort; file=%1; missing=Track; track=3; stream=audio; codec=aac"},
        {"drop-track:1", "matroska", ".mkv", 600, 800,
         "failure:OutputShort; file=%1; missing=Track; track=4; stream=subtitle; codec=subrip"},
        {"drop-track:0", "mov", ".mov", 0, -1,
         "failure:OutputShort; file=%1; missing=Track; track=3; stream=audio; codec=aac"},
        {"extra-track", "matroska", ".mkv", 0, -1,
         "failure:OutputLong; file=%1; extra=Track; track=5; stream=video; codec=h264"},
        // Subtitles at the edges: a cue before the first picture, cues
        // running on 20 s past the pictures, a cue 25 hours in. A whole
        // file is never refused for its subtitles' span.
        {"", "matroska", ".mkv", 0, -1, "", "edge-early.mkv"},
        {"", "matroska", ".mkv", 0, -1, "", "edge-running.mkv"},
        {"", "matroska", ".mkv", 0, -1, "", "edge-far.mkv"},
        {"", "matroska", ".mkv", 2000, 4000, "", "edge-running.mkv"},
    };
    int n = 0;
    for (const Row& row : rows) {
        const std::string out = Path("remux-held-out-" + std::to_string(n++) + row.ext);
        SCOPED_TRACE(std::string(*row.fault ? row.fault : "no fault") + " into " + row.muxer + " from " +
                     std::to_string(row.trimStartMs) + " ms (" + out + ")");
        Job job;
        job.muxer = row.muxer;
        job.ext = row.ext;
        job.kind = CopyKind::Remux;
        job.trimStartMs = row.trimStartMs;
        job.trimLengthMs = row.trimLengthMs;
        if (*row.fault) {
            ASSERT_EQ(setenv("FABLECUT_TEST_REMUX_FAULT", row.fault, 1), 0);
        }
        const Outcome o = Run(Path(row.source), out, job);
        unsetenv("FABLECUT_TEST_REMUX_FAULT");
        if (!FaultRunEndedAsTheRowSays(o, row.failure, out))
            continue;
        // The ffmpeg program's stream copy of every stream the container
        // holds, of the same range.
        const std::string copy = Path("remux-held-ffcopy-" + std::to_string(n) + row.ext);
        const bool quickTime = std::string(row.muxer) == "mov";
        std::ostringstream range;
        if (row.trimLengthMs != -1)
            range << "-ss " << row.trimStartMs / 1000.0 << " -t " << row.trimLengthMs / 1000.0 << " ";
        ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y " + range.str() + "-i '" + Path(row.source) +
                                   "' -map 0:v -map 0:a " + (quickTime ? "" : "-map 0:s ") + "-c copy -f " + row.muxer +
                                   " '" + copy + "'"));
        EXPECT_EQ(StreamKinds(out), StreamKinds(copy));
        // Every cue the copy holds, where it holds it; GStreamer reads them all.
        if (!quickTime) {
            const std::vector<long> cues = CueTimes(copy);
            EXPECT_EQ(CueTimes(out), cues);
            EXPECT_EQ(GstCues(out), static_cast<long>(cues.size()));
        }
        std::string why;
        EXPECT_TRUE(MediaTest::GstPlays(out, &why)) << why;
    }
}

// A file's remux of MPEG-4 Part 2 pictures into a transport stream puts
// their headers before each key picture, as the multi-stream copy does: the
// container keeps no stream description, and without them the pictures
// read back with no size (TS) or as unknown data (M2TS), and the job fails
// its own check. Whole into M2TS and trimmed into TS, against the ffmpeg
// program's stream copy told to put them there (dump_extra): the pictures'
// packets (whole), and FFmpeg decodes as many pictures of the same size;
// GStreamer plays the TS (a Blu-ray transport stream has no stream type for
// them).
TEST_F(LosslessJob, TheRemuxHoldsMpeg4Part2PicturesInATransportStream)
{
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() +
                               "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=f=440:duration=2 "
                               "-c:v mpeg4 -q:v 4 -g 10 -c:a aac remux-mpeg4.mp4"));
    struct Row
    {
        const char* ext;
        int32_t trimStartMs;
        int32_t trimLengthMs;
    };
    const Row rows[] = {{".m2ts", 0, -1}, {".ts", 400, 1200}};
    int n = 0;
    for (const Row& row : rows) {
        const std::string out = Path("remux-mpeg4-out-" + std::to_string(n++) + row.ext);
        SCOPED_TRACE(out);
        Job job;
        job.muxer = "mpegts";
        job.ext = row.ext;
        job.kind = CopyKind::Remux;
        job.trimStartMs = row.trimStartMs;
        job.trimLengthMs = row.trimLengthMs;
        const Outcome o = Run(Path("remux-mpeg4.mp4"), out, job);
        ASSERT_EQ(o.state, 5) << o.error;
        const bool trimmed = row.trimStartMs != 0;
        const std::string copy = Path("remux-mpeg4-ffcopy-" + std::to_string(n) + row.ext);
        const std::string from = trimmed ? "-ss " + std::to_string(row.trimStartMs / 1000.0) + " " : "";
        const std::string length = trimmed ? "-t " + std::to_string(row.trimLengthMs / 1000.0) + " " : "";
        ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y " + from + "-i '" + Path("remux-mpeg4.mp4") + "' " +
                                   length + "-map 0:v -map 0:a -c copy -bsf:v dump_extra -f mpegts '" + copy + "'"));
        EXPECT_EQ(StreamKinds(out), StreamKinds(copy));
        const std::vector<StreamPacketList> ours = StreamPackets(out, 2), theirs = StreamPackets(copy, 2);
        ASSERT_EQ(ours.size(), 2u);
        ASSERT_EQ(theirs.size(), 2u);
        if (!trimmed) {
            EXPECT_EQ(ours[0].hash, theirs[0].hash) << "the pictures' packets";
        }
        const std::string count = "stream=width,nb_read_frames";
        EXPECT_EQ(MediaTest::StreamRows(out, "v:0", count, true), MediaTest::StreamRows(copy, "v:0", count, true));
        std::string why;
        if (std::string(row.ext) == ".ts") {
            EXPECT_TRUE(MediaTest::GstPlays(out, &why)) << why;
        }
    }
}

// A lossless copy ends by reading back what it wrote: every track it
// planned (the pictures, the chosen sound, the other sound tracks and the
// subtitles its container holds) is there with what it was handed, and
// nothing else is. Whole copies and a cut into MKV, MP4, MOV and M2TS
// finish holding the streams the ffmpeg program's stream copy holds; a
// container that loses what a track was handed or holds a track more
// (through the copy's test door) fails the job naming the track, and leaves
// no output.
TEST_F(LosslessJob, TheLosslessCopyHoldsEveryTrackItPlannedOrFails)
{
    const std::string ff = s_folder->FFmpeg();
    ASSERT_TRUE(MediaTest::Run("printf '1\\n00:00:00,100 --> 00:00:00,900\\nOne\\n\\n2\\n00:00:01,000 --> "
                               "00:00:01,500\\nTwo\\n' > '" +
                               Path("lossless-held.srt") + "'"));
    ASSERT_TRUE(MediaTest::Run(ff +
                               "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                               "sine=f=440:duration=2 -f lavfi -i sine=f=660:duration=2 -i lossless-held.srt -map 0 "
                               "-map 1 -map 2 -map 3 -c:v libx264 -preset ultrafast -g 10 -pix_fmt yuv420p -c:a aac "
                               "-c:s srt -metadata:s:a:1 language=deu lossless-held.mkv"));
    // Its pictures and sound in MP4, whose whole copy into MP4 the kernel
    // copies: the file's index tells what each track holds.
    ASSERT_TRUE(MediaTest::Run(ff + "-i lossless-held.mkv -map 0:v -map 0:a -c copy lossless-held.mp4"));
    ASSERT_NO_FATAL_FAILURE(MakeEdgeCueSources(ff, s_folder->Dir()));
    // Many cues: 20000 of 10 ms, one after the other, as QuickTime text in
    // an MP4 beside 200 s of pictures; copied whole, and from a cut, where
    // the copy plans every cue and checks each against the file.
    std::vector<int64_t> many;
    for (int64_t ms = 0; ms < 200000; ms += 10)
        many.push_back(ms);
    WriteSrt(Path("edge-many.srt"), many, 10);
    ASSERT_TRUE(MediaTest::Run(ff + "-f lavfi -i testsrc2=size=64x64:rate=25:duration=200 -f lavfi -i "
                                    "sine=sample_rate=16000:duration=200 -i edge-many.srt -map 0 -map 1 -map 2 -c:v "
                                    "libx264 -preset ultrafast -g 50 -pix_fmt yuv420p -c:a aac -c:s mov_text "
                                    "edge-many.mp4"));
    struct Row
    {
        const char* source;
        const char* fault; // the copy's fault through the test door, "" none
        const char* muxer;
        const char* ext;
        int inMs;
        int outMs;
        // The failure the job ends with, its figures as they stand ("" it finishes).
        const char* failure;
    };
    const Row rows[] = {
        {"lossless-held.mkv", "", "matroska", ".mkv", 0, -1, ""},
        {"lossless-held.mkv", "", "mp4", ".mp4", 0, -1, ""},
        {"lossless-held.mkv", "", "mov", ".mov", 0, -1, ""},
        {"lossless-held.mkv", "", "mpegts", ".m2ts", 0, -1, ""},
        {"lossless-held.mkv", "", "mpegts", ".m2ts", 400, 1200, ""},
        {"lossless-held.mkv", "", "matroska", ".mkv", 400, 1200, ""},
        {"lossless-held.mp4", "", "mp4", ".mp4", 0, -1, ""},
        {"lossless-held.mkv", "drop-track:1", "matroska", ".mkv", 0, -1,
         "failure:OutputShort; file=%1; missing=Track; track=2; stream=audio; codec=aac"},
        {"lossless-held.mkv", "drop-track:3", "matroska", ".mkv", 400, 1200,
         "failure:OutputShort; file=%1; missing=Track; track=4; stream=subtitle; codec=subrip"},
        {"lossless-held.mkv", "drop-track:2", "mp4", ".mp4", 0, -1,
         "failure:OutputShort; file=%1; missing=Track; track=3; stream=audio; codec=aac"},
        {"lossless-held.mkv", "drop-track:2", "mpegts", ".m2ts", 0, -1,
         "failure:OutputShort; file=%1; missing=Track; track=3; stream=audio; codec=aac"},
        {"lossless-held.mp4", "drop-track:2", "mp4", ".mp4", 0, -1,
         "failure:OutputShort; file=%1; missing=Track; track=3; stream=audio; codec=aac"},
        {"lossless-held.mkv", "extra-track", "matroska", ".mkv", 0, -1,
         "failure:OutputLong; file=%1; extra=Track; track=5; stream=audio; codec=aac"},
        {"lossless-held.mkv", "extra-track", "mpegts", ".m2ts", 0, -1,
         "failure:OutputLong; file=%1; extra=Track; track=4; stream=audio; codec=aac"},
        // Subtitles at the edges: a cue before the first picture, cues
        // running on 20 s past the pictures, a cue 25 hours in, and a range
        // whose start a cue is on screen at.
        {"edge-early.mkv", "", "matroska", ".mkv", 0, -1, ""},
        {"edge-running.mkv", "", "matroska", ".mkv", 0, -1, ""},
        {"edge-far.mkv", "", "matroska", ".mkv", 0, -1, ""},
        {"edge-running.mkv", "", "matroska", ".mkv", 2800, 6000, ""},
        {"edge-many.mp4", "", "mp4", ".mp4", 0, -1, ""},
        {"edge-many.mp4", "", "mp4", ".mp4", 1000, -1, ""},
    };
    int n = 0;
    for (const Row& row : rows) {
        const std::string out = Path("lossless-held-out-" + std::to_string(n++) + row.ext);
        SCOPED_TRACE(std::string(row.source) + ", " + (*row.fault ? row.fault : "no fault") + " into " + row.muxer +
                     " from " + std::to_string(row.inMs) + " ms (" + out + ")");
        Job job;
        job.muxer = row.muxer;
        job.ext = row.ext;
        if (*row.fault) {
            ASSERT_EQ(setenv("FABLECUT_TEST_LOSSLESS_FAULT", row.fault, 1), 0);
        }
        const Outcome o = Run(Timeline({{row.source, row.inMs, row.outMs}}), out, job);
        unsetenv("FABLECUT_TEST_LOSSLESS_FAULT");
        if (!FaultRunEndedAsTheRowSays(o, row.failure, out))
            continue;
        // The ffmpeg program's stream copy of every stream the container holds.
        const std::string copy = Path("lossless-held-ffcopy-" + std::to_string(n) + row.ext);
        // Matroska holds every source's subtitles, an MP4 an MP4's.
        const bool subtitles = std::string(row.muxer) == "matroska" ||
                               std::string(row.source).substr(std::string(row.source).size() - 4) == row.ext;
        ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -i '" + Path(row.source) + "' -map 0:v -map 0:a " +
                                   (subtitles ? "-map 0:s? " : "") + "-c copy -f " + row.muxer + " '" + copy + "'"));
        EXPECT_EQ(StreamKinds(out), StreamKinds(copy));
        // A whole copy holds every cue the stream copy holds, where it
        // holds it; GStreamer reads them all.
        if (subtitles && row.inMs == 0 && row.outMs == -1) {
            const std::vector<long> cues = CueTimes(copy);
            EXPECT_EQ(CueTimes(out), cues);
            EXPECT_EQ(GstCues(out), static_cast<long>(cues.size()));
        }
        std::string why;
        EXPECT_TRUE(MediaTest::GstPlays(out, &why)) << why;
    }
}

} // namespace

} // namespace LosslessJobTest
