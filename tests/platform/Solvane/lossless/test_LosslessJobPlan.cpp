// A lossless job handed the plan its task's check made: it copies as
// planned, reading each file once, and plans again only for a file that
// changed since; one whose streams are no longer those planned is refused.

#include "LosslessJobFixture.h"
#include "../../../FilePackets.h"
#include "../../../WorkerFaults.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace LosslessJobTest {

namespace {

const char* const kDemuxerLog = "FABLECUT_TEST_DEMUXER_LOG";

// What the output holds: each packet's stream, times, flags and size, each
// stream's facts, and the chapters.
std::string Held(const std::string& path)
{
    const MediaTest::FilePackets read = MediaTest::ReadPackets(path);
    if (!read.ok)
        return "unreadable: " + read.error;
    std::ostringstream held;
    for (const MediaTest::FilePacket& p : read.packets)
        held << p.stream << ' ' << p.kind << ' ' << p.hasPts << p.pts << ' ' << p.hasDts << p.dts << ' ' << p.duration
             << ' ' << p.key << ' ' << p.size << '\n';
    for (const std::string& facts : StreamFacts(path, false))
        held << facts << '\n';
    return held.str() + Chapters(path);
}

// How often a source was opened by the worker, as the preloaded library
// names each opening.
int Openings(const std::string& log, const std::string& path)
{
    std::ifstream lines(log);
    int count = 0;
    for (std::string line; std::getline(lines, line);)
        count += line == path;
    return count;
}

// The lines of a file, for a failure's words.
std::string Lines(const std::string& path)
{
    std::ifstream in(path);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

class LosslessJobPlan : public LosslessJob
{
protected:
    // Two clips' files: the first with subtitle cues, two chapters and a
    // font, the second with a sound track more, which gets a track of its
    // own.
    static bool MakePlanSources()
    {
        if (access(Path("plan-a.mkv").c_str(), R_OK) == 0 && access(Path("plan-b.mkv").c_str(), R_OK) == 0)
            return true;
        std::ofstream(Path("plan.srt")) << "1\n00:00:00,500 --> 00:00:01,200\nOne\n\n"
                                        << "2\n00:00:01,800 --> 00:00:02,400\nTwo\n\n"
                                        << "3\n00:00:03,000 --> 00:00:03,600\nThree\n";
        std::ofstream(Path("plan-chapters.txt")) << ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=2000\n"
                                                 << "title=First\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=2000\n"
                                                 << "END=4000\ntitle=Second\n";
        std::ofstream(Path("plan-font.ttf")) << "not a real font, but bytes a player may take";
        const std::string ff = "cd '" + s_folder->Dir() + "' && ffmpeg -nostdin -v error -y ";
        const std::string pictures = "-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=f=440:r=48000 ";
        const std::string coded = "-c:v libx264 -bf 2 -g 25 -keyint_min 25 -sc_threshold 0 -pix_fmt yuv420p -c:a aac ";
        return MediaTest::Run(ff + pictures + "-i plan.srt -i plan-chapters.txt -map 0:v -map 1:a -map 2:s " +
                              "-map_chapters 3 -t 4 " + coded +
                              "-c:s srt -attach plan-font.ttf -metadata:s:t mimetype=application/x-truetype-font "
                              "plan-a.mkv") &&
               MediaTest::Run(ff + pictures + "-f lavfi -i sine=f=660:r=48000 -map 0 -map 1 -map 2 -t 3 " + coded +
                              "-metadata:s:a:1 language=deu plan-b.mkv");
    }

    // The plan the task's check makes of the timeline for `job`.
    std::string Plan(const std::string& timeline, const std::string& out, const Job& job)
    {
        std::string address;
        IProfile* profile = JobProfile(timeline, job, address);
        const LosslessCheck check(m_media.manager, QString::fromStdString(address), QString::fromStdString(out),
                                  profile);
        const LosslessCheckResult result = check.Run();
        EXPECT_TRUE(result.checked && result.ok) << result.failure;
        return result.plan;
    }

    // The job run with the source openings named in `log`.
    Outcome RunWatched(const std::string& timeline, const std::string& out, const Job& job, const std::string& log)
    {
        std::remove(log.c_str());
        const WorkerFaults::Preloaded watched(kDemuxerLog, log);
        return Run(timeline, out, job);
    }

    MediaTest::ManagerHolder m_media;
};

// The plan holds the copy's decisions: the job handed it reads no file for
// planning and writes what the job that plans for itself writes (packets,
// tracks, chapters), in a container that keeps every track and in one
// that leaves the subtitles and the font out, cut at key pictures and
// exactly.
TEST_F(LosslessJobPlan, AJobOfUnchangedFilesCopiesAsPlannedWithoutReadingForAPlan)
{
    ASSERT_TRUE(MakePlanSources());
    ASSERT_NE(m_media.manager, nullptr);
    const struct
    {
        const char* muxer;
        const char* ext;
        bool exact;
        bool keepsCues; // the container holds the subtitles: planning reads their cues
    } rows[] = {{"matroska", ".mkv", false, true}, {"mp4", ".mp4", true, false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.muxer) + (row.exact ? ", cut exactly" : ", cut at key pictures"));
        const std::string timeline = Timeline({{"plan-a.mkv", 1000, 3500}, {"plan-b.mkv", 0, -1}});
        Job job;
        job.muxer = row.muxer;
        job.ext = row.ext;
        job.exact = row.exact;
        const std::string planned = Path(std::string("planned") + row.ext);
        job.plan = Plan(timeline, planned, job);
        Moorland::LosslessCheckPlan plan;
        ASSERT_TRUE(Moorland::ReadLosslessCheckPlan(job.plan.c_str(), &plan)) << job.plan;
        EXPECT_TRUE(plan.copy.known) << job.plan;
        const std::string log = Path("openings.txt");
        const Outcome o = RunWatched(timeline, planned, job, log);
        ASSERT_EQ(o.state, 5) << o.error;
        const std::string ownLog = Path("own-openings.txt");
        const std::string own = Path(std::string("own-plan") + row.ext);
        job.plan.clear();
        ASSERT_EQ(RunWatched(timeline, own, job, ownLog).state, 5);
        // Planning reads the first file's subtitle cues, where they are
        // kept, by a reading of its own: the job handed the plan reads no
        // file more often than the copy itself does, and that one less.
        for (const char* source : {"plan-a.mkv", "plan-b.mkv"})
            EXPECT_LE(Openings(log, Path(source)), Openings(ownLog, Path(source))) << source << "\n" << Lines(log);
        if (row.keepsCues) {
            EXPECT_LT(Openings(log, Path("plan-a.mkv")), Openings(ownLog, Path("plan-a.mkv")))
                << "the job read the subtitle cues again: planned again\n"
                << Lines(log);
        }
        EXPECT_EQ(Held(planned), Held(own));
        std::string why;
        EXPECT_TRUE(MediaTest::GstPlays(planned, &why)) << why;
    }
}

// A file changed since the plan was made: one only touched is planned
// again and copied as the job that plans for itself copies it; one whose
// pictures are now another size is refused, by its name, and nothing is
// written.
TEST_F(LosslessJobPlan, AFileChangedSinceThePlanIsPlannedAgainOrRefused)
{
    ASSERT_TRUE(MakePlanSources());
    ASSERT_NE(m_media.manager, nullptr);
    const struct
    {
        const char* name;
        std::string change; // a shell command on the changed file, "{}"
        bool refused;
    } rows[] = {
        {"touched", "touch -d '+1 minute' {}", false},
        {"replaced by smaller pictures",
         "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -f lavfi -i sine=r=48000 -t 3 "
         "-c:v libx264 -pix_fmt yuv420p -c:a aac {}.new.mkv && mv {}.new.mkv {}",
         true},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string changed = Path("plan-changed-" + std::to_string(n) + ".mkv");
        ASSERT_TRUE(MediaTest::Run("cp '" + Path("plan-a.mkv") + "' '" + changed + "'"));
        const std::string timeline =
            Timeline({{"plan-changed-" + std::to_string(n) + ".mkv", 1000, 3500}, {"plan-b.mkv", 0, -1}});
        Job job;
        job.muxer = "matroska";
        job.ext = ".mkv";
        const std::string out = Path("changed-" + std::to_string(n++) + ".mkv");
        job.plan = Plan(timeline, out, job);
        std::string command = row.change;
        for (size_t at; (at = command.find("{}")) != std::string::npos;)
            command.replace(at, 2, "'" + changed + "'");
        ASSERT_TRUE(MediaTest::Run(command));
        const std::string log = Path("openings.txt");
        const Outcome o = RunWatched(timeline, out, job, log);
        if (row.refused) {
            EXPECT_FALSE(EndedAsTheRowSays(o, "SourceChanged"));
            EXPECT_NE(o.error.find("file=" + changed + ";"), std::string::npos) << o.error;
            EXPECT_NE(access(out.c_str(), F_OK), 0) << "nothing is written";
            continue;
        }
        ASSERT_EQ(o.state, 5) << o.error;
        EXPECT_GT(Openings(log, changed), 1) << "the changed file was not planned again";
        job.plan.clear();
        const std::string own = Path("changed-own-" + std::to_string(n) + ".mkv");
        ASSERT_EQ(Run(timeline, own, job).state, 5);
        EXPECT_EQ(Held(out), Held(own));
    }
}

} // namespace

} // namespace LosslessJobTest
