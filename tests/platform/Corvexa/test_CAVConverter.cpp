// The conversion engine driven with FakeConvWorker, a stand-in worker that
// reads the real command line and record but only copies bytes, so that
// scheduling, pause, cancel and crashes can be played exactly.

#include "CAVConverter.h"
#include "CorvexaTestUtil.h"
#include "ConvertTaskInfo2.h"
#include "IAVManager.h"
#include "IProfile.h"
#include "MemFileMapping.h"
#include "WorkNames.h"
#include "../../TestFolder.h"

#include "Basilvo/Basilvo.h"
#include "CBaseException.h"
#include "Failure.h"

#include <gtest/gtest.h>

#include <sched.h>

#include <chrono>
#include <csignal>
#include <dirent.h>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <spawn.h>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

using Moorland::CAVConverter;
using Moorland::ConvertTaskInfo2;

namespace {

const std::string kFakeWorker = std::string(FABLECUT_TEST_BIN_DIR) + "/FakeConvWorker";
using CorvexaTest::kHostHelper;

struct EngineReleaser
{
    void operator()(CAVConverter* p) const { p->Release(); }
};
using EnginePtr = std::unique_ptr<CAVConverter, EngineReleaser>;

bool WaitFor(const std::function<bool()>& done, int nPatienceMs = 60000, const char* file = __builtin_FILE(),
             int line = __builtin_LINE())
{
    return CorvexaTest::WaitFor(done, nPatienceMs, file, line);
}

using CorvexaTest::ProcessStopped;
using CorvexaTest::ReadFile;

// An environment variable set (nullptr: unset) for one scope.
struct EnvVar
{
    std::string sName;
    const char* sOld = std::getenv(sName.c_str());
    std::string sSaved = sOld ? sOld : "";
    EnvVar(const char* name, const char* sValue) : sName(name) { sValue ? setenv(name, sValue, 1) : unsetenv(name); }
    ~EnvVar() { sOld ? setenv(sName.c_str(), sSaved.c_str(), 1) : unsetenv(sName.c_str()); }
};

// The temporary folder the engine makes its own folder in, for one scope.
struct TmpDir : EnvVar
{
    explicit TmpDir(const std::string& sNew) : EnvVar("TMPDIR", sNew.c_str()) {}
};

class CAVConverterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folder.Ok());
        m_sDir = m_folder.Dir();
        m_sSource = m_sDir + "/source.bin";
        std::string sBytes;
        for (int i = 0; i < 200000; ++i)
            sBytes += static_cast<char>((i * 7919) >> 3);
        std::ofstream(m_sSource, std::ios::binary) << sBytes;
    }

    EnginePtr NewEngine(const std::string& sWorker = kFakeWorker)
    {
        return EnginePtr(new CAVConverter(nullptr, sWorker));
    }
    std::string Dest(int n) const { return m_sDir + "/out" + std::to_string(n) + ".bin"; }
    int Add(CAVConverter& engine, const std::string& sProfile, int nOut, const char* sImporter = "")
    {
        return engine.AddTask(
            m_sSource.c_str(), Dest(nOut).c_str(),
            [&sProfile](const std::string& sPath) { std::ofstream(sPath) << sProfile << "\n"; }, sImporter);
    }
    static int State(CAVConverter& engine, int nId) { return engine.GetConvertTaskInfo(nId)->GetState(); }
    static std::string ErrorText(CAVConverter& engine, int nId)
    {
        // The record's text lies in the engine's job file, reached here the
        // way the worker does.
        ConvertTaskInfo2* pRecord = engine.GetConvertTaskInfo(nId);
        std::unique_ptr<CMemFileMapping> pFile(CMemFileMapping::OpenFileMap(engine.GetJobFilePath(), 8u << 20));
        const char* sText = pFile ? pFile->GetText(pRecord->ErrorText) : nullptr;
        return sText ? sText : "";
    }
    // The worker took its job and the engine knows its process.
    static bool Running(CAVConverter& engine, int nId)
    {
        return State(engine, nId) == Moorland::CONVERT_TASK_RUNNING && engine.GetWorkerPid(nId) != 0;
    }
    // Waits until the task has ended, in whichever state, and its worker is
    // gone; true when it ended in nState.
    bool Ends(CAVConverter& engine, int nId, int nState, const char* file = __builtin_FILE(),
              int line = __builtin_LINE())
    {
        int nEnd = 0;
        WaitFor(
            [&] {
                nEnd = State(engine, nId);
                const bool bEnded = nEnd == Moorland::CONVERT_TASK_CANCEL || nEnd == Moorland::CONVERT_TASK_FAILED ||
                                    nEnd == Moorland::CONVERT_TASK_FINISHED;
                return bEnded && engine.GetWorkerPid(nId) == 0;
            },
            60000, file, line);
        return nEnd == nState;
    }

    MediaTest::Folder m_folder{"corvexa-test"};
    std::string m_sDir;
    std::string m_sSource;
};

TEST_F(CAVConverterTest, RunsAtMostTheLimitAtOnceAndTheRestWaitTheirTurn)
{
    EnginePtr engine = NewEngine();
    engine->SetMaxRunProgressCount(2);
    int ids[3];
    for (int i = 0; i < 3; ++i)
        ids[i] = Add(*engine, "duration_ms=1500", i);
    ASSERT_GE(ids[0], 0);
    ASSERT_GE(ids[2], 0);

    // Nothing runs before the start.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(engine->GetLiveWorkerCount(), 0);
    EXPECT_EQ(State(*engine, ids[0]), 0);

    ASSERT_TRUE(engine->StartConvert());
    ASSERT_TRUE(WaitFor([&] { return State(*engine, ids[0]) == 1 && State(*engine, ids[1]) == 1; }));
    EXPECT_EQ(State(*engine, ids[2]), 0) << "the third waits for a free place";
    int nMost = 0;
    ASSERT_TRUE(WaitFor([&] {
        nMost = std::max(nMost, engine->GetLiveWorkerCount());
        for (int id : ids) {
            if (State(*engine, id) != Moorland::CONVERT_TASK_FINISHED)
                return false;
        }
        return engine->GetLiveWorkerCount() == 0;
    }));
    EXPECT_EQ(nMost, 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ReadFile(Dest(i)), ReadFile(m_sSource)) << i;
        EXPECT_EQ(engine->GetConvertTaskInfo(ids[i])->GetPercent(), 100.0);
    }

    // A task added while the run lasts starts by itself.
    int nLate = Add(*engine, "duration_ms=50", 3);
    EXPECT_TRUE(Ends(*engine, nLate, Moorland::CONVERT_TASK_FINISHED));
}

TEST_F(CAVConverterTest, RecordCarriesTheTaskIdPassesAndPathsForTheWorker)
{
    EnginePtr engine = NewEngine();
    Moorland::JobPlan twoPasses;
    twoPasses.passes = 2;
    int nId = engine->AddTask(
        m_sSource.c_str(), Dest(0).c_str(), [](const std::string& sPath) { std::ofstream(sPath) << "x=1\n"; },
        "SimpleEditImporter", twoPasses);
    ConvertTaskInfo2* pRecord = engine->GetConvertTaskInfo(nId);
    ASSERT_NE(pRecord, nullptr);
    EXPECT_EQ(pRecord->TaskID, nId);
    EXPECT_EQ(pRecord->Pass, 2);
    EXPECT_EQ(pRecord->TrimStart, 0);
    EXPECT_EQ(pRecord->TrimLength, -1);
    EXPECT_EQ(pRecord->ErrorTextCapacity, 1000u);
    ASSERT_TRUE(pRecord->HasJobKind());
    EXPECT_EQ(pRecord->GetJobKind(), Moorland::JobKind::Transcode);

    std::unique_ptr<CMemFileMapping> pFile(CMemFileMapping::OpenFileMap(engine->GetJobFilePath(), 8u << 20));
    ASSERT_TRUE(pFile);
    EXPECT_STREQ(pFile->GetText(pRecord->SrcPathText), m_sSource.c_str());
    EXPECT_STREQ(pFile->GetText(pRecord->DstPathText), Dest(0).c_str());

    // The profile's "remux" is read once, here: the record tells the worker.
    for (int nRemux : {0, 1, 2, 3, 4, 9}) {
        IProfile* pProfile = CreateProfile();
        ASSERT_NE(pProfile, nullptr);
        pProfile->GetParams()->SetInt("remux", nRemux);
        const int nKindTask = engine->AddConvertTask(m_sSource.c_str(), Dest(2).c_str(), pProfile, false, "");
        pProfile->Release();
        ConvertTaskInfo2* pKinded = engine->GetConvertTaskInfo(nKindTask);
        ASSERT_NE(pKinded, nullptr) << nRemux;
        EXPECT_EQ(pKinded->GetJobKind(), Moorland::JobKindFromRemux(nRemux)) << nRemux;
        engine->RemoveConvertTask(nKindTask);
    }
    // So are the split and multi-stream parameters, before "remux".
    struct Planned
    {
        const char* key;
        double value;
        Moorland::JobKind kind;
    };
    for (const Planned& p : {Planned{"ExportPerFileSize", 20971520.0, Moorland::JobKind::SplitBySize},
                             Planned{"MultiStream", 1, Moorland::JobKind::MultiStream}}) {
        IProfile* pProfile = CreateProfile();
        ASSERT_NE(pProfile, nullptr);
        pProfile->GetParams()->SetInt("remux", 1);
        if (std::string(p.key) == "MultiStream")
            pProfile->GetParams()->SetInt(p.key, static_cast<int>(p.value));
        else
            pProfile->GetParams()->SetDouble(p.key, p.value);
        const int nTask = engine->AddConvertTask(m_sSource.c_str(), Dest(2).c_str(), pProfile, true, "");
        pProfile->Release();
        Moorland::JobPlan plan;
        ASSERT_TRUE(Moorland::ReadJobPlan(engine->GetConvertTaskInfo(nTask), &plan)) << p.key;
        EXPECT_EQ(plan.kind, p.kind) << p.key;
        // A split writes each part as it goes: one pass, whatever was asked.
        EXPECT_EQ(plan.passes, p.kind == Moorland::JobKind::SplitBySize ? 1 : 2) << p.key;
        EXPECT_EQ(plan.perFileBytes, p.kind == Moorland::JobKind::SplitBySize ? 20971520 : 0) << p.key;
        engine->RemoveConvertTask(nTask);
    }

    EXPECT_EQ(engine->GetConvertTaskInfo(nId + 100), nullptr);
    EXPECT_NE(GetQuentaException()->GetExceptionCode(), 0);
    // No profile, no task.
    EXPECT_EQ(engine->AddConvertTask(m_sSource.c_str(), Dest(1).c_str(), nullptr, false, ""), -1);
    EXPECT_EQ(GetQuentaException()->GetExceptionCode(), QB_ERR_BAD_POINTER);
    EXPECT_EQ(engine->AddTask(
                  nullptr, Dest(1).c_str(), [](const std::string&) {}, ""),
              -1);
    // A profile writer that leaves no file is a failure, not a task.
    EXPECT_EQ(engine->AddTask(
                  m_sSource.c_str(), Dest(1).c_str(), [](const std::string&) {}, ""),
              -1);
    EXPECT_EQ(GetQuentaException()->GetExceptionCode(), QB_ERR_FILE_IO);
}

TEST_F(CAVConverterTest, WorkerLoadsTheEnginesOwnCopyOfTheProfile)
{
    EnginePtr engine = NewEngine();
    IProfile* pProfile = CreateProfile();
    ASSERT_NE(pProfile, nullptr);
    pProfile->GetDesc()->SetFormatName("MP4");
    pProfile->GetVideoProfile()->SetBitrate(2500);
    int nId = engine->AddConvertTask(m_sSource.c_str(), Dest(0).c_str(), pProfile, false, "");
    ASSERT_GE(nId, 0);
    // The caller's object may change or go before the task runs.
    pProfile->GetVideoProfile()->SetBitrate(100);
    pProfile->Release();
    engine->StartConvert();
    ASSERT_TRUE(Ends(*engine, nId, Moorland::CONVERT_TASK_FINISHED));

    IProfile* pLoaded = CreateProfile();
    ASSERT_TRUE(pLoaded->LoadFile((Dest(0) + ".profile").c_str()));
    EXPECT_STREQ(pLoaded->GetDesc()->GetFormatName(), "MP4");
    EXPECT_EQ(pLoaded->GetVideoProfile()->GetBitrate(), 2500);
    pLoaded->Release();
}

TEST_F(CAVConverterTest, WorkerIsStartedWithTheCommandLineItReadsBack)
{
    // A temporary folder with a blank in its name puts one into every path
    // the line carries.
    const std::string sTmp = m_sDir + "/my temp";
    ASSERT_EQ(mkdir(sTmp.c_str(), 0700), 0);
    TmpDir tmpDir(sTmp);
    // The worker's media manager gets the program's decoder choice, never
    // the TiVo key: a command line is readable by every user.
    Moorland::IAVManager* pManager = CreateAVManager("/tmp/", nullptr);
    ASSERT_NE(pManager, nullptr);
    pManager->SetOption("SELECTED_DECODER", "X264_DECODER");
    pManager->SetOption("TiVoMediaAccessKey", "0123456789");

    struct Case
    {
        int nCores;
        const char* sImporter;
        const char* sAllCpu;
        const char* sCpus; // "" any
    };
    // A worker the engine does not pin runs on the processors this process
    // may use, which a cpuset or taskset can make fewer than the machine has.
    cpu_set_t ownSet;
    CPU_ZERO(&ownSet);
    ASSERT_EQ(::sched_getaffinity(0, sizeof ownSet, &ownSet), 0);
    const int nCpus = CPU_COUNT(&ownSet);
    const Case cases[] = {
        {1, "", "0", "1"},
        {0, "SimpleEditImporter", "1", ""},
    };
    // A worker started on standby is handed the same words and pinned the
    // same way, after it has loaded.
    int n = 0;
    for (const bool bStandby : {false, true}) {
        EnginePtr engine(new CAVConverter(pManager, kFakeWorker));
        if (bStandby)
            engine->KeepWorkerOnStandby();
        engine->StartConvert();
        for (const Case& c : cases) {
            SCOPED_TRACE(bStandby ? "on standby" : "started for the task");
            engine->SetUseCPUCore(c.nCores);
            int nStandby = 0;
            if (bStandby) {
                ASSERT_TRUE(WaitFor([&] { return (nStandby = engine->GetStandbyWorkerPid()) != 0; }));
            }
            const std::string sReport = m_sDir + "/report" + std::to_string(n) + ".txt";
            int nId = Add(*engine, "duration_ms=300\nreport=" + sReport, n, c.sImporter);
            ASSERT_TRUE(WaitFor([&] { return State(*engine, nId) != 0 && engine->GetWorkerPid(nId) != 0; }));
            if (bStandby) {
                EXPECT_EQ(engine->GetWorkerPid(nId), nStandby) << "the task runs in the worker on standby";
                EXPECT_EQ(engine->GetStandbyWorkerPid(), 0) << "no worker waits beside a running one";
            }
            ASSERT_TRUE(Ends(*engine, nId, Moorland::CONVERT_TASK_FINISHED)) << ErrorText(*engine, nId);
            std::map<std::string, std::string> report;
            std::istringstream in(ReadFile(sReport));
            std::string sLine;
            while (std::getline(in, sLine))
                report[sLine.substr(0, sLine.find('='))] = sLine.substr(sLine.find('=') + 1);
            EXPECT_EQ(report["jobfile"], engine->GetJobFilePath());
            EXPECT_NE(report["jobfile"].find("my temp"), std::string::npos);
            EXPECT_EQ(report["importer"], c.sImporter);
            EXPECT_EQ(report["config"], "SELECTED_DECODER=X264_DECODER;FFmpegVersion=0");
            EXPECT_EQ(report["mapsize"], std::to_string(8u << 20));
            EXPECT_EQ(report["stats"], "1");
            EXPECT_EQ(report["allcpu"], c.sAllCpu) << c.nCores;
            if (*c.sCpus)
                EXPECT_EQ(report["cpus"], c.sCpus);
            else
                EXPECT_EQ(report["cpus"], std::to_string(nCpus));
            EXPECT_NE(report["log"].find("my temp"), std::string::npos);
            EXPECT_EQ(report["standby"], bStandby ? "1" : "0");
            ++n;
        }
        // The next worker waits once the engine is idle, and goes with it.
        int nLast = 0;
        if (bStandby) {
            ASSERT_TRUE(WaitFor([&] { return (nLast = engine->GetStandbyWorkerPid()) != 0; }));
        }
        engine.reset();
        if (nLast) {
            EXPECT_EQ(MediaTest::ProcState(nLast), 0) << "the worker on standby is gone with its engine";
        }
    }
    pManager->Release();
}

// Every worker, started for its task or on standby, asks for its heap in
// large pages; a user's own malloc settings go with it, and one that already
// says whether to use large pages is left as it is.
TEST_F(CAVConverterTest, WorkersAskForLargePagesAndKeepTheUsersMallocSettings)
{
    struct Case
    {
        const char* sOwn; // the engine's GLIBC_TUNABLES, nullptr: unset
        const char* sWorker;
    };
    const Case cases[] = {
        {nullptr, "glibc.malloc.hugetlb=1"},
        {"", "glibc.malloc.hugetlb=1"},
        {"glibc.malloc.arena_max=2", "glibc.malloc.arena_max=2:glibc.malloc.hugetlb=1"},
        {"glibc.malloc.hugetlb=0", "glibc.malloc.hugetlb=0"},
        {"glibc.malloc.hugetlb=0:glibc.malloc.arena_max=2", "glibc.malloc.hugetlb=0:glibc.malloc.arena_max=2"},
    };
    int n = 0;
    for (const Case& c : cases) {
        for (const bool bStandby : {false, true}) {
            SCOPED_TRACE(std::string(c.sOwn ? c.sOwn : "(unset)") + (bStandby ? ", on standby" : ""));
            EnvVar own("GLIBC_TUNABLES", c.sOwn);
            EnginePtr engine = NewEngine();
            if (bStandby) {
                engine->KeepWorkerOnStandby();
                ASSERT_TRUE(WaitFor([&] { return engine->GetStandbyWorkerPid() != 0; }));
            }
            engine->StartConvert();
            const std::string sReport = m_sDir + "/tunables" + std::to_string(n) + ".txt";
            const int nId = Add(*engine, "duration_ms=50\nreport=" + sReport, n);
            ASSERT_TRUE(Ends(*engine, nId, Moorland::CONVERT_TASK_FINISHED)) << ErrorText(*engine, nId);
            const std::string sText = ReadFile(sReport);
            EXPECT_NE(sText.find("\nstandby=" + std::string(bStandby ? "1" : "0") + "\n"), std::string::npos) << sText;
            EXPECT_NE(sText.find("\ntunables=" + std::string(c.sWorker) + "\n"), std::string::npos) << sText;
            ++n;
        }
    }
}

// A worker pinned to fewer processors than the machine has goes to the ones
// other programs keep least busy, by the kernel's count of each processor's
// time since the engine last looked; among the processors its own workers
// already hold, it takes the least held first.
TEST_F(CAVConverterTest, APinnedWorkerGoesWhereTheMachineIsLeastBusy)
{
    cpu_set_t ownSet;
    CPU_ZERO(&ownSet);
    ASSERT_EQ(::sched_getaffinity(0, sizeof ownSet, &ownSet), 0);
    std::vector<int> allowed;
    for (int n = 0; n < CPU_SETSIZE; ++n) {
        if (CPU_ISSET(n, &ownSet))
            allowed.push_back(n);
    }
    if (allowed.size() < 3)
        GTEST_SKIP() << "this process may use fewer than three processors";
    // The kernel's times: busy ticks (user and system) and idle ones of the
    // first processors this process may use; the others are kept busy.
    const std::string sTimes = m_sDir + "/stat";
    uint64_t nOthersBusy = 0;
    auto writeTimes = [&](const std::vector<std::pair<uint64_t, uint64_t>>& busyIdle) {
        nOthersBusy += 1000;
        std::ofstream out(sTimes + ".new");
        out << "cpu  0 0 0 0 0 0 0 0 0 0\n";
        for (size_t i = 0; i < busyIdle.size(); ++i)
            out << "cpu" << allowed[i] << " " << busyIdle[i].first / 2 << " 0 "
                << busyIdle[i].first - busyIdle[i].first / 2 << " " << busyIdle[i].second << " 0 0 0 0 0 0\n";
        for (size_t i = busyIdle.size(); i < allowed.size(); ++i)
            out << "cpu" << allowed[i] << " " << nOthersBusy << " 0 0 0 0 0 0 0 0 0\n";
        out << "intr 1 2 3\nctxt 4\n";
        out.close();
        ASSERT_EQ(std::rename((sTimes + ".new").c_str(), sTimes.c_str()), 0);
    };
    struct Case
    {
        const char* sWhat;
        std::vector<std::pair<uint64_t, uint64_t>> first, second; // the engine's start, the task's
        size_t nChosen;                                           // among the allowed processors
    };
    const Case cases[] = {
        {"the first kept busy", {{1000, 0}, {500, 500}, {0, 1000}}, {{1100, 0}, {500, 600}, {50, 1050}}, 1},
        {"all idle: the first", {{0, 100}, {0, 100}, {0, 100}}, {{0, 200}, {0, 200}, {0, 200}}, 0},
        {"least busy of three", {{0, 0}, {0, 0}, {0, 0}}, {{60, 40}, {20, 80}, {90, 10}}, 1},
        // Less than a tenth of a second of the processors' time says
        // nothing yet: no figures, the first processor.
        {"too short a span", {{0, 0}, {0, 0}, {0, 0}}, {{5, 0}, {0, 5}, {0, 5}}, 0},
        {"no times to read", {}, {}, 0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        std::remove(sTimes.c_str());
        if (!c.first.empty())
            writeTimes(c.first);
        EnginePtr engine(new CAVConverter(nullptr, kFakeWorker, sTimes));
        engine->SetUseCPUCore(1);
        engine->StartConvert();
        if (!c.second.empty())
            writeTimes(c.second);
        const std::string sReport = m_sDir + "/pinned" + std::to_string(n) + ".txt";
        const int nId = Add(*engine, "duration_ms=100\nreport=" + sReport, n);
        ++n;
        ASSERT_TRUE(Ends(*engine, nId, Moorland::CONVERT_TASK_FINISHED)) << ErrorText(*engine, nId);
        EXPECT_NE(ReadFile(sReport).find("\ncpulist=" + std::to_string(allowed[c.nChosen]) + "\n"), std::string::npos)
            << ReadFile(sReport);
    }

    // A processor that one of the engine's own workers holds is not taken
    // for its next one, however idle it looks.
    writeTimes({{0, 100}, {0, 100}, {0, 100}});
    EnginePtr engine(new CAVConverter(nullptr, kFakeWorker, sTimes));
    engine->SetUseCPUCore(1);
    engine->StartConvert();
    const std::string sFirst = m_sDir + "/pinned-first.txt";
    const std::string sSecond = m_sDir + "/pinned-second.txt";
    writeTimes({{100, 100}, {0, 200}, {50, 150}});
    const int nFirst = Add(*engine, "duration_ms=60000\nreport=" + sFirst, n++);
    ASSERT_TRUE(WaitFor([&] { return ReadFile(sFirst).find("standby=") != std::string::npos; }));
    EXPECT_NE(ReadFile(sFirst).find("\ncpulist=" + std::to_string(allowed[1]) + "\n"), std::string::npos);
    writeTimes({{190, 110}, {0, 300}, {100, 200}});
    const int nSecond = Add(*engine, "duration_ms=100\nreport=" + sSecond, n++);
    ASSERT_TRUE(Ends(*engine, nSecond, Moorland::CONVERT_TASK_FINISHED)) << ErrorText(*engine, nSecond);
    EXPECT_NE(ReadFile(sSecond).find("\ncpulist=" + std::to_string(allowed[2]) + "\n"), std::string::npos)
        << ReadFile(sSecond);
    EXPECT_TRUE(Running(*engine, nFirst));
}

TEST_F(CAVConverterTest, PauseHoldsTheWorkerAndResumeFinishesTheSameOutput)
{
    EnginePtr engine = NewEngine();
    int nId = Add(*engine, "duration_ms=1500", 0);
    engine->StartConvert();
    ConvertTaskInfo2* pRecord = engine->GetConvertTaskInfo(nId);
    ASSERT_TRUE(WaitFor([&] { return pRecord->GetPercent() > 5.0; }));

    ASSERT_TRUE(engine->PauseConvertTask(nId));
    EXPECT_EQ(pRecord->GetState(), Moorland::CONVERT_TASK_PAUSED);
    // The worker takes the pause at its next state check, however late,
    // and says it holds; held, however long, its work stands still.
    ASSERT_TRUE(WaitFor([&] { return pRecord->IsHolding() || pRecord->GetState() != Moorland::CONVERT_TASK_PAUSED; }));
    ASSERT_EQ(pRecord->GetState(), Moorland::CONVERT_TASK_PAUSED);
    const double dHeld = pRecord->GetPercent();
    EXPECT_LT(dHeld, 100.0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(pRecord->GetPercent(), dHeld) << "a paused worker does no work";
    EXPECT_TRUE(pRecord->IsHolding());
    EXPECT_NE(engine->GetWorkerPid(nId), 0);

    // Resume takes the id pause took; the record's first word holds it too.
    int32_t nKey;
    std::memcpy(&nKey, pRecord, 4);
    EXPECT_EQ(nKey, nId);
    ASSERT_TRUE(engine->ResumeConvertTask(nId));
    EXPECT_EQ(pRecord->GetState(), Moorland::CONVERT_TASK_RUNNING);
    ASSERT_TRUE(Ends(*engine, nId, Moorland::CONVERT_TASK_FINISHED));
    EXPECT_EQ(ReadFile(Dest(0)), ReadFile(m_sSource));
    // An ended task is neither paused nor resumed.
    EXPECT_FALSE(engine->PauseConvertTask(nId));
    EXPECT_FALSE(engine->ResumeConvertTask(nId));
}

TEST_F(CAVConverterTest, PauseBeforeTheStartKeepsTheTaskQueuedUntilResumed)
{
    EnginePtr engine = NewEngine();
    engine->SetMaxRunProgressCount(1);
    int nFirst = Add(*engine, "duration_ms=100", 0);
    int nSecond = Add(*engine, "duration_ms=100", 1);
    ASSERT_TRUE(engine->PauseConvertTask(nSecond));
    EXPECT_EQ(State(*engine, nSecond), Moorland::CONVERT_TASK_PAUSED);
    engine->StartConvert();
    ASSERT_TRUE(Ends(*engine, nFirst, Moorland::CONVERT_TASK_FINISHED));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(engine->GetWorkerPid(nSecond), 0) << "a paused task is not started";
    EXPECT_EQ(State(*engine, nSecond), Moorland::CONVERT_TASK_PAUSED);

    ASSERT_TRUE(engine->ResumeConvertTask(nSecond));
    EXPECT_TRUE(Ends(*engine, nSecond, Moorland::CONVERT_TASK_FINISHED));
}

TEST_F(CAVConverterTest, PauseAskedBeforeTheWorkerTookItsJobIsNotLost)
{
    // The pause is written at once; the worker, taking its job later, finds
    // it and starts held instead of writing 1 over it.
    EnginePtr engine = NewEngine();
    int nId = Add(*engine, "start_delay_ms=400\nduration_ms=4000", 0);
    engine->StartConvert();
    ASSERT_TRUE(WaitFor([&] { return engine->GetWorkerPid(nId) != 0; }));
    ASSERT_EQ(State(*engine, nId), 0);
    ASSERT_TRUE(engine->PauseConvertTask(nId));
    ASSERT_TRUE(WaitFor([&] { return State(*engine, nId) == Moorland::CONVERT_TASK_PAUSED; }, 60000));
    // The worker takes its job and the pause with it, however late a
    // loaded machine lets it, and says it holds before its first step.
    ConvertTaskInfo2* pRecord = engine->GetConvertTaskInfo(nId);
    ASSERT_TRUE(WaitFor([&] { return pRecord->IsHolding() || pRecord->GetState() != Moorland::CONVERT_TASK_PAUSED; }));
    const double dHeld = pRecord->GetPercent();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(State(*engine, nId), Moorland::CONVERT_TASK_PAUSED);
    EXPECT_TRUE(pRecord->IsHolding());
    EXPECT_EQ(pRecord->GetPercent(), dHeld);
    EXPECT_EQ(dHeld, 0.0) << "held before its first step";
    ASSERT_TRUE(engine->ResumeConvertTask(nId));
    EXPECT_TRUE(Ends(*engine, nId, Moorland::CONVERT_TASK_FINISHED));
}

TEST_F(CAVConverterTest, WorkerThatEndsWithoutAnOutcomeIsReportedFailedAsItsEnd)
{
    struct Case
    {
        const char* sProfile;
        const char* sHow;    // the WorkerFailed failure's "how"; null: the worker's own failure
        const char* sFigure; // and the figure that says how it ended
        const char* sValue;
    };
    const Case cases[] = {
        {"duration_ms=2000\ncrash_after_ms=50", "Signal", "signal", "11"},
        {"duration_ms=2000\nexit_after_ms=50\nexit_code=3", "Unfinished", "exitCode", "3"},
        {"duration_ms=2000\nexit_after_ms=50", "Unfinished", "exitCode", "0"},
        {"exit_at_start=255", "NotStarted", "exitCode", "255"},
        // The worker's own failure keeps its own text.
        {"duration_ms=2000\nfail_after_ms=50", nullptr, nullptr, "fake worker: the job failed as asked"},
    };
    EnginePtr engine = NewEngine();
    engine->SetMaxRunProgressCount(4);
    engine->StartConvert();
    int n = 0;
    for (const Case& c : cases) {
        int nId = Add(*engine, c.sProfile, n++);
        ASSERT_TRUE(Ends(*engine, nId, Moorland::CONVERT_TASK_FAILED)) << c.sProfile;
        const std::string sHandedOn = engine->GetConvertTaskFailure(nId);
        if (!c.sHow) {
            EXPECT_EQ(sHandedOn, c.sValue) << c.sProfile;
            continue;
        }
        QuentaBased::Failure failure;
        ASSERT_TRUE(QuentaBased::ReadFailure(sHandedOn, &failure)) << c.sProfile << "\n" << sHandedOn;
        EXPECT_EQ(failure.kind, FailureKind::WorkerFailed) << sHandedOn;
        EXPECT_EQ(failure.Figure("how"), c.sHow) << sHandedOn;
        EXPECT_EQ(failure.Figure(c.sFigure), c.sValue) << sHandedOn;
    }
}

// The failure the engine hands on is the message of the worker's text; a
// failure of memory, which the layers below raise with a fixed text of
// their own, is handed on as its kind, whatever its words.
TEST_F(CAVConverterTest, AJobsFailureIsHandedOnAsTheWorkersMessage)
{
    struct Case
    {
        const char* name;
        long code;
        const char* message;
        const char* handedOn;
    };
    const Case cases[] = {
        {"memory", 10021007, "No enough memory", "failure:NoMemory"},
        {"memory, in other words", 10021007, "out of memory while scaling", "failure:NoMemory"},
        {"memory, a failure of its own", 10021007, "failure:SourceCut; file=/m/a.mp4; reached=1.00; stated=2.00",
         "failure:SourceCut; file=/m/a.mp4; reached=1.00; stated=2.00"},
        {"a failure", 10021017,
         "failure:CodecUnknown; stream=video; codec=", "failure:CodecUnknown; stream=video; codec="},
        {"words of another code", 10021017, "No enough memory", "No enough memory"},
    };
    EnginePtr engine = NewEngine();
    engine->SetMaxRunProgressCount(4);
    engine->StartConvert();
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int nId = Add(*engine,
                            "duration_ms=2000\nfail_after_ms=20\nfail_code=" + std::to_string(c.code) +
                                "\nfail_message=" + c.message,
                            n++);
        ASSERT_TRUE(Ends(*engine, nId, Moorland::CONVERT_TASK_FAILED));
        EXPECT_EQ(ErrorText(*engine, nId).rfind("Quenta Exception Code: " + std::to_string(c.code) + "\nMsg: ", 0), 0u)
            << ErrorText(*engine, nId);
        EXPECT_EQ(engine->GetConvertTaskFailure(nId), c.handedOn);
    }
}

TEST_F(CAVConverterTest, WorkerKilledFromOutsideIsReportedFailed)
{
    EnginePtr engine = NewEngine();
    int nId = Add(*engine, "duration_ms=5000", 0);
    engine->StartConvert();
    ASSERT_TRUE(WaitFor([&] { return Running(*engine, nId); }));
    int nPid = engine->GetWorkerPid(nId);
    ASSERT_EQ(kill(nPid, SIGKILL), 0);
    ASSERT_TRUE(Ends(*engine, nId, Moorland::CONVERT_TASK_FAILED));
    std::string sText = ErrorText(*engine, nId);
    EXPECT_NE(sText.find("signal 9 (Killed)"), std::string::npos) << sText;
    EXPECT_EQ(sText.rfind("Quenta Exception Code: ", 0), 0u) << "the worker's own text format";
    // Collected: no zombie is left.
    EXPECT_TRUE(WaitFor([&] { return MediaTest::ProcState(nPid) == 0; }));
}

TEST_F(CAVConverterTest, TasksThatCannotRunFailAtOnceWithTheReason)
{
    for (const bool bStandby : {false, true}) {
        SCOPED_TRACE(bStandby ? "kept on standby" : "started for the task");
        EnginePtr missing = NewEngine(m_sDir + "/no-such-worker");
        if (bStandby)
            missing->KeepWorkerOnStandby();
        int nId = Add(*missing, "duration_ms=10", bStandby ? 1 : 0);
        missing->StartConvert();
        ASSERT_TRUE(Ends(*missing, nId, Moorland::CONVERT_TASK_FAILED));
        std::string sText = ErrorText(*missing, nId);
        EXPECT_NE(sText.find("no-such-worker"), std::string::npos) << sText;
        EXPECT_NE(sText.find("No such file or directory"), std::string::npos) << sText;
        EXPECT_EQ(missing->GetStandbyWorkerPid(), 0);
    }

    // A lossless output whose clips cannot be joined unchanged.
    EnginePtr engine = NewEngine();
    int nLossless = engine->AddTask(
        m_sSource.c_str(), CAVConverter::kNoLosslessDestination,
        [](const std::string& sPath) { std::ofstream(sPath) << "x=1\n"; }, "");
    ASSERT_GE(nLossless, 0);
    EXPECT_EQ(State(*engine, nLossless), Moorland::CONVERT_TASK_FAILED);
    EXPECT_NE(ErrorText(*engine, nLossless).find("failure:LosslessRefused"), std::string::npos);
    engine->StartConvert();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(engine->GetWorkerPid(nLossless), 0);
}

// A worker on standby that has died, or that was started with a temporary
// folder that is no longer the engine's, is not handed a task; one that dies
// after the task was handed to it, before it took the job, hands it on. The
// task gets a worker of its own and converts.
TEST_F(CAVConverterTest, AWorkerOnStandbyThatEndedOrHasAnotherTemporaryFolderIsNotHandedATask)
{
    const std::string sOtherTmp = m_sDir + "/other-tmp";
    ASSERT_EQ(mkdir(sOtherTmp.c_str(), 0700), 0);
    struct Case
    {
        const char* sWhat;
        bool bKill;
        bool bOtherTmp;
        bool bDiesOnWords;
    };
    const Case cases[] = {
        {"killed while it waits", true, false, false},
        {"the temporary folder changed", false, true, false},
        {"killed as the job's words come", false, false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sWhat);
        if (c.bDiesOnWords)
            setenv("FAKE_STANDBY_DIES_ON_WORDS", "1", 1);
        EnginePtr engine = NewEngine();
        engine->KeepWorkerOnStandby();
        int nStandby = 0;
        ASSERT_TRUE(WaitFor([&] { return (nStandby = engine->GetStandbyWorkerPid()) != 0; }));
        if (c.bKill) {
            ASSERT_EQ(::kill(nStandby, SIGKILL), 0);
        }
        std::unique_ptr<TmpDir> tmpDir(c.bOtherTmp ? new TmpDir(sOtherTmp) : nullptr);
        const std::string sReport = m_sDir + "/standby" + std::to_string(n) + ".txt";
        int nId = Add(*engine, "duration_ms=20\nreport=" + sReport, n);
        engine->StartConvert();
        const bool bEnded = Ends(*engine, nId, Moorland::CONVERT_TASK_FINISHED);
        unsetenv("FAKE_STANDBY_DIES_ON_WORDS");
        ASSERT_TRUE(bEnded) << ErrorText(*engine, nId);
        EXPECT_NE(ReadFile(sReport).find("standby=0"), std::string::npos) << ReadFile(sReport);
        EXPECT_EQ(ReadFile(Dest(n)), ReadFile(m_sSource));
        EXPECT_TRUE(WaitFor([&] { return MediaTest::ProcState(nStandby) == 0; }))
            << "the first worker on standby is collected";
        engine.reset();
        ++n;
    }
}

TEST_F(CAVConverterTest, CancelAndRemoveStopWorkersWithoutWaitingForThem)
{
    EnginePtr engine = NewEngine();
    // The stubborn workers outlive the calls by the grace: a call that
    // returns while they still run has not waited for them.
    engine->SetCancelGrace(5000);
    engine->SetMaxRunProgressCount(3);
    const auto alive = [](int nPid) {
        const char state = MediaTest::ProcState(nPid);
        return state != 0 && state != 'Z';
    };
    int nObeys = Add(*engine, "duration_ms=5000", 0);
    int nStubborn = Add(*engine, "duration_ms=20000\nignore_cancel=1", 1);
    int nQueued = Add(*engine, "duration_ms=5000", 2);
    ASSERT_TRUE(engine->PauseConvertTask(nQueued));
    engine->StartConvert();
    ASSERT_TRUE(WaitFor([&] { return Running(*engine, nObeys) && Running(*engine, nStubborn); }));
    int nStubbornPid = engine->GetWorkerPid(nStubborn);

    // StopAll: a worker that ignores the cancel is killed after the grace.
    ASSERT_TRUE(engine->StopAllConvertTasks());
    EXPECT_TRUE(alive(nStubbornPid)) << "StopAll did not wait for the worker";
    EXPECT_TRUE(Ends(*engine, nObeys, Moorland::CONVERT_TASK_CANCEL));
    EXPECT_TRUE(Ends(*engine, nStubborn, Moorland::CONVERT_TASK_CANCEL));
    EXPECT_EQ(State(*engine, nQueued), Moorland::CONVERT_TASK_CANCEL);
    EXPECT_TRUE(ProcessStopped(nStubbornPid));
    EXPECT_EQ(engine->GetLiveWorkerCount(), 0);

    // Remove: the record is no longer handed out at once; the worker is
    // stopped and collected in the background.
    int nRunning = Add(*engine, "duration_ms=20000\nignore_cancel=1", 3);
    ASSERT_TRUE(WaitFor([&] { return Running(*engine, nRunning); }));
    int nPid = engine->GetWorkerPid(nRunning);
    ASSERT_TRUE(engine->RemoveConvertTask(nRunning));
    EXPECT_TRUE(alive(nPid)) << "Remove did not wait for the worker";
    EXPECT_EQ(engine->GetConvertTaskInfo(nRunning), nullptr);
    EXPECT_FALSE(engine->RemoveConvertTask(nRunning));
    EXPECT_TRUE(WaitFor([&] { return engine->GetLiveWorkerCount() == 0; }));
    EXPECT_TRUE(WaitFor([&] { return MediaTest::ProcState(nPid) == 0; }));
}

TEST_F(CAVConverterTest, ReleaseLeavesNoWorkerBehind)
{
    EnginePtr engine = NewEngine();
    int nId = Add(*engine, "duration_ms=20000\nignore_cancel=1", 0);
    int nWaiting = Add(*engine, "start_delay_ms=20000", 1);
    engine->StartConvert();
    ASSERT_TRUE(WaitFor([&] { return Running(*engine, nId) && engine->GetWorkerPid(nWaiting) != 0; }));
    int nPids[] = {engine->GetWorkerPid(nId), engine->GetWorkerPid(nWaiting)};
    const std::string sFolder = engine->GetJobFilePath().substr(0, engine->GetJobFilePath().rfind('/'));
    engine.reset();
    for (int nPid : nPids)
        EXPECT_EQ(MediaTest::ProcState(nPid), 0) << "worker " << nPid << " left";
    struct stat st;
    EXPECT_NE(stat(sFolder.c_str(), &st), 0) << "the engine's folder is removed";
}

TEST_F(CAVConverterTest, AnEndedWorkersLeftoversGoByTheNamesItNotedAndNothingElse)
{
    EnginePtr engine = NewEngine();
    const int nId = Add(*engine, "duration_ms=60000\nnote_working=2", 0);
    ASSERT_TRUE(engine->StartConvert());
    ASSERT_TRUE(WaitFor([&] { return Running(*engine, nId); }));
    ConvertTaskInfo2* pRecord = engine->GetConvertTaskInfo(nId);
    ASSERT_NE(pRecord->WorkNames, 0u) << "the engine reserved the worker its block";
    const uint32_t nBlock = pRecord->WorkNames;
    std::unique_ptr<CMemFileMapping> pFile(CMemFileMapping::OpenFileMap(engine->GetJobFilePath(), 8u << 20));
    ASSERT_TRUE(pFile);
    std::vector<Moorland::CWorkNames::Entry> noted;
    ASSERT_TRUE(WaitFor([&] {
        noted = Moorland::CWorkNames(pFile.get(), pRecord).Entries();
        return noted.size() == 2;
    }));
    // The user puts a file of their own under the second noted name, and
    // others named like the worker's beside them.
    const std::string sPid = std::to_string(engine->GetWorkerPid(nId));
    const std::string sTheirs = noted[1].made.path + ".theirs";
    std::ofstream(sTheirs) << "the user's\n";
    ASSERT_EQ(rename(sTheirs.c_str(), noted[1].made.path.c_str()), 0);
    const std::vector<std::string> users = {Dest(0) + ".part-" + sPid, m_sDir + "/out0.part-" + sPid + ".bin",
                                            m_sDir + "/out0(1).part-" + sPid + ".bin"};
    for (const std::string& sUser : users)
        std::ofstream(sUser) << "the user's\n";

    ASSERT_EQ(kill(engine->GetWorkerPid(nId), SIGKILL), 0);
    ASSERT_TRUE(Ends(*engine, nId, Moorland::CONVERT_TASK_FAILED));
    struct stat st;
    EXPECT_NE(lstat(noted[0].made.path.c_str(), &st), 0) << "the worker's own file goes";
    EXPECT_EQ(ReadFile(noted[1].made.path), "the user's\n") << "a file put under its name since stays";
    for (const std::string& sUser : users)
        EXPECT_EQ(ReadFile(sUser), "the user's\n") << sUser;
    EXPECT_EQ(pRecord->WorkNames, 0u) << "the block is given back";

    // The next worker gets the same block, emptied; a worker that ends
    // without taking its working files away has them removed too.
    const int nNext = Add(*engine, "duration_ms=300\nnote_working=1", 1);
    ASSERT_TRUE(WaitFor([&] { return Running(*engine, nNext); }));
    EXPECT_EQ(engine->GetConvertTaskInfo(nNext)->WorkNames, nBlock);
    std::vector<Moorland::CWorkNames::Entry> next;
    ASSERT_TRUE(WaitFor([&] {
        next = Moorland::CWorkNames(pFile.get(), engine->GetConvertTaskInfo(nNext)).Entries();
        return !next.empty();
    }));
    EXPECT_EQ(next.size(), 1u);
    ASSERT_TRUE(Ends(*engine, nNext, Moorland::CONVERT_TASK_FINISHED));
    EXPECT_NE(lstat(next[0].made.path.c_str(), &st), 0);
    EXPECT_EQ(ReadFile(noted[1].made.path), "the user's\n");
}

// The job's temporary folder is noted by its name before it is made: a
// worker killed just before the folder is made, or just after, before the
// folder is noted made, leaves nothing behind once the engine has cleared up.
TEST_F(CAVConverterTest, AWorkerKilledWhileMakingItsTemporaryFolderLeavesNoFolder)
{
    EnginePtr engine = NewEngine();
    for (int nStep : {1, 2}) {
        SCOPED_TRACE(nStep);
        const int nId = Add(*engine, "folder_killed_at=" + std::to_string(nStep), nStep);
        ASSERT_TRUE(engine->StartConvert());
        ASSERT_TRUE(Ends(*engine, nId, Moorland::CONVERT_TASK_FAILED));
        std::vector<std::string> left;
        if (DIR* pDir = opendir(m_sDir.c_str())) {
            while (const dirent* pEntry = readdir(pDir))
                if (std::string(pEntry->d_name).rfind("fablecut-job", 0) == 0)
                    left.push_back(pEntry->d_name);
            closedir(pDir);
        }
        EXPECT_TRUE(left.empty()) << left.front();
    }
}

TEST_F(CAVConverterTest, WorkersDieWithTheEngineProcessAndTheNextEngineClearsItsFolder)
{
    const std::string sPidFile = m_sDir + "/worker.pid";
    const std::string sDest = Dest(0);
    const std::string sTmp = m_sDir + "/tmp";
    ASSERT_EQ(mkdir(sTmp.c_str(), 0700), 0);
    const char* argv[] = {kHostHelper.c_str(),
                          kFakeWorker.c_str(),
                          m_sSource.c_str(),
                          sDest.c_str(),
                          "duration_ms=60000",
                          sPidFile.c_str(),
                          nullptr};
    pid_t nHost;
    {
        TmpDir tmpDir(sTmp);
        ASSERT_EQ(posix_spawn(&nHost, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    }
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(sPidFile).empty(); }));
    int nWorker = std::atoi(ReadFile(sPidFile).c_str());
    ASSERT_GT(nWorker, 0);
    EXPECT_FALSE(ProcessStopped(nWorker));

    ASSERT_EQ(kill(nHost, SIGKILL), 0);
    int status;
    ASSERT_EQ(waitpid(nHost, &status, 0), nHost);
    EXPECT_TRUE(WaitFor([&] { return ProcessStopped(nWorker); }, 60000)) << "worker " << nWorker << " outlived";

    auto folders = [&sTmp] {
        std::vector<std::string> names;
        if (DIR* pDir = opendir(sTmp.c_str())) {
            while (dirent* pEntry = readdir(pDir)) {
                if (pEntry->d_name[0] != '.')
                    names.push_back(pEntry->d_name);
            }
            closedir(pDir);
        }
        return names;
    };
    const std::vector<std::string> left = folders();
    ASSERT_EQ(left.size(), 1u) << "the dead engine's folder stays until another engine starts";
    TmpDir tmpDir(sTmp);
    EnginePtr engine = NewEngine();
    ASSERT_GE(Add(*engine, "duration_ms=10", 1), 0);
    const std::vector<std::string> now = folders();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_NE(now[0], left[0]);
}

// An engine starting beside another clears only what dead engines' workers
// left: the finished outputs of the engine that still lists its tasks stay,
// through the new engine's start and the cancel of its job, while the
// working file a killed engine's worker noted goes by its name.
TEST_F(CAVConverterTest, AnEngineStartingBesideAnotherLeavesItsOutputsAndClearsOnlyTheDeadOnesWork)
{
    const std::string sTmp = m_sDir + "/tmp";
    ASSERT_EQ(mkdir(sTmp.c_str(), 0700), 0);
    TmpDir tmpDir(sTmp);
    const std::string sSource = ReadFile(m_sSource);
    EnginePtr first = NewEngine();
    const int nFirst = Add(*first, "duration_ms=50", 0);
    const int nSecond = Add(*first, "duration_ms=50\nnote_working=1", 1);
    ASSERT_TRUE(first->StartConvert());
    ASSERT_TRUE(Ends(*first, nFirst, Moorland::CONVERT_TASK_FINISHED));
    ASSERT_TRUE(Ends(*first, nSecond, Moorland::CONVERT_TASK_FINISHED));

    // An engine killed while its worker has a working file noted.
    const std::string sPidFile = m_sDir + "/worker.pid";
    const std::string sDead = Dest(2);
    const char* argv[] = {kHostHelper.c_str(),
                          kFakeWorker.c_str(),
                          m_sSource.c_str(),
                          sDead.c_str(),
                          "duration_ms=60000\nnote_working=1",
                          sPidFile.c_str(),
                          nullptr};
    pid_t nHost;
    ASSERT_EQ(posix_spawn(&nHost, argv[0], nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    ASSERT_TRUE(WaitFor([&] { return !ReadFile(sPidFile).empty(); }));
    const int nWorker = std::atoi(ReadFile(sPidFile).c_str());
    auto working = [this] {
        std::vector<std::string> names;
        if (DIR* pDir = opendir(m_sDir.c_str())) {
            while (const dirent* pEntry = readdir(pDir))
                if (std::string(pEntry->d_name).rfind("out2.part-", 0) == 0)
                    names.push_back(pEntry->d_name);
            closedir(pDir);
        }
        return names;
    };
    ASSERT_TRUE(WaitFor([&] { return !working().empty(); }));
    ASSERT_EQ(kill(nHost, SIGKILL), 0);
    int status;
    ASSERT_EQ(waitpid(nHost, &status, 0), nHost);
    ASSERT_TRUE(WaitFor([&] { return ProcessStopped(nWorker); }));
    ASSERT_EQ(working().size(), 1u);

    EnginePtr second = NewEngine();
    const int nCancelled = Add(*second, "duration_ms=60000", 3);
    ASSERT_GE(nCancelled, 0);
    ASSERT_TRUE(second->StartConvert());
    ASSERT_TRUE(WaitFor([&] { return Running(*second, nCancelled); }));
    ASSERT_TRUE(second->StopAllConvertTasks());
    ASSERT_TRUE(Ends(*second, nCancelled, Moorland::CONVERT_TASK_CANCEL));
    EXPECT_TRUE(working().empty()) << "the dead engine's working file goes by its noted name";
    EXPECT_EQ(ReadFile(Dest(0)), sSource) << "a finished output stays";
    EXPECT_EQ(ReadFile(Dest(1)), sSource) << "a finished output stays";
    second.reset();
    first.reset();
    EXPECT_EQ(ReadFile(Dest(0)), sSource) << "the engines' ends leave the outputs";
    EXPECT_EQ(ReadFile(Dest(1)), sSource) << "the engines' ends leave the outputs";
}

} // namespace
