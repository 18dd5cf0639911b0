// Lossless jobs that fail or are stopped: a source cut short, an output that
// doesn't hold what the copy planned, damaged times, a range the timeline
// can't give, and a pause, resume and cancel through the job's record.

#include "LosslessJobFixture.h"

namespace LosslessJobTest {

namespace {

// A source whose data ends before its stated length fails the job with the
// reason, naming the file, and leaves no output.
TEST_F(LosslessJob, ASourceCutShortFailsWithItsReason)
{
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-i h264.mp4 -c copy -movflags +faststart front.mp4"));
    const std::string whole = MediaTest::ReadBytes(Path("front.mp4"));
    ASSERT_TRUE(MediaTest::WriteBytes(Path("cut.mp4"), whole.substr(0, whole.size() / 2)));
    const std::string out = Path("cut-out.mp4");
    const Outcome o = Run(Timeline({{"cut.mp4", 0, -1}}), out, Job{});
    EXPECT_EQ(o.state, 4);
    EXPECT_NE(o.error.find(Path("cut.mp4")), std::string::npos) << o.error;
    EXPECT_NE(o.error.find("failure:SourceCut;"), std::string::npos) << o.error;
    EXPECT_NE(access(out.c_str(), F_OK), 0);

    // Cut while the job reads it: the job, paused before the worker takes
    // it, opens its source whole and holds before it copies anything; it
    // finds the rest of its source gone when it goes on.
    ASSERT_TRUE(MediaTest::Run("cp '" + Path("h264.mp4") + "' '" + Path("shrinking.mp4") + "'"));
    const std::string shrunk = Path("shrinking-out.mkv");
    Job job;
    job.muxer = "matroska";
    const Outcome cut = Run(
        Timeline({{"shrinking.mp4", 0, -1}}), shrunk, job,
        [&](ConvertTaskInfo2* r, const std::atomic<bool>& workerEnded) {
            // Until the job has opened its source and written its length,
            // which it does just before its first step (or the worker has
            // ended): a state, not a time.
            while (r->GetDuration() <= 0 && !workerEnded)
                std::this_thread::yield();
            EXPECT_EQ(r->GetState(), Moorland::CONVERT_TASK_PAUSED);
            // (Resumed whatever the cut gave: a job left paused never ends.)
            EXPECT_EQ(truncate(Path("shrinking.mp4").c_str(), 60000), 0);
            r->SetState(Moorland::CONVERT_TASK_RUNNING);
        },
        [](ConvertTaskInfo2* r) { r->SetState(Moorland::CONVERT_TASK_PAUSED); });
    EXPECT_EQ(cut.state, 4);
    EXPECT_NE(cut.error.find(Path("shrinking.mp4")), std::string::npos) << cut.error;
    EXPECT_NE(access(shrunk.c_str(), F_OK), 0);
}

// A lossless job measures what it wrote against what its copy planned from
// its clips: whole files and cuts of H.264 and MPEG-4 Part 2 sources, exact
// and at key pictures, finish whole. A later clip's file put in place of a
// shorter one of the same shape while the job waits paused (a clip rendered
// again meanwhile) leaves the output without the pictures the job counted
// on: the job fails saying how much the output holds, and leaves no file,
// where it finished at 100 % with the clip's end missing.
TEST_F(LosslessJob, TheOutputHoldsWhatTheCopyPlannedOrTheJobFails)
{
    const std::string ff = s_folder->FFmpeg();
    const std::string src = "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=f=440:r=44100 ";
    const std::string part2 = "-c:v mpeg4 -vtag XVID -g 50 -bf 2 -q:v 4 -c:a mp3 -shortest ";
    ASSERT_TRUE(MediaTest::Run(ff + src + "-t 8 " + part2 + "part2.avi"));
    ASSERT_TRUE(MediaTest::Run(ff + src + "-t 4 " + part2 + "part2-short.avi"));
    ASSERT_TRUE(MediaTest::Run(ff + src +
                               "-t 4 -c:v libx264 -bf 2 -g 50 -keyint_min 50 -sc_threshold 0 -pix_fmt yuv420p "
                               "-c:a aac -shortest h264-short.mp4"));

    struct Row
    {
        const char* what;
        std::vector<std::tuple<std::string, int, int>> clips;
        const char* muxer;
        const char* ext;
        bool exact;
        // The clip file put in place of the last clip's while the job is
        // paused ("" none), and the pictures the output holds when whole.
        const char* swapIn;
        size_t pictures;
    };
    const Row rows[] = {
        {"one whole H.264 clip", {{"h264.mp4", 0, -1}}, "mp4", ".mp4", false, "", 200},
        {"one whole H.264 clip, exact", {{"h264.mp4", 0, -1}}, "matroska", ".mkv", true, "", 200},
        {"H.264 cuts, exact", {{"h264.mp4", 1000, 3000}, {"h264.mp4", 4500, -1}}, "mp4", ".mp4", true, "", 50 + 88},
        {"H.264 cuts at key pictures", {{"h264.mp4", 0, 3000}, {"h264.mp4", 4000, -1}}, "mp4", ".mp4", false, "", 0},
        {"MPEG-4 Part 2 cuts, exact",
         {{"part2.avi", 1000, 3000}, {"part2.avi", 4500, -1}},
         "avi",
         ".avi",
         true,
         "",
         50 + 88},
        {"MPEG-4 Part 2 cuts at key pictures",
         {{"part2.avi", 0, 3000}, {"part2.avi", 4000, -1}},
         "avi",
         ".avi",
         false,
         "",
         0},
        {"H.264, a later clip's file swapped for a shorter one",
         {{"h264.mp4", 0, -1}, {"h264.mp4", 0, -1}, {"h264.mp4", 0, -1}, {"late.mp4", 0, -1}},
         "mp4",
         ".mp4",
         false,
         "h264-short.mp4",
         0},
        {"H.264 exact, a later clip's file swapped for a shorter one",
         {{"h264.mp4", 500, -1}, {"h264.mp4", 0, -1}, {"h264.mp4", 0, -1}, {"late.mp4", 0, -1}},
         "matroska",
         ".mkv",
         true,
         "h264-short.mp4",
         0},
        {"MPEG-4 Part 2, a later clip's file swapped for a shorter one",
         {{"part2.avi", 0, -1}, {"part2.avi", 0, -1}, {"part2.avi", 0, -1}, {"late.avi", 0, -1}},
         "avi",
         ".avi",
         false,
         "part2-short.avi",
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string swapped = std::get<0>(row.clips.back());
        const bool swap = *row.swapIn;
        if (swap) {
            const std::string whole = swapped.substr(swapped.size() - 3) == "avi" ? "part2.avi" : "h264.mp4";
            ASSERT_TRUE(MediaTest::Run("cp '" + Path(whole) + "' '" + Path(swapped) + "'"));
        }
        Job job;
        job.muxer = row.muxer;
        job.ext = row.ext;
        job.exact = row.exact;
        const std::string out = Path(std::string("planned-") + std::to_string(m_count) + row.ext);
        const Outcome o =
            Run(Timeline(row.clips), out, job, [&](ConvertTaskInfo2* r, const std::atomic<bool>& workerEnded) {
                if (!swap)
                    return;
                // Until the copy has begun, its plan made from every clip
                // (or the worker has ended): a state, not a time.
                while (r->GetPercent() <= 0 && !workerEnded)
                    std::this_thread::yield();
                r->SetState(Moorland::CONVERT_TASK_PAUSED);
                // Until the worker says it holds: nothing of the copy reads
                // the clip's file while it is rewritten.
                while (!r->IsHolding() && !workerEnded)
                    std::this_thread::yield();
                // The worker keeps each clip it planned open, so a file
                // renamed over the clip's name is not what it reads: the
                // clip's own file is rewritten in place, shorter.
                ASSERT_TRUE(MediaTest::Run("cp '" + Path(row.swapIn) + "' '" + Path(swapped) + "'"));
                r->SetState(Moorland::CONVERT_TASK_RUNNING);
            });
        if (!swap) {
            ASSERT_EQ(o.state, 5) << o.error;
            EXPECT_EQ(o.percent, 100.0);
            if (row.pictures) {
                EXPECT_EQ(PictureHashes(out).size(), row.pictures);
            }
            continue;
        }
        EXPECT_EQ(o.state, 4) << "the output would lack the swapped clip's last 4 s";
        EXPECT_NE(o.error.find("failure:SourceCut;"), std::string::npos) << o.error;
        EXPECT_NE(o.error.find("file=" + Path(swapped) + ";"), std::string::npos)
            << "names the clip's file: " << o.error;
        EXPECT_NE(access(out.c_str(), F_OK), 0) << "no output is left";
    }
}

// One stray time in the middle of an FLV (a picture stamped 24.8 days), or
// a damaged run of an MP4's composition offsets (pictures shown 82 s late
// or early): every copy kind fails at the damage naming it, and leaves no
// file, where a lossless copy finished with a length of days. Damage in a
// file's structure is refused when the file is opened, before any kind has
// written or counted anything: transport streams joined with their times
// jumping forward or back (copies of 1006 s and 26 hours), an MP4 edit list
// that starts past the media or holds only an empty edit (copies of 14
// pictures, or none), an AVI index that lists the pictures reversed (126
// of 200 pictures copied). The same files undamaged copy whole.
TEST_F(LosslessJob, DamagedTimesFailEveryCopyKindNamingThem)
{
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-i h264.mp4 -c copy h264.flv"));
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-i h264.ts -c copy -output_ts_offset 1000 later.ts"));
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-i h264.mp4 -c:v mpeg4 -q:v 4 -g 25 -c:a copy h264.avi"));
    const std::string flv = MediaTest::ReadBytes(Path("h264.flv"));
    const std::string mp4 = MediaTest::ReadBytes(Path("h264.mp4"));
    const std::string ts = MediaTest::ReadBytes(Path("h264.ts"));
    const std::string later = MediaTest::ReadBytes(Path("later.ts"));
    const std::string avi = MediaTest::ReadBytes(Path("h264.avi"));
    struct Damage
    {
        const char* name;
        std::string bytes;
        bool made;
        bool atOpen = false; // refused before the job starts
        bool whole = false;  // no damage: copied whole
    };
    std::vector<Damage> damages;
    {
        Damage d{"stray.flv", flv, false};
        d.made = DamagedTimes::StrayFlvTime(d.bytes, 100, 0x7FFFFFFFu);
        damages.push_back(d);
    }
    for (const uint32_t offset : {0x00100000u, 0xFFF00000u}) {
        Damage d{offset == 0x00100000u ? "late-offsets.mp4" : "early-offsets.mp4", mp4, false};
        d.made = DamagedTimes::DamagedCompositionOffset(d.bytes, 10, offset);
        damages.push_back(d);
    }
    damages.push_back({"joined-forward.ts", ts + later, true, true});
    damages.push_back({"joined-back.ts", later + ts, true, true});
    for (const int32_t start : {20 * 12800, -1}) {
        Damage d{start < 0 ? "empty-edit.mp4" : "edit-past-media.mp4", mp4, false, true};
        d.made = DamagedTimes::EditListStart(d.bytes, 0, start);
        damages.push_back(d);
    }
    {
        Damage d{"reversed-index.avi", avi, false, true};
        d.made = DamagedTimes::ReversedAviIndex(d.bytes);
        damages.push_back(d);
    }
    damages.push_back({"later-whole.ts", later, true, false, true});
    damages.push_back({"whole.avi", avi, true, false, true});
    damages.push_back({"whole.mp4", mp4, true, false, true});
    struct Kind
    {
        const char* name;
        Job job;
    };
    std::vector<Kind> kinds(5);
    kinds[0].name = "lossless at key pictures into MKV";
    kinds[0].job.muxer = "matroska";
    kinds[1].name = "lossless at key pictures into MP4";
    kinds[1].job.muxer = "mp4";
    kinds[2].name = "lossless, cut exactly, into MKV";
    kinds[2].job.muxer = "matroska";
    kinds[2].job.exact = true;
    kinds[3].name = "remux into MKV";
    kinds[3].job.muxer = "matroska";
    kinds[3].job.kind = CopyKind::Remux;
    kinds[4].name = "multi-stream into MKV";
    kinds[4].job.muxer = "matroska";
    kinds[4].job.kind = CopyKind::MultiStream;
    for (const Damage& d : damages) {
        ASSERT_TRUE(d.made) << d.name << ": the damage could not be made";
        const std::string source = Path(d.name);
        ASSERT_TRUE(MediaTest::WriteBytes(source, d.bytes));
        for (size_t i = 0; i < kinds.size(); ++i) {
            const Kind& k = kinds[i];
            SCOPED_TRACE(std::string(d.name) + ", " + k.name);
            const std::string out = Path("damaged-out-" + std::to_string(i) + "-" + d.name +
                                         (k.job.muxer == std::string("mp4") ? ".mp4" : ".mkv"));
            // A timeline for the lossless kinds, the file itself for the others.
            const std::string address = k.job.kind == CopyKind::Lossless ? Timeline({{d.name, 0, -1}}) : source;
            const Outcome o = Run(address, out, k.job);
            if (d.whole) {
                // As long as the ffmpeg program's copy of it.
                ASSERT_EQ(o.state, 5) << o.error;
                const std::string copy = out + "-ffmpeg" + (k.job.muxer == std::string("mp4") ? ".mp4" : ".mkv");
                ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-i '" + source + "' -map 0:v -map 0:a -c copy '" +
                                           copy + "'"));
                const double seconds = std::atof(Probe(out, "", "format=duration").c_str());
                EXPECT_NEAR(seconds, std::atof(Probe(copy, "", "format=duration").c_str()), 0.15);
                EXPECT_EQ(Probe(out, MediaTest::FactsAsked{"v:0", true}, "stream=nb_read_packets"),
                          Probe(copy, MediaTest::FactsAsked{"v:0", true}, "stream=nb_read_packets"));
                std::remove(out.c_str());
                std::remove(copy.c_str());
                continue;
            }
            EXPECT_EQ(o.state, 4) << o.error;
            EXPECT_NE(o.error.find("failure:SourceTimesDamaged;"), std::string::npos) << o.error;
            EXPECT_NE(o.error.find("file=" + source + ";"), std::string::npos) << o.error;
            EXPECT_NE(access(out.c_str(), F_OK), 0);
            if (d.atOpen) {
                EXPECT_EQ(o.percent, 0.0) << "the damage was found only after the job had run";
            }
        }
        std::remove(source.c_str());
    }
    for (const char* made : {"h264.flv", "later.ts", "h264.avi"})
        std::remove(Path(made).c_str());
}

// The engine gives a lossless job a timeline whose clips carry their own
// trims, and no range in the record. A record that asks for a range of the
// timeline as well is refused with its reason and nothing is written, where
// the whole timeline was written and the job said to be done.
TEST_F(LosslessJob, ARangeOfTheWholeTimelineIsRefused)
{
    for (const char* source : {"h264.mp4", "h264.ts"}) {
        for (bool exact : {true, false}) {
            SCOPED_TRACE(std::string(source) + (exact ? ", cut exactly" : ", cut at key pictures"));
            Job job;
            job.exact = exact;
            job.trimStartMs = 2000;
            job.trimLengthMs = 3000;
            const std::string out =
                Path(std::string("ranged-") + source + (exact ? "-exact" : "-key") + std::string(".mkv"));
            job.muxer = "matroska";
            const Outcome o = Run(Timeline({{source, 0, -1}}), out, job);
            EXPECT_EQ(o.state, 4);
            EXPECT_NE(o.error.find("failure:TimelineNotCopied;"), std::string::npos) << o.error;
            EXPECT_NE(o.error.find("why=TaskTrim; from=2.00; length=3.00"), std::string::npos) << o.error;
            EXPECT_NE(access(out.c_str(), F_OK), 0);
        }
    }
}

// What a job shows while it runs: its figures in the record and the bytes
// of its output under the working name (-1 before it is made).
struct JobFigures
{
    double percent = 0;
    int64_t bytesWritten = 0;
    int64_t onDisk = -1;
    bool operator==(const JobFigures& o) const
    {
        return percent == o.percent && bytesWritten == o.bytesWritten && onDisk == o.onDisk;
    }
};

std::ostream& operator<<(std::ostream& out, const JobFigures& f)
{
    return out << f.percent << "%, " << f.bytesWritten << " bytes said, " << f.onDisk << " bytes on disk";
}

JobFigures FiguresOf(const ConvertTaskInfo2* r, const std::string& dir, const std::string& stem)
{
    JobFigures f;
    f.percent = r->GetPercent();
    f.bytesWritten = r->GetBytesWritten();
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(stem + ".part-", 0) == 0)
            f.onDisk = static_cast<int64_t>(std::filesystem::file_size(entry.path(), error));
    }
    return f;
}

// A lossless job pauses, resumes and is cancelled through its record as
// any job is. Once its record says it holds a pause, asked before the job
// was taken or while it copies, neither its figures nor its output move
// until it is resumed, and it then goes on to a whole output; cancelled, it
// leaves nothing.
TEST_F(LosslessJob, PauseResumeAndCancelWorkThroughTheRecord)
{
    auto waitRunning = [](ConvertTaskInfo2* r, const std::atomic<bool>& workerEnded) {
        // Until the worker has taken the job (or ended): a state, not a time.
        while (r->GetState() == 0 && !workerEnded)
            std::this_thread::yield();
    };
    // Waits for the job to hold the pause asked of it, or to end without:
    // whether it held. Held, it is left so a while (how long decides
    // nothing: a job that holds moves not at all) and then resumed.
    auto holds = [&](ConvertTaskInfo2* r, const std::atomic<bool>& workerEnded, const std::string& stem,
                     JobFigures* held) {
        TestWait::Until([&] { return r->IsHolding() || r->GetState() != Moorland::CONVERT_TASK_PAUSED || workerEnded; },
                        30000);
        if (!r->IsHolding())
            return false;
        *held = FiguresOf(r, s_folder->Dir(), stem);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        EXPECT_EQ(FiguresOf(r, s_folder->Dir(), stem), *held) << "a held job writes nothing";
        EXPECT_TRUE(r->IsHolding());
        EXPECT_EQ(r->GetState(), Moorland::CONVERT_TASK_PAUSED);
        r->SetState(Moorland::CONVERT_TASK_RUNNING);
        return true;
    };
    // Long enough that a pause asked once the copy is under way lands
    // before its end; should the copy still outrun it, another job is run.
    const std::vector<std::tuple<std::string, int, int>> clips(12, std::make_tuple("h264.mp4", 0, -1));
    Job job;
    job.muxer = "matroska";
    bool heldWhileCopying = false;
    for (int attempt = 0; attempt < 3 && !heldWhileCopying; ++attempt) {
        SCOPED_TRACE("job " + std::to_string(attempt + 1));
        const std::string stem = "paused-" + std::to_string(attempt);
        const std::string paused = Path(stem + ".mkv");
        bool heldFirst = false;
        JobFigures first, copying;
        const Outcome o = Run(
            Timeline(clips), paused, job,
            [&](ConvertTaskInfo2* r, const std::atomic<bool>& workerEnded) {
                // Paused before it was taken, the job holds at its first step.
                heldFirst = holds(r, workerEnded, stem, &first);
                TestWait::Until([&] { return r->GetPercent() > first.percent || workerEnded; }, 30000);
                if (r->ChangeState(Moorland::CONVERT_TASK_RUNNING, Moorland::CONVERT_TASK_PAUSED))
                    heldWhileCopying = holds(r, workerEnded, stem, &copying);
            },
            [](ConvertTaskInfo2* r) { r->SetState(Moorland::CONVERT_TASK_PAUSED); });
        EXPECT_TRUE(heldFirst) << "a job paused before it was taken holds before it copies";
        EXPECT_EQ(first.percent, 0.0);
        EXPECT_EQ(o.state, 5) << o.error;
        EXPECT_EQ(o.percent, 100.0);
        EXPECT_EQ(PictureHashes(paused).size(), 12 * 200u);
        if (heldWhileCopying) {
            EXPECT_GT(copying.percent, 0.0);
            EXPECT_LT(copying.percent, 100.0);
        }
    }
    EXPECT_TRUE(heldWhileCopying) << "three jobs ran to their end past a pause asked while they copied";

    const std::string cancelled = Path("cancelled.mkv");
    const Outcome o =
        Run(Timeline(clips), cancelled, job, [&](ConvertTaskInfo2* r, const std::atomic<bool>& workerEnded) {
            waitRunning(r, workerEnded);
            r->SetState(Moorland::CONVERT_TASK_CANCEL);
        });
    EXPECT_EQ(o.state, Moorland::CONVERT_TASK_CANCEL);
    EXPECT_NE(access(cancelled.c_str(), F_OK), 0);
}

// One picture of a cut range stamped 20 s on, shown and decoded, as a
// damaged broadcast has one (in decoding order between the last key picture
// before the out-point and it). A transport stream states no length to tell
// the damage by: it is cut, exactly and at key pictures, to the pictures its
// undamaged twin's cut holds, at their times, where it ended at the stray
// picture and was said to be done. An FLV's header states its length: the
// copy fails at the damage naming the file and leaves nothing.
TEST_F(LosslessJob, OneStrayTimeInACutRangeNeitherEndsItEarlyNorPassesUnnamed)
{
    ASSERT_TRUE(MediaTest::Run(s_folder->FFmpeg() + "-i h264.mp4 -c copy stray-twin.flv"));
    ASSERT_TRUE(MediaTest::Run("cd '" + s_folder->Dir() +
                               "' && gst-launch-1.0 -q videotestsrc num-buffers=200 pattern=ball ! "
                               "video/x-raw,format=I420,width=320,height=240,framerate=25/1 ! x264enc key-int-max=50 "
                               "bframes=2 speed-preset=ultrafast ! h264parse ! mpegtsmux ! "
                               "filesink location=stray-twin-gst.ts > /dev/null"));
    struct Case
    {
        const char* twin;
        const char* damaged;
        bool fails;
    };
    const Case cases[] = {
        {"h264.ts", "stray.ts", false},
        {"stray-twin-gst.ts", "stray-gst.ts", false},
        {"stray-twin.flv", "stray.flv", true},
    };
    for (const Case& c : cases) {
        std::string bytes = MediaTest::ReadBytes(Path(c.twin));
        const bool flv = std::string(c.twin).find(".flv") != std::string::npos;
        ASSERT_TRUE(flv ? DamagedTimes::StrayFlvTime(bytes, 156, 156 * 40 + 20000)
                        : DamagedTimes::StrayTsTime(bytes, 156, 20, true))
            << c.damaged;
        ASSERT_TRUE(MediaTest::WriteBytes(Path(c.damaged), bytes));
        // Pictures 37 to 162 as a paused player shows them on the movie's clock.
        const double late = MediaTest::PicturesLateMs(Path(c.twin));
        const int inMs = MediaTest::InPictureMs(37 * 40, late), outMs = MediaTest::InPictureMs(163 * 40, late);
        for (const bool exact : {true, false}) {
            SCOPED_TRACE(std::string(c.damaged) + (exact ? ", cut exactly" : ", cut at key pictures"));
            Job job;
            job.muxer = "matroska";
            job.exact = exact;
            const std::string tag = exact ? "-exact.mkv" : "-key.mkv";
            const std::string twinOut = Path(std::string(c.twin) + tag), out = Path(std::string(c.damaged) + tag);
            const Outcome twin = Run(Timeline({{c.twin, inMs, outMs}}), twinOut, job);
            ASSERT_EQ(twin.state, 5) << twin.error;
            if (exact) {
                EXPECT_EQ(DecodedTimes(twinOut).size(), 126u) << "the undamaged twin's pictures 37 to 162";
            }
            const Outcome o = Run(Timeline({{c.damaged, inMs, outMs}}), out, job);
            if (c.fails) {
                EXPECT_EQ(o.state, 4) << o.error;
                EXPECT_NE(o.error.find("failure:SourceTimesDamaged;"), std::string::npos) << o.error;
                EXPECT_NE(o.error.find("file=" + Path(c.damaged) + ";"), std::string::npos) << o.error;
                EXPECT_NE(access(out.c_str(), F_OK), 0);
            } else {
                ASSERT_EQ(o.state, 5) << o.error;
                EXPECT_EQ(DecodedLike(out, twinOut, true), "");
            }
            std::remove(out.c_str());
            std::remove(twinOut.c_str());
        }
        std::remove(Path(c.damaged).c_str());
    }
    std::remove(Path("stray-twin.flv").c_str());
    std::remove(Path("stray-twin-gst.ts").c_str());
}

} // namespace

} // namespace LosslessJobTest
