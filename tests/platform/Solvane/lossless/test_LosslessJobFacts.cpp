// What every copy kind keeps of each stream besides its packets:
// languages, titles, flags, timecode, fonts, a camera's data tracks, and
// what the task's row names as left out before the job starts.

#include "LosslessJobFixture.h"

namespace LosslessJobTest {

namespace {

// A camcorder clip keeps its sound's language and its timecode, which then
// names the first picture written.
TEST_F(LosslessJob, LanguageAndTimecodeAreKept)
{
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-i h264.mp4 -c copy -timecode 10:00:00:00 "
                                                    "-metadata:s:a:0 language=jpn tc.mov"));
    const std::string out = Path("tc-out.mov");
    ASSERT_EQ(Run(Timeline({{"tc.mov", 1000, -1}}), out, Job{}).state, 5);
    EXPECT_EQ(Probe(out, "a:0", "stream_tags=language"), "jpn\n");
    // From the next key picture, two seconds in.
    EXPECT_NE(Probe(out, "", "stream_tags=timecode").find("10:00:02:00"), std::string::npos);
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
    const std::string facts = "stream=index:stream_tags=language:stream_disposition=default,forced";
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
        EXPECT_EQ(Probe(out, "", facts), Probe(copy, "", facts));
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
    const std::string attached = "stream=codec_type:stream_tags=filename,mimetype";
    const std::string expected = Probe(copy, "t", attached);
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
        EXPECT_EQ(Probe(out, "t", attached), row.keeps ? expected : "");
        EXPECT_EQ(Probe(out, MediaTest::FactsAsked{"v:0", true}, "stream=nb_read_packets"),
                  Probe(copy, MediaTest::FactsAsked{"v:0", true}, "stream=nb_read_packets"));
        if (!row.keeps)
            continue;
        // The font's bytes, as the file holds them.
        const std::string dumped = Path("dumped.ttf");
        MediaTest::Run("rm -f '" + dumped + "'");
        MediaTest::Run("ffmpeg -nostdin -v quiet -dump_attachment:t:0 '" + dumped + "' -i '" + out + "' 2>/dev/null");
        EXPECT_TRUE(MediaTest::ReadBytes(dumped) == MediaTest::ReadBytes(font));
    }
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

// One copy of a facts source: by which kind, into which container, what it
// keeps and what its row names.
struct CopyFactsRow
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

// The phone's, the recorder's and the camera's files, copied every way.
std::vector<CopyFactsRow> PhoneRecorderAndCameraRows()
{
    return {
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
    };
}

// Chapters, unmarked chapter text, and sound times that repeat or meet a
// transport stream.
std::vector<CopyFactsRow> ChapterAndSoundTimeRows()
{
    return {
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
}

// The packets of every sound stream of a file, in its order.
std::vector<MediaTest::FactValues> SoundPackets(const std::string& path)
{
    MediaTest::FactsAsked asked;
    asked.streams = "a";
    asked.packets = true;
    return MediaTest::ReadFacts(path, asked).packets;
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
protected:
    // Makes the source `file` with the ffmpeg program `ff`.
    void MakeSource(const std::string& ff, const std::string& file);
};

void CopiedStreamFacts::MakeSource(const std::string& ff, const std::string& file)
{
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
            MediaTest::StreamRows(Path("facts-unmarked.mov"), "", "stream=codec_type,codec_name:stream_tags=language"),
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
        std::vector<std::string> repeated;
        const std::vector<MediaTest::FactValues> sound = SoundPackets(Path("facts-concat.mkv"));
        for (size_t i = 1; i < sound.size(); ++i)
            if (sound[i].Get("pts") == sound[i - 1].Get("pts") &&
                (i < 2 || sound[i - 2].Get("pts") != sound[i].Get("pts")))
                repeated.push_back(sound[i].Get("pts"));
        ASSERT_EQ(repeated, (std::vector<std::string>{"6016", "12016"}));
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
        const std::vector<MediaTest::FactValues> sound = SoundPackets(Path("facts-repeat.mkv"));
        ASSERT_GE(sound.size(), 51u);
        EXPECT_EQ(sound[49].Get("pts"), "1138");
        EXPECT_EQ(sound[50].Get("pts"), "1138");
    }
}

TEST_P(CopiedStreamFacts, CopiesKeepEachStreamsFactsAndNameWhatTheyLeaveOut)
{
    const std::string ff = s_folder->FFmpeg();
    // Each source is made and copied by a test of its own.
    const std::string file = GetParam();
    ASSERT_NO_FATAL_FAILURE(MakeSource(ff, file));

    std::vector<CopyFactsRow> rows = PhoneRecorderAndCameraRows();
    const std::vector<CopyFactsRow> more = ChapterAndSoundTimeRows();
    rows.insert(rows.end(), more.begin(), more.end());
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
    for (const CopyFactsRow& row : rows) {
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

} // namespace

} // namespace LosslessJobTest
