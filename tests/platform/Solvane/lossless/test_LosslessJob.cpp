// Lossless jobs end to end: the test plays the conversion engine, hands
// convworker a lossless job ("remux" 3) on a timeline's edit description or
// a file, and checks what the output holds against the ffmpeg program's
// stream copy of the same source: whole clips' packets, the pictures after a
// cut, the times of joined clips, the turn of a phone's clip. The failures,
// the packet times table and what each copy kind keeps of a stream are the
// files test_LosslessJob<Topic>.cpp beside this one.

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
// that probed it can read on: the packet times read to check the file go
// through that reader's bytes, and the copy reads on with it. A preloaded
// library (copy_range_shim) notes each opening of the source by the worker.
// A Matroska file's probe reads its end, from where its reader can't go
// back to the start: the copy opens it once more. A lossless copy reads
// the file through the kernel copy's own descriptor.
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
        {"h264.mkv", CopyKind::Remux, "mp4", "mp4", 0, 2},
        {"h264.mkv", CopyKind::MultiStream, "mp4", "mp4", 0, 2},
        {"h264.mkv", CopyKind::Lossless, "matroska", "mkv", 0, 2},
        {"h264.ts", CopyKind::Remux, "matroska", "mkv", 0, 2},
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
            ranges[c.source] = {PictureHashes(Path(c.source), range), RawPictures(Path(c.source), range)};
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
        const double videoStart = std::atof(Probe(out, "-select_streams v:0 -show_entries stream=start_time").c_str());
        const double audioStart = std::atof(Probe(out, "-select_streams a:0 -show_entries stream=start_time").c_str());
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
    const std::vector<std::string> want =
        PictureHashes(Path("h264.mp4"), "-vf select='gte(n\\,50)' -vsync passthrough");
    ASSERT_LE(pictures.size(), want.size());
    for (size_t i = 0; i < pictures.size(); ++i)
        EXPECT_EQ(pictures[i], want[i]) << "picture " << 50 + i;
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
        const std::vector<std::string> want =
            PictureHashes(Path("h264.mp4"), "-vf select='lt(n\\,50)+between(n\\,100\\," +
                                                std::to_string(c.pictures + 49) + ")' -vsync passthrough");
        ASSERT_EQ(pictures.size(), want.size());
        for (size_t i = 0; i < pictures.size() && !c.exact; ++i)
            EXPECT_EQ(pictures[i], want[i]) << "picture " << i;
        const std::string times = Capture(
            "ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of default=nw=1:nk=1 '" + out + "'");
        std::istringstream in(times);
        double t, last = -1;
        int n = 0;
        while (in >> t) {
            if (last >= 0) {
                EXPECT_NEAR(t - last, 0.04, 0.002) << "picture " << n;
            }
            last = t;
            ++n;
        }
        EXPECT_EQ(n, c.pictures);
        const double audio = std::atof(Probe(out, "-select_streams a:0 -show_entries stream=duration").c_str());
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
        std::vector<std::string> want = PictureHashes(Path("h264.mp4"), "-vf select='lt(n\\,50)' -vsync passthrough");
        const std::vector<std::string> second = PictureHashes(Path("other.mp4"));
        want.insert(want.end(), second.begin(), second.end());
        EXPECT_EQ(PictureHashes(out), want);
    }
}

// A phone's clip keeps its turn in the containers that hold one.
TEST_F(LosslessJob, APhonesClipKeepsItsTurn)
{
    for (const char* name : {"turn.mp4", "turn.mov"}) {
        const std::string out = Path(name);
        const Outcome o = Run(Timeline({{"phone.mp4", 0, -1}}), out, Job{});
        ASSERT_EQ(o.state, 5) << o.error;
        EXPECT_EQ(Probe(out, "-select_streams v:0 -show_entries stream_side_data=rotation"), "90\n") << name;
        EXPECT_EQ(Probe(out, "-select_streams v:0 -show_entries stream=width,height"), "320\n240\n") << name;
    }
    const std::string mkv = Path("turn.mkv");
    Job job;
    job.muxer = "matroska";
    ASSERT_EQ(Run(Timeline({{"phone.mp4", 0, -1}}), mkv, job).state, 5);
    EXPECT_EQ(Probe(mkv, "-select_streams v:0 -show_entries stream_tags=rotate"), "270\n");
    // The program reads that turn back, and a lossless copy of the Matroska
    // file into MP4 has its matrix again.
    MediaTest::ManagerHolder media;
    ASSERT_NE(media.manager, nullptr);
    Moorland::IAVImporter* importer = media->CreateImporterByName("FFImporter");
    ASSERT_NE(importer, nullptr);
    ASSERT_TRUE(importer->Open(mkv.c_str()));
    const Moorland::MovieInfo* movie = importer->GetMovieInfoAt(0);
    ASSERT_NE(movie, nullptr);
    std::string turn;
    for (uint32_t i = 0; i < movie->metaDataCount; ++i) {
        if (movie->metaData[i].name && std::string(movie->metaData[i].name) == "rotate")
            turn = movie->metaData[i].value;
    }
    EXPECT_EQ(turn, "270");
    importer->Release();
    const std::string back = Path("turn-back.mp4");
    Job mp4;
    mp4.muxer = "mp4";
    ASSERT_EQ(Run(Timeline({{"turn.mkv", 0, -1}}), back, mp4).state, 5);
    EXPECT_EQ(Probe(back, "-select_streams v:0 -show_entries stream_side_data=rotation"), "90\n");
}

// A camcorder clip keeps its sound's language and its timecode, which then
// names the first picture written.
TEST_F(LosslessJob, LanguageAndTimecodeAreKept)
{
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-i h264.mp4 -c copy -timecode 10:00:00:00 "
                                                    "-metadata:s:a:0 language=jpn tc.mov"));
    const std::string out = Path("tc-out.mov");
    ASSERT_EQ(Run(Timeline({{"tc.mov", 1000, -1}}), out, Job{}).state, 5);
    EXPECT_EQ(Probe(out, "-select_streams a:0 -show_entries stream_tags=language"), "jpn\n");
    // From the next key picture, two seconds in.
    EXPECT_NE(Probe(out, "-show_entries stream_tags=timecode").find("10:00:02:00"), std::string::npos);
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
