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
    EXPECT_EQ(Probe(Path("avchd-out.m2ts"), "a:0", "stream=codec_name").substr(0, 4), "ac3\n");
    // The timeline gives a whole clip as the range out to the length the
    // source states: its last group is copied whole too, cut or not.
    for (const char* source : {"h264.mp4", "h264.mkv"}) {
        SCOPED_TRACE(source);
        const double seconds = std::atof(Probe(Path(source), "", "format=duration").c_str());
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

namespace {

// A copy job of the open-count rows: its source, kind, container and in-point.
struct Row
{
    const char* source;
    CopyKind kind;
    const char* muxer;
    const char* ext;
    int32_t trimStartMs;
};

// A timeline's copy of the open-count rows: its clips (file, in ms, out ms
// or -1), how they are copied, into what.
struct TimelineRow
{
    std::vector<std::tuple<std::string, int, int>> clips;
    CopyKind kind; // Lossless or Remux: the kinds that take a timeline
    bool exact;
    const char* muxer;
    const char* ext;
};

} // namespace

// A job reads each source file through one opening of it: the packet
// times read to check the file, and the look at its end (a Matroska file's
// last clusters, a transport stream's last packets), go through the bytes
// of the reader that probed it, and the copy reads on with it; a trimmed
// copy measures its in-point against the source it reads; a lossless copy
// checks the file through the descriptor the kernel copy reads; the clips
// of a timeline that come from one file share the job's opening of it. A
// preloaded library (copy_range_shim) notes each opening of the sources by
// the worker.
TEST_F(LosslessJob, AJobOpensItsSourceOnceWhereItCan)
{
    const char* asan = std::getenv("ASAN_OPTIONS");
    const std::string asanBefore = asan ? asan : "";
    // How often the worker opens each of `sources` running `job`.
    const auto opens = [&](const std::string& src, const std::string& out, const Job& job,
                           const std::vector<std::string>& sources, const std::string& name) {
        const std::string log = Path(name + ".txt");
        std::string watched;
        for (const std::string& source : sources)
            watched += (watched.empty() ? "" : ":") + Path(source);
        EXPECT_EQ(setenv("LD_PRELOAD", COPY_RANGE_SHIM, 1), 0);
        // The preloaded library comes before the sanitizers' runtime.
        const std::string asanNow = asanBefore + (asanBefore.empty() ? "" : ":") + "verify_asan_link_order=0";
        EXPECT_EQ(setenv("ASAN_OPTIONS", asanNow.c_str(), 1), 0);
        EXPECT_EQ(setenv("FABLECUT_TEST_OPEN_LOG", log.c_str(), 1), 0);
        EXPECT_EQ(setenv("FABLECUT_TEST_OPEN_PATH", watched.c_str(), 1), 0);
        // Whether the kernel copied the samples.
        EXPECT_EQ(setenv("FABLECUT_TEST_COPY_RANGE_LOG", Path(name + "-runs.txt").c_str(), 1), 0);
        const Outcome o = Run(src, out, job);
        unsetenv("LD_PRELOAD");
        unsetenv("FABLECUT_TEST_OPEN_LOG");
        unsetenv("FABLECUT_TEST_OPEN_PATH");
        unsetenv("FABLECUT_TEST_COPY_RANGE_LOG");
        if (asan)
            setenv("ASAN_OPTIONS", asanBefore.c_str(), 1);
        else
            unsetenv("ASAN_OPTIONS");
        EXPECT_EQ(o.state, 5) << o.error;
        std::vector<size_t> opened(sources.size(), 0);
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            for (size_t s = 0; s < sources.size(); ++s)
                opened[s] += line == Path(sources[s]);
        return opened;
    };
    const Row rows[] = {
        {"h264.mp4", CopyKind::Remux, "matroska", "mkv", 0},
        {"h264.mp4", CopyKind::MultiStream, "matroska", "mkv", 0},
        {"h264.mkv", CopyKind::Remux, "mp4", "mp4", 0},
        {"h264.mkv", CopyKind::MultiStream, "mp4", "mp4", 0},
        {"h264.ts", CopyKind::Remux, "matroska", "mkv", 0},
        {"h264.ts", CopyKind::MultiStream, "mp4", "mp4", 0},
        // Trimmed: the in-point is measured against the source read.
        {"h264.mkv", CopyKind::Remux, "mov", "mov", 1000},
        {"h264.ts", CopyKind::MultiStream, "matroska", "mkv", 1000},
        {"h264.mp4", CopyKind::Remux, "matroska", "mkv", 2500},
        {"h264.mp4", CopyKind::MultiStream, "mp4", "mp4", 2500},
        {"h264.ts", CopyKind::Remux, "mpegts", "ts", 2500},
        {"h264.mkv", CopyKind::MultiStream, "mp4", "mp4", 2500},
        // A whole lossless copy: by the kernel (MP4 into MP4) or read and written.
        {"h264.mp4", CopyKind::Lossless, "mp4", "mp4", 0},
        {"h264.mkv", CopyKind::Lossless, "matroska", "mkv", 0},
        {"h264.ts", CopyKind::Lossless, "mpegts", "ts", 0},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        const std::string name = "opened-" + std::to_string(i);
        const std::string out = Path(name + "." + r.ext);
        SCOPED_TRACE(out);
        Job job;
        job.kind = r.kind;
        job.muxer = r.muxer;
        job.trimStartMs = r.trimStartMs;
        const std::string src = r.kind == CopyKind::Lossless ? Timeline({{r.source, 0, -1}}) : Path(r.source);
        EXPECT_EQ(opens(src, out, job, {r.source}, name), std::vector<size_t>{1});
        // MP4 into MP4 whole is the kernel's copy, through the one opening.
        const bool kernel = r.kind == CopyKind::Lossless && std::string(r.muxer) == "mp4";
        EXPECT_EQ(std::filesystem::exists(Path(name + "-runs.txt")), kernel);
    }
    // Through a timeline, by each kind that copies one: a range, twelve
    // clips of one file, a clip from an in-point to the end, and clips of
    // three files, each file opened once.
    struct Container
    {
        const char* source;
        const char* muxer;
        const char* ext;
    };
    const Container containers[] = {
        {"h264.mp4", "mp4", "mp4"}, {"h264.mkv", "matroska", "mkv"}, {"h264.ts", "mpegts", "ts"}};
    const std::pair<CopyKind, bool> kinds[] = {
        {CopyKind::Lossless, false}, {CopyKind::Lossless, true}, {CopyKind::Remux, false}};
    std::vector<TimelineRow> timelines;
    for (const Container& c : containers) {
        std::vector<std::tuple<std::string, int, int>> twelve;
        for (int n = 0; n < 12; ++n)
            twelve.emplace_back(c.source, (n % 4) * 2000, (n % 4) * 2000 + 2000);
        for (const auto& [kind, exact] : kinds) {
            timelines.push_back({{{c.source, 1000, 5000}}, kind, exact, c.muxer, c.ext});
            timelines.push_back({twelve, kind, exact, c.muxer, c.ext});
            timelines.push_back({{{c.source, 2500, -1}}, kind, exact, c.muxer, c.ext});
            timelines.push_back({{{"h264.mp4", 0, 3000}, {"h264.mkv", 3000, 6000}, {"h264.ts", 6000, -1}},
                                 kind,
                                 exact,
                                 c.muxer,
                                 c.ext});
        }
    }
    for (size_t i = 0; i < timelines.size(); ++i) {
        const TimelineRow& r = timelines[i];
        const std::string name = "opened-timeline-" + std::to_string(i);
        const std::string out = Path(name + "." + r.ext);
        std::vector<std::string> sources;
        for (const auto& clip : r.clips)
            if (std::find(sources.begin(), sources.end(), std::get<0>(clip)) == sources.end())
                sources.push_back(std::get<0>(clip));
        SCOPED_TRACE(out + ": " + std::to_string(r.clips.size()) + " clips of " + sources.front() + ", from " +
                     std::to_string(std::get<1>(r.clips.front())) + " ms" +
                     (r.kind == CopyKind::Remux ? ", remux"
                      : r.exact                 ? ", exact"
                                                : ", at key pictures"));
        Job job;
        job.kind = r.kind;
        job.exact = r.exact;
        job.muxer = r.muxer;
        EXPECT_EQ(opens(Timeline(r.clips), out, job, sources, name), std::vector<size_t>(sources.size(), 1));
    }
}

// A job copies the file it opened, though the name is given to another
// file while it waits paused (a clip rendered again meanwhile): its output
// is the same as that of the file left alone. An in-point past the end of
// the source a trimmed copy reads is refused before anything is written, as
// the window words it.
TEST_F(LosslessJob, AJobCopiesTheFileItOpenedAndMeasuresItsInPointThere)
{
    // Other pictures and sound, in each source's container.
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() +
                               "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=f=880:r=44100 -t 5 "
                               "-c:v libx264 -g 25 -pix_fmt yuv420p -c:a aac -shortest other.mp4"));
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-i other.mp4 -c copy other.mkv"));
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-i other.mp4 -c copy other.ts"));
    const Row rows[] = {
        {"mp4", CopyKind::Lossless, "mp4", "mp4", 0},       {"mkv", CopyKind::Lossless, "matroska", "mkv", 0},
        {"mkv", CopyKind::Remux, "mov", "mov", 1000},       {"ts", CopyKind::MultiStream, "matroska", "mkv", 1000},
        {"mp4", CopyKind::MultiStream, "mp4", "mp4", 2500},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        const Row& r = rows[i];
        const std::string name = "replaced-" + std::to_string(i) + "." + r.source;
        SCOPED_TRACE(name);
        ASSERT_TRUE(
            MediaTest::Run(std::string("cp '") + Path(std::string("h264.") + r.source) + "' '" + Path(name) + "'"));
        Job job;
        job.kind = r.kind;
        job.muxer = r.muxer;
        job.trimStartMs = r.trimStartMs;
        const std::string src = r.kind == CopyKind::Lossless ? Timeline({{name, 0, -1}}) : Path(name);
        const std::string alone = Path("alone-" + std::to_string(i) + "." + r.ext);
        const Outcome first = Run(src, alone, job);
        ASSERT_EQ(first.state, 5) << first.error;
        const std::string out = Path("replaced-" + std::to_string(i) + "-out." + r.ext);
        bool held = false;
        const Outcome o = Run(
            src, out, job,
            [&](ConvertTaskInfo2* rec, const std::atomic<bool>& workerEnded) {
                // Paused before it was taken, the job holds at its first
                // step, its source open.
                TestWait::Until([&] { return rec->IsHolding() || workerEnded; }, 30000);
                held = rec->IsHolding();
                const std::string other = Path(std::string("other.") + r.source);
                const std::string staged = Path(name + ".new");
                EXPECT_TRUE(
                    MediaTest::Run("cp '" + other + "' '" + staged + "' && mv '" + staged + "' '" + Path(name) + "'"));
                rec->SetState(Moorland::CONVERT_TASK_RUNNING);
            },
            [](ConvertTaskInfo2* rec) { rec->SetState(Moorland::CONVERT_TASK_PAUSED); });
        EXPECT_TRUE(held) << "the job held before it copied";
        ASSERT_EQ(o.state, 5) << o.error;
        EXPECT_EQ(PacketHashes(out), PacketHashes(alone));
    }
    // The sources last 8 s: an in-point at 9 s lies past their end.
    for (CopyKind kind : {CopyKind::Remux, CopyKind::MultiStream}) {
        for (const char* source : {"h264.mkv", "h264.mp4"}) {
            SCOPED_TRACE(std::string(source) + (kind == CopyKind::Remux ? ", remux" : ", multi-stream"));
            Job job;
            job.kind = kind;
            job.muxer = "matroska";
            job.trimStartMs = 9000;
            const std::string out = Path(std::string("past-end-") + std::to_string(m_count) + ".mkv");
            const Outcome o = Run(Path(source), out, job);
            EXPECT_EQ(o.state, 4);
            EXPECT_NE(o.error.find("failure:TrimStartPastEnd; file=" + Path(source) + "; start=9.00; end=8."),
                      std::string::npos)
                << o.error;
            EXPECT_NE(access(out.c_str(), F_OK), 0) << "nothing is written";
        }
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
