// What every copy kind keeps of each stream: languages, titles, flags,
// subtitles, fonts, Opus's pre-skip, raw streams and ranges, a camera's data
// tracks, a later clip's second sound track, and what the task's row names
// as left out before the job starts.

#include "LosslessJobFixture.h"
#include "../../../VlcRead.h"

namespace LosslessJobTest {

// What the task's row says before the job starts of `source` copied by `kind`
// into `muxer`, `named` with %1 for the clip's path ("" nothing); then the
// job's copy, whose sound starts `soundLate` s after its pictures.
void LosslessJob::CheckLateStart(Moorland::IAVManager* manager, const char* clip, const char* muxer, const char* ext,
                                 CopyKind kind, const std::string& out, const char* named, double soundLate)
{
    const std::string copied = kind == CopyKind::Lossless ? Timeline({{clip, 0, -1}}) : Path(clip);
    {
        std::string source = copied;
        IProfile* profile = CreateProfile();
        profile->GetFileProfile()->SetMuxerName(muxer);
        profile->GetFileProfile()->SetFileExt(ext);
        profile->GetFileProfile()->SetRemux(1);
        if (kind == CopyKind::MultiStream) {
            profile->GetParams()->SetInt("MultiStream", 1);
            source += "?movieid=0&vstreamid=0&compress=1&astreamid=1&compress=1";
        } else {
            profile->GetParams()->SetInt("remux", kind == CopyKind::Remux ? 1 : 3);
        }
        const LosslessCheck check(manager, QString::fromStdString(source), QString::fromStdString(out), profile);
        const LosslessCheckResult checked = check.Run();
        EXPECT_TRUE(checked.checked && checked.ok) << checked.failure;
        const QString words = QString::fromUtf8(named);
        EXPECT_EQ(LosslessVerdictWords(checked.verdict).toStdString(),
                  (words.isEmpty() ? words : words.arg(QString::fromStdString(Path(clip)))).toStdString());
    }
    Job job;
    job.muxer = muxer;
    job.ext = ext;
    job.kind = kind;
    job.videoIndex = 0;
    job.audioIndex = 1;
    const Outcome o = Run(copied, out, job);
    ASSERT_EQ(o.state, 5) << o.error;
    // Where each stream of the copy starts, as a player reads it.
    const double video = std::atof(Probe(out, "-select_streams v:0 -show_entries stream=start_time").c_str());
    const double audio = std::atof(Probe(out, "-select_streams a:0 -show_entries stream=start_time").c_str());
    EXPECT_NEAR(audio - video, soundLate, 0.03);
}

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

// Whether the job ended as its row says: a row with a refusal failed naming
// it (and is judged no further); any other finished.
bool EndedAsTheRowSays(const Outcome& o, const char* refusal)
{
    if (*refusal) {
        EXPECT_EQ(o.state, 4);
        EXPECT_NE(o.error.find(std::string("failure:") + refusal), std::string::npos) << o.error;
        return false;
    }
    if (o.state != 5) {
        ADD_FAILURE() << "state " << o.state << ": " << o.error;
        return false;
    }
    return true;
}

// Whether the check before the job judged as its row says: a row with a
// refusal refused naming it; any other passed, its words then to compare.
bool CheckedAsTheRowSays(const LosslessCheckResult& checked, const char* refusal)
{
    EXPECT_TRUE(checked.checked);
    if (*refusal) {
        EXPECT_FALSE(checked.ok);
        EXPECT_NE(checked.failure.find(std::string("failure:") + refusal), std::string::npos) << checked.failure;
        return false;
    }
    EXPECT_TRUE(checked.ok) << checked.failure;
    return checked.ok;
}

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

// A multi-stream copy keeps each stream's language and its default and
// forced flags as the ffmpeg program's stream copy into the same container
// does; a language the profile names for a stream comes first.
TEST_F(LosslessJob, MultiStreamKeepsLanguagesAndFlags)
{
    struct Row
    {
        const char* marks; // the ffmpeg program's options that mark the source's streams
        const char* muxer;
        const char* language; // the profile's for the sound
    };
    const Row rows[] = {
        {"-metadata:s:v:0 language=eng -metadata:s:a:0 language=ger -disposition:a:0 default+forced", "matroska", ""},
        {"-metadata:s:v:0 language=eng -metadata:s:a:0 language=ger -disposition:a:0 default+forced", "mp4", ""},
        {"-metadata:s:v:0 language=jpn -metadata:s:a:0 language=fre -disposition:v:0 0 -disposition:a:0 0", "matroska",
         ""},
        {"-metadata:s:a:0 language=ger -disposition:a:0 default", "matroska", "spa"},
        {"-metadata:s:a:0 language=ger -disposition:a:0 default", "mp4", "spa"},
    };
    const std::string facts = "-show_entries stream=index:stream_tags=language:stream_disposition=default,forced";
    int n = 0;
    for (const Row& row : rows) {
        const std::string name = "facts-" + std::to_string(n++);
        SCOPED_TRACE(std::string(row.marks) + " into " + row.muxer + (*row.language ? " as " : "") + row.language);
        const std::string source = Path(name + ".mkv");
        ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -i '" + Path("h264.mp4") + "' -t 2 -c copy " +
                                   row.marks + " '" + source + "'"));
        const std::string copy = Path(name + "-ffcopy." + row.muxer);
        ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -i '" + source + "' -c copy " +
                                   (*row.language ? std::string("-metadata:s:a:0 language=") + row.language : "") +
                                   " -f " + row.muxer + " '" + copy + "'"));
        Job job;
        job.muxer = row.muxer;
        job.kind = CopyKind::MultiStream;
        job.audioLanguage = row.language;
        const std::string out = Path(name + "-multi." + row.muxer);
        const Outcome o = Run(source, out, job);
        ASSERT_EQ(o.state, 5) << o.error;
        EXPECT_EQ(Probe(out, facts), Probe(copy, facts));
    }
}

// The fonts attached to a Matroska file for its styled subtitles (an
// mkvmerge file) go along into a Matroska output of every copy kind, with
// their file name, mime type and bytes, as the ffmpeg program's stream copy
// keeps them; MP4 holds none and the copy is made without them.
TEST_F(LosslessJob, AttachedFontsGoAlongWhereTheContainerHoldsThem)
{
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";
    if (!MediaTest::Run("command -v mkvmerge >/dev/null 2>&1") || access(font.c_str(), R_OK) != 0)
        GTEST_SKIP() << "mkvmerge or the DejaVu fonts are not installed";
    std::ofstream(Path("styled.ass"))
        << "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n[V4+ Styles]\n"
           "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
           "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
           "MarginL, MarginR, MarginV, Encoding\nStyle: Mono,DejaVu Sans Mono,20,&H00FFFFFF,&H000000FF,&H00000000,"
           "&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1\n\n[Events]\nFormat: Layer, Start, End, Style, Name, "
           "MarginL, MarginR, MarginV, Effect, Text\nDialogue: 0,0:00:00.50,0:00:02.00,Mono,,0,0,0,,One\n"
           "Dialogue: 0,0:00:03.00,0:00:04.00,Mono,,0,0,0,,Two\n";
    const std::string source = Path("styled.mkv");
    ASSERT_TRUE(MediaTest::Run("mkvmerge -q -o '" + source + "' '" + Path("h264.mp4") + "' '" + Path("styled.ass") +
                               "' --attachment-mime-type font/ttf --attach-file '" + font + "' >/dev/null"));
    const std::string copy = Path("styled-ffcopy.mkv");
    ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -i '" + source + "' -map 0 -c copy '" + copy + "'"));
    const std::string attached = "-select_streams t -show_entries stream=codec_type:stream_tags=filename,mimetype";
    const std::string expected = Probe(copy, attached);
    ASSERT_EQ(expected, "attachment\nDejaVuSansMono.ttf\nfont/ttf\n");
    struct Row
    {
        CopyKind kind;
        const char* muxer;
        bool keeps;
    };
    const Row rows[] = {
        {CopyKind::Lossless, "matroska", true},    {CopyKind::Remux, "matroska", true},
        {CopyKind::MultiStream, "matroska", true}, {CopyKind::Lossless, "mp4", false},
        {CopyKind::Remux, "mp4", false},           {CopyKind::MultiStream, "mp4", false},
    };
    int n = 0;
    for (const Row& row : rows) {
        const std::string out = Path("styled-" + std::to_string(n++) + "." + row.muxer);
        SCOPED_TRACE(out);
        Job job;
        job.muxer = row.muxer;
        job.kind = row.kind;
        const Outcome o = Run(source, out, job);
        ASSERT_EQ(o.state, 5) << o.error;
        EXPECT_EQ(Probe(out, attached), row.keeps ? expected : "");
        EXPECT_EQ(Probe(out, "-select_streams v:0 -count_packets -show_entries stream=nb_read_packets"),
                  Probe(copy, "-select_streams v:0 -count_packets -show_entries stream=nb_read_packets"));
        if (!row.keeps)
            continue;
        // The font's bytes, as the file holds them.
        const std::string dumped = Path("dumped.ttf");
        MediaTest::Run("rm -f '" + dumped + "'");
        MediaTest::Run("ffmpeg -nostdin -v quiet -dump_attachment:t:0 '" + dumped + "' -i '" + out + "' 2>/dev/null");
        EXPECT_TRUE(MediaTest::ReadBytes(dumped) == MediaTest::ReadBytes(font));
    }
}

// What a player reads of each stream of a file besides its packets: kind,
// codec, stated size, sample-entry tag, language, title, default and forced
// flags, turn and (when asked) timecode, one line a stream in the file's
// order.
std::vector<std::string> StreamFacts(const std::string& path, bool timecode)
{
    std::vector<std::string> streams;
    std::istringstream lines(
        Capture(std::string("ffprobe -v error -show_entries stream=index,codec_type,") +
                "codec_name,width,height,codec_tag_string:stream_tags=language,title" + (timecode ? ",timecode" : "") +
                ":stream_disposition=default,forced:stream_side_data=rotation -of compact '" + path + "' 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("stream|", 0) == 0)
            streams.push_back(line);
    }
    return streams;
}

// A file's chapters as players list them: each one's start and end to the
// millisecond and its title, one line a chapter.
std::string Chapters(const std::string& path)
{
    std::istringstream lines(Capture("ffprobe -v error -show_chapters -show_entries "
                                     "chapter=start_time,end_time:chapter_tags=title -of csv=p=0 '" +
                                     path + "' 2>/dev/null"));
    std::string listed;
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string start, end, title;
        std::getline(fields, start, ',');
        std::getline(fields, end, ',');
        std::getline(fields, title);
        listed += std::to_string(std::llround(std::atof(start.c_str()) * 1000)) + "-" +
                  std::to_string(std::llround(std::atof(end.c_str()) * 1000)) + " " + title + "\n";
    }
    return listed;
}

// Each stream's packets: their bytes, and their shown and decoding times
// in microseconds (INT64_MIN where a packet has none).
struct StreamPacketList
{
    std::string hash;
    std::vector<std::pair<int64_t, int64_t>> times;
    std::vector<std::string> flags;
};

// Asks for all streams at once: the ffmpeg tools take longer to start than
// to read these clips. A stream the hash of all of them leaves out (one the
// ffmpeg program can't copy beside the others) is hashed alone.
std::vector<StreamPacketList> StreamPackets(const std::string& path, size_t streams)
{
    std::vector<StreamPacketList> listed(streams);
    std::vector<bool> hashed(streams, false);
    // "<index>,<type>,MD5=<hash>" a stream.
    std::istringstream hashes(MediaTest::CaptureStreamHash("ffmpeg -nostdin -v error -i '" + path +
                                                           "' -map 0 -c copy -f streamhash -hash md5 - 2>/dev/null"));
    for (std::string line; std::getline(hashes, line);) {
        const size_t comma = line.find(',');
        const size_t index = static_cast<size_t>(std::atol(line.c_str()));
        if (comma == std::string::npos || comma == 0 || index >= streams)
            continue;
        listed[index].hash = "0" + line.substr(comma) + "\n";
        hashed[index] = true;
    }
    for (size_t i = 0; i < streams; ++i) {
        if (!hashed[i])
            listed[i].hash =
                MediaTest::CaptureStreamHash("ffmpeg -nostdin -v error -i '" + path + "' -map 0:" + std::to_string(i) +
                                             " -c copy -f streamhash -hash md5 - 2>/dev/null");
    }
    std::istringstream lines(
        Capture("ffprobe -v error -show_entries packet=stream_index,pts_time,dts_time,flags -of csv=p=0 '" + path +
                "' 2>/dev/null"));
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string index, pts, dts, flags;
        std::getline(fields, index, ',');
        std::getline(fields, pts, ',');
        std::getline(fields, dts, ',');
        std::getline(fields, flags, ',');
        auto us = [](const std::string& t) {
            return t.empty() || t == "N/A" ? INT64_MIN
                                           : static_cast<int64_t>(std::llround(std::atof(t.c_str()) * 1000000));
        };
        const size_t i = static_cast<size_t>(std::atol(index.c_str()));
        if (!index.empty() && i < streams) {
            listed[i].times.emplace_back(us(pts), us(dts));
            listed[i].flags.push_back(flags);
        }
    }
    return listed;
}

// Where two files' streams' packets differ: bytes, count, or a time by more
// than `tolerance` microseconds (the container's clock: 1 ms in Matroska,
// one 90 kHz tick and the printed times' rounding elsewhere); "" when they
// don't.
std::string PacketDifference(const std::vector<StreamPacketList>& got, const std::vector<StreamPacketList>& want,
                             int64_t tolerance)
{
    for (size_t s = 0; s < want.size(); ++s) {
        const std::string stream = "stream " + std::to_string(s) + ": ";
        if (s >= got.size())
            return stream + "missing";
        if (got[s].hash != want[s].hash)
            return stream + "bytes " + got[s].hash + " where the copy's are " + want[s].hash;
        if (got[s].times.size() != want[s].times.size())
            return stream + std::to_string(got[s].times.size()) + " packets where the copy has " +
                   std::to_string(want[s].times.size());
        auto apart = [tolerance](int64_t a, int64_t b) {
            return (a == INT64_MIN) != (b == INT64_MIN) || (a != INT64_MIN && std::llabs(a - b) > tolerance);
        };
        for (size_t p = 0; p < want[s].times.size(); ++p) {
            const auto& g = got[s].times[p];
            const auto& w = want[s].times[p];
            if (got[s].flags[p] != want[s].flags[p])
                return stream + "packet " + std::to_string(p) + " flagged " + got[s].flags[p] +
                       " where the copy's is " + want[s].flags[p];
            if (apart(g.first, w.first) || apart(g.second, w.second))
                return stream + "packet " + std::to_string(p) + " at " + std::to_string(g.first) + "/" +
                       std::to_string(g.second) + " us where the copy's is at " + std::to_string(w.first) + "/" +
                       std::to_string(w.second);
        }
    }
    return "";
}

// Where GStreamer's decoding of `path` differs from its decoding of `copy`:
// whether it finds the first picture and the first sound stream, the count
// of each one's buffers, or a buffer's time by more than a millisecond, both
// streams' times counted from the first picture's, so that sound moved
// against the pictures shows; "" when they agree. Every stream reaches a
// sink, and the reading ends at the file's end. (GStreamer's transport
// stream reader gives AAC in M2TS, a private stream there, no stream at all:
// it reads neither file's sound, alike.)
std::string GstDifference(const std::string& path, const std::string& copy)
{
    auto read = [](const std::string& file) {
        MediaTest::GstRequest request;
        request.path = file;
        request.branches = {{"video", "", false}, {"audio", "", false}};
        return MediaTest::GstRead(request);
    };
    const MediaTest::GstReading got = read(path), want = read(copy);
    if (!got.ok || !want.ok)
        return "GStreamer can't read " + (got.ok ? copy + ": " + want.error : path + ": " + got.error);
    const char* const kinds[] = {"picture", "sound"};
    auto origin = [](const MediaTest::GstReading& r) {
        return r.streams[0].times.empty() ? 0.0 : r.streams[0].times[0];
    };
    for (size_t s = 0; s < 2; ++s) {
        const MediaTest::GstStream& g = got.streams[s];
        const MediaTest::GstStream& w = want.streams[s];
        if (g.found != w.found)
            return std::string("GStreamer ") + (g.found ? "finds" : "finds no") + " " + kinds[s] +
                   " stream where in the copy it " + (w.found ? "finds one" : "finds none");
        if (g.times.size() != w.times.size())
            return std::to_string(g.times.size()) + " " + kinds[s] + " buffers where the copy has " +
                   std::to_string(w.times.size());
        for (size_t i = 0; i < g.times.size(); ++i) {
            const double at = g.times[i] - origin(got), copied = w.times[i] - origin(want);
            if (std::fabs(at - copied) > 0.001)
                return std::string(kinds[s]) + " buffer " + std::to_string(i) + " at " + std::to_string(at) +
                       " s where the copy's is at " + std::to_string(copied);
        }
    }
    return "";
}

// Every copy kind keeps what a player reads of each stream it copies as the
// ffmpeg program's stream copy into the same container keeps it (language,
// title, flags, the sample entry's form, a phone's turn), keeps a camera's
// data tracks where the container holds them, and the row of a lossless or
// a remux task names what its output leaves out before the job starts: only
// what the container can't hold, a file's remux keeping every other track
// as the window's remux of it does.
class CopiedStreamFacts : public LosslessJob, public ::testing::WithParamInterface<const char*>
{
};

TEST_P(CopiedStreamFacts, CopiesKeepEachStreamsFactsAndNameWhatTheyLeaveOut)
{
    const std::string ff = s_folder->FFmpeg();
    // Each source is made and copied by a test of its own.
    const std::string file = GetParam();
    if (file == "facts-phone.mov") {
        // A phone's HEVC clip in QuickTime: "hvc1", a quarter turn, a timecode
        // track and a camera's telemetry track.
        ASSERT_TRUE(MediaTest::Run(ff +
                                   "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                                   "sine=duration=2 -c:v libx265 -x265-params log-level=error:keyint=25 -tag:v hvc1 "
                                   "-pix_fmt yuv420p -c:a aac -timecode 01:00:00:00 facts-phone-0.mov"));
        ASSERT_TRUE(MediaTest::Run("head -c 3000 /dev/urandom > '" + Path("facts-telemetry.bin") + "'"));
        ASSERT_TRUE(MediaTest::Run(ff + "-i facts-phone-0.mov -f data -i facts-telemetry.bin -map 0 -map 1 -c copy "
                                        "-tag:d:1 gpmd facts-phone.mov"));
        ASSERT_TRUE(MediaTest::TurnMp4(Path("facts-phone.mov"), 90));
    }
    if (file == "facts-recorder.mkv") {
        // A recorder's Matroska: three sound tracks with languages, titles and
        // one default, a default subtitle track of lines and a forced styled one.
        ASSERT_TRUE(MediaTest::Run(
            "printf '1\\n00:00:00,100 --> 00:00:00,900\\nOne\\n\\n2\\n00:00:01,000 --> 00:00:01,500\\nTwo\\n' > '" +
            Path("facts-lines.srt") + "'"));
        ASSERT_TRUE(MediaTest::Run(ff + "-i facts-lines.srt facts-lines.ass"));
        ASSERT_TRUE(MediaTest::Run(
            ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i sine=f=440:duration=2 "
                 "-f lavfi -i sine=f=660:duration=2 -f lavfi -i sine=f=880:duration=2 -i facts-lines.srt "
                 "-i facts-lines.ass -map 0 -map 1 -map 2 -map 3 -map 4 -map 5 -c:v libx264 -preset ultrafast -g 25 "
                 "-pix_fmt yuv420p -c:a aac -c:s:0 srt -c:s:1 ass "
                 "-metadata:s:a:0 language=eng -metadata:s:a:0 title=Desktop "
                 "-metadata:s:a:1 language=deu -metadata:s:a:1 title=Commentary "
                 "-metadata:s:a:2 language=jpn -metadata:s:a:2 title=Music "
                 "-metadata:s:s:0 language=eng -metadata:s:s:0 title=Lines "
                 "-metadata:s:s:1 language=fra -metadata:s:s:1 title=Styled "
                 "-disposition:a:0 default -disposition:a:1 0 -disposition:a:2 0 -disposition:s:0 default "
                 "-disposition:s:1 forced facts-recorder.mkv"));
    }
    if (file == "facts-camera.mp4") {
        // A camera's MP4 with a timecode track.
        ASSERT_TRUE(MediaTest::Run(ff +
                                   "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                                   "sine=duration=2 -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac "
                                   "-timecode 10:00:00:00 facts-camera.mp4"));
    }
    if (file == "facts-chapters.mov") {
        // A QuickTime movie whose three chapters are a text track, with a
        // timecode track and English sound.
        ASSERT_TRUE(
            MediaTest::Run("printf ';FFMETADATA1\\n[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=0\\nEND=700\\ntitle=One\\n"
                           "[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=700\\nEND=1400\\ntitle=Two\\n[CHAPTER]\\n"
                           "TIMEBASE=1/1000\\nSTART=1400\\nEND=2000\\ntitle=Three\\n' > '" +
                           Path("facts-chapters.txt") + "'"));
        ASSERT_TRUE(MediaTest::Run(ff +
                                   "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                                   "sine=duration=2 -i facts-chapters.txt -map 0 -map 1 -map_chapters 2 -c:v libx264 "
                                   "-preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -metadata:s:a:0 language=eng "
                                   "-timecode 01:00:00:00 facts-chapters.mov"));
        // A Matroska file of the same, its chapters Matroska's own.
        ASSERT_TRUE(MediaTest::Run(ff + "-i facts-chapters.mov -map 0:v -map 0:a -c copy facts-chapters.mkv"));
        // The same movie as a writer leaves it that lists its chapters only
        // in the movie's own list and points no track at its chapter text
        // track: the reader takes that track for English subtitles.
        ASSERT_TRUE(MediaTest::Run("cp '" + Path("facts-chapters.mov") + "' '" + Path("facts-unmarked.mov") + "'") &&
                    MediaTest::UnreferenceChapterTrack(Path("facts-unmarked.mov")));
        ASSERT_EQ(
            Capture("ffprobe -v error -show_entries stream=codec_type,codec_name:stream_tags=language -of csv=p=0 "
                    "'" +
                    Path("facts-unmarked.mov") + "'"),
            "h264,video\naac,audio,eng\nmov_text,subtitle,eng\nunknown,data,eng\n");
        ASSERT_EQ(Chapters(Path("facts-unmarked.mov")), Chapters(Path("facts-chapters.mov")));
    }
    if (file == "facts-48k.mov") {
        // A camera's QuickTime movie at 30 pictures a second with 48 kHz
        // sound, whose frames of 21.33 ms fall between the milliseconds.
        ASSERT_TRUE(MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=30:duration=4 -f lavfi -i "
                                        "sine=sample_rate=48000:duration=4 -c:v libx264 -preset ultrafast -g 30 -bf 2 "
                                        "-pix_fmt yuv420p -c:a aac facts-48k.mov"));
    }
    if (file == "facts-concat.mkv") {
        // The ffmpeg program's concatenation of three 6 s MP4 clips into
        // Matroska: each join repeats a sound time (6016 and 6016 ms), and the
        // joined clip's priming frame crowds the frames after it.
        ASSERT_TRUE(MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=6 -f lavfi -i "
                                        "sine=sample_rate=48000:duration=6 -c:v libx264 -preset ultrafast -g 50 -bf 2 "
                                        "-pix_fmt yuv420p -c:a aac facts-six.mp4"));
        ASSERT_TRUE(MediaTest::Run("cd '" + s_folder->Dir() +
                                   "' && printf \"file 'facts-six.mp4'\\n%.0s\" 1 2 3 > facts-three.txt && " + ff +
                                   "-f concat -safe 0 -i facts-three.txt -c copy facts-concat.mkv"));
        ASSERT_EQ(Capture("ffprobe -v error -select_streams a -show_entries packet=pts -of csv=p=0 '" +
                          Path("facts-concat.mkv") + "' | uniq -d"),
                  "6016\n12016\n");
    }
    if (file == "facts-repeat.mkv") {
        // Matroska whose sound repeats a time (a join's seam, 1138 and 1138 ms)
        // and runs on from there; and MP4 of the same packets at 44.1 kHz.
        ASSERT_TRUE(MediaTest::Run(ff +
                                   "-f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -f lavfi -i "
                                   "sine=duration=4 -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac "
                                   "facts-plain.mp4"));
        ASSERT_TRUE(MediaTest::Run(ff + "-i facts-plain.mp4 -c copy -bsf:a \"setts=ts=if(gte(N\\,50)\\,TS-23\\,TS)\" "
                                        "facts-repeat.mkv"));
        ASSERT_EQ(Capture("ffprobe -v error -select_streams a -show_entries packet=pts -of csv=p=0 '" +
                          Path("facts-repeat.mkv") + "' | sed -n 50,51p"),
                  "1138\n1138\n");
    }

    struct Row
    {
        const char* source;
        CopyKind kind;
        const char* muxer;
        const char* ext;
        // What the copy keeps, as the ffmpeg program's -map arguments.
        const char* kept;
        // The multi-stream job's further sound and subtitle streams.
        std::vector<int> moreAudio;
        std::vector<int> subtitles;
        // The job refuses the output with this kind of failure ("" none).
        const char* refusal;
        // A lossless or a remux task's row names these, one a line.
        const char* named;
        // The lossless copy's clips: the file split into this many parts
        // of a second, named once in the row all the same.
        int parts = 1;
    };
    const Row rows[] = {
        {"facts-phone.mov",
         CopyKind::Remux,
         "mp4",
         ".mp4",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "The remux leaves out the data track timecode\n"
         "The remux leaves out the data track gpmd"},
        {"facts-phone.mov",
         CopyKind::Remux,
         "mov",
         ".mov",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "The remux leaves out the data track timecode\n"
         "The remux leaves out the data track gpmd"},
        {"facts-phone.mov",
         CopyKind::Remux,
         "matroska",
         ".mkv",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "MKV keeps the clip's turn only as a \"rotate\" tag, which other players don't read\n"
         "The remux leaves out the data track timecode\n"
         "The remux leaves out the data track gpmd"},
        {"facts-phone.mov", CopyKind::MultiStream, "mp4", ".mp4", "-map 0:v -map 0:a -map 0:d:1", {}, {}, "", ""},
        {"facts-phone.mov", CopyKind::MultiStream, "mov", ".mov", "-map 0:v -map 0:a -map 0:d:1", {}, {}, "", ""},
        {"facts-phone.mov",
         CopyKind::MultiStream,
         "matroska",
         ".mkv",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "MKV keeps the clip's turn only as a \"rotate\" tag, which other players don't read\n"
         "MKV can't hold the data track timecode: it is left out\n"
         "MKV can't hold the data track gpmd: it is left out"},
        {"facts-phone.mov", CopyKind::Lossless, "mp4", ".mp4", "-map 0:v -map 0:a -map 0:d:1", {}, {}, "", ""},
        {"facts-phone.mov", CopyKind::Lossless, "mov", ".mov", "-map 0:v -map 0:a -map 0:d:1", {}, {}, "", ""},
        {"facts-phone.mov",
         CopyKind::Lossless,
         "matroska",
         ".mkv",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "MKV keeps the clip's turn only as a \"rotate\" tag, which other players don't read\n"
         "MKV can't hold the data track timecode: it is left out\n"
         "MKV can't hold the data track gpmd: it is left out"},
        // A file's remux keeps every track its container holds, as the
        // window's remux of the same file does, and names only the rest.
        {"facts-recorder.mkv",
         CopyKind::Remux,
         "mp4",
         ".mp4",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "MP4 can't hold the SRT (English) subtitles: they are left out\n"
         "MP4 can't hold the ASS (French) subtitles: they are left out"},
        {"facts-recorder.mkv",
         CopyKind::Remux,
         "mov",
         ".mov",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "QuickTime can't hold the SRT (English) subtitles: they are left out\n"
         "QuickTime can't hold the ASS (French) subtitles: they are left out"},
        {"facts-recorder.mkv", CopyKind::Remux, "matroska", ".mkv", "-map 0", {}, {}, "", ""},
        {"facts-recorder.mkv",
         CopyKind::MultiStream,
         "mp4",
         ".mp4",
         "-map 0:v -map 0:a",
         {2, 3},
         {},
         "",
         "MP4 can't hold the SRT (English) subtitles: they are left out\n"
         "MP4 can't hold the ASS (French) subtitles: they are left out"},
        {"facts-recorder.mkv", CopyKind::MultiStream, "matroska", ".mkv", "-map 0", {2, 3}, {4, 5}, "", ""},
        {"facts-recorder.mkv",
         CopyKind::Lossless,
         "mp4",
         ".mp4",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "MP4 can't hold the SRT (English) subtitles: they are left out\n"
         "MP4 can't hold the ASS (French) subtitles: they are left out"},
        {"facts-recorder.mkv", CopyKind::Lossless, "matroska", ".mkv", "-map 0", {}, {}, "", ""},
        {"facts-camera.mp4",
         CopyKind::Remux,
         "mov",
         ".mov",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "The remux leaves out the data track timecode"},
        {"facts-camera.mp4", CopyKind::MultiStream, "mov", ".mov", "-map 0:v -map 0:a", {}, {}, "", ""},
        {"facts-camera.mp4", CopyKind::Lossless, "mov", ".mov", "-map 0:v -map 0:a", {}, {}, "", ""},
        {"facts-camera.mp4",
         CopyKind::Lossless,
         "matroska",
         ".mkv",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "MKV can't hold the data track timecode: it is left out"},
        // A chapter track is the chapters: kept with them, or named as them;
        // the multi-stream copy keeps them and the timecode as the lossless
        // copy does.
        {"facts-chapters.mov", CopyKind::MultiStream, "mov", ".mov", "-map 0:v -map 0:a", {}, {}, "", ""},
        {"facts-chapters.mov", CopyKind::MultiStream, "mp4", ".mp4", "-map 0:v -map 0:a", {}, {}, "", ""},
        {"facts-chapters.mov",
         CopyKind::MultiStream,
         "matroska",
         ".mkv",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "MKV can't hold the data track timecode: it is left out"},
        {"facts-chapters.mkv", CopyKind::MultiStream, "matroska", ".mkv", "-map 0", {}, {}, "", ""},
        {"facts-chapters.mkv", CopyKind::MultiStream, "mov", ".mov", "-map 0", {}, {}, "", ""},
        {"facts-chapters.mov", CopyKind::Lossless, "mov", ".mov", "-map 0:v -map 0:a", {}, {}, "", ""},
        {"facts-chapters.mov", CopyKind::Lossless, "mp4", ".mp4", "-map 0:v -map 0:a", {}, {}, "", ""},
        {"facts-chapters.mov",
         CopyKind::Lossless,
         "matroska",
         ".mkv",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "MKV can't hold the data track timecode: it is left out"},
        {"facts-chapters.mov",
         CopyKind::Remux,
         "mov",
         ".mov",
         "-map 0:v -map 0:a -map_chapters -1",
         {},
         {},
         "",
         "The remux leaves out the data track timecode\n"
         "The remux leaves out the chapters"},
        {"facts-chapters.mov",
         CopyKind::Lossless,
         "matroska",
         ".mkv",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "MKV can't hold the data track timecode: it is left out",
         2},
        {"facts-phone.mov",
         CopyKind::Lossless,
         "matroska",
         ".mkv",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "MKV keeps the clip's turn only as a \"rotate\" tag, which other players don't read\n"
         "MKV can't hold the data track timecode: it is left out\n"
         "MKV can't hold the data track gpmd: it is left out",
         2},
        // A chapter text track the reader doesn't take for one is subtitles:
        // kept as such where the container holds them, the chapters beside
        // it, and never named as a data track.
        {"facts-unmarked.mov", CopyKind::Lossless, "mov", ".mov", "-map 0:v -map 0:a -map 0:s", {}, {}, "", ""},
        {"facts-unmarked.mov", CopyKind::Lossless, "mp4", ".mp4", "-map 0:v -map 0:a -map 0:s", {}, {}, "", ""},
        {"facts-unmarked.mov", CopyKind::MultiStream, "mov", ".mov", "-map 0:v -map 0:a -map 0:s", {}, {2}, "", ""},
        {"facts-unmarked.mov", CopyKind::MultiStream, "mp4", ".mp4", "-map 0:v -map 0:a -map 0:s", {}, {2}, "", ""},
        {"facts-unmarked.mov",
         CopyKind::Remux,
         "mov",
         ".mov",
         "-map 0:v -map 0:a -map 0:s -map_chapters -1",
         {},
         {},
         "",
         "The remux leaves out the data track timecode\n"
         "The remux leaves out the chapters"},
        {"facts-unmarked.mov",
         CopyKind::Lossless,
         "matroska",
         ".mkv",
         "-map 0:v -map 0:a",
         {},
         {},
         "",
         "MKV can't hold the MP4 text (English) subtitles: they are left out\n"
         "MKV can't hold the data track timecode: it is left out"},
        // Sound times that repeat stay as the source has them.
        {"facts-repeat.mkv", CopyKind::Lossless, "matroska", ".mkv", "-map 0", {}, {}, "", ""},
        {"facts-repeat.mkv", CopyKind::Remux, "matroska", ".mkv", "-map 0", {}, {}, "", ""},
        {"facts-repeat.mkv", CopyKind::MultiStream, "matroska", ".mkv", "-map 0", {}, {}, "", ""},
        // So do those of a concatenation, in every container.
        {"facts-concat.mkv", CopyKind::Lossless, "matroska", ".mkv", "-map 0 -disposition:a:0 default", {}, {}, "", ""},
        {"facts-concat.mkv", CopyKind::Remux, "matroska", ".mkv", "-map 0", {}, {}, "", ""},
        {"facts-concat.mkv", CopyKind::MultiStream, "matroska", ".mkv", "-map 0", {}, {}, "", ""},
        {"facts-concat.mkv", CopyKind::Lossless, "mp4", ".mp4", "-map 0", {}, {}, "", ""},
        {"facts-concat.mkv", CopyKind::Remux, "mpegts", ".m2ts", "-map 0", {}, {}, "", ""},
        {"facts-concat.mkv", CopyKind::MultiStream, "mov", ".mov", "-map 0", {}, {}, "", ""},
        // Sound from MP4 and QuickTime into a transport stream keeps the
        // times the stream copy gives it, to the tick.
        {"facts-plain.mp4", CopyKind::Lossless, "mpegts", ".m2ts", "-map 0", {}, {}, "", ""},
        {"facts-plain.mp4", CopyKind::Remux, "mpegts", ".m2ts", "-map 0", {}, {}, "", ""},
        {"facts-plain.mp4", CopyKind::MultiStream, "mpegts", ".m2ts", "-map 0", {}, {}, "", ""},
        {"facts-48k.mov", CopyKind::Lossless, "mpegts", ".m2ts", "-map 0", {}, {}, "", ""},
        {"facts-48k.mov", CopyKind::Remux, "mpegts", ".m2ts", "-map 0", {}, {}, "", ""},
        {"facts-48k.mov", CopyKind::MultiStream, "mpegts", ".m2ts", "-map 0", {}, {}, "", ""},
        {"facts-48k.mov", CopyKind::Lossless, "mp4", ".mp4", "-map 0", {}, {}, "", ""},
        {"facts-48k.mov", CopyKind::Remux, "mov", ".mov", "-map 0", {}, {}, "", ""},
        {"facts-48k.mov", CopyKind::MultiStream, "matroska", ".mkv", "-map 0", {}, {}, "", ""},
    };
    struct Release
    {
        void operator()(Moorland::IAVManager* p) const { p->Release(); }
    };
    const std::unique_ptr<Moorland::IAVManager, Release> manager(CreateAVManager("/tmp/", nullptr));
    ASSERT_NE(manager, nullptr);
    // The ffmpeg program's stream copies, each made and read once for the
    // rows that ask for the same one: its facts and its streams' packets.
    struct Reference
    {
        std::string path;
        std::vector<std::string> facts;
        std::string chapters;
        std::vector<StreamPacketList> packets;
    };
    std::map<std::string, Reference> references;
    int n = 0;
    for (const Row& row : rows) {
        // The MP4 the repeated times are made from is copied with them; the
        // Matroska with chapters is made of the QuickTime movie.
        const std::string madeBy = std::string(row.source) == "facts-plain.mp4"      ? "facts-repeat.mkv"
                                   : std::string(row.source) == "facts-chapters.mkv" ? "facts-chapters.mov"
                                   : std::string(row.source) == "facts-unmarked.mov" ? "facts-chapters.mov"
                                                                                     : row.source;
        if (file != madeBy)
            continue;
        const std::string out = Path("facts-out-" + std::to_string(n++) + row.ext);
        SCOPED_TRACE(std::string(row.source) + " into " + row.muxer + " by " +
                     (row.kind == CopyKind::Remux         ? "the remux"
                      : row.kind == CopyKind::MultiStream ? "the multi-stream copy"
                                                          : "the lossless copy") +
                     " (" + out + ")");
        Job job;
        job.muxer = row.muxer;
        job.ext = row.ext;
        job.kind = row.kind;
        job.moreAudio = row.moreAudio;
        job.subtitles = row.subtitles;
        std::string source = Path(row.source);
        if (row.kind == CopyKind::Lossless && row.parts > 1) {
            std::vector<std::tuple<std::string, int, int>> parts;
            for (int p = 0; p < row.parts; ++p)
                parts.emplace_back(row.source, p * 1000, p + 1 == row.parts ? -1 : (p + 1) * 1000);
            source = Timeline(parts);
        } else if (row.kind == CopyKind::Lossless) {
            source = Timeline({{row.source, 0, -1}});
        }
        {
            // What the task's row says before its job starts, or why it
            // refuses to start it.
            IProfile* profile = CreateProfile();
            profile->GetFileProfile()->SetMuxerName(row.muxer);
            profile->GetFileProfile()->SetFileExt(row.ext);
            profile->GetFileProfile()->SetRemux(1);
            std::string checked = source;
            if (row.kind == CopyKind::MultiStream) {
                profile->GetParams()->SetInt("MultiStream", 1);
                checked += "?movieid=0&vstreamid=0&compress=1&astreamid=1&compress=1";
                for (int a : row.moreAudio)
                    checked += "&astreamid=" + std::to_string(a) + "&compress=1";
                for (int t : row.subtitles)
                    checked += "&subtitleid=" + std::to_string(t) + "&compress=1";
            } else {
                profile->GetParams()->SetInt("remux", row.kind == CopyKind::Remux ? 1 : 3);
            }
            const LosslessCheck check(manager.get(), QString::fromStdString(checked), QString::fromStdString(out),
                                      profile);
            const LosslessCheckResult result = check.Run();
            if (CheckedAsTheRowSays(result, row.refusal)) {
                EXPECT_EQ(LosslessVerdictWords(result.verdict).toStdString(), row.named);
            }
        }
        const Outcome o = Run(source, out, job);
        // Every row is judged, whatever the rows before it gave.
        if (!EndedAsTheRowSays(o, row.refusal))
            continue;
        if (row.parts > 1)
            continue; // its packets are the parts' own, from each cut
        // The lossless and the multi-stream copy keep a clip's timecode,
        // moved on to where the clip starts; the remux keeps none.
        const bool timecode = row.kind != CopyKind::Remux;
        const bool quickTime = std::string(row.muxer) == "mp4" || std::string(row.muxer) == "mov";
        const std::string copying = "-i '" + Path(row.source) + "' " + row.kept + " -c copy " +
                                    (!timecode && quickTime ? "-write_tmcd 0 " : "") + "-f " + row.muxer;
        const std::string key = copying + (timecode ? " with its timecode" : "");
        if (!references.count(key)) {
            const std::string copy = Path("facts-ffcopy-" + std::to_string(n) + row.ext);
            ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y " + copying + " '" + copy + "'"));
            Reference made;
            made.path = copy;
            made.facts = StreamFacts(copy, timecode);
            ASSERT_FALSE(made.facts.empty());
            made.chapters = Chapters(copy);
            made.packets = StreamPackets(copy, made.facts.size());
            references[key] = made;
        }
        const Reference& want = references[key];
        EXPECT_EQ(StreamFacts(out, timecode), want.facts);
        EXPECT_EQ(Chapters(out), want.chapters);
        const int64_t tolerance = std::string(row.muxer) == "matroska" ? 1000 : 12;
        EXPECT_EQ(PacketDifference(StreamPackets(out, want.facts.size()), want.packets, tolerance), "");
        if (std::string(row.muxer) == "mpegts") {
            EXPECT_EQ(GstDifference(out, want.path), "");
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Made, CopiedStreamFacts,
                         ::testing::Values("facts-phone.mov", "facts-recorder.mkv", "facts-camera.mp4",
                                           "facts-chapters.mov", "facts-repeat.mkv", "facts-48k.mov",
                                           "facts-concat.mkv"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = std::string(info.param).substr(6);
                             std::replace(name.begin(), name.end(), '.', '_');
                             return name;
                         });

// An AVI states no stream's start: a lossless copy into one of a clip whose
// sound (or pictures) start late plays them that much early, as the ffmpeg
// program's copy does, and the task's row says so before the job starts.
// Into Matroska the late start is kept and nothing is said; an AVI whose
// streams start together is copied into AVI without a word.
TEST_F(LosslessJob, ALateStartAnAviCantStateIsNamedBeforeTheCopy)
{
    const std::string made = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i "
                             "sine=r=48000 -t 4 -c:v mpeg4 -q:v 4 -g 25 -c:a libmp3lame -b:a 128k -shortest ";
    ASSERT_TRUE(MediaTest::Run("cd '" + s_folder->Dir() + "' && " + made + "late-together.avi && " +
                               "mencoder -really-quiet -ovc copy -oac copy -audio-delay 0.504 -o late-sound.avi "
                               "late-together.avi && mencoder -really-quiet -ovc copy -oac copy -audio-delay -1 -o "
                               "late-pictures.avi late-together.avi"));
    struct Release
    {
        void operator()(Moorland::IAVManager* p) const { p->Release(); }
    };
    const std::unique_ptr<Moorland::IAVManager, Release> manager(CreateAVManager("/tmp/", nullptr));
    ASSERT_NE(manager, nullptr);
    struct Row
    {
        const char* source;
        const char* muxer;
        const char* ext;
        // What the row says, with %1 for the clip's path; "" nothing.
        const char* named;
        // How much later the copy's sound starts than its pictures, in s.
        double soundLate;
    };
    const char* const soundEarly =
        "AVI can't state that the sound of the clip %1 starts 0.50 s after its pictures: it plays that much early";
    const char* const picturesEarly =
        "AVI can't state that the pictures of the clip %1 start 1.00 s after its sound: they show that much early";
    const Row rows[] = {
        {"late-sound.avi", "avi", ".avi", soundEarly, 0},
        {"late-pictures.avi", "avi", ".avi", picturesEarly, 0},
        {"late-sound.avi", "matroska", ".mkv", "", 0.504},
        {"late-together.avi", "avi", ".avi", "", 0},
    };
    // Each copy kind names it: the lossless copy of a timeline, the remux
    // and the multi-stream copy of the file.
    const CopyKind kinds[] = {CopyKind::Lossless, CopyKind::Remux, CopyKind::MultiStream};
    const char* const kindNames[] = {"lossless", "remux", "multi-stream"};
    int n = 0;
    for (size_t ki = 0; ki < std::size(kinds); ++ki) {
        for (const Row& row : rows) {
            const std::string out = Path("late-out-" + std::to_string(n++) + row.ext);
            SCOPED_TRACE(std::string(row.source) + " into " + row.muxer + " by the " + kindNames[ki] + " copy (" + out +
                         ")");
            CheckLateStart(manager.get(), row.source, row.muxer, row.ext, kinds[ki], out, row.named, row.soundLate);
        }
    }
}

// A phone's turn goes where the output's container keeps it, the same for
// every copy kind: a display matrix in MP4; in Matroska a "rotate" tag,
// which this program reads back and the task's row names, since other
// players don't (the remux and the multi-stream copy refused it before).
// A transport stream and an AVI keep none: the lossless copy plays the clip
// unturned and its row says so before the job starts (of an AVI it said
// nothing before), and the remux refuses the job before it starts. Each
// copy keeps the pictures' coded size. The clip's MP3 sound is primed
// before its first picture, so an AVI's writer moves every time on; the
// lossless copy's own check of the AVI counted a picture short for it.
TEST_F(LosslessJob, EveryCopyKindKeepsATurnWhereItsContainerDoes)
{
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() +
                               "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                               "sine=r=44100:duration=2 -c:v mpeg4 -q:v 4 -g 25 -c:a libmp3lame -b:a 128k "
                               "turned.mp4"));
    ASSERT_TRUE(MediaTest::TurnMp4(Path("turned.mp4"), 90));
    const std::string matrix = Probe(Path("turned.mp4"), "-select_streams v:0 -show_entries stream_side_data=rotation");
    ASSERT_FALSE(matrix.empty());
    struct Release
    {
        void operator()(Moorland::IAVManager* p) const { p->Release(); }
    };
    const std::unique_ptr<Moorland::IAVManager, Release> manager(CreateAVManager("/tmp/", nullptr));
    ASSERT_NE(manager, nullptr);
    // The turn this program reads back from a file, in degrees clockwise.
    auto turnRead = [&](const std::string& path) {
        Moorland::IAVImporter* importer = manager->CreateImporterByName("FFImporter");
        std::string turn;
        if (!importer)
            return std::string("no importer");
        if (importer->Open(path.c_str())) {
            const Moorland::MovieInfo* movie = importer->GetMovieInfoAt(0);
            for (uint32_t i = 0; movie && i < movie->metaDataCount; ++i) {
                if (movie->metaData[i].name && std::string(movie->metaData[i].name) == "rotate")
                    turn = movie->metaData[i].value ? movie->metaData[i].value : "";
            }
        }
        importer->Release();
        return turn;
    };
    const char* const asTag = "MKV keeps the clip's turn only as a \"rotate\" tag, which other players don't read";
    struct Row
    {
        CopyKind kind;
        const char* muxer;
        const char* ext;
        // The check and the job refuse the output thus ("" not).
        const char* refusal;
        // What the task's row says, %1 for the clip's path.
        const char* named;
        // Where the output keeps the turn: "matrix", "tag" or "" nowhere.
        const char* kept;
    };
    const Row rows[] = {
        {CopyKind::Lossless, "mp4", ".mp4", "", "", "matrix"},
        {CopyKind::Lossless, "matroska", ".mkv", "", asTag, "tag"},
        {CopyKind::Lossless, "mpegts", ".m2ts", "",
         "M2TS can't hold the turn of the clip %1 (90 degrees): it plays unturned", ""},
        {CopyKind::Lossless, "avi", ".avi", "",
         "AVI can't hold the turn of the clip %1 (90 degrees): it plays unturned", ""},
        {CopyKind::Remux, "mp4", ".mp4", "", "", "matrix"},
        {CopyKind::Remux, "matroska", ".mkv", "", asTag, "tag"},
        {CopyKind::Remux, "mpegts", ".m2ts", "TurnNotHeld", "", ""},
        {CopyKind::Remux, "avi", ".avi", "TurnNotHeld", "", ""},
        {CopyKind::MultiStream, "mp4", ".mp4", "", "", "matrix"},
        {CopyKind::MultiStream, "matroska", ".mkv", "", asTag, "tag"},
        {CopyKind::MultiStream, "avi", ".avi", "",
         "AVI can't hold the turn of the clip %1 (90 degrees): it plays unturned", ""},
    };
    const char* const kindNames[] = {"lossless", "remux", "multi-stream"};
    int n = 0;
    for (const Row& row : rows) {
        const std::string out = Path("turned-out-" + std::to_string(n++) + row.ext);
        SCOPED_TRACE(std::string("into ") + row.muxer + " by the " + kindNames[static_cast<int>(row.kind)] + " copy (" +
                     out + ")");
        const std::string copied =
            row.kind == CopyKind::Lossless ? Timeline({{"turned.mp4", 0, -1}}) : Path("turned.mp4");
        {
            std::string source = copied;
            IProfile* profile = CreateProfile();
            profile->GetFileProfile()->SetMuxerName(row.muxer);
            profile->GetFileProfile()->SetFileExt(row.ext);
            profile->GetFileProfile()->SetRemux(1);
            if (row.kind == CopyKind::MultiStream) {
                profile->GetParams()->SetInt("MultiStream", 1);
                source += "?movieid=0&vstreamid=0&compress=1&astreamid=1&compress=1";
            } else {
                profile->GetParams()->SetInt("remux", row.kind == CopyKind::Remux ? 1 : 3);
            }
            const LosslessCheck check(manager.get(), QString::fromStdString(source), QString::fromStdString(out),
                                      profile);
            const LosslessCheckResult checked = check.Run();
            if (CheckedAsTheRowSays(checked, row.refusal)) {
                const QString words = QString::fromUtf8(row.named);
                EXPECT_EQ(LosslessVerdictWords(checked.verdict).toStdString(),
                          (words.contains("%1") ? words.arg(QString::fromStdString(Path("turned.mp4"))) : words)
                              .toStdString());
            }
        }
        Job job;
        job.muxer = row.muxer;
        job.ext = row.ext;
        job.kind = row.kind;
        const Outcome o = Run(copied, out, job);
        if (!EndedAsTheRowSays(o, row.refusal))
            continue;
        const std::string kept = row.kept;
        // A transport stream's programs list its streams again.
        EXPECT_EQ(Probe(out, "-select_streams v:0 -show_entries stream=width,height").substr(0, 8), "320\n240\n");
        EXPECT_EQ(Probe(out, "-select_streams v:0 -show_entries stream_side_data=rotation"),
                  kept == "matrix" ? matrix : "");
        if (kept == "tag") {
            EXPECT_EQ(Probe(out, "-select_streams v:0 -show_entries stream_tags=rotate"), "90\n");
        }
        EXPECT_EQ(turnRead(out), kept.empty() ? "" : "90");
    }
}

// A lossless join keeps every clip's tracks: a later clip's second sound
// track, which the first clip has none for, gets a track of its own in the
// output, empty before that clip, with its language and title where the
// container holds them, and its packets as the clip's file has them. The
// row names nothing: nothing is left out.
TEST_F(LosslessJob, AJoinKeepsALaterClipsSecondSoundTrack)
{
    const std::string ff = s_folder->FFmpeg();
    // A phone's MP4, a camera's transport stream of the same pictures and
    // sound, and a Matroska with a German commentary beside its sound.
    ASSERT_TRUE(MediaTest::Run(ff + "-f lavfi -i testsrc2=size=320x240:rate=25:duration=2 -f lavfi -i "
                                    "sine=duration=2 -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac "
                                    "join-phone.mp4"));
    ASSERT_TRUE(MediaTest::Run(ff + "-i join-phone.mp4 -c copy join-camera.ts"));
    ASSERT_TRUE(MediaTest::Run(ff + "-i join-phone.mp4 -f lavfi -i sine=f=660:duration=2 -map 0:v -map 0:a -map 1 "
                                    "-c:v copy -c:a:0 copy -c:a:1 aac -metadata:s:a:1 language=deu "
                                    "-metadata:s:a:1 title=Commentary join-commentary.mkv"));
    struct Release
    {
        void operator()(Moorland::IAVManager* p) const { p->Release(); }
    };
    const std::unique_ptr<Moorland::IAVManager, Release> manager(CreateAVManager("/tmp/", nullptr));
    ASSERT_NE(manager, nullptr);
    const std::string commentary = Path("join-commentary.mkv");
    // The commentary's packets as the clip's file holds them.
    const std::string want = MediaTest::CaptureStreamHash("ffmpeg -nostdin -v error -i '" + commentary +
                                                          "' -map 0:a:1 -c copy -f streamhash -hash md5 - 2>/dev/null");
    ASSERT_FALSE(want.empty());
    struct Row
    {
        const char* muxer;
        const char* ext;
        bool title; // the container keeps a track's title
    };
    const Row rows[] = {{"mp4", ".mp4", false}, {"mpegts", ".m2ts", false}, {"matroska", ".mkv", true}};
    // Each stream's index and `entries`, one line a stream of the file (a
    // transport stream's programs list theirs again: listed once, by index).
    auto streams = [](const std::string& path, const std::string& select, const std::string& entries) {
        std::istringstream lines(Capture("ffprobe -v error " + select + " -show_entries stream=index," + entries +
                                         " -of compact '" + path + "' 2>/dev/null"));
        std::vector<std::string> listed;
        for (std::string line; std::getline(lines, line);) {
            if (line.rfind("stream|", 0) == 0 && std::find(listed.begin(), listed.end(), line) == listed.end())
                listed.push_back(line);
        }
        std::sort(listed.begin(), listed.end());
        std::string text;
        for (const std::string& line : listed)
            text += line + "\n";
        return text;
    };
    int n = 0;
    for (const Row& row : rows) {
        const std::string out = Path("join-out-" + std::to_string(n++) + row.ext);
        SCOPED_TRACE(std::string("join into ") + row.muxer + " (" + out + ")");
        const std::string timeline =
            Timeline({{"join-phone.mp4", 0, -1}, {"join-camera.ts", 0, -1}, {"join-commentary.mkv", 0, -1}});
        IProfile* profile = CreateProfile();
        profile->GetFileProfile()->SetMuxerName(row.muxer);
        profile->GetFileProfile()->SetFileExt(row.ext);
        profile->GetFileProfile()->SetRemux(1);
        profile->GetParams()->SetInt("remux", 3);
        const LosslessCheck check(manager.get(), QString::fromStdString(timeline), QString::fromStdString(out),
                                  profile);
        const LosslessCheckResult checked = check.Run();
        EXPECT_TRUE(checked.checked && checked.ok) << checked.failure;
        EXPECT_EQ(LosslessVerdictWords(checked.verdict).toStdString(), "");
        Job job;
        job.muxer = row.muxer;
        job.ext = row.ext;
        const Outcome o = Run(timeline, out, job);
        ASSERT_EQ(o.state, 5) << o.error;
        // Two sound tracks: the clips' sound, and the commentary.
        EXPECT_EQ(streams(out, "-select_streams a", "codec_name"),
                  "stream|index=1|codec_name=aac\nstream|index=2|codec_name=aac\n");
        EXPECT_EQ(Probe(out, "-select_streams a:1 -show_entries stream_tags=language"), "deu\n");
        if (row.title) {
            EXPECT_EQ(Probe(out, "-select_streams a:1 -show_entries stream_tags=title"), "Commentary\n");
        }
        // The commentary's packets, whole, from the third clip's start (4 s
        // after the pictures start) on: its stretch of the first two clips
        // is empty.
        const std::string got = MediaTest::CaptureStreamHash(
            "ffmpeg -nostdin -v error -i '" + out + "' -map 0:a:1 -c copy -f streamhash -hash md5 - 2>/dev/null");
        if (std::string(row.muxer) != "mpegts") {
            EXPECT_EQ(got, want);
        }
        const double video = std::atof(Probe(out, "-select_streams v:0 -show_entries stream=start_time").c_str());
        const double second = std::atof(Probe(out, "-select_streams a:1 -show_entries stream=start_time").c_str());
        EXPECT_NEAR(second - video, 4.0, 0.05);
        const std::string count = "-select_streams a:1 -count_packets";
        EXPECT_EQ(streams(out, count, "nb_read_packets"), streams(commentary, count, "nb_read_packets"));
        // GStreamer reads it to its end, the commentary among its streams.
        std::string why;
        EXPECT_TRUE(MediaTest::GstPlays(out, &why)) << why;
    }
}

// The times of a file's telemetry ("gpmd") packets in ms, counted from its
// first picture packet's, as written: "" where it holds none.
std::string TelemetryTimes(const std::string& path)
{
    std::istringstream streams(
        Capture("ffprobe -v error -show_entries stream=index,codec_tag_string -of csv=p=0 '" + path + "' 2>/dev/null"));
    std::string telemetry;
    for (std::string line; std::getline(streams, line);) {
        if (line.size() > 5 && line.compare(line.size() - 5, 5, ",gpmd") == 0)
            telemetry = line.substr(0, line.size() - 5);
    }
    const std::vector<PacketTimes> pictures = PacketList(path, "v:0");
    if (telemetry.empty() || pictures.empty())
        return "";
    std::istringstream times(Capture("ffprobe -v error -select_streams " + telemetry +
                                     " -show_entries packet=pts_time -of csv=p=0 '" + path + "' 2>/dev/null"));
    std::ostringstream text;
    for (std::string line; std::getline(times, line);) {
        if (!line.empty())
            text << std::lround((std::atof(line.c_str()) - pictures.front().pts) * 1000) << " ";
    }
    return text.str();
}

// The multi-stream copy ends by reading back what it wrote against its
// plan: every track it copies (kind, codec, language, title where the
// container keeps them), a camera's telemetry track where the container
// holds it, the source's chapters within its range and the pictures'
// timecode where the container writes a timecode track. Whole and trimmed
// copies into MOV, MP4 and MKV finish holding what the ffmpeg program's
// stream copy holds of the same, the telemetry's packets at its times; a
// muxer that drops or adds a track, a chapter or the timecode (through the
// worker's test door) fails the job naming it, and leaves no output.
TEST_F(LosslessJob, TheMultiStreamCopyHoldsWhatItPlannedOrFails)
{
    const std::string ff = s_folder->FFmpeg();
    // A camera's QuickTime movie: English and German sound (titled, though
    // its writer keeps no titles), three chapters in a text track and a
    // timecode track.
    ASSERT_TRUE(MediaTest::Run("printf ';FFMETADATA1\\n[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=0\\nEND=700\\ntitle=One\\n"
                               "[CHAPTER]\\nTIMEBASE=1/1000\\nSTART=700\\nEND=1400\\ntitle=Two\\n[CHAPTER]\\n"
                               "TIMEBASE=1/1000\\nSTART=1400\\nEND=2000\\ntitle=Three\\n' > '" +
                               Path("planned-chapters.txt") + "'"));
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
    ASSERT_TRUE(MediaTest::Run("head -c 5120 /dev/urandom > '" + Path("planned-telemetry.bin") + "'"));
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
        if (camera && quickTime) {
            EXPECT_EQ(TelemetryTimes(out), TelemetryTimes(copy));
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
            const std::string count = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                      "stream=nb_read_frames -of csv=p=0 '";
            EXPECT_EQ(Capture(count + out + "' 2>&1"), Capture(count + copy + "' 2>&1"));
        }
    }
}

// The kinds and codecs of a file's streams, in order.
std::string StreamKinds(const std::string& path)
{
    return Capture("ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0 '" + path +
                   "' 2>/dev/null");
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
    struct Row
    {
        const char* fault; // the muxer's fault through the test door, "" none
        const char* muxer;
        const char* ext;
        int32_t trimStartMs;
        int32_t trimLengthMs;
        // The failure the job ends with, its figures as they stand ("" it finishes).
        const char* failure;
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
        const Outcome o = Run(Path("remux-held.mkv"), out, job);
        unsetenv("FABLECUT_TEST_REMUX_FAULT");
        if (!FaultRunEndedAsTheRowSays(o, row.failure, out))
            continue;
        // The ffmpeg program's stream copy of every stream the container holds.
        const std::string copy = Path("remux-held-ffcopy-" + std::to_string(n) + row.ext);
        const bool quickTime = std::string(row.muxer) == "mov";
        ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -i '" + Path("remux-held.mkv") +
                                   "' -map 0:v -map 0:a " + (quickTime ? "" : "-map 0:s ") + "-c copy -f " + row.muxer +
                                   " '" + copy + "'"));
        EXPECT_EQ(StreamKinds(out), StreamKinds(copy));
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
        const std::string count = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                  "stream=width,nb_read_frames -of csv=p=0 '";
        EXPECT_EQ(Capture(count + out + "' 2>&1"), Capture(count + copy + "' 2>&1"));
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
        const bool subtitles = std::string(row.muxer) == "matroska";
        ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -i '" + Path(row.source) + "' -map 0:v -map 0:a " +
                                   (subtitles ? "-map 0:s " : "") + "-c copy -f " + row.muxer + " '" + copy + "'"));
        EXPECT_EQ(StreamKinds(out), StreamKinds(copy));
        std::string why;
        EXPECT_TRUE(MediaTest::GstPlays(out, &why)) << why;
    }
}

} // namespace

// MPEG-2 whose pictures' times are stamped in the order they are stored:
// VLC's transport stream (its writer reading the pictures from an AVI, with
// MP2 sound) and GStreamer's mpeg2enc through mpegtsmux. A remux and a
// multi-stream copy hold the pictures' packets the ffmpeg program's stream
// copy holds, byte for byte and in the same order, but each is shown at its
// own picture's time: the showing times rise one picture at a time, where
// the ffmpeg program's copy carries the stored-order stamps over and shows
// the B-pictures after the picture they come before. Trimmed, every
// picture but the leading ones of an open group (which refer to the group
// before the cut, as in the ffmpeg program's copy) decodes, in order.
TEST_F(LosslessJob, TheRemuxAndTheMultiStreamCopyShowPicturesStampedInStoredOrderAtTheirTimes)
{
    const std::string avi = Path("stamped-source.avi");
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() +
                               "-f lavfi -i testsrc2=size=320x240:rate=25:duration=6 -f lavfi -i sine=duration=6 "
                               "-c:v mpeg2video -g 15 -bf 2 -q:v 3 -c:a mp2 stamped-source.avi"));
    ASSERT_TRUE(MediaTest::VlcWriteTsWithSound(avi, Path("vlc-stamped.ts")));
    ASSERT_TRUE(MediaTest::Run("cd '" + s_folder->Dir() +
                               "' && gst-launch-1.0 -q videotestsrc num-buffers=150 pattern=ball ! "
                               "video/x-raw,format=I420,width=320,height=240,framerate=25/1 ! mpeg2enc format=3 "
                               "b-per-refframe=2 max-gop-size=12 min-gop-size=12 ! mpegvideoparse ! mpegtsmux ! "
                               "filesink location=mpeg2enc-stamped.ts > /dev/null"));
    struct Row
    {
        const char* source;
        bool sound;
        const char* muxer;
        const char* ext;
        int32_t trimStartMs;
    };
    const Row rows[] = {
        {"vlc-stamped.ts", true, "mpegts", ".ts", 0},       {"vlc-stamped.ts", true, "mpegts", ".ts", 1000},
        {"vlc-stamped.ts", true, "matroska", ".mkv", 0},    {"vlc-stamped.ts", true, "matroska", ".mkv", 1000},
        {"mpeg2enc-stamped.ts", false, "mpegts", ".ts", 0}, {"mpeg2enc-stamped.ts", false, "matroska", ".mkv", 0},

        {"mpeg2enc-stamped.ts", false, "mp4", ".mp4", 0},
    };
    const std::string shown = "ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 '";
    auto showing = [&](const std::string& path) {
        std::vector<long> times;
        std::istringstream lines(Capture(shown + path + "' 2>/dev/null"));
        for (std::string line; std::getline(lines, line);) {
            if (!line.empty() && line.find("N/A") == std::string::npos)
                times.push_back(std::lround(std::atof(line.c_str()) * 25));
        }
        return times;
    };
    // VLC's writer puts the streams in the order its reader gives them,
    // which may change from run to run.
    auto indexOf = [](const std::string& path, const char* kind) {
        return std::atoi(Capture("ffprobe -v error -select_streams " + std::string(kind) +
                                 ":0 -show_entries stream=index -of csv=p=0 '" + path + "' 2>/dev/null")
                             .c_str());
    };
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
            const std::vector<long> times = showing(out);
            ASSERT_FALSE(times.empty());
            size_t steady = 1;
            while (steady < times.size() && times[steady] == times[steady - 1] + 1)
                ++steady;
            EXPECT_EQ(steady, times.size())
                << "each picture shown at its time, one after the other; after picture " << steady << " at "
                << times[steady - 1] << " (in 1/25 s) comes " << (steady < times.size() ? times[steady] : -1);
            const size_t streams = row.sound ? 2 : 1;
            const std::vector<StreamPacketList> ours = StreamPackets(out, streams);
            ASSERT_EQ(ours.size(), streams);
            ASSERT_EQ(indexOf(out, "v"), 0);
            if (row.trimStartMs != 0) {
                // Only the leading pictures of the first (open) group are left undecoded.
                EXPECT_GE(times.size() + 2, ours[0].times.size()) << "pictures decoded of the packets copied";
                std::string why;
                EXPECT_TRUE(MediaTest::GstPlays(out, &why)) << why;
                continue;
            }
            const std::string copy = Path("stamped-ffcopy-" + std::to_string(n) + row.ext);
            ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -i '" + Path(row.source) +
                                       "' -map 0:v -map 0:a? -c copy -f " + row.muxer + " '" + copy + "'"));
            const std::vector<StreamPacketList> theirs = StreamPackets(copy, streams);
            ASSERT_EQ(theirs.size(), streams);
            EXPECT_EQ(ours[0].hash, theirs[0].hash) << "the pictures' packets, in their order";
            EXPECT_EQ(ours[0].times.size(), theirs[0].times.size());
            std::vector<long> stamped = showing(copy);
            EXPECT_NE(stamped, times) << "the ffmpeg program's copy shows them in stored order";
            std::sort(stamped.begin(), stamped.end());
            EXPECT_EQ(stamped, times) << "the same times, each on its own picture";
        }
    }
}

} // namespace LosslessJobTest
