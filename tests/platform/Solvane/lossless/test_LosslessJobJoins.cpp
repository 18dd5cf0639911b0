// Lossless joins of several clips into one file: ranges of one source and
// of two, playing on without a gap, and a later clip's further sound track.

#include "LosslessJobFixture.h"
#include "../../../FFReading.h"
#include "../../../worker/StreamSpans.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
}

namespace LosslessJobTest {

namespace {

// A sound track's names as a reading of its file finds them (FFmpeg's
// reader opened as ffprobe opens it).
struct SoundTrackRead
{
    std::string title;   // the "title" tag (Matroska's track name)
    std::string handler; // the "handler_name" tag (MP4's and QuickTime's)
};

std::vector<SoundTrackRead> SoundTracks(const std::string& path)
{
    std::string error;
    const MediaTest::OpenedInput in = MediaTest::OpenInput(path, "", &error);
    EXPECT_TRUE(in) << error;
    std::vector<SoundTrackRead> tracks;
    for (unsigned i = 0; in && i < in->nb_streams; ++i) {
        const AVStream* st = in->streams[i];
        if (st->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        auto tag = [st](const char* key) {
            const AVDictionaryEntry* e = av_dict_get(st->metadata, key, nullptr, AV_DICT_MATCH_CASE);
            return std::string(e ? e->value : "");
        };
        tracks.push_back({tag("title"), tag("handler_name")});
    }
    return tracks;
}

// Two ranges of one source play as one file: their pictures follow one
// another without a gap or a repeat, and the sound lasts as long. Ranges
// from key picture to key picture are copied whole; ranges cut inside
// groups are as long, with the pictures at the cuts encoded again.
TEST_F(LosslessJob, TwoClipsOfOneSourceMakeOneFileWithContinuousTimes)
{
    struct Case
    {
        const char* out;
        bool exact;
        int secondEndMs;
        int pictures;
    };
    const Case cases[] = {
        {"two.mp4", false, 6000, 100},      {"two.mkv", false, 6000, 100},      {"two.ts", false, 6000, 100},
        {"two-exact.mp4", true, 7000, 125}, {"two-exact.mkv", true, 7000, 125},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        const std::string out = Path(c.out);
        Job job;
        job.exact = c.exact;
        const Outcome o = Run(Timeline({{"h264.mp4", 0, 2000}, {"h264.mp4", 4000, c.secondEndMs}}), out, job);
        ASSERT_EQ(o.state, 5) << o.error;
        const std::vector<std::string> pictures = PictureHashes(out);
        const std::vector<std::string> source = PictureHashes(Path("h264.mp4"));
        std::vector<std::string> want = PicturesBetween(source, 0, 50);
        const std::vector<std::string> second = PicturesBetween(source, 100, static_cast<size_t>(c.pictures) + 50);
        want.insert(want.end(), second.begin(), second.end());
        ASSERT_EQ(pictures.size(), want.size());
        for (size_t i = 0; i < pictures.size() && !c.exact; ++i)
            EXPECT_EQ(pictures[i], want[i]) << "picture " << i;
        MediaTest::FactsAsked decoded;
        decoded.streams = "v:0";
        decoded.frames = true;
        double last = -1;
        int n = 0;
        for (const MediaTest::FactValues& frame : MediaTest::ReadFacts(out, decoded).frames) {
            if (frame.Get("pts_time") == "N/A")
                break;
            const double t = frame.Number("pts_time");
            if (last >= 0) {
                EXPECT_NEAR(t - last, 0.04, 0.002) << "picture " << n;
            }
            last = t;
            ++n;
        }
        EXPECT_EQ(n, c.pictures);
        const double audio = std::atof(Probe(out, "a:0", "stream=duration").c_str());
        if (std::string(c.out).find(".mp4") != std::string::npos) {
            EXPECT_NEAR(audio, c.pictures / 25.0, 0.1);
        }
    }
}

// Clips of two files whose streams match, each with parameter sets of its
// own: the second clip's go with its first key picture, and every picture
// decodes as in its own file.
TEST_F(LosslessJob, ClipsOfTwoSourcesWithMatchingStreamsDecodeAsTheirOwn)
{
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i "
                                                    "sine=f=880:r=44100 -t 2 -c:v libx264 -profile:v main -bf 0 -g 25 "
                                                    "-pix_fmt yuv420p -c:a aac -shortest other.mp4"));
    for (const char* name : {"joined.mp4", "joined.mkv", "joined.ts"}) {
        SCOPED_TRACE(name);
        const std::string out = Path(name);
        Job job;
        job.exact = true;
        ASSERT_EQ(Run(Timeline({{"h264.mp4", 0, 2000}, {"other.mp4", 0, -1}}), out, job).state, 5);
        std::vector<std::string> want = PicturesBetween(PictureHashes(Path("h264.mp4")), 0, 50);
        const std::vector<std::string> second = PictureHashes(Path("other.mp4"));
        want.insert(want.end(), second.begin(), second.end());
        EXPECT_EQ(PictureHashes(out), want);
    }
}

// A lossless join keeps every clip's tracks: a later clip's second sound
// track, which the first clip has none for, gets a track of its own in the
// output, empty before that clip, with its language and title where the
// container holds them (MP4 as its handler's name, where the ffmpeg
// program's copy of an MP4 keeps it), and its packets as the clip's file
// has them. The row names nothing: nothing is left out.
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
    const std::string want = MediaTest::HashStreams({commentary, {":a:1"}});
    ASSERT_FALSE(want.empty());
    struct Row
    {
        const char* muxer;
        const char* ext;
        bool title;   // the container keeps a track's title as a title
        bool handler; // as its handler's name
    };
    const Row rows[] = {
        {"mp4", ".mp4", false, true}, {"mpegts", ".m2ts", false, false}, {"matroska", ".mkv", true, false}};
    // Each stream's index and `entries`, one line a stream of the file.
    auto streams = [](const std::string& path, const std::string& select, const std::string& entries) {
        MediaTest::FactsAsked asked;
        asked.streams = select;
        std::istringstream lines(
            MediaTest::StreamRows(MediaTest::ReadFacts(path, asked), "stream=index," + entries, '|', true));
        std::string text;
        for (std::string line; std::getline(lines, line);)
            text += "stream|" + line + "\n";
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
        EXPECT_EQ(streams(out, "a", "codec_name"), "stream|index=1|codec_name=aac\nstream|index=2|codec_name=aac\n");
        EXPECT_EQ(Probe(out, "a:1", "stream_tags=language"), "deu\n");
        if (row.title) {
            EXPECT_EQ(Probe(out, "a:1", "stream_tags=title"), "Commentary\n");
        }
        const std::vector<SoundTrackRead> tracks = SoundTracks(out);
        ASSERT_EQ(tracks.size(), 2u);
        EXPECT_EQ(tracks[1].title, row.title ? "Commentary" : "");
        if (row.handler) {
            EXPECT_EQ(tracks[1].handler, "Commentary");
        }
        // The commentary's packets, whole, from the third clip's start (4 s
        // after the pictures start) on: its stretch of the first two clips
        // is empty.
        const std::string got = MediaTest::HashStreams({out, {":a:1"}});
        if (std::string(row.muxer) != "mpegts") {
            EXPECT_EQ(got, want);
        }
        const double video = std::atof(Probe(out, "v:0", "stream=start_time").c_str());
        const double second = std::atof(Probe(out, "a:1", "stream=start_time").c_str());
        EXPECT_NEAR(second - video, 4.0, 0.05);
        const long commentaryPackets = MediaTest::CountPackets(commentary, "a:1");
        EXPECT_GT(commentaryPackets, 0);
        EXPECT_EQ(MediaTest::CountPackets(out, "a:1"), commentaryPackets);
        // GStreamer reads it to its end, the commentary among its streams.
        std::string why;
        EXPECT_TRUE(MediaTest::GstPlays(out, &why)) << why;
    }
}

// A clip whose sound runs 1.5 s past its pictures, joined before another:
// the next clip follows its pictures, so that sound is left out, and the
// task's row says so before the job starts, once a clip however often it
// comes, in every container. Last, or cut before its end, the clip loses
// nothing of it by the join and nothing is said. The copy ends the clip's
// sound with its pictures: the next clip's sound follows in step.
TEST_F(LosslessJob, AJoinKeepsAClipsSoundPastItsPicturesOnlyWhereItComesLast)
{
    const std::string made = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=4 -f "
                             "lavfi -i sine=frequency=440:sample_rate=48000:duration=";
    const std::string codecs = " -c:v libx264 -preset ultrafast -g 25 -pix_fmt yuv420p -c:a aac -b:a 64k ";
    ASSERT_TRUE(MediaTest::Run("cd '" + s_folder->Dir() + "' && " + made + "5.5" + codecs + "long-sound.mp4 && " +
                               made + "4" + codecs + "even-sound.mp4"));
    struct Release
    {
        void operator()(Moorland::IAVManager* p) const { p->Release(); }
    };
    const std::unique_ptr<Moorland::IAVManager, Release> manager(CreateAVManager("/tmp/", nullptr));
    ASSERT_NE(manager, nullptr);
    using Clips = std::vector<std::tuple<std::string, int, int>>;
    const Clips longFirst{{"long-sound.mp4", 0, -1}, {"even-sound.mp4", 0, -1}};
    const Clips longTwice{{"long-sound.mp4", 0, -1}, {"long-sound.mp4", 0, -1}, {"even-sound.mp4", 0, -1}};
    const Clips longLast{{"even-sound.mp4", 0, -1}, {"long-sound.mp4", 0, -1}};
    const Clips longCut{{"long-sound.mp4", 0, 3000}, {"even-sound.mp4", 0, -1}};
    const std::string named = "The sound of the clip " + Path("long-sound.mp4") +
                              " runs 1.50 s past its pictures: the join goes on with the next clip where its "
                              "pictures end, and that sound is left out";
    struct Row
    {
        const Clips* clips;
        const char* muxer;
        const char* ext;
        std::string named;
        double seconds; // the output's pictures and sound: each as long
    };
    const Row rows[] = {
        {&longFirst, "matroska", ".mkv", named, 8.0}, {&longFirst, "mp4", ".mp4", named, 8.0},
        {&longFirst, "mpegts", ".m2ts", named, 8.0},  {&longTwice, "matroska", ".mkv", named, 12.0},
        {&longLast, "matroska", ".mkv", "", 9.5},     {&longCut, "matroska", ".mkv", "", 7.0},
    };
    int n = 0;
    for (const Row& row : rows) {
        const std::string out = Path("sound-past-" + std::to_string(n++) + row.ext);
        SCOPED_TRACE(std::to_string(row.clips->size()) + " clips into " + row.muxer + " (" + out + ")");
        const std::string timeline = Timeline(*row.clips);
        IProfile* profile = CreateProfile();
        profile->GetFileProfile()->SetMuxerName(row.muxer);
        profile->GetFileProfile()->SetFileExt(row.ext);
        profile->GetFileProfile()->SetRemux(1);
        profile->GetParams()->SetInt("remux", 3);
        const LosslessCheck check(manager.get(), QString::fromStdString(timeline), QString::fromStdString(out),
                                  profile);
        const LosslessCheckResult checked = check.Run();
        EXPECT_TRUE(checked.checked && checked.ok) << checked.failure;
        EXPECT_EQ(LosslessVerdictWords(checked.verdict).toStdString(), row.named);
        Job job;
        job.muxer = row.muxer;
        job.ext = row.ext;
        const Outcome o = Run(timeline, out, job);
        ASSERT_EQ(o.state, 5) << o.error;
        // The last clip's sound lasts as its file has it; before it, each
        // clip's ends with its pictures (within a sound frame).
        const WorkerTest::Spans spans = WorkerTest::ReadSpans(out);
        ASSERT_TRUE(spans.video.present && spans.audio.present);
        const double pictures = row.clips == &longLast ? row.seconds - 1.5 : row.seconds;
        EXPECT_NEAR(spans.video.length(), pictures, 0.05);
        EXPECT_NEAR(spans.audio.end - spans.video.first, row.seconds, 0.05);
    }
}

} // namespace

} // namespace LosslessJobTest
