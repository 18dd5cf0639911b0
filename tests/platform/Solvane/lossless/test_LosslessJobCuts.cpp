// Lossless cuts inside a clip: at the exact picture (H.264, MPEG-2, VP9,
// HEVC's open groups) and from the next key picture, against the source's
// own pictures.

#include "LosslessJobFixture.h"

namespace LosslessJobTest {

namespace {

// Cut at the exact picture: the output holds the source's pictures 37 to
// 162, each once; those copied are the source's own, those encoded again at
// the cuts are within 45 dB of them. The sound starts with the pictures.
TEST_F(LosslessJob, ExactCutsGiveTheRangesPicturesEachOnce)
{
    struct Case
    {
        const char* source;
        const char* muxer;
        const char* out;
    };
    const Case cases[] = {
        {"h264.mp4", "mp4", "exact.mp4"},
        {"h264.mp4", "matroska", "exact.mkv"},
        {"phone.mp4", "", "exact-phone.mp4"},
    };
    // The source's pictures of the range, hashed and as they are, decoded
    // once a source.
    std::map<std::string, std::pair<std::vector<std::string>, std::string>> ranges;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        Job job;
        job.muxer = c.muxer;
        job.exact = true;
        const std::string out = Path(c.out);
        const Outcome o = Run(Timeline({{c.source, 37 * 40, 163 * 40}}), out, job);
        ASSERT_EQ(o.state, 5) << o.error;
        const std::vector<std::string> got = PictureHashes(out);
        const std::string range = "-vf select='between(n\\,37\\,162)' -vsync passthrough";
        if (!ranges.count(c.source))
            ranges[c.source] = {PicturesBetween(PictureHashes(Path(c.source)), 37, 163),
                                RawPictures(Path(c.source), range)};
        const std::vector<std::string>& want = ranges[c.source].first;
        ASSERT_EQ(got.size(), 126u);
        ASSERT_EQ(want.size(), 126u);
        // Key pictures every 50: 50 to 149 are copied.
        for (size_t i = 50 - 37; i < 150 - 37; ++i)
            EXPECT_EQ(got[i], want[i]) << "picture " << 37 + i;
        const std::string gotRaw = RawPictures(out, "");
        const std::string& wantRaw = ranges[c.source].second;
        const size_t frame = 320 * 240 * 3 / 2;
        ASSERT_EQ(gotRaw.size(), 126 * frame);
        ASSERT_EQ(wantRaw.size(), 126 * frame);
        for (size_t i = 0; i < 126; ++i)
            EXPECT_GE(Psnr(gotRaw.substr(i * frame, frame), wantRaw.substr(i * frame, frame)), 45.0)
                << "picture " << 37 + i;
        // The sound starts with the first picture, within one sound frame.
        const double videoStart = std::atof(Probe(out, "v:0", "stream=start_time").c_str());
        const double audioStart = std::atof(Probe(out, "a:0", "stream=start_time").c_str());
        EXPECT_NEAR(audioStart, videoStart, 1024.0 / 44100 + 0.001);
    }
}

// MPEG-2 and VP9 clips cut inside their groups hold the range's pictures
// each once, within 45 dB of the source's.
TEST_F(LosslessJob, ExactCutsInOtherCodecs)
{
    struct Case
    {
        const char* source;
        const char* out;
        int width, height;
    };
    const Case cases[] = {{"mpeg2.ts", "exact-mpeg2.ts", 320, 240}, {"vp9.webm", "exact-vp9.webm", 160, 120}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        Job job;
        job.exact = true;
        const std::string out = Path(c.out);
        // Pictures 7 to 42 as a paused player shows them on the movie's
        // clock, where the pictures start after the sound.
        const double late = MediaTest::PicturesLateMs(Path(c.source));
        const Outcome o =
            Run(Timeline({{c.source, MediaTest::InPictureMs(7 * 40, late), MediaTest::InPictureMs(43 * 40, late)}}),
                out, job);
        ASSERT_EQ(o.state, 5) << o.error;
        const std::string got = RawPictures(out, "");
        const std::string want = RawPictures(Path(c.source), "-vf select='between(n\\,7\\,42)' -vsync passthrough");
        const size_t frame = static_cast<size_t>(c.width) * c.height * 3 / 2;
        ASSERT_EQ(got.size(), 36 * frame);
        ASSERT_EQ(want.size(), 36 * frame);
        for (size_t i = 0; i < 36; ++i)
            EXPECT_GE(Psnr(got.substr(i * frame, frame), want.substr(i * frame, frame)), 45.0) << "picture " << 7 + i;
    }
}

// An HEVC clip of open groups (their first pictures after a key picture
// in decode order are shown before it) cut inside a group: the pictures up
// to the next key picture, those shown before it included, are there once.
TEST_F(LosslessJob, ExactCutsOfOpenGroupsMissNoPicture)
{
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-f lavfi -i testsrc2=size=320x240:rate=25 -t 4 -c:v libx265 "
                                                    "-x265-params log-level=error:keyint=25:min-keyint=25:scenecut=0:"
                                                    "open-gop=1:bframes=3 -pix_fmt yuv420p open.mp4"));
    Job job;
    job.exact = true;
    const std::string out = Path("open-out.mkv");
    job.muxer = "matroska";
    ASSERT_EQ(Run(Timeline({{"open.mp4", 10 * 40, 90 * 40}}), out, job).state, 5);
    const std::string got = RawPictures(out, "");
    const std::string want = RawPictures(Path("open.mp4"), "-vf select='between(n\\,10\\,89)' -vsync passthrough");
    const size_t frame = 320 * 240 * 3 / 2;
    ASSERT_EQ(got.size(), 80 * frame);
    ASSERT_EQ(want.size(), 80 * frame);
    for (size_t i = 0; i < 80; ++i)
        EXPECT_GE(Psnr(got.substr(i * frame, frame), want.substr(i * frame, frame)), 45.0) << "picture " << 10 + i;
}

// From the next key picture: the output starts at the key picture after the
// in-point, and every picture is a packet of the source as it was.
TEST_F(LosslessJob, NextKeyPictureCutsCopyEveryPacket)
{
    const std::string out = Path("gop.mp4");
    Job job;
    job.muxer = "mp4";
    const Outcome o = Run(Timeline({{"h264.mp4", 37 * 40, 163 * 40}}), out, job);
    ASSERT_EQ(o.state, 5) << o.error;
    const std::vector<std::string> source = PacketHashes(Path("h264.mp4"));
    const std::vector<std::string> got = PacketHashes(out);
    ASSERT_GE(got.size(), 100u);
    ASSERT_LE(got.size(), 113u);
    EXPECT_EQ(got.front(), source[50]) << "the output starts at the key picture 50";
    for (const std::string& packet : got)
        EXPECT_NE(std::find(source.begin(), source.end(), packet), source.end());
    const std::vector<std::string> pictures = PictureHashes(out);
    const std::vector<std::string> want = PicturesBetween(PictureHashes(Path("h264.mp4")), 50, SIZE_MAX);
    ASSERT_LE(pictures.size(), want.size());
    for (size_t i = 0; i < pictures.size(); ++i)
        EXPECT_EQ(pictures[i], want[i]) << "picture " << 50 + i;
}

// An exact cut of open groups from x264 (every group after the first starts
// at an I picture with a recovery point) decodes its seam from the key
// picture before the in-point; the pictures shown before that key picture,
// which the cut leaves out, refer to pictures before it. The job's log says
// nothing of them.
TEST_F(LosslessJob, AnOpenGroupsExactCutLogsNothingOfThePicturesItLeavesOut)
{
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() +
                               "-f lavfi -i testsrc2=size=320x240:rate=25 -t 4 -pix_fmt yuv420p -f yuv4mpegpipe - | "
                               "x264 --quiet --open-gop --keyint 25 --bframes 2 --demuxer y4m -o '" +
                               Path("open-x264.264") + "' - 2>/dev/null && cd '" + s_folder->Dir() +
                               "' && mkvmerge -q -o open-x264.mkv --default-duration 0:25fps open-x264.264"));
    auto logged = [this] {
        std::ifstream in(Path("worker.log"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const bool exact : {true, false}) {
        SCOPED_TRACE(exact ? "exact" : "at key pictures");
        Job job;
        job.exact = exact;
        job.muxer = "matroska";
        const std::string out = Path(std::string("open-x264-") + (exact ? "exact" : "keys") + ".mkv");
        ASSERT_EQ(Run(Timeline({{"open-x264.mkv", 1300, 3500}}), out, job).state, 5);
        // Each job writes its log anew.
        const std::string said = logged();
        EXPECT_NE(said.find(out), std::string::npos) << said;
        EXPECT_EQ(said.find("FFmpeg"), std::string::npos) << said;
        EXPECT_EQ(DecodeProblem(out), "");
    }
}

} // namespace

} // namespace LosslessJobTest
