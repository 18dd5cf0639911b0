// The one job loop every job kind runs: it waits out a pause, ends at a
// cancel, at the end of the work, at the trim length and when the progress
// report says a part is full; and the output's check of its sound against
// its pictures.

#include "jobs/CJobContext.h"

#include "CBaseException.h"
#include "CMoorlanAudioFrame.h"
#include "CRawVideoFrame.h"
#include "ConvertTaskInfo2.h"
#include "Failure.h"
#include "IAVExporter.h"
#include "PauseSpans.h"
#include "../../TestFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace Moorland;
using JobTest::PauseSpans;

namespace {

struct Job
{
    Job()
    {
        std::memset(&record, 0, sizeof record);
        record.TrimLength = -1;
        record.SetState(CONVERT_TASK_RUNNING);
        local.pRecord = &record;
    }
    ConvertTaskInfo2 record;
    ConvertTaskLocal local;
};

} // namespace

TEST(CJobContext, TheLoopEndsAtTheEndTheTrimLengthAPartsLimitAndACancel)
{
    struct Case
    {
        const char* name;
        int32_t trimLength;
        int units;         // units of work the source holds
        int cancelAt;      // the unit after which the job is cancelled, -1 never
        int fullAtReport;  // the report that finds a part full, -1 never
        int expectedUnits; // units done
    };
    const Case cases[] = {
        {"to the end of the source", -1, 500, -1, -1, 500},
        {"to the trim length (10 ms a unit)", 1000, 500, -1, -1, 101},
        {"cancelled", -1, 500, 42, -1, 43},
        {"a part full at the second report", -1, 500, -1, 2, 2 * CProgressReporter::kInterval},
    };
    for (const Case& c : cases) {
        Job job;
        CJobContext context(nullptr, false, false, true, job.local, nullptr);
        JobPlan plan;
        plan.trimLengthMs = c.trimLength;
        context.SetPlan(plan);
        CProgressReporter progress(&job.record, context.Clock());
        int done = 0, reports = 0;
        context.RunLoop(
            &progress,
            [&] {
                CJobContext::LoopUnit unit;
                if (done == c.units) {
                    unit.more = false;
                    return unit;
                }
                unit.reachedMs = done * 10;
                if (done == c.cancelAt)
                    job.record.SetState(CONVERT_TASK_CANCEL);
                ++done;
                return unit;
            },
            [&] { return ++reports != c.fullAtReport; });
        EXPECT_EQ(done, c.expectedUnits) << c.name;
        EXPECT_EQ(reports, done / static_cast<int>(CProgressReporter::kInterval)) << c.name;
    }
}

TEST(CJobContext, TheLoopHoldsWhilePausedAndCountsNoTimeForIt)
{
    Job job;
    PauseSpans spans;
    CJobContext context(nullptr, false, false, true, job.local, nullptr);
    std::atomic<int> done{0};
    job.record.SetState(CONVERT_TASK_PAUSED);
    std::thread loop([&] {
        spans.Entered();
        context.RunLoop(
            nullptr,
            [&] {
                CJobContext::LoopUnit unit;
                unit.more = ++done < 3;
                return unit;
            },
            [] { return true; });
    });
    std::this_thread::sleep_for(PauseSpans::kPause);
    EXPECT_EQ(done.load(), 0) << "a paused job does no work";
    spans.Lifted();
    job.record.SetState(CONVERT_TASK_RUNNING);
    loop.join();
    EXPECT_EQ(done.load(), 3);
    EXPECT_LE(context.Clock().Milliseconds(), spans.MostUnpausedMs()) << "the pause is not counted";
}

// A failure names an output by the name the user gave it, not its working
// name, whatever characters the name holds: a failure's message escapes
// them in its figures.
TEST(CJobContext, AFailureNamesTheOutputByItsFinalName)
{
    MediaTest::Folder folder("cjobcontext");
    ASSERT_TRUE(folder.Ok());
    for (const char* name : {"plain.mp4", "semi;colon.mp4", "100%.mp4"}) {
        SCOPED_TRACE(name);
        Job job;
        const std::string destination = folder.Path(name);
        job.local.DstPath = destination.c_str();
        CJobContext context(nullptr, false, false, true, job.local, nullptr);
        const std::string working = context.WorkingPath();
        ASSERT_NE(working, destination);
        const std::string raised = QuentaBased::FailureMessage(
            {FailureKind::SystemFailure, {{"operation", "WriteOutput"}, {"file", working}, {"errno", "28"}}});
        QuentaBased::Failure failure;
        ASSERT_TRUE(QuentaBased::ReadFailure(context.FinalNames(raised), &failure));
        EXPECT_EQ(failure.kind, FailureKind::SystemFailure);
        EXPECT_EQ(failure.Figure("file"), destination);
        EXPECT_EQ(failure.Figure("errno"), "28");
        // A text that is no failure gets the final names as it stands.
        EXPECT_EQ(context.FinalNames("wrote " + working), "wrote " + destination);
        context.DiscardOutputs();
    }
}

// The sound's offset to the pictures in an output, against what the source
// gave: by the streams' starts and ends, each on its own clock. A writer that
// leads the later stream in from the output's start, or holds the stream that
// ends first on to the other's end, does not move it.
TEST(CJobContext, TheSoundsOffsetToThePicturesIsMeasuredByTheStreamsEnds)
{
    using Span = CJobContext::StreamSpan;
    struct Case
    {
        const char* name;
        Span gaveVideo, gaveAudio, heldVideo, heldAudio;
        double offset; // NaN: the spans can't tell
    };
    const double none = std::nan("");
    const Case cases[] = {
        {"in step", {0, 4.8}, {0, 4.8}, {0, 4.8}, {0, 4.8}, 0.0},
        {"in step on a clock of the file's own", {0, 4.8}, {0, 4.8}, {1.4, 6.2}, {1.4, 6.2}, 0.0},
        {"a late sound kept late", {0, 4.8}, {0.5, 4.8}, {0, 4.8}, {0.5, 4.8}, 0.0},
        {"a late sound led in", {0, 4.8}, {0.5, 4.8}, {0, 4.8}, {0, 4.8}, 0.0},
        {"late pictures led in", {0.56, 4.8}, {0, 4.8}, {0, 4.8}, {0, 4.8}, 0.0},
        {"pictures held on to the sound's end", {0, 4.0}, {0, 4.8}, {0, 4.8}, {0, 4.8}, 0.0},
        {"late pictures led in and held on", {0.56, 4.0}, {0, 4.8}, {0, 4.8}, {0, 4.8}, none},
        {"pictures cut short at the end", {0, 4.8}, {0, 4.8}, {0, 3.8}, {0, 4.8}, 0.0},
        {"the sound moved later", {0, 4.8}, {0, 4.8}, {0, 4.8}, {0.3, 5.1}, 0.3},
        {"the pictures moved later", {0, 4.8}, {0, 4.8}, {0.3, 5.1}, {0, 4.8}, -0.3},
        // Late pictures whose first 17 were lost and the rest moved up to
        // the output's start, the sound led in.
        {"late pictures moved up", {0.56, 4.8}, {0, 4.8}, {0, 4.12}, {0, 4.8}, 0.68},
        {"a late sound moved up", {0, 4.8}, {0.5, 4.8}, {0, 4.8}, {0, 4.3}, -0.5},
    };
    for (const Case& c : cases) {
        const double offset = CJobContext::SoundOffset(c.gaveVideo, c.gaveAudio, c.heldVideo, c.heldAudio, 0.15);
        if (std::isnan(c.offset))
            EXPECT_TRUE(std::isnan(offset)) << c.name << ": " << offset;
        else
            EXPECT_NEAR(offset, c.offset, 1e-9) << c.name;
    }
}

namespace {

// What a writer says it wrote of its two streams (ids 0 and 1).
class WrittenStreams : public IAVExporter
{
public:
    WrittenStreams(WrittenStreamInfo video, WrittenStreamInfo audio) : m_streams{video, audio} {}
    bool GetWrittenStream(int streamId, WrittenStreamInfo* info) override
    {
        if (streamId < 0 || streamId > 1 || !info)
            return false;
        *info = m_streams[streamId];
        return true;
    }
    bool SetProfile(IProfile*) override { return false; }
    bool Open(const char*) override { return false; }
    bool OpenOutputStream(IQuentaStream*) override { return false; }
    MovieInfo* GetOutputMovieInfo() override { return nullptr; }
    IEncodingMuxer* GetEncodingMuxer() override { return nullptr; }
    INoEncodingMuxer* GetNoEncodingMuxer() override { return nullptr; }
    void Close() override {}
    void Release() override {}
    IMultiMuxer2* GetMultiMuxer() override { return nullptr; }

private:
    WrittenStreamInfo m_streams[2];
};

} // namespace

// An output whose writer moved its pictures up against the sound fails as
// out of step, naming the output, how far and the source; one in step, and
// one whose late pictures were led in, finish.
TEST(CJobContext, AnOutputOutOfStepFailsAsItsKind)
{
    struct Case
    {
        const char* name;
        WrittenStreamInfo video, audio;
        const char* offset; // null: the output passes
    };
    // Pictures given from 0.56 s (25 a second) to 4.8 s, sound from 0 to 4.8 s.
    const Case cases[] = {
        {"late pictures led in", {120, 0, 4800}, {225, 0, 4800}, nullptr},
        {"late pictures kept late", {106, 560, 4800}, {225, 0, 4800}, nullptr},
        {"late pictures moved up", {103, 0, 4120}, {225, 0, 4800}, "0.68"},
        {"the sound moved later", {106, 560, 4800}, {225, 400, 5200}, "0.40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.local.SrcPath = "/m/late.mp4";
        job.local.DstPath = "/out/late.mov";
        CJobContext context(nullptr, false, false, true, job.local, nullptr);
        CRawVideoFrame picture(false, 0, 16, 16, true);
        picture.SetDuration(40);
        for (int ms = 560; ms < 4800; ms += 40) {
            picture.SetTimeStamp(ms);
            context.Gave(&picture, nullptr);
        }
        CMoorlanAudioFrame sound(false);
        sound.SetFormat(9, 48000, 2);
        sound.Allocate(1024);
        for (int64_t sample = 0; sample + 1024 <= 48000 * 48 / 10; sample += 1024) {
            sound.SetTimeStamp(sample * 10000000 / 48000);
            context.Gave(nullptr, &sound);
        }
        WrittenStreams writer(c.video, c.audio);
        std::string raised;
        try {
            context.CheckSoundOffset(&writer, 0, 1);
        } catch (const CBaseException& e) {
            raised = e.GetExceptionMsg();
        }
        if (!c.offset) {
            EXPECT_EQ(raised, "");
            continue;
        }
        QuentaBased::Failure failure;
        ASSERT_TRUE(QuentaBased::ReadFailure(raised, &failure)) << raised;
        EXPECT_EQ(failure.kind, FailureKind::OutputOutOfStep);
        EXPECT_EQ(failure.Figure("file"), "/out/late.mov");
        EXPECT_EQ(failure.Figure("offset"), c.offset);
        EXPECT_EQ(failure.Figure("source"), "/m/late.mp4");
    }
}

// An output shorter than what the source gave fails naming the output where
// the writer lost material, and naming the source where the source's own
// times account for the shortfall: a stretch they jump over, a picture
// stamped to last far on, times that run past the length the file states.
// One longer by more than its last picture fails too.
TEST(CJobContext, AShortOutputNamesTheSourceWhereTheSourcesTimesAccountForIt)
{
    struct Picture
    {
        int64_t at;
        int64_t lasts;
    };
    auto steady = [](int64_t from, int64_t to, std::vector<Picture>* pictures) {
        for (int64_t ms = from; ms < to; ms += 40)
            pictures->push_back({ms, 40});
    };
    struct Case
    {
        const char* name;
        std::vector<Picture> pictures;
        WrittenStreamInfo held;
        FailureKind kind; // Unknown: the output passes
        std::vector<QuentaBased::FailureFigure> figures;
    };
    std::vector<Case> cases;
    {
        Case c{"whole", {}, {150, 0, 5980}, FailureKind::Unknown, {}};
        steady(0, 6000, &c.pictures);
        cases.push_back(c);
    }
    {
        Case c{"the last picture stamped to last 1118 s",
               {},
               {150, 0, 5970},
               FailureKind::SourceTimesDamaged,
               {{"file", "/m/source.mp4"}, {"stream", "video"}, {"jumpsFrom", "6.00"}, {"jumpsTo", "1124.48"}}};
        steady(0, 5960, &c.pictures);
        c.pictures.push_back({5960, 1118520});
        cases.push_back(c);
    }
    {
        Case c{"times jumping 8 s",
               {},
               {150, 0, 6000},
               FailureKind::SourceTimesDamaged,
               {{"file", "/m/source.mp4"}, {"stream", "video"}, {"jumpsFrom", "3.00"}, {"jumpsTo", "11.00"}}};
        steady(0, 3000, &c.pictures);
        steady(11000, 14000, &c.pictures);
        cases.push_back(c);
    }
    {
        Case c{"times running past the file's stated 6 s",
               {},
               {150, 0, 6000},
               FailureKind::SourceTimesDamaged,
               {{"file", "/m/source.mp4"}, {"stream", "video"}, {"stamped", "6.80"}, {"stated", "6.00"}}};
        steady(0, 6800, &c.pictures);
        cases.push_back(c);
    }
    {
        Case c{"the writer lost the last 2 s",
               {},
               {100, 0, 4000},
               FailureKind::OutputShort,
               {{"file", "/out/short.mkv"},
                {"stream", "video"},
                {"held", "4.00"},
                {"gave", "6.00"},
                {"source", "/m/source.mp4"}}};
        steady(0, 6000, &c.pictures);
        cases.push_back(c);
    }
    // Longer than given: a last picture held whole passes, more fails
    // naming the output.
    {
        Case c{"a picture over", {}, {151, 0, 6040}, FailureKind::Unknown, {}};
        steady(0, 6000, &c.pictures);
        cases.push_back(c);
    }
    for (const auto& [endMs, held] : {std::pair<int64_t, const char*>{6080, "6.08"}, {8000, "8.00"}}) {
        Case c{"the writer ran on past the given 6 s",
               {},
               {static_cast<uint64_t>(endMs / 40), 0, endMs},
               FailureKind::OutputLong,
               {{"file", "/out/short.mkv"},
                {"stream", "video"},
                {"held", held},
                {"gave", "6.00"},
                {"source", "/m/source.mp4"}}};
        steady(0, 6000, &c.pictures);
        cases.push_back(c);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Job job;
        job.local.SrcPath = "/m/source.mp4";
        job.local.DstPath = "/out/short.mkv";
        CJobContext context(nullptr, false, false, true, job.local, nullptr);
        CRawVideoFrame picture(false, 0, 16, 16, true);
        for (const Picture& p : c.pictures) {
            picture.SetTimeStamp(static_cast<int>(p.at));
            picture.SetDuration(static_cast<unsigned>(p.lasts));
            context.Gave(&picture, nullptr);
        }
        WrittenStreams writer(c.held, WrittenStreamInfo{});
        std::string raised;
        try {
            context.CheckOutput(6.0, -1.0, &writer, 0, -1);
        } catch (const CBaseException& e) {
            raised = e.GetExceptionMsg();
        }
        if (c.kind == FailureKind::Unknown) {
            EXPECT_EQ(raised, "");
            continue;
        }
        QuentaBased::Failure failure;
        ASSERT_TRUE(QuentaBased::ReadFailure(raised, &failure)) << raised;
        EXPECT_EQ(failure.kind, c.kind) << raised;
        for (const QuentaBased::FailureFigure& f : c.figures)
            EXPECT_EQ(failure.Figure(f.name), f.value) << f.name;
    }
}
