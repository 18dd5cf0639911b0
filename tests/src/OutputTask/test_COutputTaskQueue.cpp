// The output task queue alone, without a widget, against an engine that
// records its calls and a stand-in for the upload after a conversion: what
// it asks of the engine as its tasks start, pause, resume, end, upload and
// go, how often it polls a record, and a task the engine refuses.

#define OUTPUT_TASK_TEST_PROGRAM "test_COutputTaskQueue"
#include "OutputTaskTestEngine.h"
#include "../../EventLoopWait.h"

#include "Basilvo/Basilvo.h"
#include "OutputTask/COutputTaskQueue.h"
#include "ProjectData/seixwriting.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>

using namespace OutputTaskTest;

// The queue alone, without a widget: what it asks of the engine as its tasks
// start, pause, resume, end, upload and go, and what it counts as running.
// The names of the conversions this program records as running, for the
// next start to name should it be killed.
QStringList RecordedRunning()
{
    const QDir folder(QString::fromStdString(Fablecut::EditDescriptionFolder()));
    QStringList names;
    for (const QString& record : folder.entryList({"*.seix.running"}, QDir::Files)) {
        QFile file(folder.filePath(record));
        if (file.open(QIODevice::ReadOnly))
            names << QString::fromUtf8(file.readAll()).section('\n', 0, 0); // the task's name; its output follows
    }
    names.sort();
    return names;
}

TEST(OutputTaskQueue, EngineCallsAndRunningTasks)
{
    ASSERT_TRUE(TheMedia().ok);
    RecordingConverter engine;
    std::unique_ptr<IProfile, ProfileRelease> upload(CreateProfile());
    ASSERT_TRUE(upload && upload->LoadFile((kBin + "/profile/4003.xml").c_str()));
    {
        COutputTaskQueue queue;
        queue.setAVConverter(&engine);
        CMMOutputTask* a = QueueTask("queue_a");
        CMMOutputTask* b = QueueTask("queue_b");
        CMMOutputTask* u = QueueTask("queue_u", upload.get());
        u->GetYoutubeInfo()->SetEnableUpload(true);
        auto seen = std::make_shared<StandInAction::Seen>();
        u->SetAfterAction(std::make_unique<StandInAction>(seen));
        for (CMMOutputTask* t : {a, b, u})
            queue.append(t);
        EXPECT_EQ(queue.count(), 3);
        for (CMMOutputTask* t : {a, b, u}) {
            QString why;
            ASSERT_TRUE(queue.submit(t, &why)) << why.toStdString();
            EXPECT_FALSE(COutputTaskQueue::isStartable(t));
        }
        EXPECT_EQ(engine.count("Start"), 1) << "one engine start for three tasks";
        EXPECT_EQ(queue.runningCount(), 3);
        EXPECT_EQ(seen->taskStarts, 1) << "the upload hears of its task's start";
        EXPECT_EQ(RecordedRunning(), (QStringList{a->GetTaskDstName(), b->GetTaskDstName(), u->GetTaskDstName()}));

        // A paused task stays in the engine's care and may be started again.
        queue.pause(a);
        EXPECT_EQ(engine.count("Pause " + std::to_string(a->GetConvertTaskID())), 1);
        a->GetBaseConvertTaskInfo()->SetState(Moorland::CONVERT_TASK_PAUSED);
        EXPECT_TRUE(COutputTaskQueue::isStartable(a));
        EXPECT_EQ(queue.runningCount(), 3);
        queue.resume(a);
        EXPECT_EQ(engine.count("Resume " + std::to_string(a->GetConvertTaskID())), 1);

        queue.conversionFinished(a);
        queue.conversionFailed(b);
        queue.conversionFinished(u);
        EXPECT_TRUE(RecordedRunning().isEmpty()) << "finished and failed conversions are no longer recorded";
        EXPECT_EQ(queue.runningCount(), 1) << "the upload task stays until its upload ends";
        EXPECT_EQ(engine.count("Stop 0"), 0);
        EXPECT_EQ(seen->runs, 0) << "the queue runs an upload when it sees the finish in the record";
        queue.uploadEnded(u);
        EXPECT_EQ(queue.runningCount(), 0);
        EXPECT_EQ(engine.count("Stop 0"), 0) << "the end of an upload does not stop the engine";
        EXPECT_EQ(queue.count(), 3) << "ended tasks stay in the list";

        // Removing a task the engine no longer runs makes no engine call;
        // removing a running one takes it out of the engine.
        engine.calls.clear();
        queue.remove(b);
        EXPECT_TRUE(engine.calls.empty());
        CMMOutputTask* c = QueueTask("queue_c");
        queue.append(c);
        ASSERT_TRUE(queue.submit(c));
        EXPECT_EQ(engine.count("Start"), 0) << "the engine stayed started after the upload";
        const int id = c->GetConvertTaskID();
        EXPECT_EQ(RecordedRunning(), QStringList{c->GetTaskDstName()});
        queue.remove(c);
        EXPECT_TRUE(RecordedRunning().isEmpty()) << "a removed conversion is no longer recorded";
        EXPECT_EQ(engine.count("Remove " + std::to_string(id)), 1);
        EXPECT_EQ(queue.count(), 2);

        // Going away while a task still runs ends everything in the engine.
        CMMOutputTask* d = QueueTask("queue_d");
        queue.append(d);
        ASSERT_TRUE(queue.submit(d));
        engine.calls.clear();
    }
    EXPECT_TRUE(RecordedRunning().isEmpty()) << "nor are those of a closed list";
    ASSERT_EQ(engine.calls.size(), 2u);
    EXPECT_EQ(engine.calls[0], "StopAll");
    EXPECT_EQ(engine.calls[1], "Stop 1");
}

// The queue alone drives its tasks from their records: one timer polls every
// converting task every 500 ms, a paused task is not polled, a finished
// upload task is uploaded (an upload refused at its start, as without a
// service to send to) and stays finished, and a failure comes with the
// engine's reason and log.
TEST(OutputTaskQueue, PollsRecordsThenUploadsAFinishedTask)
{
    ASSERT_TRUE(TheMedia().ok);
    RecordingConverter engine;
    std::unique_ptr<IProfile, ProfileRelease> upload(CreateProfile());
    ASSERT_TRUE(upload && upload->LoadFile((kBin + "/profile/4003.xml").c_str()));
    COutputTaskQueue queue;
    queue.setAVConverter(&engine);
    CMMOutputTask* u = QueueTask("poll_u", upload.get());
    u->GetYoutubeInfo()->SetEnableUpload(true);
    auto seen = std::make_shared<StandInAction::Seen>();
    u->SetAfterAction(std::make_unique<StandInAction>(seen, UploadFailure::NoService));
    CMMOutputTask* p = QueueTask("poll_p");
    queue.append(u);
    queue.append(p);

    // Each poll is seen with the wait the queue armed before it: the pace is
    // read from the queue's own timer, never from how fast the machine is.
    QTimer* pollTimer = queue.findChild<QTimer*>();
    ASSERT_NE(pollTimer, nullptr);
    std::map<CMMOutputTask*, std::vector<int>> pollWaits;
    std::map<CMMOutputTask*, double> lastPercent;
    QObject::connect(&queue, &COutputTaskQueue::taskPolled, [&](CMMOutputTask* t, int, double percent) {
        pollWaits[t].push_back(pollTimer->interval());
        lastPercent[t] = percent;
    });
    QSignalSpy finished(&queue, &COutputTaskQueue::taskFinished);
    QSignalSpy failed(&queue, &COutputTaskQueue::taskFailed);
    QSignalSpy uploadStarted(&queue, &COutputTaskQueue::uploadStarted);
    QSignalSpy uploadFailed(&queue, &COutputTaskQueue::uploadFailed);
    QSignalSpy uploadSucceeded(&queue, &COutputTaskQueue::uploadSucceeded);
    for (CMMOutputTask* t : {u, p}) {
        QString why;
        ASSERT_TRUE(queue.submit(t, &why)) << why.toStdString();
        EXPECT_TRUE(queue.isPolled(t));
    }
    u->GetBaseConvertTaskInfo()->SetPercent(37);
    // A task just handed over is looked at often for its first second; then
    // the beat holds (nothing is ending: no sooner look is due).
    const auto beatPolls = [&](CMMOutputTask* t) {
        const std::vector<int>& waits = pollWaits[t];
        return std::count(waits.begin(), waits.end(), int(COutputTaskQueue::kPollInterval));
    };
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return beatPolls(u) >= 2 && beatPolls(p) >= 2; }, 60000));
    EXPECT_EQ(lastPercent[u], 37);
    for (CMMOutputTask* t : {u, p}) {
        const std::vector<int>& waits = pollWaits[t];
        const auto beat = std::find(waits.begin(), waits.end(), int(COutputTaskQueue::kPollInterval));
        for (auto w = waits.begin(); w != waits.end(); ++w)
            EXPECT_EQ(*w, w < beat ? COutputTaskQueue::kFirstPollInterval : COutputTaskQueue::kPollInterval)
                << "poll " << (w - waits.begin());
    }

    queue.pause(p);
    EXPECT_FALSE(queue.isPolled(p));
    const size_t pausedPolls = pollWaits[p].size();
    const size_t runningPolls = pollWaits[u].size();
    // Every tick polls every polled task: two ticks for u without p.
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return pollWaits[u].size() >= runningPolls + 2; }, 60000));
    EXPECT_EQ(pollWaits[p].size(), pausedPolls) << "a paused task is not polled";
    EXPECT_EQ(queue.runningCount(), 2);
    u->GetBaseConvertTaskInfo()->SetPercent(100);
    u->GetBaseConvertTaskInfo()->SetState(Moorland::CONVERT_TASK_FINISHED);
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return !uploadFailed.isEmpty(); }, 60000));
    ASSERT_EQ(finished.count(), 1);
    EXPECT_EQ(finished.at(0).at(0).value<CMMOutputTask*>(), u);
    EXPECT_EQ(seen->runs, 1);
    EXPECT_EQ(uploadStarted.count(), 0) << "no service to send to: nothing begins";
    EXPECT_EQ(uploadFailed.count(), 1);
    EXPECT_EQ(uploadFailed.at(0).at(0).value<CMMOutputTask*>(), u);
    EXPECT_EQ(uploadFailed.at(0).at(1).toInt(), int(COutputTaskQueue::UPLOAD_NO_SERVICE));
    EXPECT_TRUE(uploadFailed.at(0).at(2).toBool()) << "refused before anything was sent";
    EXPECT_EQ(uploadSucceeded.count(), 0);
    EXPECT_EQ(failed.count(), 0) << "the conversion stays finished whatever the upload does";
    EXPECT_EQ(u->GetBaseConvertTaskInfo()->GetState(), Moorland::CONVERT_TASK_FINISHED);
    EXPECT_FALSE(queue.isPolled(u));
    EXPECT_EQ(queue.runningCount(), 1) << "the paused task only";
    EXPECT_EQ(engine.count("Stop 0"), 0);

    queue.resume(p);
    EXPECT_TRUE(queue.isPolled(p));
    engine.failures[p->GetConvertTaskID()] = "The source ended early";
    p->GetBaseConvertTaskInfo()->SetState(Moorland::CONVERT_TASK_FAILED);
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return !failed.isEmpty(); }, 60000));
    EXPECT_EQ(failed.at(0).at(0).value<CMMOutputTask*>(), p);
    EXPECT_EQ(failed.at(0).at(1).toString(), "The source ended early");
    EXPECT_EQ(failed.at(0).at(2).toString(), QString("/tmp/job%1.log").arg(p->GetConvertTaskID()));
    EXPECT_EQ(queue.runningCount(), 0);
    EXPECT_EQ(engine.count("Stop 0"), 1);
    EXPECT_FALSE(queue.isPolled(p));
    EXPECT_FALSE(pollTimer->isActive()) << "ended tasks are not polled";
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(failed.count(), 1);
}

// An upload that begins is followed to its end: the queue passes on its
// start, its progress and how it ended, and keeps the task running until
// then; the conversion stays finished whatever the upload does.
TEST(OutputTaskQueue, FollowsAnUploadThatBeginsToItsEnd)
{
    ASSERT_TRUE(TheMedia().ok);
    std::unique_ptr<IProfile, ProfileRelease> upload(CreateProfile());
    ASSERT_TRUE(upload && upload->LoadFile((kBin + "/profile/4003.xml").c_str()));
    struct Case
    {
        const char* name;
        bool succeeds;
    };
    for (const Case& c : {Case{"sent whole", true}, Case{"cut off while sending", false}}) {
        SCOPED_TRACE(c.name);
        RecordingConverter engine;
        COutputTaskQueue queue;
        queue.setAVConverter(&engine);
        CMMOutputTask* u = QueueTask(QString("follow_") + (c.succeeds ? "ok" : "cut"), upload.get());
        u->GetYoutubeInfo()->SetEnableUpload(true);
        auto seen = std::make_shared<StandInAction::Seen>();
        u->SetAfterAction(std::make_unique<StandInAction>(seen));
        queue.append(u);
        QSignalSpy finished(&queue, &COutputTaskQueue::taskFinished);
        QSignalSpy started(&queue, &COutputTaskQueue::uploadStarted);
        QSignalSpy progress(&queue, &COutputTaskQueue::uploadProgress);
        QSignalSpy succeeded(&queue, &COutputTaskQueue::uploadSucceeded);
        QSignalSpy failed(&queue, &COutputTaskQueue::uploadFailed);
        ASSERT_TRUE(queue.submit(u));
        EXPECT_EQ(seen->taskStarts, 1);
        u->GetBaseConvertTaskInfo()->SetPercent(100);
        u->GetBaseConvertTaskInfo()->SetState(Moorland::CONVERT_TASK_FINISHED);
        ASSERT_TRUE(EventLoop::QWaitFor([&] { return started.count() == 1; }, 60000));
        ASSERT_EQ(finished.count(), 1);
        EXPECT_EQ(started.at(0).at(0).value<CMMOutputTask*>(), u);
        ASSERT_NE(seen->listener, nullptr);
        EXPECT_EQ(queue.runningCount(), 1) << "the task runs while it uploads";
        seen->listener->ActionProgress(400, 1000);
        ASSERT_EQ(progress.count(), 1);
        EXPECT_EQ(progress.at(0).at(1).toLongLong(), 400);
        EXPECT_EQ(progress.at(0).at(2).toLongLong(), 1000);
        if (c.succeeds) {
            seen->listener->ActionSucceeded();
            EXPECT_EQ(succeeded.count(), 1);
            EXPECT_EQ(failed.count(), 0);
        } else {
            seen->listener->ActionFailed(UploadFailure::RemoteClosed, false, "the server closed", "follow_cut.mp4");
            ASSERT_EQ(failed.count(), 1);
            EXPECT_EQ(failed.at(0).at(1).toInt(), int(UploadFailure::RemoteClosed));
            EXPECT_FALSE(failed.at(0).at(2).toBool()) << "part of the file was sent";
            EXPECT_EQ(failed.at(0).at(3).toString(), "the server closed");
            EXPECT_EQ(failed.at(0).at(4).toString(), "follow_cut.mp4");
            EXPECT_EQ(succeeded.count(), 0);
        }
        EXPECT_EQ(seen->runs, 1);
        EXPECT_EQ(queue.runningCount(), 0);
        EXPECT_EQ(u->GetBaseConvertTaskInfo()->GetState(), Moorland::CONVERT_TASK_FINISHED);
        EXPECT_EQ(engine.count("Stop 0"), 0) << "the end of an upload does not stop the engine";
    }
}

// A record that shows every picture done is near its end: the queue looks
// for the end often from then on, so the finish shows when it is there, and
// goes back to its beat when no task is ending.
TEST(OutputTaskQueue, LooksForTheEndOftenOnceATaskHasDoneItsPictures)
{
    ASSERT_TRUE(TheMedia().ok);
    RecordingConverter engine;
    COutputTaskQueue queue;
    queue.setAVConverter(&engine);
    CMMOutputTask* ending = QueueTask("ending");
    CMMOutputTask* other = QueueTask("other");
    queue.append(ending);
    queue.append(other);
    // Each poll is seen with the wait the queue armed before it.
    QTimer* pollTimer = queue.findChild<QTimer*>();
    ASSERT_NE(pollTimer, nullptr);
    struct Poll
    {
        int wait;
        double percent;
    };
    std::vector<Poll> polls, otherPolls;
    QObject::connect(&queue, &COutputTaskQueue::taskPolled, [&](CMMOutputTask* t, int, double percent) {
        (t == ending ? polls : otherPolls).push_back({pollTimer->interval(), percent});
    });
    std::vector<int> finishedAfter;
    QObject::connect(&queue, &COutputTaskQueue::taskFinished,
                     [&](CMMOutputTask*) { finishedAfter.push_back(pollTimer->interval()); });
    QSignalSpy finished(&queue, &COutputTaskQueue::taskFinished);
    for (CMMOutputTask* t : {ending, other})
        ASSERT_TRUE(queue.submit(t));
    ending->GetBaseConvertTaskInfo()->SetPercent(100);
    const auto sawAllDone = [&] {
        return std::find_if(polls.begin(), polls.end(), [](const Poll& p) { return p.percent >= 100.0; });
    };
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return polls.end() - sawAllDone() >= 4; }, 60000));
    // Past the first poll that saw 100 %, the end is looked for often.
    for (auto poll = sawAllDone() + 1; poll != polls.end(); ++poll)
        EXPECT_LE(poll->wait, COutputTaskQueue::kEndPollInterval) << "poll " << (poll - polls.begin());
    ending->GetBaseConvertTaskInfo()->SetState(Moorland::CONVERT_TASK_FINISHED);
    ASSERT_TRUE(EventLoop::QWaitFor([&] { return finished.count() == 1; }, 60000));
    ASSERT_EQ(finishedAfter.size(), 1u);
    EXPECT_LE(finishedAfter[0], COutputTaskQueue::kEndPollInterval) << "the finish shows soon after the record says so";
    // The other task at 40 % is polled at the usual beat again, once its
    // first second is over.
    other->GetBaseConvertTaskInfo()->SetPercent(40);
    ASSERT_TRUE(EventLoop::QWaitFor(
        [&] {
            return otherPolls.size() >= 2 && otherPolls.back().wait == COutputTaskQueue::kPollInterval &&
                   otherPolls[otherPolls.size() - 2].wait == COutputTaskQueue::kPollInterval;
        },
        60000))
        << "one poll every 500 ms while nothing is ending";
}

// A task just handed over is looked at soon, and its pace is judged from
// where it started: a job that is done in a fraction of the beat shows
// finished when it is, not at the next beat; so is one whose worker has not
// begun yet at the first looks (its record as the engine left it).
TEST(OutputTaskQueue, LooksSoonAtATaskJustHandedOver)
{
    ASSERT_TRUE(TheMedia().ok);
    for (const bool workerBegun : {true, false}) {
        SCOPED_TRACE(workerBegun ? "worker begun" : "worker not begun yet");
        RecordingConverter engine;
        COutputTaskQueue queue;
        queue.setAVConverter(&engine);
        CMMOutputTask* quick = QueueTask(workerBegun ? "quick" : "quick_late");
        queue.append(quick);
        QSignalSpy finished(&queue, &COutputTaskQueue::taskFinished);
        // The wait the queue armed before each poll, and when each poll came
        // by a clock started before the hand-over (never less than the
        // queue's own time since it).
        QTimer* pollTimer = queue.findChild<QTimer*>();
        ASSERT_NE(pollTimer, nullptr);
        QElapsedTimer clock;
        clock.start();
        std::vector<std::pair<int, qint64>> polls;
        QObject::connect(&queue, &COutputTaskQueue::taskPolled, [&](CMMOutputTask*, int, double) {
            polls.emplace_back(pollTimer->interval(), clock.elapsed());
        });
        ASSERT_TRUE(queue.submit(quick));
        Moorland::ConvertTaskInfo2* record = quick->GetBaseConvertTaskInfo();
        // The engine's record of a job whose worker has not begun: no state yet.
        record->SetState(workerBegun ? Moorland::CONVERT_TASK_RUNNING : 0);
        if (workerBegun)
            record->SetPercent(70);
        ASSERT_TRUE(EventLoop::QWaitFor([&] { return polls.size() >= (workerBegun ? 1u : 2u); }, 60000));
        record->SetState(Moorland::CONVERT_TASK_RUNNING);
        record->SetPercent(100);
        record->SetState(Moorland::CONVERT_TASK_FINISHED);
        ASSERT_TRUE(EventLoop::QWaitFor([&] { return finished.count() == 1; }, 60000));
        ASSERT_GE(polls.size(), 2u);
        EXPECT_EQ(polls.front().first, COutputTaskQueue::kFirstPollInterval);
        // Each look within the first second armed the next one soon, not at
        // the beat. (Past that second the beat is right.)
        for (size_t i = 1; i < polls.size(); ++i) {
            if (polls[i - 1].second < COutputTaskQueue::kFirstLooksMs) {
                EXPECT_EQ(polls[i].first, COutputTaskQueue::kFirstPollInterval) << "look " << i << " came at the beat";
            }
        }
    }
}

// The next look at a running task comes at the beat, sooner when at the
// pace since the last look its pictures are done before the beat.
TEST(OutputTaskQueue, LooksSoonerAsThePicturesNearTheirEnd)
{
    const int beat = COutputTaskQueue::kPollInterval, end = COutputTaskQueue::kEndPollInterval;
    const struct
    {
        double percent, previous;
        int waited, next;
    } cases[] = {
        {100.0, 90.0, beat, end}, // the pictures are done
        {30.0, -1.0, beat, beat}, // the first look: no pace yet
        {40.0, 40.0, beat, beat}, // no progress
        {30.0, 40.0, beat, beat}, // a second pass starts lower
        {60.0, 40.0, beat, beat}, // 20 % a beat: the end is two beats off
        {90.0, 80.0, beat, beat}, // 10 % a beat: exactly a beat off
        {95.0, 80.0, beat, 166},  // 15 % a beat: 5 % is a third of one
        {99.9, 80.0, beat, end},  // due at once: the end poll
        {97.0, 95.0, 100, 150},   // after a short wait the pace is judged on it
    };
    for (const auto& c : cases)
        EXPECT_EQ(COutputTaskQueue::nextPollInterval(c.percent, c.previous, c.waited), c.next)
            << c.percent << " after " << c.previous << " " << c.waited << " ms before";
}

TEST(OutputTaskQueue, TaskThatCannotBeSubmittedStaysStartableWithItsReason)
{
    ASSERT_TRUE(TheMedia().ok);
    RecordingConverter engine;
    COutputTaskQueue queue;
    queue.setAVConverter(&engine);
    // A task without a timeline is refused before the engine sees it.
    auto* bare = new CMMOutputTask(TheMedia().manager, nullptr, nullptr);
    bare->SetProfile(TheMedia().profile.get());
    queue.append(bare);
    QString why;
    EXPECT_FALSE(queue.submit(bare, &why));
    EXPECT_TRUE(why.contains("no timeline")) << why.toStdString();
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_EQ(queue.runningCount(), 0);
    EXPECT_TRUE(COutputTaskQueue::isStartable(bare));
}
