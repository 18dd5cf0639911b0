// Lossless jobs end to end: the test plays the conversion engine, hands
// convworker a lossless job ("remux" 3) on a timeline's edit description or
// a file, and checks what the output holds against the ffmpeg program's
// stream copy of the same source. Here whole clips: their packets, the
// libraries the worker loads, and what an edit list hides. Each further
// behaviour is a file test_LosslessJob<Behaviour>.cpp beside this one.

#include "LosslessJobFixture.h"

namespace LosslessJobTest {

namespace {

// A whole clip's pictures are the packets a stream copy writes, byte for
// byte, in every container the lossless profiles offer.
TEST_F(LosslessJob, WholeClipsCopyThePacketsAStreamCopyWrites)
{
    struct Case
    {
        const char* source;
        const char* muxer; // "" the source's own container
        const char* out;
    };
    const Case cases[] = {
        {"h264.mp4", "mp4", "h264-out.mp4"},        {"h264.mp4", "matroska", "h264-out.mkv"},
        {"h264.ts", "mpegts", "h264-out.ts"},       {"h264.mp4", "mpegts", "h264-annexb.m2ts"},
        {"phone.mp4", "", "phone-out.mp4"},         {"av1.mkv", "", "av1-out.mkv"},
        {"vp9.webm", "", "vp9-out.webm"},           {"mpeg2.ts", "", "mpeg2-out.ts"},
        {"avchd.m2ts", "mpegts", "avchd-out.m2ts"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.out);
        // The ffmpeg program's copy, against each cut's output.
        const std::string copy = Path(std::string("ffcopy-") + c.out);
        ASSERT_TRUE(MediaTest::Run("ffmpeg -nostdin -v error -y -i '" + Path(c.source) + "' -map 0:v:0 -c copy " +
                                   (*c.muxer ? std::string("-f ") + c.muxer : "") + " '" + copy + "'"));
        const std::vector<std::string> copied = PacketHashes(copy);
        // Both cuts copy a whole clip as it is; the exact one is the default.
        for (bool exact : {true, false}) {
            if (!exact && c.out != cases[0].out)
                continue;
            Job job;
            job.muxer = c.muxer;
            job.exact = exact;
            const std::string out = Path(c.out);
            const Outcome o = Run(Timeline({{c.source, 0, -1}}), out, job);
            ASSERT_EQ(o.state, 5) << o.error;
            EXPECT_EQ(o.percent, 100.0);
            const std::vector<std::string> ours = PacketHashes(out);
            EXPECT_GT(ours.size(), 20u);
            EXPECT_EQ(ours, copied);
        }
    }
    // The sound goes along, copied.
    EXPECT_EQ(Probe(Path("avchd-out.m2ts"), "-select_streams a:0 -show_entries stream=codec_name").substr(0, 4),
              "ac3\n");
    // The timeline gives a whole clip as the range out to the length the
    // source states: its last group is copied whole too, cut or not.
    for (const char* source : {"h264.mp4", "h264.mkv"}) {
        SCOPED_TRACE(source);
        const double seconds = std::atof(Probe(Path(source), "-show_entries format=duration").c_str());
        ASSERT_GT(seconds, 7.0);
        const std::vector<std::string> whole = PacketHashes(Path(source));
        for (bool exact : {true, false}) {
            Job job;
            job.exact = exact;
            const std::string out = Path(std::string("stated-end-") + (exact ? "exact-" : "") + source);
            const Outcome o = Run(Timeline({{source, 0, static_cast<int>(std::lround(seconds * 1000))}}), out, job);
            ASSERT_EQ(o.state, 5) << o.error;
            EXPECT_EQ(PacketHashes(out), whole);
        }
    }
}

// A copy never filters a picture: the worker starts without the filter
// library and the thirty-odd libraries it would bring, whose loading would
// cost every task's start more than the copy of a short clip. The loader's
// own record of the worker's files says what it loaded.
TEST_F(LosslessJob, ACopyLoadsNoFilterLibrary)
{
    const std::string record = Path("loaded");
    ASSERT_EQ(setenv("LD_DEBUG", "files", 1), 0);
    ASSERT_EQ(setenv("LD_DEBUG_OUTPUT", record.c_str(), 1), 0);
    Job job;
    const Outcome o = Run(Timeline({{"h264.mkv", 0, -1}}), Path("unfiltered.mkv"), job);
    unsetenv("LD_DEBUG");
    unsetenv("LD_DEBUG_OUTPUT");
    ASSERT_EQ(o.state, 5) << o.error;
    // One record a process (the shell that starts the worker, the worker).
    bool worker = false;
    for (const auto& entry : std::filesystem::directory_iterator(s_folder->Dir())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("loaded.", 0) != 0)
            continue;
        std::ifstream in(entry.path());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        worker = worker || text.find("libSolvane.so") != std::string::npos;
        EXPECT_EQ(text.find("libavfilter"), std::string::npos) << name << " names the filter library";
    }
    EXPECT_TRUE(worker) << "no loader record shows the worker loading the media manager";
}

// A clip whose edit list hides its first pictures keeps them hidden.
TEST_F(LosslessJob, WhatAnEditListHidesStaysHidden)
{
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-ss 0.6 -i h264.mp4 -c copy -t 3 hidden.mp4"));
    const std::vector<std::string> shown = PictureHashes(Path("hidden.mp4"));
    for (bool exact : {false, true}) {
        Job job;
        job.exact = exact;
        const std::string out = Path(exact ? "hidden-exact.mp4" : "hidden-gop.mp4");
        const Outcome ran = Run(Timeline({{"hidden.mp4", 0, -1}}), out, job);
        ASSERT_EQ(ran.state, 5) << ran.error;
        const std::vector<std::string> got = PictureHashes(out);
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), shown.back());
        EXPECT_LE(got.size(), shown.size());
        if (exact) {
            EXPECT_EQ(got.size(), shown.size());
        }
    }
}

} // namespace

} // namespace LosslessJobTest
