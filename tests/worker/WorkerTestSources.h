#pragma once

// What the tests that hand convworker real jobs share: the sizes of the job
// file they write, profiles released with their holder, the folder of the
// sources the ffmpeg program makes once a run (SourceFolder), the plan
// the conversion engine writes into every job record it adds, a job kind's
// profile (JobProfile) and one job run through the worker as the engine
// hands it over (RunJob).

#include "CJobProfile.h"
#include "ConvertTaskInfo2.h"
#include "IProfile.h"
#include "JobPlan.h"
#include "MemFileMapping.h"
#include "WorkNames.h"

#include "../JobParams.h"
#include "../RunProgram.h"
#include "../TestFolder.h"
#include "../WorkerFaults.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace WorkerTest {

const uint32_t kJobFileSize = 64 * 1024;
// The block the engine reserves for a job's working names, smaller here.
const uint32_t kWorkNamesBytes = 8 * 1024;

// What `read` gives of a file the tests made and never change, read once a
// run and kept in `kept` for the rest of it.
template <typename T, typename Read>
const T& ReadOnce(std::map<std::string, T>& kept, const std::string& path, Read read)
{
    auto it = kept.find(path);
    if (it == kept.end())
        it = kept.emplace(path, read(path)).first;
    return it->second;
}

inline bool Shell(const std::string& command)
{
    return MediaTest::Run(command);
}

// How a worker started by RunWorker or RunJob ended, and what it printed on
// its standard error meanwhile: a failing test shows the worker's own words
// (a sanitizer's report, an exception's text), not only a code.
struct WorkerExit
{
    int status = -1; // as waitpid gives it
    std::string said;

    // A job that ran ends the worker with 0, whatever its outcome.
    bool Clean() const { return Exit().Clean(); }
    int Code() const { return Exit().Code(); }
    std::string Text() const
    {
        return "the worker " + Exit().How() +
               (said.empty() ? std::string(", printing nothing") : ", printing:\n" + said);
    }

private:
    MediaTest::ProgramExit Exit() const
    {
        MediaTest::ProgramExit e;
        e.status = status;
        return e;
    }
};

// Runs `worker` and appends what it printed on its standard error to
// `stderrFile`, which keeps every run's words; what it printed on its
// standard output goes to the test's.
inline WorkerExit RunWorker(const MediaTest::Program& worker, const std::string& stderrFile)
{
    const MediaTest::ProgramExit ran = MediaTest::RunProgram(worker);
    std::cout << ran.out << std::flush;
    std::ofstream(stderrFile, std::ios::binary | std::ios::app) << ran.err;
    WorkerExit e;
    e.status = ran.status;
    e.said = ran.err;
    // A report's end tells most; a long one is cut at its start.
    const size_t most = 16 * 1024;
    if (e.said.size() > most)
        e.said = "...\n" + e.said.substr(e.said.size() - most);
    return e;
}

// The same for a worker's shell command line (without redirections).
inline WorkerExit RunWorker(const std::string& command, const std::string& stderrFile)
{
    return RunWorker(MediaTest::ShellCommand(command), stderrFile);
}

struct ProfileRelease
{
    void operator()(IProfile* p) const
    {
        if (p)
            p->Release();
    }
};

// Plans the job in `record` as the conversion engine does when it adds a
// task: from the profile file and the source, with the passes and the range
// the record's fields ask (the engine's caller's two-pass choice and trim).
// A pass count no engine writes stays, for the worker's value check to
// refuse; a record that carries a plan already keeps it. False when the
// profile can't be read.
inline bool PlanLikeTheEngine(Moorland::ConvertTaskInfo2* record, const std::string& profileFile,
                              const std::string& source, const std::string& importer = "")
{
    Moorland::JobPlan plan;
    if (!record || Moorland::ReadJobPlan(record, &plan))
        return record != nullptr;
    IProfile* profile = Moorland::CJobProfile::Create();
    const bool loaded = profile && Moorland::CJobProfile::Load(profile, profileFile);
    Moorland::JobSource asked;
    asked.path = source.c_str();
    asked.importerName = importer.c_str();
    asked.trimStartMs = record->TrimStart;
    asked.trimLengthMs = record->TrimLength;
    asked.twoPass = record->Pass == 2;
    if (loaded)
        plan = Moorland::PlanJob(profile, asked);
    if (profile)
        Moorland::CJobProfile::Release(profile);
    if (record->Pass != 1 && record->Pass != 2)
        plan.passes = record->Pass;
    Moorland::WriteJobPlan(record, plan);
    return loaded;
}

// The sources of a table's processes: a test folder that starts with them
// (MediaTest::Folder, its `make` shared through the fixture cache).
using SourceFolder = MediaTest::Folder;

// A job kind's profile made in code: the container, the encoders and the
// parameters that choose the kind (remux, splitting, multi-stream...).
struct JobProfile
{
    std::string muxer = "mp4";
    std::string ext = ".mp4";
    std::string video = "libx264";
    std::string audio = "aac";
    int width = 160, height = 120;
    int videoKbps = 300;
    int audioBps = 96000;
    // The profile's parameters (MediaTest::JobKind makes each kind's).
    MediaTest::JobParams params;
};

// Writes the profile to `path`; `more` adds what a kind needs beyond the
// fields (stream lists). False when it could not be saved.
inline bool WriteJobProfile(const JobProfile& k, const std::string& path,
                            const std::function<void(IProfile*)>& more = nullptr)
{
    std::unique_ptr<IProfile, ProfileRelease> p(CreateProfile());
    p->GetFileProfile()->SetMuxerName(k.muxer.c_str());
    p->GetFileProfile()->SetFileExt(k.ext.c_str());
    p->GetFileProfile()->SetAVInclude(0);
    p->GetVideoProfile()->SetCodecName(k.video.c_str());
    p->GetVideoProfile()->SetWidth(k.width);
    p->GetVideoProfile()->SetHeight(k.height);
    p->GetVideoProfile()->SetBitrate(k.videoKbps);
    p->GetAudioProfile()->SetCodecName(k.audio.c_str());
    p->GetAudioProfile()->SetBitrate(k.audioBps);
    MediaTest::WriteJobParams(p.get(), k.params);
    if (more)
        more(p.get());
    return p->SaveFile(path.c_str());
}

// One job as the engine hands it to the worker.
struct Job
{
    std::string source; // the record's source address
    std::string destination;
    std::string profile; // the profile file
    int passes = 1;
    int32_t trimStartMs = 0;
    int32_t trimLengthMs = -1;
    // The importer the engine names for the source (a timeline's
    // "SimpleEditImporter"), empty for none.
    std::string importer;
    // The engine's three thread choices on the worker's command line.
    std::string threads = "1 1 1";
    // The worker's log file, one of the job's own when empty.
    std::string log;
    // Whether the record is planned as the engine plans it (else it carries
    // only what `setup` writes).
    bool plan = true;
    // Acts on the fresh record before it is planned.
    std::function<void(Moorland::ConvertTaskInfo2* record)> setup;
    // Another program to start as the worker, a command line the worker's
    // arguments are added to (a copy of the worker elsewhere, the worker
    // under `timeout`); its exit is left to the caller to judge.
    std::string program;
    // An environment variable that names another worker to run (an earlier
    // build's), or the worker under a tool (valgrind over a build without
    // sanitizers): a command line the worker's arguments are added to.
    const char* workerVariable = nullptr;
    // Runs on a thread of its own beside the worker, with the job's record;
    // `workerEnded` turns true once the worker has ended, which ends its
    // waits too.
    std::function<void(Moorland::ConvertTaskInfo2* record, const std::atomic<bool>& workerEnded)> beside;
    // Whether the job file stays mapped after the run, for the caller to
    // read the record (JobOutcome::record) until it frees the mapping.
    bool keepMapped = false;
};

// What the record says once the worker has ended.
struct JobOutcome
{
    int state = 0;
    double percent = 0;
    std::string error;
    int64_t bytes = 0;
    double duration = 0; // the job's length as its row shows it (s)
    int32_t taskId = 0;
    // The working names as the job left them in its record.
    std::vector<Moorland::CWorkNames::Entry> workNames;
    WorkerExit exit;
    // The record, while the job file stays mapped (Job::keepMapped).
    Moorland::ConvertTaskInfo2* record = nullptr;
};

// The worker's command line as the engine writes it: each text after its
// length.
inline std::vector<std::string> WorkerArguments(const Job& job, const std::string& jobFile, const std::string& log)
{
    const std::string config = "SELECTED_DECODER=NO_SELECTED_DECODER";
    std::vector<std::string> args{"0"};
    std::istringstream threads(job.threads);
    for (std::string flag; threads >> flag;)
        args.push_back(flag);
    for (const std::string* text : {&jobFile, &job.profile, &config}) {
        args.push_back(std::to_string(text->size()));
        args.push_back(*text);
    }
    args.push_back(std::to_string(job.importer.size()));
    if (!job.importer.empty())
        args.push_back(job.importer);
    args.push_back(std::to_string(kJobFileSize));
    args.push_back(std::to_string(log.size()));
    args.push_back(log);
    return args;
}

// Runs `job` through convworker: writes the job file and the record as the
// engine does, in `folder` (its files named with `count`, which it
// advances), and reads the record back. A worker that does not end cleanly
// fails the test with its own words.
inline JobOutcome RunJob(const Job& job, const SourceFolder& folder, int& count)
{
    const std::string jobFile = folder.Path("jobs-" + std::to_string(++count) + ".map");
    CMemFileMapping* file = CMemFileMapping::CreateInstance(kJobFileSize, jobFile);
    EXPECT_TRUE(file->ReserveJobTable(1));
    Moorland::ConvertTaskInfo2* record = file->AddJob(0, job.source.c_str(), job.destination.c_str());
    EXPECT_NE(record, nullptr);
    const uint32_t names = file->MallcMemory(kWorkNamesBytes + 4);
    EXPECT_TRUE(Moorland::CWorkNames::Reserve(file, record, (names + 3u) & ~3u, kWorkNamesBytes));
    record->Pass = job.passes;
    record->TrimStart = job.trimStartMs;
    record->TrimLength = job.trimLengthMs;
    record->SetDuration(0.0);
    if (job.setup)
        job.setup(record);
    if (job.plan) {
        EXPECT_TRUE(PlanLikeTheEngine(record, job.profile, job.source, job.importer));
    }
    const std::string log = job.log.empty() ? folder.Path("worker-" + std::to_string(count) + ".log") : job.log;
    MediaTest::Program worker;
    worker.args = WorkerArguments(job, jobFile, log);
    // A fault the test set is given the worker from outside.
    worker.env = WorkerFaults::Environment();
    const char* variable = job.workerVariable ? std::getenv(job.workerVariable) : nullptr;
    const std::string commandLine = !job.program.empty() ? job.program : variable ? variable : "";
    if (commandLine.empty()) {
        worker.path = FABLECUT_BIN_DIR "/convworker";
    } else {
        worker.args.insert(worker.args.begin(), {"-c", "exec " + commandLine + " \"$@\"", "convworker"});
        worker.path = "/bin/sh";
    }
    std::atomic<bool> workerEnded{false};
    std::thread beside;
    if (job.beside)
        beside = std::thread([&job, record, &workerEnded] { job.beside(record, workerEnded); });
    JobOutcome o;
    o.exit = RunWorker(worker, folder.Path("worker-stderr.txt"));
    workerEnded = true;
    if (beside.joinable())
        beside.join();
    if (job.program.empty()) {
        EXPECT_TRUE(o.exit.Clean()) << o.exit.Text();
    }
    o.state = record->GetState();
    o.percent = record->GetPercent();
    o.bytes = record->GetBytesWritten();
    o.duration = record->GetDuration();
    o.taskId = record->TaskID;
    const char* text = file->GetText(record->ErrorText);
    o.error = text ? text : "";
    o.workNames = Moorland::CWorkNames(file, record).Entries();
    if (job.keepMapped)
        o.record = record;
    else
        CMemFileMapping::FreeInstance();
    return o;
}

} // namespace WorkerTest
