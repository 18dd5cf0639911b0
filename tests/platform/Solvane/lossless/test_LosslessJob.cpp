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

// A job reads its source through one opening of the file where the reader
// that probed it can read on: the packet times read to check the file, and
// the look at its end (a Matroska file's last clusters, a transport
// stream's last packets), go through that reader's bytes, and the copy
// reads on with it. A preloaded library (copy_range_shim) notes each
// opening of the source by the worker. A lossless copy reads the file
// through the kernel copy's own descriptor; a trimmed copy of Matroska or a
// transport stream still opens it once more.
TEST_F(LosslessJob, AJobOpensItsSourceOnceWhereItCan)
{
    struct Row
    {
        const char* source;
        CopyKind kind;
        const char* muxer;
        const char* ext;
        int32_t trimStartMs;
        size_t opens;
    };
    const Row rows[] = {
        {"h264.mp4", CopyKind::Remux, "matroska", "mkv", 0, 1},
        {"h264.mp4", CopyKind::MultiStream, "matroska", "mkv", 0, 1},
        {"h264.mkv", CopyKind::Remux, "mp4", "mp4", 0, 1},
        {"h264.mkv", CopyKind::MultiStream, "mp4", "mp4", 0, 1},
        {"h264.mkv", CopyKind::Lossless, "matroska", "mkv", 0, 2},
        {"h264.ts", CopyKind::Remux, "matroska", "mkv", 0, 1},
        {"h264.ts", CopyKind::MultiStream, "mp4", "mp4", 0, 1},
        {"h264.mkv", CopyKind::Remux, "mov", "mov", 1000, 2},
        {"h264.ts", CopyKind::MultiStream, "matroska", "mkv", 1000, 2},
    };
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanBefore = asan ? asan : "";
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        const std::string out = Path("opened-" + std::to_string(i) + "." + r.ext);
        SCOPED_TRACE(out);
        const std::string log = Path("opened-" + std::to_string(i) + ".txt");
        const std::string source = Path(r.source);
        ASSERT_EQ(setenv("LD_PRELOAD", COPY_RANGE_SHIM, 1), 0);
        // The preloaded library comes before the sanitizers' runtime.
        const std::string asanNow = asanBefore + (asanBefore.empty() ? "" : ":") + "verify_asan_link_order=0";
        ASSERT_EQ(setenv("ASAN_OPTIONS", asanNow.c_str(), 1), 0);
        ASSERT_EQ(setenv("FABLECUT_TEST_OPEN_LOG", log.c_str(), 1), 0);
        ASSERT_EQ(setenv("FABLECUT_TEST_OPEN_PATH", source.c_str(), 1), 0);
        Job job;
        job.kind = r.kind;
        job.muxer = r.muxer;
        job.trimStartMs = r.trimStartMs;
        const Outcome o = Run(r.kind == CopyKind::Lossless ? Timeline({{r.source, 0, -1}}) : source, out, job);
        unsetenv("LD_PRELOAD");
        unsetenv("FABLECUT_TEST_OPEN_LOG");
        unsetenv("FABLECUT_TEST_OPEN_PATH");
        if (asan)
            setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
        else
            unsetenv("ASAN_OPTIONS");
        ASSERT_EQ(o.state, 5) << o.error;
        std::ifstream in(log);
        size_t opened = 0;
        for (std::string line; std::getline(in, line);)
            opened += line == source;
        EXPECT_EQ(opened, r.opens);
    }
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
